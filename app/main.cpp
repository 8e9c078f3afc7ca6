// digitword: prints every way of writing each phone number of a file as dictionary words.
#include "app/entry.h"

#ifdef _WIN32
#include "windows/command_line.h"

// The arguments as UTF-8, from the wide command line, with wildcards expanded.
int main(int, char**, char** envp) {
  const digitword_windows::Arguments a = digitword_windows::process_arguments();
  app::process_main(a.argc, a.argv, envp);
}
#else
int main(int argc, char** argv, char** envp) { app::process_main(argc, argv, envp); }
#endif
