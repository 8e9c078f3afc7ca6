// File names as users have them, through each program: folders and files named
// with letters outside ASCII (Latin and Cyrillic, the latter outside every Western ANSI code
// page of Windows), and standard input by both of its names. The same bytes hold on every
// platform; under Wine the names go through the Windows programs' wide command line and wide
// opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"

namespace {

struct Names {
  std::string folder, words, phones, lines, dictionary;
};
const Names kNames[] = {
    {"J\xC3\xBCrgen", "w\xC3\xB6rter.txt", "nummern.txt", "ausgabe.txt", "w\xC3\xB6rterbuch.txt"},
    {"\xD0\xAE\xD1\x80\xD0\xB8\xD0\xB9", "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0.txt",
     "\xD0\xBD\xD0\xBE\xD0\xBC\xD0\xB5\xD1\x80\xD0\xB0.txt",
     "\xD0\xB2\xD1\x8B\xD0\xB2\xD0\xBE"
     "\xD0\xB4.txt",
     "\xD1\x81\xD0\xBB\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x80\xD1\x8C.txt"},
};

TEST(FileNames, OutsideAsciiThroughEachProgram) {
  for (const Names& n : kNames) {
    e2e::ScratchDir dir;
    std::filesystem::create_directory(dir.path(n.folder));
    const std::string words = dir.write(n.folder + "/" + n.words, "an\nso\nAn\n");
    const std::string phones = dir.write(n.folder + "/" + n.phones, "51\n");
    const std::string lines = dir.write(n.folder + "/" + n.lines, "51: 5 1\n51: an\n");
    const std::string dictionary = dir.path(n.folder + "/" + n.dictionary);

    e2e::Run r = e2e::digitword({words, phones});
    EXPECT_EQ(r.out, "51: an\r\n51: An\r\n") << n.folder;
    EXPECT_EQ(r.status, 0) << n.folder;

    r = e2e::run(DICT_BINARY, {"-q", "-u", "-i", words, "-o", dictionary});
    EXPECT_EQ(r.err, "") << n.folder;
    EXPECT_EQ(r.status, 0) << n.folder;
    EXPECT_EQ(e2e::read_file(dictionary), "an\nso\n") << n.folder;

    r = e2e::run(BEST_BINARY, {"-n", "1", lines});
    EXPECT_EQ(r.out, "51: an\n") << n.folder;
    EXPECT_EQ(r.status, 0) << n.folder;

    // digitword-words with its list and its cache in the folder.
    const std::string list = dir.write(n.folder + "/" + n.words + ".list", "Rex\nfaint\nqt\n");
    r = e2e::shell("XDG_CACHE_HOME='" + dir.path(n.folder + "/" + n.folder) + "' " +
                   e2e::program_word(WORDS_BINARY) + "-n 1 -d '" + list + "' '(202) 456-1414'");
    EXPECT_EQ(r.out, "202-456-1414: Rex faint 14\n") << n.folder;
    EXPECT_EQ(r.err, "") << n.folder;
    EXPECT_EQ(r.status, 0) << n.folder;

    // A message names the file as it was given.
    const std::string missing = dir.path(n.folder + "/" + n.dictionary + ".gone");
    for (const char* tool : {DICT_BINARY, BEST_BINARY}) {
      r = e2e::run(tool, {"-q", missing});
      EXPECT_EQ(r.err, std::filesystem::path(tool).filename().string() + ": " + missing +
                           ": No such file or directory\n")
          << n.folder;
      EXPECT_EQ(r.status, 1) << n.folder;
    }
  }
}

// Standard input redirected from a file, named "/dev/stdin" (all three programs) or "-" (the
// tools): each reads the file.
TEST(FileNames, StandardInputByEitherNameFromARedirectedFile) {
  e2e::ScratchDir dir;
  const std::string words = dir.write("words.txt", "an\nso\n");
  const std::string phones = dir.write("phones.txt", "51\n");
  const std::string lines = dir.write("lines.txt", "51: 5 1\n51: an\n");
  struct Case {
    std::string command, out;
  };
  const std::vector<Case> cases = {
      {e2e::program_word(DIGITWORD_BINARY) + "'" + words + "' /dev/stdin < '" + phones + "'",
       "51: an\r\n"},
      {e2e::program_word(DICT_BINARY) + "-q - < '" + words + "'", "an\nso\n"},
      {e2e::program_word(DICT_BINARY) + "-q /dev/stdin < '" + words + "'", "an\nso\n"},
      {e2e::program_word(BEST_BINARY) + "-n 1 - < '" + lines + "'", "51: an\n"},
      {e2e::program_word(BEST_BINARY) + "-n 1 /dev/stdin < '" + lines + "'", "51: an\n"},
      // From a pipe as well.
      {"cat '" + lines + "' | " + e2e::program_word(BEST_BINARY) + "-n 1 /dev/stdin", "51: an\n"},
  };
  for (const Case& c : cases) {
    const e2e::Run r = e2e::shell(c.command);
    EXPECT_EQ(r.out, c.out) << c.command;
    EXPECT_EQ(r.err, "") << c.command;
    EXPECT_EQ(r.status, 0) << c.command;
  }
}

// A UTF-16 text (what Windows PowerShell 5.1's ">" writes, little-endian with its byte order
// mark; big-endian alike) is refused by each tool with the encoding and the fix, not read as
// noise.
TEST(FileNames, Utf16TextIsRefusedByEachTool) {
  e2e::ScratchDir dir;
  const std::string fix =
      ": the text is UTF-16 (it starts with a UTF-16 byte order mark); save it as UTF-8 (in "
      "PowerShell: Get-Content FILE | Set-Content -Encoding utf8 NEWFILE)\n";
  for (const std::string& mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF")}) {
    const std::string text =
        mark == "\xFF\xFE" ? std::string("a\0n\0\n\0", 6) : std::string("\0a\0n\0\n", 6);
    const std::string file = dir.write("utf16.txt", mark + text);
    struct Case {
      const char* program;
      std::vector<std::string> args;
    };
    const Case cases[] = {{DICT_BINARY, {"-q", file}},
                          {BEST_BINARY, {file}},
                          {BEST_BINARY, {"--phones", "-q", file}},
                          {WORDS_BINARY, {"-d", file, "51"}}};
    for (const Case& c : cases) {
      const std::string name = std::filesystem::path(c.program).filename().string();
      const e2e::Run r = e2e::run(c.program, c.args);
      EXPECT_EQ(r.err, name + ": " + file + fix) << name;
      EXPECT_EQ(r.out, "") << name;
      EXPECT_EQ(r.status, 1) << name;
    }
  }
}

}  // namespace
