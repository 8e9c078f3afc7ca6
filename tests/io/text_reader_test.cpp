// The text reader: line ends, line lengths, failures through the file seam, missing files, a
// pipe read through /dev/stdin, and the FILE methods.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/ioctl.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/io/stream.h"
#include "runtime/io/stream_read.h"
#include "runtime/io/text_reader.h"
#include "runtime/platform/heap.h"
#include "tests/io/io_fixtures.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

using test::closing;
using test::kEol;
using test::kFatal;
using test::kProgramFault;
using test::Outcome;
using test::Step;

constinit MethodDescriptor kRoot{"ROOT", 3, kRootMethod};

std::string letters(std::size_t n, std::size_t seed = 0) {
  std::string s(n, ' ');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + seed) % 26);
  return s;
}

std::vector<Step> read_file(const std::string& path) {
  TextReader r;
  test::start_reader(r, path);
  std::vector<Step> steps;
  test::read_all(r, steps);
  text_reader_clear(&r);
  return steps;
}

TEST(ReadText, LineEnds) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Step> steps;
  };
  const std::string x6399(6399, 'x');
  const Case cases[] = {
      {"CR", "a\rb\r", {{"a", 2}, {"b", 3}}},
      {"LF", "a\nb\n", {{"a", 2}, {"b", 3}}},
      {"CR LF", "a\r\nb\r\n", {{"a", 2}, {"b", 3}}},
      {"LF CR", "a\n\rb", {{"a", 2}, {"b", 3}}},
      {"CR CR", "a\r\rb", {{"a", 2}, {"", 2}, {"b", 3}}},
      {"LF LF", "a\n\n", {{"a", 2}, {"", 3}}},
      {"no final line end", "a\nb", {{"a", 2}, {"b", 3}}},
      {"one letter", "x", {{"x", 3}}},
      {"only LF", "\n", {{"", 3}}},
      {"empty file", "", {}},
      {"CR LF then LF", "a\r\n\n", {{"a", 2}, {"", 3}}},
      {"LF CR then LF", "a\n\r\nb", {{"a", 2}, {"", 2}, {"b", 3}}},
      {"two CR LF", "\r\n\r\n", {{"", 2}, {"", 3}}},
      {"CR LF split by a refill", x6399 + "\r\nb", {{x6399, 2}, {"b", 3}}},
      {"LF ends the block", x6399 + "\n", {{x6399, 3}}},
      {"other control bytes are ordinary",
       std::string("ab\tc\x0b\x0c\x00"
                   "defghijklm\r\nz",
                   20),
       {{std::string("ab\tc\x0b\x0c\x00"
                     "defghijklm",
                     17),
         2},
        {"z", 3}}},
  };
  // Lines of 1..17 bytes, so that a line end falls at every place of an eight-byte word, made
  // of bytes that differ from LF or CR in one bit (or in the top bit alone).
  Case every_place{"a line end at every place", "", {}};
  const std::string near_ends("\x8a\x8d\x0b\x0c\x0e\x09\x1a\x1d\x2a", 9);
  for (std::size_t n = 1; n <= 17; ++n) {
    std::string line;
    for (std::size_t i = 0; i < n; ++i) line += near_ends[(n + i) % near_ends.size()];
    every_place.bytes += line + (n % 2 ? "\n" : "\r\n");
    every_place.steps.push_back({line, n == 17 ? 3 : 2});
  }
  // Short lines over several buffers, so that line ends and their second bytes meet every
  // place around a refill.
  Case across{"short lines across refills", "", {}};
  const char* const ends[] = {"\n", "\r\n", "\r", "\n\r"};
  for (std::size_t i = 0; i < 2500; ++i) {
    const std::string line = letters(1 + i % 11, i);
    across.bytes += line + ends[i % 4];
    across.steps.push_back({line, i + 1 == 2500 ? 3 : 2});
  }
  test::TempDir dir;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(every_place);
  all.push_back(across);
  for (const Case& c : all) {
    std::string path = dir.write("t.txt", c.bytes);
    TextReader r;
    test::start_reader(r, path);
    std::vector<Step> steps;
    int calls = 0;
    for (;;) {
      read_text(&r);
      ++calls;
      EXPECT_EQ(r.head.first, calls == 1 ? 1 : 0) << c.name;
      if (r.head.state == 0) break;
      steps.push_back({test::text(r.line), r.head.state});
    }
    EXPECT_EQ(steps, c.steps) << c.name;
    // A finished reader has freed its private record.
    EXPECT_FALSE(r.priv()) << c.name;
    text_reader_clear(&r);
    // The in-place form: the same lines and states, each line in the view.
    test::start_reader(r, path);
    std::vector<Step> viewed;
    LineView view{};
    for (;;) {
      read_text(&r, &view);
      if (r.head.state == 0) break;
      viewed.push_back({std::string(reinterpret_cast<const char*>(view.text), view.length),
                        r.head.state});
    }
    EXPECT_EQ(viewed, c.steps) << c.name << " (in place)";
    EXPECT_FALSE(r.priv()) << c.name;
    text_reader_clear(&r);
  }
}

