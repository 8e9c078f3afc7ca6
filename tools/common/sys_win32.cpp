// The tools' system calls for their inputs and standard output on Windows, through the C
// runtime's descriptors in binary mode (see sys.h).
#include "tools/common/sys.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>

#include "windows/command_line.h"
#include "windows/console_text.h"

namespace tools::sys {

void setup() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

void take_arguments(int& argc, char**& argv) {
  const digitword_windows::Arguments a = digitword_windows::process_arguments();
  argc = a.argc;
  argv = a.argv;
}

void error_text(const std::string& text) { digitword_windows::write_text(stderr, text); }

namespace {

// /dev/stdin with either separator.
bool names_standard_input(const std::string& p) {
  return p.size() == 10 && (p[0] == '/' || p[0] == '\\') && p.compare(1, 3, "dev") == 0 &&
         (p[4] == '/' || p[4] == '\\') && p.compare(5, 5, "stdin") == 0;
}

}  // namespace

int open_input(const std::string& path, int& error) {
  // A duplicate, so that closing it leaves standard input open; none there fails (EBADF).
  const int fd = names_standard_input(path)
                     ? _dup(0)
                     : _wopen(digitword_windows::system_name(path).c_str(), _O_RDONLY | _O_BINARY);
  if (fd >= 0) return fd;
  error = errno;
  // Windows refuses to open a directory as "access denied"; the user is told what it is.
  struct _stat64 st;
  if (error == EACCES && _wstat64(digitword_windows::system_name(path).c_str(), &st) == 0 &&
      (st.st_mode & _S_IFDIR))
    error = EISDIR;
  return -1;
}

long long regular_size(const std::string& path) {
  struct _stat64 st;
  if (names_standard_input(path) || _wstat64(digitword_windows::utf16(path).c_str(), &st) != 0 ||
      (st.st_mode & _S_IFREG) == 0)
    return -1;
  return static_cast<long long>(st.st_size);
}

// The C runtime counts in int: one call moves at most INT_MAX bytes. A console is read as its
// typed lines (windows/console_text.h).
long long read_once(int fd, char* data, std::size_t size) {
  if (digitword_windows::is_console_input(fd))
    return digitword_windows::read_console(fd, data, size);
  return _read(fd, data, size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size));
}

long long write_once(int fd, const char* data, std::size_t size) {
  return _write(fd, data, size > INT_MAX ? INT_MAX : static_cast<unsigned int>(size));
}

void close_input(int fd) { _close(fd); }

// The C runtime's descriptors do not say EAGAIN: a read or write waits until it is done.
void wait_writable(int) {}
void wait_readable(int) {}

// No pipe piece or size limit to keep to: a write there is not cut by the end of the process.
LineRoom line_room(int) { return {}; }

bool reads_standard_output(int) { return false; }

}  // namespace tools::sys
