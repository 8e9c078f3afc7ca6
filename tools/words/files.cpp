// The part of digitword-words' file door that is the same on every platform (see files.h): a
// file is read through the tools' own door (tools/common/sys.h).
#include <string>

#include "tools/common/sys.h"
#include "tools/words/files.h"

namespace words::files {

bool read(const std::string& path, const std::function<bool(std::string_view)>& piece, int& error) {
  // The name as it stands: "-" is a file here, not standard input.
  const int fd = tools::sys::open_input(path, error);
  if (fd < 0) return false;
  static constexpr std::size_t kPiece = 1 << 16;
  std::string buffer(kPiece, '\0');
  bool ok = true;
  for (;;) {
    const long long n = tools::sys::read_some(fd, buffer.data(), buffer.size(), error);
    if (n < 0) ok = false;
    if (n <= 0 || !piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)))) break;
  }
  tools::sys::close_input(fd);
  return ok;
}

bool store(const std::string& folder, const std::string& name, std::string_view bytes,
           const std::string& stale) {
  if (!place(folder, name, bytes)) return false;
  for (const std::string& other : names(folder)) {
    if (other != name && other.rfind(stale, 0) == 0 && other.size() > 5 &&
        other.compare(other.size() - 5, 5, ".dict") == 0)
      remove(folder, other);
  }
  return true;
}

}  // namespace words::files
