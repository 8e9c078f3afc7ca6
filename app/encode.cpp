// DIGITWORD, ENCODE.PHONE and PARTIAL: every way of writing a phone number's digits as
// dictionary words, with a single digit where no word fits (never two digits in a row).
//
// The search of one phone line shares a Search record:
//   - `line_colon`: the phone line with ':' appended, the first piece of every output line;
//   - `digits` and their bytes;
//   - `matches[p]`: the entries that PARTIAL yields at position p (1-based), asked once per
//     position and line, replayed whenever the search comes back to that position; the digits
//     from p on that PARTIAL is given are written into one reused block (`rest`);
//   - `text`: the encoding built so far (elements joined by one space) in one growing buffer
//     laid out as a short hunk. A level of ENCODE.PHONE appends " " and its element behind the
//     prefix it was given and later levels overwrite from their own end, so building a text
//     costs the copy of its last element only. A text is printed from the buffer in place (an
//     immediate value for 1..3 characters, the buffer itself for 4..255; a fresh copy only
//     above 255).
// Every output line is four prints: line_colon, " ", the text, CR LF.
#include <cstdint>
#include <cstring>

#include "app/context_text.h"
#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/in_region.h"
#include "runtime/containers/map.h"
#include "runtime/containers/pools.h"
#include "runtime/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/io/text_reader.h"
#include "runtime/strings/hunk.h"
#include "runtime/strings/string_ops.h"

namespace app {

using korva::Addr;
using korva::Str;
using korva::String;

constinit korva::MethodDescriptor kDigitword{"DIGITWORD", 2};
constinit korva::MethodDescriptor kEncodePhone{"ENCODE.PHONE", 6};
constinit korva::MethodDescriptor kPartial{"PARTIAL", 1,
                                           korva::kSafeMethod | korva::kGeneralHandler};

namespace {

const korva::StaticString kLineLead{"line = "};

// ---- the encoding text ---------------------------------------------------------------------

// Text bytes at base + 1 .. base + length; byte `base` becomes the length byte when the text is
// printed as a short hunk. The block comes from the process heap and grows by doubling.
class TextBuffer {
 public:
  TextBuffer() { grow(512); }
  ~TextBuffer() { korva::raw_free(base_); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  std::uint8_t* text() const { return korva::bytes(base_ + 1); }

  // Makes room for `length` text bytes.
  void reserve(std::uint64_t length) {
    if (length > korva::kMaxStringLength)  // as the append of two strings would
      korva::raise_exception(korva::msg::library_fault(61), Str(), 0);
    if (length + 8 > capacity_) grow(static_cast<std::uint32_t>(length + 8) * 2);
  }

  // Writes " " and the element after the first `at` bytes; returns the new length.
  std::uint32_t put(std::uint32_t at, Str element) {
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* src = korva::text_of(element, scratch, &n);
    std::uint32_t sep = at ? 1 : 0;
    reserve(std::uint64_t(at) + sep + n);
    std::uint8_t* dst = text() + at;
    if (sep) *dst++ = ' ';
    std::memcpy(dst, src, n);
    return at + sep + n;
  }
  std::uint32_t put_digit(std::uint32_t at, std::uint8_t digit) {
    reserve(std::uint64_t(at) + 2);
    std::uint8_t* dst = text() + at;
    if (at) *dst++ = ' ';
    *dst = digit;
    return at + (at ? 2 : 1);
  }

  // Prints the first `length` bytes as one string value.
  void print(std::uint32_t length, std::int32_t line) const {
    if (length <= 3) {
      korva::print_or_raise(korva::make_immediate(text(), length), line);
    } else if (length <= 255) {
      korva::store8(base_, static_cast<std::uint8_t>(length));
      korva::print_or_raise(Str(base_ + 1), line);
    } else {
      String copy = String::adopt(korva_run::make_string(text(), length));
      korva::print_or_raise(copy, line);
    }
  }

 private:
  void grow(std::uint32_t capacity) {
    Addr bigger = korva::raw_allocate(capacity);
    if (base_) {
      std::memcpy(korva::bytes(bigger), korva::bytes(base_), capacity_);
      korva::raw_free(base_);
    }
    base_ = bigger;
    capacity_ = capacity;
  }

  Addr base_ = 0;
  std::uint32_t capacity_ = 0;
};

// The digits from a position on as a string value, borrowed by PARTIAL for one position's scan:
// 1..3 digits in the word, more in a 64-byte block laid out as a short hunk (length byte, text,
// zeros to the end of the block) that the search owns and rewrites for every position.
class RestBuffer {
 public:
  RestBuffer() : base_(korva::raw_allocate(kSize)) { std::memset(korva::bytes(base_), 0, kSize); }
  ~RestBuffer() { korva::raw_free(base_); }
  RestBuffer(const RestBuffer&) = delete;
  RestBuffer& operator=(const RestBuffer&) = delete;

