// DIGITWORD, ENCODE.PHONE and PARTIAL: every way of writing a phone number's digits as
// dictionary words, with a single digit where no word fits (never two digits in a row).
//
// The search of one phone line shares a Search record:
//   - `digit[p]`: the digit at position p (1-based);
//   - `matches[p]`: the entries that PARTIAL yields at position p with their key lengths, asked
//     once per reachable position and line before the search starts, from PARTIAL's form that
//     returns the list;
//   - `completes[p]` and `follows[p]`: whether a complete encoding can follow (see
//     Search::plan), so that the search enters no branch that prints nothing;
//   - `text`: one growing buffer holding "phone line: " and then the encoding built so far
//     (elements joined by one space). A level of ENCODE.PHONE appends " " and its element behind
//     the prefix it was given and later levels overwrite from their own end, so building a text
//     costs the copy of its last element only. An output line is one copy of that prefix, the
//     last element and CR LF into the console buffer: lines that end with a word go to the io
//     layer's print_word_lines, which assembles them there; others are CR LF written behind the
//     text and the buffer up to there printed with one write. No allocation, no piece by piece.
//     Both are inline where the console buffer has room: a line costs its moves.
//   - A level whose one entry reaches the end of the line only prints that entry's lines; its
//     caller (a level of ENCODE.PHONE too, so the same method prints them) prints them itself
//     instead of calling it.
#include <cstdint>
#include <cstring>

#include "app/context_text.h"
#include "app/digit_index.h"
#include "app/digit_window.h"
#include "app/digitword.h"
#include "runtime/containers/bit_count.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/io/text_reader.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/hunk_chunks.h"
#include "runtime/core/strings/string_ops.h"

namespace app {

using korva::Addr;
using korva::Str;
using korva::String;

constinit korva::MethodDescriptor kDigitword{"DIGITWORD", 2};
constinit korva::MethodDescriptor kEncodePhone{"ENCODE.PHONE", 6};
constinit korva::MethodDescriptor kPartial{"PARTIAL", 1,
                                           korva::kSafeMethod | korva::kGeneralHandler};

namespace {

const korva::StaticString kLineNumberLead{"line = "};

// Source lines of the raises and print sites (see raise_exception).
constexpr std::int32_t kLineCalledTooOften = 28;  // PARTIAL called again after its end
constexpr std::int32_t kLinePrintWordEnd = 31;    // an encoding that ends with a word
constexpr std::int32_t kLineNoDigits = 38;
constexpr std::int32_t kLinePrintDigitEnd = 41;  // an encoding that ends with a digit
constexpr std::int32_t kLinePrintOneDigit = 45;  // the one-digit line of DIGITWORD
constexpr std::int32_t kLineBadInput = 52;

// ---- the output line ------------------------------------------------------------------------

// The bytes of the output line being built: the lead ("phone line" ":" " ") at the block's start,
// then the text. The block comes from the process heap and grows by doubling; kSpare bytes
// beyond every text are always there: for the line end, for a word's fixed-size move, and for
// the 16-byte moves of a line into the console buffer.
class LineBuffer {
 public:
  LineBuffer() { grow(512); }
  ~LineBuffer() { korva::raw_free(base_); }
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Starts the lines of a phone line: its n characters, ":" and " ".
  void set_lead(const std::uint8_t* line, std::uint32_t n) {
    lead_ = 0;
    reserve(n + 2);
    std::uint8_t* b = host_;
    std::memcpy(b, line, n);
    b[n] = ':';
    b[n + 1] = ' ';
    lead_ = n + 2;
  }

  std::uint8_t* text() const { return host_ + lead_; }

  // Makes room for `length` text bytes (and the line end behind them); check_join has made sure
  // that a text is no longer than a string value.
  void reserve(std::uint64_t length) {
    if (lead_ + length + kSpare > capacity_)
      grow(static_cast<std::uint32_t>(lead_ + length + kSpare) * 2);
  }

  // "prefix, one space, element" (a prefix of `at` characters, an element of n) is two appends:
  // prefix and " ", then that and the element. A text too long for a string value fails at the
  // first of them whose result would be too long: the first only when the prefix is already the
  // longest string (a pointer string, then the immediate " "); else the second, whose left part
  // is immediate while it has at most 3 characters, and so is its element.
  static void check_join(std::uint32_t at, std::uint32_t n) {
    if (std::uint64_t(at) + 1 + n <= korva::kMaxStringLength) return;
    if (at == korva::kMaxStringLength) korva_run::raise_append_too_long(true, false);
    korva_run::raise_append_too_long(at + 1 > 3, n > 3);
  }

  static constexpr std::uint32_t kSpare = 32;

  // Whether reserve(length) would leave the block as it is.
  bool fits(std::uint64_t length) const { return lead_ + length + kSpare <= capacity_; }
  std::uint32_t lead() const { return lead_; }
  const std::uint8_t* bytes() const { return host_; }

  // Writes " " and the element after the first `at` text bytes; returns the new length.
  // `may_overflow`: the dictionary has words long enough for a text to pass the longest string
  // (else no join can fail).
  __attribute__((always_inline)) std::uint32_t put(std::uint32_t at, Str element,
                                                   bool may_overflow) {
    const std::uint32_t n = element.length();
    const std::uint32_t sep = at ? 1 : 0;
    if (may_overflow && at) check_join(at, n);  // an empty prefix gives the element itself
    reserve(std::uint64_t(at) + sep + n);
    std::uint8_t* dst = text() + at;
    if (sep) *dst++ = ' ';
    // Short words are one fixed-size move into the spare bytes behind the text.
    korva::copy_text_padded(element, n, dst);
    return at + sep + n;
  }
  __attribute__((always_inline)) std::uint32_t put_digit(std::uint32_t at, std::uint8_t digit,
                                                         bool may_overflow) {
    if (may_overflow && at) check_join(at, 1);
    reserve(std::uint64_t(at) + 2);
    std::uint8_t* dst = text() + at;
    if (at) *dst++ = ' ';
    *dst = digit;
    return at + (at ? 2 : 1);
  }

