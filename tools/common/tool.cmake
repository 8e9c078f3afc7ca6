# The project's tools are built alike: plain C++ that uses nothing of the runtime or the program
# (only formats/), their work in a library that the tests call, their platform doors chosen file
# by file by the runtime's rule (X_posix.cpp or X_win32.cpp, korva_platform_sources), the version
# from project(). Each tool's CMakeLists.txt includes this file and calls digitword_tool once.
include_guard(GLOBAL)

# What every tool links: the pieces of tools/common that are compiled (the command line, the
# system door), with the version that --version prints.
file(GLOB _tools_common CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
korva_platform_sources(_tools_common)
add_library(digitword_tools_common STATIC ${_tools_common})
target_include_directories(digitword_tools_common PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(digitword_tools_common PRIVATE DIGITWORD_VERSION="${PROJECT_VERSION}")
if(WIN32)
  target_link_libraries(digitword_tools_common PUBLIC digitword_windows)
endif()

# digitword_tool(NAME LIBRARY LIB LIBRARY_SOURCES FILE... SOURCES FILE... DESCRIPTION TEXT):
# the tool's library LIB (what the tests call) and the program NAME of SOURCES over it,
# installed; on Windows its .exe carries TEXT in its version information (windows/). A
# WebAssembly build makes the library alone: the page calls it, and a program needs a command
# line.
function(digitword_tool name)
  cmake_parse_arguments(T "" "LIBRARY;DESCRIPTION" "LIBRARY_SOURCES;SOURCES" ${ARGN})
  set(lib_sources ${T_LIBRARY_SOURCES})
  korva_platform_sources(lib_sources)
  add_library(${T_LIBRARY} STATIC ${lib_sources})
  target_link_libraries(${T_LIBRARY} PUBLIC digitword_tools_common)
  if(EMSCRIPTEN)
    return()
  endif()
  set(sources ${T_SOURCES})
  korva_platform_sources(sources)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${T_LIBRARY})
  if(WIN32)
    digitword_windows_program(${name} "${T_DESCRIPTION}")
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
