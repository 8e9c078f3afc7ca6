// digitword-dict's writing of the dictionary: one word a line, through the tools' buffered
// output, counting the lines that reached the output whole (and how many of those the
// conversion changed) for the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/common/buffered_output.h"

namespace dict {

class WordWriter {
 public:
  static constexpr std::size_t kBufferBytes = 65536;
  explicit WordWriter(tools::Sink& sink) : out_(sink, kBufferBytes) {}
  // False once a write has failed (nothing more is written then).
  bool line(std::string_view word, bool changed);
  bool flush();
  std::size_t written() const { return written_; }
  std::size_t converted() const { return converted_; }

 private:
  // Counts the lines whose end has reached the output.
  void count();
  struct Pending {
    std::uint64_t end;  // the line's end, in bytes of the output
    bool changed;
  };
  tools::BufferedOutput out_;
  std::uint64_t end_ = 0;         // the bytes handed to out_
  std::vector<Pending> pending_;  // the lines not yet out, in order
  std::size_t written_ = 0, converted_ = 0;
};

}  // namespace dict
