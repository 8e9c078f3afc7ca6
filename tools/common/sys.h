// The tools' door to the system for their inputs and standard output, behind one small
// interface: sys_posix.cpp and sys_win32.cpp are its two forms (the build keeps the target's one,
// by the runtime's rule), and no other file of a tool makes these calls. digitword-dict's -o
// target, which is replaced as a whole, has a door of its own (tools/dict/output.h).
//
// Every call reports a failure as false (or -1) with an errno value in `error`; every byte is
// read and written as it is (no text mode).
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

#include "tools/common/buffered_output.h"

namespace tools::sys {

// Once at start: binary standard streams.
void setup();
// Opens a file to read: a descriptor, or -1 with `error` set. "-" is not special here.
int open_input(const std::string& path, int& error);
void close_input(int fd);
// One read or one write of at most `size` bytes: the count, or -1 with errno set. The two
// platform files give these; the loops below are the same on both.
long long read_once(int fd, char* data, std::size_t size);
long long write_once(int fd, const char* data, std::size_t size);
// Waits until a descriptor that the caller left non-blocking takes bytes again.
void wait_writable(int fd);

// Reads up to `size` bytes: the count (0 at the end), or -1 with `error` set.
inline long long read_some(int fd, char* data, std::size_t size, int& error) {
  for (;;) {
    const long long n = read_once(fd, data, size);
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

// Writes all of the bytes, or false with `error` set; `done` says how many got out, also after
// a failure.
inline bool write_all(int fd, const char* data, std::size_t size, std::size_t& done, int& error) {
  done = 0;
  while (done < size) {
    const long long n = write_once(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      wait_writable(fd);
    } else if (n == 0 || errno != EINTR) {
      error = n == 0 ? EIO : errno;
      return false;
    }
  }
  return true;
}

// An input by name: "-" is standard input (which is not closed here). Closed when it goes.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() { close(); }
  // False with `error` set when the input cannot be opened.
  bool open(const std::string& path, int& error) {
    close();
    standard_ = path == "-";
    fd_ = standard_ ? 0 : open_input(path, error);
    return fd_ >= 0;
  }
  // Up to `size` bytes into `data`: the count, 0 at the end, or -1 with `error` set.
  long long read(char* data, std::size_t size, int& error) {
    return read_some(fd_, data, size, error);
  }
  void close() {
    if (!standard_ && fd_ >= 0) close_input(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool standard_ = false;
};

// Standard output as a Sink; `error` holds the errno value of a failed write.
class StandardOutput : public Sink {
 public:
  bool write(const char* data, std::size_t size, std::size_t& done) override {
    return write_all(1, data, size, done, error);
  }
  int error = 0;
};

}  // namespace tools::sys
