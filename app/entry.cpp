// digitword's process_main.
#include "app/entry.h"

#include "app/digitword.h"
#include "runtime/lifecycle/process.h"

namespace app {

void process_main(int argc, char** argv, char** envp) {
  // This call must never come back: process_main is declared [[noreturn]], so returning is
  // undefined behaviour.
  korva::run_process(argc, argv, envp, root, "digitword");
}

}  // namespace app
