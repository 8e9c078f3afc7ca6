// LOAD.DICTIONARY: reads the code word dictionary and files every word under its digit key.
//
// Each line is one word: an ASCII letter, then letters, '-' and '"'. Its digit key has one digit
// per letter through kLetterCodes (case ignored); '-' and '"' give none. The map entry of the
// key holds the words as written, in file order; a word listed twice is stored twice. Checks run
// in this order, each raising at line 49: the 75,000-line limit (before the line is looked at),
// the first character, then every character from the left.
//
// The key is gathered in a reusable buffer and made into one string value per line; the line is
// lower-cased one character at a time on the way, which gives the same key as lower-casing the
// whole line first.
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/context_text.h"
#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/map.h"
#include "runtime/containers/pools.h"
#include "runtime/exceptions/messages.h"
#include "runtime/io/text_reader.h"
#include "runtime/strings/hunk.h"
#include "runtime/strings/string_ops.h"

namespace app {

constinit korva::MethodDescriptor kLoadDictionary{"LOAD.DICTIONARY", 2};

namespace {

std::int32_t g_shortest_key_length = 0;

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineLoadWord = 49;

// What each byte of a word gives its key: the digit of a letter (either case), nothing for "-"
// and the double-quote character, and for anything else the invalid-character error.
constexpr std::uint8_t kInvalid = 0;
constexpr std::uint8_t kSkipped = 1;
struct KeyDigits {
  std::uint8_t of[256];
  constexpr KeyDigits() : of() {
    of[static_cast<std::uint8_t>('-')] = kSkipped;
    of[static_cast<std::uint8_t>('"')] = kSkipped;
    for (int c = 0; c < 26; ++c) {
      of['a' + c] = static_cast<std::uint8_t>(kLetterCodes[c]);
      of['A' + c] = static_cast<std::uint8_t>(kLetterCodes[c]);
    }
  }
};
constexpr KeyDigits kKeyDigit;

// Keys of up to 255 digits fit a short hunk; the block holds one and 16 zero bytes behind it.
constexpr std::uint32_t kShortKeyMax = 255;
constexpr std::uint32_t kKeyBlockSize = 1 + kShortKeyMax + 16;

const korva::StaticString kLimitLead{"limit = "};
const korva::StaticString kLineNumberLead{"line "};

// Releases the reader's private record and strings when the scope is left by any path.
struct ReaderCleanup {
  korva::TextReader& reader;
  ~ReaderCleanup() { korva::text_reader_clear(&reader); }
};

}  // namespace

std::int32_t& shortest_key_length() { return g_shortest_key_length; }

void load_dictionary(korva::Map& map, korva::Str path) {
  using korva::msg::P;
  korva::MethodFrame frame(kLoadDictionary);
  korva::drain(map);
  map = korva::Map{};
  korva::TextReader reader{};
  ReaderCleanup cleanup{reader};
  reader.path = korva::string_copy(path);
  korva::sequence_start(reader.head);
  // The key of a line is written into one reused block laid out as a short hunk (length byte,
  // digits, at least 16 zero bytes behind them), which put_at borrows and copies for a new entry;
  // a line too long for a short hunk gets a fresh string.
  struct KeyBlock {
    korva::Addr base = korva::raw_allocate(kKeyBlockSize);
    ~KeyBlock() { korva::raw_free(base); }
  } key_block;
  std::uint8_t* const key = korva::bytes(key_block.base) + 1;
  std::vector<std::uint8_t> long_key;  // for a line too long for the block; rarely used
  std::int32_t count = 0;
  for (;;) {
    korva::read_text(&reader);
    if (reader.head.state == korva::kSequenceFinished) break;
    if (count >= kDictionaryLimit)
      korva::raise_exception(korva::msg::error(P::TooManyCodeWords), numbered(kLimitLead, count),
                             kLineLoadWord);
    ++count;
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* text = korva::text_of(reader.line, scratch, &n);
    std::uint8_t lead = n ? korva::ascii_upper(text[0]) : 0;
    if (lead < 'A' || lead > 'Z')
      korva::raise_exception(korva::msg::error(P::CodeWordNoLetter), numbered(kLineNumberLead, count),
                             kLineLoadWord);
    const bool short_line = n <= kShortKeyMax;
    std::uint8_t* out = key;
    if (!short_line) {
      long_key.resize(n);
      out = long_key.data();
    }
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t d = kKeyDigit.of[text[i]];
      if (d == kSkipped) continue;
      if (d == kInvalid)
        korva::raise_exception(korva::msg::error(P::CodeWordInvalidChar),
                               numbered(kLineNumberLead, count), kLineLoadWord);
      out[length++] = d;
    }
    korva::String fresh;
    korva::Str digits;
    if (length <= 3) {
      digits = korva::make_immediate(out, length);
    } else if (short_line) {
      korva_run::write_hunk_header(key_block.base, length);
      std::memset(key + length, 0, 16);
      digits = korva::Str(key_block.base + 1);
    } else {
      fresh = korva::String::adopt(korva_run::make_string(out, length));
      digits = fresh;
    }
    korva::MapEntry* entry = korva::put_at(map, digits);
    // The word's heap takes the line the reader made, which the reader would otherwise release
    // at its next read: the same string as a copy, without the copy.
    *korva::pile_at(entry->value) = reader.line;
    reader.line = korva::Str();
    const auto key_length = static_cast<std::int32_t>(length);
    if (g_shortest_key_length == 0 || key_length < g_shortest_key_length)
      g_shortest_key_length = key_length;
  }
}

}  // namespace app
