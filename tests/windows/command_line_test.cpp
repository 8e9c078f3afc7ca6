// The Windows command line of the three programs: split as the C runtime splits it, and
// wildcards expanded to the names that match, as UTF-8 (windows/command_line.h).
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "windows/command_line.h"

namespace {

using digitword_windows::expand_words;
using digitword_windows::split_command_line;
using digitword_windows::Word;

struct Split {
  const wchar_t* line;
  std::vector<std::wstring> words;
  std::vector<bool> wildcard;  // of the words after the program
};

TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
  const Split cases[] = {
      {L"prog a  b\tc", {L"prog", L"a", L"b", L"c"}, {false, false, false}},
      {LR"("C:\Program Files\x.exe" "a b" c)",
       {LR"(C:\Program Files\x.exe)", L"a b", L"c"},
       {false, false}},
      {LR"(C:\dw\prog.exe a\\b "" x)",
       {LR"(C:\dw\prog.exe)", LR"(a\\b)", L"", L"x"},
       {false, false, false}},
      {LR"(p a\"b "c\\" d\\\"e)", {L"p", LR"(a"b)", LR"(c\)", LR"(d\"e)"}, {false, false, false}},
      {LR"(p "a""b" "x"y" z")", {L"p", LR"(a"b)", L"xy z"}, {false, false}},
      {LR"(p *.txt "*.txt" "my dir"\?.txt "a*"*)",
       {L"p", L"*.txt", L"*.txt", LR"(my dir\?.txt)", L"a**"},
       {true, false, true, false}},
      {L"p   ", {L"p"}, {}},
  };
  for (const Split& c : cases) {
    const std::vector<Word> got = split_command_line(c.line);
    ASSERT_EQ(got.size(), c.words.size()) << digitword_windows::utf8(c.line);
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.words[i]) << digitword_windows::utf8(c.line) << " word " << i;
      if (i > 0) {
        EXPECT_EQ(got[i].wildcard, c.wildcard[i - 1]) << digitword_windows::utf8(c.line);
      }
    }
  }
}

// Names outside every ANSI code page come through as UTF-8; wildcards give the matching names
// in the order of their names, case folded, behind the folder part as typed; a pattern that
// matches nothing and a quoted one stay as they are; the program's own word is never expanded.
TEST(WindowsCommandLine, WildcardsExpandToTheMatchingNames) {
  korva::test::TempDir dir;
  const std::wstring base = dir.dir().wstring();
  ASSERT_TRUE(CreateDirectoryW((base + L"\\Юрий").c_str(), nullptr));
  for (const wchar_t* name : {L"b.txt", L"A.txt", L"c.dat", L"Юрий\\слова.txt", L"Юрий\\ü.txt"}) {
    HANDLE h = CreateFileW((base + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  ASSERT_TRUE(SetCurrentDirectoryW(base.c_str()));
  const std::vector<std::string> got =
      expand_words(split_command_line(LR"(*.txt *.txt Юрий\*.txt "*.dat" Юрий/*.dat c.* ./?.dat)"));
  SetCurrentDirectoryW(L"\\");
  const std::vector<std::string> want{"*.txt",
                                      "A.txt",
                                      "b.txt",
                                      "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9\\\xC3\xBC.txt",
                                      "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9\\\xD1\x81\xD0\xBB\xD0\xBE"
                                      "\xD0\xB2\xD0\xB0.txt",
                                      "*.dat",
                                      "\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9/*.dat",
                                      "c.dat",
                                      "./c.dat"};
  EXPECT_EQ(got, want);
}

// A word with a lone surrogate (a name Windows allows) arrives as WTF-8, and its bytes give the
// very units back, so the name opens; a pair stays one code point.
TEST(WindowsCommandLine, ALoneSurrogateArrivesAsWtf8) {
  const std::wstring line =
      std::wstring(L"p x") + wchar_t(0xD800) + L"y.txt \U0001F600 " + wchar_t(0xDC01);
  const std::vector<std::string> got = expand_words(split_command_line(line.c_str()));
  EXPECT_EQ(got, (std::vector<std::string>{"p", "x\xED\xA0\x80y.txt", "\xF0\x9F\x98\x80",
                                           "\xED\xB0\x81"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(digitword_windows::utf16(got[1]), std::wstring(L"x") + wchar_t(0xD800) + L"y.txt");
}

}  // namespace
