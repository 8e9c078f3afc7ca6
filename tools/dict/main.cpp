// digitword-dict: turns word lists into a dictionary that digitword accepts.
//
// The inputs are streamed: what is held is one read buffer, at most one unfinished line, the
// kept words (at most --max of them) and, with --unique, the distinct words seen. The output is
// written only after every input has been read, so an output file may also be an input; with
// -o it goes to a temporary file beside the target that replaces the target only once it is
// complete and on disk, so a failed run leaves the target as it was.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

// Where the C library has no close-on-exec flag, descriptors are not inherited anyway; where it
// has a text mode (Windows), every byte is read and written as it is.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif
#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#endif

#include "tools/dict/wordlist.h"

#ifndef DIGITWORD_VERSION
#define DIGITWORD_VERSION "0"
#endif

namespace {

constexpr const char* kName = "digitword-dict";
// Words of fewer letters are dropped unless --min-length says otherwise: see the README.
constexpr unsigned long long kDefaultMinLength = 2;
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
               "  -m, --min-length=N     drop words of fewer than N letters (default %llu)\n"
               "  -n, --max=N            write at most N words, 1 to %zu (default %zu)\n"
               "  -s, --sample           over N words, keep an even sample of N in input order\n"
               "                         (the default)\n"
               "      --first            over N words, keep the first N instead\n"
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
               kName, kDefaultMinLength, dict::kMaxWords, dict::kMaxWords);
}

void version() {
  std::printf(
      "%s (digitword) %s\n"
      "Copyright (c) 2026 The digitword developers\n"
      "License MIT: <https://opensource.org/license/mit>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n",
      kName, DIGITWORD_VERSION);
}

[[noreturn]] void bad_usage(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
  std::fprintf(stderr, "Try '%s --help' for more information.\n", kName);
  std::exit(2);
}

