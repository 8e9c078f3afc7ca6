// digitword-best's system calls on POSIX systems (see sys.h).
#include "tools/best/sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#ifndef O_CLOEXEC
// Zero leaves the flags given to open unchanged where the system lacks this one.
#define O_CLOEXEC 0
#endif

namespace best::sys {

void setup() {}

int open_input(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

long long read_some(int fd, char* data, std::size_t size, int& error) {
  for (;;) {
    const ssize_t n = read(fd, data, size);
    if (n >= 0) return n;
    // A signal that came before any byte was read is no failure: the read is tried again.
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO is reported.
      error = n == 0 ? EIO : errno;
      return false;
    }
    // A write may take only part: 4 of 10 bytes leaves 6 for the next turn.
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void close_input(int fd) { close(fd); }

}  // namespace best::sys
