// Bringing the runtime up and down (startup.h), and the runtime module's own hooks: the trace
// module's two strings and the module hook that finalises the hunk and trace modules in turn.
#include "runtime/lifecycle/startup.h"

#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream_read.h"
#include "runtime/lifecycle/report.h"
#include "runtime/platform/address_space.h"
#include "runtime/platform/console.h"
#include "runtime/core/strings/hunk.h"

namespace korva {

platform::CriticalSection g_spare_lock;

void runtime_startup() {
  set_report_handlers({&korva_run::first_handler, &korva_run::last_handler,
                       &korva_run::kLastHandler});
  space::init();
  platform::console_startup();
  StaticString::layout_all();
  msg::layout_tables();
  platform::lock_create(&g_hunk_lock);
  platform::lock_create(&g_spare_lock);
  platform::lock_create(&g_line_buffer_lock);
}

void runtime_shutdown() {
  // Only the locks are undone here; run_process ends the process straight after, so the address
  // space and console stay up until then.
  platform::lock_delete(&g_hunk_lock);
  platform::lock_delete(&g_spare_lock);
  platform::lock_delete(&g_line_buffer_lock);
}

}  // namespace korva

namespace korva_run {

namespace {
korva::String g_trace_path;
korva::String g_trace_text;
constinit korva::MethodDescriptor kKorvaTrace{"KORVA_RUN$KORVA.TRACE", 1};
constinit korva::MethodDescriptor kKorvaRun{"KORVA_RUN$KORVA_RUN", 1};
}  // namespace

korva::String& trace_path() { return g_trace_path; }
korva::String& trace_text() { return g_trace_text; }

void korva_trace(std::uint8_t phase) {
  korva::MethodFrame frame(kKorvaTrace);
  // elaborate returns early for phase 0, so through run_process only phase 1 arrives here.
  if (phase == 0) return;
  g_trace_path.clear();
  g_trace_text.clear();
}

void korva_run_module(std::uint8_t phase) {
  korva::MethodFrame frame(kKorvaRun);
  if (phase == 0) return;
  korva_hunk(phase);
  korva_trace(phase);
}

}  // namespace korva_run
