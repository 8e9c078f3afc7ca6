// digitword-best: keeps the best lines of each number in digitword's output, or (--phones) turns
// phone numbers as people write them into a phone file that digitword accepts.
//
// Both read their inputs (files, or standard input) as one stream of lines, like cat, through
// one buffer, and write through one buffer that goes out before each read: what is held is the
// two buffers and the kept lines of the current number, never the whole output.
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/best/best_lines.h"
#include "tools/best/line_writer.h"
#include "tools/best/phone_filter.h"
#include "tools/common/gnu_options.h"
#include "tools/common/read_lines.h"
#include "tools/common/sys.h"

namespace {

constexpr const char* kName = "digitword-best";
// Lines kept of each number unless -n says otherwise: see the README.
constexpr unsigned long long kDefaultLines = 10;

void usage(FILE* to) {
  std::fprintf(
      to,
      "Usage: %s [OPTION]... [FILE]...\n"
      "  or:  %s --phones [OPTION]... [FILE]...\n"
      "Print the best lines of each number in digitword's output: those with the fewest lone\n"
      "digits, then the fewest words and digits, best first (equal ones in the order read).\n"
      "Every other line is printed as it is, where it stands. With --phones, turn phone\n"
      "numbers as people write them into a phone file for digitword instead.\n"
      "With no FILE, or when FILE is -, read standard input.\n"
      "\n"
      "  -n, --lines=N          print the N best lines of each number (default %llu)\n"
      "  -p, --phones           read phone numbers, one a line, and write them as digitword\n"
      "                         reads them: digits kept; spaces, tabs, '.', '(', ')', '-'\n"
      "                         and '/' between digits become one '-' (a '/' stays '/');\n"
      "                         a '+' before the first digit is dropped, and a '(0)' after\n"
      "                         the country code; blank lines are dropped; a line that is\n"
      "                         no number is reported and dropped\n"
      "  -q, --quiet            with --phones, no summary on standard error\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "\n"
      "Exit status: 0 when all went well, 1 when an input could not be read, the output could\n"
      "not be written or (--phones) a line was no phone number, 2 for a bad command line.\n",
      kName, kName, kDefaultLines);
}

const char kShortOptions[] = ":n:pqh";
const option kOptions[] = {{"lines", required_argument, nullptr, 'n'},
                           {"phones", no_argument, nullptr, 'p'},
                           {"quiet", no_argument, nullptr, 'q'},
                           {"help", no_argument, nullptr, 'h'},
                           {"version", no_argument, nullptr, tools::kVersionOption},
                           {nullptr, 0, nullptr, 0}};
const tools::CommandLine kCommandLine{kName, usage, kShortOptions, kOptions};

struct Settings {
  unsigned long long lines = kDefaultLines;
  bool lines_given = false, phones = false, quiet = false;
  std::vector<std::string> inputs;
};

Settings parse_command_line(int argc, char** argv) {
  Settings s;
  s.inputs = kCommandLine.parse(argc, argv, [&s](int c, const char* value) {
    switch (c) {
      case 'n':
        s.lines = kCommandLine.count("lines", value, 0, tools::kMaxLineCount);
        s.lines_given = true;
        break;
      case 'p': s.phones = true; break;
      case 'q': s.quiet = true; break;
    }
  });
  if (s.phones && s.lines_given)
    kCommandLine.refuse("--lines and --phones cannot be used together");
  if (s.inputs.empty()) s.inputs.push_back("-");
  return s;
}

std::string input_name(const std::string& path) { return path == "-" ? "standard input" : path; }

// The phone mode's report of a bad line: "digitword-best: FILE:LINE: what". The lines before it
// go out first, so that on a terminal the report stands after them. Only the first kShown bad
// lines of a run are reported one by one; the others are counted (the wrong file, a word list,
// would flood the terminal) and their number is said once at the end.
struct PhoneReports {
  static constexpr std::uint64_t kShown = 10;
  const std::string* input = nullptr;
  best::Writer* out = nullptr;
  std::uint64_t shown = 0, hidden = 0;
  static void report(void* context, std::uint64_t line, const std::string& why) {
    PhoneReports* r = static_cast<PhoneReports*>(context);
    if (r->shown == kShown) {
      ++r->hidden;
      return;
    }
    ++r->shown;
    r->out->flush();
    tools::sys::error_printf("%s: %s:%llu: %s\n", kName, input_name(*r->input).c_str(),
                             static_cast<unsigned long long>(line), why.c_str());
  }
  void report_hidden() const {
    if (hidden == 0) return;
    tools::sys::error_printf(
        "%s: %llu more line%s no phone number (only the first %llu are shown)\n", kName,
        static_cast<unsigned long long>(hidden), hidden == 1 ? " was" : "s were",
        static_cast<unsigned long long>(kShown));
  }
};

int run(const Settings& s) {
  tools::sys::StandardOutput sink;
  best::Writer out(sink);
  PhoneReports reports;
  reports.out = &out;
  best::BestFilter best_lines(out, s.lines);
  best::PhoneFilter phones(out, &PhoneReports::report, &reports);
  tools::LineHandler& handler = s.phones ? static_cast<tools::LineHandler&>(phones) : best_lines;
  tools::LineSplitter splitter(handler);
  bool failed = false;
  for (const std::string& path : s.inputs) {
    int error = 0;
    tools::sys::Input in;
    if (!in.open(path, error)) {
      tools::sys::error_printf("%s: %s: %s\n", kName, path.c_str(), std::strerror(error));
      failed = true;
      continue;
    }
    if (in.is_output()) {
      // It would read back its own lines without end.
      tools::sys::error_printf("%s: %s: input file is output\n", kName, input_name(path).c_str());
      failed = true;
      continue;
    }
    reports.input = &path;
    phones.next_input();
    // The lines that are ready go out before a read that may wait.
    if (!tools::read_lines(
            in, splitter, [&out] { return out.flush_lines(); }, error)) {
      tools::sys::error_printf("%s: %s: %s\n", kName, input_name(path).c_str(),
                               tools::sys::describe(error));
      failed = true;
    }
    in.close();
    // What the input's last line decided goes out before any report about the next input.
    if (!out.flush()) break;
  }
  best_lines.finish();
  if (!out.flush()) {
    tools::sys::error_printf("%s: standard output: %s\n", kName, std::strerror(sink.error));
    return 1;
  }
  if (s.phones) {
    reports.report_hidden();
    if (!s.quiet) {
      const std::uint64_t dropped = phones.blank + phones.bad;
      tools::sys::error_printf("%s: read %llu, wrote %llu (%llu changed), dropped %llu\n", kName,
                               static_cast<unsigned long long>(phones.read),
                               static_cast<unsigned long long>(phones.written),
                               static_cast<unsigned long long>(phones.changed),
                               static_cast<unsigned long long>(dropped));
      if (phones.blank > 0)
        tools::sys::error_printf("  blank: %llu\n", static_cast<unsigned long long>(phones.blank));
      if (phones.bad > 0) {
        tools::sys::error_printf("  not a phone number: %llu\n",
                                 static_cast<unsigned long long>(phones.bad));
      }
    }
    if (phones.bad > 0) failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::sys::run_tool(kName, argc, argv,
                              [&] { return run(parse_command_line(argc, argv)); });
}
