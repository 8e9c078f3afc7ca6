// System faults on Windows: the guard is a frame of the guarded call with an exception handler
// of its own (korva_win32_guarded_call below, with its unwind data), so the system asks it only
// about exceptions that every frame inside it passed on. It describes the exception as the same
// records the POSIX guard builds and moves the faulting thread to a fault entry, which dumps and
// classifies it (system_fault_filter) and goes on in the guard's continuation.
//
// Invariants:
//   - An exception that a handler inside the guarded call takes (a __try/__except of a system
//     library, the debug-output exception of OutputDebugString, a thread-naming exception, a C++
//     exception of another runtime that its own code catches) never reaches the guard. The C++
//     throws of g++ (0x20474343) and the unwinder's own codes are passed on untouched: a throw
//     that leaves the body is caught by run_catching.
//   - The one exception taken first, by a vectored handler, is the guarded thread's stack
//     overflow: the system's search for a frame handler needs stack that an exhausted stack no
//     longer has (Wine then ends the process), so no handler inside the guard can take it.
//   - The handlers themselves only copy the record and the registers and change the context:
//     after a stack overflow they run on the exhausted stack, where real work ends the process.
//     The fault entry runs on a spare stack after a stack overflow and just below the faulting
//     frame otherwise, as if the faulting instruction had called it, so an exception raised
//     from it unwinds through the faulting frame. The thread never goes back to where the
//     exception was raised, so a noncontinuable exception is redirected as any other.
//   - After a stack overflow the thread's recorded stack bounds are widened to cover the spare
//     stack, so the system's unwinder accepts the frames that live there.
//   - The guard is not re-entrant: one guarded call at a time, on one thread. What it needs
//     (the guarded thread, the continuation, the jump buffer, what the handler saw, the spare
//     stack and the GuardedRun, which is static so that it holds its value across the
//     __builtin_longjmp back into run_guarded) lives in this file's globals, and a second
//     run_guarded, nested in a body or on another thread, would take them over. The runtime
//     calls it from the process's entry routine (run_process), around the whole run.
//   - The fault entry is entered as if called: its return address (the faulting instruction)
//     sits 8 bytes below the faulting stack pointer rounded down to 16, and the calling
//     convention would give it the 32 bytes above that as its home area. Those bytes are the
//     faulting frame's: in a function that calls others they are its outgoing area, scratch
//     between its calls, but a leaf function need have none, and there they can hold its own
//     saved registers or return address, which an unwind through the frame reads. So the entry
//     must not write its home area: it takes no arguments (a home area is where a function may
//     spill its register arguments) and is compiled as a plain C++ function that keeps its own
//     data in the frame it allocates below.
#include "runtime/platform/system_faults.h"

#include <windows.h>

#include <cstdint>

