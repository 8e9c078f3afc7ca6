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
#include <vector>

#include "app/context_text.h"
#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/containers/map.h"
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

const korva::StaticString kLimitLead{"limit = "};
const korva::StaticString kLineLead{"line "};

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
  static std::vector<std::uint8_t> key;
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
      korva::raise_exception(korva::msg::error(P::CodeWordNoLetter), numbered(kLineLead, count),
                             kLineLoadWord);
    key.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint8_t c = korva::ascii_lower(text[i]);
      if (c == '-' || c == '"') continue;
      if (c < 'a' || c > 'z')
        korva::raise_exception(korva::msg::error(P::CodeWordInvalidChar),
                               numbered(kLineLead, count), kLineLoadWord);
      key.push_back(static_cast<std::uint8_t>(kLetterCodes[c - 'a']));
    }
    korva::String digits =
        korva::String::adopt(korva_run::make_string(key.data(), static_cast<std::uint32_t>(key.size())));
    korva::MapEntry* entry = korva::put_at(map, digits);
    korva::pile(entry->value, reader.line);
    auto length = static_cast<std::int32_t>(key.size());
    if (g_shortest_key_length == 0 || length < g_shortest_key_length) g_shortest_key_length = length;
  }
}

}  // namespace app
