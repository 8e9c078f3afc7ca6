// The services of the handler protocol that methods call besides raising: the user word, the
// message table sizes, the floating-point control word, and what a handler that resumes after
// an exception takes from the exception state.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"

namespace korva {

// The user word services and the table sizes, completing the handler protocol.
void set_user_word(std::uint32_t w);
std::uint32_t get_user_word();
std::uint32_t take_user_word();
// KORVA_RUN$EXCEPT$, KORVA_RUN$$EXCEPT$, KORVA_RUN$NOTICE: the slot counts of the program,
// library and runtime message tables (40, 80, 55).
std::uint32_t program_message_count();
std::uint32_t library_message_count();
std::uint32_t runtime_message_count();
// Loads the x87 floating-point control word (no effect on processors without one).
void set_fpu_control_word(std::uint16_t word);

// take_exception: clears the fault flag and hands out the current message, text (ownership
// moves to the caller) and method name.
struct TakenException {
  Str message;
  Str text;
  Str method_name;
};
TakenException take_exception();
// Name of the method whose exit path ran before the current one (empty if none).
Str abandoned_method_name();
// Ends a catch that handled its exception: the saved exception (if any) becomes current again,
// the exit-path method and the in-catch flag are cleared. (A handler that resumes returns from
// its exit path instead of letting `Unwinding` go on.)
void resume_after_catch();

}  // namespace korva
