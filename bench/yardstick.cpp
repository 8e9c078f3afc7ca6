// Plain yardstick solver for bench/compare: same output as digitword on valid input.
//
//   yardstick DICTIONARY PHONES > OUTPUT
//
// It exists to give the whole-program comparison a second program with the same
// rules and output order, written the obvious way: the dictionary goes into a
// trie over the digit keys, each phone number is searched depth first with no
// memory of dead ends (so crafted dead ends cost it exponential time), and the
// output is gathered in one buffer that is written out when it fills up.
//
// Input is trusted: no checks of words or numbers, no error reports. Lines end
// at CR, LF, CR LF or LF CR; the last line needs no line end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// The digit of each letter a..z.
constexpr char kLetterDigits[] = "57630499617851881234762239";

std::string read_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "yardstick: cannot open %s\n", path);
    std::exit(2);
  }
  std::string text;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) text.append(block, got);
  std::fclose(f);
  return text;
}

// Splits text into lines at CR, LF, CR LF or LF CR; a final line without an end counts.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0, i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.push_back(text.substr(begin, i - begin));
    ++i;
    if (i < text.size() && (text[i] == '\r' || text[i] == '\n') && text[i] != c) ++i;
    begin = i;
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

struct Node {
  std::int32_t child[10];
  std::int32_t words;  // index into Trie::lists, -1 when no word ends here
};

struct Trie {
  std::vector<Node> nodes;
  std::vector<std::vector<std::string_view>> lists;

  Trie() { nodes.push_back(blank()); }

  static Node blank() {
    Node n;
    for (auto& c : n.child) c = -1;
    n.words = -1;
    return n;
  }

  void add(std::string_view word) {
    std::int32_t at = 0;
    for (char c : word) {
      int digit;
      if (c >= 'a' && c <= 'z')
        digit = kLetterDigits[c - 'a'] - '0';
      else if (c >= 'A' && c <= 'Z')
        digit = kLetterDigits[c - 'A'] - '0';
      else
        continue;  // hyphen or double quote: no digit
      if (nodes[at].child[digit] < 0) {
        nodes[at].child[digit] = static_cast<std::int32_t>(nodes.size());
        nodes.push_back(blank());
      }
      at = nodes[at].child[digit];
    }
    if (nodes[at].words < 0) {
      nodes[at].words = static_cast<std::int32_t>(lists.size());
      lists.emplace_back();
    }
    lists[nodes[at].words].push_back(word);
  }
};

class Output {
 public:
  Output() { buffer_.reserve(kLimit + 4096); }
  ~Output() { flush(); }

  void append(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kLimit) flush();
  }

  void flush() {
    const char* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      ssize_t n = ::write(1, p, left);
      if (n <= 0) std::exit(3);
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kLimit = 1 << 20;
  std::string buffer_;
};

class Solver {
 public:
  Solver(const Trie& trie, Output& out) : trie_(trie), out_(out) {}

  void phone(std::string_view line) {
    line_ = line;
    digits_.clear();
    for (char c : line)
      if (c >= '0' && c <= '9') digits_.push_back(c);
    text_.clear();
    if (search(0)) return;
    // No word starts the number: its first digit stands for itself.
    text_.push_back(digits_[0]);
    if (digits_.size() == 1)
      emit();
    else
      search(1);
  }

 private:
  void emit() {
    out_.append(line_);
    out_.append(": ");
    out_.append(text_);
    out_.append("\r\n");
  }

  // Prints every encoding that continues text_ with a word at digit position
  // `start`; says whether any word can begin there.
  bool search(std::size_t start) {
    bool found = false;
    std::int32_t at = 0;
    const std::size_t size = text_.size();
    for (std::size_t end = start; end < digits_.size(); ++end) {
      at = trie_.nodes[at].child[digits_[end] - '0'];
      if (at < 0) break;
      std::int32_t list = trie_.nodes[at].words;
      if (list < 0) continue;
      found = true;
      const std::size_t next = end + 1;
      for (std::string_view word : trie_.lists[list]) {
        if (size > 0) text_.push_back(' ');
        text_.append(word);
        if (next == digits_.size()) {
          emit();
        } else if (!search(next)) {
          // No word follows: one digit may stand for itself, then words only.
          text_.push_back(' ');
          text_.push_back(digits_[next]);
          if (next + 1 == digits_.size())
            emit();
          else
            search(next + 1);
        }
        text_.resize(size);
      }
    }
    return found;
  }

  const Trie& trie_;
  Output& out_;
  std::string_view line_;
  std::string digits_;
  std::string text_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: yardstick DICTIONARY PHONES\n");
    return 2;
  }
  const std::string words = read_file(argv[1]);
  Trie trie;
  for (std::string_view word : split_lines(words)) trie.add(word);

  const std::string phones = read_file(argv[2]);
  Output out;
  Solver solver(trie, out);
  for (std::string_view line : split_lines(phones)) solver.phone(line);
  return 0;
}
