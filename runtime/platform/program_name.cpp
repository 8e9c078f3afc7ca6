// The program's name and the last-resort message of a failed set-up.
#include "runtime/platform/program_name.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace korva::platform {

namespace {
const char* g_program_name = "korva";  // until the program names itself
}

void set_program_name(const char* name) {
  assert(name != nullptr);
  g_program_name = name;
}

const char* program_name() { return g_program_name; }

void setup_failed(const char* what) {
  std::fprintf(stderr, "%s: %s\n", g_program_name, what);
  std::_Exit(255);
}

}  // namespace korva::platform