  // One output line per word: the lead, the first `at` text bytes, " " (unless at is 0), the
  // word and CR LF (the io layer assembles them in the console buffer).
  // `may_overflow`: the dictionary has words long enough for a line to pass the longest string.
  __attribute__((always_inline)) void print_word_lines(std::uint32_t at, const Str* words,
                                                       std::uint32_t count, std::int32_t line,
                                                       bool may_overflow) {
    std::uint32_t head = lead_ + at;  // the lead ends with " ", so every word follows one
    static_assert(kSpare >= 1 + korva::kFixedMoveReach);  // the separator, then the moves' reach
    if (at) {
      text()[at] = ' ';
      ++head;
      if (may_overflow) [[unlikely]] {
        print_word_lines_near_limit(at, head, words, count, line);
        return;
      }
    }
    if (count == 1)
      korva::print_word_line(host_, head, words[0], line);
    else
      korva::print_word_lines(host_, head, words, count, line);
  }

  // The line of one word as print_word_lines prints it, where no line can pass the longest string
  // and the console buffer has room at hand: true when it did so; else false, and nothing was
  // printed.
  __attribute__((always_inline)) bool try_print_word_line(std::uint32_t at, Str word) {
    std::uint32_t head = lead_ + at;
    if (at) {
      text()[at] = ' ';
      ++head;
    }
    return korva::try_print_word_line(host_, head, word);
  }

  // The same where a line may pass the longest string: the lines before a word whose line would
  // be longer than a string value are printed, then its appends fail as check_join says.
  __attribute__((noinline)) void print_word_lines_near_limit(std::uint32_t at, std::uint32_t head,
                                                             const Str* words, std::uint32_t count,
                                                             std::int32_t line) {
    std::uint32_t printable = count;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (std::uint64_t(at) + 1 + words[i].length() > korva::kMaxStringLength) {
        printable = i;
        break;
      }
    }
    korva::print_word_lines(host_, head, words, printable, line);
    if (printable < count) check_join(at, words[printable].length());
  }

  // Prints the lead, the first `length` text bytes and CR LF as one write.
  void print(std::uint32_t length, std::int32_t line) const {
    std::uint8_t* end = text() + length;
    end[0] = '\r';
    end[1] = '\n';
    static_assert(kSpare >= 2 + korva::kFixedMoveReach);  // the line end, then the moves' reach
    korva::print_bytes_padded_or_raise(host_, lead_ + length + 2, line);
  }

 private:
  void grow(std::uint32_t capacity) {
    Addr bigger = korva::raw_allocate(capacity);
    if (base_) {
      std::memcpy(korva::bytes(bigger), korva::bytes(base_), capacity_);
      korva::raw_free(base_);
    }
    base_ = bigger;
    host_ = korva::bytes(base_);
    capacity_ = capacity;
  }

  Addr base_ = 0;
  std::uint8_t* host_ = nullptr;  // bytes(base_), kept for the per-line work
  std::uint32_t capacity_ = 0;
  std::uint32_t lead_ = 0;
};

struct Matches {
  std::uint32_t count;
  DigitMatch entries[kPhoneLimit];  // keys of distinct lengths: at most one per digit
};

// partial_entries, always inlined into the plan: the plan of a line is built inside
// korva::with_bit_count, so that the walk takes the processor's population count where it
// has one, at the cost of one choice per line.
__attribute__((always_inline)) inline std::uint32_t collect_partial(const DigitIndex& index,
                                                                    const std::uint8_t* digits,
                                                                    std::uint32_t n,
                                                                    DigitMatch* out,
                                                                    std::uint32_t* steps) {
  korva::MethodFrame frame(kPartial);
  std::uint32_t count = 0;
  korva::guarded(
      frame,
      [&]() __attribute__((always_inline)) {
        DigitCursor cursor{0, 0};
        for (DigitMatch m = digit_index_next(index, cursor, digits, n); m.entry;
             m = digit_index_next(index, cursor, digits, n))
          out[count++] = m;
        *steps = cursor.depth;
      },
      [] { korva::safe_check(); });
  return count;
}

// collect_partial through the window of the index's first digits (the n digits are followed by
// kWindowEnd), given what the plan's probe of them found: the same entries, and the steps walked
// past the window.
__attribute__((always_inline)) inline WindowEntries collect_partial(
    const DigitIndex& index, const EntryCell* cells, const std::uint8_t* digits, std::uint32_t n,
    std::uint32_t number, std::uint64_t lengths, ProbeCell probe, DigitMatch* out) {
  korva::MethodFrame frame(kPartial);
  WindowEntries found{0, 0};
  korva::guarded(
      frame,
      [&]() __attribute__((always_inline)) {
        found = digit_window_entries(index, cells, digits, n, number, lengths, probe, out);
      },
      [] { korva::safe_check(); });
  return found;
}

// The plan's own probe of a position without the window: the lengths of the keys that are
// prefixes of the n digits (bit L for a key of L digits), without their entries; *steps gets the
// walk's steps.
__attribute__((always_inline)) inline std::uint64_t probe_lengths(const DigitIndex& index,
                                                                  const std::uint8_t* digits,
                                                                  std::uint32_t n,
                                                                  std::uint32_t* steps) {
  std::uint64_t lengths = 0;
  DigitCursor cursor{0, 0};
  for (DigitMatch m = digit_index_next(index, cursor, digits, n); m.entry;
       m = digit_index_next(index, cursor, digits, n))
    lengths |= std::uint64_t(1) << m.length;
  *steps = cursor.depth;
  return lengths;
}

// Position p of a line is bit p of a PositionSet (1-based; one past the last digit is bit n + 1,
// at most bit 51).
using PositionSet = std::uint64_t;
inline PositionSet position_bit(std::uint32_t p) { return PositionSet(1) << p; }

struct Search {
  const DigitIndex* index;
  // The keys read backwards, for lines whose forward pass would walk far more steps than the
  // line has digits without printing anything (built once enough such work was seen: `waste`
  // counts the steps of such forward passes beyond their budget).
  korva::Map* map;
  DigitIndex reversed;
  bool have_reversed;
  std::uint64_t waste;
  SearchCounts counts;   // what the search did, handed to DIGITWORD's caller when it asks
  std::uint32_t length;  // number of digits
  // digit[p] = the digit at position p (1-based); the bytes after the last are kWindowEnd.
  std::uint8_t digit[kPhoneLimit + kProbeDigits];
  // The windows of the index's first digits, built once the lines have shown they are many
  // (kWindowAfterLines) and the index is large enough to be worth them; null until then.
  DigitWindow window;
  bool window_tried;
  Matches matches[kPhoneLimit + 2];  // matches[p]: PARTIAL's entries at position p
  // completes[p]: ENCODE.PHONE at p prints something (some word begins at p and a complete
  // encoding follows it). follows[q]: after a word that ends just before q, something is printed
  // (by words from q, or, when no word begins at q, by the digit at q and words after it).
  // Both are set at the positions the search can reach, the only ones it asks them for;
  // matches[p] is PARTIAL's answer at each position where ENCODE.PHONE is entered.
  bool completes[kPhoneLimit + 2];
  bool follows[kPhoneLimit + 2];
  // What the plan found: the positions the search can reach (and one past the last, when some
  // encoding is complete), the positions where some key begins (at every position the plan
  // looked at), and, at each position the forward pass probed, the lengths of those keys and
  // (through the window) the probe cell of its digits.
  PositionSet reached;
  PositionSet word_starts;
  std::uint64_t lengths[kPhoneLimit + 2];
  std::uint32_t numbers[kPhoneLimit + 2];
  ProbeCell probes[kPhoneLimit + 2];
  // The digits from the last to the first, for the walks of the reversed keys.
  std::uint8_t backwards[kPhoneLimit];
  // Whether branches that print nothing may be skipped: only while no text of the search can
  // reach the longest string (skipped branches would not build theirs, and one too long is a
  // fault). Otherwise every follows[] is true, completes[p] is whether a word begins at p, and
  // the search is the full one.
  bool prune;
  LineBuffer text;

