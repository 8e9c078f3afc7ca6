#include "tests/support/capture.h"

#include "runtime/exceptions/exceptions.h"
#include "runtime/platform/console.h"
#include "runtime/strings/hunk.h"

namespace korva::test {

namespace {
struct ThreadEnded {
  std::int32_t status;
};
[[noreturn]] void throw_thread_ended(std::int32_t status) { throw ThreadEnded{status}; }
}  // namespace

Outcome run_captured(const std::function<void()>& fn) {
  Outcome o;
  platform::console_set_capture(&o.out);
  platform::set_end_thread_hook(throw_thread_ended);
  try {
    fn();
  } catch (const ThreadEnded& e) {
    o.ended = true;
    o.status = e.status;
  }
  platform::console_flush();
  platform::console_set_capture(nullptr);
  reset_exception_state();
  return o;
}

std::string text(Str s) {
  std::uint8_t scratch[3];
  return std::string(view(s, scratch));
}

Str make(const std::string& s) {
  return korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size()));
}

}  // namespace korva::test
