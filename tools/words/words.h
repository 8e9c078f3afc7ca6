// digitword-words' search: the best lines for one number as a person writes it, over digitword's
// own engine (app/engine.h), ranked by an order that knows no language.
//
// A number is normalised as `digitword-best --phones` normalises it (NUMBER below is that form).
// Each candidate keeps a leading block of the number's digits as they stand (none included),
// words the rest exactly as digitword words those digits, and may keep a short trailing block as
// well; its line is "NUMBER: PIECES", the pieces joined by single spaces: the leading block, the
// elements of one of digitword's own lines for the worded digits (words and lone digits), the
// trailing block. At least kMinWorded digits are worded and at most kMaxWorded, so that a long
// number keeps its first digits as a block. A candidate whose worded part starts
// (or, with a trailing block, ends) with a lone digit is the candidate with that digit in the
// block, so it is not offered twice: the block takes it.
//
// The order, best first (each rule only among candidates equal by the ones before):
//   1. usable first: a word of at least 4 letters and at most one short piece, where a short
//      piece is a lone digit or a word of 1 or 2 letters (blocks are no pieces here);
//   2. more digits written by words of at least 3 letters;
//   3. fewer short pieces;
//   4. fewer pieces, blocks counted;
//   5. fewer digits kept in blocks;
//   6. the order of the search: a shorter leading block first, then a shorter trailing block,
//      then digitword's own order of the lines for the same digits.
//
// With `whole`, only digitword's lines for the whole number are candidates, ranked as
// digitword-best ranks them (fewest lone digits, then fewest elements, then digitword's order):
// the lines of `digitword-best --phones | digitword | digitword-best -n N` for the number.
//
// Nothing here calls the system: the dictionary is a ready file the engine loads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace app {
class Engine;
}

namespace words {

// The fewest digits a candidate words.
inline constexpr std::uint32_t kMinWorded = 4;
// The most digits a candidate words.
inline constexpr std::uint32_t kMaxWorded = 18;
// The longest trailing block.
inline constexpr std::uint32_t kMaxTrailing = 2;

// What the order looks at of one candidate.
struct Rank {
  bool usable = false;
  std::uint32_t covered = 0;       // digits written by words of 3 or more letters
  std::uint32_t short_pieces = 0;  // lone digits and words of 1 or 2 letters
  std::uint32_t pieces = 0;        // elements and blocks
  std::uint32_t kept = 0;          // digits in the blocks
  std::uint64_t seq = 0;           // the search's order: leading block, trailing block, line
};

// The rank of a candidate: `elements` as digitword writes them ("word 4 Word"), `lead` and
// `trail` the digits of the two blocks (empty for none). `seq` is taken as given.
Rank rank_of(std::string_view lead, std::string_view elements, std::string_view trail,
             std::uint64_t seq);
// The order above: true when `a` comes before `b`.
bool better(const Rank& a, const Rank& b);

class Finder {
 public:
  struct Settings {
    std::uint64_t lines = 3;  // the N best of each number
    bool whole = false;
    std::uint32_t trailing = kMaxTrailing;  // the longest trailing block (0: none)
  };
  enum class Result {
    kLines,    // `lines` holds the best lines, best first
    kNoWords,  // a number, but no candidate at all
    kBlank,    // nothing but blanks: no number
    kBad,      // `why` says what is wrong
  };

  // `engine` has a dictionary loaded and outlives the finder.
  Finder(app::Engine& engine, Settings settings);
  ~Finder();
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // The best lines for one written number, each "NUMBER: PIECES" without a line end.
  Result find(std::string_view written, std::vector<std::string>& lines, std::string& why);

  // The number as --phones writes it, after find() returned kLines or kNoWords.
  const std::string& number() const { return number_; }

 private:
  struct Held {
    Rank rank;
    std::string line;
  };
  struct Cut;
  static void take_line(void* cut, std::string_view line);
  bool word_cut(std::string_view digits, std::uint32_t lead, std::uint32_t trail);
  void offer(std::string_view lead, std::string_view elements, std::string_view trail);
  bool find_whole(std::vector<std::string>& lines);

  // The bounded walk (see words.cpp): the words at each place of the number, and per cut the best
  // rest of a candidate from each place.
  struct Key {
    std::uint32_t length, first, count;  // its words in words_
  };
  // The best rest of a candidate from a place of a cut, for one class of what came before it.
  struct Rest {
    bool line = false;  // there is a rest (a candidate)
    bool usable = false;
    std::uint32_t covered = 0, short_pieces = 0, pieces = 0;
  };
  struct Bounded;
  struct Pieces {  // what the order counts of the pieces placed so far
    bool long_word = false;
    std::uint32_t covered = 0, short_pieces = 0, pieces = 0;
  };
  static void take_word(void* finder, std::uint32_t position, std::uint32_t length,
                        std::string_view word);
  bool load_words();
  void plan_cut(Bounded& cut);
  bool may_beat(const Bounded& cut, const Pieces& placed, const Rest& rest) const;
  void walk(Bounded& cut, std::uint32_t at, bool after_word, std::uint32_t text, Pieces placed);
  std::vector<std::vector<Key>> keys_;  // at each place of digits_, shortest first
  std::vector<std::string> words_;
  bool words_fit_ = true;  // every word's letters are its key's digits
  std::size_t longest_ = 0;
  std::vector<Rest> after_word_, words_only_;  // per place of a cut and class of what came before
  std::string elements_;

  app::Engine& engine_;
  Settings settings_;
  std::string number_;
  std::vector<Held> held_;  // a heap of at most `lines` candidates, the worst first
  std::uint64_t seq_ = 0;
  std::string digits_;  // the number's digits
  std::string why_;
  struct Whole;  // digitword-best's filter for `whole`
  std::unique_ptr<Whole> whole_;
};

}  // namespace words
