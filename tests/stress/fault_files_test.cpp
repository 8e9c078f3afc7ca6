// File failures through the platform seam, at every point of both files: each open (the size
// query's and the stream's), each block read (the read-ahead of the open, every refill, the read
// that finds the end) and each close fails in turn, in process, with several error numbers. The
// output printed before the failure must be exactly the encodings of the phone lines delivered
// before it, followed by the exact report, with the exact status.
//
// Where the failure falls: a file of S bytes is read in blocks of 6400; the first read happens
// while the stream is opened (in the first line's call), and the read after block j (j >= 1)
// happens when the block's last byte is consumed, that is in the call that delivers the line
// holding that byte. The stream is closed, and the read that finds the end is made, in the call
// that delivers the last line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/digitword.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/files.h"
#include "tests/fuzz/program_model.h"
#include "tests/stress/stress_support.h"
#include "tests/support/capture.h"
#include "tests/support/report_text.h"

namespace {

using korva::platform::FileHandle;
using korva::platform::FileOp;

constexpr std::size_t kBlock = 6400;

// ---- the seam ---------------------------------------------------------------------------------

struct Event {
  FileOp op;
  int nth;           // 1-based among the calls of this op
  std::string path;  // the file it concerns
};

std::vector<Event> g_events;
std::string g_last_opened;
FileOp g_fail_op;
int g_fail_nth = 0;
std::uint32_t g_fail_error = 0;
int g_counts[4];

std::uint32_t seam(FileOp op, FileHandle, const char* path) {
  int n = ++g_counts[static_cast<int>(op)];
  if (op == FileOp::Open) g_last_opened = path;
  g_events.push_back({op, n, g_last_opened});
  return (g_fail_nth == n && op == g_fail_op) ? g_fail_error : 0;
}

struct Result {
  korva::test::Outcome outcome;
  std::int32_t status_word = 0;
};

Result run_program(const std::string& dictionary, const std::string& phones) {
  std::string code = dictionary, phone = phones;
  char program[] = "digitword";
  char* argv[] = {program, code.data(), phone.data(), nullptr};
  korva::exit_status_word() = 0;
  g_events.clear();
  g_last_opened.clear();
  for (int& c : g_counts) c = 0;
  korva::platform::file_set_fail_hook(seam);
  Result r;
  r.outcome = korva::test::run_captured([&] { app::root(3, argv, nullptr); });
  korva::platform::file_set_fail_hook(nullptr);
  r.status_word = korva::exit_status_word();
  korva::exit_status_word() = 0;
  return r;
}

// ---- the files --------------------------------------------------------------------------------

struct Files {
  stress::TempDir dir;
  std::string dictionary, phones;  // contents
  std::string dictionary_path, phone_path;
  std::vector<std::size_t> phone_line_end;  // offset after each phone line's line end
};

// A dictionary and a phone file of three blocks and a bit each; a CR LF of the phone file is cut
// by the first block boundary.
void make_files(Files& f) {
  stress::Rng rng(9);
  for (const char* w : {"an", "am", "Fee", "Ode", "so", "da", "mir", "Tor", "fort", "Bo\"s"})
    f.dictionary += std::string(w) + "\n";
  while (f.dictionary.size() < 3 * kBlock + 100)
    f.dictionary += stress::random_word(rng, rng.in(5, 9)) + "\r\n";
  std::string phones;
  std::size_t i = 0;
  const char* seeds[] = {"5-138", "4003", "83051", "7", "75138", "513830", "562/482", "3850"};
  while (phones.size() < 3 * kBlock + 300) {
    std::string line = seeds[i % 8] + std::to_string(i % 10);
    if (i % 5 == 0) line = stress::random_phone(rng, rng.in(1, 12));
    // Cut the CR LF at the first block boundary: the CR is byte 6399, the LF byte 6400.
    if (phones.size() < kBlock - 1 && phones.size() + line.size() + 2 > kBlock - 1)
      line = std::string(kBlock - 1 - phones.size(), '5');
    phones += line + "\r\n";
    f.phone_line_end.push_back(phones.size());
    ++i;
  }
  f.phones = phones;
  f.dictionary_path = f.dir.write("words.txt", f.dictionary);
  f.phone_path = f.dir.write("numbers.txt", f.phones);
}

std::string model_out(const Files& f, const std::string& phones) {
  return korva::fuzz::model_program(f.dictionary, phones, f.dictionary_path, SIZE_MAX, UINT64_MAX)
      .out;
}

// The phone lines delivered before the call that consumes byte `offset`.
std::string phones_before(const Files& f, std::size_t offset) {
  std::size_t m = 0;
  while (m < f.phone_line_end.size() && f.phone_line_end[m] <= offset) ++m;
  return f.phones.substr(0, m ? f.phone_line_end[m - 1] : 0);
}

std::string not_found(const std::string& path) {
  return korva::test::error_report(path, "A file was not found to read.", "Korva$Read.Text", 50);
}
std::string read_fault(const std::string& path) {
  return korva::test::fault_report(path, "An error occured reading text.", "Korva$Read.Text", 67);
}
const std::string kSizeCloseFault =
    korva::test::report("", " System error on a file size.", "Korva$File.Size", 0,
                        korva::test::Ending::SafeMethod);

struct Expected {
  std::string out;
  bool ended;
  std::int32_t status;  // the thread's status when ended, else the exit status word
};

// What a failure of one call of a file with the given error must give. `role` says which call
// it is: 0 the size query's open, 1 its close, 2 the stream's open, 3 a read (read_number, from
// 1), -1 the stream's close.
Expected expected_for(const Files& f, bool is_phone, int role, int read_number,
                      std::uint32_t error) {
  const std::string& path = is_phone ? f.phone_path : f.dictionary_path;
  const std::string& content = is_phone ? f.phones : f.dictionary;
  const std::size_t size = content.size();
  auto before_line_holding = [&](std::size_t offset) {
    return is_phone ? model_out(f, phones_before(f, offset)) : std::string();
  };
  switch (role) {
    case 0:  // size query's open
      if (error == 2 || error == 5 || error == 32) return {model_out(f, f.phones), false, 0};
      return {not_found(path), false, -4};
    case 1:  // size query's close
      return {kSizeCloseFault, true, -1};
    case 2:  // stream open
      return {read_fault(path), true, -1};
    case 3: {  // a read: number read_number (1-based)
      // The byte whose consumption makes this read (the first read comes with the open).
      const std::size_t at = read_number == 1 ? 0 : std::min(kBlock * (read_number - 1), size) - 1;
      if (error == 38 || error == 109) {
        // A read that reports the end (end of file, broken pipe) ends the file there: the line
        // being collected is cut and is the last. The read-ahead of the open is the exception:
        // the first line's call reads the block again, and the file is read whole.
        if (read_number == 1) return {model_out(f, f.phones), false, 0};
        const std::string cut = content.substr(0, std::min(kBlock * (read_number - 1), size));
        korva::fuzz::ProgramResult r =
            is_phone ? korva::fuzz::model_program(f.dictionary, cut, f.dictionary_path, SIZE_MAX,
                                                  UINT64_MAX)
                     : korva::fuzz::model_program(cut, f.phones, f.dictionary_path, SIZE_MAX,
                                                  UINT64_MAX);
        return {r.out, r.ended, r.ended ? r.status : 0};
      }
      return {before_line_holding(at) + read_fault(path), true, -1};
    }
    default:  // stream close, in the call of the last line
      return {before_line_holding(size - 1) + read_fault(path), true, -1};
  }
}

TEST(FaultFiles, EveryOpenReadAndCloseOfBothFiles) {
  Files f;
  make_files(f);
  g_fail_nth = 0;
  const Result normal = run_program(f.dictionary_path, f.phone_path);
  ASSERT_FALSE(normal.outcome.ended);
  ASSERT_EQ(normal.outcome.out, model_out(f, f.phones));
  const std::vector<Event> events = g_events;

  // Each file: open (size), close (size), open (stream), the reads, close (stream).
  for (bool is_phone : {false, true}) {
    const std::string& path = is_phone ? f.phone_path : f.dictionary_path;
    std::vector<Event> mine;
    for (const Event& e : events)
      if (e.path == path) mine.push_back(e);
    const std::size_t reads = (is_phone ? f.phones : f.dictionary).size() / kBlock + 2;
    ASSERT_EQ(mine.size(), 3 + reads + 1) << path;
    for (std::size_t i = 0; i < mine.size(); ++i) {
      const Event& e = mine[i];
      int role = i < 3 ? static_cast<int>(i) : (i + 1 == mine.size() ? -1 : 3);
      ASSERT_EQ(e.op, role == 0 || role == 2 ? FileOp::Open
                      : role == 3            ? FileOp::Read
                                             : FileOp::Close);
      const int read_number = role == 3 ? static_cast<int>(i) - 2 : 0;
      std::vector<std::uint32_t> errors;
      if (e.op == FileOp::Open) errors = {2, 3, 5, 32, 31};
      if (e.op == FileOp::Read) errors = {31, 38, 109};
      if (e.op == FileOp::Close) errors = {31};
      for (std::uint32_t error : errors) {
        g_fail_op = e.op;
        g_fail_nth = e.nth;
        g_fail_error = error;
        const Result r = run_program(f.dictionary_path, f.phone_path);
        g_fail_nth = 0;
        const Expected want = expected_for(f, is_phone, role, read_number, error);
        const std::string what = (is_phone ? "phones" : "dictionary") + std::string(" call ") +
                                 std::to_string(i) + " error " + std::to_string(error);
        EXPECT_PRED_FORMAT2(stress::same_bytes, want.out, r.outcome.out) << what;
        EXPECT_EQ(r.outcome.ended, want.ended) << what;
        EXPECT_EQ(want.ended ? r.outcome.status : r.status_word, want.status) << what;
      }
    }
  }
}

}  // namespace
