// The tools' buffered output (see buffered_output.h).
#include "tools/common/buffered_output.h"

#include <cstring>

namespace tools {

BufferedOutput::BufferedOutput(Sink& sink, std::size_t buffer_bytes)
    : sink_(sink), buffer_(new char[buffer_bytes]), size_(buffer_bytes) {}

void BufferedOutput::write(const char* data, std::size_t size) {
  if (failed_ || size == 0) return;
  std::size_t done = 0;
  if (!sink_.write(data, size, done)) failed_ = true;
  delivered_ += done;
}

bool BufferedOutput::flush() {
  write(buffer_.get(), used_);
  used_ = 0;
  return !failed_;
}

bool BufferedOutput::flush_lines() {
  std::size_t end = used_;
  while (end > 0 && buffer_[end - 1] != '\n') --end;
  if (end == 0) return used_ == size_ ? flush() : !failed_;
  write(buffer_.get(), end);
  std::memmove(buffer_.get(), buffer_.get() + end, used_ - end);
  used_ -= end;
  return !failed_;
}

void BufferedOutput::put_slow(std::string_view bytes) {
  // The complete lines go; an unfinished one waits in the buffer for its end.
  if (!flush_lines()) return;
  if (bytes.size() > size_ - used_) {
    // Still no room (a line longer than the buffer): what is held goes out as it is.
    if (!flush()) return;
    if (bytes.size() >= size_) {
      write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

}  // namespace tools
