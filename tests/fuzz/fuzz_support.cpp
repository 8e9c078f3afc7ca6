// Shared pieces of the fuzz targets: start-up, findings, expected reports, scratch files.
#include "tests/fuzz/fuzz_support.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "runtime/lifecycle/startup.h"
#include "runtime/platform/console.h"

namespace korva::fuzz {

void start_runtime() {
  // Later calls return at once, so the signal handlers are saved and put back only around the
  // first start-up.
  static bool started = false;
  if (started) return;
  started = true;
  // The runtime's start-up takes over the termination signals (it flushes the console before
  // they end the process); libFuzzer needs its own handlers for them (SIGALRM drives its
  // timeouts), so they are put back.
  const int signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGALRM,
                         SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};
  struct sigaction saved[std::size(signals)];
  // A null new action only reads the current handler; this must come before runtime_startup(),
  // which replaces them.
  for (std::size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], nullptr, &saved[i]);
  runtime_startup();
  platform::console_catch_endings();  // (else caught at the first byte, after the put back)
  for (std::size_t i = 0; i < std::size(signals); ++i) sigaction(signals[i], &saved[i], nullptr);
}

// The backslash is escaped too, so a literal \x0A in the input (shown as \x5Cx0A) can't be
// mistaken for a newline byte.
std::string escaped(std::string_view bytes) {
  std::string r;
  // Unsigned, so that byte 0x80 prints as \x80 and isn't sign-extended to FFFFFF80.
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      r += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      r += b;
    }
  }
  return r;
}

// Each text is cut to 4000 bytes before escaping, while the printed sizes are the full lengths.
void finding(std::string_view what, std::string_view expected, std::string_view got) {
  std::fprintf(stderr,
               "\n*** FINDING: %.*s\n--- expected (%zu bytes):\n%s\n--- got (%zu bytes):\n%s\n",
               static_cast<int>(what.size()), what.data(), expected.size(),
               escaped(expected.substr(0, 4000)).c_str(), got.size(),
               escaped(got.substr(0, 4000)).c_str());
  std::fflush(stderr);
  std::abort();
}

void expect_outcome(std::string_view what, const Outcome& got, const std::string& out, bool ended,
                    std::int32_t status) {
  if (got.out != out) finding(std::string(what) + ": output", out, got.out);
  // Status counts only for an ended run; when a return is expected, the status argument is
  // ignored.
  if (got.ended != ended || (ended && got.status != status)) {
    finding(std::string(what) + ": end and status",
            (ended ? "ended, status " + std::to_string(status) : std::string("returned")),
            (got.ended ? "ended, status " + std::to_string(got.status) : std::string("returned")));
  }
}

namespace {
std::string scratch_template(const char* tag) {
  std::string dir = std::filesystem::temp_directory_path().string();
  return dir + "/digitword-fuzz-" + tag + "-XXXXXX";
}
}  // namespace

ScratchFile::ScratchFile(const char* tag) {
  std::string t = scratch_template(tag);
  // mkstemp overwrites the six X characters in place, so t holds the real name only after this
  // call.
  int fd = mkstemp(t.data());
  if (fd < 0) {
    std::perror("mkstemp");
    std::abort();
  }
  close(fd);
  path_ = t;
}

ScratchFile::~ScratchFile() { unlink(path_.c_str()); }

void ScratchFile::write(const void* data, std::size_t n) {
  // O_TRUNC keeps the tail of a longer earlier input from surviving; without O_CREAT the file must
  // still exist.
  int fd = open(path_.c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) {
    std::perror("open scratch file");
    std::abort();
  }
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    // The :: reaches the system call instead of this method. It may write less than asked: 4 of 10
    // bytes leaves 6 for the next pass.
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) {
      std::perror("write scratch file");
      std::abort();
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  close(fd);
}

}  // namespace korva::fuzz
