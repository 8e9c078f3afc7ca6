// digitword-dict's system calls on POSIX systems (output.h says what each promises).
//
// The one piece of state a signal handler needs is `g_ending`: the temporary file's name and
// the phase of the output. The name is in place before the file exists and the phase changes
// only with the ending signals blocked, so a handler never sees a half-made change: in phase
// kLive it removes the file and ends the process by the same signal, in phase kCommitted (the
// rename is done) it ends the process with status 0, otherwise it just ends it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/dict/output.h"

namespace dict {

namespace {

enum Phase : int { kNone, kLive, kCommitted };

struct Ending {
  char temp[4096];
  volatile std::sig_atomic_t phase;
};
Ending g_ending = {{}, kNone};

// Every signal whose default action ends the process and that can come from outside at any
// moment. SIGPIPE and SIGXFSZ are ignored instead (a failed write says what happened); faults of
// the program itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS) are left to their
// default and to the sanitizers. The real-time signals are added from SIGRTMIN up.
constexpr int kEnding[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGABRT,   SIGUSR1, SIGUSR2,
    SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

void ending_set(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : kEnding) sigaddset(&set, sig);
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
#endif
}

void on_ending_signal(int sig) {
  if (g_ending.phase == kCommitted) _exit(0);
  if (g_ending.phase == kLive) unlink(g_ending.temp);
  // The handler was reset on entry and this signal is not blocked: it ends the process now.
  raise(sig);
}

// The ending signals blocked for the life of the object, so that the phase and the files change
// together.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    ending_set(set);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Blocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The descriptor that a path names by itself (/dev/stdout, /dev/fd/3, /proc/self/fd/3), or -1.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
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

// Follows the symbolic links from `path` (a dangling one to the name it points at). Returns the
// descriptor a name on the way stands for, or -1 with the final path in `path`; -2 with errno
// set when the links loop.
int follow_links(std::string& path) {
  for (int hops = 0;; ++hops) {
    const int fd = descriptor_named(path);
    if (fd >= 0) return fd;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return -1;
    if (hops == 40) {
      errno = ELOOP;
      return -2;
    }
    std::string link(static_cast<std::size_t>(st.st_size) + 256, '\0');
    const ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0) return -1;  // it went away: what is there now is opened as it is
    link.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (link[0] == '/' || slash == std::string::npos) {
      path = link;
    } else {
      path.resize(slash + 1);  // the link's own directory
      path += link;
    }
  }
}

}  // namespace

void prepare_process() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  sigset_t set;
  ending_set(set);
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
  const int named = follow_links(real_);
  if (named == -2) return false;
  if (named >= 0) {
    // The descriptor as it stands: appending, a pipe, a terminal.
    if (fcntl(named, F_GETFD) < 0) return false;
    fd_ = named;
    return true;
  }
  struct stat st;
  const bool exists = stat(real_.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    fd_ = ::open(real_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    own_fd_ = fd_ >= 0;
    return own_fd_;
  }
  // A file the user may not write is not replaced behind the owner's back.
  if (exists && faccessat(AT_FDCWD, real_.c_str(), W_OK, AT_EACCESS) != 0) return false;

  const std::string pattern = temp_pattern(real_, "/");
  if (pattern.size() >= sizeof g_ending.temp) {
    errno = ENAMETOOLONG;
    return false;
  }
  // The file itself, written in place and cut at the first write (as `sort -o` writes it).
  const auto in_place = [this] {
    fd_ = ::open(real_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    own_fd_ = fd_ >= 0;
    stream_ = false;
    truncate_ = true;
    return own_fd_;
  };
  int fd;
  {
    Blocked blocked;
    std::memcpy(g_ending.temp, pattern.c_str(), pattern.size() + 1);
    fd = mkostemp(g_ending.temp, O_CLOEXEC);
    if (fd >= 0) g_ending.phase = kLive;
  }
  // A file the user may write in a directory where no file can be made beside it.
  if (fd < 0) return exists && errno == EACCES ? in_place() : false;
  fd_ = fd;
  own_fd_ = true;
  stream_ = false;
  temp_ = g_ending.temp;
  // The new file gets the old one's owner, group and mode, or what a new file would get.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
    struct stat mine;
    if (fstat(fd_, &mine) != 0) return false;
    if ((mine.st_uid != st.st_uid || mine.st_gid != st.st_gid) &&
        fchown(fd_, st.st_uid, st.st_gid) != 0) {
      // Only the owner's own rename would keep the owner: write the file in place instead.
      abandon();
      return in_place();
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  return fchmod(fd_, mode) == 0;
}

bool Output::close_fd(int fd) { return ::close(fd) == 0; }

bool Output::sync_fd(int fd) { return fsync(fd) == 0; }

bool Output::cut_fd(int fd) { return ftruncate(fd, 0) == 0; }

bool Output::end_temp(bool keep) {
  {
    Blocked blocked;
    if (keep && rename(temp_.c_str(), real_.c_str()) != 0) return false;  // still live
    if (!keep) unlink(temp_.c_str());
    g_ending.phase = keep ? kCommitted : kNone;
  }
  if (!keep) return true;
  temp_.clear();
  // The rename on disk too, where the directory can be synced (a failure here changes nothing
  // the run reports: the file is complete under its name).
  const std::size_t slash = real_.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : real_.substr(0, slash + 1);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace dict
