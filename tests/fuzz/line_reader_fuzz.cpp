// Fuzz target: KORVA$READ.TEXT over a file of arbitrary bytes, checked against a plain model of
// the line-end rules (CR, LF, CR LF and LF CR each end a line; CR CR and LF LF are two line ends;
// the last line needs no line end; an empty file has no lines).
//
// Input: byte 0 holds flags, the rest is the file. Flag bit 0: the rest is run-length coded —
// 0xFF n repeats the previous byte 32 * n more times (0xFF 0x00 is a literal 0xFF) — so that
// short inputs make lines far longer than the 6400-byte line buffer. Flag bit 1: after the reader
// has finished, call it once more, which must end with the "called too many times" fault.
//
// Checked per call: the line bytes, the state (2 while lines follow, 3 for the last, then 0),
// the first flag, the canonical form of the line (1..3 characters immediate, 4 or more a hunk),
// and that nothing is printed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/io/text_reader.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/program_model.h"

using namespace korva;

namespace {

std::string expand(const std::uint8_t* p, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == 0xFF && i + 1 < n) {
      std::uint8_t k = p[++i];
      if (k == 0)
        out += '\xFF';
      else if (!out.empty())
        out.append(32u * k, out.back());
      continue;
    }
    out += static_cast<char>(p[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("lines");
  if (size == 0) return -1;
  const std::uint8_t flags = data[0];
  const std::string bytes = (flags & 1)
                                ? expand(data + 1, size - 1)
                                : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  // Files of up to five line buffers: long enough for lines that spill several times.
  if (bytes.size() > 5 * 6400) return -1;
  file.write(bytes.data(), bytes.size());
  const std::vector<std::string> want = fuzz::split_lines(bytes);

  struct Step {
    std::string line;
    int state, first;
    bool canonical;
  };
  std::vector<Step> steps;
  bool finished = false;
  TextReader r{};
  fuzz::Outcome got = fuzz::run_captured([&] {
    r.path = test::make(file.path());
    sequence_start(r.head);
    for (std::size_t calls = 0; calls <= want.size(); ++calls) {
      read_text(&r);
      Str line = r.line;
      std::uint32_t n = line.length();
      bool canonical = n == 0 ? line.empty() : (n <= 3 ? line.is_immediate() : line.is_pointer());
      steps.push_back({test::text(line), r.head.state, r.head.first, canonical});
      if (r.head.state == 0) break;
    }
    finished = r.head.state == 0;
    if (finished && (flags & 2)) read_text(&r);
  });
  text_reader_clear(&r);

  const std::string what = "lines of " + fuzz::escaped(bytes.substr(0, 200));
  if (flags & 2) {
    fuzz::expect_outcome(what, got,
                         fuzz::fault_report("", "A sequence was called too many times.",
                                            "Korva$Read.Text", 70),
                         true, -1);
  } else {
    fuzz::expect_outcome(what, got, "", false, 0);
  }
  if (!finished || steps.size() != want.size() + 1)
    fuzz::finding(what + ": number of calls", std::to_string(want.size() + 1),
                  std::to_string(steps.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    const Step& s = steps[i];
    const int state = i + 1 < want.size() ? 2 : 3;
    if (s.line != want[i]) fuzz::finding(what + ": line " + std::to_string(i + 1), want[i], s.line);
    if (s.state != state || s.first != (i == 0 ? 1 : 0) || !s.canonical)
      fuzz::finding(what + ": state, first flag, canonical form of line " + std::to_string(i + 1),
                    std::to_string(state) + " " + std::to_string(i == 0) + " 1",
                    std::to_string(s.state) + " " + std::to_string(s.first) + " " +
                        std::to_string(s.canonical));
  }
  // The call after the last line delivers nothing: the line field keeps the last line (an empty
  // file leaves it empty).
  const Step& last = steps.back();
  const std::string kept = want.empty() ? std::string() : want.back();
  if (last.state != 0 || last.line != kept || last.first != (want.empty() ? 1 : 0))
    fuzz::finding(what + ": final call", "state 0, line " + fuzz::escaped(kept),
                  "state " + std::to_string(last.state) + ", line " + fuzz::escaped(last.line));
  return 0;
}
