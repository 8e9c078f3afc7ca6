// Method frames, raising and unwinding.
//
// Every method of the language (application methods, KORVA$ library methods, KORVA_RUN$ runtime
// methods) has a static descriptor: its exact upper-case name, its stack-word count and flags.
// On entry a method pushes a frame record on the per-thread shadow stack (MethodFrame, RAII) and
// pops it when left by any path. The propagation walks this stack, never the machine stack.
//
// raise_exception decides first:
//   - a fault, or an error with no general-handler method between the raising frame and ROOT,
//     is reported and ends the thread there; no exit path runs;
//   - otherwise it throws `Unwinding`; every frame with an exit path of its own (safe methods,
//     the catch method, sequences that own a private record) runs it as the exception passes,
//     through `guarded`; string locals are released by their destructors. ROOT catches what
//     reaches it (`root_guard`), writes the report and returns normally.
// Exit paths that can raise run inside a catch handler, never in a destructor.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "runtime/core/strings/string_value.h"

namespace korva {

// ---- identities ----------------------------------------------------------------------------

// Below 65536: a runtime code. Otherwise the address of a message slot; bit 0 set = fault.
using ExceptionId = std::uint32_t;
inline constexpr ExceptionId kNoMessageFault = 0xFFFFFFFFu;  // empty message, a fault

enum MethodFlag : std::uint8_t {
  kRootMethod = 1,
  kGeneralHandler = 2,  // one of the five methods that let errors unwind
  kSafeMethod = 4,
  kCatchMethod = 8,
};

// A method's static descriptor. Declare as `constinit MethodDescriptor` (namespace scope).
struct MethodDescriptor {
  const char* name;  // exactly as the source spells it, upper case
  std::uint8_t stack_words;
  std::uint8_t flags;
  Str cached_name{};  // the name as a static string value, made on first use

  constexpr MethodDescriptor(const char* n, std::uint8_t words, std::uint8_t f = 0)
      : name(n), stack_words(words), flags(f) {}
  Str name_value();
};

// One record of the shadow stack.
struct Frame {
  MethodDescriptor* method;  // null for a nameless (native) frame
  Frame* caller;
};

namespace detail {
extern constinit thread_local Frame* tl_top;
}

// Pushes the method's frame for the lifetime of the object.
class MethodFrame {
 public:
  // The fences keep the push and the pop where they stand: a processor fault inside the method
  // reaches the signal handler, which must find this frame on top (a plain store could be
  // dropped or moved by the compiler, since nothing in between reads it).
  explicit MethodFrame(MethodDescriptor& d) : f_{&d, detail::tl_top} {
    detail::tl_top = &f_;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  ~MethodFrame() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    detail::tl_top = f_.caller;
  }
  MethodFrame(const MethodFrame&) = delete;
  MethodFrame& operator=(const MethodFrame&) = delete;
  Frame* frame() { return &f_; }
  MethodDescriptor& method() { return *f_.method; }