  // The lines that ENCODE.PHONE prints at a position, kept for the positions of the line whose
  // lines fit in `tails` (the pruned search only): each is a tail, the bytes that its encoding
  // adds behind the prefix ENCODE.PHONE is given (" " and the elements), the same for every
  // prefix. A position reached by several prefixes then costs the copies of its lines only.
  struct Tail {
    std::uint16_t at;      // in tail_bytes
    std::uint16_t length;  // bytes, the leading " " included
    bool digit_end;        // the encoding ends with a digit (else with a word)
  };
  struct Tails {
    bool known;           // the position's tails are kept
    std::uint16_t first;  // its first tail in tails[]
    std::uint16_t count;
    std::uint16_t longest;  // the longest tail's length
    std::uint32_t bytes;    // of all its tails
    std::uint64_t levels;   // the levels of ENCODE.PHONE that printing them once stands for
  };
  static constexpr std::uint32_t kTailBytes = 8192;
  static constexpr std::uint32_t kTailCount = 512;
  Tails tails_at[kPhoneLimit + 2];
  Tail tails[kTailCount];
  // 16 bytes past the end for the fixed-size moves in and out.
  std::uint8_t tail_bytes[kTailBytes + 32];

  // Whether ENCODE.PHONE at p would only print the lines of its one entry: the entry's key
  // reaches the end of the line.
  bool ends_only(std::uint32_t p) const {
    return matches[p].count == 1 && p + matches[p].entries[0].length > length;
  }

  bool word_at(std::uint32_t p) const { return (word_starts >> p) & 1; }

  // The one rule for digits: the digit at p stands for itself only when no word begins at p.
  // Every caller asks it at a position reached behind a word or at the first position, and
  // after the digit only words are tried, so two digits never stand in a row.
  bool digit_stands_at(std::uint32_t p) const { return !word_at(p); }

  // The entries that PARTIAL yields for the digits from position `start` on, in its order, by a
  // walk of the index.
  __attribute__((always_inline)) void ask_partial(std::uint32_t start) {
    Matches& m = matches[start];
    std::uint32_t steps;
    m.count = collect_partial(*index, &digit[start], length - start + 1, m.entries, &steps);
    ++counts.asks;
    counts.steps += steps;
  }

  // PARTIAL asked at each position of the set, where ENCODE.PHONE will use its entries; the
  // forward pass probed them all. What the loop uses is held in locals (the frames' fences would
  // send the search record's fields back to memory at every ask).
  template <bool kWindowed>
  __attribute__((always_inline)) void ask_partial_at(PositionSet positions) {
    if (!kWindowed) {
      for (; positions; positions &= positions - 1)
        ask_partial(static_cast<std::uint32_t>(__builtin_ctzll(positions)));
      return;
    }
    const DigitIndex& keys = *index;
    const EntryCell* const cells = window.entries;
    const std::uint32_t n = length;
    std::uint32_t walked = 0, asked = 0;
    for (; positions; positions &= positions - 1) {
      const std::uint32_t p = static_cast<std::uint32_t>(__builtin_ctzll(positions));
      const std::uint32_t number = numbers[p];
      const std::uint64_t found = lengths[p];
      const ProbeCell probe = probes[p];
      const WindowEntries answer = collect_partial(keys, cells, &digit[p], n - p + 1, number, found,
                                                   probe, matches[p].entries);
      matches[p].count = answer.count;
      walked += answer.steps;
      ++asked;
    }
    counts.asks += asked;
    counts.steps += walked;
  }

  // The lines after which the window is built (its cells cost about as much as planning these),
  // and the fewest index nodes that make it worth its memory.
  static constexpr std::uint64_t kWindowAfterLines = 64;
  static constexpr std::uint32_t kWindowLeastNodes = 16384;

