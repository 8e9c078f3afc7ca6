// The first digits of every walk of the digit index, looked up at once.
//
// Most walks of a phone line's plan end within their first few digits, and each of those digits
// costs a step of the index. The window holds, for every run of a few digits (0-9, or the end of
// the line: kWindowEnd), what a walk from the root along them finds: the keys among them that
// are prefixes of them, shortest first, the digits the walk consumes where it ends among them,
// and otherwise where it goes on: from a node at the window's depth along the following digits,
// or at a tail whose key is longer than the window and has matched it so far. Two tables:
//   - the probes' table, over four digits: the keys' lengths and one node (a cell of 4 bytes),
//     for the plan's probes of the positions it reaches;
//   - the entries' table, over three digits: the entries of the keys of at most three digits
//     (a cell of 32 bytes), for PARTIAL's answers; the key of four digits is the probe cell's
//     node, and longer keys lie below it.
// A walk through the probes' table finds the lengths that digit_index_next finds, with the same
// steps.
//
// Layout: one block of the C heap (where the load has given blocks back; a window that cannot
// have its block is not built, and the plan walks the index as before), the entries' table (kEntryCells cells, cell
// (a * 11 + b) * 11 + c for the digits a, b, c, 10 standing for the end; past the end every
// digit is the end) and then the probes' table (kProbeCells cells, numbered the same way over
// four digits). Built from the finished index; the index is not changed while a window is used.
#pragma once

#include <cstdint>
#include <cstring>

#include "app/digit_index.h"

namespace app {

// The byte that stands for the end of a line among the digits a window reads ('0' + 10): the
// kProbeDigits - 1 bytes after a line's last digit must hold it.
inline constexpr std::uint8_t kWindowEnd = '0' + 10;
inline constexpr std::uint32_t kEntryDigits = 3;
inline constexpr std::uint32_t kProbeDigits = 4;
inline constexpr std::uint32_t kEntryCells = 11 * 11 * 11;
inline constexpr std::uint32_t kProbeCells = 11 * 11 * 11 * 11;

// How a walk goes on after a window's digits.
enum WindowState : std::uint8_t {
  kWindowDone = 0,    // it ends in the window, after `steps` digits
  kWindowWalkOn = 1,  // at `node`, at the window's depth, along the digits after the window
  kWindowTail = 2,    // `node` is a tail at depth `steps` whose key is longer than the window
};

struct EntryCell {
  DigitMatch matches[kEntryDigits];  // the first `count` are the keys found in the window
  std::uint32_t count;
  std::uint32_t unused;
};
static_assert(sizeof(EntryCell) == 32);

// A probe cell: bits 0..21 the node, 22..23 the state, 24..26 the steps, 27..30 the keys'
// lengths (bit 27 + L - 1 for a key of L digits). The node is the one the walk goes on from
// (kWindowWalkOn, kWindowTail), else the node of the last key found in the window (the one of
// four digits, when there is one).
using ProbeCell = std::uint32_t;
inline constexpr std::uint32_t kProbeNodeMask = (1u << 22) - 1;
inline constexpr std::uint32_t kProbeStateShift = 22;
inline constexpr std::uint32_t kProbeStepsShift = 24;
inline constexpr std::uint32_t kProbeLengthsShift = 26;  // lengths as bit L: shift down by 26

struct DigitWindow {
  void* block = nullptr;  // both tables; null until built
  const EntryCell* entries = nullptr;
  const ProbeCell* probes = nullptr;
};

// Builds the window of a nonempty index (replacing what `window` held); false, with the window
// empty, when its block cannot be had.
bool digit_window_build(DigitWindow& window, const DigitIndex& index);
// Gives the window's block back; the window is empty afterwards.
void digit_window_clear(DigitWindow& window);

// The number of the cell of the bytes at `digits` ('0'..'9' or kWindowEnd, whose low four bits
// are the digit or 10) in a window of four digits: the bytes read as one word, their low bits
// combined two by two (a * 11 + b, c * 11 + d, each below 121 and so without a carry into the
// next byte), then the two pairs. The cell of three digits a, b, c is that number divided by 11.
__attribute__((always_inline)) inline std::uint32_t digit_window_number(
    const std::uint8_t* digits) {
  std::uint32_t word;
  std::memcpy(&word, digits, 4);
  std::uint32_t pairs;
  if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
    pairs = (word & 0x0F0F0F0Fu) * (1u + (11u << 8));  // bytes 1 and 3: a * 11 + b, c * 11 + d
    return ((pairs >> 8) & 0xFFu) * 121 + (pairs >> 24);
  } else {
    pairs = (word & 0x0F0F0F0Fu) * (11u + (1u << 8));  // bytes 0 and 2 from the top
    return (pairs >> 24) * 121 + ((pairs >> 8) & 0xFFu);
  }
}

