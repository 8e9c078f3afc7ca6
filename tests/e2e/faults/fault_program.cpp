// A small program on the runtime whose ROOT fails in the way its first argument names:
//   divide    integer division by zero inside the method DIVIDE
//   divmin    the most negative integer divided by -1 inside DIVIDE (a quotient that does not fit)
//   null      a read through address 0
//   unmapped  a read of an unmapped page above 64 KiB (its expected address text goes to stderr)
//   overflow  endless recursion of the method RECURSE
//   throw     a C++ exception that escapes ROOT
//   cstring   report_c_string_and_fail("Out of cheese")
//   badtext W   an error whose text is the string word W (hexadecimal), unreadable for W = 101
//   badfault W  the same as a fault: its text is first read by the report
//   exitpath  an error that unwinds through WALK, whose exit path reads through address 0
// Every case first prints "before" and CR LF, which must precede the dump and the report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/core/exceptions/system_exceptions.h"
#include "runtime/io/stream.h"
#include "runtime/lifecycle/process.h"
#include "runtime/platform/address_space.h"
#include "runtime/platform/machine.h"
#include "tests/support/unmapped_page.h"

namespace {

constinit korva::MethodDescriptor kRoot{"ROOT", 3, korva::kRootMethod};
constinit korva::MethodDescriptor kDivide{"DIVIDE", 2};
constinit korva::MethodDescriptor kRecurse{"RECURSE", 1};
constinit korva::MethodDescriptor kWalk{"WALK", 1, korva::kGeneralHandler};

volatile int g_zero = 0;
volatile int g_minus_one = -1;
volatile int g_most_negative = -2147483647 - 1;
volatile std::uint32_t g_sink = 0;

__attribute__((noinline)) int divide(int a, int b) {
  korva::MethodFrame frame(kDivide);
  int r = korva::platform::integer_divide(a, b);
  // A division touches no memory, so the compiler may move it past the frame's pop; the empty
  // statement with a memory clobber pins it inside the method.
  asm volatile("" : : "r"(r) : "memory");
  return r;
}

volatile bool g_deeper = true;

__attribute__((noinline)) std::uint32_t recurse(std::uint32_t depth) {
  korva::MethodFrame frame(kRecurse);
  volatile char pad[512];
  pad[depth % 512] = static_cast<char>(depth);
  return (g_deeper ? recurse(depth + 1) : 0) + pad[(depth + 7) % 512];
}

__attribute__((no_sanitize("address"))) std::uint32_t read_host(const volatile std::uint32_t* p) {
  return *p;
}

void walk() {
  korva::MethodFrame frame(kWalk);
  korva::guarded(
      frame,
      [] {
        korva::raise_exception(korva::msg::error(korva::msg::P::InvalidPhone), korva::Str(), 7);
      },
      [] { g_sink = korva::load32(g_zero); });
}

korva::Str word_argument(int argc, char** argv) {
  return korva::Str(argc > 2 ? static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 16)) : 0u);
}

void root(std::int32_t argc, char** argv, char**) {
  korva::MethodFrame frame(kRoot);
  korva::root_guard(frame, [&] {
    const char* what = argc > 1 ? argv[1] : "";
    korva::print_or_raise(korva::imm("bef"), 1);
    korva::print_or_raise(korva::imm("ore"), 1);
    korva::print_or_raise(korva::kCrLf, 1);
    if (!std::strcmp(what, "divide")) {
      g_sink = static_cast<std::uint32_t>(divide(7, g_zero));
    } else if (!std::strcmp(what, "divmin")) {
      g_sink = static_cast<std::uint32_t>(divide(g_most_negative, g_minus_one));
    } else if (!std::strcmp(what, "null")) {
      g_sink = korva::load32(g_zero);
    } else if (!std::strcmp(what, "unmapped")) {
      auto host = korva::test::unmapped_page() + 0x40;
      auto low = static_cast<std::uint32_t>(host);
      std::fprintf(stderr, "%X\n", low < 0x10000u ? 0xFFFFFFFFu : low);
      std::fflush(stderr);
      g_sink = read_host(reinterpret_cast<const volatile std::uint32_t*>(host));
    } else if (!std::strcmp(what, "overflow")) {
      g_sink = recurse(0);
    } else if (!std::strcmp(what, "throw")) {
      throw std::runtime_error("escapes");
    } else if (!std::strcmp(what, "cstring")) {
      korva::report_c_string_and_fail("Out of cheese");
    } else if (!std::strcmp(what, "badtext")) {
      korva::raise_exception(korva::msg::error(korva::msg::P::InvalidPhone),
                             word_argument(argc, argv), 52);
    } else if (!std::strcmp(what, "badfault")) {
      korva::raise_exception(korva::msg::fault(korva::msg::P::IteratorNotActive),
                             word_argument(argc, argv), 52);
    } else if (!std::strcmp(what, "exitpath")) {
      walk();
    }
  });
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  korva::run_process(argc, argv, envp, root, "fault_program");
}
