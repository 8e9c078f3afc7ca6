// A tool's input read through a line splitter (see read_lines.h).
#include "tools/common/read_lines.h"

namespace tools {

bool read_lines(sys::Input& in, LineSplitter& splitter, const std::function<bool()>& before_read,
                int& error) {
  bool ok = true;
  while (before_read()) {
    const long long n = in.read(splitter.space(), splitter.space_size(), error);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    splitter.commit(static_cast<std::size_t>(n));
  }
  splitter.finish();
  return ok;
}

}  // namespace tools
