// UTF-8 as UTF-16 for a Windows console (runtime/platform/utf16_text.h): code points, what is
// not UTF-8, sequences cut by the end of a write, and the room of the output.
#include <gtest/gtest.h>

#include <string>

#include "runtime/platform/utf16_text.h"

namespace korva::platform {
namespace {

struct Case {
  std::string bytes;
  std::size_t room;
  std::size_t taken;
  std::u16string units;
};

TEST(Utf16Text, ConvertsTheLongestPrefixThatIsWhole) {
  const Case cases[] = {
      {"51: an\r\n", 64, 8, u"51: an\r\n"},
      {"J\xC3\xBCrgen)", 64, 8, u"J\u00FCrgen)"},
      {"\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9", 64, 8, u"\u042E\u0440\u0438\u0439"},
      {"\xE2\x80\x94 \xF0\x9F\x98\x80", 64, 8, u"\u2014 \U0001F600"},
      // Not UTF-8: each such byte is one U+FFFD (ISO-8859-1, overlong, surrogate, too high).
      {"w\xF6rter", 64, 6, u"w\uFFFDrter"},
      {"\xC0\x80", 64, 2, u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", 64, 3, u"\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", 64, 4, u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xE2\x80x", 64, 3, u"\uFFFD\uFFFDx"},
      // Cut by the end: left for the next write, unless nothing comes before it.
      {"ab\xC3", 64, 2, u"ab"},
      {"a\xF0\x9F\x98", 64, 1, u"a"},
      {"\xC3", 64, 1, u"\uFFFD"},
      // The room: a pair is not split.
      {"abc", 2, 2, u"ab"},
      {"a\xF0\x9F\x98\x80", 2, 1, u"a"},
      {"\xF0\x9F\x98\x80z", 2, 4, u"\U0001F600"},
  };
  for (const Case& c : cases) {
    char16_t out[64] = {};
    const Utf16Prefix p = utf8_to_utf16(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                        c.bytes.size(), out, c.room);
    EXPECT_EQ(p.bytes, c.taken) << c.bytes;
    EXPECT_EQ(std::u16string(out, p.units), c.units) << c.bytes;
  }
}

}  // namespace
}  // namespace korva::platform
