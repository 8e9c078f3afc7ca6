# WebAssembly with Debian's emscripten (package emscripten): the toolchain file that emscripten
# ships, found through em-config, with the settings every part of the page shares. Run through the
# preset `wasm`, whose environment gives em++ the JavaScript modules it needs (NODE_PATH: Debian
# installs them under /usr/share/nodejs, where a Node.js not built by Debian does not look).
find_program(DIGITWORD_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${DIGITWORD_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE DIGITWORD_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(DIGITWORD_EMSCRIPTEN_ROOT "${DIGITWORD_EMSCRIPTEN_ROOT}" CACHE PATH "emscripten's own tree")
include("${DIGITWORD_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

# The ELF hardening flags (stack protector, RELRO, bind-now) mean nothing to WebAssembly, whose
# code is not in the memory it addresses.
set(DIGITWORD_HARDENING OFF CACHE BOOL "no ELF hardening in WebAssembly")

# The runtime raises and unwinds with C++ exceptions: emscripten catches them only when every
# object and the link ask for it.
set(CMAKE_CXX_FLAGS_INIT "-fexceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fexceptions")
