// The runtime inside another program: the console's capture with a drain that cuts lines, and
// the end-of-thread hook turned into a C++ exception caught here.
#include "runtime/lifecycle/embedded.h"

#include <string>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/console.h"
#include "runtime/platform/program_name.h"

namespace korva {

namespace {

// The root the body runs under, as a program's ROOT: an error that unwinds out of the body is
// reported there and sets the exit status word.
constinit MethodDescriptor kEmbeddedRoot{"ROOT", 0, kRootMethod};

struct ThreadEnded {
  std::int32_t status;
};
[[noreturn]] void throw_thread_ended(std::int32_t status) { throw ThreadEnded{status}; }

struct Lines {
  EmbeddedLineSink sink;
  void* context;
};

// Hands out every whole line of the captured text and keeps the unfinished rest.
void drain_lines(void* context, std::string& captured) {
  const Lines& lines = *static_cast<const Lines*>(context);
  const std::string_view text = captured;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos;
       end = text.find('\n', start)) {
    std::size_t stop = end;
    if (stop > start && text[stop - 1] == '\r') --stop;
    lines.sink(lines.context, text.substr(start, stop - start));
    start = end + 1;
  }
  captured.erase(0, start);
}

}  // namespace

void embedded_startup(const char* program_name) {
  if (program_name != nullptr) platform::set_program_name(program_name);
  runtime_startup();
  platform::console_catch_endings();  // the embedder's handlers are known from here on
}

bool run_embedded(void (*body)(void*), void* body_context, EmbeddedLineSink sink,
                  void* sink_context, std::int32_t* status) {
  std::string captured;
  Lines lines{sink, sink_context};
  platform::console_set_capture(&captured, drain_lines, &lines);
  platform::set_end_thread_hook(throw_thread_ended);
  const std::int32_t saved_status = exit_status_word();
  exit_status_word() = 0;
  bool returned = true;
  try {
    MethodFrame frame(kEmbeddedRoot);
    root_guard(frame, [&] { body(body_context); });
    if (exit_status_word() != 0) {
      returned = false;
      *status = exit_status_word();
    }
  } catch (const ThreadEnded& e) {
    returned = false;
    *status = e.status;
  }
  exit_status_word() = saved_status;
  platform::console_flush();
  platform::set_end_thread_hook(nullptr);
  platform::console_set_capture(nullptr);
  if (!captured.empty()) sink(sink_context, captured);
  reset_exception_state();
  return returned;
}

}  // namespace korva
