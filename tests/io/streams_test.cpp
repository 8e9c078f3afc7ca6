// The stream routines beneath the text reader: open codes, the byte and word readers, seek,
// the write opens, the console line reader and the size classes of the size query.
#include <gtest/gtest.h>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <string>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/io/stream_read.h"
#include "runtime/io/text_reader.h"
#include "tests/io/io_fixtures.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

using platform::FileOp;
using test::closing;
using test::kEol;
using test::kFatal;
using test::Outcome;

// The cases that raise, and those that read the console, enter a frame with this descriptor inside
// the captured or forked run, before calling the stream routines.
constinit MethodDescriptor kRoot{"ROOT", 3, kRootMethod};

// Binary mode keeps CR LF as two bytes, so the write tests can compare a file's content exactly.
// The stream buffer iterator skips no white space. A path that cannot be opened also gives an
// empty string.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The code depends on the routine as well as on the platform error: a file not found is 16 for
// read and update but 19 for create, and an unclassified error is 18 for read, update and append
// but 19 for create. A sharing violation is 20 in the three routines tried with it.
TEST(StreamOpen, FailureCodesByRoutine) {
  using Open = std::uint32_t (*)(Str, File*, std::uint8_t);
  struct Case {
    const char* routine;
    Open open;
    std::uint32_t error;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"read", stream_open_read, platform::kErrAccessDenied, 19},
      {"read", stream_open_read, platform::kErrPathNotFound, 18},
      {"read", stream_open_read, platform::kErrFileNotFound, 16},
      {"read", stream_open_read, platform::kErrSharingViolation, 20},
      {"read", stream_open_read, platform::kErrOther, 18},
      {"create", stream_open_create, platform::kErrAccessDenied, 19},
      {"create", stream_open_create, platform::kErrSharingViolation, 20},
      {"create", stream_open_create, platform::kErrFileNotFound, 19},
      {"create", stream_open_create, platform::kErrOther, 19},
      {"update", stream_open_update, platform::kErrFileNotFound, 16},
      {"update", stream_open_update, platform::kErrOther, 18},
      {"append", stream_open_append, platform::kErrSharingViolation, 20},
      {"append", stream_open_append, platform::kErrOther, 18},
  };
  test::TempDir dir;
  String path = String::adopt(test::make(dir.write("f.txt", "abc")));
  for (const Case& c : cases) {
    // Made anew in each round, so that it is this round's first open that fails with the error of
    // the case.
    test::FailGuard guard({FileOp::Open, 1, c.error});
    File f = kNoFile;
    EXPECT_EQ(c.open(path, &f, 0), c.code) << c.routine << " " << c.error;
    // The record exists and keeps the code as its status.
    ASSERT_NE(f, kNoFile);
    EXPECT_EQ(stream_record(f)->status, c.code);
    EXPECT_EQ(stream_record(f)->handle, platform::kInvalidHandle);
    // Even a failed open leaves a record to be closed. With no valid handle in it the close still
    // succeeds, and it sets the variable back to kNoFile for the next round.
    EXPECT_EQ(stream_close(&f), 0u);
    EXPECT_EQ(f, kNoFile);
  }
  // The real platform errors arrive at the same codes.
  File f = kNoFile;
  // Without a guard the file system supplies the errors: a missing name in an existing directory
  // is 16, a missing directory on the way is 18, and a directory opened as a file is 19.
  EXPECT_EQ(stream_open_read(test::make(dir.path("missing")), &f, 0), 16u);
  stream_close(&f);
  EXPECT_EQ(stream_open_read(test::make(dir.path("no/x")), &f, 0), 18u);
  stream_close(&f);
  EXPECT_EQ(stream_open_read(test::make(dir.dir().string()), &f, 0), 19u);
  stream_close(&f);
}

