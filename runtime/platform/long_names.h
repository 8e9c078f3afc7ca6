// Long names on Windows: the forms are plain code with no system call, so they are tested
// everywhere; system_name (Windows alone) is what the Windows files of the platform layer and of
// the tools give the system for a name. A path of
// MAX_PATH (260) units or more opens only where long paths are on (a setting of the system, with
// the programs' manifest), except in its verbatim form, "\\?\" before the full path, which the
// system takes as it stands (no "." or ".." resolved, no "/" turned into "\"): the Windows files
// hand a long name to the system as the verbatim form of its full path (GetFullPathNameW), so
// that it opens wherever it could on Linux. Shorter names go as they are.
#pragma once

#include <cstddef>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace korva::platform {

// From this many units on, a name goes in its verbatim form: MAX_PATH less the 12 units that a
// folder's name must leave for a file's 8.3 name.
inline constexpr std::size_t kLongName = 248;

// Whether `name` names the system's own namespace already: "\\?\", "\\.\" or "\??\" before it
// (either separator after the first two).
template <class Unit>
bool is_verbatim(const std::basic_string<Unit>& name) {
  auto sep = [](Unit c) { return c == Unit('\\') || c == Unit('/'); };
  return name.size() >= 4 && sep(name[0]) && sep(name[3]) &&
         ((sep(name[1]) && (name[2] == Unit('?') || name[2] == Unit('.'))) ||
          (name[1] == Unit('?') && name[2] == Unit('?')));
}

// The verbatim form of a full path (drive or UNC, "\" separators, "." and ".." resolved):
// "\\?\C:\x" for "C:\x", "\\?\UNC\server\share\x" for "\\server\share\x"; a name in the system's
// namespace already stays as it is.
template <class Unit>
std::basic_string<Unit> verbatim_form(const std::basic_string<Unit>& full) {
  if (is_verbatim(full)) return full;
  const std::basic_string<Unit> prefix{Unit('\\'), Unit('\\'), Unit('?'), Unit('\\')};
  if (full.size() >= 2 && full[0] == Unit('\\') && full[1] == Unit('\\'))
    return prefix + std::basic_string<Unit>{Unit('U'), Unit('N'), Unit('C')} + full.substr(1);
  return prefix + full;
}

#if defined(_WIN32)
// The units the system is given for a name's units: as they are, or for a long name the
// verbatim form of its full path (as they are when that cannot be had).
inline std::wstring system_name(const std::wstring& units) {
  if (units.size() < kLongName || is_verbatim(units)) return units;
  const DWORD n = GetFullPathNameW(units.c_str(), 0, nullptr, nullptr);
  if (n == 0) return units;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(units.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return units;
  full.resize(got);
  return verbatim_form(full);
}
#endif

}  // namespace korva::platform
