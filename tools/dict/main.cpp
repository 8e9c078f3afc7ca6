// digitword-dict: turns word lists into a dictionary that digitword accepts.
//
// The inputs are streamed: what is held is one read buffer, at most one unfinished line, the
// kept words (at most --max of them, with their keys for the default choice), the words of the
// exclude lists and, with --unique, the distinct words seen. The output is
// written only after every input has been read, so an output file may also be an input; how it
// reaches its target (and what a failure leaves there) is output.h's. This file names no system
// call of its own.
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "tools/common/gnu_options.h"
#include "tools/common/sys.h"
#include "tools/dict/output.h"
#include "tools/dict/choice.h"
#include "tools/dict/word_writer.h"
#include "tools/dict/convert.h"
#include "tools/dict/defaults.h"
#include "tools/dict/reservoir.h"
#include "tools/dict/summary.h"
#include "tools/dict/word_filter.h"
#include "tools/dict/word_lines.h"

namespace {

constexpr const char* kName = "digitword-dict";
// The read buffer.
constexpr std::size_t kBufferBytes = 65536;

void usage(FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTION]... [FILE]...\n"
               "Convert word lists (UTF-8 or ISO-8859-1) into a dictionary for digitword.\n"
               "With no FILE, or when FILE is -, read standard input.\n"
               "\n"
               "  -o, --output=FILE      write the dictionary to FILE (default: standard output);\n"
               "                         FILE is replaced only by a complete dictionary\n"
               "  -u, --unique           drop repeated words (the first one stays)\n"
               "  -i, --ignore-case      words that differ only in letter case are the same word\n"
               "                         (for --unique and --exclude)\n"
               "  -m, --min-length=N     drop words of fewer than N letters (default %zu)\n"
               "      --max-length=N     drop words of more than N letters (default 0: no limit)\n"
               "      --capitals=WHICH   keep words with capitals: all, first (a capital only as\n"
               "                         the first letter: abbreviations go; the default) or none\n"
               "      --exclude=FILE     never keep a word that FILE lists (one a line)\n"
               "  -n, --max=N            write at most N words, 1 to %zu (default %zu)\n"
               "      --cover            over N words, choose one word per digit key, shortest\n"
               "                         keys first, then second words (the default)\n"
               "      --one-word-keys=N  with --cover, keys of up to N digits keep one word\n"
               "                         (default %zu)\n"
               "  -s, --sample           over N words, keep an even sample of N in input order\n"
               "      --first            over N words, keep the first N\n"
               "      --seed=S           seed of the sample (default 1)\n"
               "  -q, --quiet            no summary on standard error\n"
               "  -h, --help             show this help and exit\n"
               "      --version          show the version and exit\n"
               "\n"
               "Umlauts become the vowel and \", sharp s becomes ss, other accented Latin letters\n"
               "their base letter; a word that still does not fit is dropped. The summary on\n"
               "standard error counts the words read, written and dropped (by reason).\n"
               "Exit status: 0 when a dictionary was written, 1 when an input could not be read,\n"
               "the output could not be written, memory ran out or no word was left, 2 for a bad\n"
               "command line.\n",
               kName, dict::kDefaultMinLength, dict::kMaxWords, dict::kMaxWords,
               dict::kDefaultOneWordKeys);
}

enum {
  kFirst = tools::kFirstLongOption,
  kSeed,
  kCover,
  kMaxLength,
  kCapitals,
  kExclude,
  kOneWordKeys
};
const char kShortOptions[] = ":o:uim:n:sqh";
const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                           {"unique", no_argument, nullptr, 'u'},
                           {"ignore-case", no_argument, nullptr, 'i'},
                           {"min-length", required_argument, nullptr, 'm'},
                           {"max-length", required_argument, nullptr, kMaxLength},
                           {"capitals", required_argument, nullptr, kCapitals},
                           {"exclude", required_argument, nullptr, kExclude},
                           {"max", required_argument, nullptr, 'n'},
                           {"cover", no_argument, nullptr, kCover},
                           {"one-word-keys", required_argument, nullptr, kOneWordKeys},
                           {"sample", no_argument, nullptr, 's'},
                           {"first", no_argument, nullptr, kFirst},
                           {"seed", required_argument, nullptr, kSeed},
                           {"quiet", no_argument, nullptr, 'q'},
                           {"help", no_argument, nullptr, 'h'},
                           {"version", no_argument, nullptr, tools::kVersionOption},
                           {nullptr, 0, nullptr, 0}};