// Unlike the failures above, an empty path does not come back as a return value: the open raises,
// and 16 becomes the status with which the captured run ends.
TEST(StreamOpen, EmptyPathRaisesCode16WithoutText) {
  Outcome o = test::run_captured([] {
    MethodFrame root(kRoot);
    File f = kNoFile;
    stream_open_read(Str(), &f, 0);
  });
  EXPECT_EQ(o.status, 16);
  EXPECT_EQ(o.out, kEol + "ERROR:  Open: The file does not exist." + kEol + closing("", kFatal));
}

TEST(StreamRead, BytesStatusesAndTheEnd) {
  test::TempDir dir;
  File f = kNoFile;
  ASSERT_EQ(stream_open_read(test::make(dir.write("ab", "a\nb")), &f, 0), 0u);
  // The open has already looked at the first byte, so the status is known before anything is
  // taken.
  EXPECT_EQ(stream_record(f)->status, ST_DATA);
  struct Take {
    std::uint8_t byte;
    std::uint8_t status_after;
  };
  // The status describes the byte that comes next, not the one just taken: after 'a' the LF is
  // next, hence ST_AT_LINE_END, and after the LF comes 'b', hence ST_DATA. Taking at the end still
  // returns 0 as its code, so only the status tells the 12 and 11 delivered there from bytes of
  // the file.
  const Take takes[] = {{'a', ST_AT_LINE_END},
                        {'\n', ST_DATA},
                        {'b', ST_AT_END},
                        {12, ST_PAST_END},
                        // past the end the next take reads the file again and finds its end
                        {11, ST_AT_END}};
  for (const Take& t : takes) {
    std::uint8_t b = 0;
    EXPECT_EQ(stream_get_byte(&b, f), 0u);
    EXPECT_EQ(b, t.byte);
    std::uint8_t st;
    stream_status(f, &st);
    EXPECT_EQ(st, t.status_after);
  }
  EXPECT_EQ(stream_close(&f), 0u);

  // An empty file is at its end as soon as it is open.
  ASSERT_EQ(stream_open_read(test::make(dir.write("empty", "")), &f, 0), 0u);
  EXPECT_EQ(stream_peek(f), ST_AT_END);
  // The old value shows that a read at the end stores an empty string instead of leaving the
  // variable as it was.
  Str line = test::make("old line");
  EXPECT_EQ(stream_read_line(&line, f), 0u);
  EXPECT_TRUE(line.empty());
  EXPECT_EQ(stream_close(&f), 0u);

  // Starts at a value other than 0, so that the check below proves the failing call stores a zero.
  // With no stream the readers return 22, while the peek has no code to return and gives status 0.
  std::uint8_t b = 99;
  EXPECT_EQ(stream_get_byte(&b, kNoFile), 22u);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(stream_read_line(&line, kNoFile), 22u);
  EXPECT_EQ(stream_peek(kNoFile), 0);
}

