// System faults: processor and operating-system exceptions turned into faults of the language.
//
// The entry routine runs elaboration and ROOT inside `run_guarded`. While the guard is in
// place, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGTRAP are caught on an alternate signal stack and
// described as the exception records of the platform the system was written for:
//
//   access violation   0xC0000005, parameters {0 read / 1 write, inaccessible address}; an
//                      address inside the 32-bit region is given as its offset, a host address
//                      below 64 KiB as itself, any other host address by its low 32 bits
//                      (0xFFFFFFFF when those fall below 64 KiB, so it still reads as "above")
//   stack overflow     0xC00000FD, parameters {1, the address}: a SIGSEGV/SIGBUS whose address
//                      lies in or just below the main thread's stack
//   division by zero   0xC0000094 (on 64-bit ARM, whose divide does not trap, the trap
//                      instruction of integer_divide, machine.h); the floating-point traps
//                      0xC000008C..0xC0000093
//   illegal opcode     0xC000001D (privileged 0xC0000096); breakpoint 0x80000003, single step
//                      0x80000004; misaligned bus access 0x80000002, other bus errors 0xC0000006
//   C++ exception      0xE06D7363, flags 1, no parameters, zero registers (no processor context
//                      survives the unwinding that brought it to the guard)
//
// `system_fault_filter` writes the dump through the console (so it stays in order with
// everything printed before), classifies the code and decides: -1 = continue at the guard's
// continuation (the signal handler rewrites the machine context so the faulting thread calls it;
// a stack overflow gets a spare stack for that call), 1 = run the guard's own handler
// (`run_guarded` then returns the exception code and the entry routine writes "Bam:"). Turning
// a fault into an exception of the language is the exceptions layer's (system_exceptions.h).
#pragma once

#include <cstdint>

namespace korva::platform {

struct ExceptionRecord {
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uint32_t address = 0;  // faulting instruction (low 32 bits)
  std::uint32_t parameter_count = 0;
  std::uint32_t parameters[15] = {};
};

// The processor context as the filter sees it: the low 32 bits of the registers of the
// faulting thread (rdi, rsi, rax, rbx, rcx, rdx, rbp, rip, rsp on x86-64; x0..x5, x29, pc, sp on
// 64-bit ARM; zero elsewhere),
// and, when the filter returns -1, the three values that raise_hardware_fault receives.
struct ProcessorContext {
  std::uint32_t edi = 0, esi = 0, eax = 0, ebx = 0, ecx = 0, edx = 0;
  std::uint32_t ebp = 0, eip = 0, esp = 0;
  std::uint8_t kind = 0;       // set for -1
  std::uint32_t address = 0;   // set for -1: the inaccessible address or 0
  std::uint32_t fault_ip = 0;  // set for -1: the faulting instruction
};

inline constexpr std::uint32_t kAccessViolation = 0xC0000005u;
inline constexpr std::uint32_t kStackOverflow = 0xC00000FDu;
inline constexpr std::uint32_t kIntegerDivideByZero = 0xC0000094u;
inline constexpr std::uint32_t kCppException = 0xE06D7363u;

inline constexpr int kContinueAtRaise = -1;
inline constexpr int kRunGuardHandler = 1;

// Writes the dump (every code but the access violation), the name line and the parameter lines,
// flushes the console and classifies the exception. Fills ctx.kind/address/fault_ip for -1.
int system_fault_filter(const ExceptionRecord& record, ProcessorContext& ctx);

// Name line of a code, or null for the access violation (which writes none).
const char* system_exception_name(std::uint32_t code);

// Where a faulting thread goes on when the filter returns -1, as if the faulting instruction had
// called it: the kind, the inaccessible address (or 0) and the faulting instruction. It must not
// return.
using FaultContinuation = void (*)(std::uint32_t kind, std::uint32_t address,
                                   std::uint64_t fault_ip);

// A C++ exception of another type escaped the guarded body: the filter sees it as kCppException
// (noncontinuable). Returns the code when the filter asks for the guard's handler; otherwise the
// thread goes on in `continue_at` and this does not return.
std::uint32_t cpp_exception_escaped(FaultContinuation continue_at);

// The 32-bit form of an inaccessible host address in an access violation's record (see the
// table at the top of this file).
std::uint32_t fault_address(std::uintptr_t address);

// Calls body(arg) and returns 0; a C++ exception that escapes it goes to cpp_exception_escaped,
// whose code this returns. Each platform's run_guarded calls it once its jump point is set.
std::uint32_t run_catching(void (*body)(void*), void* arg, FaultContinuation continue_at);

// Runs body(arg) under the guard: the handlers are installed before and removed after. Returns
// 0 when body returned, or the exception code when the filter asked for the guard's handler
// (the machine state of body is then abandoned, as a longjmp does). A fault the filter lets
// continue goes on in `continue_at`.
std::uint32_t run_guarded(void (*body)(void*), void* arg, FaultContinuation continue_at);

// Whether a 64-bit ARM load or store instruction writes memory, from its encoding: the access
// fault's read/write flag where the signal frame carries no syndrome record (qemu gives none).
bool aarch64_instruction_writes(std::uint32_t instruction);

// ---- for tests only ---------------------------------------------------------------------------

// The exception record the latest caught signal was described as (its read/write flag, address).
const ExceptionRecord& last_described_signal();

}  // namespace korva::platform
