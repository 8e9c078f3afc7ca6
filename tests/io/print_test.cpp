// The print routines on the console and on a buffered write stream over a real file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif
#include <unistd.h>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/io/stream_read.h"
#include "runtime/platform/console.h"
#include "runtime/platform/heap.h"
#include "tests/support/capture.h"
#include "tests/support/temp_dir.h"

namespace korva {
namespace {

int g_writes = 0;
std::uint32_t count_writes(platform::FileOp op, platform::FileHandle, const char*) {
  if (op == platform::FileOp::Write) ++g_writes;
  return 0;
}

// A write stream over a fresh temporary file, made the way the open routines make one.
struct TempStream {
  test::TempDir dir;
  std::string path;
  File file = kNoFile;

  explicit TempStream(std::uint8_t status = ST_WRITE, std::uint8_t order = 0) {
    path = dir.write("stream", "");
    Addr rec = platform::heap_allocate(sizeof(StreamRecord));
    auto* r = static_cast<StreamRecord*>(host(rec));
    *r = StreamRecord{};
    r->handle = platform::file_open(path.c_str(), platform::OpenMode::Create);
    r->status = status;
    r->byte_order = order;
    r->buffer = platform::heap_allocate(kStreamBufferSize);
    file = rec;
  }
  ~TempStream() {
    StreamRecord* r = stream_record(file);
    platform::file_close(r->handle);
    platform::heap_free(r->buffer);
    platform::heap_free(file);
  }
  StreamRecord* rec() { return stream_record(file); }
  std::string contents() {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST(Print, ConsoleWritesEveryFormExactly) {
  test::Outcome o = test::run_captured([] {
    EXPECT_EQ(stream_print(Str(), kConsole), 0u);
    EXPECT_EQ(stream_print(imm("abc"), kConsole), 0u);
    EXPECT_EQ(stream_print(imm("de"), kConsole), 0u);
    String long_text = String::adopt(test::make(std::string(300, 'x')));
    EXPECT_EQ(stream_print(long_text, kConsole), 0u);
    EXPECT_EQ(stream_print(kCrLf, kConsole), 0u);
  });
  EXPECT_EQ(o.out, "abcde" + std::string(300, 'x') + "\r\n");
}

// A print that cannot reach its target reports 23 and writes nothing, in every form: on the
// console once standard output has failed, and on no stream at all. An empty string has
// nothing to write.
TEST(Print, EveryFormReports23WhereNothingCanBeWritten) {
  struct Form {
    const char* what;
    std::uint32_t (*print)(File);
    std::uint32_t result;
  };
  const Form forms[] = {
      {"immediate string", [](File f) { return stream_print(imm("abc"), f); }, rc::kPrintFailed},
      {"one byte", [](File f) { return stream_put_byte('x', f); }, rc::kPrintFailed},
      {"short pointer string", [](File f) { return stream_print(test::make("abcd"), f); },
       rc::kPrintFailed},
      {"long pointer string",
       [](File f) {
         String long_text = String::adopt(test::make(std::string(300, 'y')));
         return stream_print(long_text, f);
       },
       rc::kPrintFailed},
      {"empty string", [](File f) { return stream_print(Str(), f); }, 0u},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    EXPECT_EQ(form.print(kNoFile), form.result);
    test::Outcome o = test::run_captured([&form] {
      EXPECT_EQ(stream_print(imm("ok"), kConsole), 0u);
      platform::console_flush();
      platform::console_set_failure(platform::ConsoleFailure::Other);
      EXPECT_EQ(form.print(kConsole), form.result);
      platform::console_set_failure(platform::ConsoleFailure::None);
    });
    EXPECT_EQ(o.out, "ok");
  }
}

// The caller of a print on no stream raises its 23.
TEST(Print, NoStreamReports23AndTheCallerRaisesIt) {
  static constinit MethodDescriptor kWriter{"HELP.DIGITWORD", 0};
  test::Outcome o = test::run_captured([] {
    MethodFrame frame(kWriter);
    if (std::uint32_t r = stream_print(imm("a"), kNoFile)) raise_exception(r, Str(), 9);
  });
  EXPECT_EQ(o.status, 23);
  EXPECT_EQ(o.out,
            "\r\nERROR:  Print: Could not write to a file or stream.\r\n"
            "( Help.Digitword @ 9)  Terminating after a fatal exception occured.\r\n");
}

// Up to three characters go one byte at a time, and a byte that fails does not stop those after
// it: the print reports 23 and the other bytes are written.
int g_failing_write = 0;  // which write fails (1-based)
std::uint32_t fail_one_write(platform::FileOp op, platform::FileHandle, const char*) {
  return op == platform::FileOp::Write && ++g_writes == g_failing_write ? platform::kErrDiskFull
                                                                        : 0u;
}

TEST(Print, AFailedCharacterDoesNotStopTheOthers) {
  const struct {
    bool immediate;  // stream_print of an immediate string, else stream_write_bytes
    int failing;
    const char* written;
  } cases[] = {
      {true, 1, "bc"}, {true, 2, "ac"}, {true, 3, "ab"}, {false, 1, "yz"}, {false, 3, "xy"}};
  for (const auto& c : cases) {
    TempStream s(ST_UPDATE);  // nothing buffered: one system write per byte
    g_writes = 0;
    g_failing_write = c.failing;
    platform::file_set_fail_hook(fail_one_write);
    const std::uint32_t r =
        c.immediate ? stream_print(imm("abc"), s.file) : stream_write_bytes("xyz", 3, s.file);
    platform::file_set_fail_hook(nullptr);
    EXPECT_EQ(r, rc::kPrintFailed) << c.written;
    EXPECT_EQ(g_writes, 3) << c.written;
    EXPECT_EQ(s.contents(), c.written);
  }
}

// POSIX only (a file size limit): a write cut short on Windows is not made here.
#if !defined(_WIN32)
// A write that stops part way (here at the file size limit) is an overflow, 25, not a failed
// print: the flush and the close of a write stream report it and keep it in the status byte.
TEST(Print, AWriteCutShortIsAnOverflow) {
  for (bool by_close : {false, true}) {
    TempStream s;
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(stream_put_byte('w', s.file), 0u);
    test::Outcome o = test::run_forked([&] {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
      rlimit limit{1000, 1000};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
      File f = s.file;
      const std::uint32_t r = by_close ? stream_close(&f) : stream_flush(f);
      std::uint8_t st = 0;
      stream_status(f, &st);
      // The result and the status byte, as the exit status.
      std::exit(static_cast<int>(r * 10 + (st == r ? 1 : 0)));
    });
    EXPECT_EQ(o.status, 251) << by_close;  // 25, and the status byte holds it
    EXPECT_EQ(s.contents(), std::string(1000, 'w')) << by_close;
  }
}

#endif

TEST(Print, PendingBytesAreWrittenBeforeAPointerString) {
  TempStream s;
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(stream_put_byte(static_cast<std::uint8_t>('0' + i), s.file), 0u);
  EXPECT_EQ(s.rec()->count, 10);
  g_writes = 0;
  platform::file_set_fail_hook(count_writes);
  String twenty = String::adopt(test::make("ABCDEFGHIJKLMNOPQRST"));
  EXPECT_EQ(stream_print(twenty, s.file), 0u);
  platform::file_set_fail_hook(nullptr);
  EXPECT_EQ(g_writes, 2);  // the 10 pending bytes, then the 20 characters
  EXPECT_EQ(s.rec()->count, 0);
  EXPECT_EQ(s.contents(), "0123456789ABCDEFGHIJKLMNOPQRST");
}

// The byte writer prints n bytes as stream_print prints a string of them: to the console as they
// are, 23 without a stream, raised with the caller's line; on a write stream up to 3 bytes go
// into the buffer and 4 or more are written with the pending bytes before them.
TEST(Print, BytesAreWrittenAsAStringOfThemIs) {
  test::Outcome o = test::run_captured([] {
    EXPECT_EQ(stream_write_bytes("12: ab\r\n", 8, kConsole), 0u);
    EXPECT_EQ(stream_write_bytes("xyz", 3, kConsole), 0u);
    EXPECT_EQ(stream_write_bytes("", 0, kConsole), 0u);
  });
  EXPECT_EQ(o.out, "12: ab\r\nxyz");
  EXPECT_EQ(stream_write_bytes("ab", 2, kNoFile), rc::kPrintFailed);
  EXPECT_EQ(stream_write_bytes("abcd", 4, kNoFile), rc::kPrintFailed);
  EXPECT_EQ(stream_write_bytes("", 0, kNoFile), 0u);
  static constinit MethodDescriptor kWriter{"ENCODE.PHONE", 0};
  o = test::run_captured([] {
    MethodFrame frame(kWriter);
    print_bytes_or_raise("1: a\r\n", 6, 31);
    std::uint32_t r = stream_write_bytes("abcd", 4, kNoFile);
    if (r) raise_exception(r, Str(), 41);
  });
  EXPECT_EQ(o.status, 23);
  EXPECT_EQ(o.out,
            "1: a\r\n\r\nERROR:  Print: Could not write to a file or stream.\r\n"
            "( Encode.Phone @ 41)  Terminating after a fatal exception occured.\r\n");

  TempStream s;
  g_writes = 0;
  platform::file_set_fail_hook(count_writes);
  EXPECT_EQ(stream_write_bytes("012", 3, s.file), 0u);
  EXPECT_EQ(s.rec()->count, 3);
  EXPECT_EQ(g_writes, 0);
  EXPECT_EQ(stream_write_bytes("ABCDEFG", 7, s.file), 0u);
  EXPECT_EQ(g_writes, 2);  // the 3 pending bytes, then the 7
  platform::file_set_fail_hook(nullptr);
  EXPECT_EQ(s.rec()->count, 0);
  EXPECT_EQ(s.contents(), "012ABCDEFG");
}

TEST(Print, TheBufferIsWrittenWhenItFills) {
  TempStream s;
  g_writes = 0;
  platform::file_set_fail_hook(count_writes);
  for (std::uint32_t i = 0; i < kStreamBufferSize - 1; ++i) stream_put_byte('a', s.file);
  EXPECT_EQ(g_writes, 0);
  stream_put_byte('b', s.file);  // the 6400th byte
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(s.rec()->count, 0);
  stream_put_byte('c', s.file);  // starts a new buffer
  EXPECT_EQ(s.rec()->count, 1);
  EXPECT_EQ(stream_flush(s.file), 0u);
  platform::file_set_fail_hook(nullptr);
  EXPECT_EQ(g_writes, 2);
  EXPECT_EQ(s.contents(), std::string(kStreamBufferSize - 1, 'a') + "bc");
}

TEST(Print, WordWritersFollowTheByteOrder) {
  for (std::uint8_t order : {0, 1}) {
    TempStream s(ST_WRITE, order);
    EXPECT_EQ(stream_put_word32(0x01020304u, s.file), 0u);
    EXPECT_EQ(stream_put_word16(0x0506u, s.file), 0u);
    EXPECT_EQ(stream_put_word64(0x0708090A0B0C0D0Eull, s.file), 0u);
    stream_flush(s.file);
    std::string expected =
        order == 0 ? std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", 14)
                   : std::string("\x04\x03\x02\x01\x06\x05\x0E\x0D\x0C\x0B\x0A\x09\x08\x07", 14);
    EXPECT_EQ(s.contents(), expected) << int(order);
  }
}

// A write of the stream's buffer that fails gives the stream status 23: a flush reports it and
// empties the buffer; a print of a pointer string behind the byte in the buffer raises the
// generic error (runtime code 0, its own status).
TEST(Print, AFailedBufferWriteSetsStatus23) {
  static constinit MethodDescriptor kRootish{"ROOT", 3, kRootMethod};
  constexpr std::uint32_t kRaised = 0xFFFFFFFFu;  // the call did not return
  struct Case {
    const char* what;
    std::uint32_t (*act)(File);
    std::uint32_t result;
    std::string out;
    bool emptied;  // the buffer's count is 0 afterwards
  };
  const Case cases[] = {
      {"flush", [](File f) { return stream_flush(f); }, rc::kPrintFailed, "", true},
      {"pointer string",
       [](File f) {
         String t = String::adopt(test::make("abcdef"));
         return stream_print(t, f);
       },
       kRaised,
       "\r\nFAULT:  Generic error\r\n( )  Terminating after a fatal exception occured.\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempStream s;
    stream_put_byte('x', s.file);
    platform::file_set_fail_hook([](platform::FileOp op, platform::FileHandle,
                                    const char*) -> std::uint32_t {
      return op == platform::FileOp::Write ? 5u : 0u;
    });
    std::uint32_t result = kRaised;
    const File f = s.file;
    test::Outcome o = test::run_captured([&] {
      MethodFrame frame(kRootish);
      result = c.act(f);
    });
    platform::file_set_fail_hook(nullptr);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(s.rec()->status, 23);
    if (c.emptied) {
      EXPECT_EQ(s.rec()->count, 0);
    }
  }
  EXPECT_EQ(stream_flush(kConsole), 0u);
  EXPECT_EQ(stream_flush(kNoFile), 0u);
}

}  // namespace
}  // namespace korva
