// Names that are not valid UTF-16: a Windows file name may hold a lone surrogate (NTFS keeps any
// 16-bit units). Each program takes such a name whole from its command line (as WTF-8: UTF-8, a
// lone surrogate as its code point's three bytes), opens by its very units, and names it in a
// message or report by those bytes, as the Linux build names a file by the bytes of its name (a
// console shows the unit as U+FFFD: console_input_test.cpp); digitword-dict's -o target and
// digitword-words' cache folder keep it. Wine cannot make such a file (its files are the host's,
// named in UTF-8): where the system refuses the name, the program says so, naming it; no file is
// ever made under another name.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

constexpr DWORD kStatusMinus4 = 0xFFFFFFFCu;
const std::string kHigh = "\xED\xA0\x80";  // U+D800 alone, as the programs hold it
const std::string kLow = "\xED\xB0\x81";   // U+DC01 alone

// `name` in the folder, as the programs hold names.
std::string in(const korva::test::TempDir& dir, const std::string& name) {
  return korva::platform::utf16_to_wtf8(std::wstring_view(dir.dir().native())) + "\\" + name;
}

// The names in the folder, as the programs hold names.
std::set<std::string> names(const korva::test::TempDir& dir) {
  std::set<std::string> found;
  WIN32_FIND_DATAW e;
  HANDLE h = FindFirstFileW((dir.dir().native() + L"\\*").c_str(), &e);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring name = e.cFileName;
    if (name != L"." && name != L"..")
      found.insert(korva::platform::utf16_to_wtf8(std::wstring_view(name)));
  } while (FindNextFileW(h, &e));
  FindClose(h);
  return found;
}

std::string tool(const char* path) {
  const std::string p = path;
  const std::size_t cut = p.find_last_of("/\\");
  std::string name = p.substr(cut + 1);
  return name.substr(0, name.size() - 4);  // without ".exe"
}

TEST(WindowsNames, ALoneSurrogateIsNamedByItsOwnBytes) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  const std::string phones = dir.write("phones.txt", "51\n");
  const std::string missing = in(dir, "x" + kHigh + "y.txt");

  win::Run r = win::run(DIGITWORD_BINARY, {missing, phones});
  EXPECT_EQ(r.out, "\r\n" + missing +
                       ") ERROR: A file was not found to read.\r\n( Korva$Read.Text @ 50)  "
                       "Terminating after a fatal exception occured.\r\n");
  EXPECT_EQ(r.status, kStatusMinus4);
  r = win::run(DIGITWORD_BINARY, {words, missing});
  EXPECT_EQ(r.out, "\r\n" + missing +
                       ") ERROR: A file was not found to read.\r\n( Korva$Read.Text @ 50)  "
                       "Terminating after a fatal exception occured.\r\n");

  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {{DICT_BINARY, {"-q", missing}},
                        {BEST_BINARY, {missing}},
                        {WORDS_BINARY, {"-d", missing, "51"}}};
  for (const Case& c : cases) {
    r = win::run(c.program, c.args);
    EXPECT_EQ(r.err, tool(c.program) + ": " + missing + ": No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1u) << tool(c.program);
  }
  EXPECT_EQ(names(dir), (std::set<std::string>{"words.txt", "phones.txt"}));
}

// digitword-dict's target is made under its own name, or refused by that name where the system
// cannot hold it (Wine); never made under a name with U+FFFD in its place.
TEST(WindowsNames, ALoneSurrogateInTheDictionaryTarget) {
  korva::test::TempDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  const std::string name = "o" + kLow + ".dict";
  const win::Run r = win::run(DICT_BINARY, {"-q", words, "-o", in(dir, name)});
  std::set<std::string> want{"words.txt"};
  if (r.status == 0) {
    EXPECT_EQ(r.err, "");
    want.insert(name);
    HANDLE h = CreateFileW(win::wide(in(dir, name)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    char buf[64];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    EXPECT_EQ(std::string(buf, n), "an\nso\n");
  } else {
    EXPECT_EQ(r.err, "digitword-dict: " + in(dir, name) + ": No such file or directory\n");
    EXPECT_EQ(r.status, 1u);
  }
  EXPECT_EQ(names(dir), want);
}

// digitword-words with its cache folder under a name with a lone surrogate (XDG_CACHE_HOME): the
// answer is the same whether the folder can be made there or not, and no folder is made under
// another name.
TEST(WindowsNames, ALoneSurrogateInTheCacheFolder) {
  korva::test::TempDir dir;
  const std::string list = dir.write("list.txt", "Rex\nfaint\nqt\n");
  SetEnvironmentVariableW(L"XDG_CACHE_HOME", win::wide(in(dir, "c" + kHigh)).c_str());
  const win::Run r = win::run(WORDS_BINARY, {"-n", "1", "-d", list, "(202) 456-1414"});
  SetEnvironmentVariableW(L"XDG_CACHE_HOME", nullptr);
  EXPECT_EQ(r.out, "202-456-1414: Rex faint 14\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0u);
  std::set<std::string> made = names(dir);
  made.erase("c" + kHigh);
  EXPECT_EQ(made, std::set<std::string>{"list.txt"});
}

}  // namespace
