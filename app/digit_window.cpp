// The windows of the digit index (layout in digit_window.h): each cell is the walk of its digits,
// taken once, as digit_index_next takes it, stopped at the window's end.
#include "app/digit_window.h"

#include <cstdlib>
#include <cstring>

#include "runtime/containers/bit_count.h"

namespace app {

namespace {

// The number of bits set in each value of ten bits.
struct TenBitCounts {
  std::uint8_t count[1u << kDigitMaskBits];
  constexpr TenBitCounts() : count() {
    for (std::uint32_t v = 1; v < (1u << kDigitMaskBits); ++v)
      count[v] = static_cast<std::uint8_t>(count[v >> 1] + (v & 1));
  }
};
constexpr TenBitCounts kTenBitCounts;

// What a walk from the root along a window's k digits finds.
struct WindowWalk {
  DigitMatch matches[kProbeDigits];
  std::uint32_t count;
  std::uint32_t steps;
  WindowState state;
  std::uint32_t node;
};

// The walk along digits[0..k) (kWindowEnd ends them early). Its steps are digit_index_next's
// (digit_index.h), written out again because this walk, run once per window cell when the
// window is built, records every match up to k and where it stopped instead of returning at
// the first match; the per-probe walk below repeats them once more, with its table of counts.
WindowWalk walk_window(const DigitIndex& index, const std::uint8_t* digits, std::uint32_t k) {
  const DigitNode* t = static_cast<const DigitNode*>(korva::host(index.nodes));
  std::uint32_t seen = 0;  // the digits before the line's end
  while (seen < k && digits[seen] != kWindowEnd) ++seen;
  WindowWalk w{};
  std::uint32_t node = 0, depth = 0;
  while (depth < seen) {
    const std::uint32_t d = digits[depth] - '0';
    const std::uint32_t links = t[node].links;
    if (!((links >> d) & 1u)) break;
    node = (links >> kDigitMaskBits) +
           static_cast<std::uint32_t>(__builtin_popcount(links & kDigitMask & ((1u << d) - 1)));
    ++depth;
    const DigitNode at = t[node];
    if (!at.entry) continue;
    if ((at.links & kDigitMask) == 0 && at.links != 0) {
      // A tail: its key's digits past this depth, as far as the window reaches.
      const std::uint8_t* tail = korva::bytes(index.tails + (at.links >> kDigitMaskBits));
      const std::uint32_t length = tail[0];
      const std::uint32_t within = length < seen ? length : seen;
      if (std::memcmp(tail + 1, digits + depth, within - depth) != 0) break;
      if (length <= seen) {
        w.matches[w.count++] = DigitMatch{at.entry, length};
        w.node = node;
        depth = length;
      } else if (seen == k) {
        w.state = kWindowTail;
        w.node = node;
      }
      break;  // nothing lies below a tail; a key longer than the line is no prefix of it
    }
    w.matches[w.count++] = DigitMatch{at.entry, depth};
    w.node = node;
  }
  if (w.state == kWindowDone && depth == k && (t[node].links & kDigitMask) != 0) {
    w.state = kWindowWalkOn;
    w.node = node;
  }
  w.steps = depth;
  return w;
}

// The digits of cell i of a window of k digits.
void cell_digits(std::uint32_t i, std::uint32_t k, std::uint8_t* digits) {
  for (std::uint32_t j = k; j-- > 0; i /= 11) digits[j] = static_cast<std::uint8_t>('0' + i % 11);
}

}  // namespace

bool digit_window_build(DigitWindow& window, const DigitIndex& index) {
  digit_window_clear(window);
  void* block = std::malloc(kEntryCells * sizeof(EntryCell) + kProbeCells * sizeof(ProbeCell));
  if (!block) return false;
  window.block = block;
  EntryCell* entries = static_cast<EntryCell*>(block);
  ProbeCell* probes = reinterpret_cast<ProbeCell*>(entries + kEntryCells);
  std::uint8_t digits[kProbeDigits];
  for (std::uint32_t i = 0; i < kEntryCells; ++i) {
    cell_digits(i, kEntryDigits, digits);
    const WindowWalk w = walk_window(index, digits, kEntryDigits);
    EntryCell& c = entries[i];
    c = EntryCell{};
    std::memcpy(c.matches, w.matches, w.count * sizeof(DigitMatch));
    c.count = w.count;
  }
  for (std::uint32_t i = 0; i < kProbeCells; ++i) {
    cell_digits(i, kProbeDigits, digits);
    const WindowWalk w = walk_window(index, digits, kProbeDigits);
    std::uint32_t lengths = 0;
    for (std::uint32_t m = 0; m < w.count; ++m) lengths |= 1u << w.matches[m].length;
    probes[i] = w.node | std::uint32_t(w.state) << kProbeStateShift | w.steps << kProbeStepsShift |
                lengths << kProbeLengthsShift;
  }
  window.entries = entries;
  window.probes = probes;
  return true;
}

DigitMatch digit_window_tail(const DigitIndex& index, const std::uint8_t* digits, std::uint32_t n,
                             std::uint32_t node, std::uint32_t depth, std::uint32_t window) {
  const DigitNode at = static_cast<const DigitNode*>(korva::host(index.nodes))[node];
  const std::uint8_t* tail = korva::bytes(index.tails + (at.links >> kDigitMaskBits));
  const std::uint32_t length = tail[0];
  if (length > n || std::memcmp(tail + 1 + (window - depth), digits + window, length - window) != 0)
    return DigitMatch{korva::Ptr32<korva::MapEntry>(), 0};
  return DigitMatch{at.entry, length};
}

WindowEntries digit_window_entries_on(const DigitIndex& index, const std::uint8_t* digits,
                                      std::uint32_t n, ProbeCell cell, DigitMatch* out) {
  const std::uint32_t node = cell & kProbeNodeMask;
  if (((cell >> kProbeStateShift) & 3u) == kWindowTail) {
    const std::uint32_t depth = (cell >> kProbeStepsShift) & 7u;
    out[0] = digit_window_tail(index, digits, n, node, depth, kProbeDigits);
    return WindowEntries{1, out[0].length - kProbeDigits};
  }
  return korva::with_bit_count([&]() __attribute__((always_inline)) {
    std::uint32_t count = 0;
    DigitCursor cursor{node, kProbeDigits};
    for (DigitMatch m = digit_index_next(index, cursor, digits, n); m.entry;
         m = digit_index_next(index, cursor, digits, n))
      out[count++] = m;
    return WindowEntries{count, cursor.depth - kProbeDigits};
  });
}

WindowProbe digit_window_probe_on(const DigitIndex& index, const std::uint8_t* digits,
                                  std::uint32_t n, ProbeCell cell) {
  std::uint64_t lengths = (cell >> kProbeLengthsShift) & 0x1Eu;
  std::uint32_t depth = (cell >> kProbeStepsShift) & 7u;
  std::uint32_t node = cell & kProbeNodeMask;
  if (((cell >> kProbeStateShift) & 3u) == kWindowTail) {
    const DigitMatch m = digit_window_tail(index, digits, n, node, depth, kProbeDigits);
    return m.entry ? WindowProbe{lengths | std::uint64_t(1) << m.length, m.length}
                   : WindowProbe{lengths, depth};
  }
  // On from the node at depth kProbeDigits: every digit before n is '0'..'9'. The rank of a child
  // among its siblings comes from a table of the counts of ten bits (no call where the processor
  // has no population count, and no choice of copies per probe).
  const DigitNode* t = static_cast<const DigitNode*>(korva::host(index.nodes));
  while (depth < n) {
    const std::uint32_t d = static_cast<std::uint32_t>(digits[depth]) - '0';
    const std::uint32_t links = t[node].links;
    if (!((links >> d) & 1u)) break;
    node = (links >> kDigitMaskBits) + kTenBitCounts.count[links & ((1u << d) - 1)];
    ++depth;
    const DigitNode at = t[node];
    if (!at.entry) continue;
    if ((at.links & kDigitMask) == 0 && at.links != 0) {
      const std::uint8_t* tail = korva::bytes(index.tails + (at.links >> kDigitMaskBits));
      const std::uint32_t length = tail[0];
      if (length <= n && std::memcmp(tail + 1, digits + depth, length - depth) == 0) {
        lengths |= std::uint64_t(1) << length;
        depth = length;
      }
      break;
    }
    lengths |= std::uint64_t(1) << depth;
  }
  return WindowProbe{lengths, depth};
}

void digit_window_clear(DigitWindow& window) {
  std::free(window.block);
  window = DigitWindow{};
}

}  // namespace app
