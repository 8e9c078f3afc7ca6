# The build type when none is given, and the hardening every build of the project gets.
#
# Without a build type CMake compiles with no optimisation at all (a plain `cmake -S . -B dir`
# made a program six times slower), so a single-configuration generator gets Release then. A
# type given on the command line is kept, also "None", which a distribution's build passes
# with its own flags.
#
# Hardening on ELF targets (Linux, both GCC and Clang): position-independent executables, the
# stack protector for functions with arrays or addresses taken, _FORTIFY_SOURCE=2 where the
# compiler optimises (its checks need the optimiser, and an unoptimised build warns), and a
# read-only relocation table with every symbol bound at start (RELRO, bind-now); stack clash
# protection as well. Control-flow markers (-fcf-protection) are not added: the kernel turns the
# protection on only when every object of the process carries the marker, and Debian 12's start
# files, C library, C++ runtime and mimalloc carry none, so a program built here could never
# have it on; a distribution whose flags include it still gets it from its own flags. Flags a
# distribution passes itself (dpkg-buildflags) are not given twice in another form. The Windows
# build's linker makes relocatable, non-executable-data images by default; the stack protector
# and fortified calls would need MinGW's libssp there, so they are left to ELF.
get_property(_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(NOT _multi_config AND NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type (none given: Release)" FORCE)
  message(STATUS "No build type given: Release")
endif()

option(DIGITWORD_HARDENING "Build with the stack protector, _FORTIFY_SOURCE, PIE, RELRO and bind-now"
       ON)

include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(DIGITWORD_HARDENING AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fstack-protector")
    add_compile_options(-fstack-protector-strong)
  endif()
  # The sanitizers replace the C library's string and memory calls with their own checked ones;
  # the fortified forms would hide those calls from them.
  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE" AND NOT DIGITWORD_SANITIZE
     AND NOT DIGITWORD_FUZZ)
    # Only where the compiler optimises: the optimised build types, or an empty type whose own
    # flags ask for optimisation.
    if(CMAKE_CXX_FLAGS MATCHES "(^| )-O[1-3sgz]?( |$)" AND NOT CMAKE_CXX_FLAGS MATCHES "(^| )-O0( |$)")
      set(_fortify_always TRUE)
    else()
      set(_fortify_always FALSE)
    endif()
    if(_fortify_always)
      add_compile_definitions(_FORTIFY_SOURCE=2)
    else()
      add_compile_definitions(
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
  endif()
  # Stack clash protection: stack probes on large frames.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fstack-clash-protection")
    add_compile_options(-fstack-clash-protection)
  endif()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
