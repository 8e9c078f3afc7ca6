// The part of digitword-dict's output that is the same on every system (output.h): the steps
// of ending an output, around the system's own calls.
#include <cerrno>
#include <string>

#include "tools/common/sys.h"
#include "tools/dict/output.h"

namespace dict {

std::string temp_pattern(const std::string& target, const char* separators) {
  const std::size_t slash = target.find_last_of(separators);
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // The temporary name is eight bytes longer than the target's: a name near the longest one a
  // directory takes (255 bytes) is cut so that the temporary file can still be made, at a
  // character's start (a UTF-8 continuation byte is never its first byte).
  constexpr std::size_t kLongestName = 255, kAdded = 8;
  std::size_t keep = target.size() - base;
  if (keep > kLongestName - kAdded) {
    keep = kLongestName - kAdded;
    while (keep > 0 && (static_cast<unsigned char>(target[base + keep]) & 0xC0) == 0x80) --keep;
  }
  return target.substr(0, base) + "." + target.substr(base, keep) + ".XXXXXX";
}

bool Output::write(const char* data, std::size_t size, std::size_t& done) {
  done = 0;
  if (truncate_) {
    if (!cut_fd(fd_)) return false;
    truncate_ = false;
  }
  int error = 0;
  if (tools::sys::write_lines(fd_, data, size, done, error)) return true;
  errno = error;
  return false;
}

bool Output::open() {
  if (target_.empty()) {
    fd_ = 1;
    return true;
  }
  real_ = target_;
  return open_target();
}

bool Output::close_own() {
  const bool owned = own_fd_;
  const int fd = fd_;
  own_fd_ = false;
  fd_ = -1;
  return !owned || close_fd(fd);
}

bool Output::finish() {
  if (temp_.empty()) return close_own();
  // On disk before it takes the target's name; a failed close is a failed write too.
  bool ok = sync_fd(fd_);
  int error = errno;
  if (!close_own() && ok) ok = false, error = errno;
  if (ok && !end_temp(true)) ok = false, error = errno;
  if (!ok) {
    abandon();
    errno = error;
  }
  return ok;
}

void Output::abandon() {
  close_own();
  if (!temp_.empty()) {
    end_temp(false);
    temp_.clear();
  }
}

}  // namespace dict
