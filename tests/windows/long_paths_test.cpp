// Paths longer than MAX_PATH through the four programs: absolute with "/" separators and a ".."
// part, and relative to the current folder. Each program hands such a name to the system as
// the verbatim form of its full path (runtime/platform/long_names.h), which opens it even where
// long paths are off; Wine has no such limit, so here the case shows that the form the programs
// make names the very file ("." and ".." resolved and "/" turned into "\" first, as the system
// does not do it for a verbatim name).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/win_process.h"

namespace {

namespace win = korva::test::win;

std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WindowsLongPaths, EachProgramOpensAPathLongerThanMaxPath) {
  korva::test::TempDir dir;
  std::string deep;  // relative to the temporary folder, "/" separators
  for (int i = 0; i < 4; ++i) deep += (i ? "/" : "") + std::string(80, static_cast<char>('a' + i));
  const std::filesystem::path folder = dir.dir() / std::filesystem::path(deep).make_preferred();
  const std::wstring verbatim = L"\\\\?\\" + folder.wstring();
  std::filesystem::create_directories(verbatim);
  for (const auto& [name, text] :
       {std::pair{"words.txt", "an\nso\n"}, std::pair{"phones.txt", "51\n"},
        std::pair{"lines.txt", "51: 5 1\n51: an\n"}, std::pair{"list.txt", "Rex\nfaint\nqt\n"}}) {
    std::ofstream(std::filesystem::path(verbatim + L"\\" + win::wide(name)), std::ios::binary)
        << text;
  }
  const std::string top = dir.dir().string();
  const std::string absolute = top + "/" + deep + "/x/..";  // the ".." is the system's to resolve
  ASSERT_GE(absolute.size(), 330u);
  ASSERT_TRUE(SetCurrentDirectoryW(dir.dir().c_str()));
  for (const std::string& at : {absolute, deep}) {
    win::Run r = win::run(DIGITWORD_BINARY, {at + "/words.txt", at + "/phones.txt"});
    EXPECT_EQ(r.out, "51: an\r\n") << at;
    EXPECT_EQ(r.status, 0u) << at;
    r = win::run(DICT_BINARY, {"-q", at + "/words.txt", "-o", at + "/out.dict"});
    EXPECT_EQ(r.err, "") << at;
    EXPECT_EQ(r.status, 0u) << at;
    EXPECT_EQ(read(std::filesystem::path(verbatim + L"\\out.dict")), "an\nso\n") << at;
    std::filesystem::remove(verbatim + L"\\out.dict");
    r = win::run(BEST_BINARY, {"-n", "1", at + "/lines.txt"});
    EXPECT_EQ(r.out, "51: an\n") << at;
    EXPECT_EQ(r.status, 0u) << at;
    r = win::run(WORDS_BINARY, {"-n", "1", "-d", at + "/list.txt", "(202) 456-1414"});
    EXPECT_EQ(r.out, "202-456-1414: Rex faint 14\n") << at;
    EXPECT_EQ(r.err, "") << at;
    EXPECT_EQ(r.status, 0u) << at;
  }
  SetCurrentDirectoryW(L"\\");
}

}  // namespace