  __attribute__((noinline)) void build_window() {
    window_tried = true;
    digit_window_build(window, *index);
  }

  // What the forward pass of a line that prints nothing may walk before the dictionary is
  // better served backwards: about what the line's own digits cost.
  std::uint32_t budget() const { return 2 * length + 8; }

  // Two passes over the line, then PARTIAL where the search will go. Forwards: the positions the
  // search can reach (the first; the end of every word placed at a reached position; after a
  // position reached behind a word where no word begins, the next one, behind its digit),
  // probing the keys that begin at each of them once and nowhere else. Where one past the last
  // position is not reached, no encoding is complete and the line prints nothing. Backwards over
  // the reached positions from the last: completes[p] needs a key at p that reaches the end or
  // is followed by follows[p + key length]; follows[q] is completes[q], or, when no word begins
  // at q, q is the last position or completes[q + 1] (the digit at q, then words only). Values
  // at unreached positions are never consulted: every position they are asked for is reached.
  // PARTIAL is then asked where an encoding completes, which is everywhere the search goes.
  // The work is the reached positions and their keys.
  //
  // Where that is far more than the line's length and prints nothing (a chain of keys that are
  // prefixes of each other, dying at the line's end), the reversed keys plan it instead
  // (plan_backwards). They are built once the forward passes of such lines have walked about
  // twice the index's size in steps beyond their budgets, which bounds what building them
  // costs by what was wasted before; from then on every line is planned backwards, which costs
  // at most the forward pass's work twice over where the line prints, and the line's length
  // where it does not.
  //
  // Returns whether the line prints something (always true for the full search, which enters
  // its branches whether they print or not).
  //
  // kWindowed: through the window (built); without it, the walks count bits, and the plan runs
  // inside korva::with_bit_count.
  template <bool kWindowed>
  __attribute__((always_inline)) bool plan() {
    if (!prune) {
      // The full search: every branch is entered but a level where no word begins (it would
      // print nothing and build no text), so completes[p] says only that a word begins at p.
      plan_forward<kWindowed>();
      for (std::uint32_t p = 1; p <= length; ++p) {
        completes[p] = word_at(p);
        follows[p] = true;
      }
      completes[length + 1] = follows[length + 1] = true;
      // Its levels behind a digit are entered whether a word begins there or not.
      const PositionSet inside = position_bit(length + 1) - 2;
      for (PositionSet none = reached & inside & ~word_starts; none; none &= none - 1)
        matches[__builtin_ctzll(none)].count = 0;
      ask_partial_at<kWindowed>(reached & word_starts);
      return true;
    }
    if (have_reversed) return plan_backwards_apart();
    const std::uint64_t steps_before = counts.steps;
    const PositionSet end = position_bit(length + 1);
    if (!(plan_forward<kWindowed>() & end)) [[unlikely]] {
      // Nothing is complete: neither the words from the first digit nor that digit and words
      // after it print (the two places DIGITWORD looks at).
      note_dead_end(counts.steps - steps_before);
      return false;
    }
    PositionSet follow = end;  // q > length: the word before reaches the end
    PositionSet complete = 0;
    for (PositionSet todo = reached & (end - 2); todo;) {
      const std::uint32_t p = 63 - static_cast<std::uint32_t>(__builtin_clzll(todo));
      todo ^= position_bit(p);
      const std::uint64_t found = lengths[p];
      const bool c = ((found << p) & follow) != 0;
      const bool f = c || (found == 0 && (p == length || ((complete >> (p + 1)) & 1)));
      complete |= PositionSet(c) << p;
      follow |= PositionSet(f) << p;
      completes[p] = c;
      follows[p] = f;
    }
    ask_partial_at<kWindowed>(complete);
    return true;
  }

  // The plan through the window in a function of its own: it counts no bits.
  __attribute__((noinline)) bool plan_windowed() { return plan<true>(); }

  __attribute__((noinline)) void note_dead_end(std::uint64_t steps) {
    if (steps <= budget()) return;
    waste += steps - budget();
    if (waste > 2 * std::uint64_t(index->count)) {
      digit_index_build_reversed(reversed, *map);
      have_reversed = true;
    }
  }

  // The forward pass: probes the reached positions in ascending order (every position is
  // reached from below it) and stops where no position ahead is reached; sets lengths[] there,
  // word_starts and reached, and returns reached. Everything the loop uses is a local, so that
  // the stores into the search record do not send it back to memory.
  template <bool kWindowed>
  __attribute__((always_inline)) PositionSet plan_forward() {
    const std::uint32_t n = length;
    const DigitIndex& keys = *index;
    const ProbeCell* const table = window.probes;
    const std::uint8_t* const digits = digit;
    std::uint64_t* const found_at = lengths;
    ProbeCell* const probe_at = probes;
    std::uint32_t* const number_at = numbers;
    const PositionSet inside = position_bit(n + 1) - 2;  // positions 1..n
    PositionSet behind_word = position_bit(1);
    PositionSet behind_digit = 0;
    PositionSet words = 0;
    PositionSet open = behind_word;  // reached, not yet probed
    std::uint32_t walked = 0, probed = 0;
    do {
      ++probed;
      const std::uint32_t p = static_cast<std::uint32_t>(__builtin_ctzll(open));
      open &= open - 1;
      std::uint64_t found;
      if (kWindowed) {
        const WindowProbe probe =
            digit_window_probe(keys, table, digits + p, n - p + 1, &number_at[p], &probe_at[p]);
        found = probe.lengths;
        walked += probe.steps;
      } else {
        std::uint32_t steps;
        found = probe_lengths(keys, digits + p, n - p + 1, &steps);
        walked += steps;
      }
      found_at[p] = found;
      PositionSet next = found << p;  // the ends of its keys
      behind_word |= next;
      if (found != 0) {
        words |= position_bit(p);
      } else if ((behind_word >> p) & 1) {
        next = position_bit(p + 1);
        behind_digit |= next;
      }
      open |= next;
    } while (open & inside);
    const PositionSet all = behind_word | behind_digit;
    counts.asks += probed;
    counts.steps += walked;
    word_starts = words;
    reached = all;
    return all;
  }

