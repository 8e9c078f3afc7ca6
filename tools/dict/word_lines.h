// digitword-dict's reading of word lists into lines, by the rules digitword reads a dictionary
// by (formats/dictionary_format.h), so that a list is cut where digitword would cut it: CR, LF,
// CR LF and LF CR each end a line, and a byte order mark at the start goes. The tools' own
// splitter (tools/common/line_splitter.h) is for files whose lines end at LF.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/dictionary_format.h"

namespace dict {

// The longest input line that is looked at: four times the longest word, more than any blanks
// and combining marks around a word that fits could take. A longer line is dropped as too long
// without being held whole, so one endless line cannot fill the memory.
inline constexpr std::size_t kMaxLineBytes = 4 * dictionary_format::kMaxWordBytes;

// Splits a file into lines as digitword reads them: a line ends at CR, LF, CR LF or LF CR; the
// last line needs no line end; an empty file has no lines. A UTF-8 byte order mark at the start
// is removed.
std::vector<std::string_view> split_lines(std::string_view text);

// The same splitting over a stream that comes in pieces of any size: feed() the pieces in order,
// then finish(). Each line is handed to the sink as soon as its end is seen (a view that lasts
// only for that call); a line longer than kMaxLineBytes is handed over once, empty, with
// `too_long` set, and is not held. What is held between pieces is at most one line.
class LineSplitter {
 public:
  using Sink = std::function<void(std::string_view line, bool too_long)>;
  explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}
  void feed(std::string_view piece);
  void finish();

 private:
  // The start of a line whose end has not come yet. It grows by realloc, which moves a large
  // block without a copy where the system can, and never past kMaxLineBytes, so holding the
  // longest line takes no more than its own length.
  class Held {
   public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { release(); }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }
    void append(std::string_view s);  // std::bad_alloc when memory runs out
    void clear() { size_ = 0; }
    void release();

   private:
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
  };
  void emit(std::string_view line);
  Sink sink_;
  Held partial_;
  char skip_ = 0;          // the second half of a two-byte line end to skip, or 0
  bool first_ = true;      // no line handed over yet (a byte order mark may start the file)
  bool too_long_ = false;  // the partial line passed kMaxLineBytes and is being skipped
};

}  // namespace dict