namespace korva::platform {

namespace {

constexpr DWORD kGccCppThrow = 0x20474343u;
constexpr DWORD kUnwindCodes[] = {0x80000026u /* long jump */, 0x80000029u /* consolidate */,
                                  0xC0000027u /* unwind */};

constexpr std::size_t kSpareStackSize = 4 * 1024 * 1024;

PVOID g_handler = nullptr;
DWORD g_thread = 0;
void* g_spare_stack = nullptr;
FaultContinuation g_continuation = nullptr;
void* g_jump[5];  // __builtin_setjmp's buffer: the guard's own handler goes back there
volatile std::uint32_t g_guard_code = 0;

// What the handler saw, for the fault entry.
ExceptionRecord g_record;
ProcessorContext g_context;
bool g_overflow = false;

bool passed_on(DWORD code) {
  if (code == kGccCppThrow) return true;
  for (DWORD c : kUnwindCodes)
    if (code == c) return true;
  return false;
}

void describe(const EXCEPTION_RECORD& er, const CONTEXT& c) {
  g_record = ExceptionRecord{};
  g_context = ProcessorContext{};
  g_context.edi = static_cast<std::uint32_t>(c.Rdi);
  g_context.esi = static_cast<std::uint32_t>(c.Rsi);
  g_context.eax = static_cast<std::uint32_t>(c.Rax);
  g_context.ebx = static_cast<std::uint32_t>(c.Rbx);
  g_context.ecx = static_cast<std::uint32_t>(c.Rcx);
  g_context.edx = static_cast<std::uint32_t>(c.Rdx);
  g_context.ebp = static_cast<std::uint32_t>(c.Rbp);
  g_context.eip = static_cast<std::uint32_t>(c.Rip);
  g_context.esp = static_cast<std::uint32_t>(c.Rsp);
  g_record.code = er.ExceptionCode;
  g_record.address =
      static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(er.ExceptionAddress));
  g_overflow = er.ExceptionCode == kStackOverflow;
  switch (er.ExceptionCode) {
    case kAccessViolation:
    case kStackOverflow: {
      // An overflow's record may carry no address: the stack pointer is where it ran out.
      std::uintptr_t where = er.NumberParameters >= 2 ? er.ExceptionInformation[1] : c.Rsp;
      g_record.parameter_count = 2;
      g_record.parameters[0] = g_overflow || er.ExceptionInformation[0] == 1 ? 1 : 0;
      g_record.parameters[1] = fault_address(where);
      break;
    }
    default:
      // The processor's own faults carry no parameters, as on the POSIX side; anything raised
      // in software keeps what it was given.
      if (er.ExceptionCode >= 0xC0000000u && er.ExceptionCode < 0xC0000100u) break;
      g_record.flags = er.ExceptionFlags;
      g_record.parameter_count = er.NumberParameters < 15 ? er.NumberParameters : 15;
      for (std::uint32_t i = 0; i < g_record.parameter_count; ++i)
        g_record.parameters[i] = static_cast<std::uint32_t>(er.ExceptionInformation[i]);
      break;
  }
}

[[noreturn]] void guard_return() { __builtin_longjmp(g_jump, 1); }

void widen_stack_bounds() {
  auto* tib = reinterpret_cast<NT_TIB*>(NtCurrentTeb());
  auto* low = static_cast<char*>(g_spare_stack);
  char* high = low + kSpareStackSize;
  if (low < static_cast<char*>(tib->StackLimit)) tib->StackLimit = low;
  if (high > static_cast<char*>(tib->StackBase)) tib->StackBase = high;
}

}  // namespace

// Where the handler sends the faulting thread, through the trampoline below.
extern "C" [[noreturn]] void korva_win32_fault_entry() {
  if (g_overflow && g_spare_stack) widen_stack_bounds();
  if (system_fault_filter(g_record, g_context) == kRunGuardHandler) {
    g_guard_code = g_record.code;
    guard_return();
  }
  g_continuation(g_context.kind, g_context.address, g_context.fault_ip);
  __builtin_unreachable();
}

extern "C" std::uint64_t korva_win32_fault_ip = 0;

// Pushes the faulting instruction as a return address and enters the fault entry, so the entry
// looks called from the faulting frame.
__asm__(
    ".text\n"
    ".globl korva_win32_fault_trampoline\n"
    "korva_win32_fault_trampoline:\n"
    "  pushq korva_win32_fault_ip(%rip)\n"
    "  jmp korva_win32_fault_entry\n");
extern "C" void korva_win32_fault_trampoline();

