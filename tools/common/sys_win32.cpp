// The tools' system calls for their inputs and standard output on Windows, through the C
// runtime's descriptors in binary mode (see sys.h).
#include "tools/common/sys.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

namespace tools::sys {

void setup() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

int open_input(const std::string& path, int& error) {
  const int fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
  if (fd >= 0) return fd;
  error = errno;
  // Windows refuses to open a directory as "access denied"; the user is told what it is.
  struct _stat64 st;
  if (error == EACCES && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR)) error = EISDIR;
  return -1;
}

// The C runtime counts in int: one call moves at most INT_MAX bytes.
long long read_once(int fd, char* data, std::size_t size) {
  return _read(fd, data, size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size));
}

long long write_once(int fd, const char* data, std::size_t size) {
  return _write(fd, data, size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size));
}

void close_input(int fd) { _close(fd); }

// The C runtime's descriptors do not say EAGAIN: a write waits until it is done.
void wait_writable(int) {}

}  // namespace tools::sys