bool parse_count(const char* text, unsigned long long max, unsigned long long& value) {
  if (*text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && *end == '\0' && value <= max;
}

enum { kFirst = 256, kSeed, kVersion };
const option kOptions[] = {{"output", required_argument, nullptr, 'o'},
                           {"unique", no_argument, nullptr, 'u'},
                           {"min-length", required_argument, nullptr, 'm'},
                           {"max", required_argument, nullptr, 'n'},
                           {"sample", no_argument, nullptr, 's'},
                           {"first", no_argument, nullptr, kFirst},
                           {"seed", required_argument, nullptr, kSeed},
                           {"quiet", no_argument, nullptr, 'q'},
                           {"help", no_argument, nullptr, 'h'},
                           {"version", no_argument, nullptr, kVersion},
                           {nullptr, 0, nullptr, 0}};

// The message for a long option that getopt refused, worded as GNU tools word it.
std::string long_option_error(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
  std::vector<const option*> matches;
  for (const option* o = kOptions; o->name != nullptr; ++o) {
    if (name == o->name) {
      matches.assign(1, o);
      break;
    }
    if (std::strncmp(o->name, name.c_str(), name.size()) == 0) matches.push_back(o);
  }
  if (matches.empty()) return "unrecognized option '--" + name + "'";
  if (matches.size() > 1) {
    std::string text = "option '--" + name + "' is ambiguous; possibilities:";
    for (const option* o : matches) text += std::string(" '--") + o->name + "'";
    return text;
  }
  const std::string full = std::string("--") + matches[0]->name;
  if (matches[0]->has_arg == no_argument) return "option '" + full + "' doesn't allow an argument";
  return "option '" + full + "' requires an argument";
}

// The target of -o: a temporary file beside it, renamed over it when complete. A target that
// exists but is not a regular file (a terminal, /dev/null, a pipe) is written in place.
struct Output {
  std::string target;  // empty for standard output
  std::string temp;    // the temporary file while it exists
  int fd = 1;
};

// The temporary file, for the signal handler to remove.
char g_temp_path[4096];
volatile std::sig_atomic_t g_temp_live = 0;

void remove_temp_and_die(int sig) {
  if (g_temp_live) unlink(g_temp_path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void forget_temp(Output& out) {
  g_temp_live = 0;
  if (!out.temp.empty()) unlink(out.temp.c_str());
  out.temp.clear();
}

// Opens the output; false with errno set when it cannot.
bool open_output(Output& out) {
  if (out.target.empty()) return true;
  struct stat st;
  std::string real = out.target;
#if !defined(_WIN32)
  if (lstat(out.target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace the file the link points to, not the link.
    char* resolved = realpath(out.target.c_str(), nullptr);
    if (resolved != nullptr) {
      real = resolved;
      std::free(resolved);
    }
  }
#endif
  const bool exists = stat(real.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    out.fd = open(real.c_str(), O_WRONLY | O_CLOEXEC | O_BINARY);
    return out.fd >= 0;
  }
#if defined(_WIN32)
  const std::size_t slash = real.find_last_of("/\\");
#else
  const std::size_t slash = real.rfind('/');
#endif
  const std::string dir = slash == std::string::npos ? "" : real.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? real : real.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  if (pattern.size() >= sizeof g_temp_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  // The name is in place before the file exists, so that a signal never leaves it behind.
  std::memcpy(g_temp_path, pattern.c_str(), pattern.size() + 1);
#if defined(_WIN32)
  // Ctrl-C runs its handler on a thread of its own, which finds the name in place already.
  const int fd = mkstemp(g_temp_path);
  const int saved = errno;
  if (fd >= 0) {
    _setmode(fd, O_BINARY);
    g_temp_live = 1;
  }
#else
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const int fd = mkstemp(g_temp_path);
  const int saved = errno;
  if (fd >= 0) g_temp_live = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
#endif
  if (fd < 0) {
    errno = saved;
    return false;
  }
  out.fd = fd;
  out.temp = g_temp_path;
  out.target = real;
#if !defined(_WIN32)
  // The new file gets the mode the old one had, or what a newly created file would get.
  mode_t mode = st.st_mode & 07777;
  if (!exists) {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) {
    const int e = errno;
    close(fd);
    out.fd = -1;
    forget_temp(out);
    errno = e;
    return false;
  }
#endif
  return true;
}

// Writes lines through one buffer and counts what reached the output whole.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  bool line(const std::string& word, bool changed) {
    if (failed_) return false;
    if (buffer_.size() + word.size() + 1 > kBufferBytes && !flush()) return false;
    if (word.size() + 1 > kBufferBytes) {
      // A word longer than the buffer goes out on its own.
      buffer_.assign(word);
      buffer_.push_back('\n');
      pending_.push_back({buffer_.size(), changed});
      return flush();
    }
    buffer_.append(word);
    buffer_.push_back('\n');
    pending_.push_back({buffer_.size(), changed});
    return true;
  }
  bool flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        failed_ = true;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    for (const Pending& p : pending_) {
      if (p.end > done) break;
      ++written_;
      converted_ += p.changed;
    }
    pending_.clear();
    buffer_.clear();
    return !failed_;
  }
  std::size_t written() const { return written_; }
  std::size_t converted() const { return converted_; }

 private:
  struct Pending {
    std::size_t end;
    bool changed;
  };
  int fd_;
  bool failed_ = false;
  std::string buffer_;
  std::vector<Pending> pending_;
  std::size_t written_ = 0, converted_ = 0;
};

// Reads one input through the splitter; false with errno set when it cannot be read.
bool read_input(const std::string& path, std::string& buffer, dict::LineSplitter& splitter) {
  const bool is_stdin = path == "-";
  const int fd = is_stdin ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY);
#if defined(_WIN32)
  // Windows refuses to open a directory as "access denied"; the user is told what it is.
  struct _stat64 st;
  if (fd < 0 && errno == EACCES && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR))
    errno = EISDIR;
#endif
  if (fd < 0) return false;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      splitter.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  const int saved = errno;
  splitter.finish();
  if (!is_stdin) close(fd);
  errno = saved;
  return ok;
}

