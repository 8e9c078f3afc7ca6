// The platform's file services over POSIX.
//
// Invariants:
//   - Every path is copied and its '\' separators turned into '/' before POSIX sees it.
//   - Every failure sets this thread's last error to one of the original platform's numbers
//     (kErr* in files.h); POSIX errno values never leak out of this file.
//   - A directory never opens for reading (kErrAccessDenied), as on the original platform.
//   - file_write either writes all n bytes or reports a failure: short writes are retried here.
//   - A stream without a size (pipe, FIFO, socket, terminal, other character devices except
//     /dev/null) reports size 1, so that the text reader opens it and reads it to its end;
//     regular files report their real size. file_status tells such a path apart without
//     opening it.
//   - The fail hook is asked before every open, read, write and close; a nonzero answer makes
//     that call fail with it without touching the system.
//   - What the last reading open found (Opened) answers only what cannot have changed since:
//     the file type, and the position while nothing read or moved it.
#include "runtime/platform/files.h"
#include "runtime/platform/files_seam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace korva::platform {

namespace {

// A path with its '\\' separators turned into '/', held on the stack when it is short (as the
// paths of a run are), so that opening a file takes no memory of the C library's.
class PosixPath {
 public:
  explicit PosixPath(const char* path) {
    const std::size_t n = std::strlen(path);
    char* p = short_;
    if (n >= sizeof short_) {
      long_.assign(n, '\0');
      p = long_.data();
    }
    for (std::size_t i = 0; i < n; ++i) p[i] = path[i] == '\\' ? '/' : path[i];
    p[n] = '\0';
    path_ = p;
  }
  PosixPath(const PosixPath&) = delete;
  PosixPath& operator=(const PosixPath&) = delete;
  const char* c_str() const { return path_; }

 private:
  char short_[256];
  std::string long_;
  const char* path_;
};

// True when the directory part of a path (everything before its last '/') is missing or is not
// a directory: the original platform calls that "path not found" rather than "file not found".
bool directory_part_missing(const char* path) {
  const std::string p(path);
  std::size_t slash = p.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return false;
  std::string dir = p.substr(0, slash);
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode);
}

std::uint32_t translate(int e, const char* path = nullptr) {
  switch (e) {
    case ENOENT:
      return (path && directory_part_missing(path)) ? kErrPathNotFound : kErrFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kErrAccessDenied;
    case ETXTBSY:
    case EBUSY: return kErrSharingViolation;
    case EPIPE: return kErrBrokenPipe;
    case ENOSPC: return kErrDiskFull;
    case EEXIST: return kErrAlreadyExists;
    default: return kErrOther;
  }
}

bool is_dev_null(const struct stat& st) {
  if (!S_ISCHR(st.st_mode)) return false;  // (no look at /dev/null for anything else)
  static dev_t null_rdev = [] {
    struct stat n;
    return ::stat("/dev/null", &n) == 0 ? n.st_rdev : static_cast<dev_t>(-1);
  }();
  return st.st_rdev == null_rdev;
}

// The descriptor that file_open gave out last for reading, with what its open found that
// cannot go stale: its file type (the directory check's status) and whether its position is
// still the start (nothing read or moved through it since). The seek to the start that follows
// an open, and the question whether a read of a regular file may wait, then cost no system
// call. Its close forgets it; a read or a seek forgets the position.
struct Opened {
  int fd = -1;
  bool at_start = false;
  mode_t mode = 0;
};
thread_local Opened t_opened;

void forget_position(int fd) {
  if (fd == t_opened.fd) t_opened.at_start = false;
}

}  // namespace

