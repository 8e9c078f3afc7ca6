// digitword-words: the best words for phone numbers as people write them, in one command.
//
// The numbers come from the command line, or one a line from standard input; each is answered
// before the next is read, and what is held is the dictionary, one read buffer and the N best
// lines of the number at hand. The word list is made a dictionary once and cached (see
// prepare()); the search is digitword's own engine, in this process (tools/words/words.h).
#include <getopt.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/engine.h"
#include "tools/best/best_lines.h"
#include "tools/best/line_writer.h"
#include "tools/best/phone_number.h"
#include "tools/common/buffered_output.h"
#include "tools/common/sys.h"
#include "tools/common/gnu_options.h"
#include "tools/common/line_splitter.h"
#include "tools/common/read_lines.h"
#include "tools/words/dictionary.h"
#include "tools/words/files.h"
#include "tools/words/whole.h"
#include "tools/words/words.h"

namespace {

constexpr const char* kName = "digitword-words";
constexpr const char* kDefaultList = "/usr/share/dict/words";
constexpr unsigned long long kDefaultLines = 5;

void usage(FILE* to) {
  std::fprintf(
      to,
      "Usage: %s [OPTION]... [NUMBER]...\n"
      "Print the best ways of writing each phone NUMBER with words: the first digits may stay\n"
      "digits, and so may the last %u, the rest is written as digitword writes it. Lines with\n"
      "a word of 4 or more letters and at most one piece of 1 or 2 characters come first,\n"
      "then those whose words of 3 or more letters write the most digits.\n"
      "With no NUMBER, read numbers from standard input, one a line.\n"
      "\n"
      "  -n, --lines=N          print the N best lines of each number (default %llu)\n"
      "  -d, --dictionary=FILE  the words to use: a word list (made a dictionary as\n"
      "                         digitword-dict makes it, and kept in the cache) or a\n"
      "                         dictionary (default: $DIGITWORD_WORD_LIST, else\n"
      "                         %s)\n"
      "      --whole            only whole-number lines, as digitword-best --phones,\n"
      "                         digitword and digitword-best -n N print them\n"
      "  -h, --help             show this help and exit\n"
      "      --version          show the version and exit\n"
      "\n"
      "A number without any line is named on standard error.\n"
      "Exit status: 0 when all went well (also when a number has no words), 1 when a number\n"
      "was no phone number, the words could not be read or the output could not be written,\n"
      "2 for a bad command line, 255 when digitword's machine could not be set up.\n",
      kName, words::kMaxTrailing, kDefaultLines, kDefaultList);
}

enum { kWhole = tools::kFirstLongOption };
const char kShortOptions[] = ":n:d:h";
const option kOptions[] = {{"lines", required_argument, nullptr, 'n'},
                           {"dictionary", required_argument, nullptr, 'd'},
                           {"whole", no_argument, nullptr, kWhole},
                           {"help", no_argument, nullptr, 'h'},
                           {"version", no_argument, nullptr, tools::kVersionOption},
                           {nullptr, 0, nullptr, 0}};
const tools::CommandLine kCommandLine{kName, usage, kShortOptions, kOptions};

struct Settings {
  unsigned long long lines = kDefaultLines;
  bool whole = false;
  std::string list;
  bool list_given = false;
  std::vector<std::string> numbers;
};

Settings parse_command_line(int argc, char** argv) {
  Settings s;
  s.numbers = kCommandLine.parse(argc, argv, [&s](int c, const char* value) {
    switch (c) {
      case 'n': s.lines = kCommandLine.count("lines", value, 0, tools::kMaxLineCount); break;
      case 'd':
        if (*value == '\0') kCommandLine.refuse("--dictionary takes a file name, not ''");
        s.list = value;
        s.list_given = true;
        break;
      case kWhole: s.whole = true; break;
    }
  });
  if (!s.list_given) {
    const char* list = std::getenv("DIGITWORD_WORD_LIST");
    s.list = list != nullptr && *list != '\0' ? list : kDefaultList;
  }
  return s;
}

// The dictionary the engine loads: the list itself when digitword loads it as it stands, else
// its conversion, from the cache when it holds this version of the list whole, else made now and
// stored there; when the cache cannot take it (or the list is a pipe or a device, which can be
// read only once), held in a scratch file for the load. `cached`: the path is the cache's, so a
// load that fails there (the file went since it was checked) may be made again without it.
struct Prepared {
  std::string path;
  bool cached = false;
  std::unique_ptr<words::files::Scratch> scratch;
  bool hold(const std::string& text) {
    scratch = std::make_unique<words::files::Scratch>(text);
    path = scratch->path();
    return !path.empty();
  }
};

// One read of the list: its digest, whether it is a dictionary as it stands and, when `convert`,
// its conversion and (while it may be one) its bytes.
struct ListRead {
  words::Digest digest;
  words::ReadyCheck check;
  std::unique_ptr<words::Conversion> conversion;
  std::string bytes;
  bool utf16 = false;
};

bool read_list(const std::string& list, ListRead& r, bool convert, int& error) {
  bool first = true;
  if (convert) r.conversion = std::make_unique<words::Conversion>();
  if (!words::files::read(
          list,
          [&](std::string_view piece) {
            if (std::exchange(first, false) && tools::sys::starts_utf16(piece)) {
              r.utf16 = true;
              return false;
            }
            r.digest.feed(piece);
            if (!r.check.done()) r.check.feed(piece);
            if (convert) {
              r.conversion->feed(piece);
              if (!r.check.done()) r.bytes += piece;
            }
            return true;
          },
          error))
    return false;
  if (r.utf16) {
    error = tools::sys::kErrorUtf16;
    return false;
  }
  return true;
}

bool prepare(const Settings& s, Prepared& p, bool use_cache = true) {
  namespace files = words::files;
  files::Facts facts;
  int error = 0;
  if (!files::facts(s.list, facts, error)) {
    if (error == ENOENT && !s.list_given) {
      tools::sys::error_printf(
          "%s: no word list: %s is missing; install one (for example the package "
          "wamerican, wbritish, wngerman, wfrench, wspanish, witalian, wdutch or "
          "wswiss) or name a list with -d FILE\n",
          kName, s.list.c_str());
    } else {
      tools::sys::error_printf("%s: %s: %s\n", kName, s.list.c_str(), std::strerror(error));
    }
    return false;
  }
  const auto read_failed = [&] {
    tools::sys::error_printf("%s: %s: %s\n", kName, s.list.c_str(), tools::sys::describe(error));
    return false;
  };
  const auto no_word = [&] {
    tools::sys::error_printf("%s: %s: no word in it can be written with digits\n", kName,
                             s.list.c_str());
    return false;
  };
  const auto no_room = [&] {
    tools::sys::error_printf("%s: %s: no room to hold its dictionary: %s\n", kName, s.list.c_str(),
                             std::strerror(errno));
    return false;
  };
  ListRead first;
  if (!read_list(s.list, first, !facts.regular, error)) return read_failed();
  if (!facts.regular) {
    // Read once: what it held is all there is, and no cache is kept of it.
    if (first.check.ready()) return p.hold(first.bytes) || no_room();
    std::string dictionary = first.conversion->finish();
    if (dictionary.empty()) return no_word();
    return p.hold(dictionary) || no_room();
  }
  if (first.check.ready()) {
    p.path = s.list;
    return true;
  }
  const std::string folder = files::cache_folder();
  const bool cache = use_cache && files::own_folder(folder);
  const std::string key = words::cache_key(files::absolute(s.list), first.digest.text());
  if (cache) {
    for (const std::string& name : files::names(folder)) {
      if (name.rfind(key, 0) != 0 || name.size() < 5 ||
          name.compare(name.size() - 5, 5, ".dict") != 0)
        continue;
      words::Digest digest;
      if (files::read(
              files::join(folder, name),
              [&](std::string_view piece) {
                digest.feed(piece);
                return true;
              },
              error) &&
          name == key + digest.text() + ".dict") {
        p.path = files::join(folder, name);
        p.cached = true;
        return true;
      }
      files::remove(folder, name);  // cut short or changed: made again below
    }
  }
  // The conversion reads the list again; its name is that of the bytes it converted.
  ListRead second;
  if (!read_list(s.list, second, true, error)) return read_failed();
  std::string dictionary = second.conversion->finish();
  if (dictionary.empty()) return no_word();
  const std::string name =
      words::cache_entry(words::cache_key(files::absolute(s.list), second.digest.text()),
                         dictionary);
  if (cache &&
      files::store(folder, name, dictionary, words::cache_prefix(files::absolute(s.list)))) {
    p.path = files::join(folder, name);
    p.cached = true;
    return true;
  }
  return p.hold(dictionary) || no_room();
}

// The numbers of a run, one at a time, and what became of them.
class Run {
 public:
  Run(const Settings& s, app::Engine& engine, best::Writer& out)
      : s_(s),
        out_(out),
        finder_(engine, words::Finder::Settings{s.lines, false, words::kMaxTrailing}),
        whole_(out, s.lines),
        whole_lines_(engine) {}