namespace {

// Sends the thread to the fault entry with what it saw; the thread goes on there.
void redirect(EXCEPTION_RECORD& er, CONTEXT& c) {
  describe(er, c);
  std::uintptr_t sp = g_overflow && g_spare_stack
                          ? reinterpret_cast<std::uintptr_t>(g_spare_stack) + kSpareStackSize
                          : static_cast<std::uintptr_t>(c.Rsp);
  // The entry sees its return address at a stack pointer that is 8 off a 16-byte boundary, and
  // the 32 bytes above it as its home area: the faulting frame's outgoing area where it has one
  // (see the invariants at the top for a leaf function, which need not).
  sp &= ~std::uintptr_t(15);
  korva_win32_fault_ip = c.Rip;
  c.Rsp = sp;
  c.Rip = reinterpret_cast<std::uintptr_t>(&korva_win32_fault_trampoline);
  er.ExceptionFlags &= ~static_cast<DWORD>(EXCEPTION_NONCONTINUABLE);
}

LONG CALLBACK on_stack_overflow(EXCEPTION_POINTERS* ep) {
  if (GetCurrentThreadId() != g_thread || ep->ExceptionRecord->ExceptionCode != kStackOverflow)
    return EXCEPTION_CONTINUE_SEARCH;
  redirect(*ep->ExceptionRecord, *ep->ContextRecord);
  return EXCEPTION_CONTINUE_EXECUTION;
}

struct GuardedRun {
  void (*body)(void*);
  void* arg;
  FaultContinuation continue_at;
  std::uint32_t code;
};

void run_body(void* p) {
  auto* run = static_cast<GuardedRun*>(p);
  run->code = run_catching(run->body, run->arg, run->continue_at);
}

}  // namespace

// The guard's frame handler: asked, in the system's search for a handler, about an exception
// that no frame inside the guarded call took; during an unwind it has nothing to do.
extern "C" EXCEPTION_DISPOSITION korva_win32_guard_handler(EXCEPTION_RECORD* er, void*, CONTEXT* c,
                                                           void*) {
  if ((er->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) ||
      passed_on(er->ExceptionCode))
    return ExceptionContinueSearch;
  redirect(*er, *c);
  return ExceptionContinueExecution;
}

// korva_win32_guarded_call(fn, arg) calls fn(arg) in a frame whose unwind data names
// korva_win32_guard_handler as its exception handler.
__asm__(
    ".text\n"
    ".globl korva_win32_guarded_call\n"
    ".def korva_win32_guarded_call; .scl 2; .type 32; .endef\n"
    ".seh_proc korva_win32_guarded_call\n"
    "korva_win32_guarded_call:\n"
    "  pushq %rbp\n"
    "  .seh_pushreg %rbp\n"
    "  movq %rsp, %rbp\n"
    "  .seh_setframe %rbp, 0\n"
    "  subq $32, %rsp\n"
    "  .seh_stackalloc 32\n"
    "  .seh_endprologue\n"
    "  .seh_handler korva_win32_guard_handler, @except\n"
    "  movq %rcx, %rax\n"
    "  movq %rdx, %rcx\n"
    "  call *%rax\n"
    "  nop\n"
    "  movq %rbp, %rsp\n"
    "  popq %rbp\n"
    "  ret\n"
    ".seh_endproc\n");
extern "C" void korva_win32_guarded_call(void (*fn)(void*), void* arg);

std::uint32_t run_guarded(void (*body)(void*), void* arg, FaultContinuation continue_at) {
  g_continuation = continue_at;
  g_thread = GetCurrentThreadId();
  if (!g_spare_stack)
    g_spare_stack =
        VirtualAlloc(nullptr, kSpareStackSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  g_handler = AddVectoredExceptionHandler(1, on_stack_overflow);
  static GuardedRun run;
  run = GuardedRun{body, arg, continue_at, 0};
  std::uint32_t code;
  if (__builtin_setjmp(g_jump) == 0) {
    korva_win32_guarded_call(run_body, &run);
    code = run.code;
  } else {
    code = g_guard_code;
  }
  if (g_handler) RemoveVectoredExceptionHandler(g_handler);
  g_handler = nullptr;
  g_thread = 0;
  return code;
}

// ---- for tests only ---------------------------------------------------------------------------

const ExceptionRecord& last_described_signal() { return g_record; }

}  // namespace korva::platform
