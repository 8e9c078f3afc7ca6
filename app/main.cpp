// digitword: prints every way of writing each phone number of a file as dictionary words.
#include "app/entry.h"

int main(int argc, char** argv, char** envp) { app::process_main(argc, argv, envp); }
