// The tools' system calls for their inputs and standard output on POSIX systems (see sys.h).
#include "tools/common/sys.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace tools::sys {

void setup() {}

void take_arguments(int&, char**&) {}

void error_text(const std::string& text) { std::fputs(text.c_str(), stderr); }

int open_input(const std::string& path, int& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

long long read_once(int fd, char* data, std::size_t size) { return read(fd, data, size); }

long long write_once(int fd, const char* data, std::size_t size) { return write(fd, data, size); }

void close_input(int fd) { close(fd); }

void wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  poll(&p, 1, -1);
}

}  // namespace tools::sys