TEST(ReadText, LinesComeBackWholeAndCanonical) {
  const std::size_t lengths[] = {1, 2, 3, 4, 255, 256, 6399, 6400, 3 * 6400 + 17};
  std::string file;
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    expected.push_back(letters(lengths[i], i));
    file += expected.back() + "\r\n";
  }
  test::TempDir dir;
  std::string path = dir.write("lengths.txt", file);
  TextReader r;
  test::start_reader(r, path);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    read_text(&r);
    ASSERT_EQ(r.head.state, i + 1 < expected.size() ? 2 : 3);
    Str line = r.line;
    EXPECT_EQ(line.length(), expected[i].size());
    EXPECT_EQ(test::text(line), expected[i]) << "length " << expected[i].size();
    if (expected[i].size() <= 3) {
      EXPECT_EQ(line.w, make_immediate(reinterpret_cast<const std::uint8_t*>(expected[i].data()),
                                       static_cast<std::uint32_t>(expected[i].size()))
                            .w);
    } else {
      ASSERT_TRUE(line.is_pointer());
      // Short header up to 255 characters, long header (byte 0 = 0, length * 256) beyond.
      std::uint32_t header = load32(line.hunk());
      if (expected[i].size() <= 255)
        EXPECT_EQ(header & 0xFFu, expected[i].size());
      else
        EXPECT_EQ(header, expected[i].size() * 256);
      String same = String::adopt(test::make(expected[i]));
      EXPECT_TRUE(equal(line, same));
    }
  }
  read_text(&r);
  EXPECT_EQ(r.head.state, 0);
  text_reader_clear(&r);
}

