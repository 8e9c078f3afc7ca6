// digitword-dict's system calls on POSIX systems (output.h says what each promises).
//
// The one piece of state a signal handler needs is `g_ending`: the temporary file's name and
// the phase of the output. The name is in place before the file exists and the phase changes
// only with the ending signals blocked, so a handler never sees a half-made change: in phase
// kLive it removes the file and ends the process by the same signal, in phase kCommitted (the
// rename is done) it ends the process with status 0, otherwise it just ends it.
#include <fcntl.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "tools/common/sys.h"
#include "tools/dict/output.h"

namespace dict {

namespace {

enum Phase : int { kNone, kLive, kCommitted };

struct Ending {
  char temp[256];  // the temporary file's name in its directory
  int dir;         // that directory
  volatile std::sig_atomic_t phase;
};
Ending g_ending = {{}, -1, kNone};

void on_ending_signal(int sig) {
  if (g_ending.phase == kCommitted) _exit(0);
  if (g_ending.phase == kLive) unlinkat(g_ending.dir, g_ending.temp, 0);
  // The handler was reset on entry and this signal is not blocked: it ends the process now.
  raise(sig);
}

// The ending signals blocked for the life of the object, so that the phase and the files change
// together.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    tools::sys::ending_signals(set);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The descriptor that a path names by itself (/dev/stdout, /dev/fd/3, /proc/self/fd/3), or -1.
// Standard input is no output: the command line refuses its names before this is asked.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* lead : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::size_t n = std::strlen(lead);
    if (path.compare(0, n, lead) != 0 || path.size() == n || path.size() > n + 9) continue;
    int fd = 0;
    for (std::size_t i = n; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Standard output or error when `fd` is the very file one of them is (a link to /dev/stdout,
// which the kernel opened anew), else -1.
int standard_stream_of(int fd) {
  struct stat st, standard;
  if (fstat(fd, &st) != 0) return -1;
  for (int s = 1; s <= 2; ++s) {
    if (fstat(s, &standard) == 0 && same_file(st, standard)) return s;
  }
  return -1;
}

// A directory opened only to name files in it: the kernel resolves the path once, with its own
// rules for links, and every later step works from the descriptor.
int open_directory(const std::string& dir) {
#if defined(O_PATH)
  return ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#elif defined(O_SEARCH)
  return ::open(dir.c_str(), O_SEARCH | O_DIRECTORY | O_CLOEXEC);
#else
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

// A name for the temporary file: the pattern's X's become letters and digits. The names need
// not be unpredictable, only free (the file is made with O_EXCL), so a counter stirred with the
// process id and the clock serves.
void fill_name(char* name) {
  static std::uint64_t state = 0;
  if (state == 0) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    state = (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
            static_cast<std::uint64_t>(now.tv_sec);
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t x = (state += 0x9E3779B97F4A7C15ull);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  for (char* p = name + std::strlen(name); p > name && p[-1] == 'X'; --p, x /= 62) {
    p[-1] = kLetters[x % 62];
  }
}

#if defined(__linux__)
// The names of a file's extended attributes, each ended by NUL ("" when it has none or the
// file system keeps none); false when they cannot be listed.
bool attribute_names(int fd, std::string& names) {
  for (;;) {
    const ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0) {
      names.clear();
      return errno == ENOTSUP;
    }
    names.resize(static_cast<std::size_t>(size));
    const ssize_t n = size == 0 ? 0 : flistxattr(fd, names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE) return false;  // (ERANGE: one was added meanwhile)
  }
}

// Gives `to` the extended attributes of `from` (the access ACL among them) and no others;
// false when one could not be carried over.
bool copy_attributes(int from, int to) {
  std::string names, theirs, value;
  if (!attribute_names(from, names) || !attribute_names(to, theirs)) return false;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    ssize_t n;
    for (;;) {
      n = fgetxattr(from, name, nullptr, 0);
      if (n < 0) return false;
      value.resize(static_cast<std::size_t>(n));
      n = n == 0 ? 0 : fgetxattr(from, name, value.data(), value.size());
      if (n >= 0 || errno != ERANGE) break;
    }
    if (n < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(n), 0) != 0)
      return false;
  }
  // What the new file got by itself (a directory's default ACL) and the old one lacks.
  for (std::size_t at = 0; at < theirs.size(); at += std::strlen(theirs.c_str() + at) + 1) {
    const char* name = theirs.c_str() + at;
    bool kept = false;
    for (std::size_t i = 0; i < names.size() && !kept; i += std::strlen(names.c_str() + i) + 1)
      kept = std::strcmp(names.c_str() + i, name) == 0;
    if (!kept && fremovexattr(to, name) != 0) return false;
  }
  return true;
}
#else
bool copy_attributes(int from, int to) {
  (void)from;
  (void)to;
  return true;
}
#endif

}  // namespace

void prepare_process() {
#if defined(__GLIBC__)
  // The default choice reads its lines on a second thread. glibc would give that thread a heap
  // of its own, 64 MiB of address space reserved at its first allocation, which an address-space
  // limit counts: both threads allocate from the one heap instead (they seldom allocate at all).
  mallopt(M_ARENA_MAX, 1);
#endif
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t set;
  tools::sys::ending_signals(set);
  struct sigaction act {};
  act.sa_handler = on_ending_signal;
  act.sa_mask = set;
  act.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) != 1) continue;
    struct sigaction old {};
    // A signal the caller ignores (nohup) stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
      sigaction(sig, &act, nullptr);
    }
  }
}