  // plan_backwards in a function of its own (with its own choice of the population count), so
  // that the forward plan, the common one, keeps its code to itself.
  __attribute__((noinline)) bool plan_backwards_apart() {
    return korva::with_bit_count([this]() __attribute__((always_inline)) {
      plan_backwards();
      return follows[1];
    });
  }

  // The same completes[] and follows[] from the end of the line: follows[q] is known once every
  // key that begins after q was seen, and only where it holds (or at the end) do the keys that
  // end just before q matter, found by one walk of the reversed keys from q backwards. Whether a
  // word begins at p is the first match of a walk from p. PARTIAL is then asked only where an
  // encoding completes, which is everywhere the search goes. The work is the length, plus the
  // keys that end where something complete follows.
  __attribute__((always_inline)) void plan_backwards() {
    ++counts.backwards;
    PositionSet words = 0;
    for (std::uint32_t p = 1; p <= length; ++p) {
      DigitCursor cursor{0, 0};
      if (digit_index_next(*index, cursor, &digit[p], length - p + 1).entry)
        words |= position_bit(p);
      ++counts.asks;
      counts.steps += cursor.depth;
      completes[p] = false;
      backwards[length - p] = digit[p];
    }
    word_starts = words;
    for (std::uint32_t q = length + 1; q >= 2; --q) {
      if (q <= length) {
        follows[q] = completes[q] || (!word_at(q) && (q == length || completes[q + 1]));
        if (!follows[q]) continue;
      }
      DigitCursor cursor{0, 0};
      const std::uint8_t* from = backwards + (length + 1 - q);
      for (DigitMatch m = digit_index_next(reversed, cursor, from, q - 1); m.entry;
           m = digit_index_next(reversed, cursor, from, q - 1))
        completes[q - m.length] = true;
      ++counts.asks;
      counts.steps += cursor.depth;
    }
    follows[1] = completes[1] || (!word_at(1) && (length == 1 || completes[2]));
    for (std::uint32_t p = 1; p <= length; ++p)
      if (completes[p]) ask_partial(p);
  }

