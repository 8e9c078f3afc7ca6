// Readable names for the cases of value-parameterised tests: the case's index and a word made
// of its letters and digits, so a name never carries raw bytes or addresses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korva::test {

// "<index>_<description>" with every character that is not a letter or digit turned into '_'
// (an empty description gives "<index>_empty").
inline std::string param_name(std::size_t index, std::string_view description) {
  std::string r = std::to_string(index) + "_";
  if (description.empty()) return r + "empty";
  for (char c : description) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    r += keep ? c : '_';
  }
  return r;
}

}  // namespace korva::test
