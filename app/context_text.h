// Context texts of the application's errors: a fixed lead followed by a count in plain decimal
// ("line = 3", "line 7", "limit = 75000").
#pragma once

#include <cstdint>

#include "runtime/core/strings/string_value.h"

namespace app {

// lead followed by n in plain decimal (KORVA_RUN$FORM.WORD, empty form). Fresh, owned result.
korva::String numbered(korva::Str lead, std::int32_t n);

}  // namespace app