  // The line's n digits are in digit[1..n] already. Returns whether the line prints something;
  // only then is the line's text begun.
  bool begin_line(const std::uint8_t* line, std::uint32_t line_length, std::uint32_t n) {
    length = n;
    std::memset(digit + n + 1, kWindowEnd, kProbeDigits - 1);
    ++counts.lines;
    if (!window_tried && counts.lines > kWindowAfterLines && index->count >= kWindowLeastNodes)
        [[unlikely]]
      build_window();
    const bool prints = window.probes
                            ? plan_windowed()
                            : korva::with_bit_count([this]() __attribute__((always_inline)) {
                                return plan<false>();
                              });
    if (!prints) return false;
    text.set_lead(line, line_length);
    return true;
  }
};

// ENCODE.PHONE(map, line, digits, prefix, start): prints every complete encoding that extends
// the prefix (the first `prefix_length` bytes of the search's text) from position `start` on;
// true when some dictionary word begins at `start`.
//
// Why the pruned search prints the same lines in the same order (and raises the same faults:
// it prunes only where no text can grow too long). A branch is skipped only where
// Search::plan found that it prints nothing: an entry whose key ends before the last digit and
// after which follows[] is false, a level whose completes[] is false. Their results are not
// needed either: a level's result is whether some word begins at its position, which the
// entries asked once per position already say, so the digit fallbacks (the digit at q only when
// no word begins at q) are taken exactly where the full search takes them. Every branch that
// prints is entered, in the same order (entries in key order, words in file order, words before
// the digit), so the printed lines and their order are those of the full search.

// The words of a map entry in file order, a link block at a time: the heap's ring begins with
// the block after its tail, and an entry of up to 15 words is that one block. (A map entry
// holds at least one word.)
template <class Visit>
__attribute__((always_inline)) inline void for_each_word_block(const korva::MapEntry& entry,
                                                               Visit&& visit) {
  const korva::HeapString& words = entry.value;
  std::uint32_t left = words.count;
  const auto* block = static_cast<const korva::LinkBlockString*>(korva::host(words.tail.a));
  if (left <= korva::kLinkSlots) [[likely]] {
    visit(static_cast<const Str*>(block->items), left);
    return;
  }
  for (;;) {
    block = static_cast<const korva::LinkBlockString*>(korva::host(block->next.a));
    const std::uint32_t n = left < korva::kLinkSlots ? left : korva::kLinkSlots;
    visit(static_cast<const Str*>(block->items), n);
    left -= n;
    if (left == 0) return;
  }
}

// ---- tails: the lines of a position printed again behind another prefix ---------------------

// Finds, from the last position back to the first, the tails of the positions where the pruned
// search's ENCODE.PHONE runs more than once for the line (behind different prefixes), as far as
// they fit in the tables: the same lines in the same order as its levels would print them, one
// tail per line. The positions that such a position leads to run more than once too, so their
// tails are found first; a position that leads to one whose tails are not kept, or to a word
// longer than 255 characters, keeps none.
void find_tails(Search& s) {
  // How often ENCODE.PHONE runs at each position (counting to 2): once from DIGITWORD at the
  // first position, or at the second behind the first digit; then once behind each word that
  // leads to a position, and behind each word followed by a digit.
  std::uint8_t runs[kPhoneLimit + 3] = {};
  auto run = [&](std::uint32_t p, std::uint32_t times) __attribute__((always_inline)) {
    runs[p] = static_cast<std::uint8_t>(runs[p] + times >= 2 ? 2 : runs[p] + times);
  };
  if (s.completes[1]) run(1, 1);
  if (s.digit_stands_at(1) && s.length > 1 && s.completes[2]) run(2, 1);
  if (!runs[1] && !runs[2]) return;  // the line prints nothing from the search
  bool again = false;
  for (std::uint32_t p = 1; p <= s.length; ++p) {
    if (!runs[p]) continue;  // (the search never asks for its tails)
    s.tails_at[p].known = false;
    const Matches& matches = s.matches[p];
    for (std::uint32_t e = 0; e < matches.count; ++e) {
      const std::uint32_t next = p + matches.entries[e].length;
      if (next > s.length || !s.follows[next]) continue;
      const std::uint32_t to = s.completes[next] ? next : next + 1;
      if (to > s.length) continue;
      const bool twice =
          runs[p] >= 2 ||
          static_cast<const korva::MapEntry*>(korva::host(matches.entries[e].entry.a))
                  ->value.count >= 2;
      run(to, twice ? 2 : 1);
      again = again || runs[to] >= 2;
    }
  }
  if (!again) return;
  std::uint32_t used_count = 0, used_bytes = 0;
  for (std::uint32_t p = s.length; p >= 1; --p) {
    if (runs[p] < 2) continue;
    Search::Tails& t = s.tails_at[p];
    const Matches& matches = s.matches[p];
    const std::uint32_t count = matches.count;
    const DigitMatch* const first = matches.entries;
    const bool longest_ends = p + first[count - 1].length > s.length;
    const DigitMatch* const leading_end = first + count - (longest_ends ? 1 : 0);
    const std::uint32_t count_before = used_count, bytes_before = used_bytes;
    std::uint32_t longest = 0;
    std::uint64_t levels = 1;
    bool fits = true;
    // The tails of one word (and the digit after it, when `digit`) followed by those of `after`
    // (none: the word or digit ends the line).
    auto put = [&](Str word, std::uint8_t digit, const Search::Tails* after)
        __attribute__((always_inline)) {
      if (!korva::has_short_text(word)) {
        fits = false;
        return;
      }
      const std::uint32_t k = korva::short_text_length(word);
      const std::uint32_t head_length = 1 + k + (digit ? 2 : 0);
      const std::uint32_t n = after ? after->count : 1;
      if (used_count + n > Search::kTailCount ||
          used_bytes + n * head_length + (after ? after->bytes : 0) > Search::kTailBytes) {
        fits = false;
        return;
      }
      std::uint8_t* const head = s.tail_bytes + used_bytes;
      korva::copy_short_text(word, k, head + 1);  // (its move writes head[0] too)
      head[0] = ' ';
      if (digit) {
        head[1 + k] = ' ';
        head[2 + k] = digit;
      }
      if (!after) {
        s.tails[used_count++] = {static_cast<std::uint16_t>(used_bytes),
                                 static_cast<std::uint16_t>(head_length), digit != 0};
        used_bytes += head_length;
        if (head_length > longest) longest = head_length;
        return;
      }
      levels += after->levels;
      if (head_length + after->longest > longest) longest = head_length + after->longest;
      for (std::uint32_t i = 0; i < n; ++i) {
        const Search::Tail& a = s.tails[after->first + i];
        std::uint8_t* const to = s.tail_bytes + used_bytes;
        // (each lies past the bytes it is copied from: copy_in_16_byte_moves may overlap them)
        if (i) korva::copy_in_16_byte_moves(to, head, head_length);
        korva::copy_in_16_byte_moves(to + head_length, s.tail_bytes + a.at, a.length);
        s.tails[used_count++] = {static_cast<std::uint16_t>(used_bytes),
                                 static_cast<std::uint16_t>(head_length + a.length), a.digit_end};
        used_bytes += head_length + a.length;
      }
    };
    auto put_all = [&](const korva::MapEntry& entry, std::uint8_t digit, const Search::Tails* after)
        __attribute__((always_inline)) {
      if (entry.value.count > Search::kTailCount - used_count) {
        fits = false;
        return;
      }
      for_each_word_block(entry, [&](const Str* words, std::uint32_t k) {
        for (std::uint32_t w = 0; w < k && fits; ++w) put(words[w], digit, after);
      });
    };
    for (const DigitMatch* m = first; m != leading_end && fits; ++m) {
      const std::uint32_t next = p + m->length;
      if (!s.follows[next]) continue;
      const bool digit_next = !s.completes[next];
      const std::uint32_t to = digit_next ? (next == s.length ? 0 : next + 1) : next;
      const Search::Tails* after = to ? &s.tails_at[to] : nullptr;
      if (after && !after->known) {
        fits = false;
        break;
      }
      put_all(*static_cast<const korva::MapEntry*>(korva::host(m->entry.a)),
              digit_next ? s.digit[next] : 0, after);
    }
    if (longest_ends && fits)
      put_all(*static_cast<const korva::MapEntry*>(korva::host(first[count - 1].entry.a)), 0,
              nullptr);
    if (!fits) {
      used_count = count_before;
      used_bytes = bytes_before;
      continue;
    }
    t.known = true;
    t.first = static_cast<std::uint16_t>(count_before);
    t.count = static_cast<std::uint16_t>(used_count - count_before);
    t.bytes = used_bytes - bytes_before;
    t.longest = static_cast<std::uint16_t>(longest);
    t.levels = levels;
  }
}

// The growth of the line buffer that the levels would have made for a tail's line: the text
// reserved at the end of each element they put there (every element but a last word, which is
// printed from the entry), so that it grows as and when they would have grown it.
void reserve_as_the_levels_would(Search& s, std::uint32_t prefix_length, const Search::Tail& t) {
  const std::uint8_t* b = s.tail_bytes + t.at;
  const std::uint32_t skip = prefix_length ? 0 : 1;
  for (std::uint32_t i = 1; i < t.length; ++i)
    if (b[i] == ' ') s.text.reserve(prefix_length + i - skip);
  if (t.digit_end) s.text.reserve(prefix_length + t.length - skip);
}

// What ENCODE.PHONE prints at a position whose tails are kept, behind the first
// `prefix_length` text bytes: one line per tail, in order, each as the levels print it (room for
// its length and kFixedMoveReach bytes more, or the buffer is written out before it), raised
// with the line of the print that ends with a word or with a digit.
void print_tails(Search& s, std::uint32_t prefix_length, std::uint32_t start) {
  const Search::Tails& t = s.tails_at[start];
  s.counts.levels += t.levels;
  const std::uint32_t skip = prefix_length ? 0 : 1;  // an empty prefix: no " " before the first
  const std::uint32_t n = s.text.lead() + prefix_length;
  const std::uint8_t* const prefix = s.text.bytes();
  const bool grows = !s.text.fits(prefix_length + t.longest - skip);
  const Search::Tail* const tails = s.tails + t.first;
  korva::TwoPartLines lines;
  for (std::uint32_t i = 0; i < t.count; ++i) {
    const Search::Tail& tail = tails[i];
    const std::int32_t line = tail.digit_end ? kLinePrintDigitEnd : kLinePrintWordEnd;
    if (grows) [[unlikely]] {
      lines.finish();
      reserve_as_the_levels_would(s, prefix_length, tail);
      lines.print_apart(s.text.bytes(), n, s.tail_bytes + tail.at + skip, tail.length - skip, line);
      continue;
    }
    lines.print(prefix, n, s.tail_bytes + tail.at + skip, tail.length - skip, line);
  }
  lines.finish();
}

template <bool kPrune>
bool encode_phone(Search& s, std::uint32_t prefix_length, std::uint32_t start);

// The lines that end with a word of `entry`, one per word: the first `prefix_length` text bytes,
// the word.
template <bool kPrune>
__attribute__((noinline)) void print_entry_lines_apart(Search& s, std::uint32_t prefix_length,
                                                       const korva::MapEntry& entry) {
  for_each_word_block(
      entry, [&](const Str* words, std::uint32_t n) __attribute__((always_inline)) {
        s.text.print_word_lines(prefix_length, words, n, kLinePrintWordEnd, !kPrune);
      });
}

// The same, a function of its own so that the levels keep their registers to themselves; an
// entry of one short word whose line the console buffer has room for, where no line can pass the
// longest string, is one line assembled there and nothing else.
template <bool kPrune>
__attribute__((noinline)) void print_entry_lines(Search& s, std::uint32_t prefix_length,
                                                 const korva::MapEntry& entry) {
  if (kPrune && entry.value.count == 1) {
    const auto* block = static_cast<const korva::LinkBlockString*>(korva::host(entry.value.tail.a));
    if (s.text.try_print_word_line(prefix_length, block->items[0])) [[likely]]
      return;
  }
  print_entry_lines_apart<kPrune>(s, prefix_length, entry);
}

// The lines of a level whose only entry ends the line (Search::ends_only), as ENCODE.PHONE
// prints them at `start`: one per word of the entry. It stands for that level's call: the same
// lines from the same method (the caller's frame is ENCODE.PHONE's too), counted as a level.
template <bool kPrune>
__attribute__((always_inline)) inline void print_ending(Search& s, std::uint32_t prefix_length,
                                                        std::uint32_t start) {
  ++s.counts.levels;
  print_entry_lines<kPrune>(s, prefix_length, *s.matches[start].entries[0].entry);
}

// ENCODE.PHONE at `start`, or its lines straight from the caller where that is all it would do.
template <bool kPrune>
__attribute__((always_inline)) inline void descend(Search& s, std::uint32_t prefix_length,
                                                   std::uint32_t start) {
  if (kPrune && s.tails_at[start].known)
    print_tails(s, prefix_length, start);
  else if (s.ends_only(start))
    print_ending<kPrune>(s, prefix_length, start);
  else
    encode_phone<kPrune>(s, prefix_length, start);
}

// kPrune: Search::prune, fixed for the whole run (each value has its own code).
template <bool kPrune>
bool encode_phone(Search& s, std::uint32_t prefix_length, std::uint32_t start) {
  korva::MethodFrame frame(kEncodePhone);
  if (kPrune && s.tails_at[start].known) {
    print_tails(s, prefix_length, start);
    return true;
  }
  ++s.counts.levels;
  const Matches& matches = s.matches[start];
  const std::uint32_t count = matches.count;
  if (count == 0) return false;
  // The keys are prefixes of the digits from `start` on, shortest first, so only the last can
  // reach the end of the line: the others lead on, then it prints its lines.
  const DigitMatch* const first = matches.entries;
  const DigitMatch longest = first[count - 1];
  const bool longest_ends = start + longest.length > s.length;
  const DigitMatch* const leading_end = first + count - (longest_ends ? 1 : 0);
  for (const DigitMatch* m = first; m != leading_end; ++m) {
    const std::uint32_t next = start + m->length;
    if (!s.follows[next]) continue;  // nothing complete follows this key
    // Where something complete follows, a word begins exactly where an encoding completes
    // (follows[] adds only positions where none begins; see Search::plan for the full search):
    // this is digit_stands_at(next).
    const bool digit_next = !s.completes[next];
    for_each_word_block(
        *m->entry, [&](const Str* words, std::uint32_t n) __attribute__((always_inline)) {
          for (std::uint32_t w = 0; w < n; ++w) {
            std::uint32_t text_length = s.text.put(prefix_length, words[w], !kPrune);
            if (!digit_next) {
              descend<kPrune>(s, text_length, next);
            } else {
              text_length = s.text.put_digit(text_length, s.digit[next], !kPrune);
              if (next == s.length)
                s.text.print(text_length, kLinePrintDigitEnd);
              else
                descend<kPrune>(s, text_length, next + 1);
            }
          }
        });
  }
  if (longest_ends) print_entry_lines<kPrune>(s, prefix_length, *longest.entry);
  return true;
}

// The encodings of the line whose digits and plan the search holds (DIGITWORD's part after its
// checks): ENCODE.PHONE from the first digit, entered only where it prints something; when no
// word begins there, the first digit stands for itself.
template <bool kPrune>
void encode_line(Search& s) {
  if (kPrune) find_tails(s);
  if (s.completes[1]) encode_phone<kPrune>(s, 0, 1);
  if (s.digit_stands_at(1)) {
    const std::uint32_t digit_length = s.text.put_digit(0, s.digit[1], !kPrune);
    if (s.length == 1)
      s.text.print(digit_length, kLinePrintOneDigit);
    else if (s.completes[2])
      encode_phone<kPrune>(s, digit_length, 2);
  }
}

}  // namespace

