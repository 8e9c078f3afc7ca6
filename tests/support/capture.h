// In-process test harness: runs code with the console captured and "end the thread" turned into
// a C++ exception, so that a report and its exit status can be asserted byte for byte.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/core/strings/string_value.h"

namespace korva::test {

struct Outcome {
  std::string out;     // every byte written to the console
  std::string err;     // run_forked: every byte the child wrote to standard error
  bool ended = false;  // the thread was ended (report and exit)
  std::int32_t status = 0;
};

// Runs fn with the console captured. Resets the exception state afterwards.
Outcome run_captured(const std::function<void()>& fn);

// Runs fn in a child process whose standard output and standard error are pipes, with the real
// console path (no capture, real _exit). When fn returns, the child ends as the entry routine does:
// normal exit with the exit status word. Returns the bytes the parent read from the pipes and the
// low 8 bits of the child's exit status (-1 when it was killed by a signal).
Outcome run_forked(const std::function<void()>& fn);
// True in the program that run_forked started to run one call (where there is no fork).
bool in_forked_child();

// The text of a string value as a std::string.
std::string text(Str s);
// A new string value (owned by the caller) from text.
Str make(const std::string& s);

}  // namespace korva::test