  // One number as written; `where` names it in a report ("standard input:3", or empty for an
  // argument, which names itself).
  void number(std::string_view written, const std::string& where) {
    if (s_.whole) return whole_number(written, where);
    const words::Finder::Result r = finder_.find(written, lines_, why_);
    switch (r) {
      case words::Finder::Result::kLines:
        for (const std::string& line : lines_) out_.line(line, tools::kLf, tools::kLf);
        break;
      case words::Finder::Result::kNoWords: no_words(finder_.number()); break;
      case words::Finder::Result::kBlank:
        if (where.empty()) bad(written, where, "no digit");
        break;
      case words::Finder::Result::kBad: bad(written, where, why_); break;
    }
  }

  // A line of standard input that is no number however it goes on.
  void bad_line(const std::string& where, const std::string& why) { bad("", where, why); }

  // The end of the numbers: the last number's lines of --whole, the count of bad numbers not
  // shown.
  void finish() {
    whole_.finish();
    if (hidden_ > 0)
      report(std::to_string(hidden_) + " more number" + (hidden_ == 1 ? " was" : "s were") +
             " no phone number (only the first " + std::to_string(kShown) + " are shown)");
  }
  bool failed() const { return failed_; }

 private:
  // --whole: the lines of digitword-best --phones | digitword | digitword-best -n N, through
  // digitword-best's own filter over the whole run, so that its runs are the pipeline's. Of a
  // number's lines only its N best reach the filter, in digitword's order: the N best of a run
  // are among them, as a line is beaten by no fewer lines of its own number than of the run.
  void whole_number(std::string_view written, const std::string& where) {
    best::normalise_phone(written, phone_);
    if (phone_.result == best::Phone::Result::kBlank) {
      if (where.empty()) bad(written, where, "no digit");
      return;
    }
    if (phone_.result == best::Phone::Result::kBad) return bad(written, where, phone_.why);
    bool any = false;
    const bool worded = whole_lines_.find(phone_.number, s_.lines, lines_, any, why_);
    for (const std::string& line : lines_) whole_.line(line, tools::kLf);
    if (!worded) return bad(written, where, why_);
    if (!any) no_words(phone_.number);
  }

