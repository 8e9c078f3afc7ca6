// The system fault filter: the dump, the classification and the decision, seen through the
// captured console; and the guard's handling of an escaping C++ exception.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/exceptions/system_exceptions.h"
#include "tests/support/capture.h"

namespace korva::platform {
namespace {

// Feeds hand-made exception records to the fault filter and bodies to the guard, then compares the
// captured console text with the exact text expected. The filter cases go through one helper,
// which gathers the output, the returned decision and the processor context as the filter left it.
// The guard cases call run_guarded directly and look at the code it returns. The last case takes
// the reporting path that ends the run instead of returning.
struct Filtered {
  std::string out;
  int decision;
  ProcessorContext ctx;
};

// The context is taken by value, so the filter writes kind, address and fault_ip into this local
// copy, which is stored only after the captured call. The lambda sets f.decision by reference; f{}
// keeps it at zero should the body end early, which the check on o.ended reports.
Filtered filter(const ExceptionRecord& rec, ProcessorContext ctx = {}) {
  Filtered f{};
  auto o = test::run_captured([&] { f.decision = system_fault_filter(rec, ctx); });
  EXPECT_FALSE(o.ended);
  f.out = o.out;
  f.ctx = ctx;
  return f;
}

TEST(SystemFaultFilter, IntegerDivideByZeroWritesTheWholeDump) {
  ExceptionRecord rec;
  rec.code = 0xC0000094u;
  rec.flags = 0;
  rec.address = 0x401A2Bu;
  rec.parameter_count = 2;
  // Two parameters with different values show that they are printed in order, after the status
  // name.
  rec.parameters[0] = 0xABCDEFu;
  rec.parameters[1] = 7;
  ProcessorContext ctx;
  ctx.edi = 1, ctx.esi = 2, ctx.eax = 0xDEADBEEFu, ctx.ebx = 4, ctx.ecx = 5, ctx.edx = 6;
  ctx.ebp = 0x10, ctx.eip = 0x401A2Bu, ctx.esp = 0xFFF0u;
  Filtered f = filter(rec, ctx);
  EXPECT_EQ(f.out,
            "ExceptionCode    = c0000094\n"
            "ExceptionFlags   = 00000000\n"
            "ExceptionAddress = 00401a2b\n"
            "NumberParameters = 00000002\n"
            "\n"
            "Edi = 00000001\n"
            "Esi = 00000002\n"
            "Eax = deadbeef\n"
            "Ebx = 00000004\n"
            "Ecx = 00000005\n"
            "Edx = 00000006\n"
            "\n"
            "Ebp = 00000010\n"
            "Eip = 00401a2b\n"
            "Esp = 0000fff0\n"
            "\n"
            "STATUS_INTEGER_DIVIDE_BY_ZERO\n"
            "ExceptionInformation[0] = 00abcdef\n"
            "ExceptionInformation[1] = 00000007\n");
  EXPECT_EQ(f.decision, kContinueAtRaise);
  EXPECT_EQ(f.ctx.kind, 12);
  // The record's parameters do not leak into the address: for a divide it is zero although
  // parameters[0] is 0xABCDEF.
  EXPECT_EQ(f.ctx.address, 0u);
  EXPECT_EQ(f.ctx.fault_ip, 0x401A2Bu);
}

// The 17th line of the dump is the name; the kind (or the handler) follows the code.
TEST(SystemFaultFilter, ClassifiesCodes) {
  struct Row {
    std::uint32_t code;
    const char* name;
    int kind;  // -1: the guard's handler
  };
  const Row rows[] = {
      {0x00000000u, "STATUS_WAIT_0", 21},
      {0x80000001u, "STATUS_GUARD_PAGE_VIOLATION", 10},
      {0x80000003u, "STATUS_BREAKPOINT", 21},
      {0xC0000017u, "STATUS_NO_MEMORY", 4},
      {0xC0000025u, "STATUS_NONCONTINUABLE_EXCEPTION", -1},
      {0xC000008Du, "STATUS_FLOAT_DENORMAL_OPERAND", 17},
      {0xC000008Eu, "STATUS_FLOAT_DIVIDE_BY_ZERO", 13},
      {0xC000008Fu, "STATUS_FLOAT_INEXACT_RESULT", 16},
      {0xC0000091u, "STATUS_FLOAT_OVERFLOW", 15},
      {0xC0000093u, "STATUS_FLOAT_UNDERFLOW", 14},
      {0xC0000095u, "STATUS_INTEGER_OVERFLOW", 21},
      {0xC00000FDu, "STATUS_STACK_OVERFLOW", 5},
      {0xC00002B5u, "STATUS_FLOAT_MULTIPLE_TRAPS", 17},
      {0xE06D7363u, "msc:  Unhandled exception.", -1},
      {0x12345678u, "Unknown machine check.", 21},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ExceptionRecord rec;
    rec.code = r.code;
    Filtered f = filter(rec);
    std::size_t at = 0;
    // Skips 16 newlines: four record lines, six general registers, three pointer registers and
    // three blank lines. If a newline is missing, find gives npos and adding 1 wraps to 0, so
    // substr stays in range and the comparison fails instead of throwing.
    for (int i = 0; i < 16; ++i) at = f.out.find('\n', at) + 1;
    // Comparing the whole rest also shows that no ExceptionInformation line follows when the
    // record has no parameters set.
    EXPECT_EQ(f.out.substr(at), std::string(r.name) + "\n");
    if (r.kind < 0) {
      EXPECT_EQ(f.decision, kRunGuardHandler);
    } else {
      EXPECT_EQ(f.decision, kContinueAtRaise);
      EXPECT_EQ(f.ctx.kind, r.kind);
    }
  }
}

TEST(SystemFaultFilter, AccessViolationWritesNothingAndGoesByAddress) {
  struct Row {
    std::uint32_t address;
    int kind;
  };
  // Both sides of each boundary: 0 alone is kind 8, 1 to 0xFFFF is kind 9, and from 0x10000 on it
  // is kind 10.
  const Row rows[] = {{0, 8}, {1, 9}, {0xFFFF, 9}, {0x10000, 10}, {0x40A10B, 10}};
  for (const Row& r : rows) {
    ExceptionRecord rec;
    rec.code = 0xC0000005u;
    // Differs from every row, so a filter that classified by the instruction's address instead of
    // parameters[1] would give kind 9 throughout and fail.
    rec.address = 0x1234;
    rec.parameter_count = 2;
    rec.parameters[0] = 0;
    rec.parameters[1] = r.address;
    Filtered f = filter(rec);
    EXPECT_EQ(f.out, "");
    EXPECT_EQ(f.decision, kContinueAtRaise);
    EXPECT_EQ(f.ctx.kind, r.kind) << r.address;
    EXPECT_EQ(f.ctx.address, r.address);
  }
}

void throw_an_int(void*) { throw 7; }
void return_at_once(void* p) { *static_cast<int*>(p) = 1; }

TEST(SystemFaultGuard, EscapingCppExceptionRunsTheGuardHandler) {
  std::uint32_t code = 0;
  // The exception must stop inside run_guarded: control comes back here with the code that the
  // table above lists under the guard's handler.
  auto o = test::run_captured([&] { code = korva::run_guarded(throw_an_int, nullptr); });
  EXPECT_FALSE(o.ended);
  EXPECT_EQ(code, 0xE06D7363u);
  EXPECT_EQ(o.out,
            "ExceptionCode    = e06d7363\n"
            "ExceptionFlags   = 00000001\n"
            "ExceptionAddress = 00000000\n"
            "NumberParameters = 00000000\n"
            "\n"
            "Edi = 00000000\n"
            "Esi = 00000000\n"
            "Eax = 00000000\n"
            "Ebx = 00000000\n"
            "Ecx = 00000000\n"
            "Edx = 00000000\n"
            "\n"
            "Ebp = 00000000\n"
            "Eip = 00000000\n"
            "Esp = 00000000\n"
            "\n"
            "msc:  Unhandled exception.\n");
}

TEST(SystemFaultGuard, BodyThatReturnsGivesZero) {
  int ran = 0;
  // Starts nonzero so that the zero checked below must come from run_guarded.
  std::uint32_t code = 7;
  auto o = test::run_captured([&] { code = korva::run_guarded(return_at_once, &ran); });
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(o.out, "");
}

TEST(SystemFaults, ReportCStringAndFail) {
  auto o = test::run_captured([] { korva::report_c_string_and_fail("disk on fire"); });
  // The call does not return to the lambda; the capture records the end and its status, so the
  // test itself goes on.
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out,
            "disk on fire\n\r\n( )  Terminating after a program fault exception occured.\r\n");
}

}  // namespace
}  // namespace korva::platform