const tools::CommandLine kCommandLine{kName, usage, kShortOptions, kOptions};

// Reads one input through the splitter; false with `error` set when it cannot be read.
bool read_input(const std::string& path, std::string& buffer, dict::LineSplitter& splitter,
                int& error) {
  tools::sys::Input in;
  if (!in.open(path, error)) return false;
  bool ok = true;
  for (;;) {
    const long long n = in.read(buffer.data(), buffer.size(), error);
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  splitter.finish();
  return ok;
}

void report(const std::string& name, int error) {
  tools::sys::error_printf("%s: %s: %s\n", kName, name.c_str(), tools::sys::describe(error));
}

struct Settings {
  std::string output;  // empty for standard output
  dict::Choice choice = dict::Choice::kCover;
  bool unique = false, ignore_case = false, quiet = false;
  unsigned long long max_words = dict::kMaxWords, seed = 1, min_length = dict::kDefaultMinLength;
  unsigned long long max_length = 0, one_word_keys = dict::kDefaultOneWordKeys;
  dict::Capitals capitals = dict::Capitals::kFirst;
  std::vector<std::string> inputs, excludes;
};

// A length option's value: from 0 to kMaxWordBytes.
unsigned long long length_value(const char* option, const char* value) {
  return kCommandLine.count(option, value, 0, dict::kMaxWordBytes);
}

Settings parse_command_line(int argc, char** argv) {
  Settings s;
  s.inputs = kCommandLine.parse(argc, argv, [&s](int c, const char* value) {
    switch (c) {
      case 'o':
        if (*value == '\0')
          kCommandLine.refuse("--output takes a file name (- for standard output), not ''");
        s.output = value;
        break;
      case 'u': s.unique = true; break;
      case 'i': s.ignore_case = true; break;
      case kCover: s.choice = dict::Choice::kCover; break;
      case 's': s.choice = dict::Choice::kSample; break;
      case kFirst: s.choice = dict::Choice::kFirst; break;
      case kMaxLength: s.max_length = length_value("max-length", value); break;
      case kOneWordKeys: s.one_word_keys = length_value("one-word-keys", value); break;
      case kCapitals:
        if (!dict::parse_capitals(value, s.capitals))
          kCommandLine.refuse(std::string("--capitals takes all, first or none, not '") + value +
                              "'");
        break;
      case kExclude:
        if (*value == '\0')
          kCommandLine.refuse("--exclude takes a file name (- for standard input), not ''");
        s.excludes.push_back(value);
        break;
      case 'q': s.quiet = true; break;
      case 'n': s.max_words = kCommandLine.count("max", value, 1, dict::kMaxWords); break;
      case 'm': s.min_length = length_value("min-length", value); break;
      case kSeed: s.seed = kCommandLine.count("seed", value, 0, ~0ull, "2^64-1"); break;
    }
  });
  if (s.inputs.empty()) s.inputs.push_back("-");
  // Standard input can be read once: as an exclude list it would leave no words to read.
  const auto standard = [](const std::vector<std::string>& names) {
    return std::find(names.begin(), names.end(), "-") != names.end();
  };
  if (standard(s.excludes) && standard(s.inputs))
    kCommandLine.refuse("standard input cannot be both an exclude list and a word list");
  if (s.output == "-") s.output.clear();
  // Standard input is read, not written: its names are no output (a terminal is /dev/tty).
  for (const char* name : {"/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
    if (s.output == name)
      kCommandLine.refuse("--output cannot be standard input ('" + s.output + "')");
  }
  return s;
}
// For the default choice the lines are read, converted and filtered on a thread of their own,
// in batches, while this one offers the words of the batches before to the choice: on a long
// list the two halves take about as long. The words keep their order, so the choice is the same.
struct Batch {
  struct Word {
    std::uint32_t at, size;  // in bytes
    bool changed;
    dict::Cover::Prepared prepared;
  };
  std::string bytes;  // the words, end to end
  std::vector<Word> words;
};
// A batch is handed over once it holds this many words or bytes.
constexpr std::size_t kBatchWords = 2048, kBatchBytes = 32768;

// The batches between the two threads: a few in turn, handed back and forth, so that what is
// held stays small. Without a second thread each batch is taken as soon as it is full.
class Handoff {
 public:
  using Take = std::function<void(Batch&)>;
  explicit Handoff(Take take) : take_(std::move(take)) {}
  // The reader's side: the batch to fill, then handed over (nullptr: stop reading).
  Batch* empty() {
    if (!threaded_) return &batches_[0];
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return stop_ || free_ != 0; });
    if (stop_) return nullptr;
    --free_;
    return &batches_[(head_ + full_) % kBatches];
  }
  void hand(Batch& b) {
    if (!threaded_) {
      take_(b);
      b.bytes.clear();
      b.words.clear();
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    ++full_;
    ready_.notify_all();
  }
  // The reader is done, or failed with `error`.
  void end(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    error_ = std::move(error);
    ready_.notify_all();
  }
  // Runs `read` on a thread of its own (with `threaded`) and takes its batches here until it
  // ends; `read` alone without, or where no thread can be had. An exception of either side
  // ends both and comes out here.
  void run(const std::function<void()>& read, bool threaded) {
    if (!threaded) return read();
    std::thread reader;
    threaded_ = true;  // before the reader starts, which reads it
    try {
      reader = std::thread([&] {
        std::exception_ptr error;
        try {
          read();
        } catch (...) {
          error = std::current_exception();
        }
        end(error);
      });
    } catch (const std::system_error&) {
      threaded_ = false;  // no reader runs
    }
    if (!threaded_) {
      read();
      return;
    }
    try {
      for (;;) {
        Batch* b = nullptr;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          ready_.wait(lock, [&] { return full_ != 0 || ended_; });
          if (full_ == 0) break;
          b = &batches_[head_];
        }
        take_(*b);
        b->bytes.clear();
        b->words.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        head_ = (head_ + 1) % kBatches;
        --full_;
        ++free_;
        ready_.notify_all();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        ready_.notify_all();
      }
      reader.join();
      throw;
    }
    reader.join();
    if (error_) std::rethrow_exception(error_);
  }

 private:
  static constexpr std::size_t kBatches = 4;
  Take take_;
  std::array<Batch, kBatches> batches_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::size_t head_ = 0, full_ = 0, free_ = kBatches;  // batches_[head_] is the first full one
  bool threaded_ = false, ended_ = false, stop_ = false;
  std::exception_ptr error_;
};

