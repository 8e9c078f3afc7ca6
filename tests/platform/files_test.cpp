// The platform's file services: error numbers, directories, separators, sizes beyond 32 bits,
// streams without a size and the failure seam.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/platform/files.h"
#include "tests/support/temp_dir.h"

namespace korva::platform {
namespace {

using Dir = korva::test::TempDir;

TEST(Files, OpenFailuresUseTheOriginalNumbers) {
  Dir d;
  d.write("file", "x");
  std::filesystem::create_directory(d.path("dir"));
  struct Case {
    std::string path;
    OpenMode mode;
    std::uint32_t error;
  };
  // A missing last component is "file not found"; a parent that is missing, or is not a directory,
  // is "path not found". The empty path counts as a missing file.
  const Case cases[] = {
      {d.path("missing"), OpenMode::Read, kErrFileNotFound},
      {d.path("nodir/missing"), OpenMode::Read, kErrPathNotFound},
      {d.path("file/below"), OpenMode::Read, kErrPathNotFound},  // a file used as a directory
      {d.path("dir"), OpenMode::Read, kErrAccessDenied},         // directories do not open
      {d.path("dir"), OpenMode::Create, kErrAccessDenied},
      {d.path("nodir/new"), OpenMode::Create, kErrPathNotFound},
      {"", OpenMode::Read, kErrFileNotFound},
  };
  for (const Case& c : cases) {
    // Neighbouring rows can expect the same number, as the second and third do, so without this
    // reset an open that set no error could pass on the number left by the row before.
    set_last_error(0);
    EXPECT_EQ(file_open(c.path.c_str(), c.mode), kInvalidHandle) << c.path;
    EXPECT_EQ(last_error(), c.error) << c.path;
  }
}

TEST(Files, BackslashesAreSeparators) {
  Dir d;
  std::filesystem::create_directory(d.path("sub"));
  d.write("sub/f", "hello");
  // Only the last separator is a backslash. On POSIX a backslash is an ordinary character in a
  // file name, so this opens sub/f only if the file service translates it.
  std::string p = d.path("sub") + "\\f";
  FileHandle h = file_open(p.c_str(), OpenMode::Read);
  ASSERT_NE(h, kInvalidHandle);
  char buf[16];
  EXPECT_EQ(file_read(h, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // At the end of the file a read returns 0, which keeps it apart from the -1 of a failed read.
  EXPECT_EQ(file_read(h, buf, sizeof buf), 0);
  EXPECT_TRUE(file_close(h));

  FileStatus st;
  ASSERT_TRUE(file_status(p.c_str(), &st));
  EXPECT_EQ(st.size, 5);
  EXPECT_FALSE(st.is_directory);
  // A directory is still found when its path ends in a separator.
  ASSERT_TRUE(file_status((d.path("sub") + "\\").c_str(), &st));
  EXPECT_TRUE(st.is_directory);
  EXPECT_FALSE(file_status(d.path("nothing").c_str(), &st));
  EXPECT_EQ(last_error(), kErrFileNotFound);

  std::string nd = d.path("sub") + "\\made";
  EXPECT_TRUE(directory_create(nd.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(d.path("sub/made")));
  EXPECT_FALSE(directory_create(nd.c_str()));
  EXPECT_EQ(last_error(), kErrAlreadyExists);
}

// The soft file-size limit of this process in bytes (UINT64_MAX for none). A Windows program
// under Wine has its host process's limit but cannot see it; scripts/ports/wine-run passes it on.
std::uint64_t file_size_limit() {
#if defined(_WIN32)
  const char* host = std::getenv("DIGITWORD_HOST_FILE_SIZE_LIMIT");
  return host && *host ? std::strtoull(host, nullptr, 10) : UINT64_MAX;
#else
  rlimit r{};
  if (getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return r.rlim_cur;
#endif
}

TEST(Files, WriteSeekAndSizeBeyond32Bits) {
  const std::int64_t beyond = (std::int64_t{1} << 32) + 10;  // a sparse file
  if (const std::uint64_t limit = file_size_limit(); limit < std::uint64_t(beyond) + 4)
    GTEST_SKIP() << "a file-size limit of " << limit
                 << " bytes (ulimit -f) is below the 4 GiB this test writes past";
  Dir d;
  std::string p = d.path("big");
  FileHandle h = file_open(p.c_str(), OpenMode::Update);
  ASSERT_NE(h, kInvalidHandle);
  ASSERT_TRUE(file_seek(h, beyond));
  EXPECT_EQ(file_write(h, "xyz", 3), 3);
  EXPECT_EQ(file_size(h), beyond + 3);
  ASSERT_TRUE(file_seek(h, beyond + 1));
  char buf[4];
  EXPECT_EQ(file_read(h, buf, 4), 2);
  EXPECT_EQ(std::string(buf, 2), "yz");
  EXPECT_TRUE(file_flush(h));
  EXPECT_TRUE(file_close(h));

  // Append opens at the end; create truncates.
  h = file_open(p.c_str(), OpenMode::Append);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(file_write(h, "!", 1), 1);
  EXPECT_EQ(file_size(h), beyond + 4);
  EXPECT_TRUE(file_close(h));
  h = file_open(p.c_str(), OpenMode::Create);
  EXPECT_EQ(file_size(h), 0);
  EXPECT_TRUE(file_close(h));
}

#if defined(_WIN32)
TEST(Files, AStreamWithoutASizeIsReportedNonEmpty) {
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  auto of = [](HANDLE h) { return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(h)); };
  EXPECT_EQ(file_size(of(r)), 1);
  FileHandle null = file_open("NUL", OpenMode::Read);
  ASSERT_NE(null, kInvalidHandle);
  EXPECT_EQ(file_size(null), 0);
  EXPECT_TRUE(file_close(null));
  Dir d;
  std::string regular = d.write("empty", "");
  FileHandle h = file_open(regular.c_str(), OpenMode::Read);
  EXPECT_EQ(file_size(h), 0);
  EXPECT_TRUE(file_close(h));
  // A named pipe's path is answered from the name (no connection is made to look at it).
  for (const char* name : {"\\\\.\\pipe\\digitword-none", "//./PIPE/digitword-none"}) {
    FileStatus st;
    ASSERT_TRUE(file_status(name, &st)) << name;
    EXPECT_FALSE(st.is_regular) << name;
    EXPECT_FALSE(st.is_directory) << name;
    EXPECT_FALSE(st.is_null_device) << name;
  }
  FileStatus st;
  EXPECT_FALSE(file_status("\\\\.\\piped\\x", &st));
  // A write to a pipe whose reader is gone is a broken pipe.
  CloseHandle(r);
  EXPECT_EQ(file_write(of(w), "x", 1), -1);
  EXPECT_EQ(last_error(), kErrBrokenPipe);
  CloseHandle(w);
}

// Only the read open lets another open write the file; every open lets others read it.
TEST(Files, OnlyTheReadOpenSharesWriting) {
  Dir d;
  const std::string p = d.write("f", "abc");
  const std::wstring w(p.begin(), p.end());
  struct Case {
    OpenMode mode;
    bool others_write;
  };
  const Case cases[] = {{OpenMode::Read, true},
                        {OpenMode::Inspect, false},
                        {OpenMode::Create, false},
                        {OpenMode::Update, false},
                        {OpenMode::Append, false}};
  for (const Case& c : cases) {
    const int m = static_cast<int>(c.mode);
    FileHandle h = file_open(p.c_str(), c.mode);
    ASSERT_NE(h, kInvalidHandle) << m;
    for (DWORD access : {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}}) {
      HANDLE other = CreateFileW(w.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
      const bool allowed = access == GENERIC_READ || c.others_write;
      EXPECT_EQ(other != INVALID_HANDLE_VALUE, allowed) << m << " " << access;
      if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
      else
        EXPECT_EQ(GetLastError(), DWORD{ERROR_SHARING_VIOLATION}) << m << " " << access;
    }
    EXPECT_TRUE(file_close(h)) << m;
  }
}

// /dev/stdin, with either separator, is the standard input handle of the moment, whatever it is;
// closing what was opened leaves the standard input itself open.
TEST(Files, DevStdinIsTheStandardInput) {
  HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE r, w;
  ASSERT_TRUE(CreatePipe(&r, &w, nullptr, 0));
  DWORD n;
  ASSERT_TRUE(WriteFile(w, "5-138\n", 6, &n, nullptr));
  SetStdHandle(STD_INPUT_HANDLE, r);
  FileStatus st;
  ASSERT_TRUE(file_status("/dev/stdin", &st));
  EXPECT_EQ(st.mode & 0170000, 0010000u);  // a pipe
  // The two opens read on from one another: both are the one standard input.
  const std::pair<const char*, std::string> reads[] = {{"/dev/stdin", "5-1"},
                                                       {"\\dev\\stdin", "38\n"}};
  for (const auto& [path, bytes] : reads) {
    FileHandle h = file_open(path, OpenMode::Read);
    ASSERT_NE(h, kInvalidHandle) << path;
    EXPECT_EQ(file_size(h), 1) << path;
    char buf[8] = {};
    EXPECT_EQ(file_read(h, buf, 3), 3) << path;
    EXPECT_EQ(std::string(buf), bytes) << path;
    EXPECT_TRUE(file_close(h)) << path;
  }
  EXPECT_EQ(GetFileType(r), DWORD{FILE_TYPE_PIPE});  // still open
  CloseHandle(w);
  CloseHandle(r);

  Dir d;
  const std::string p = d.write("phones", "51\n5-138\n");
  const std::wstring wide(p.begin(), p.end());
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_INPUT_HANDLE, file);
  ASSERT_TRUE(file_status("/dev/stdin", &st));
  EXPECT_TRUE(st.is_regular);
  EXPECT_EQ(st.size, 9);
  FileHandle h = file_open("/dev/stdin", OpenMode::Inspect);
  EXPECT_EQ(file_size(h), 9);
  EXPECT_TRUE(file_close(h));
  CloseHandle(file);

  HANDLE null = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  SetStdHandle(STD_INPUT_HANDLE, null);
  ASSERT_TRUE(file_status("/dev/stdin", &st));
  EXPECT_TRUE(st.is_null_device);
  CloseHandle(null);

  // No standard input: no handle, a closed one, or a directory (what Wine gives a process
  // started with descriptor 0 closed).
  const std::string here = d.path();
  const std::wstring folder(here.begin(), here.end());
  HANDLE directory = CreateFileW(folder.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(directory, INVALID_HANDLE_VALUE);
  HANDLE closed = CreateFileW(L"NUL", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  const std::pair<const char*, HANDLE> absent[] = {{"none", nullptr},
                                                   {"closed", closed},
                                                   {"a directory", directory}};
  for (const auto& [what, handle] : absent) {
    SetStdHandle(STD_INPUT_HANDLE, handle);
    EXPECT_FALSE(file_status("/dev/stdin", &st)) << what;
    set_last_error(0);
    EXPECT_EQ(file_open("/dev/stdin", OpenMode::Read), kInvalidHandle) << what;
    EXPECT_EQ(last_error(), kErrFileNotFound) << what;
  }
  CloseHandle(directory);
  SetStdHandle(STD_INPUT_HANDLE, saved);
}
#else
TEST(Files, AStreamWithoutASizeIsReportedNonEmpty) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(file_size(fds[0]), 1);
  Dir d;
  std::string fifo = d.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FileStatus st;
  ASSERT_TRUE(file_status(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.mode));
  FileHandle null = file_open("/dev/null", OpenMode::Read);
  ASSERT_NE(null, kInvalidHandle);
  EXPECT_EQ(file_size(null), 0);
  EXPECT_TRUE(file_close(null));
  std::string regular = d.write("empty", "");
  FileHandle h = file_open(regular.c_str(), OpenMode::Read);
  EXPECT_EQ(file_size(h), 0);
  EXPECT_TRUE(file_close(h));
  // A write to a pipe whose reader is gone is a broken pipe (SIGPIPE is ignored, as the
  // program's start-up ignores it).
  auto old = signal(SIGPIPE, SIG_IGN);
  close(fds[0]);
  EXPECT_EQ(file_write(fds[1], "x", 1), -1);
  EXPECT_EQ(last_error(), kErrBrokenPipe);
  close(fds[1]);
  signal(SIGPIPE, old);
}

// What the last reading open found stands in for a system call only while it still holds: a
// regular file is known as one (a pipe, a written or closed handle is not), a seek to the start
// after reading goes back there, and a size query after a write sees the new size. A path longer
// than the open's room on the stack opens as well.
TEST(Files, WhatTheOpenFoundHoldsOnlyWhileTrue) {
  Dir d;
  const std::string p = d.write("f", "hello");
  FileHandle h = file_open(p.c_str(), OpenMode::Read);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_TRUE(file_known_regular(h));
  EXPECT_TRUE(file_seek(h, 0));
  char buf[8] = {};
  EXPECT_EQ(file_read(h, buf, 3), 3);
  EXPECT_TRUE(file_seek(h, 0));
  EXPECT_EQ(file_read(h, buf, 5), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  EXPECT_TRUE(file_close(h));
  EXPECT_FALSE(file_known_regular(h));

  FileHandle inspect = file_open(p.c_str(), OpenMode::Inspect);
  ASSERT_NE(inspect, kInvalidHandle);
  FileHandle w = file_open(p.c_str(), OpenMode::Append);
  ASSERT_NE(w, kInvalidHandle);
  EXPECT_EQ(file_write(w, "!!", 2), 2);
  EXPECT_TRUE(file_close(w));
  EXPECT_EQ(file_size(inspect), 7);  // asked of the system: the open's answer is old
  EXPECT_TRUE(file_close(inspect));

  // A path too long for the open's own room (255 bytes), with '\\' separators.
  std::string dir = d.path();
  std::string named = dir;
  for (int i = 0; i < 30; ++i) {
    dir += "/directory" + std::to_string(i);
    named += "\\directory" + std::to_string(i);
  }
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/long") << "far";
  named += "\\long";
  ASSERT_GT(named.size(), 300u);
  FileHandle far = file_open(named.c_str(), OpenMode::Read);
  ASSERT_NE(far, kInvalidHandle);
  EXPECT_EQ(file_read(far, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "far");
  EXPECT_TRUE(file_close(far));
  EXPECT_EQ(file_open((named + "x").c_str(), OpenMode::Read), kInvalidHandle);
  EXPECT_EQ(last_error(), kErrFileNotFound);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(file_known_regular(fds[0]));
  FileHandle fifo_h = file_open("/dev/stdin", OpenMode::Read);
  if (fifo_h != kInvalidHandle) {
    struct stat st;
    ASSERT_EQ(fstat(fifo_h, &st), 0);
    EXPECT_EQ(file_known_regular(fifo_h), S_ISREG(st.st_mode));
    EXPECT_TRUE(file_close(fifo_h));
  }
  close(fds[0]);
  close(fds[1]);
}
#endif

// What the hook was given on its latest call, and how many calls it has had.
struct Seen {
  FileOp op;
  FileHandle h;
  std::string path;
  int calls = 0;
};
Seen g_seen;
// A fail hook that refuses whatever it is asked: a nonzero return makes the operation fail with
// that number as the last error, while 0 would let it go ahead.
std::uint32_t refuse(FileOp op, FileHandle h, const char* path) {
  // The new record is built in full before it is assigned, so the old count can still be read
  // here. A null path is stored as an empty string, since std::string cannot be built from null.
  g_seen = {op, h, path ? path : "", g_seen.calls + 1};
  return 77;
}

TEST(Files, TheSeamFailsEachOperationWithTheChosenError) {
  Dir d;
  std::string p = d.write("f", "abc");
  // Opened before the hook is set, so the later calls have a real handle to be refused on, and
  // this open is not in the count of calls.
  FileHandle h = file_open(p.c_str(), OpenMode::Update);
  ASSERT_NE(h, kInvalidHandle);
  file_set_fail_hook(refuse);
  std::string back = d.path("x") + "\\f";
  EXPECT_EQ(file_open(back.c_str(), OpenMode::Read), kInvalidHandle);
  EXPECT_EQ(g_seen.op, FileOp::Open);
#if defined(_WIN32)
  EXPECT_EQ(g_seen.path, d.path("x") + "\\f");  // the hook sees the system's path
#else
  EXPECT_EQ(g_seen.path, d.path("x") + "/f");  // the hook sees the system's path
#endif
  EXPECT_EQ(last_error(), 77u);
  char buf[4];
  // The refused open has already left 77 behind; clearing it shows that the read sets the error
  // itself.
  set_last_error(0);
  EXPECT_EQ(file_read(h, buf, 4), -1);
  EXPECT_EQ(g_seen.op, FileOp::Read);
  EXPECT_EQ(g_seen.h, h);
  EXPECT_EQ(last_error(), 77u);
  EXPECT_EQ(file_write(h, "z", 1), -1);
  EXPECT_EQ(g_seen.op, FileOp::Write);
  EXPECT_FALSE(file_close(h));
  EXPECT_EQ(g_seen.op, FileOp::Close);
  // One call each for the open, read, write and close: the hook is asked once per operation, and a
  // refusal is not tried again.
  EXPECT_EQ(g_seen.calls, 4);
  file_set_fail_hook(nullptr);
  // The failed close still gave the handle up; nothing reached the file.
#if defined(_WIN32)
  DWORD flags;
  EXPECT_FALSE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(h)),
                                    &flags));
#else
  // Asking for the flags of a descriptor that is no longer open fails with -1.
  EXPECT_EQ(fcntl(h, F_GETFD), -1);
#endif
  std::ifstream in(p, std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), {});
  // The file still holds its first contents, so the refused write of "z" changed nothing.
  EXPECT_EQ(s, "abc");
}

}  // namespace
}  // namespace korva::platform