 private:
  Frame f_;
};

inline Frame* top_frame() { return detail::tl_top; }
// Makes `frame` the top of the shadow stack again after the machine state of the frames above it
// was abandoned (a long jump out of a fault): their records are gone with their stack.
inline void restore_top_frame(Frame* frame) { detail::tl_top = frame; }

// The one C++ exception type of the propagation. It carries nothing: the exception state holds
// the current exception.
struct Unwinding {};

// ---- raising ------------------------------------------------------------------------------------

// The `line` of a raise is the source line number that the report shows after " @ " (and that a
// handler receives): the line of the raising method in the system's own sources, fixed for each
// raise site, not a line of the C++ file that implements it. Each file names its raise sites'
// lines as constants (kLine...); kNoSourceLine (0) reports no line.
inline constexpr std::int32_t kNoSourceLine = 0;

// Raised by the method whose frame is on top of the shadow stack. Never returns.
[[noreturn]] void raise_exception(ExceptionId id, Str text, std::int32_t line);
// Raised by `method` as the innermost frame, for leaf methods that push no frame of their own.
[[noreturn]] void raise_from(MethodDescriptor& method, ExceptionId id, Str text, std::int32_t line);
// Raised by a native routine: the raising frame has no name and the line is 0.
[[noreturn]] void raise_native(ExceptionId id, Str text = Str());
// Kind 4 (runtime code 36) as if the method on top of the stack had raised it.
[[noreturn]] void raise_out_of_memory();
// Raises exception kind k (2..22) with runtime code 32 + k, line 0 and `text` (the system fault
// path of the process guard uses it).
[[noreturn]] void raise_kind(std::uint8_t kind, Str text);

// In an exit path: the fault flag (0 while an error propagates).
std::uint32_t current_fault_flag();
// Catch entry: first entry sets the in-catch flag and returns; re-entry raises kind 3.
void enter_catch(std::int32_t line);
// Safe check: raises kind 2 with the current id and text. Never returns.
[[noreturn]] void leave_safe_method(std::int32_t line);
// The safe check of a safe method's exit path.
inline void safe_check() {
  if (current_fault_flag() == 0) leave_safe_method(0);
}

namespace detail {
void exit_path_begin(Frame* frame);
void frame_left();
void root_report();
}  // namespace detail

// Runs `body` in the frame; when an error unwinds through it, runs `exit_path` (the frame's
// releases plus, for safe methods, safe_check(); for the catch method, its catch) and lets the
// exception go on. An exception raised inside the exit path that reaches this frame again runs
// the exit path again (that is how a catch re-entry becomes kind 3). Always inlined: the guard
// costs nothing on the way through, and its body is built with its caller's instruction set.
template <class Body, class Exit>
__attribute__((always_inline)) inline decltype(auto) guarded(MethodFrame& frame, Body&& body,
                                                             Exit&& exit_path) {
  try {
    return std::forward<Body>(body)();
  } catch (const Unwinding&) {
    detail::exit_path_begin(frame.frame());
    for (;;) {
      try {
        exit_path();
        break;
      } catch (const Unwinding&) {
        detail::exit_path_begin(frame.frame());
      }
    }
    detail::frame_left();
    throw;
  }
}

// The root method's guard: an error that unwinds out of `body` is reported here and ROOT then
// returns normally.
template <class Body>
void root_guard(MethodFrame& frame, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const Unwinding&) {
    detail::exit_path_begin(frame.frame());
    detail::frame_left();
    detail::root_report();
  }
}

// ---- the report handlers --------------------------------------------------------------------

// The first handler records an exception (and reports a fault, ending the thread); the last
// handler writes a report. They print through the streams and forms, which sit above this
// layer, so the runtime's start-up installs them here; `last_method` is the last handler's
// descriptor (a raise from inside it ends the thread without a report).
struct ReportHandlers {
  std::uint32_t (*first)(Str message, Str text, Str method_name, std::int32_t line,
                         std::uint32_t kind);
  void (*last)(Str message, Str text, Str method_name, std::int32_t line, std::uint8_t kind);
  MethodDescriptor* last_method;
};
void set_report_handlers(const ReportHandlers& handlers);

// ---- the per-thread exception state ------------------------------------------------------------

struct SavedException;

struct ExceptionState {
  std::uint32_t previous_kind;
  std::int32_t previous_line;
  Str previous_method_name;
  Str previous_text;
  Str previous_message;
  SavedException* saved;
  std::uint32_t second_flag;
  std::uint32_t in_catch;
  std::uint32_t user_word;
  Str text;  // owned private copy
  Str message;
  Str method_name;
  std::uint32_t fault_flag;
  std::uint32_t kind;
  MethodDescriptor* exit_path_method;
  MethodDescriptor* previous_exit_path_method;
  std::int32_t line;
  ExceptionId id;
  MethodDescriptor* raising_method;
};

ExceptionState& exception_state();
// Clears the state of this thread (tests run many exceptions in one process).
void reset_exception_state();

// Status with which the thread ends for an exception reported without unwinding.
std::int32_t exit_status_for(ExceptionId id);

// The process-wide exit status word: 0 at start; the entry routine ends the process with it.
// An error reported at the root after unwinding sets it to that error's status.
std::int32_t& exit_status_word();

}  // namespace korva
