// System faults end to end: a program whose ROOT divides by zero, reads through address 0,
// reads an unmapped page, overflows its stack, lets a C++ exception escape, calls
// report_c_string_and_fail, raises an exception whose text cannot be read, or faults inside an
// exit path. Each run's output is compared whole, with the register values and the faulting
// addresses of the dump (which change from run to run) masked.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/e2e/run_program.h"

namespace {

e2e::Run fault(const std::string& what) { return e2e::run(FAULT_PROGRAM, {what}); }

// "Eip = 0040a1b2" -> "Eip = ########" for the lines whose values the machine decides.
std::string mask(const std::string& out) {
  static const std::regex kVolatile(
      "^(ExceptionAddress = |Edi = |Esi = |Eax = |Ebx = |Ecx = |Edx = |Ebp = |Eip = |Esp = |"
      "ExceptionInformation\\[1\\] = )[0-9a-f]{8}$",
      std::regex::multiline);
  return std::regex_replace(out, kVolatile, "$1########");
}

std::string dump(const char* code, const char* flags, const char* count) {
  return std::string("ExceptionCode    = ") + code + "\n" + "ExceptionFlags   = " + flags + "\n" +
         "ExceptionAddress = ########\n" + "NumberParameters = " + count + "\n" +
         "\n"
         "Edi = ########\nEsi = ########\nEax = ########\nEbx = ########\nEcx = ########\n"
         "Edx = ########\n"
         "\n"
         "Ebp = ########\nEip = ########\nEsp = ########\n"
         "\n";
}

// A divisor of 0, and the quotient that does not fit (the most negative value by -1), are the
// processor's integer-divide fault, also where the divide instruction itself does not trap.
TEST(FaultPrograms, IntegerDivideByZero) {
  for (const char* what : {"divide", "divmin"}) {
    SCOPED_TRACE(what);
    e2e::Run r = fault(what);
    EXPECT_EQ(mask(r.out),
              "before\r\n" + dump("c0000094", "00000000", "00000000") +
                  "STATUS_INTEGER_DIVIDE_BY_ZERO\n"
                  "\r\nFAULT:  Integer divide by zero.\r\n"
                  "( Divide)  Terminating after a program fault exception occured.\r\n");
    EXPECT_EQ(r.status, 255);
  }
}

TEST(FaultPrograms, ReadThroughAddressZero) {
  e2e::Run r = fault("null");
  EXPECT_EQ(r.out,
            "before\r\n"
            "\r\nFAULT:  Tried to address location 0.\r\n"
            "( Root)  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(r.status, 255);
}

TEST(FaultPrograms, ReadOfAnUnmappedPageIsProtectedMemory) {
  e2e::Run r = fault("unmapped");
  std::string address = r.err.substr(0, r.err.find('\n'));
  ASSERT_FALSE(address.empty());
  EXPECT_EQ(r.out, "before\r\n\r\n" + address +
                       ") FAULT:  Tried to address protected memory.\r\n"
                       "( )  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(r.status, 42);
}

TEST(FaultPrograms, StackOverflow) {
  e2e::Run r = fault("overflow");
  EXPECT_EQ(mask(r.out),
            "before\r\n" + dump("c00000fd", "00000000", "00000002") +
                "STATUS_STACK_OVERFLOW\n"
                "ExceptionInformation[0] = 00000001\n"
                "ExceptionInformation[1] = ########\n"
                "\r\nFAULT:  Memory stack overflow.\r\n"
                "( Recurse)  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(r.status, 255);
}

TEST(FaultPrograms, EscapingCppExceptionEndsWithBamAndMinusOne) {
  e2e::Run r = fault("throw");
  EXPECT_EQ(r.out,
            "before\r\n"
            "ExceptionCode    = e06d7363\nExceptionFlags   = 00000001\n"
            "ExceptionAddress = 00000000\nNumberParameters = 00000000\n\n"
            "Edi = 00000000\nEsi = 00000000\nEax = 00000000\nEbx = 00000000\nEcx = 00000000\n"
            "Edx = 00000000\n\n"
            "Ebp = 00000000\nEip = 00000000\nEsp = 00000000\n\n"
            "msc:  Unhandled exception.\n"
            "Bam:  code=e06d7363\n");
  EXPECT_EQ(r.status, 255);
}

TEST(FaultPrograms, ReportCStringAndFail) {
  e2e::Run r = fault("cstring");
  EXPECT_EQ(r.out,
            "before\r\n"
            "Out of cheese\n"
            "\r\n( )  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(r.status, 255);
}

// An exception whose text word points below 64 KiB. An error makes its private copy of the
// text before the report: that read faults, and the fault (kind 9, the address as its text) is
// reported instead, once. A fault goes to the report at once, whose read of the text faults: a
// raise inside the report ends the thread with that exception's status (runtime code 32 + kind)
// and nothing more is written. Either way nothing recurses.
TEST(FaultPrograms, UnreadableExceptionText) {
  struct Case {
    const char* what;
    const char* word;
    std::string out;
    int status;
  };
  const Case cases[] = {
      {"badtext", "101",
       "before\r\n\r\n100) FAULT:  Tried to address below 2^16.\r\n"
       "( Root)  Terminating after a program fault exception occured.\r\n",
       255},
      {"badtext", "1",
       "before\r\n\r\nFAULT:  Tried to address location 0.\r\n"
       "( Root)  Terminating after a program fault exception occured.\r\n",
       255},
      {"badfault", "101", "before\r\n\r\n", 41},
      {"badfault", "1", "before\r\n\r\n", 40},
  };
  for (const Case& c : cases) {
    e2e::Run r = e2e::run(FAULT_PROGRAM, {c.what, c.word});
    EXPECT_EQ(r.out, c.out) << c.what << " " << c.word;
    EXPECT_EQ(r.status, c.status) << c.what << " " << c.word;
    EXPECT_EQ(r.err, "") << c.what << " " << c.word;
  }
}

// A processor fault in the exit path that an unwinding error runs: the fault is reported in the
// name of the method whose exit path it is, and the run ends as a fault.
TEST(FaultPrograms, ProcessorFaultInsideAnExitPath) {
  e2e::Run r = fault("exitpath");
  EXPECT_EQ(r.out,
            "before\r\n"
            "\r\nFAULT:  Tried to address location 0.\r\n"
            "( Walk)  Terminating after a program fault exception occured.\r\n");
  EXPECT_EQ(r.status, 255);
}

TEST(FaultPrograms, NothingWrongEndsWithZero) {
  e2e::Run r = fault("none");
  EXPECT_EQ(r.out, "before\r\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
