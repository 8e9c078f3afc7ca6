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
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/common/buffered_output.h"

namespace tools::sys {

// Once at start: binary standard streams.
void setup();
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
// Opens a file to read: a descriptor, or -1 with `error` set. "-" is not special here; on
// Windows "/dev/stdin" (either separator) is a duplicate of standard input, as it is a name of
// it on POSIX.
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

 private:
  int fd_ = -1;
  bool standard_ = false;
  bool first_ = true;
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
