// Byte-level helpers of the scanner and the quoting routine (internal to this folder).
// bytes_of copies a string value's text out; string_of makes a new owned value in canonical form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_value.h"

namespace korva::args_detail {

inline std::string bytes_of(Str s) {
  std::uint8_t scratch[3];
  return std::string(view(s, scratch));
}

inline String string_of(std::string_view text) {
  return String::adopt(korva_run::make_string(text.data(),
                                              static_cast<std::uint32_t>(text.size())));
}

}  // namespace korva::args_detail