struct Settings {
  Output output;
  bool unique = false, first = false, quiet = false;
  unsigned long long max_words = dict::kMaxWords, seed = 1, min_length = kDefaultMinLength;
  std::vector<std::string> inputs;
};

Settings parse_command_line(int argc, char** argv) {
  Settings s;
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, ":o:um:n:sqh", kOptions, nullptr);
    if (c == -1) break;
    const std::string arg = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'o': s.output.target = optarg; break;
      case 'u': s.unique = true; break;
      case 's': s.first = false; break;
      case kFirst: s.first = true; break;
      case 'q': s.quiet = true; break;
      case 'n':
        if (!parse_count(optarg, dict::kMaxWords, s.max_words) || s.max_words == 0) {
          bad_usage("--max takes a number from 1 to " + std::to_string(dict::kMaxWords) +
                    ", not '" + optarg + "'");
        }
        break;
      case 'm':
        if (!parse_count(optarg, dict::kMaxWordBytes, s.min_length)) {
          bad_usage("--min-length takes a number from 0 to " + std::to_string(dict::kMaxWordBytes) +
                    ", not '" + optarg + "'");
        }
        break;
      case kSeed:
        if (!parse_count(optarg, ~0ull, s.seed)) {
          bad_usage(std::string("--seed takes a number from 0 to 2^64-1, not '") + optarg + "'");
        }
        break;
      case 'h': usage(stdout); std::exit(std::fflush(stdout) == 0 ? 0 : 1);
      case kVersion: version(); std::exit(std::fflush(stdout) == 0 ? 0 : 1);
      default: {
        // getopt tells a refused long option by optopt: 0 or its value. A short option that is
        // refused is an unknown letter, or (':') one of the letters that take a value.
        const bool known_letter =
            optopt > 0 && optopt < 256 && std::strchr("umnosqh", optopt) != nullptr;
        const bool long_option =
            c == ':' ? arg.rfind("--", 0) == 0 : optopt == 0 || optopt >= 256 || known_letter;
        if (long_option) bad_usage(long_option_error(arg));
        if (c == ':')
          bad_usage(std::string("option requires an argument -- '") + static_cast<char>(optopt) +
                    "'");
        bad_usage(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
      }
    }
  }
  s.inputs.assign(argv + optind, argv + argc);
  if (s.inputs.empty()) s.inputs.push_back("-");
  if (s.output.target == "-") s.output.target.clear();
  return s;
}

