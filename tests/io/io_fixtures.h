// Helpers of the stream and text reader tests: a reader loop that records every line and state, and
// the file-failure seam.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/io/text_reader.h"
#include "runtime/platform/files.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace korva::test {

// One delivered line and the reader's state and first flag after the call that delivered it.
struct Step {
  std::string line;
  int state;
  bool operator==(const Step& o) const { return line == o.line && state == o.state; }
};

inline std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{\"" << s.line.substr(0, 20) << (s.line.size() > 20 ? "..." : "") << "\" ("
            << s.line.size() << "), " << s.state << "}";
}

inline void start_reader(TextReader& r, const std::string& path) {
  r = TextReader{};
  r.path = make(path);
  sequence_start(r.head);
}

// Calls the reader until its state is 0; records each delivered line and the state after it.
// `steps` is filled as the lines come, so a caller that ends early still sees them.
inline void read_all(TextReader& r, std::vector<Step>& steps) {
  for (;;) {
    read_text(&r);
    if (r.head.state == 0) break;
    steps.push_back({text(r.line), r.head.state});
  }
}

// The file-failure seam: the nth call (1-based) of the chosen operation fails with `error`.
struct FailNth {
  platform::FileOp op;
  int nth;
  std::uint32_t error;
};

inline FailNth g_fail{platform::FileOp::Open, 0, 0};
inline int g_fail_seen = 0;

inline std::uint32_t fail_nth_hook(platform::FileOp op, platform::FileHandle, const char*) {
  if (op != g_fail.op) return 0;
  return ++g_fail_seen == g_fail.nth ? g_fail.error : 0;
}

class FailGuard {
 public:
  explicit FailGuard(FailNth f) {
    g_fail = f;
    g_fail_seen = 0;
    platform::file_set_fail_hook(fail_nth_hook);
  }
  ~FailGuard() { platform::file_set_fail_hook(nullptr); }
  FailGuard(const FailGuard&) = delete;
  FailGuard& operator=(const FailGuard&) = delete;
};

inline const std::string kEol = "\r\n";
inline std::string closing(const std::string& inside, const std::string& ending) {
  return "( " + inside + ")  Terminating after " + ending + kEol;
}
inline const std::string kFatal = "a fatal exception occured.";
inline const std::string kProgramFault = "a program fault exception occured.";

}  // namespace korva::test
