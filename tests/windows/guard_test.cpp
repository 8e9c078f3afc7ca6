// The system fault guard on Windows takes only the exceptions that no handler inside the guarded
// body takes: what a system library or another runtime raises and handles itself leaves the run
// as it was (no dump, no fault, the body goes on to its end), while the same kind of exception
// that nothing inside takes is the program's own fault.
#include <gtest/gtest.h>
#include <windows.h>
#include <excpt.h>

#include <cstdint>
#include <regex>
#include <string>

#include "runtime/core/exceptions/system_exceptions.h"
#include "tests/support/capture.h"

namespace {

DWORD g_wanted = 0;
int g_taken = 0;

// The filter of the raiser's own __try: it takes the exception it waits for.
extern "C" LONG take_wanted(EXCEPTION_POINTERS* ep, void*) {
  if (ep->ExceptionRecord->ExceptionCode != g_wanted) return EXCEPTION_CONTINUE_SEARCH;
  ++g_taken;
  return EXCEPTION_EXECUTE_HANDLER;
}

// Raises `code` inside a __try/__except (MinGW's scope-table form) whose filter takes it: the
// way a library names a thread for a debugger, or another runtime throws and catches.
__attribute__((noinline)) void raise_and_take(DWORD code, DWORD flags, DWORD n,
                                              const ULONG_PTR* args) {
  g_wanted = code;
  __try1(take_wanted) RaiseException(code, flags, n, args);
  __except1;
}

void debug_output() { OutputDebugStringA("digitword: a line for a debugger\n"); }

void thread_name() {
  // The thread-naming record: type 0x1000, the name, this thread, no flags. (Wine names the
  // thread itself and goes on before any handler is asked; Windows asks the handlers.)
  const ULONG_PTR info[4] = {0x1000, reinterpret_cast<ULONG_PTR>("worker"), ~ULONG_PTR{0}, 0};
  raise_and_take(0x406D1388u, 0, 4, info);
}

void foreign_cpp_exception() {
  // The record of another compiler's C++ throw: its magic number, the object, its type
  // description, the module base.
  static int object = 5;
  const ULONG_PTR info[4] = {0x19930520u, reinterpret_cast<ULONG_PTR>(&object), 0,
                             reinterpret_cast<ULONG_PTR>(GetModuleHandleW(nullptr))};
  raise_and_take(0xE06D7363u, EXCEPTION_NONCONTINUABLE, 4, info);
}

void probed_access() {
  // The system's probe catches the access violation inside itself.
  EXPECT_TRUE(IsBadReadPtr(reinterpret_cast<const void*>(std::uintptr_t{16}), 4));
}

struct Body {
  const char* name;
  void (*run)();
  int taken;  // times the raiser's own filter took it; -1: the system may take it first
};

void run_body(void* p) {
  auto* b = static_cast<std::pair<const Body*, bool>*>(p);
  b->first->run();
  b->second = true;  // reached only when the run goes on
}

TEST(WindowsGuard, ExceptionsHandledInsideTheBodyLeaveTheRunUnharmed) {
  const Body bodies[] = {{"OutputDebugStringA", debug_output, 0},
                         {"thread name", thread_name, -1},
                         {"foreign C++ exception", foreign_cpp_exception, 1},
                         {"IsBadReadPtr", probed_access, 0}};
  for (const Body& b : bodies) {
    g_taken = 0;
    std::pair<const Body*, bool> state{&b, false};
    std::uint32_t code = 7;
    auto o = korva::test::run_captured([&] { code = korva::run_guarded(run_body, &state); });
    EXPECT_FALSE(o.ended) << b.name;
    EXPECT_EQ(code, 0u) << b.name;
    EXPECT_TRUE(state.second) << b.name;
    if (b.taken >= 0) EXPECT_EQ(g_taken, b.taken) << b.name;
    EXPECT_EQ(o.out, "") << b.name;
  }
}

void unhandled_notification(void*) {
  const ULONG_PTR info[1] = {0x5EED};
  RaiseException(0x40000005u, 0, 1, info);
}

// An exception with no handler inside the body is the guard's, an informational code as any
// other: dumped, named, and raised as the program's fault, which ends the run with status -1.
TEST(WindowsGuard, AnExceptionNothingInsideTakesIsTheProgramsFault) {
  auto o = korva::test::run_forked([] { korva::run_guarded(unhandled_notification, nullptr); });
  // The address and the registers are where the system raised it.
  const std::string out =
      std::regex_replace(o.out, std::regex("(ExceptionAddress|E[a-z]{2}) = [0-9a-f]{8}\n"),
                         "$1 = ########\n");
  EXPECT_EQ(out,
            "ExceptionCode    = 40000005\nExceptionFlags   = 00000000\n"
            "ExceptionAddress = ########\nNumberParameters = 00000001\n\n"
            "Edi = ########\nEsi = ########\nEax = ########\nEbx = ########\nEcx = ########\n"
            "Edx = ########\n\nEbp = ########\nEip = ########\nEsp = ########\n\n"
            "STATUS_SEGMENT_NOTIFICATION\nExceptionInformation[0] = 00005eed\n"
            "\r\nFAULT:  An unknown machine check occurred.\r\n"
            "( )  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(o.status, 255);
}

}  // namespace
