// The tools' door to the system for their inputs and standard output, behind one small
// interface: sys_posix.cpp and sys_win32.cpp are its two forms (the build keeps the target's one,
// by the runtime's rule), and no other file of a tool makes these calls.
//
// Every call reports a failure as false (or -1) with an errno value in `error`; every byte is
// read and written as it is (no text mode).
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>

namespace tools::sys {

// Once at start: binary standard streams.
void setup();
// Opens a file to read: a descriptor, or -1 with `error` set. "-" is not special here.
int open_input(const std::string& path, int& error);
// One read or one write of at most `size` bytes: the count, or -1 with errno set. The two
// platform files give these; the loops below are the same on both.
long long read_once(int fd, char* data, std::size_t size);
long long write_once(int fd, const char* data, std::size_t size);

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

// Writes all of the bytes, or false with `error` set.
inline bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const long long n = write_once(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n == 0 ? EIO : errno;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void close_input(int fd);

}  // namespace tools::sys
