// digitword-dict's word writer in process: the lines it counts as written (and converted) are
// those that reached the output whole, also when the output fails part-way.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tools/dict/word_writer.h"

namespace {

// Takes `room` bytes in all, then fails.
class NarrowSink : public tools::Sink {
 public:
  explicit NarrowSink(std::size_t room) : room_(room) {}
  bool write(const char* data, std::size_t size, std::size_t& done) override {
    done = size < room_ ? size : room_;
    text.append(data, done);
    room_ -= done;
    return done == size;
  }
  std::string text;

 private:
  std::size_t room_;
};

TEST(WordWriter, CountsTheLinesThatGotOutWhole) {
  struct Case {
    std::size_t room;
    bool ok;
    std::size_t written, converted;
  };
  // "Fee\n" "Mu\"ller\n" "so\n": 4, 12 and 15 bytes in; the second line is a converted one.
  const Case cases[] = {
      {100, true, 3, 1}, {15, true, 3, 1},  {14, false, 2, 1},
      {12, false, 2, 1}, {11, false, 1, 0}, {3, false, 0, 0},
  };
  for (const Case& c : cases) {
    NarrowSink sink(c.room);
    dict::WordWriter w(sink);
    bool ok = w.line("Fee", false) && w.line("Mu\"ller", true) && w.line("so", false);
    ok = ok && w.flush();
    EXPECT_EQ(ok, c.ok) << c.room;
    EXPECT_EQ(w.written(), c.written) << c.room;
    EXPECT_EQ(w.converted(), c.converted) << c.room;
    EXPECT_EQ(sink.text, std::string("Fee\nMu\"ller\nso\n").substr(0, c.room)) << c.room;
  }
}

// A word longer than the buffer goes out on its own, between the lines around it.
TEST(WordWriter, AWordLongerThanTheBuffer) {
  tools::StringSink sink;
  dict::WordWriter w(sink);
  const std::string long_word(dict::WordWriter::kBufferBytes + 5, 'a');
  EXPECT_TRUE(w.line("Fee", false) && w.line(long_word, false) && w.line("so", true));
  EXPECT_TRUE(w.flush());
  EXPECT_EQ(sink.text, "Fee\n" + long_word + "\nso\n");
  EXPECT_EQ(w.written(), 3u);
  EXPECT_EQ(w.converted(), 1u);
}

}  // namespace