// PARTIAL over the digit index: the cursor of its frame walks the trie one remaining digit at a
// time and stops at every node that holds an entry. The keys met that way are exactly the keys
// that are prefixes of the remaining digits, shortest first, which is their ascending key order.
void partial(PartialRecord& p) {
  korva::MethodFrame frame(kPartial);
  korva::guarded(
      frame,
      [&] {
        PartialFrame* f;
        if (p.head.state == korva::kSequenceNotStarted) {
          f = korva::sequence_open<PartialFrame>(p.head);
        } else if (p.head.state == 2) {
          p.head.first = 0;
          f = korva::sequence_private<PartialFrame>(p.head);
        } else {
          korva::sequence_called_too_often(kLineCalledTooOften);
        }
        std::uint8_t scratch[3];
        std::uint32_t n;
        const std::uint8_t* digits = korva::text_of(p.remaining, scratch, &n);
        const DigitMatch m = digit_index_next(*p.index, f->cursor, digits, n);
        if (m.entry) {
          p.entry = m.entry;
          p.head.state = 2;
          return;
        }
        korva::sequence_finish(p.head);
      },
      [&] {
        korva::sequence_drop_private(p.head);
        korva::safe_check();
      });
}

std::uint32_t partial_entries(const DigitIndex& index, const std::uint8_t* digits, std::uint32_t n,
                              DigitMatch* out, std::uint32_t* steps) {
  return collect_partial(index, digits, n, out, steps);
}

