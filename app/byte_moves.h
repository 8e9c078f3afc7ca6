// Copies of a few bytes (a word, a key's digits) by fixed-size moves instead of a library call.
#pragma once

#include <cstdint>
#include <cstring>

namespace app {

// Copies n bytes from `from` to `to` (not overlapping) with moves of 16, 8 or 4 bytes that stay
// within the n bytes of both sides: the last move of a run overlaps the one before it.
inline void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t n) {
  if (n >= 16) {
    for (std::uint32_t k = 0; k + 16 <= n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::uint32_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

}  // namespace app