TEST(StreamRead, WordsInBothByteOrders) {
  test::TempDir dir;
  std::string path =
      dir.write("w", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e", 14));
  // Order 0 takes the first byte as the highest, order 1 as the lowest: bytes 01 02 give 0x0102 or
  // 0x0201. The three reads take 2 + 4 + 8 bytes, the whole 14-byte file, so each word must start
  // exactly where the one before it stopped.
  for (std::uint8_t order : {0, 1}) {
    File f = kNoFile;
    ASSERT_EQ(stream_open_read(test::make(path), &f, order), 0u);
    std::uint16_t w16;
    std::uint32_t w32;
    std::uint64_t w64;
    EXPECT_EQ(stream_get_word16(&w16, f), 0u);
    EXPECT_EQ(stream_get_word32(&w32, f), 0u);
    EXPECT_EQ(stream_get_word64(&w64, f), 0u);
    if (order == 0) {
      EXPECT_EQ(w16, 0x0102);
      EXPECT_EQ(w32, 0x03040506u);
      EXPECT_EQ(w64, 0x0708090a0b0c0d0eull);
    } else {
      EXPECT_EQ(w16, 0x0201);
      EXPECT_EQ(w32, 0x06050403u);
      EXPECT_EQ(w64, 0x0e0d0c0b0a090807ull);
    }
    EXPECT_EQ(stream_close(&f), 0u);
  }
}

TEST(StreamRead, SeekDiscardsBufferedBytesAndLeavesTheEnd) {
  test::TempDir dir;
  File f = kNoFile;
  ASSERT_EQ(stream_open_read(test::make(dir.write("s", "abcdef")), &f, 0), 0u);
  std::uint8_t b;
  stream_get_byte(&b, f);
  // The offset counts from the start of the file, beginning at 0: 4 is 'e'. Counted from the
  // current place, just after 'a', it would have given 'f'; without dropping the bytes read ahead,
  // the next take would have been 'b'.
  EXPECT_EQ(stream_seek(f, 4), 0u);
  stream_get_byte(&b, f);
  EXPECT_EQ(b, 'e');
  stream_get_byte(&b, f);
  EXPECT_EQ(b, 'f');
  EXPECT_EQ(stream_peek(f), ST_AT_END);
  EXPECT_EQ(stream_seek(f, 1), 0u);
  EXPECT_EQ(stream_record(f)->status, ST_DATA);  // peeked again
  Str line;
  EXPECT_EQ(stream_read_line(&line, f), 0u);
  EXPECT_EQ(test::text(line), "bcdef");
  string_release(line);
  EXPECT_EQ(stream_close(&f), 0u);

  // A seek without a stream raises code 1 and ends the run, where the byte and line readers return
  // 22 to their caller.
  Outcome o = test::run_captured([] {
    MethodFrame root(kRoot);
    stream_seek(kNoFile, 0);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out,
            kEol + "FAULT:  Exception during a seek operation." + kEol + closing("", kFatal));
}

TEST(StreamWrite, CreateAppendAndUpdate) {
  test::TempDir dir;
  // Create makes the missing parent directory and truncates.
  String path = String::adopt(test::make(dir.path("made/out.txt")));
  File f = kNoFile;
  ASSERT_EQ(stream_open_create(path, &f, 0), 0u);
  EXPECT_EQ(stream_record(f)->status, ST_WRITE);
  EXPECT_EQ(stream_print(test::make("first line"), f), 0u);
  EXPECT_EQ(stream_print(kCrLf, f), 0u);
  EXPECT_EQ(stream_close(&f), 0u);  // writes the pending bytes
  EXPECT_EQ(file_text(dir.path("made/out.txt")), "first line\r\n");

  ASSERT_EQ(stream_open_append(path, &f, 0), 0u);
  EXPECT_EQ(stream_record(f)->status, ST_WRITE);
  // Three characters fit an immediate string, so this print takes the form without a hunk. The
  // bytes land after the existing CR LF, which the append must keep.
  EXPECT_EQ(stream_print(imm("two"), f), 0u);
  EXPECT_EQ(stream_close(&f), 0u);
  EXPECT_EQ(file_text(dir.path("made/out.txt")), "first line\r\ntwo");

  // An update stream reads its lines one byte at a time.
  ASSERT_EQ(stream_open_update(path, &f, 0), 0u);
  EXPECT_EQ(stream_record(f)->status, ST_UPDATE);
  Str line;
  EXPECT_EQ(stream_read_line(&line, f), 0u);
  EXPECT_EQ(test::text(line), "first line");
  // The last line has no line end; the end of the file closes it, and it is delivered whole.
  EXPECT_EQ(stream_read_line(&line, f), 0u);
  EXPECT_EQ(test::text(line), "two");
  string_release(line);
  EXPECT_EQ(stream_close(&f), 0u);

  // A create followed at once by a close must still empty the existing file, although nothing is
  // printed.
  ASSERT_EQ(stream_open_create(path, &f, 0), 0u);
  EXPECT_EQ(stream_close(&f), 0u);
  EXPECT_EQ(file_text(dir.path("made/out.txt")), "");
}

TEST(StreamWrite, FailedPendingWriteAtCloseKeepsTheRecord) {
  test::TempDir dir;
  File f = kNoFile;
  ASSERT_EQ(stream_open_create(test::make(dir.path("o")), &f, 0), 0u);
  stream_put_byte('x', f);
  // Set only after the byte was put: the byte waits in the stream's buffer, so the first write to
  // the file is the one made by the close.
  test::FailGuard guard({FileOp::Write, 1, platform::kErrDiskFull});
  EXPECT_EQ(stream_close(&f), 23u);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(stream_record(f)->status, 23);
  EXPECT_EQ(stream_record(f)->handle, platform::kInvalidHandle);
  // The failed close gave up the handle but kept the record, so that its status could be read. A
  // second close is needed to free it, and that one succeeds.
  EXPECT_EQ(stream_close(&f), 0u);
}

// The console line reader: the line ends at CR, an LF is an ordinary byte, and the end of the
// input ends the line; a 6400th byte is runtime code 7.
TEST(StreamRead, ConsoleLinesEndAtCr) {
  // Runs fn in a child process whose standard input is a pipe holding the input, so the parent's
  // own standard input is untouched. The input is written whole before anything reads it, so it
  // must fit in the pipe; the longest here is 6401 bytes.
  auto with_stdin = [](const std::string& input, const std::function<void()>& fn) {
    return test::run_forked([&] {
#if defined(_WIN32)
      HANDLE r, w;
      DWORD wrote = 0;
      if (!CreatePipe(&r, &w, nullptr, 1 << 16) ||
          !WriteFile(w, input.data(), static_cast<DWORD>(input.size()), &wrote, nullptr) ||
          wrote != input.size())
        std::abort();
      CloseHandle(w);
      SetStdHandle(STD_INPUT_HANDLE, r);
#else
      int fds[2];
      if (pipe(fds) != 0) std::abort();
      if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        std::abort();
      // With the last write end closed, the reader meets the end of the input after the final byte
      // instead of waiting for more.
      close(fds[1]);
      dup2(fds[0], 0);
      close(fds[0]);
#endif
      fn();
    });
  };
  Outcome o = with_stdin("ab\ncd\rnext\rtail", [] {
    MethodFrame root(kRoot);
    Str line;
    // Three lines and one read beyond them: "tail" is ended by the end of the input, and the
    // fourth read gives an empty line.
    for (int i = 0; i < 4; ++i) {
      stream_read_line(&line, kConsole);
      print_or_raise(test::make("[" + test::text(line) + "]"), 0);
    }
    string_release(line);
  });
  EXPECT_EQ(o.out, "[ab\ncd][next][tail][]");
  EXPECT_EQ(o.status, 0);

  // The 6400th 'k' comes before the CR, so the line is refused before its end is seen. The message
  // is the one an overlong line of a file gets, though the console's limit is far lower.
  o = with_stdin(std::string(6400, 'k') + "\r", [] {
    MethodFrame root(kRoot);
    Str line;
    stream_read_line(&line, kConsole);
  });
  EXPECT_EQ(o.out,
            kEol + "FAULT:  Input string exceeds 2^24 characters." + kEol + closing("", kFatal));
  EXPECT_EQ(o.status, 7);
}

// Changes the working directory of the whole process for one scope, so that the size cases can use
// bare names such as "nul". The old directory is saved before the change and restored on every way
// out of the scope.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& p)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(p);
  }
  ~CurrentDirectory() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(PathFileSize, SizeClasses) {
  test::TempDir dir;
  dir.write("AUX.TXT", "");
  dir.write("AUXX", "");
  dir.write("nul", "");
  dir.write("prn.a", "");
  dir.write("COMX.A", "");
  dir.write("com", "12345");
  dir.write("seven", "1234567");
  std::filesystem::create_directory(dir.path("sub"));
#if !defined(_WIN32)
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Gives the open pipe a path of its own. Both ends must stay open until the cases have run,
  // which is why they are closed only at the end of the test.
  std::string pipe_path = "/proc/self/fd/" + std::to_string(fds[0]);
#endif

  struct Case {
    std::string path;
    std::int64_t size;
  };
  // Results of 0 and above are sizes. Below that, -2 is a device name, -4 a path with no file to
  // read, and -1 a failure of another kind, an empty path included.
  const Case cases[] = {
    {"seven", 7},
    {"AUX.TXT", -2},  // a device name before a point, size 0
    {"AUXX", 0},      // the fourth character is not a point
    {"nul", -2},      // without regard to case
#if defined(_WIN32)
    {"prn.a", -4},  // the printer's name there: no file of that name opens
#else
    {"prn.a", -2},
#endif
    {"COMX.A", 0},
    {"com", 5},  // a device name with a size is a file
    {"missing", -4},
    {"sub", -4},            // a directory
    {"gone/x", -1},         // a missing directory component: an unexpected failure
    {"sub\\..\\seven", 7},  // '\' separators
    {"", -1},
#if !defined( \
    _WIN32)  // (a pipe named by path on Windows: WindowsProcess.AnEmptyNamedPipeHasNoLines)
    {"/dev/null", 0},
    {pipe_path, 1},  // no size of its own: reported as non-empty
#endif
  };
  {
    CurrentDirectory cd(dir.dir());
    for (const Case& c : cases) {
      // A value no case expects, so a call that stored nothing would be noticed.
      std::int64_t size = 12345;
      path_file_size(c.path.c_str(), &size);
      EXPECT_EQ(size, c.size) << c.path;
    }
    std::int64_t size = 12345;
    path_file_size(nullptr, &size);
    EXPECT_EQ(size, -1);
    // An open refused for a file in use falls back on the status query's size.
    for (std::uint32_t e : {platform::kErrSharingViolation, platform::kErrAccessDenied}) {
      test::FailGuard guard({FileOp::Open, 1, e});
      path_file_size("seven", &size);
      EXPECT_EQ(size, 7) << e;
    }
    // An error that does not mean "in use" or "denied" gets no fallback: the same 7-byte file now
    // reports -1.
    test::FailGuard guard({FileOp::Open, 1, platform::kErrOther});
    path_file_size("seven", &size);
    EXPECT_EQ(size, -1);
  }
#if !defined(_WIN32)
  close(fds[0]);
  close(fds[1]);
#endif
}

