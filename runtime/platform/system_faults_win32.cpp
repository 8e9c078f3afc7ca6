// System faults on Windows: a vectored exception handler describes the exception as the same
// records the POSIX guard builds and moves the faulting thread to a fault entry, which dumps and
// classifies it (system_fault_filter) and goes on in the guard's continuation.
//
// Invariants:
//   - The handler is installed only while run_guarded runs its body, and acts only on exceptions
//     of the guarded thread. Codes below 0x80000000 (informational: debug prints, thread names),
//     the C++ throws of g++ (0x20474343) and the unwinder's own codes are passed on untouched.
//   - The handler itself only copies the record and the registers and changes the context: after
//     a stack overflow it runs on the exhausted stack, where real work ends the process. The
//     fault entry runs on a spare stack after a stack overflow and just below the faulting
//     frame otherwise, as if the faulting instruction had called it, so an exception raised
//     from it unwinds through the faulting frame.
//   - After a stack overflow the thread's recorded stack bounds are widened to cover the spare
//     stack, so the system's unwinder accepts the frames that live there.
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
  if (code < 0x80000000u || code == kGccCppThrow) return true;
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

LONG CALLBACK on_exception(EXCEPTION_POINTERS* ep) {
  const EXCEPTION_RECORD& er = *ep->ExceptionRecord;
  if (GetCurrentThreadId() != g_thread || passed_on(er.ExceptionCode))
    return EXCEPTION_CONTINUE_SEARCH;
  CONTEXT& c = *ep->ContextRecord;
  describe(er, c);
  std::uintptr_t sp = g_overflow && g_spare_stack
                          ? reinterpret_cast<std::uintptr_t>(g_spare_stack) + kSpareStackSize
                          : static_cast<std::uintptr_t>(c.Rsp);
  // The entry sees its return address at a stack pointer that is 8 off a 16-byte boundary, and
  // the 32 bytes above it as its home area (inside the faulting frame's own outgoing area).
  sp &= ~std::uintptr_t(15);
  korva_win32_fault_ip = c.Rip;
  c.Rsp = sp;
  c.Rip = reinterpret_cast<std::uintptr_t>(&korva_win32_fault_trampoline);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

std::uint32_t run_guarded(void (*body)(void*), void* arg, FaultContinuation continue_at) {
  g_continuation = continue_at;
  g_thread = GetCurrentThreadId();
  if (!g_spare_stack)
    g_spare_stack =
        VirtualAlloc(nullptr, kSpareStackSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  g_handler = AddVectoredExceptionHandler(1, on_exception);
  std::uint32_t code;
  if (__builtin_setjmp(g_jump) == 0)
    code = run_catching(body, arg, continue_at);
  else
    code = g_guard_code;
  if (g_handler) RemoveVectoredExceptionHandler(g_handler);
  g_handler = nullptr;
  g_thread = 0;
  return code;
}

// ---- for tests only ---------------------------------------------------------------------------

const ExceptionRecord& last_described_signal() { return g_record; }

}  // namespace korva::platform
