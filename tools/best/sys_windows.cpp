// digitword-best's system calls on Windows, through the C runtime's descriptors in binary mode
// (see sys.h).
#include "tools/best/sys.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

namespace best::sys {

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

long long read_some(int fd, char* data, std::size_t size, int& error) {
  const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
  for (;;) {
    const int n = _read(fd, data, chunk);
    if (n >= 0) return n;
    if (errno != EINTR) {
      error = errno;
      return -1;
    }
  }
}

bool write_all(int fd, const char* data, std::size_t size, int& error) {
  while (size > 0) {
    const unsigned int chunk = size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size);
    const int n = _write(fd, data, chunk);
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

void close_input(int fd) { _close(fd); }

}  // namespace best::sys
