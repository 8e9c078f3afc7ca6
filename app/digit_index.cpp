// The digit index (layout and invariants in digit_index.h).
//
// Building: one map walk collects the entries (in ascending key order) into a scratch list. The
// number of nodes is the number of distinct prefixes, 1 + the sum over the keys of (length -
// common prefix with the key before), so the node block is allocated once at its exact size.
// The trie is then laid out depth first: a node's children get consecutive slots before any of
// them is filled, and each child is filled from the run of keys that begins with its digit
// (contiguous, since the keys are sorted; the key equal to the node's digits, if any, comes
// first in its run).
#include "app/digit_index.h"

#include <cstring>

#include "app/digitword.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/pools.h"

namespace app {

namespace {

korva::Addr g_nodes = 0;
std::uint32_t g_count = 0;
std::uint64_t g_probes = 0;

constexpr std::uint32_t kMaskBits = 10;
constexpr std::uint32_t kMask = (1u << kMaskBits) - 1;

DigitNode* nodes() { return static_cast<DigitNode*>(korva::host(g_nodes)); }

std::uint8_t key_char(korva::Str key, std::uint32_t i) {
  return key.is_pointer() ? key.hunk_text()[i] : key.imm_char(i);
}

std::uint32_t common_length(korva::Str a, korva::Str b) {
  const std::uint32_t n = a.length() < b.length() ? a.length() : b.length();
  std::uint32_t c = 0;
  while (c < n && key_char(a, c) == key_char(b, c)) ++c;
  return c;
}

struct Builder {
  const std::uint32_t* addrs;  // the entries' addresses, in ascending key order
  DigitNode* out;
  std::uint32_t next_free;

  korva::MapEntry* entry(std::uint32_t i) const {
    return static_cast<korva::MapEntry*>(korva::host(addrs[i]));
  }
  korva::Str key(std::uint32_t i) const { return entry(i)->key; }

  // Fills node `at` from the keys [lo, hi), which all begin with the node's `depth` digits.
  void fill(std::uint32_t at, std::uint32_t lo, std::uint32_t hi, std::uint32_t depth) {
    DigitNode& node = out[at];
    node.entry = korva::Ptr32<korva::MapEntry>();
    if (lo < hi && key(lo).length() == depth) node.entry = korva::Ptr32<korva::MapEntry>(entry(lo++));
    std::uint32_t mask = 0;
    for (std::uint32_t i = lo; i < hi; ++i) mask |= 1u << (key_char(key(i), depth) - '0');
    const std::uint32_t first = next_free;
    node.links = mask | (first << kMaskBits);
    next_free += static_cast<std::uint32_t>(__builtin_popcount(mask));
    std::uint32_t child = first;
    while (lo < hi) {
      const std::uint8_t d = key_char(key(lo), depth);
      std::uint32_t end = lo + 1;
      while (end < hi && key_char(key(end), depth) == d) ++end;
      fill(child++, lo, end, depth + 1);
      lo = end;
    }
  }
};

}  // namespace

void digit_index_clear() {
  if (g_nodes) korva::raw_free(g_nodes);
  g_nodes = 0;
  g_count = 0;
}

std::uint32_t digit_index_nodes() { return g_count; }

std::uint64_t& digit_index_probes() { return g_probes; }

void digit_index_build(korva::Map& map) {
  digit_index_clear();
  if (map.count == 0) return;
  const korva::Addr list = korva::raw_allocate(map.count * 4);
  auto* addrs = static_cast<std::uint32_t*>(korva::host(list));
  std::uint32_t kept = 0;
  std::uint32_t count = 1;
  {
    korva::InRegion<korva::MapIterator> walk;
    korva::SequenceCleanup walk_cleanup(*walk);
    korva::map_walk_start(*walk, map, korva::Str());
    korva::Str previous;
    for (;;) {
      korva::map(*walk);
      if (walk->head.state == korva::kSequenceFinished) break;
      korva::MapEntry* e = walk->entry.get();
      const korva::Str key = e->key;
      if (key.length() > kPhoneLimit) continue;
      count += key.length() - (kept ? common_length(previous, key) : 0);
      previous = key;
      addrs[kept++] = korva::addr_of(e);
    }
  }
  g_nodes = korva::raw_allocate(count * sizeof(DigitNode));
  g_count = count;
  Builder b{addrs, nodes(), 1};
  b.fill(0, 0, kept, 0);
  korva::raw_free(list);
}

korva::MapEntry* digit_index_next(DigitCursor& c, const std::uint8_t* digits, std::uint32_t n) {
  if (g_count == 0) return nullptr;
  const DigitNode* t = nodes();
  while (c.depth < n) {
    ++g_probes;
    const std::uint32_t d = static_cast<std::uint32_t>(digits[c.depth] - '0');
    const std::uint32_t links = t[c.node].links;
    const std::uint32_t mask = links & kMask;
    if (!((mask >> d) & 1u)) {
      c.depth = n;
      return nullptr;
    }
    c.node = (links >> kMaskBits) + static_cast<std::uint32_t>(__builtin_popcount(mask & ((1u << d) - 1)));
    ++c.depth;
    if (t[c.node].entry) return t[c.node].entry.get();
  }
  return nullptr;
}

}  // namespace app
