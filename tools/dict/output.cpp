// The part of digitword-dict's output that is the same on every system (output.h).
#include <string>

#include "tools/dict/output.h"

namespace dict {

std::string temp_pattern(const std::string& target, const char* separators) {
  const std::size_t slash = target.find_last_of(separators);
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, base) + "." + target.substr(base) + ".XXXXXX";
}

}  // namespace dict
