// Raising and propagation.
//
// The propagation works on the per-thread exception state and the shadow stack of frames:
//   0. the nesting bound, before anything touches the new exception or the current one's text:
//      a raise past a few nested levels, or one made while the report is being written, ends
//      the thread at once with the new exception's status and no report;
//   1. record the exception (previous fields, id, kind, text, line);
//   2. name the raising method (the top frame, the frame given to raise_from, or none for a
//      native routine);
//   3. the first handler records it; a fault is reported there and ends the thread;
//   4. the text becomes a private copy of the state;
//   5. when no general-handler method is active between the raising frame and ROOT, the error
//      is reported at once and the thread ends with its status;
//   6. otherwise `Unwinding` is thrown and each guarded frame runs its exit path.
// Ownership: the state owns `text` (after step 4) and `previous_text`; messages and method names
// are static strings.
#include "runtime/core/exceptions/exceptions.h"

#include "runtime/core/exceptions/messages.h"
#include "runtime/core/exceptions/services.h"
#include "runtime/platform/console.h"
#include "runtime/platform/heap.h"
#include "runtime/platform/machine.h"

namespace korva {

namespace detail {
constinit thread_local Frame* tl_top = nullptr;
}

// Saved-exception record: an exception that was being handled when another method's exit path
// raised a new one.
struct SavedException {
  SavedException* next;
  MethodDescriptor* exit_path_method;
  std::uint32_t in_catch;
  Str previous_message;
  Str previous_text;  // owned
  Str previous_method_name;
  std::int32_t previous_line;
  std::uint32_t previous_kind;
};

namespace {

constinit ReportHandlers g_handlers{};
thread_local ExceptionState tl_state{};
thread_local bool tl_text_borrowed = false;  // `text` not yet copied (between steps 1 and 4)
// Raises that began while another raise of this thread was still being recorded or reported.
// Recording and reporting read the text and need a little memory (a copy of the text, the
// proper-case name); when that faults or fails, each attempt would raise again, so past a few
// levels the thread ends without a report.
thread_local int tl_depth = 0;
constexpr int kMaxNestedRaises = 8;
std::int32_t g_exit_status_word = 0;

void set_previous_text(ExceptionState& s, Str t) {
  string_release(s.previous_text);
  s.previous_text = string_copy(t);
}

void release_text(ExceptionState& s) {
  if (!tl_text_borrowed) string_release(s.text);
  s.text = Str();
  tl_text_borrowed = false;
}

// The new exception's text, borrowed from its raiser until own_text makes it the state's own.
void set_text(ExceptionState& s, Str text) {
  if (text.w == s.text.w) return;
  release_text(s);
  s.text = text;
  tl_text_borrowed = text.is_pointer();
}

void own_text(ExceptionState& s) {
  if (!tl_text_borrowed) return;
  s.text = string_copy(s.text);
  tl_text_borrowed = false;
}

// Step 1 of a raise: keep what the latest exception looked like. A text that is still borrowed
// belongs to a raise that never got as far as its own copy (reading it faulted, most likely),
// so it is not read again: the previous text stays empty.
void keep_previous(ExceptionState& s) {
  s.previous_kind = s.kind;
  s.previous_line = s.line;
  set_previous_text(s, tl_text_borrowed ? Str() : s.text);
}

[[noreturn]] void report_and_end(ExceptionState& s) {
  g_handlers.last(s.message, s.text, s.method_name, s.line, static_cast<std::uint8_t>(s.kind));
  platform::end_thread(exit_status_for(s.id));
}

// True while the report is being written: the last handler owns a frame from `frame` outward.
bool inside_report(const Frame* frame) {
  for (const Frame* f = frame; f; f = f->caller)
    if (f->method && f->method == g_handlers.last_method) return true;
  return false;
}

// Step 0 of every raise, before the exception's text or the current one's is touched. A raise
// made while the report is written ends the thread at once with its own status (the report is
// not begun again); so does a raise nested past the bound.
void begin_raise(ExceptionId id, const Frame* frame) {
  if (++tl_depth > kMaxNestedRaises || inside_report(frame))
    platform::end_thread(exit_status_for(id));
}

// Nonzero when a method of the general-handler table owns a frame from `frame` out to ROOT.
bool find_general_handler(Frame* frame) {
  bool previous_was_root = false;
  for (Frame* f = frame; f; f = f->caller) {
    if (previous_was_root) return false;
    if (f->method) {
      if (f->method->flags & kGeneralHandler) return true;
      previous_was_root = (f->method->flags & kRootMethod) != 0;
    }
  }
  return false;
}

// The propagation step, shared by every way of raising. `raiser` is the raising method (null
// for a native routine); `frame` the raising frame.
[[noreturn]] void propagate(ExceptionState& s, MethodDescriptor* raiser, Frame* frame,
                            bool all_ones) {
  s.previous_message = s.message;
  s.previous_method_name = s.method_name;
  s.message = msg::message_of(s.id, all_ones);

  if (s.id == rc::kProtectedMemory) {
    // Reported at once: no first handler, no frame walk, the method name is not looked up.
    own_text(s);
    report_and_end(s);
  }

  s.raising_method = raiser;
  s.method_name = raiser ? raiser->name_value() : Str();

  s.fault_flag = g_handlers.first(s.message, s.text, s.method_name, s.line, s.kind);

  own_text(s);

  if (!find_general_handler(frame)) report_and_end(s);

  // Nested exception: raised while an exit path runs.
  if (s.exit_path_method) {
    if (s.previous_kind != 0 && (s.fault_flag != 0 || s.raising_method != s.exit_path_method)) {
      s.kind = 22;
      report_and_end(s);
    }
    if (s.raising_method != s.exit_path_method) {
      Addr a = platform::heap_allocate(sizeof(SavedException));
      if (!a) raise_out_of_memory();
      auto* r = static_cast<SavedException*>(host(a));
      *r = SavedException{s.saved,         s.exit_path_method,
                          s.in_catch,      s.previous_message,
                          s.previous_text, s.previous_method_name,
                          s.previous_line, s.previous_kind};
      s.saved = r;
      s.previous_text = Str();  // moved into the record
      s.in_catch = 0;
    }
    s.exit_path_method = nullptr;
  }
  tl_depth = 0;
  throw Unwinding{};
}

[[noreturn]] void raise_impl(ExceptionId id, Str text, std::int32_t line, MethodDescriptor* raiser,
                             Frame* frame) {
  begin_raise(id, frame);
  ExceptionState& s = exception_state();
  keep_previous(s);
  bool all_ones = id == kNoMessageFault;
  if (id < 65536) {
    s.kind = 0;
    s.second_flag = 0;
    s.id = id;
  } else {
    s.kind = id & 1u;
    s.second_flag = (id >> 1) & 1u;
    s.id = id & ~3u;
  }
  set_text(s, text);
  s.line = line;
  propagate(s, raiser, frame, all_ones);
}

// Raise with the kind already chosen (safe check, catch re-entry, kinds of system faults).
[[noreturn]] void raise_with_kind(ExceptionState& s, std::uint32_t kind, std::int32_t line) {
  Frame* top = detail::tl_top;
  begin_raise(s.id, top);
  keep_previous(s);
  s.line = line;
  s.kind = kind;
  propagate(s, top ? top->method : nullptr, top, false);
}

}  // namespace

Str MethodDescriptor::name_value() {
  if (cached_name.empty()) cached_name = static_text(name);
  return cached_name;
}

void set_report_handlers(const ReportHandlers& handlers) { g_handlers = handlers; }

ExceptionState& exception_state() { return tl_state; }

void reset_exception_state() {
  ExceptionState& s = tl_state;
  release_text(s);
  string_release(s.previous_text);
  while (s.saved) {
    SavedException* r = s.saved;
    s.saved = r->next;
    string_release(r->previous_text);
    platform::heap_free(addr_of(r));
  }
  s = ExceptionState{};
  tl_depth = 0;
}

std::int32_t exit_status_for(ExceptionId id) {
  return id < 65536 ? static_cast<std::int32_t>(id) : -4;
}

std::int32_t& exit_status_word() { return g_exit_status_word; }

[[noreturn]] void raise_exception(ExceptionId id, Str text, std::int32_t line) {
  Frame* top = detail::tl_top;
  raise_impl(id, text, line, top ? top->method : nullptr, top);
}

[[noreturn]] void raise_from(MethodDescriptor& method, ExceptionId id, Str text,
                             std::int32_t line) {
  MethodFrame frame(method);
  raise_impl(id, text, line, &method, frame.frame());
}

[[noreturn]] void raise_native(ExceptionId id, Str text) {
  raise_impl(id, text, 0, nullptr, detail::tl_top);
}

[[noreturn]] void raise_kind(std::uint8_t kind, Str text) {
  Frame* top = detail::tl_top;
  begin_raise(32u + kind, top);
  ExceptionState& s = tl_state;
  keep_previous(s);
  s.id = 32u + kind;
  s.second_flag = 0;
  set_text(s, text);
  s.line = 0;
  s.kind = kind;
  propagate(s, top ? top->method : nullptr, top, false);
}

[[noreturn]] void raise_out_of_memory() { raise_kind(4, Str()); }

std::uint32_t current_fault_flag() { return tl_state.fault_flag; }

void enter_catch(std::int32_t line) {
  ExceptionState& s = tl_state;
  if (!s.in_catch) {
    s.in_catch = 1;
    return;
  }
  raise_with_kind(s, 3, line);
}

[[noreturn]] void leave_safe_method(std::int32_t line) { raise_with_kind(tl_state, 2, line); }

void set_user_word(std::uint32_t w) { tl_state.user_word = w; }
std::uint32_t get_user_word() { return tl_state.user_word; }
std::uint32_t take_user_word() {
  std::uint32_t w = tl_state.user_word;
  tl_state.user_word = 0;
  return w;
}

std::uint32_t program_message_count() { return msg::kProgramCount; }
std::uint32_t library_message_count() { return msg::kLibraryCount; }
std::uint32_t runtime_message_count() { return msg::kRuntimeCount; }

void set_fpu_control_word(std::uint16_t word) { platform::load_fpu_control_word(word); }

TakenException take_exception() {
  ExceptionState& s = tl_state;
  s.fault_flag = 0;
  own_text(s);
  TakenException t{s.message, s.text, s.method_name};
  s.text = Str();
  return t;
}

Str abandoned_method_name() {
  MethodDescriptor* m = tl_state.previous_exit_path_method;
  return m ? m->name_value() : Str();
}

void resume_after_catch() {
  ExceptionState& s = tl_state;
  if (SavedException* r = s.saved) {
    s.saved = r->next;
    string_release(s.previous_text);
    s.previous_message = r->previous_message;
    s.previous_text = r->previous_text;
    s.previous_method_name = r->previous_method_name;
    s.previous_line = r->previous_line;
    s.previous_kind = r->previous_kind;
    platform::heap_free(addr_of(r));
  }
  s.exit_path_method = nullptr;
  s.in_catch = 0;
}

namespace detail {

void exit_path_begin(Frame* frame) {
  ExceptionState& s = tl_state;
  s.previous_exit_path_method = s.exit_path_method;
  s.exit_path_method = frame->method;
  if (s.saved && s.saved->exit_path_method == frame->method) {
    SavedException* r = s.saved;
    s.saved = r->next;
    s.in_catch = r->in_catch;
    string_release(r->previous_text);
    release_text(s);
    platform::heap_free(addr_of(r));
  }
}

void frame_left() {
  ExceptionState& s = tl_state;
  s.second_flag = 0;
  s.in_catch = 0;
}

void root_report() {
  ExceptionState& s = tl_state;
  s.exit_path_method = nullptr;
  g_handlers.last(s.message, s.text, s.method_name, s.line, static_cast<std::uint8_t>(s.kind));
  // An error that reached the root is still a failure: the run ends with the status the same
  // error has when it is reported without unwinding.
  g_exit_status_word = exit_status_for(s.id);
}

}  // namespace detail

}  // namespace korva
