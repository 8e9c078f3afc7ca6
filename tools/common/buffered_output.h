// The tools' buffered output: written bytes are gathered in one buffer and go out to a Sink in
// large writes that end at a line end (a write at least as large as the buffer goes out as it
// is, after what is held).
// After the first failed write nothing more is written, and delivered() counts the bytes that
// reached the sink, so a caller can tell which of its lines got out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tools {

// Where written bytes go.
class Sink {
 public:
  virtual ~Sink() = default;
  // Writes all of the bytes, or false; `done` says how many got out, also after a failure.
  virtual bool write(const char* data, std::size_t size, std::size_t& done) = 0;
};

// Collects written bytes in a string (tests, and nothing else).
class StringSink : public Sink {
 public:
  bool write(const char* data, std::size_t size, std::size_t& done) override {
    text.append(data, size);
    done = size;
    return true;
  }
  std::string text;
};

class BufferedOutput {
 public:
  BufferedOutput(Sink& sink, std::size_t buffer_bytes);
  void put(std::string_view bytes) {
    if (bytes.size() <= size_ - used_) {
      std::char_traits<char>::copy(buffer_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      put_slow(bytes);
    }
  }
  // Writes what is held: false once a write has failed.
  bool flush();
  // Writes the complete lines held (up to the last LF) and keeps the unfinished one (all of it
  // when no line ends in a full buffer): false once a write has failed. A full buffer goes out
  // this way too, so the sink is given whole lines but for a line longer than the buffer and
  // the last flush().
  bool flush_lines();
  bool failed() const { return failed_; }
  std::uint64_t delivered() const { return delivered_; }

 private:
  void put_slow(std::string_view bytes);
  void write(const char* data, std::size_t size);

  Sink& sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  std::uint64_t delivered_ = 0;
  bool failed_ = false;
};

}  // namespace tools