// The dictionary, its digit index and the search state, as DIGITWORD holds them between lines.
// The map is not changed again until it is drained, so its entries stay where the index refers
// to them; the digit index lives beside the map, inside the region (PARTIAL's record refers to
// it).
struct DictionarySearch::State {
  korva::InRegion<korva::Map> map;
  korva::InRegion<DigitIndex> index;
  Search search{};
  ~State() {
    digit_window_clear(search.window);
    digit_index_clear(search.reversed);
    digit_index_clear(*index);
    korva::drain(*map);
    *map = korva::Map{};
  }
};

DictionarySearch::DictionarySearch(Str code_path) : state_(new State) {
  Search& search = state_->search;
  search.index = state_->index.get();
  search.map = state_->map.get();
  std::uint32_t longest_word = 0;
  try {
    load_dictionary(*state_->map, code_path, &longest_word, state_->index.get());
  } catch (...) {
    delete state_;
    throw;
  }
  // A text has at most kPhoneLimit elements, each at most the longest word and one space.
  search.prune =
      std::uint64_t(kPhoneLimit) * (std::uint64_t(longest_word) + 1) <= korva::kMaxStringLength;
  if (state_->map->count == 0) {
    delete state_;
    korva::raise_exception(korva::msg::error(korva::msg::P::DictionaryEmpty), code_path,
                           kLineBadInput);
  }
}

DictionarySearch::~DictionarySearch() { delete state_; }

const SearchCounts& DictionarySearch::counts() const { return state_->search.counts; }

const DigitIndex& DictionarySearch::index() const { return *state_->index; }

void DictionarySearch::word_line(Str line, std::int32_t line_number) {
  std::uint8_t scratch[3];
  std::uint32_t n;
  const std::uint8_t* text = korva::text_of(line, scratch, &n);
  word_line(text, n, line_number);
}

void DictionarySearch::word_line(const std::uint8_t* text, std::uint32_t n,
                                 std::int32_t line_number) {
  using korva::msg::P;
  Search& search = state_->search;
  if (n > kPhoneLimit)
    korva::raise_exception(korva::msg::error(P::PhoneTooLong),
                           numbered(kLineNumberLead, line_number), kLineBadInput);
  std::uint8_t* const kept = search.digit + 1;  // the digits go where the search reads them
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t c = text[i];
    if (c >= '0' && c <= '9') {
      kept[count++] = c;
    } else if (c != '/' && c != '-') {
      korva::raise_exception(korva::msg::error(P::InvalidPhone),
                             numbered(kLineNumberLead, line_number), kLineBadInput);
    }
  }
  if (count == 0) {
    const korva::String line = korva::String::adopt(korva_run::make_string(text, n));
    korva::raise_exception(korva::msg::error(P::PhoneNoDigits), line.get(), kLineNoDigits);
  }
  if (!search.begin_line(text, n, count)) return;  // no encoding is complete
  if (search.prune)
    encode_line<true>(search);
  else
    encode_line<false>(search);
}

void digitword(String& code_path, String& phone_path) { digitword(code_path, phone_path, nullptr); }

void digitword(String& code_path, String& phone_path, SearchCounts* counts) {
  korva::MethodFrame frame(kDigitword);
  korva::TextReader reader{};
  korva::TextReaderCleanup cleanup{reader};
  DictionarySearch dictionary(code_path);
  reader.path = korva::string_copy(phone_path);
  korva::sequence_start(reader.head);
  std::int32_t line_number = 0;
  korva::LineView line;
  for (;;) {
    korva::read_text(&reader, &line);
    if (reader.head.state == korva::kSequenceFinished) break;
    ++line_number;
    dictionary.word_line(line.text, line.length, line_number);
  }
  if (counts) *counts = dictionary.counts();
}

}  // namespace app
