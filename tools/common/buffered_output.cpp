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

void BufferedOutput::put_slow(std::string_view bytes) {
  if (!flush()) return;
  if (bytes.size() >= size_) {
    write(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
}

}  // namespace tools
