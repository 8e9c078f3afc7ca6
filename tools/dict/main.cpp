// digitword-dict: turns word lists into a dictionary that digitword accepts.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#endif

#include "tools/dict/wordlist.h"

#ifndef DIGITWORD_VERSION
#define DIGITWORD_VERSION "0"
#endif

namespace {

constexpr const char* kName = "digitword-dict";

void usage(FILE* to) {
  std::fprintf(to,
               "Usage: %s [OPTION]... [FILE]...\n"
               "Convert word lists (UTF-8 or ISO-8859-1) into a dictionary for digitword.\n"
               "With no FILE, or when FILE is -, read standard input.\n"
               "\n"
               "  -o, --output=FILE  write the dictionary to FILE (default: standard output)\n"
               "  -u, --unique       drop repeated words (the first one stays)\n"
               "  -n, --max=N        write at most N words, 1 to %zu (default %zu)\n"
               "  -s, --sample       keep an even random sample of N words, not the first N\n"
               "      --seed=S       seed of the sample (default 1)\n"
               "  -q, --quiet        no summary on standard error\n"
               "      --help         show this help and exit\n"
               "      --version      show the version and exit\n"
               "\n"
               "Umlauts become the vowel and \", sharp s becomes ss, other accented Latin letters\n"
               "their base letter; a word that still does not fit is dropped. The summary on\n"
               "standard error counts the words read, written and dropped (by reason).\n"
               "Exit status: 0 when a dictionary was written, 1 when an input could not be read,\n"
               "the output could not be written or no word was left, 2 for a bad command line.\n",
               kName, dict::kMaxWords, dict::kMaxWords);
}

[[noreturn]] void bad_usage(const std::string& message) {
  if (!message.empty()) std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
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

// Reads a whole file (or standard input for "-"); false with errno set when it cannot.
bool read_all(const std::string& path, std::string& text) {
  text.clear();
  const bool is_stdin = path == "-";
  const int fd = is_stdin ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY);
#if defined(_WIN32)
  // Windows refuses to open a directory as "access denied"; the user is told what it is.
  struct _stat64 st;
  if (fd < 0 && errno == EACCES && _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR))
    errno = EISDIR;
#endif
  if (fd < 0) return false;
  std::array<char, 65536> buf;
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n > 0) {
      text.append(buf.data(), static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  if (!is_stdin) {
    const int saved = errno;
    close(fd);
    errno = saved;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  _setmode(0, O_BINARY);
  _setmode(1, O_BINARY);
  _setmode(2, O_BINARY);
#endif
  std::string output;
  bool unique = false, sampled = false, quiet = false;
  unsigned long long max_words = dict::kMaxWords, seed = 1;
  enum { kHelp = 256, kVersion, kSeed };
  static const option options[] = {
      {"output", required_argument, nullptr, 'o'}, {"unique", no_argument, nullptr, 'u'},
      {"max", required_argument, nullptr, 'n'},    {"sample", no_argument, nullptr, 's'},
      {"seed", required_argument, nullptr, kSeed}, {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, kHelp},       {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (;;) {
    const int c = getopt_long(argc, argv, "+:o:un:sq", options, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'o': output = optarg; break;
      case 'u': unique = true; break;
      case 's': sampled = true; break;
      case 'q': quiet = true; break;
      case 'n':
        if (!parse_count(optarg, dict::kMaxWords, max_words) || max_words == 0) {
          bad_usage("--max takes a number from 1 to " + std::to_string(dict::kMaxWords) +
                    ", not '" + optarg + "'");
        }
        break;
      case kSeed:
        if (!parse_count(optarg, ~0ull, seed)) {
          bad_usage(std::string("--seed takes a number from 0 to 2^64-1, not '") + optarg + "'");
        }
        break;
      case kHelp: usage(stdout); return std::fflush(stdout) == 0 ? 0 : 1;
      case kVersion:
        std::printf("%s (digitword) %s\n", kName, DIGITWORD_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
      case ':': bad_usage(std::string("option '") + argv[optind - 1] + "' needs a value");
      default: bad_usage(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  std::vector<std::string> inputs(argv + optind, argv + argc);
  if (inputs.empty()) inputs.push_back("-");

  // Read and convert every input, in order.
  std::array<std::size_t, static_cast<std::size_t>(dict::Drop::kCount)> dropped{};
  std::size_t read_count = 0;
  std::vector<std::string> words;
  std::vector<bool> changed;
  std::unordered_set<std::string> seen;
  bool failed = false;
  std::string text;
  for (const std::string& path : inputs) {
    if (!read_all(path, text)) {
      std::fprintf(stderr, "%s: %s: %s\n", kName, path == "-" ? "standard input" : path.c_str(),
                   std::strerror(errno));
      failed = true;
      continue;
    }
    for (std::string_view line : dict::split_lines(text)) {
      ++read_count;
      dict::Converted c = dict::convert(line);
      if (c.drop == dict::Drop::kNone && unique && !seen.insert(c.word).second) {
        c.drop = dict::Drop::kDuplicate;
      }
      if (c.drop != dict::Drop::kNone) {
        ++dropped[static_cast<std::size_t>(c.drop)];
        continue;
      }
      words.push_back(std::move(c.word));
      changed.push_back(c.changed);
    }
  }

  // The word limit: the first N, or an even sample of N.
  std::vector<bool> keep = sampled ? dict::sample(words.size(), max_words, seed)
                                   : std::vector<bool>(words.size(), false);
  if (!sampled) {
    for (std::size_t i = 0; i < words.size() && i < max_words; ++i) keep[i] = true;
  }

  FILE* out = stdout;
  if (!output.empty() && output != "-") {
    out = std::fopen(output.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "%s: %s: %s\n", kName, output.c_str(), std::strerror(errno));
      return 1;
    }
  }
  std::size_t written = 0, converted = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!keep[i]) {
      ++dropped[static_cast<std::size_t>(dict::Drop::kOverLimit)];
      continue;
    }
    std::fwrite(words[i].data(), 1, words[i].size(), out);
    std::fputc('\n', out);
    ++written;
    if (changed[i]) ++converted;
  }
  const bool write_failed = std::ferror(out) != 0 || std::fflush(out) != 0 ||
                            (out != stdout && std::fclose(out) != 0);
  if (write_failed) {
    std::fprintf(stderr, "%s: %s: %s\n", kName, out == stdout ? "standard output" : output.c_str(),
                 std::strerror(errno));
    failed = true;
  }

  if (!quiet) {
    std::size_t total_dropped = 0;
    for (std::size_t n : dropped) total_dropped += n;
    std::fprintf(stderr, "%s: read %zu, wrote %zu (%zu converted), dropped %zu\n", kName,
                 read_count, written, converted, total_dropped);
    for (std::size_t d = 1; d < dropped.size(); ++d) {
      if (dropped[d] == 0) continue;
      const std::string_view reason = dict::drop_reason(static_cast<dict::Drop>(d));
      std::fprintf(stderr, "  %.*s: %zu\n", static_cast<int>(reason.size()), reason.data(),
                   dropped[d]);
    }
  }
  if (written == 0 && !failed) {
    std::fprintf(stderr, "%s: no word left to write (a dictionary needs at least one)\n", kName);
    return 1;
  }
  return failed ? 1 : 0;
}