// The rest of a walk at a tail that has matched the window's `window` digits, the tail's node at
// depth `depth`, along the n digits: its one key when it is a prefix of them (else no entry).
DigitMatch digit_window_tail(const DigitIndex& index, const std::uint8_t* digits, std::uint32_t n,
                             std::uint32_t node, std::uint32_t depth, std::uint32_t window);

// The keys longer than the window among the n digits whose probe cell is `cell` (not done):
// their entries appended to out. Returns their number and the steps walked past the window.
struct WindowEntries {
  std::uint32_t count;
  std::uint32_t steps;
};
WindowEntries digit_window_entries_on(const DigitIndex& index, const std::uint8_t* digits,
                                      std::uint32_t n, ProbeCell cell, DigitMatch* out);

// PARTIAL's answer through the window: the entries of the keys that are prefixes of the n
// digits, in order, into out (room for kPhoneLimit); `number`, `lengths` and `cell` are what the
// probe of these digits found. Returns their number and the steps walked past the window.
__attribute__((always_inline)) inline WindowEntries digit_window_entries(
    const DigitIndex& index, const EntryCell* cells, const std::uint8_t* digits, std::uint32_t n,
    std::uint32_t number, std::uint64_t lengths, ProbeCell cell, DigitMatch* out) {
  const EntryCell& first = cells[number / 11];
  std::uint32_t count = first.count;
  std::memcpy(out, first.matches, sizeof first.matches);
  if (lengths < (1u << kProbeDigits)) [[likely]]
    return WindowEntries{count, 0};
  if (lengths & (1u << kProbeDigits)) {
    const DigitNode* t = static_cast<const DigitNode*>(korva::host(index.nodes));
    out[count++] = DigitMatch{t[cell & kProbeNodeMask].entry, kProbeDigits};
  }
  if (lengths < (2u << kProbeDigits)) return WindowEntries{count, 0};
  const WindowEntries more = digit_window_entries_on(index, digits, n, cell, out + count);
  return WindowEntries{count + more.count, more.steps};
}

// What a probe found: the keys' lengths (bit L for a key of L digits) and the walk's steps.
struct WindowProbe {
  std::uint64_t lengths;
  std::uint32_t steps;
};

// The probe of n digits whose probe cell is `cell` (not done): the walk goes on past the window.
WindowProbe digit_window_probe_on(const DigitIndex& index, const std::uint8_t* digits,
                                  std::uint32_t n, ProbeCell cell);

// The probe of the n digits through the probes' table (the digits are followed by
// kProbeDigits - 1 bytes of kWindowEnd); *number gets their cell's number, *probe the cell.
__attribute__((always_inline)) inline WindowProbe digit_window_probe(
    const DigitIndex& index, const ProbeCell* cells, const std::uint8_t* digits, std::uint32_t n,
    std::uint32_t* number, ProbeCell* probe) {
  *number = digit_window_number(digits);
  const ProbeCell cell = cells[*number];
  *probe = cell;
  if (((cell >> kProbeStateShift) & 3u) != kWindowDone)
    return digit_window_probe_on(index, digits, n, cell);
  return WindowProbe{(cell >> kProbeLengthsShift) & 0x1Eu, (cell >> kProbeStepsShift) & 7u};
}

}  // namespace app