bool Output::open_target() {
  const int named = descriptor_named(real_);
  if (named >= 0) {
    // The descriptor as it stands: appending, a pipe, a terminal.
    if (fcntl(named, F_GETFD) < 0) return false;
    fd_ = named;
    return true;
  }
  const bool ok = open_file();
  if (temp_.empty() && dir_fd_ >= 0) {
    ::close(dir_fd_);
    dir_fd_ = -1;
  }
  return ok;
}

// The kernel resolves every symbolic link on the way, with its own protections (a root run is
// not led by another user's link in a sticky directory: fs.protected_symlinks), and opens the
// target with O_CREAT, so that fs.protected_regular and fs.protected_fifos refuse another
// user's file or FIFO there. Nothing is looked up by name twice: the directory is opened once
// and the target, the temporary file and the rename all work from it.
bool Output::open_file() {
  const std::size_t slash = real_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : real_.substr(0, slash + 1);
  base_ = slash == std::string::npos ? real_ : real_.substr(slash + 1);
  // "dir/": the directory itself, which is refused. (Assigned by count: GCC 12 at -O3 takes an
  // assignment from a literal here for an overlapping copy.)
  if (base_.empty()) base_.assign(1, '.');
  dir_fd_ = open_directory(dir);
  if (dir_fd_ < 0) return false;
  struct stat st;
  if (fstatat(dir_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // No file yet: made beside, whole, then named.
    return errno == ENOENT && replace(-1) == kReplaced;
  }
  constexpr int kWrite = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
  int fd = openat(dir_fd_, base_.c_str(), kWrite | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ELOOP) {
    // A symbolic link, followed by the kernel (a dangling one makes the file it names). The
    // file it leads to is written in place: its own directory is the link's business.
    fd = openat(dir_fd_, base_.c_str(), kWrite, 0666);
    if (fd < 0) return false;
    const int standard = standard_stream_of(fd);
    if (standard >= 0) {
      ::close(fd);
      fd_ = standard;
      return true;
    }
    return in_place(fd);
  }
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  // A device or a pipe, and a file with other names (hard links), which a new file would part
  // from: written in place.
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1) return in_place(fd);
  const int how = replace(fd);
  if (how == kInPlace) return in_place(fd);
  ::close(fd);
  return how == kReplaced;
}

// The target itself, open in `fd`, as the output: a regular file is cut at the first write
// (as `sort -o` writes it), anything else written as it stands.
bool Output::in_place(int fd) {
  struct stat st;
  fd_ = fd;
  own_fd_ = true;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    stream_ = false;
    truncate_ = true;
  }
  return true;
}

// A temporary file beside the target takes the dictionary. `old` is the file it replaces, or
// -1 for a new name: the new file gets its owner, group, mode and extended attributes (ACLs
// among them). Where one of those cannot be given (another user's file), or no file can be made
// beside it (a directory the user may not write), the answer is kInPlace: the old file is to be
// written in place, and so keeps all of them.
int Output::replace(int old) {
  struct stat st;
  if (old >= 0 && fstat(old, &st) != 0) return kFailed;
  const std::string pattern = temp_pattern(base_, "/");
  if (pattern.size() >= sizeof g_ending.temp) {
    errno = ENAMETOOLONG;
    return kFailed;
  }
  int temp = -1;
  for (int tries = 0; temp < 0 && tries < 100; ++tries) {
    Blocked blocked;
    std::memcpy(g_ending.temp, pattern.c_str(), pattern.size() + 1);
    fill_name(g_ending.temp);
    // A new name gets what the directory gives a new file (the umask, a default ACL).
    temp = openat(dir_fd_, g_ending.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  old >= 0 ? 0600 : 0666);
    if (temp >= 0) {
      g_ending.dir = dir_fd_;
      g_ending.phase = kLive;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (temp < 0) return old >= 0 && errno == EACCES ? kInPlace : kFailed;
  fd_ = temp;
  own_fd_ = true;
  stream_ = false;
  temp_ = g_ending.temp;
  if (old < 0) return kReplaced;
  struct stat mine;
  const bool owner =
      fstat(fd_, &mine) == 0 && ((mine.st_uid == st.st_uid && mine.st_gid == st.st_gid) ||
                                 fchown(fd_, st.st_uid, st.st_gid) == 0);
  if (owner && fchmod(fd_, st.st_mode & 07777) == 0 && copy_attributes(old, fd_)) return kReplaced;
  // The temporary file goes; the directory stays open for nothing more.
  close_own();
  end_temp(false);
  stream_ = true;
  return kInPlace;
}

bool Output::close_fd(int fd) { return ::close(fd) == 0; }

bool Output::sync_fd(int fd) { return fsync(fd) == 0; }

bool Output::cut_fd(int fd) { return ftruncate(fd, 0) == 0; }

bool Output::end_temp(bool keep) {
  {
    Blocked blocked;
    if (keep && renameat(dir_fd_, temp_.c_str(), dir_fd_, base_.c_str()) != 0)
      return false;  // still live
    if (!keep) unlinkat(dir_fd_, temp_.c_str(), 0);
    g_ending.phase = keep ? kCommitted : kNone;
  }
  temp_.clear();
  // The rename on disk too, where the directory can be synced (a failure here changes nothing
  // the run reports: the file is complete under its name).
  const int dir = keep ? openat(dir_fd_, ".", O_RDONLY | O_CLOEXEC | O_DIRECTORY) : -1;
  if (dir >= 0) {
    fsync(dir);
    ::close(dir);
  }
  ::close(dir_fd_);
  dir_fd_ = -1;
  return true;
}

}  // namespace dict
