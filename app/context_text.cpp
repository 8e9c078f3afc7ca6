// Context texts: the lead's characters and the number's digits gathered in one buffer, turned
// into one string value.
#include "app/context_text.h"

#include <cstring>

#include "runtime/strings/hunk.h"

namespace app {

korva::String numbered(korva::Str lead, std::int32_t n) {
  std::uint8_t scratch[3];
  std::uint32_t lead_length;
  const std::uint8_t* lead_text = korva::text_of(lead, scratch, &lead_length);
  char digits[12];
  int count = 0;
  std::uint32_t magnitude = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (n < 0) digits[count++] = '-';
  char out[64];
  std::uint32_t length = lead_length < 48 ? lead_length : 48;
  std::memcpy(out, lead_text, length);
  while (count) out[length++] = digits[--count];
  return korva::String::adopt(korva_run::make_string(out, length));
}

}  // namespace app
