# Cross-build for Windows x86-64 with Debian's MinGW-w64 (posix thread model: std::thread and
# std::call_once need it). Test programs run under Wine; scripts/ports/windows sets WINEPREFIX
# and starts one persistent wineserver for the run. The MinGW builds of GoogleTest, Benchmark and
# mimalloc come from scripts/ports/mingw-deps, in .cache/ports/mingw of the source tree.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

get_filename_component(_dw_root "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(DIGITWORD_MINGW_PREFIX "${_dw_root}/.cache/ports/mingw" CACHE PATH "MinGW builds of the test and heap libraries")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 "${DIGITWORD_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime libraries of g++ and winpthreads are linked in, so an .exe runs on its own. No
# link time goes into the file header, so two builds of one tree give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# Every test program runs through Wine; a test that starts the program does so as
# EMULATOR BINARY ARGS.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_dw_root}/scripts/ports/wine-run")

