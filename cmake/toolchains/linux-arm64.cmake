# 64-bit ARM Linux, cross-built with Debian's g++-aarch64-linux-gnu and run under qemu-aarch64.
#
# The C library and libstdc++ come with the cross compiler (/usr/aarch64-linux-gnu); GoogleTest,
# Google Benchmark and mimalloc come from the private tree that scripts/ports/arm64 unpacks from
# Debian's arm64 packages into .cache/ports/arm64/sysroot. The emulator runs every test program
# (ctest) and every program a test starts (the tests receive it as a list: EMULATOR BINARY ARGS).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

get_filename_component(_arm64_repo "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(DIGITWORD_ARM64_LIBC /usr/aarch64-linux-gnu CACHE PATH "the cross compiler's C library")
set(DIGITWORD_ARM64_SYSROOT "${_arm64_repo}/.cache/ports/arm64/sysroot" CACHE PATH
    "the arm64 libraries unpacked from Debian's packages")

if(NOT EXISTS "${DIGITWORD_ARM64_SYSROOT}/.complete")
  message(FATAL_ERROR "The arm64 libraries are not unpacked yet: run scripts/ports/arm64 --prepare")
endif()

set(CMAKE_FIND_ROOT_PATH "${DIGITWORD_ARM64_SYSROOT}" "${DIGITWORD_ARM64_LIBC}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Shared libraries of the private tree (mimalloc, benchmark) are found at run time through the
# emulator's environment; the installed package finds them where Debian's arm64 packages put them.
find_program(DIGITWORD_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${DIGITWORD_QEMU_AARCH64}" -L "${DIGITWORD_ARM64_LIBC}"
    -E "LD_LIBRARY_PATH=${DIGITWORD_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
