// What a caught signal is described as: the read/write flag and address of an access violation
// (and the flag as 64-bit ARM decodes it from a load or store), the processor's registers in the
// dump, and the integer-divide fault of integer_divide. The signal cases run in a child process
// under the platform's guard; its continuation writes what it saw and ends the child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfenv>
#include <climits>
#include <cstring>
#include <cstdio>
#include <string>

#include "runtime/platform/address_space.h"
#include "runtime/platform/console.h"
#include "runtime/platform/machine.h"
#include "runtime/platform/system_faults.h"
#include "tests/support/capture.h"

namespace korva::platform {
namespace {

// The continuation: "<kind> <read 0 / write 1> <address>" on standard output, then the end.
void show_and_end(std::uint32_t kind, std::uint32_t address, std::uint64_t) {
  const ExceptionRecord& rec = last_described_signal();
  char line[64];
  int n = std::snprintf(line, sizeof line, "%u %u %08x\n", kind, rec.parameters[0], address);
  console_flush();
  if (write(1, line, static_cast<std::size_t>(n)) != n) _exit(3);
  _exit(0);
}

volatile std::uint32_t g_sink;

std::string guarded_child(void (*body)(void*)) {
  test::Outcome o = test::run_forked([&] { run_guarded(body, nullptr, show_and_end); });
  EXPECT_EQ(o.status, 0);
  return o.out;
}

TEST(SignalContext, AccessViolationKnowsReadFromWrite) {
  // Addresses inside the region's never-accessible first 64 KiB: kind 9, the address as it is.
  EXPECT_EQ(guarded_child([](void*) { g_sink = load32(0x120); }), "9 0 00000120\n");
  EXPECT_EQ(guarded_child([](void*) { store32(0x124, 5); }), "9 1 00000124\n");
  EXPECT_EQ(guarded_child([](void*) { store8(0x1FF, 5); }), "9 1 000001ff\n");
  // A write of a register pair.
  EXPECT_EQ(guarded_child([](void*) {
              std::uint64_t pair[2] = {g_sink, g_sink};
              std::memcpy(host(0x200), pair, sizeof pair);
            }),
            "9 1 00000200\n");
}

// The read/write flag where the signal frame has no syndrome: the faulting instruction decoded.
TEST(SignalContext, Arm64LoadsAndStoresByTheirEncoding) {
  struct Row {
    std::uint32_t instruction;
    const char* text;
    bool writes;
  };
  const Row rows[] = {
      {0xb9400020u, "ldr w0, [x1]", false},        {0x39400020u, "ldrb w0, [x1]", false},
      {0xb9800020u, "ldrsw x0, [x1]", false},      {0xa9400440u, "ldp x0, x1, [x2]", false},
      {0x3dc00020u, "ldr q0, [x1]", false},        {0x885f7c20u, "ldxr w0, [x1]", false},
      {0x88dffc20u, "ldar w0, [x1]", false},       {0x4c407020u, "ld1 {v0.16b}, [x1]", false},
      {0x0d409020u, "ld1 {v0.s}[1], [x1]", false}, {0x58000000u, "ldr x0, <literal>", false},
      {0xb85fc020u, "ldur w0, [x1, #-4]", false},  {0xb8626820u, "ldr w0, [x1, x2]", false},
      {0xb8404420u, "ldr w0, [x1], #4", false},    {0xb8bfc020u, "ldapr w0, [x1]", false},
      {0xfd400020u, "ldr d0, [x1]", false},        {0xa8400440u, "ldnp x0, x1, [x2]", false},
      {0xb9000020u, "str w0, [x1]", true},         {0x39000020u, "strb w0, [x1]", true},
      {0xa9000440u, "stp x0, x1, [x2]", true},     {0x3d800020u, "str q0, [x1]", true},
      {0x88027c20u, "stxr w2, w0, [x1]", true},    {0x889ffc20u, "stlr w0, [x1]", true},
      {0x4c007020u, "st1 {v0.16b}, [x1]", true},   {0x0d009020u, "st1 {v0.s}[1], [x1]", true},
      {0xb81fc020u, "stur w0, [x1, #-4]", true},   {0xb8226820u, "str w0, [x1, x2]", true},
      {0xf8008c20u, "str x0, [x1, #8]!", true},    {0xb8200041u, "ldadd w0, w1, [x2]", true},
      {0xb8208041u, "swp w0, w1, [x2]", true},     {0x88a07c41u, "cas w0, w1, [x2]", true},
      {0x88e07c41u, "casa w0, w1, [x2]", true},    {0xfd000020u, "str d0, [x1]", true},
      {0xa8000440u, "stnp x0, x1, [x2]", true},    {0x8b020020u, "add x0, x1, x2", false},
  };
  for (const Row& r : rows)
    EXPECT_EQ(aarch64_instruction_writes(r.instruction), r.writes) << r.text;
}

volatile int g_zero = 0;
volatile int g_minus_one = -1;
volatile int g_most_negative = INT_MIN;

TEST(SignalContext, IntegerDivideFaultsOnEveryProcessor) {
  // Kind 12 is the integer divide by zero; the dump is written before the continuation runs.
  const std::string kEnd = "STATUS_INTEGER_DIVIDE_BY_ZERO\n12 0 00000000\n";
  for (auto body :
       {+[](void*) { g_sink = static_cast<std::uint32_t>(integer_divide(7, int(g_zero))); },
        +[](void*) { g_sink = static_cast<std::uint32_t>(integer_remainder(7, int(g_zero))); },
        +[](void*) {
          g_sink =
              static_cast<std::uint32_t>(integer_divide(int(g_most_negative), int(g_minus_one)));
        }}) {
    std::string out = guarded_child(body);
    // No fatal assertion between the children: where a child is the test run again (Windows),
    // the later calls must still be reached.
    if (out.size() < kEnd.size()) {
      ADD_FAILURE() << "too short: " << out;
      continue;
    }
    EXPECT_EQ(out.substr(0, 20), "ExceptionCode    = c");
    EXPECT_EQ(out.substr(out.size() - kEnd.size()), kEnd);
  }
  // Quotients that fit are the plain ones.
  EXPECT_EQ(integer_divide(-7, 2), -3);
  EXPECT_EQ(integer_remainder(-7, 2), -1);
  EXPECT_EQ(integer_divide(std::int64_t(INT_MIN), std::int64_t(-1)), std::int64_t(2147483648));
}

// After a floating-point division by zero, an inexact result and an overflow, every exception
// flag is raised; clear_floating_point_flags leaves none (x87 and SSE alike on x86-64).
TEST(SignalContext, FloatingPointFlagsAreCleared) {
  volatile double zero = 0.0, one = 1.0, three = 3.0, huge = 1e308;
  volatile double r = one / zero;
  r = one / three;
  r = huge * huge;
#if defined(__x86_64__)
  volatile long double x87 = static_cast<long double>(one) / static_cast<long double>(zero);
  (void)x87;
  std::uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  EXPECT_NE(status & 0x3F, 0);
#endif
  (void)r;
  ASSERT_EQ(std::fetestexcept(FE_DIVBYZERO | FE_INEXACT | FE_OVERFLOW),
            FE_DIVBYZERO | FE_INEXACT | FE_OVERFLOW);
  clear_floating_point_flags();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
#if defined(__x86_64__)
  __asm__ volatile("fnstsw %0" : "=m"(status));
  EXPECT_EQ(status & 0x3F, 0);
#endif
}

// Known values in the registers the dump shows, then the processor's integer-divide fault.
[[maybe_unused]] void fault_with_known_registers(void*) {
#if defined(__x86_64__)
  __asm__ volatile(
      "mov $0x11111111, %%edi\n mov $0x22222222, %%esi\n mov $0x33333333, %%eax\n"
      "mov $0x44444444, %%ebx\n mov $0x55555555, %%ecx\n mov $0x66666666, %%edx\n"
      "xor %%r8d, %%r8d\n idiv %%r8d\n"
      :
      :
      : "rdi", "rsi", "rax", "rbx", "rcx", "rdx", "r8", "memory");
#elif defined(__aarch64__)
  __asm__ volatile(
      "movz x0, #0x1111\n movz x1, #0x2222\n movz x2, #0x3333\n"
      "movz x3, #0x4444\n movz x4, #0x5555\n movz x5, #0x6666\n brk #0xf003\n"
      :
      :
      : "x0", "x1", "x2", "x3", "x4", "x5", "memory");
#endif
}

std::string dump_line(const std::string& out, const std::string& label) {
  std::size_t at = out.find(label);
  return at == std::string::npos ? "" : out.substr(at + label.size(), 8);
}

TEST(SignalContext, DumpShowsTheProcessorsRegisters) {
#if defined(__x86_64__)
  const char* want[] = {"11111111", "22222222", "33333333", "44444444", "55555555", "66666666"};
#elif defined(__aarch64__)
  const char* want[] = {"00001111", "00002222", "00003333", "00004444", "00005555", "00006666"};
#else
  GTEST_SKIP() << "no register context on this processor";
  const char* want[6] = {};
#endif
  std::string out = guarded_child(fault_with_known_registers);
  const char* labels[] = {"\nEdi = ", "\nEsi = ", "\nEax = ", "\nEbx = ", "\nEcx = ", "\nEdx = "};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(dump_line(out, labels[i]), want[i]) << labels[i] + 1;
  // The instruction pointer is the faulting instruction, which the record names too; the stack
  // pointer is the faulting thread's (nonzero, 16-byte aligned at a call on both processors).
  EXPECT_EQ(dump_line(out, "\nEip = "), dump_line(out, "ExceptionAddress = "));
  EXPECT_NE(dump_line(out, "\nEsp = "), "00000000");
  EXPECT_NE(dump_line(out, "\nEbp = "), "");
}

}  // namespace
}  // namespace korva::platform
