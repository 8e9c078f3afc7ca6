// The program's name, for the platform's last-resort messages: a failure to set up the machine
// (the address space, the process heap, the static segment) happens before any stream exists,
// so it goes to standard error as "<name>: <what>" and ends the process with status 255.
//
// The program gives its name at start (before the runtime comes up); the platform layer names
// no program of its own.
#pragma once

namespace korva::platform {

// Sets the name the messages start with. The text must outlive the process (a literal).
void set_program_name(const char* name);
const char* program_name();

// Writes "<name>: <what>" and a line feed to standard error and ends the process with 255.
[[noreturn]] void setup_failed(const char* what);

}  // namespace korva::platform