// The reader's way out when the taking side has stopped.
struct Stopped {};

// Whether the inputs are worth a second thread: a short list takes less time than the thread's
// start (and, on a busy machine, its wait for a processor). Standard input and other streams
// may be long.
bool worth_a_thread(const std::vector<std::string>& inputs) {
  constexpr long long kBytes = 2 << 20;
  long long total = 0;
  for (const std::string& path : inputs) {
    const long long size = path == "-" ? -1 : tools::sys::regular_size(path);
    if (size < 0) return true;
    total += size;
  }
  return total >= kBytes;
}

// The words to write: the default choice's, handed over from where the choice holds them, or
// the sampler's.
struct Words {
  dict::Cover& cover;
  std::vector<dict::Kept> sample;
  bool from_cover;
  std::size_t size;
  // Each word in input order to `put` until it returns false.
  void each(const std::function<bool(std::string_view word, bool changed)>& put) {
    if (from_cover) return cover.take(put);
    for (const dict::Kept& k : sample) {
      if (!put(k.word, k.changed)) return;
    }
  }
};

// Every input, and the exclude lists before them: the kept words in input order.
Words read_words(const Settings& s, dict::Cover& chosen, dict::Tally& t) {
  const bool cover = s.choice == dict::Choice::kCover;
  const auto want = static_cast<std::size_t>(s.max_words);
  dict::Reservoir sample(cover ? 0 : want, s.seed, s.choice == dict::Choice::kFirst);
  dict::WordFilter filter({static_cast<std::size_t>(s.min_length),
                           static_cast<std::size_t>(s.max_length), s.capitals, s.unique,
                           s.ignore_case});
  std::string buffer(kBufferBytes, '\0');
  // An exclude list's lines are converted as the words are; a line that gives no word is passed.
  for (const std::string& path : s.excludes) {
    dict::LineSplitter list([&filter](std::string_view line, bool too_long) {
      if (!too_long) filter.exclude(line);
    });
    int error = 0;
    if (!read_input(path, buffer, list, error)) {
      report(path == "-" ? "standard input" : path, error);
      t.input_failed = true;
    }
  }
  auto drop = [&t](dict::Drop d) { ++t.dropped[static_cast<std::size_t>(d)]; };
  const auto read_all = [&](dict::LineSplitter& splitter, dict::Tally& into) {
    for (const std::string& path : s.inputs) {
      int error = 0;
      if (!read_input(path, buffer, splitter, error)) {
        report(path == "-" ? "standard input" : path, error);
        into.input_failed = true;
      }
    }
  };

  std::uint64_t refused = 0;  // by the reader, for the default choice
  if (!cover) {
    dict::Converted c;  // one for all lines, so its word's room is reused
    dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
      ++t.read;
      const dict::Drop d = filter.check(line, too_long, c);
      if (d != dict::Drop::kNone) return drop(d);
      sample.offer(c.word, c.changed);
    });
    read_all(splitter, t);
  } else {
    // The choice's own drops are counted on this side, the reader's in `t`; the words the
    // reader refuses for the choice on their letter count (by the bound this side gives it after
    // each batch, on a cache line of its own) are counted by the reader.
    std::size_t duplicates = 0, keys_taken = 0;
    struct alignas(64) Bound {
      std::atomic<std::size_t> letters{~std::size_t{0}};
    } bound;
    Handoff handoff([&](Batch& b) {
      std::size_t batch_duplicates = 0, batch_keys_taken = 0;
      // Each word's index entry is asked for a few words before it is offered, and the keys
      // that entry names a few words later.
      constexpr std::size_t kAhead = 8, kKeysAhead = 4;
      const std::size_t n = b.words.size();
      for (std::size_t i = 0; i < std::min(n, kAhead); ++i) chosen.fetch(b.words[i].prepared);
      for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) chosen.fetch(b.words[i + kAhead].prepared);
        if (i + kKeysAhead < n) chosen.fetch_keys(b.words[i + kKeysAhead].prepared);
        const Batch::Word& w = b.words[i];
        switch (chosen.offer(std::string_view(b.bytes).substr(w.at, w.size), w.changed,
                             w.prepared)) {
          case dict::Cover::Offer::kDuplicate: ++batch_duplicates; break;
          case dict::Cover::Offer::kKeyTaken: ++batch_keys_taken; break;
          default: break;
        }
      }
      duplicates += batch_duplicates;
      keys_taken += batch_keys_taken;
      bound.letters.store(chosen.refused_above(), std::memory_order_relaxed);
    });
    // The reader touches nothing this side writes while it runs (no cache line goes back and
    // forth): it counts into a tally of its own and describes the words from a copy of the
    // choice's setting.
    dict::Tally read;
    const std::size_t settings_one_word_keys = chosen.one_word_keys();
    handoff.run(
        [&] {
          const std::size_t one_word_keys = settings_one_word_keys;
          std::uint64_t refused_here = 0;
          dict::Converted c;
          Batch* b = handoff.empty();
          if (b == nullptr) return;
          dict::Tally mine;
          dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
            ++mine.read;
            const dict::Drop d = filter.check(line, too_long, c);
            if (d != dict::Drop::kNone) return void(++mine.dropped[static_cast<std::size_t>(d)]);
            if (c.letters > one_word_keys &&
                c.letters > bound.letters.load(std::memory_order_relaxed)) {
              ++refused_here;
              return;
            }
            Batch::Word w{static_cast<std::uint32_t>(b->bytes.size()),
                          static_cast<std::uint32_t>(c.word.size()),
                          c.changed,
                          {}};
            dict::Cover::describe(c.word, c.letters, c.capitals, one_word_keys, w.prepared);
            b->bytes += c.word;
            b->words.push_back(w);
            if (b->words.size() >= kBatchWords || b->bytes.size() >= kBatchBytes) {
              handoff.hand(*b);
              if ((b = handoff.empty()) == nullptr) throw Stopped{};
            }
          });
          read_all(splitter, mine);
          if (!b->words.empty()) handoff.hand(*b);
          read = mine;
          refused = refused_here;
        },
        worth_a_thread(s.inputs));
    t.read += read.read;
    t.input_failed = t.input_failed || read.input_failed;
    for (std::size_t d = 0; d < t.dropped.size(); ++d) t.dropped[d] += read.dropped[d];
    t.dropped[static_cast<std::size_t>(dict::Drop::kDuplicate)] += duplicates;
    t.dropped[static_cast<std::size_t>(dict::Drop::kKeyTaken)] += keys_taken;
  }
  std::string().swap(buffer);
  filter.release();
  const std::uint64_t offered = cover ? chosen.considered() + refused : sample.offered();
  Words words{chosen, cover ? std::vector<dict::Kept>() : sample.take(), cover, 0};
  words.size = cover ? chosen.chosen() : words.sample.size();
  t.dropped[static_cast<std::size_t>(dict::Drop::kOverLimit)] = offered - words.size;
  return words;
}

