// The part of the tools' system door that is the same on every platform (see sys.h).
#include "tools/common/sys.h"

#include <new>

namespace tools::sys {

int run_tool(const char* name, int& argc, char**& argv, const std::function<int()>& run) {
  setup();
  take_arguments(argc, argv);
  try {
    return run();
  } catch (const std::bad_alloc&) {
    error_printf("%s: out of memory\n", name);
    return 1;
  }
}

}  // namespace tools::sys
