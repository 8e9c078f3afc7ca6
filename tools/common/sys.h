// The tools' door to the system for their inputs and standard output, behind one small
// interface: sys_posix.cpp and sys_win32.cpp are its two forms (the build keeps the target's one,
// by the runtime's rule), and no other file of a tool makes these calls. digitword-dict's -o
// target, which is replaced as a whole, has a door of its own (tools/dict/output.h).
//
// Every call reports a failure as false (or -1) with an errno value in `error`; every byte is
// read and written as it is (no text mode).
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "tools/common/buffered_output.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace tools::sys {

// Once at start: binary standard streams; on POSIX a closed pipe and a file-size limit become
// failed writes (EPIPE, EFBIG: SIGPIPE and SIGXFSZ are ignored), and every signal that ends a
// process by default and can come from outside ends it only between two writes (a handler that
// re-raises it), so that no write is cut short by the end (see write_lines). A signal the parent
// ignored stays ignored.
void setup();
#ifndef _WIN32
// POSIX: the signals that setup() makes end the process between two writes (sys_posix.cpp says
// which and why), the real-time ones included; digitword-dict's output door handles the same
// ones while its temporary file lives.
void ending_signals(sigset_t& set);
#endif
// The program's arguments: as given, except on Windows, where they are the words of the wide
// command line as UTF-8 with wildcards expanded (windows/command_line.h), so that every file
// name arrives whole whatever the ANSI code page.
void take_arguments(int& argc, char**& argv);
// Writes a message to standard error: on a Windows console as the console shows it (the names
// in a message are UTF-8), elsewhere as its bytes.
void error_text(const std::string& text);
// error_text of a printf format (MinGW's printf is the GNU one: %zu and %llu hold there too).
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 1, 2)))
#else
__attribute__((format(printf, 1, 2)))
#endif
inline void
error_printf(const char* format, ...) {
  char small[1024];
  std::va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string text;
  if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
    text.assign(small, static_cast<std::size_t>(n));
  } else if (n > 0) {
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  error_text(text);
}
// A tool's whole run, from main: setup() and take_arguments() first, then `run`, whose status it
// returns; a run that runs out of memory ends with "NAME: out of memory" on standard error and
// status 1.
int run_tool(const char* name, int& argc, char**& argv, const std::function<int()>& run);
// Opens a file to read: a descriptor, or -1 with `error` set. "-" is not special here; on
// Windows "/dev/stdin" (either separator) is a duplicate of standard input, as it is a name of
// it on POSIX.
int open_input(const std::string& path, int& error);
void close_input(int fd);
// The size in bytes of the regular file at `path`; -1 for anything else (standard input, a pipe,
// a device, no such file).
long long regular_size(const std::string& path);
// One read or one write of at most `size` bytes: the count, or -1 with errno set. The two
// platform files give these; the loops below are the same on both.
long long read_once(int fd, char* data, std::size_t size);
long long write_once(int fd, const char* data, std::size_t size);
// Waits until a descriptor that the caller left non-blocking takes bytes again, or has bytes
// to read (or its end).
void wait_writable(int fd);
void wait_readable(int fd);

// How writes to a descriptor keep to line ends: `piece` > 0 for a pipe, where a write of at most
// that many bytes goes out whole or not at all (PIPE_BUF), and the bytes a file-size limit still
// lets a regular file take (`room`, UINT64_MAX without one).
struct LineRoom {
  std::size_t piece = 0;
  std::uint64_t room = UINT64_MAX;
};
LineRoom line_room(int fd);
// Whether reading `fd` would read back what standard output writes: both the same regular file,
// with bytes left to read (as `cat` refuses `cat f >> f`). Windows: never said.
bool reads_standard_output(int fd);