// Writes the words to the output. When an input could not be read (a word list or an exclude
// list) nothing is written: the output is not even opened, so a file target is left as it was
// and a stream gets no byte. A file target is also left as it was when the write fails; a stream
// keeps what got out.
void write_words(const Settings& s, dict::Output& out, Words& words, dict::Tally& t) {
  if (t.input_failed) {
    if (s.output.empty()) {
      tools::sys::error_printf("%s: nothing written, since an input could not be read\n", kName);
    } else {
      tools::sys::error_printf("%s: %s: left as it was, since an input could not be read\n", kName,
                               s.output.c_str());
    }
    t.output_failed = true;
    return;
  }
  if (!out.open()) {
    report(out.shown_name(), errno);
    t.output_failed = true;
    return;
  }
  dict::WordWriter w(out);
  bool ok = true;
  words.each([&](std::string_view word, bool changed) { return ok = w.line(word, changed); });
  ok = ok && w.flush();
  int error = errno;
  if (!ok) {
    out.abandon();
  } else if (!out.finish()) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    report(out.shown_name(), error);
    t.output_failed = true;
    if (!out.stream()) return;  // nothing reached the target
  }
  t.written = w.written();
  t.converted = w.converted();
}

void print_summary(const Settings& s, const dict::Tally& t, std::size_t kept) {
  const dict::SummaryTerms terms{static_cast<std::size_t>(s.min_length),
                                 static_cast<std::size_t>(s.max_length),
                                 static_cast<std::size_t>(s.one_word_keys),
                                 s.max_words,
                                 s.seed,
                                 s.capitals,
                                 s.choice,
                                 s.ignore_case};
  tools::sys::error_text(dict::summary(kName, t, terms, kept).c_str());
}

int run(const Settings& s, dict::Output& out) {
  dict::Tally t;
  dict::Cover chosen(s.choice == dict::Choice::kCover ? static_cast<std::size_t>(s.max_words) : 0,
                     static_cast<std::size_t>(s.one_word_keys));
  Words words = read_words(s, chosen, t);
  if (words.size != 0) write_words(s, out, words, t);
  if (!s.quiet) print_summary(s, t, words.size);
  if (words.size == 0 && !t.input_failed) {
    tools::sys::error_printf("%s: no word left to write (a dictionary needs at least one)\n",
                             kName);
    return 1;
  }
  return t.input_failed || t.output_failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::sys::run_tool(kName, argc, argv, [&] {
    dict::prepare_process();
    const Settings s = parse_command_line(argc, argv);
    // A temporary file is removed on the way out, also when memory runs out.
    dict::Output out(s.output);
    return run(s, out);
  });
}
