// Each program's .exe carries its manifest (the UTF-8 code page among its settings) and its
// version information (windows/): what Windows shows in a file's properties and what it reads
// before the program starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

// A string of the version information's English block, or "" when there is none.
std::string version_field(const std::wstring& exe, const wchar_t* name) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  if (size == 0) return "";
  std::vector<char> data(size);
  if (!GetFileVersionInfoW(exe.c_str(), 0, size, data.data())) return "";
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) ||
      length == 0)
    return "";
  return std::string(value, value + length - 1);  // ASCII texts; the count holds the null
}

// The manifest resource (RT_MANIFEST, id 1), or "".
std::string manifest(const std::wstring& exe) {
  HMODULE m = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return "";
  std::string text;
  if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL g = LoadResource(m, r))
      text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(m, r));
  }
  FreeLibrary(m);
  return text;
}

TEST(WindowsResources, EachProgramHasItsManifestAndVersion) {
  for (const char* program : {DIGITWORD_BINARY, DICT_BINARY, BEST_BINARY, WORDS_BINARY}) {
    const std::wstring exe = win::wide(win::native_path(program));
    std::string name = program;
    name = name.substr(name.find_last_of('/') + 1);
    EXPECT_EQ(version_field(exe, L"FileVersion"), DIGITWORD_VERSION) << name;
    EXPECT_EQ(version_field(exe, L"ProductVersion"), DIGITWORD_VERSION) << name;
    EXPECT_EQ(version_field(exe, L"OriginalFilename"), name) << name;
    EXPECT_NE(version_field(exe, L"FileDescription"), "") << name;
    const std::string m = manifest(exe);
    EXPECT_NE(m.find("<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/"
                     "WindowsSettings\">UTF-8</activeCodePage>"),
              std::string::npos)
        << name << ": " << m;
    EXPECT_NE(m.find("level=\"asInvoker\""), std::string::npos) << name;
  }
}

}  // namespace