  static constexpr std::uint32_t kSize = 64;

  // The n digits at `text` (n <= kPhoneLimit), which are followed by zeros up to text + kSize.
  Str value(const std::uint8_t* text, std::uint32_t n) {
    if (n <= 3) return korva::make_immediate(text, n);
    std::uint8_t* h = korva::bytes(base_);
    std::memcpy(h + 1, text, kSize - 1);
    h[0] = static_cast<std::uint8_t>(n);
    return Str(base_ + 1);
  }

 private:
  static_assert(kPhoneLimit + 1 <= kSize);
  Addr base_;
};

struct Matches {
  bool asked;
  std::uint8_t count;
  korva::MapEntry* entries[kPhoneLimit];  // keys of distinct lengths: at most one per digit
};

struct Search {
  korva::Map* map;
  Str line_colon;
  Str digits;
  std::uint32_t length;                    // number of digits
  // digit[p] = the digit at position p (1-based), then zeros for RestBuffer::value.
  std::uint8_t digit[kPhoneLimit + 2 + RestBuffer::kSize];
  Matches matches[kPhoneLimit + 2];        // matches[p]: PARTIAL's entries at position p
  TextBuffer text;
  RestBuffer rest;

  // The entries that PARTIAL yields for the digits from position `start` on, in its order.
  // Asked once per position and line: the search reaches a position by many paths, and the map
  // does not change while it runs.
  const Matches& matches_at(std::int32_t start) {
    Matches& m = matches[start];
    if (!m.asked) {
      const Str remaining = rest.value(&digit[start], length - static_cast<std::uint32_t>(start) + 1);
      PartialRecord p{};
      korva::SequenceCleanup partial_cleanup(p);
      partial_start(p, *map, remaining);
      for (;;) {
        partial(p);
        if (p.head.state == korva::kSequenceFinished) break;
        m.entries[m.count++] = p.entry.get();
      }
      m.asked = true;
    }
    return m;
  }

  void begin_line(Str colon, Str all_digits, std::uint32_t n) {
    line_colon = colon;
    digits = all_digits;
    length = n;
    // Positions 1..n are the ones this line asks for; the others keep whatever they held.
    for (std::uint32_t p = 1; p <= n; ++p) matches[p].asked = false, matches[p].count = 0;
  }

