// The runtime inside another program (a tool that words numbers with digitword's search, the web
// page): brought up once, then runtime code run with the console's output handed to the caller
// as whole lines instead of going to standard output, and an end of the thread (a report that
// ends the run) returned to the caller as a status instead of ending the process.
#pragma once

#include <cstdint>
#include <string_view>

namespace korva {

// Brings the runtime up as the entry routine does (runtime_startup; idempotent). A machine that
// cannot be set up ends the process with "<program_name>: <what>" (a literal, or nullptr for the
// name given before).
void embedded_startup(const char* program_name = nullptr);

// One line of console output, without its line end (CR LF or LF).
using EmbeddedLineSink = void (*)(void* context, std::string_view line);

// Runs body(body_context) under a root method of its own, with every line the console prints handed to sink(sink_context, line)
// as it is written out (a last line without a line end comes when the body ends). True when the
// body returned; false when it ended the thread or an error unwound out of it (a report, whose
// lines went to the sink too): *status then holds the status that run would end with. The exit
// status word is left as it was. The exception state is reset either way.
bool run_embedded(void (*body)(void*), void* body_context, EmbeddedLineSink sink,
                  void* sink_context, std::int32_t* status);

}  // namespace korva