TEST(ReadText, CallingAFinishedReaderIsAFault) {
  test::TempDir dir;
  std::string path = dir.write("one.txt", "a\n");
  TextReader r;
  test::start_reader(r, path);
  Outcome o = test::run_captured([&] {
    MethodFrame root(kRoot);
    read_text(&r);
    read_text(&r);
    read_text(&r);
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, kEol + "FAULT: A sequence was called too many times." + kEol +
                       closing("Korva$Read.Text @ 70", kProgramFault));
  text_reader_clear(&r);
}

// A missing file, a directory and the device name NUL have a negative size: the error is
// carried out of the reader (its catch finds no stream) and reported when ROOT is left.
TEST(ReadText, UnreadablePathsAreNotFound) {
  test::TempDir dir;
  const std::string paths[] = {dir.path("missing.txt"), dir.dir().string(), "NUL",
                               dir.path("no/such/dir.txt")};
  for (const std::string& path : paths) {
    TextReader r;
    test::start_reader(r, path);
    exit_status_word() = 0;
    Outcome o = test::run_captured([&] {
      MethodFrame root(kRoot);
      root_guard(root, [&] { read_text(&r); });
    });
    EXPECT_FALSE(o.ended) << path;
    EXPECT_EQ(o.out, kEol + path + ") ERROR: A file was not found to read." + kEol +
                         closing("Korva$Read.Text @ 50", kFatal))
        << path;
    EXPECT_EQ(exit_status_word(), -4);
    EXPECT_FALSE(r.priv()) << "the catch frees the private record";
    exit_status_word() = 0;
    text_reader_clear(&r);
  }
}

// Every failure once the stream exists ends in the reader's replacement fault.
TEST(ReadText, FailuresOnceTheStreamExistsBecomeAnErrorReadingText) {
  using platform::FileOp;
  struct Case {
    const char* name;
    std::string bytes;
    test::FailNth fail;
    std::vector<Step> before;  // lines delivered before the failure
  };
  const std::string big = letters(7000);
  const Case cases[] = {
      // The first open is the size query; the second is the stream's.
      {"open denied", "a\nb\n", {FileOp::Open, 2, platform::kErrAccessDenied}, {}},
      {"open: file gone", "a\nb\n", {FileOp::Open, 2, platform::kErrFileNotFound}, {}},
      {"open: in use", "a\nb\n", {FileOp::Open, 2, platform::kErrSharingViolation}, {}},
      {"first read, at the open", "a\nb\n", {FileOp::Read, 1, platform::kErrOther}, {}},
      {"refill inside the first line", big + "\nb\n", {FileOp::Read, 2, platform::kErrOther}, {}},
      {"refill inside a later line",
       "a\n" + big + "\n",
       {FileOp::Read, 2, platform::kErrOther},
       {{"a", 2}}},
      {"refill after the last byte", "a\nb\n", {FileOp::Read, 2, platform::kErrOther}, {{"a", 2}}},
      {"close after the last line", "a\nb\n", {FileOp::Close, 2, platform::kErrOther}, {{"a", 2}}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.write("f.txt", c.bytes);
    TextReader r;
    test::start_reader(r, path);
    std::vector<Step> steps;
    Outcome o;
    {
      test::FailGuard guard(c.fail);
      o = test::run_captured([&] {
        MethodFrame root(kRoot);
        root_guard(root, [&] { test::read_all(r, steps); });
      });
    }
    EXPECT_TRUE(o.ended) << c.name;
    EXPECT_EQ(o.status, -1) << c.name;
    EXPECT_EQ(o.out, kEol + path + ") FAULT: An error occured reading text." + kEol +
                         closing("Korva$Read.Text @ 67", kProgramFault))
        << c.name;
    EXPECT_EQ(steps, c.before) << c.name;
    // The reader's catch saw the stream's status (the fault ends the run before the release).
    ASSERT_TRUE(r.priv()) << c.name;
    EXPECT_NE(r.priv()->status, 0) << c.name;
    File f = r.priv()->file;
    if (f) {
      EXPECT_EQ(stream_close(&f), 0u) << c.name;
    }
    text_reader_clear(&r);
  }
}

std::uint32_t g_open_error = 0;
std::uint32_t fail_every_open(platform::FileOp op, platform::FileHandle, const char*) {
  return op == platform::FileOp::Open ? g_open_error : 0;
}

// A file whose opens all fail (no read permission, as another user sees a mode-000 file) has no
// lines when its status says it is empty; one that says it holds bytes is an error reading text.
TEST(ReadText, AnEmptyFileThatCannotBeOpenedHasNoLines) {
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t error;
    bool fault;
  };
  const Case cases[] = {
      {"empty, denied", "", platform::kErrAccessDenied, false},
      {"empty, in use", "", platform::kErrSharingViolation, false},
      {"empty, gone", "", platform::kErrFileNotFound, false},
      {"not empty, denied", "a\n", platform::kErrAccessDenied, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    std::string path = dir.write("f.txt", c.bytes);
    TextReader r;
    test::start_reader(r, path);
    std::vector<Step> steps;
    g_open_error = c.error;
    platform::file_set_fail_hook(fail_every_open);
    Outcome o = test::run_captured([&] {
      MethodFrame root(kRoot);
      root_guard(root, [&] { test::read_all(r, steps); });
    });
    platform::file_set_fail_hook(nullptr);
    EXPECT_EQ(o.ended, c.fault) << c.name;
    EXPECT_EQ(o.out, c.fault ? kEol + path + ") FAULT: An error occured reading text." + kEol +
                                   closing("Korva$Read.Text @ 67", kProgramFault)
                             : "")
        << c.name;
    EXPECT_TRUE(steps.empty()) << c.name;
    if (!c.fault) {
      EXPECT_EQ(r.head.state, 0) << c.name;
      EXPECT_FALSE(r.priv()) << c.name << ": the finished reader keeps no private record";
    } else if (r.priv() && r.priv()->file) {
      File f = r.priv()->file;
      EXPECT_EQ(stream_close(&f), 0u) << c.name;
    }
    text_reader_clear(&r);
  }
}

// The same fault in a process of its own: the parent sees -1 as the status 255.
TEST(ReadText, AnErrorReadingTextEndsTheProcessWith255) {
  test::TempDir dir;
  std::string path = dir.write("f.txt", "a\nb\n");
  test::FailGuard guard({platform::FileOp::Read, 2, platform::kErrOther});
  Outcome o = test::run_forked([&] {
    MethodFrame root(kRoot);
    TextReader r;
    test::start_reader(r, path);
    std::vector<Step> steps;
    test::read_all(r, steps);
  });
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, kEol + path + ") FAULT: An error occured reading text." + kEol +
                       closing("Korva$Read.Text @ 67", kProgramFault));
}

TEST(ReadText, ReadFailuresMeaningEndOfFileEndTheFile) {
  test::TempDir dir;
  std::string path = dir.write("f.txt", "a\nb\n");
  for (std::uint32_t e : {platform::kErrHandleEof, platform::kErrBrokenPipe}) {
    test::FailGuard guard({platform::FileOp::Read, 2, e});
    std::vector<Step> expected = {{"a", 2}, {"b", 3}};
    EXPECT_EQ(read_file(path), expected) << e;
  }
}

TEST(ReadText, ALineBeyondTheLongestStringRaisesCode7) {
  // 2^24 - 1 bytes is the longest line; one more byte is runtime code 7.
  test::TempDir dir;
  const std::uint32_t longest = kMaxStringLength;
  std::string bytes(longest, 'q');
  bytes[0] = 'A';
  bytes[longest - 1] = 'Z';
  bytes += "\n";
  bytes += std::string(longest + 1, 'r');
  std::string path = dir.write("long.txt", bytes);
  bytes.clear();
  bytes.shrink_to_fit();

  File f = kNoFile;
  ASSERT_EQ(stream_open_read(test::make(path), &f, 0), 0u);
  Str line;
  ASSERT_EQ(stream_read_line(&line, f), 0u);
  ASSERT_EQ(line.length(), longest);
  const std::uint8_t* t = line.hunk_text();
  EXPECT_EQ(t[0], 'A');
  EXPECT_EQ(t[1], 'q');
  EXPECT_EQ(t[longest - 1], 'Z');
  Outcome o = test::run_captured([&] {
    MethodFrame root(kRoot);
    stream_read_line(&line, f);
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 7);
  EXPECT_EQ(o.out,
            kEol + "FAULT:  Input string exceeds 2^24 characters." + kEol + closing("", kFatal));
  EXPECT_TRUE(line.empty());
  // The lock was given back on the raising way out.
  EXPECT_TRUE(platform::lock_is_free(&g_line_buffer_lock));
  EXPECT_EQ(stream_close(&f), 0u);
}

bool g_fail_big = false;
bool fail_big_blocks(std::uint32_t size) { return g_fail_big && size >= kLineBufferSize; }

TEST(ReadText, NoMemoryForTheSpillAreaRaisesCode7) {
  test::TempDir dir;
  std::string path = dir.write("spill.txt", letters(7000) + "\n");
  File f = kNoFile;
  ASSERT_EQ(stream_open_read(test::make(path), &f, 0), 0u);
  Str line;
  g_fail_big = true;
  platform::heap_set_fail_hook(fail_big_blocks);
  Outcome o = test::run_captured([&] {
    MethodFrame root(kRoot);
    stream_read_line(&line, f);
  });
  platform::heap_set_fail_hook(nullptr);
  g_fail_big = false;
  EXPECT_EQ(o.status, 7);
  EXPECT_EQ(o.out,
            kEol + "FAULT:  Input string exceeds 2^24 characters." + kEol + closing("", kFatal));
  EXPECT_EQ(stream_close(&f), 0u);
}

// (POSIX: a writer process and a FIFO; the Windows form of a pipe named by path is
// WindowsProcess.AnEmptyNamedPipeHasNoLines and WindowsProcess.CtrlCKeepsWhatWasPrinted.)
#if !defined(_WIN32)
// A pipe named by path is read to its end, line by line: a writer process feeds this child's
// standard input through a pipe in small pieces, and the child reads /dev/stdin.
TEST(ReadText, DevStdinFedByAPipe) {
  const int kLines = 12000;  // about 130 KB: more than a pipe holds, so reader and writer alternate
  Outcome o = test::run_forked([] {
    int fds[2];
    if (pipe(fds) != 0) std::abort();
    pid_t writer = fork();
    if (writer == 0) {
      close(fds[0]);
      close(1);
      std::string chunk;
      for (int i = 0; i < kLines; ++i) {
        chunk += "line " + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
        if (chunk.size() > 1000 || i == kLines - 1) {
          if (write(fds[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()))
            _exit(1);
          chunk.clear();
        }
      }
      _exit(0);
    }
    close(fds[1]);
    dup2(fds[0], 0);
    close(fds[0]);
    TextReader r;
    test::start_reader(r, "/dev/stdin");
    MethodFrame root(kRoot);
    int n = 0;
    for (;;) {
      read_text(&r);
      if (r.head.state == 0) break;
      if (test::text(r.line) != "line " + std::to_string(n))
        print_or_raise(test::make("mismatch "), 0);
      ++n;
    }
    text_reader_clear(&r);
    print_or_raise(test::make(std::to_string(n) + " lines"), 0);
    int st;
    waitpid(writer, &st, 0);
  });
  EXPECT_EQ(o.out, std::to_string(kLines) + " lines");
  EXPECT_EQ(o.status, 0);
}

// A FIFO named by path, fed by a writer that writes two lines and exits at once: the reader
// asks its size without opening it and opens it once, so every run delivers both lines. (Were
// the size query to open and close it, the writer's lines could be lost with that open, and the
// reader's own open would wait for a writer that never comes: the alarm then ends the child.)
std::string g_fifo_path;
int g_fifo_opens = 0;
std::uint32_t count_fifo_opens(platform::FileOp op, platform::FileHandle, const char* path) {
  if (op == platform::FileOp::Open && path && g_fifo_path == path) ++g_fifo_opens;
  return 0;
}

TEST(ReadText, AFifoIsOpenedOnceAndReadWhole) {
  test::TempDir dir;
  g_fifo_path = dir.path("fifo");
  Outcome o = test::run_forked([] {
    alarm(120);
    platform::file_set_fail_hook(count_fifo_opens);
    MethodFrame root(kRoot);
    for (int run = 1; run <= 200; ++run) {
      if (mkfifo(g_fifo_path.c_str(), 0600) != 0) std::abort();
      pid_t writer = fork();
      if (writer == 0) {
        int fd = open(g_fifo_path.c_str(), O_WRONLY);
        _exit(fd >= 0 && write(fd, "an\nso\n", 6) == 6 ? 0 : 1);
      }
      g_fifo_opens = 0;
      std::vector<Step> steps = read_file(g_fifo_path);
      waitpid(writer, nullptr, 0);
      unlink(g_fifo_path.c_str());
      std::string seen;
      for (const Step& st : steps) seen += st.line + "/" + std::to_string(st.state) + " ";
      // The last line is delivered as soon as its line end arrived, before the writer may
      // have gone: it is the last (3), or the next call finds the end (2, then finished).
      if ((seen != "an/2 so/3 " && seen != "an/2 so/2 ") || g_fifo_opens != 1) {
        print_or_raise(test::make("run " + std::to_string(run) + ": " + seen + "opens " +
                                  std::to_string(g_fifo_opens)),
                       0);
        return;
      }
    }
    print_or_raise(test::make("200 runs"), 0);
  });
  EXPECT_EQ(o.out, "200 runs");
  EXPECT_EQ(o.status, 0);
}

// The line reader fed through a FIFO in pieces of every size from 1 byte up, each piece read
// alone (the writer waits until the pipe is empty before the next): the lines are those of the
// same bytes read from a file, for every kind of line end and every place a piece ends.
std::vector<std::string> lines_of(const std::vector<Step>& steps) {
  std::vector<std::string> lines;
  for (const Step& st : steps) lines.push_back(st.line);
  return lines;
}

TEST(ReadText, APipeInPiecesGivesTheLinesOfAFile) {
  const std::vector<std::string> inputs = {
      "ab\ncd\n",     "ab\rcd\r",
      "ab\r\ncd\r\n", "ab\n\rcd\n\r",
      "ab\r\rcd",     "ab\n\ncd",
      "a\r\n\r\nb",   "a\n\r\n\rb",
      "\r\n",         "\n\r",
      "a\r\n\nb\r",   "abc",
      "x\r\n\r",      "12\r\n345\n6\r\r\n7\n\r8\r",
  };
  test::TempDir dir;
  const std::string fifo = dir.path("fifo");
  Outcome o = test::run_forked([&] {
    alarm(120);
    MethodFrame root(kRoot);
    std::string report;
    for (const std::string& input : inputs) {
      const std::vector<std::string> want = lines_of(read_file(dir.write("whole.txt", input)));
      for (std::size_t piece = 1; piece <= input.size(); ++piece) {
        if (mkfifo(fifo.c_str(), 0600) != 0) std::abort();
        pid_t writer = fork();
        if (writer == 0) {
          int fd = open(fifo.c_str(), O_WRONLY);
          for (std::size_t at = 0; fd >= 0 && at < input.size(); at += piece) {
            const std::size_t n = std::min(piece, input.size() - at);
            if (write(fd, input.data() + at, n) != static_cast<ssize_t>(n)) _exit(1);
            for (int unread = 1; ioctl(fd, FIONREAD, &unread) == 0 && unread > 0;) usleep(50);
          }
          _exit(0);
        }
        const std::vector<std::string> got = lines_of(read_file(fifo));
        waitpid(writer, nullptr, 0);
        unlink(fifo.c_str());
        if (got != want) {
          report += "pieces of " + std::to_string(piece) + " of case " +
                    std::to_string(&input - inputs.data()) + ": " + std::to_string(got.size()) +
                    " lines; ";
        }
      }
    }
    print_or_raise(test::make(report.empty() ? "same lines" : report), 0);
  });
  EXPECT_EQ(o.out, "same lines");
  EXPECT_EQ(o.status, 0);
}

// A file of /proc says its size is 0 and holds a line: it is read to its end.
TEST(ReadText, AFileWhoseSizeReadsZeroIsReadToItsEnd) {
  struct stat st {};
  ASSERT_EQ(stat("/proc/sys/kernel/ostype", &st), 0);
  ASSERT_EQ(st.st_size, 0);
  EXPECT_EQ(read_file("/proc/sys/kernel/ostype"), (std::vector<Step>{{"Linux", 3}}));
}
#endif

TEST(ReadText, CloseReadTextClosesAnOpenStream) {
  test::TempDir dir;
  std::string path = dir.write("f.txt", "a\nb\nc\n");
  TextReader r;
  test::start_reader(r, path);
  read_text(&r);
  ASSERT_EQ(r.head.state, 2);
  ASSERT_NE(r.priv()->file, kNoFile);
  EXPECT_EQ(close_read_text(&r), 0);
  EXPECT_EQ(r.priv()->file, kNoFile);
  EXPECT_EQ(r.head.state, 2);
  text_reader_clear(&r);

  TextReader done;
  test::start_reader(done, path);
  std::vector<Step> steps;
  test::read_all(done, steps);
  Outcome o = test::run_captured([&] {
    MethodFrame root(kRoot);
    close_read_text(&done);
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, kEol + "FAULT: The iterator is not active." + kEol +
                       closing("Korva$Close..Read.Text", kProgramFault));
  text_reader_clear(&done);
}

TEST(FileMethods, CloseDrainEmptyMoveFreeStatus) {
  test::TempDir dir;
  std::string a = dir.write("a.txt", "x\n");
  auto open = [](const std::string& p) {
    File f = kNoFile;
    EXPECT_EQ(stream_open_read(test::make(p), &f, 0), 0u);
    return f;
  };
  File f = open(a);
  EXPECT_EQ(status_file(f), ST_DATA);
  EXPECT_EQ(status_file(kNoFile), 0);
  EXPECT_EQ(new_file(), kNoFile);
  close_file(f);
  EXPECT_EQ(f, kNoFile);

  File g = open(a);
  File h = open(a);
  move_file(g, h);  // h's stream is drained, then h takes g's
  EXPECT_EQ(g, kNoFile);
  EXPECT_NE(h, kNoFile);
  empty_file(h);
  EXPECT_EQ(h, kNoFile);

  Addr cell = platform::heap_allocate(4);
  store32(cell, open(a));
  free_file(cell);

  // A failed close: CLOSE..FILE raises code 23 at its line 14, DRAIN..FILE at 15.
  struct Case {
    bool drain;
    const char* where;
  };
  for (Case c : {Case{false, "Korva$Close..File @ 14"}, Case{true, "Korva$Drain..File @ 15"}}) {
    File k = open(a);
    Outcome o;
    {
      test::FailGuard guard({platform::FileOp::Close, 1, platform::kErrOther});
      o = test::run_captured([&] {
        MethodFrame root(kRoot);
        if (c.drain)
          drain_file(k);
        else
          close_file(k);
      });
    }
    EXPECT_EQ(o.status, 23);
    EXPECT_EQ(o.out, kEol + "ERROR:  Print: Could not write to a file or stream." + kEol +
                         closing(c.where, kFatal));
    ASSERT_NE(k, kNoFile);
    EXPECT_EQ(stream_record(k)->status, 23);
    EXPECT_EQ(stream_record(k)->handle, platform::kInvalidHandle);
    EXPECT_EQ(stream_close(&k), 0u);  // nothing left to close: the record is freed
    EXPECT_EQ(k, kNoFile);
  }
}

}  // namespace
}  // namespace korva
