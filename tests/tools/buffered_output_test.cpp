// The tools' buffered output (tools/common/buffered_output.h) in process, over a sink that takes
// a given number of bytes and then fails: which writes reach it, and what delivered() says.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/buffered_output.h"

namespace {

// Takes `room` bytes in all, then fails; records each write's size.
class NarrowSink : public tools::Sink {
 public:
  explicit NarrowSink(std::size_t room) : room_(room) {}
  bool write(const char* data, std::size_t size, std::size_t& done) override {
    writes.push_back(size);
    done = size < room_ ? size : room_;
    text.append(data, done);
    room_ -= done;
    return done == size;
  }
  std::vector<std::size_t> writes;
  std::string text;

 private:
  std::size_t room_;
};

TEST(BufferedOutput, GathersWritesAndPassesLargeOnesThrough) {
  NarrowSink sink(1000);
  tools::BufferedOutput out(sink, 8);
  out.put("abc");
  out.put("defgh");  // fills the buffer exactly: nothing written yet
  EXPECT_TRUE(sink.writes.empty());
  out.put("i");           // no room: the buffer goes out first
  out.put("0123456789");  // at least the buffer's size: out as it is, after "i"
  out.put("xy");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(sink.text, "abcdefghi0123456789xy");
  EXPECT_EQ(sink.writes, (std::vector<std::size_t>{8, 1, 10, 2}));
  EXPECT_EQ(out.delivered(), 21u);
  EXPECT_TRUE(out.flush());  // nothing held: no write
  EXPECT_EQ(sink.writes.size(), 4u);
}

TEST(BufferedOutput, NothingMoreAfterAFailedWrite) {
  NarrowSink sink(5);
  tools::BufferedOutput out(sink, 4);
  out.put("abcd");
  out.put("ef");  // "abcd" goes out whole
  EXPECT_FALSE(out.failed());
  EXPECT_FALSE(out.flush());  // "ef": one byte of it fits
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.delivered(), 5u);
  out.put("ijklmnop");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(sink.text, "abcde");
  EXPECT_EQ(sink.writes, (std::vector<std::size_t>{4, 2}));
}

// A full buffer and flush_lines() hand the sink whole lines: the unfinished line waits in the
// buffer for its end, but a line longer than the buffer goes out as it is, in pieces.
TEST(BufferedOutput, FlushLinesKeepsTheUnfinishedLine) {
  NarrowSink sink(1000);
  tools::BufferedOutput out(sink, 8);
  out.put("ab\ncd");
  EXPECT_TRUE(out.flush_lines());  // "ab\n"
  out.put("efg");
  out.put("h\n");
  out.put("ijklmn");  // no room: "cdefgh\n" goes, "ijklmn" waits
  out.put("opq");     // a line longer than the buffer: "ijklmn" goes as it is
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(sink.text, "ab\ncdefgh\nijklmnopq");
  EXPECT_EQ(sink.writes, (std::vector<std::size_t>{3, 7, 6, 3}));
  EXPECT_TRUE(out.flush_lines());  // nothing held: no write
  EXPECT_EQ(sink.writes.size(), 4u);
}

}  // namespace
