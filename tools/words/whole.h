// The best of digitword's lines for one whole number, ranked as digitword-best ranks them
// (fewest lone digits, then fewest elements, ties in digitword's order), found without walking
// every line: a number of 40 digits can have more lines than any wait allows.
//
// The words that may begin at each place of the digits come from the engine (its index and its
// order: keys shortest first, words in file order). Over them, digitword's own walk (at each
// place after a word, or at the start: its words, or where none begins its digit and then words
// only) is taken in digitword's order, and a branch is entered only when the best line it can
// still give beats the worst of the lines kept: that best is known for every place beforehand
// (the fewest lone digits, then the fewest elements, of the rest of a line from there, counted
// from the end of the digits). A line found later ranks after a kept line of the same rank, so a
// branch that can at best tie is skipped too. What is kept are the N best lines, which are the N
// best of all of them, whatever digitword would print around them.
//
// Nothing here calls the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {
class Engine;
}

namespace words {

class WholeLines {
 public:
  // `engine` has a dictionary loaded and outlives this.
  explicit WholeLines(app::Engine& engine) : engine_(engine) {}

  // digitword's lines for the phone line `phone` (digits, '-' and '/', at most 50 characters,
  // a digit among them), each "PHONE: ELEMENTS" without a line end: the `n` best as
  // digitword-best ranks them, in digitword's order (not best first). `any` says whether the
  // number has a line at all (with `n` 0 too). False when digitword would refuse the line, with
  // `why`; `lines` are then the best of those it printed before.
  bool find(std::string_view phone, std::uint64_t n, std::vector<std::string>& lines, bool& any,
            std::string& why);

 private:
  // The rank of the rest of a line: lone digits, then elements.
  struct Rank {
    std::uint32_t digits = 0, elements = 0;
    bool operator<(const Rank& o) const {
      return digits != o.digits ? digits < o.digits : elements < o.elements;
    }
    Rank operator+(const Rank& o) const { return {digits + o.digits, elements + o.elements}; }
  };
  struct Key {
    std::uint32_t length;
    std::uint32_t first, count;  // its words in words_
  };
  struct Kept {
    Rank rank;
    std::uint64_t seq;
    std::string line;
  };
  static void take_word(void* self, std::uint32_t position, std::uint32_t length,
                        std::string_view word);
  void plan();
  void after_word(std::uint32_t at, std::uint32_t text, Rank rank);
  void words_from(std::uint32_t at, std::uint32_t text, Rank rank);
  void keep(Rank rank);
  bool beats_worst(Rank best) const;
  bool find_all(std::string_view phone, bool& any, std::string& why);

  app::Engine& engine_;
  std::uint64_t n_ = 0;
  std::string digits_;
  std::vector<std::vector<Key>> keys_;  // at each place, its keys shortest first
  std::vector<std::string> words_;
  std::size_t longest_ = 0;
  // best_after_word_[p]: the best rest of a line from place p after a word (or at the start);
  // best_words_[p]: the same where only a word may stand at p (after a digit). kNoLine digits: no line.
  std::vector<Rank> best_after_word_, best_words_;
  std::string text_;          // "PHONE: " and the elements placed so far
  std::uint32_t prefix_ = 0;  // the bytes of "PHONE: "
  std::vector<Kept> kept_;    // a heap, the worst first
  std::uint64_t seq_ = 0;
};

}  // namespace words