  void print_line(std::uint32_t text_length, std::int32_t line) {
    korva::print_or_raise(line_colon, line);
    korva::print_or_raise(korva::imm(" "), line);
    text.print(text_length, line);
    korva::print_or_raise(korva::kCrLf, line);
  }
};

// Length of the common prefix of two strings. Two short hunks are compared eight bytes at a
// time from the hunk's start (position 0 is the length byte), reading while the chunk starts at
// or before the shorter length, so a read ends within the hunk's 16-byte granule.
std::uint32_t common_prefix(Str a, Str b) {
  std::uint8_t s1[3], s2[3];
  std::uint32_t n, m;
  const std::uint8_t* x = korva::text_of(a, s1, &n);
  const std::uint8_t* y = korva::text_of(b, s2, &m);
  std::uint32_t limit = n < m ? n : m, c = 0;
  if (a.is_pointer() && b.is_pointer() && n <= 255 && m <= 255) {
    const std::uint8_t* ha = x - 1;
    const std::uint8_t* hb = y - 1;
    for (std::uint32_t i = 0; 8 * i <= limit; ++i) {
      std::uint64_t u, v;
      std::memcpy(&u, ha + 8 * i, 8);
      std::memcpy(&v, hb + 8 * i, 8);
      std::uint64_t diff = __builtin_bswap64(u ^ v);
      if (i == 0) diff &= 0x00FFFFFFFFFFFFFFull;
      if (diff != 0) {
        const std::uint32_t p = 8 * i + static_cast<std::uint32_t>(__builtin_clzll(diff)) / 8;
        return p - 1 < limit ? p - 1 : limit;
      }
    }
    return limit;
  }
  while (c < limit && x[c] == y[c]) ++c;
  return c;
}

// Character i (0-based, below the length) of a string.
std::uint8_t char_at(Str s, std::uint32_t i) {
  return s.is_pointer() ? s.hunk_text()[i] : s.imm_char(i);
}

// A fresh string of the first n characters of s (1 <= n <= its length): what the left part of
// a string gives, made here without the general routine's checks.
Str first_chars(Str s, std::uint32_t n) {
  if (!s.is_pointer()) return Str((s.w & ~(0xFFFFFFFFu >> (8 * n))) | (n << 3));
  const std::uint8_t* t = s.hunk_text();
  if (n > 3) return korva_run::make_string(t, n);
  std::uint32_t w = (std::uint32_t(t[0]) << 24) | (std::uint32_t(t[1]) << 16) | (std::uint32_t(t[2]) << 8);
  return Str((w & ~(0xFFFFFFFFu >> (8 * n))) | (n << 3));
}

// ENCODE.PHONE(map, line, digits, prefix, start): prints every complete encoding that extends
// the prefix (the first `prefix_length` bytes of the search's text) from position `start` on;
// true when some dictionary word begins at `start`.
bool encode_phone(Search& s, std::uint32_t prefix_length, std::int32_t start) {
  korva::MethodFrame frame(kEncodePhone);
  bool result = false;
  const Matches& matches = s.matches_at(start);
  for (std::uint32_t e = 0; e < matches.count; ++e) {
    korva::MapEntry* entry = matches.entries[e];
    const auto next = static_cast<std::int32_t>(start + entry->key.length());
    korva::HeapIterator words{};
    korva::SequenceCleanup words_cleanup(words);
    korva::heap_walk_start(words, entry->value);
    for (;;) {
      korva::heap(words);
      if (words.head.state == korva::kSequenceFinished) break;
      std::uint32_t text_length = s.text.put(prefix_length, *words.item.get());
      if (static_cast<std::uint32_t>(next) > s.length) {
        s.print_line(text_length, 31);
        continue;
      }
      if (!encode_phone(s, text_length, next)) {
        // No word begins at `next`: the digit there stands for itself.
        text_length = s.text.put_digit(text_length, s.digit[next]);
        if (static_cast<std::uint32_t>(next) == s.length)
          s.print_line(text_length, 41);
        else
          encode_phone(s, text_length, next + 1);
      }
    }
    result = true;
  }
  return result;
}

}  // namespace

// PARTIAL over the nested map walk. The start key is the first m remaining digits (m = the
// shortest key length): every key that is a prefix of the remaining digits is at least m long,
// so it begins with the start key.
//
// The restart rule. A visited key K that is neither a prefix of the remaining digits R nor
// after them differs from R at some position c (c = their common prefix length, K[c] < R[c]).
// No key between K and the first key that begins with R's first c + 1 characters can match:
// a match shorter than c + 1 is a prefix of K and so came before K; a longer one begins with
// those c + 1 characters. So the nested walk is restarted with the start string R[1..c + 1]
// (stopping when c + 1 exceeds R's length). The entries yielded and their order are exactly
// those of a walk that steps through every key; a call visits a handful of keys instead of
// every key that begins with the first m digits (on a 73,000-word dictionary whose shortest key
// has one digit, about 3 instead of about 4,000).
void partial(PartialRecord& p) {
  korva::MethodFrame frame(kPartial);
  auto release_frame = [&p] {
    if (!p.head.private_record) return;
    auto* f = korva::sequence_private<PartialFrame>(p.head);
    korva::sequence_abandon(f->walk);
    korva::string_release(f->start_key);
    f->start_key = Str();
  };
  korva::guarded(
      frame,
      [&] {
        PartialFrame* f;
        const Str remaining = p.remaining;
        if (p.head.state == korva::kSequenceNotStarted) {
          f = korva::sequence_open<PartialFrame>(p.head);
          f->start_key = korva_run::head(remaining, shortest_key_length(), 0);
          korva::map_walk_start(f->walk, *p.map.get(), f->start_key);
        } else if (p.head.state == 2) {
          p.head.first = 0;
          f = korva::sequence_private<PartialFrame>(p.head);
        } else {
          korva::sequence_called_too_often(28);
        }
        for (;;) {
          korva::map(f->walk);
          if (f->walk.head.state == korva::kSequenceFinished) break;
          korva::MapEntry* entry = f->walk.entry.get();
          const Str key = entry->key;
          if (korva::has_prefix(remaining, key)) {
            p.entry = korva::Ptr32<korva::MapEntry>(entry);
            p.head.state = 2;
            return;
          }
          // The key is no prefix of the remaining digits, so it differs from them at c (or they
          // end there): it sorts after them when their character there is the smaller or they
          // are a proper prefix of it.
          const std::uint32_t c = common_prefix(key, remaining);
          const std::uint32_t rest = remaining.length();
          if (c == rest || char_at(key, c) > char_at(remaining, c)) break;  // after: stop
          // Every key visited so far sorts before the new start string, so the walk moves
          // forward to it instead of searching again from the root.
          const Str old_key = f->start_key;
          f->start_key = first_chars(remaining, c + 1);
          korva::map_walk_seek(f->walk, f->start_key);
          korva::string_release(old_key);
        }
        release_frame();
        korva::sequence_finish(p.head);
      },
      [&] {
        release_frame();
        korva::sequence_drop_private(p.head);
        korva::safe_check();
      });
}

void digitword(String& code_path, String& phone_path) {
  using korva::msg::P;
  korva::MethodFrame frame(kDigitword);
  korva::InRegion<korva::Map> map;
  korva::TextReader reader{};
  struct ReaderCleanup {
    korva::TextReader& reader;
    ~ReaderCleanup() { korva::text_reader_clear(&reader); }
  } cleanup{reader};
  String line_colon;
  String digits;
  Search search{};
  search.map = map.get();

  load_dictionary(*map, code_path);
  if (map->count == 0) korva::raise_exception(korva::msg::error(P::DictionaryEmpty), code_path, 52);
  reader.path = korva::string_copy(phone_path);
  korva::sequence_start(reader.head);
  std::int32_t line_number = 0;
  for (;;) {
    korva::read_text(&reader);
    if (reader.head.state == korva::kSequenceFinished) break;
    ++line_number;
    const Str line = reader.line;
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* text = korva::text_of(line, scratch, &n);
    if (n > kPhoneLimit)
      korva::raise_exception(korva::msg::error(P::PhoneTooLong), numbered(kLineLead, line_number), 52);
    std::uint8_t kept[kPhoneLimit];
    std::uint32_t count = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t c = text[i];
      if (c >= '0' && c <= '9') {
        kept[count++] = c;
      } else if (c != '/' && c != '-') {
        korva::raise_exception(korva::msg::error(P::InvalidPhone), numbered(kLineLead, line_number),
                               52);
      }
    }
    if (count == 0) korva::raise_exception(korva::msg::error(P::PhoneNoDigits), line, 38);
    digits = String::adopt(korva_run::make_string(kept, count));
    line_colon = String::adopt(korva_run::concat(line, korva::imm(":"), 52));
    search.begin_line(line_colon, digits, count);
    for (std::uint32_t i = 0; i < count; ++i) search.digit[i + 1] = kept[i];
    std::memset(&search.digit[count + 1], 0, RestBuffer::kSize);

    if (!encode_phone(search, 0, 1)) {
      // No word begins at the first digit: it stands for itself.
      if (count == 1) {
        korva::print_or_raise(line_colon, 45);
        korva::print_or_raise(korva::imm(" "), 45);
        korva::print_or_raise(korva::make_immediate(kept, 1), 45);
        korva::print_or_raise(korva::kCrLf, 45);
      } else {
        encode_phone(search, search.text.put_digit(0, kept[0]), 2);
      }
    }
  }
  search.begin_line(Str(), Str(), 0);
  korva::drain(*map);
  *map = korva::Map{};
}

}  // namespace app
