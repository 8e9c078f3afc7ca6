// digitword-words' file doors on Windows (files.h), through the C++ library's file system and
// streams with wide paths: names are WTF-8 here (windows/command_line.h: UTF-8, a lone surrogate
// as its three bytes) and their very units to the system. The library's own conversion of a
// path to and from UTF-8 is not used, as it refuses a lone surrogate (it throws).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tools/words/files.h"
#include "windows/command_line.h"

namespace words::files {

namespace fs = std::filesystem;

namespace {

fs::path wide(const std::string& name) { return fs::path(digitword_windows::system_name(name)); }

std::string narrow(const fs::path& p) { return digitword_windows::utf8(p.native()); }

// An environment variable as WTF-8, or empty.
std::string environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value != nullptr ? digitword_windows::utf8(value) : std::string();
}

int error_of(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return ENOENT;
  if (ec == std::errc::permission_denied) return EACCES;
  return EIO;
}

bool write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

}  // namespace

bool facts(const std::string& path, Facts& f, int& error) {
  std::error_code ec;
  const fs::path p = wide(path);
  const fs::file_status st = fs::status(p, ec);
  if (ec || !fs::exists(st)) {
    error = ec ? error_of(ec) : ENOENT;
    return false;
  }
  if (fs::is_directory(st)) {
    error = EISDIR;
    return false;
  }
  f.regular = fs::is_regular_file(st);
  return true;
}

std::string absolute(const std::string& path) {
  std::error_code ec;
  const fs::path p = fs::absolute(wide(path), ec);
  return ec ? path : narrow(p);
}

std::string cache_folder() {
  const std::string xdg = environment(L"XDG_CACHE_HOME");
  // The XDG rule: a relative path is passed over (one from the root of a drive is not relative).
  if (wide(xdg).has_root_directory()) return xdg + "\\digitword";
  const std::string local = environment(L"LOCALAPPDATA");
  if (!local.empty()) return local + "\\digitword\\cache";
  return "";
}

// The folder under %LOCALAPPDATA% is the user's own by Windows' rights.
bool own_folder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(wide(folder), ec);
  return !ec && fs::is_directory(wide(folder), ec);
}

std::vector<std::string> names(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(wide(folder), ec))
    found.push_back(narrow(e.path().filename()));
  return found;
}

void remove(const std::string& folder, const std::string& name) {
  std::error_code ec;
  fs::remove(wide(join(folder, name)), ec);
}

std::string join(const std::string& folder, const std::string& name) {
  return folder + "\\" + name;
}

bool place(const std::string& folder, const std::string& name, std::string_view bytes) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(wide(folder), ec);
  if (ec) return false;
  const fs::path temporary =
      wide(join(folder, "." + name + "." + std::to_string(GetCurrentProcessId())));
  if (!write_file(temporary, bytes)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::rename(temporary, wide(join(folder, name)), ec);
  if (ec) {
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

Scratch::Scratch(std::string_view bytes) {
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path(ec);
  if (ec) return;
  const fs::path p =
      folder / ("digitword-words-" + std::to_string(GetCurrentProcessId()) + ".dict");
  if (!write_file(p, bytes)) {
    fs::remove(p, ec);
    return;
  }
  path_ = narrow(p);
  remove_ = true;
}

Scratch::~Scratch() {
  if (!remove_) return;
  std::error_code ec;
  fs::remove(wide(path_), ec);
}

}  // namespace words::files