int run(Settings& s) {
  std::array<std::size_t, static_cast<std::size_t>(dict::Drop::kCount)> dropped{};
  std::size_t read_count = 0;
  dict::Reservoir kept(static_cast<std::size_t>(s.max_words), s.seed, s.first);
  std::unordered_set<std::string> seen;
  bool failed = false;
  auto drop = [&dropped](dict::Drop d) { ++dropped[static_cast<std::size_t>(d)]; };
  dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
    ++read_count;
    if (too_long) return drop(dict::Drop::kTooLong);
    dict::Converted c = dict::convert(line);
    if (c.drop != dict::Drop::kNone) return drop(c.drop);
    if (dict::letter_count(c.word) < s.min_length) return drop(dict::Drop::kShort);
    if (s.unique && !seen.insert(c.word).second) return drop(dict::Drop::kDuplicate);
    kept.offer(c.word, c.changed);
  });
  std::string buffer(kBufferBytes, '\0');
  for (const std::string& path : s.inputs) {
    if (!read_input(path, buffer, splitter)) {
      std::fprintf(stderr, "%s: %s: %s\n", kName, path == "-" ? "standard input" : path.c_str(),
                   std::strerror(errno));
      failed = true;
    }
  }
  std::string().swap(buffer);
  std::unordered_set<std::string>().swap(seen);
  const std::uint64_t offered = kept.offered();
  std::vector<dict::Reservoir::Kept> words = kept.take();
  dropped[static_cast<std::size_t>(dict::Drop::kOverLimit)] = offered - words.size();

  // Write the dictionary.
  Output& out = s.output;
  std::size_t written = 0, converted = 0;
  bool write_failed = false;
  if (!words.empty()) {
    if (!open_output(out)) {
      std::fprintf(stderr, "%s: %s: %s\n", kName, out.target.c_str(), std::strerror(errno));
      write_failed = true;
    } else {
      Writer w(out.fd);
      bool ok = true;
      for (const dict::Reservoir::Kept& k : words) {
        if (!(ok = w.line(k.word, k.changed))) break;
      }
      ok = ok && w.flush();
      // On disk before it takes the target's name; a failed close is a failed write too.
#if defined(_WIN32)
      if (ok && !out.temp.empty()) ok = _commit(out.fd) == 0;
#else
      if (ok && !out.temp.empty()) ok = fsync(out.fd) == 0;
#endif
      int error = ok ? 0 : errno;
      if (out.fd != 1 && close(out.fd) != 0 && ok) ok = false, error = errno;
#if defined(_WIN32)
      // rename() there refuses a target that exists; the system's move replaces it.
      if (ok && !out.temp.empty() &&
          !MoveFileExA(out.temp.c_str(), out.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ok = false, error = EACCES;
      }
#else
      if (ok && !out.temp.empty() && rename(out.temp.c_str(), out.target.c_str()) != 0) {
        ok = false, error = errno;
      }
#endif
      errno = error;
      if (ok) {
        g_temp_live = 0;
        out.temp.clear();
        written = w.written();
        converted = w.converted();
      } else {
        std::fprintf(stderr, "%s: %s: %s\n", kName,
                     out.target.empty() ? "standard output" : out.target.c_str(),
                     std::strerror(errno));
        write_failed = true;
        if (!out.temp.empty()) {
          forget_temp(out);  // nothing reached the target
        } else {
          written = w.written();
          converted = w.converted();
        }
      }
    }
  }

  if (!s.quiet) {
    std::size_t total_dropped = 0;
    for (std::size_t n : dropped) total_dropped += n;
    const std::string of = write_failed ? " of " + std::to_string(words.size()) : "";
    std::fprintf(stderr, "%s: read %zu, wrote %zu%s (%zu converted), dropped %zu\n", kName,
                 read_count, written, of.c_str(), converted, total_dropped);
    for (std::size_t d = 1; d < dropped.size(); ++d) {
      if (dropped[d] == 0) continue;
      const dict::Drop reason = static_cast<dict::Drop>(d);
      std::string text(dict::drop_reason(reason));
      if (reason == dict::Drop::kShort) {
        text = "fewer than " + std::to_string(s.min_length) + " letters";
      } else if (reason == dict::Drop::kOverLimit) {
        text = s.first ? "after the first " + std::to_string(s.max_words)
                       : "not in the even sample of " + std::to_string(s.max_words) + " (seed " +
                             std::to_string(s.seed) + ")";
      }
      std::fprintf(stderr, "  %s: %zu\n", text.c_str(), dropped[d]);
    }
  }
  if (words.empty() && !failed) {
    std::fprintf(stderr, "%s: no word left to write (a dictionary needs at least one)\n", kName);
    return 1;
  }
  return failed || write_failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(0, O_BINARY);
  _setmode(1, O_BINARY);
  _setmode(2, O_BINARY);
#endif
  // A file size limit is a failed write like a full disk, not a killed process.
#if defined(_WIN32)
  for (int sig : {SIGINT, SIGTERM, SIGBREAK}) {
#else
  std::signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
#endif
    if (std::signal(sig, remove_temp_and_die) == SIG_IGN) std::signal(sig, SIG_IGN);
  }
  Settings s;
  try {
    s = parse_command_line(argc, argv);
    return run(s);
  } catch (const std::bad_alloc&) {
    forget_temp(s.output);
    std::fprintf(stderr, "%s: out of memory\n", kName);
    return 1;
  }
}
