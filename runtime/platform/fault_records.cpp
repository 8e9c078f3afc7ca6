// The fault records' dump and classification, the same on every platform: the guard of each
// platform (system_faults_posix.cpp, system_faults_win32.cpp) describes what happened as an
// ExceptionRecord and a ProcessorContext and hands them to system_fault_filter.
//
// Invariants:
//   - The dump goes through the console buffer, so it follows everything printed before it, and
//     is flushed before the filter returns.
//   - Every code has one row of the table; a code without a row is an unknown machine check.
#include <cstdint>
#include <cstring>

#include "runtime/platform/address_space.h"
#include "runtime/platform/console.h"
#include "runtime/platform/system_faults.h"

namespace korva::platform {

namespace {

// ---- the dump -------------------------------------------------------------------------------

void put(const char* s) { console_write(s, std::strlen(s)); }

void put_hex8(std::uint32_t v) {
  char b[8];
  for (int i = 7; i >= 0; --i) {
    b[i] = "0123456789abcdef"[v & 15u];
    v >>= 4;
  }
  console_write(b, 8);
}

void put_decimal(std::uint32_t v) {
  char b[10];
  int n = 0;
  do {
    b[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  while (n) console_put_byte(static_cast<std::uint8_t>(b[--n]));
}

void line_hex(const char* label, std::uint32_t v) {
  put(label);
  put_hex8(v);
  console_put_byte('\n');
}

// ---- the classification table -----------------------------------------------------------------

inline constexpr std::uint8_t kHandler = 0xFF;    // run the guard's own handler
inline constexpr std::uint8_t kByAddress = 0xFE;  // the access violation
inline constexpr std::uint8_t kUnknownMachineCheck = 21;

struct CodeRow {
  std::uint32_t code;
  const char* name;
  std::uint8_t kind;
};

constexpr CodeRow kCodes[] = {
    {0x00000000u, "STATUS_WAIT_0", 21},
    {0x00000080u, "STATUS_ABANDONED_WAIT_0", 21},
    {0x000000C0u, "STATUS_USER_APC", 21},
    {0x00000102u, "STATUS_TIMEOUT", 21},
    {0x00000103u, "STATUS_PENDING", 21},
    {0x40000005u, "STATUS_SEGMENT_NOTIFICATION", 21},
    {0x80000001u, "STATUS_GUARD_PAGE_VIOLATION", 10},
    {0x80000002u, "STATUS_DATATYPE_MISALIGNMENT", 21},
    {0x80000003u, "STATUS_BREAKPOINT", 21},
    {0x80000004u, "STATUS_SINGLE_STEP", 21},
    {kAccessViolation, nullptr, kByAddress},
    {0xC0000006u, "STATUS_IN_PAGE_ERROR", 21},
    {0xC0000008u, "STATUS_INVALID_HANDLE", 21},
    {0xC0000017u, "STATUS_NO_MEMORY", 4},
    {0xC000001Du, "STATUS_ILLEGAL_INSTRUCTION", 21},
    {0xC0000025u, "STATUS_NONCONTINUABLE_EXCEPTION", kHandler},
    {0xC0000026u, "STATUS_INVALID_DISPOSITION", 21},
    {0xC000008Cu, "STATUS_ARRAY_BOUNDS_EXCEEDED", 21},
    {0xC000008Du, "STATUS_FLOAT_DENORMAL_OPERAND", 17},
    {0xC000008Eu, "STATUS_FLOAT_DIVIDE_BY_ZERO", 13},
    {0xC000008Fu, "STATUS_FLOAT_INEXACT_RESULT", 16},
    {0xC0000090u, "STATUS_FLOAT_INVALID_OPERATION", 17},
    {0xC0000091u, "STATUS_FLOAT_OVERFLOW", 15},
    {0xC0000092u, "STATUS_FLOAT_STACK_CHECK", 17},
    {0xC0000093u, "STATUS_FLOAT_UNDERFLOW", 14},
    {kIntegerDivideByZero, "STATUS_INTEGER_DIVIDE_BY_ZERO", 12},
    {0xC0000095u, "STATUS_INTEGER_OVERFLOW", 21},
    {0xC0000096u, "STATUS_PRIVILEGED_INSTRUCTION", 21},
    {kStackOverflow, "STATUS_STACK_OVERFLOW", 5},
    {0xC000013Au, "STATUS_CONTROL_C_EXIT", 21},
    {0xC00002B4u, "STATUS_FLOAT_MULTIPLE_FAULTS", 17},
    {0xC00002B5u, "STATUS_FLOAT_MULTIPLE_TRAPS", 17},
    {kCppException, "msc:  Unhandled exception.", kHandler},
};

const CodeRow* find_code(std::uint32_t code) {
  for (const CodeRow& r : kCodes)
    if (r.code == code) return &r;
  return nullptr;
}

}  // namespace

const char* system_exception_name(std::uint32_t code) {
  if (code == kAccessViolation) return nullptr;
  const CodeRow* r = find_code(code);
  return r ? r->name : "Unknown machine check.";
}

// Pairs, exclusives and vector structures have the L bit (22); compare-and-swap is an exclusive
// that writes; the register forms write when opc (23:22) is 00, or for a 128-bit vector store
// (size 00, V, opc 10); the atomic read-modify-write forms write, but for LDAPR.
bool aarch64_instruction_writes(std::uint32_t insn) {
  if ((insn & 0x0A000000u) != 0x08000000u) return false;  // not a load or store
  const bool load_bit = (insn >> 22) & 1u;
  if ((insn & 0x3F000000u) == 0x08000000u) {  // exclusive, acquire/release, compare-and-swap
    if (((insn >> 23) & 1u) && ((insn >> 21) & 1u)) return true;
    return !load_bit;
  }
  if ((insn & 0xBE000000u) == 0x0C000000u) return !load_bit;  // vector structures
  if ((insn & 0x3A000000u) == 0x28000000u) return !load_bit;  // pairs
  if ((insn & 0x3B000000u) == 0x18000000u) return false;      // literal
  if ((insn & 0x3A000000u) == 0x38000000u) {                  // register forms
    if (((insn >> 24) & 1u) == 0 && ((insn >> 21) & 1u) == 1 && ((insn >> 10) & 3u) == 0)
      return !(((insn >> 15) & 1u) == 1 && ((insn >> 12) & 7u) == 4);  // atomics; LDAPR reads
    const std::uint32_t opc = (insn >> 22) & 3u, size = insn >> 30;
    const bool vector = (insn >> 26) & 1u;
    return opc == 0 || (vector && size == 0 && opc == 2);
  }
  return false;
}

int system_fault_filter(const ExceptionRecord& record, ProcessorContext& ctx) {
  std::uint8_t kind = kUnknownMachineCheck;
  std::uint32_t address = 0;
  const CodeRow* row = find_code(record.code);
  if (record.code != kAccessViolation) {
    line_hex("ExceptionCode    = ", record.code);
    line_hex("ExceptionFlags   = ", record.flags);
    line_hex("ExceptionAddress = ", record.address);
    line_hex("NumberParameters = ", record.parameter_count);
    console_put_byte('\n');
    line_hex("Edi = ", ctx.edi);
    line_hex("Esi = ", ctx.esi);
    line_hex("Eax = ", ctx.eax);
    line_hex("Ebx = ", ctx.ebx);
    line_hex("Ecx = ", ctx.ecx);
    line_hex("Edx = ", ctx.edx);
    console_put_byte('\n');
    line_hex("Ebp = ", ctx.ebp);
    line_hex("Eip = ", ctx.eip);
    line_hex("Esp = ", ctx.esp);
    console_put_byte('\n');
    put(system_exception_name(record.code));
    console_put_byte('\n');
    if (row) kind = row->kind;
    std::uint32_t n = record.parameter_count < 15 ? record.parameter_count : 15;
    for (std::uint32_t i = 0; i < n; ++i) {
      put("ExceptionInformation[");
      put_decimal(i);
      put("] = ");
      put_hex8(record.parameters[i]);
      console_put_byte('\n');
    }
  } else {
    address = record.parameter_count >= 2 ? record.parameters[1] : 0;
    kind = address == 0 ? 8 : (address < 0x10000u ? 9 : 10);
  }
  console_flush();
  if (kind == kHandler) return kRunGuardHandler;
  ctx.kind = kind;
  ctx.address = address;
  ctx.fault_ip = record.address;
  return kContinueAtRaise;
}

std::uint32_t fault_address(std::uintptr_t a) {
  if (space::initialised() && space::contains(reinterpret_cast<void*>(a)))
    return addr_of(reinterpret_cast<void*>(a));
  if (a < 0x10000u) return static_cast<std::uint32_t>(a);
  std::uint32_t low = static_cast<std::uint32_t>(a);
  return low < 0x10000u ? 0xFFFFFFFFu : low;
}

std::uint32_t run_catching(void (*body)(void*), void* arg, FaultContinuation continue_at) {
  try {
    body(arg);
  } catch (...) {
    return cpp_exception_escaped(continue_at);
  }
  return 0;
}

std::uint32_t cpp_exception_escaped(FaultContinuation continue_at) {
  ExceptionRecord rec;
  rec.code = kCppException;
  rec.flags = 1;  // noncontinuable
  ProcessorContext ctx;
  if (system_fault_filter(rec, ctx) == kRunGuardHandler) return rec.code;
  continue_at(ctx.kind, ctx.address, ctx.fault_ip);
  __builtin_unreachable();
}

}  // namespace korva::platform
