// digitword-words' file doors on POSIX systems (files.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/words/files.h"

namespace words::files {

namespace {

bool write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes, so the loop goes on with the rest; one interrupted by
  // a signal is tried again. Empty input succeeds without a write.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Makes `folder` and the folders above it that are missing.
bool make_folders(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = folder.find_last_of('/');
  // Parents come first, by recursion: for "/home/u/.cache/digitword" the first folder that exists
  // ends it. The root and a name without a slash have no parent to make.
  if (slash != std::string::npos && slash > 0 && !make_folders(folder.substr(0, slash)))
    return false;
  // EEXIST counts as made, since another run may create the folder after the stat() above.
  return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

bool facts(const std::string& path, Facts& f, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
    return false;
  }
  f.regular = S_ISREG(st.st_mode);
  return true;
}

std::string absolute(const std::string& path) {
  // Only joined as text, nothing is resolved: "./list" in /home/u becomes "/home/u/./list", which
  // is cached under another name than "/home/u/list".
  if (!path.empty() && path[0] == '/') return path;
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here) == nullptr) return path;
  return std::string(here) + "/" + path;
}

std::string cache_folder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/digitword";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/digitword";
  return "";
}

bool own_folder(const std::string& folder) {
  if (folder.empty() || !make_folders(folder)) return false;
  const uid_t me = ::geteuid();
  struct stat link {
  }, st{};
  // lstat() tells who owns a link standing at the name itself; stat() below follows it to the
  // folder it leads to.
  if (::lstat(folder.c_str(), &link) != 0 || (S_ISLNK(link.st_mode) && link.st_uid != me))
    return false;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me) return false;
  if ((st.st_mode & 022) == 0) return true;
  // Drops write permission for group and others and keeps the rest: 0775 becomes 0755.
  return ::chmod(folder.c_str(), st.st_mode & 07755) == 0;
}

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  // "." and ".." are among the names too; callers pick by prefix and ending.
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) found.emplace_back(e->d_name);
    ::closedir(d);
  }
  return found;
}

void remove(const std::string& folder, const std::string& name) {
  ::unlink(join(folder, name).c_str());
}

std::string join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

bool place(const std::string& folder, const std::string& name, std::string_view bytes) {
  if (folder.empty() || !make_folders(folder)) return false;
  // In the same folder, so that rename() stays within one file system and replaces the name in one
  // step. mkstemp() writes the final name into this string.
  std::string temporary = join(folder, "." + name + ".XXXXXX");
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  // close() stands first so that the descriptor is released even after a failed write; the rename
  // needs both to succeed.
  if (::close(fd) != 0 || !written ||
      ::rename(temporary.c_str(), join(folder, name).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

Scratch::Scratch(std::string_view bytes) {
#if defined(__linux__)
  fd_ = ::memfd_create("digitword-words", MFD_CLOEXEC);
  if (fd_ >= 0) {
    if (write_all(fd_, bytes)) {
      // This path leads to the memory file only while fd_ is open, so the descriptor is kept until
      // the destructor.
      path_ = "/proc/self/fd/" + std::to_string(fd_);
      return;
    }
    ::close(fd_);
    fd_ = -1;
  }
#endif
  const char* tmp = std::getenv("TMPDIR");
  std::string name =
      std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/digitword-words.XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return;
  const bool written = write_all(fd, bytes);
  if (::close(fd) != 0 || !written) {
    ::unlink(name.c_str());
    return;
  }
  path_ = name;
  remove_ = true;
}

Scratch::~Scratch() {
  if (fd_ >= 0) ::close(fd_);
  if (remove_) ::unlink(path_.c_str());
}

}  // namespace words::files