TEST(PathFileSize, FailedCloseIsCode4AndFileSizeIsSafe) {
  test::TempDir dir;
  std::string path = dir.write("f", "abc");
  // The size has been found by the time the close fails, yet the query raises code 4 instead of
  // returning it.
  Outcome o = test::run_captured([&] {
    MethodFrame root(kRoot);
    test::FailGuard guard({FileOp::Close, 1, platform::kErrOther});
    std::int64_t size;
    path_file_size(path.c_str(), &size);
  });
  EXPECT_EQ(o.status, 4);
  EXPECT_EQ(o.out, kEol + "FAULT:  System error on a file size." + kEol + closing("", kFatal));

  String p = String::adopt(test::make(path));
  EXPECT_EQ(file_size(p), 3);
  // A path with a NUL character is a fault of the conversion to a C string.
  Outcome z = test::run_captured([&] {
    MethodFrame root(kRoot);
    // The explicit length keeps the NUL and the "cd" after it; built from the bare literal, the
    // string would stop at "ab". The fault's text repeats all five bytes, so the expected output
    // is built with a length too.
    String bad = String::adopt(test::make(std::string("ab\0cd", 5)));
    file_size(bad);
  });
  EXPECT_EQ(z.status, -1);
  EXPECT_EQ(z.out, kEol + std::string("ab\0cd", 5) +
                       ") FAULT: Cannot encode a zero in a C string." + kEol +
                       closing("Korva$String.To.C @ 13", test::kProgramFault));
}

}  // namespace
}  // namespace korva