  void report(const std::string& text) {
    out_.flush();
    tools::sys::error_printf("%s: %s\n", kName, text.c_str());
  }
  // Only the first kShown bad numbers are reported one by one, so that the wrong file on
  // standard input does not flood the terminal; the others are counted.
  void bad(std::string_view written, const std::string& where, const std::string& why) {
    failed_ = true;
    if (shown_ == kShown) {
      ++hidden_;
      return;
    }
    ++shown_;
    report((where.empty() ? std::string(written) : where) + ": " + why);
  }
  void no_words(const std::string& number) { report(number + ": no words in " + s_.list); }

  const Settings& s_;
  best::Writer& out_;
  words::Finder finder_;
  best::BestFilter whole_;
  words::WholeLines whole_lines_;
  best::Phone phone_;
  std::vector<std::string> lines_;
  std::string why_;
  bool failed_ = false;
  static constexpr std::uint64_t kShown = 10;
  std::uint64_t shown_ = 0, hidden_ = 0;
};

// Standard input's lines as numbers.
class InputNumbers : public tools::LineHandler {
 public:
  explicit InputNumbers(Run& run) : run_(run) {}
  void line(std::string_view text, std::string_view eol) override {
    // A file of nothing but a byte order mark has no lines.
    if (line_ == 0 && eol.empty() && text == "\xEF\xBB\xBF") return;
    ++line_;
    if (line_ == 1 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    run_.number(text, where());
  }
  void piece(std::string_view, bool first, bool, std::string_view) override {
    if (!first) return;
    ++line_;
    // Never a number: no line is held for it.
    run_.bad_line(where(), "a line too long to be a phone number");
  }

 private:
  std::string where() const { return "standard input:" + std::to_string(line_); }
  Run& run_;
  std::uint64_t line_ = 0;
};

int run(const Settings& s) {
  Prepared prepared;
  if (!prepare(s, prepared)) return 1;
  app::Engine engine(kName);
  std::string why;
  bool loaded = engine.load(prepared.path, why);
  if (!loaded && prepared.cached) {
    // The cached file went since it was checked (another run's newer list took its place).
    Prepared again;
    if (!prepare(s, again, false)) return 1;
    prepared = std::move(again);
    loaded = engine.load(prepared.path, why);
  }
  if (!loaded) {
    tools::sys::error_printf("%s: %s: %s\n", kName, s.list.c_str(), why.c_str());
    return 1;
  }
  prepared.scratch.reset();  // loaded: the scratch copy is not needed again
  tools::sys::StandardOutput sink;
  best::Writer out(sink);
  Run numbers(s, engine, out);
  bool input_failed = false;
  if (!s.numbers.empty()) {
    for (const std::string& n : s.numbers) {
      numbers.number(n, "");
      if (!out.flush()) break;
    }
  } else {
    InputNumbers input(numbers);
    tools::LineSplitter splitter(input);
    tools::sys::Input in;
    int error = 0;
    // What is ready goes out before a read that may wait.
    if (!in.open("-", error)) {
      tools::sys::error_printf("%s: standard input: %s\n", kName, std::strerror(error));
      input_failed = true;
    } else if (in.is_output()) {
      // It would read back its own lines.
      tools::sys::error_printf("%s: standard input: input file is output\n", kName);
      input_failed = true;
    } else if (!tools::read_lines(
                   in, splitter, [&out] { return out.flush(); }, error)) {
      tools::sys::error_printf("%s: standard input: %s\n", kName, tools::sys::describe(error));
      input_failed = true;
    }
  }
  numbers.finish();
  if (!out.flush()) {
    tools::sys::error_printf("%s: standard output: %s\n", kName, std::strerror(sink.error));
    return 1;
  }
  return numbers.failed() || input_failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::sys::run_tool(kName, argc, argv,
                              [&] { return run(parse_command_line(argc, argv)); });
}
