// What the program needs of the C++ library beyond the language support library (libsupc++:
// exceptions, operator new, static guards), which it links alone, so that no shared C++ library
// is loaded and resolved at every start.
//
// The standard containers the runtime uses inline call these helpers when a size they are
// asked for cannot exist; the runtime never asks for one (every length it holds fits its 32-bit
// region), so reaching one is a fault of the program and ends it as an uncaught exception would.
// Running out of memory is unchanged: operator new comes from the support library and throws
// std::bad_alloc as before.
#include <cstdlib>
#include <new>

// NOLINTBEGIN(cert-dcl58-cpp,bugprone-reserved-identifier): the C++ library's own entry points
// by their own names
namespace std {

[[noreturn]] void __throw_bad_alloc() { throw std::bad_alloc(); }
[[noreturn]] void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
[[noreturn]] void __throw_length_error(const char*) { std::abort(); }
[[noreturn]] void __throw_logic_error(const char*) { std::abort(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }

}  // namespace std
// NOLINTEND(cert-dcl58-cpp,bugprone-reserved-identifier)