FileHandle file_open(const char* path, OpenMode mode) {
  if (no_path_given(path)) return kInvalidHandle;
  const PosixPath p(path);
  if (seam_refuses(FileOp::Open, kInvalidHandle, p.c_str())) return kInvalidHandle;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read:
    case OpenMode::Inspect: flags |= O_RDONLY; break;
    case OpenMode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::Update: flags |= O_RDWR | O_CREAT; break;
    case OpenMode::Append: flags |= O_WRONLY | O_CREAT; break;
  }
  int fd;
  do {
    fd = ::open(p.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    set_last_error(translate(errno, p.c_str()));
    return kInvalidHandle;
  }
  if (mode == OpenMode::Read || mode == OpenMode::Inspect) {
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
      ::close(fd);
      set_last_error(kErrAccessDenied);
      return kInvalidHandle;
    }
    if (known) t_opened = Opened{fd, true, st.st_mode};
  }
  if (mode == OpenMode::Append && ::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE) {
    set_last_error(translate(errno));
    ::close(fd);
    return kInvalidHandle;
  }
  return fd;
}

std::int64_t file_read(FileHandle h, void* buffer, std::uint32_t n) {
  if (seam_refuses(FileOp::Read, h, nullptr)) return -1;
  forget_position(h);
  for (;;) {
    ssize_t r = ::read(h, buffer, n);
    if (r >= 0) return r;
    if (errno == EINTR) continue;
    set_last_error(translate(errno));
    return -1;
  }
}

std::int64_t file_write(FileHandle h, const void* data, std::uint32_t n) {
  if (seam_refuses(FileOp::Write, h, nullptr)) return -1;
  forget_position(h);
  auto p = static_cast<const std::uint8_t*>(data);
  std::uint32_t done = 0;
  while (done < n) {
    ssize_t w = ::write(h, p + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      set_last_error(translate(errno));
      return done ? static_cast<std::int64_t>(done) : -1;
    }
    if (w == 0) {
      set_last_error(kErrDiskFull);
      return done;
    }
    done += static_cast<std::uint32_t>(w);
  }
  return done;
}

bool file_seek(FileHandle h, std::int64_t position) {
  if (position == 0 && h == t_opened.fd && t_opened.at_start) return true;  // it is there
  forget_position(h);
  if (::lseek(h, static_cast<off_t>(position), SEEK_SET) < 0) {
    set_last_error(translate(errno));
    return false;
  }
  return true;
}

bool file_seek_end(FileHandle h) {
  forget_position(h);
  if (::lseek(h, 0, SEEK_END) < 0) {
    set_last_error(translate(errno));
    return false;
  }
  return true;
}

std::int64_t file_size(FileHandle h) {
  struct stat st;
  if (::fstat(h, &st) != 0) {
    set_last_error(translate(errno));
    return -1;
  }
  if (S_ISREG(st.st_mode)) return static_cast<std::int64_t>(st.st_size);
  if (is_dev_null(st)) return 0;
  // No size of its own: report it as non-empty so that it is read to its end.
  return 1;
}

bool file_flush(FileHandle h) {
  if (::fsync(h) != 0) {
    set_last_error(translate(errno));
    return false;
  }
  return true;
}

bool file_close(FileHandle h) {
  if (h == t_opened.fd) t_opened.fd = -1;
  if (std::uint32_t e = file_seam_error(FileOp::Close, h, nullptr)) {
    // The handle is given up all the same, as a failed close gives it up on the original
    // platform; only the report differs.
    ::close(h);
    set_last_error(e);
    return false;
  }
  if (::close(h) != 0 && errno != EINTR) {
    set_last_error(translate(errno));
    return false;
  }
  return true;
}

bool file_known_regular(FileHandle h) {
  return h >= 0 && h == t_opened.fd && S_ISREG(t_opened.mode);
}

bool directory_create(const char* path) {
  const PosixPath p(path ? path : "");
  return ::mkdir(p.c_str(), 0777) == 0 || failed_with(translate(errno, p.c_str()));
}

bool file_status(const char* path, FileStatus* out) {
  if (no_path_given(path)) return false;
  const PosixPath p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    set_last_error(translate(errno, p.c_str()));
    return false;
  }
  out->mode = st.st_mode;
  out->size = static_cast<std::int64_t>(st.st_size);
  out->is_directory = S_ISDIR(st.st_mode);
  out->is_regular = S_ISREG(st.st_mode);
  out->is_null_device = is_dev_null(st);
  return true;
}

}  // namespace korva::platform
