// The engine: the lines it hands out for a phone line are DIGITWORD's own for that line of a
// phone file, with one load for many lines; what DIGITWORD would report comes back as text.
#include "app/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "app/digitword.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace app {
namespace {

// The tests query an Engine through callbacks and gather what it hands out as text in the
// std::string behind an untyped context pointer. One test compares that text with the captured
// output of digitword run on the same two files; the others compare it with literals worked out
// from the same short word list. A query needs a successful load first, and until then it returns
// false with the reason in why. This callback adds the line end itself, since the engine hands
// over bare lines, and its context must point to a std::string because the cast checks nothing.
void append_line(void* context, std::string_view line) {
  std::string& out = *static_cast<std::string*>(context);
  out.append(line);
  out += "\r\n";
}

const char kWords[] = "an\nblau\nBo\"\nbo\"s\nda\nfort\nJe\njemand\nmir\nMix\nOdd\nTor\nTorf\n";
const char kPhones[] = "5624-82\n4824\n10/783--5\n1078-913-5\n381482\n04824\n562482\n7\n";

TEST(Engine, HandsOutDigitwordsOwnLinesForEachPhoneLine) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words", kWords);
  const std::string phones = dir.write("phones", kPhones);
  const korva::test::Outcome whole = korva::test::run_captured([&] {
    korva::String code = korva::String::adopt(korva::test::make(words));
    korva::String phone = korva::String::adopt(korva::test::make(phones));
    digitword(code, phone);
  });
  ASSERT_FALSE(whole.ended);
  // Two empty outputs would match as well, so this keeps the final comparison from passing with
  // nothing printed.
  ASSERT_NE(whole.out, "");

  Engine engine;
  std::string why;
  ASSERT_TRUE(engine.load(words, why)) << why;
  std::string out;
  std::string_view rest = kPhones;
  // Only text ended by a line feed is taken, so kPhones must keep its last one or the number 7
  // would never reach the engine.
  for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    EXPECT_TRUE(engine.word(rest.substr(0, end), append_line, &out, why)) << why;
    rest.remove_prefix(end + 1);
  }
  EXPECT_EQ(out, whole.out);
}

TEST(Engine, ReturnsWhatDigitwordWouldReport) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words", kWords);
  Engine engine;
  std::string why;
  std::string none;
  EXPECT_FALSE(engine.word("4824", append_line, &none, why));
  EXPECT_EQ(why, "no dictionary is loaded");
  EXPECT_FALSE(engine.load(dir.path("missing"), why));
  EXPECT_FALSE(engine.loaded());
  EXPECT_EQ(why, dir.path("missing") +
                     ") ERROR: A file was not found to read. ( Korva$Read.Text @ 50)  Terminating "
                     "after a fatal exception occured.");
  EXPECT_FALSE(engine.load(dir.write("empty", ""), why));
  EXPECT_EQ(why,
            dir.path("empty") +
                ") ERROR: The dictionary file is empty. ( Digitword @ 52)  Terminating after a "
                "fatal exception occured.");

  ASSERT_TRUE(engine.load(words, why)) << why;
  std::string out;
  EXPECT_FALSE(engine.word("12a", append_line, &out, why));
  EXPECT_EQ(why,
            "line = 1) ERROR: Invalid phone number. ( Digitword @ 52)  Terminating after a fatal "
            "exception occured.");
  EXPECT_EQ(out, "");
  // The engine words on after a refused line.
  EXPECT_TRUE(engine.word("4824", append_line, &out, why));
  // Tor uses up 482 and leaves the digit 4 standing alone, while fort and Torf take all of 4824.
  EXPECT_EQ(out, "4824: Tor 4\r\n4824: fort\r\n4824: Torf\r\n");
}

// The words that may begin at each place: the places in turn, keys shortest first, each key's
// words in file order (Tor 482, fort and Torf 4824, Bo" 78, bo"s 783).
TEST(Engine, HandsOutTheWordsAtEachPlaceInTheSearchsOrder) {
  korva::test::TempDir dir;
  Engine engine;
  std::string why, got;
  // The lambda captures nothing, so the string it appends to has to come in through c.
  const auto take = [](void* c, std::uint32_t at, std::uint32_t length, std::string_view word) {
    *static_cast<std::string*>(c) +=
        std::to_string(at) + "+" + std::to_string(length) + " " + std::string(word) + "\n";
  };
  EXPECT_FALSE(engine.words_at("4824", take, &got, why));
  EXPECT_EQ(why, "no dictionary is loaded");
  ASSERT_TRUE(engine.load(dir.write("words", kWords), why)) << why;
  EXPECT_TRUE(engine.words_at("4824783", take, &got, why)) << why;
  // Lengths count digits, not characters: the quote in Bo" has no digit, so its three characters
  // cover only 78, at place 4.
  EXPECT_EQ(got, "0+3 Tor\n0+4 fort\n0+4 Torf\n4+2 Bo\"\n4+3 bo\"s\n");
  got.clear();
  EXPECT_TRUE(engine.words_at("999", take, &got, why)) << why;
  EXPECT_EQ(got, "");
  // The three refusals are no digits at all, a separator among digits, and one digit above the
  // limit of 50.
  for (const std::string& bad : {std::string(), std::string("48-24"), std::string(51, '5')}) {
    EXPECT_FALSE(engine.words_at(bad, take, &got, why)) << bad;
    EXPECT_EQ(why, "no run of 1 to 50 digits");
  }
  EXPECT_TRUE(engine.words_at(std::string(50, '5'), take, &got, why)) << why;
  EXPECT_EQ(got, "");
}

}  // namespace
}  // namespace app
