// UTF-8 and UTF-16 for Windows (runtime/platform/utf16_text.h): for a console, code points, what
// is not UTF-8, sequences cut by the end of a write, and the room of the output; for names,
// WTF-8 there and back, a lone surrogate included.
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
      // Not UTF-8: each such byte is one U+FFFD (ISO-8859-1, overlong, too high); a lone
      // surrogate of a name (WTF-8) is one U+FFFD for its three bytes, and cut short by the end
      // it waits for the next write like any sequence.
      {"w\xF6rter", 64, 6, u"w\uFFFDrter"},
      {"\xC0\x80", 64, 2, u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", 64, 3, u"\uFFFD"},
      {"x\xED\xBF\xBFy", 64, 5, u"x\uFFFDy"},
      {"x\xED\xA0", 64, 1, u"x"},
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

// A name's units as WTF-8 and back: every sequence of units comes back as it was, the bytes of
// a lone surrogate are its code point's three; bytes that are not WTF-8 are U+FFFD each.
TEST(Utf16Text, NamesGoToWtf8AndBackUnchanged) {
  struct Name {
    std::u16string units;
    std::string bytes;
  };
  const Name names[] = {
      {u"w\u00F6rter.txt", "w\xC3\xB6rter.txt"},
      {u"\u042E\u0440\u0438\u0439", "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{u'x', char16_t(0xD800), u'y'}, "x\xED\xA0\x80y"},
      {std::u16string{char16_t(0xDC01), u'.', u'd'}, "\xED\xB0\x81.d"},
      {std::u16string{char16_t(0xDBFF)}, "\xED\xAF\xBF"},
      // A low one before a high one is no pair: two lone ones.
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
      {u"", ""},
  };
  for (const Name& n : names) {
    EXPECT_EQ(utf16_to_wtf8(std::u16string_view(n.units)), n.bytes) << n.bytes;
    EXPECT_EQ(wtf8_to_utf16<char16_t>(n.bytes), n.units) << n.bytes;
  }
  EXPECT_EQ(wtf8_to_utf16<char16_t>("w\xF6rter\xC0\x80\xED\xA0"),
            u"w\uFFFDrter\uFFFD\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace korva::platform