// Reads up to `size` bytes: the count (0 at the end), or -1 with `error` set.
inline long long read_some(int fd, char* data, std::size_t size, int& error) {
  for (;;) {
    const long long n = read_once(fd, data, size);
    if (n >= 0) return n;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      wait_readable(fd);  // a descriptor the caller left non-blocking
    } else if (errno != EINTR) {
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

// The end of the last line in data[0, size): the index after its LF, or 0.
inline std::size_t last_line_end(const char* data, std::size_t size) {
  while (size > 0 && data[size - 1] != '\n') --size;
  return size;
}

// Writes bytes that are whole lines (but for a line longer than a write) so that the output
// ends at a line end whatever stops it: into a pipe in pieces of at most LineRoom::piece bytes
// that end at line ends (a signal then ends the process between two of them, never inside
// one), into a regular file under a size limit up to the last line end that fits, after which
// the write fails with EFBIG. False with `error` set; `done` says how many got out.
inline bool write_lines(int fd, const char* data, std::size_t size, std::size_t& done, int& error) {
  done = 0;
  const LineRoom r = line_room(fd);
  std::uint64_t room = r.room;
  while (done < size) {
    std::size_t n = size - done;
    if (r.piece > 0 && n > r.piece) {
      n = last_line_end(data + done, r.piece);
      if (n == 0) {
        // A line longer than a piece goes in one write, to its end.
        const void* lf = std::memchr(data + done, '\n', size - done);
        n = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (data + done)) + 1
               : size - done;
      }
    }
    if (n > room) {
      n = last_line_end(data + done, static_cast<std::size_t>(room));
      if (n == 0) {
        error = EFBIG;
        return false;
      }
    }
    std::size_t part = 0;
    const bool ok = write_all(fd, data + done, n, part, error);
    done += part;
    room -= part;
    if (!ok) return false;
  }
  return true;
}

// The error of an input that starts with a UTF-16 byte order mark (what Windows PowerShell 5.1's
// ">" and Notepad's "Unicode" write): the tools read UTF-8 (or ISO-8859-1), and such a text
// would read as lines of noise, so it is refused with a message that says what to do.
inline constexpr int kErrorUtf16 = -16;
inline bool starts_utf16(std::string_view bytes) {
  if (bytes.size() < 2) return false;
  const auto a = static_cast<unsigned char>(bytes[0]), b = static_cast<unsigned char>(bytes[1]);
  return (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}
// What an error number means, for a message.
inline const char* describe(int error) {
  if (error == kErrorUtf16)
    return "the text is UTF-16 (it starts with a UTF-16 byte order mark); save it as UTF-8 "
           "(in PowerShell: Get-Content FILE | Set-Content -Encoding utf8 NEWFILE)";
  return std::strerror(error);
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
    first_ = true;
    standard_ = path == "-";
    fd_ = standard_ ? 0 : open_input(path, error);
    return fd_ >= 0;
  }
  // Up to `size` bytes into `data`: the count, 0 at the end, or -1 with `error` set (to
  // kErrorUtf16 for a UTF-16 text, found in the first bytes read).
  long long read(char* data, std::size_t size, int& error) {
    const long long n = read_some(fd_, data, size, error);
    if (n > 0 && first_) {
      first_ = false;
      if (starts_utf16(std::string_view(data, static_cast<std::size_t>(n)))) {
        error = kErrorUtf16;
        return -1;
      }
    }
    return n;
  }
  void close() {
    if (!standard_ && fd_ >= 0) close_input(fd_);
    fd_ = -1;
  }
  // See reads_standard_output(): such an input is refused, it would never end.
  bool is_output() const { return reads_standard_output(fd_); }

 private:
  int fd_ = -1;
  bool standard_ = false;
  bool first_ = true;
};

// Standard output as a Sink; `error` holds the errno value of a failed write.
class StandardOutput : public Sink {
 public:
  bool write(const char* data, std::size_t size, std::size_t& done) override {
    return write_lines(1, data, size, done, error);
  }
  int error = 0;
};

}  // namespace tools::sys
