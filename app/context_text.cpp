// Context texts: the lead followed by the count through KORVA_RUN$FORM.WORD with an empty form.
#include "app/context_text.h"

#include "runtime/format/forms.h"
#include "runtime/core/strings/string_ops.h"

namespace app {

korva::String numbered(korva::Str lead, std::int32_t n) {
  korva::String number = korva::String::adopt(korva_run::form_word(n, korva::Str()));
  return korva::String::adopt(korva_run::concat(lead, number, 0));
}

}  // namespace app
