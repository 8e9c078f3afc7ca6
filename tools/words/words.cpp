// digitword-words' search (see words.h): every cut of a number worded as the engine words it,
// the candidates ranked as they come in a heap of the N best, so that what is held for a number is
// N lines whatever the number of candidates.
//
// A cut is not worded by asking the engine for every line of its digits (an 18-digit run can have
// millions): the engine gives the words that begin at each place of the number once
// (Engine::words_at), and each cut walks digitword's own rules over them in digitword's order
// (words where one begins, else the digit and then words only), entering a word only while the
// best candidate behind it can still be kept. That best is known beforehand for every place of the
// cut and every class of what came before it (a word of 4 letters yet or not; none, one, or more
// short pieces), from a pass from the cut's end: a key's words all have its length in letters, so
// what the order counts of a piece is its key's length. Lines are found in the old order, so a
// line that can at best tie with the worst kept (a later one loses the tie) is skipped too.
#include "tools/words/words.h"

#include <algorithm>
#include <limits>

#include "formats/dictionary_format.h"
#include "app/engine.h"
#include "runtime/core/strings/string_value.h"
#include "tools/best/best_lines.h"
#include "tools/best/line_writer.h"
#include "tools/best/phone_number.h"
#include "tools/common/buffered_output.h"
#include "tools/words/whole.h"

namespace words {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Rank rank_of(std::string_view lead, std::string_view elements, std::string_view trail,
             std::uint64_t seq) {
  Rank r;
  bool long_word = false;
  std::size_t start = 0;
  while (start <= elements.size()) {
    std::size_t end = elements.find(' ', start);
    if (end == std::string_view::npos) end = elements.size();
    const std::string_view e = elements.substr(start, end - start);
    start = end + 1;
    if (e.empty()) continue;
    ++r.pieces;
    if (is_digit(e[0])) {
      ++r.short_pieces;
      continue;
    }
    std::uint32_t letters = 0;
    for (char c : e) letters += dictionary_format::is_letter(c) ? 1 : 0;
    if (letters <= 2) ++r.short_pieces;
    if (letters >= 3) r.covered += letters;
    if (letters >= 4) long_word = true;
  }
  r.usable = long_word && r.short_pieces <= 1;
  r.pieces += (lead.empty() ? 0 : 1) + (trail.empty() ? 0 : 1);
  r.kept = static_cast<std::uint32_t>(lead.size() + trail.size());
  r.seq = seq;
  return r;
}

bool better(const Rank& a, const Rank& b) {
  if (a.usable != b.usable) return a.usable;
  if (a.covered != b.covered) return a.covered > b.covered;
  if (a.short_pieces != b.short_pieces) return a.short_pieces < b.short_pieces;
  if (a.pieces != b.pieces) return a.pieces < b.pieces;
  if (a.kept != b.kept) return a.kept < b.kept;
  return a.seq < b.seq;
}

// digitword-best's own filter over the best of the engine's lines of the whole number (they
// are all the filter keeps of them), into a string.
struct Finder::Whole {
  Whole(app::Engine& engine, std::uint64_t lines) : out(sink), filter(out, lines), best(engine) {}
  tools::StringSink sink;
  best::Writer out;
  best::BestFilter filter;
  WholeLines best;
  std::vector<std::string> found;
};

Finder::Finder(app::Engine& engine, Settings settings) : engine_(engine), settings_(settings) {
  if (settings_.whole) whole_ = std::make_unique<Whole>(engine_, settings_.lines);
}

Finder::~Finder() = default;

// One cut being worded: the blocks around the digits handed to the engine.
struct Finder::Cut {
  Finder& finder;
  std::string_view lead, trail;
  std::size_t prefix;                  // the engine's "DIGITS: " before the elements
  bool lead_may_take, trail_may_take;  // a lone digit there is a longer block's candidate
};

void Finder::take_line(void* context, std::string_view line) {
  Cut& cut = *static_cast<Cut*>(context);
  if (line.size() <= cut.prefix) return;
  const std::string_view elements = line.substr(cut.prefix);
  // A lone digit next to a block (or where a block of one digit could stand) is that block.
  if (cut.lead_may_take && (elements.size() == 1 || elements[1] == ' ') && is_digit(elements[0]))
    return;
  const std::size_t n = elements.size();
  if (cut.trail_may_take && (n == 1 || elements[n - 2] == ' ') && is_digit(elements[n - 1])) return;
  cut.finder.offer(cut.lead, elements, cut.trail);
}

void Finder::offer(std::string_view lead, std::string_view elements, std::string_view trail) {
  const Rank rank = rank_of(lead, elements, trail, seq_++);
  const auto worse = [](const Held& a, const Held& b) { return better(a.rank, b.rank); };
  if (held_.size() == settings_.lines) {
    if (held_.empty() || !better(rank, held_.front().rank)) return;
    std::pop_heap(held_.begin(), held_.end(), worse);
    held_.pop_back();
  }
  Held h{rank, number_};
  h.line += ": ";
  if (!lead.empty()) (h.line += lead) += ' ';
  h.line += elements;
  if (!trail.empty()) (h.line += ' ') += trail;
  held_.push_back(std::move(h));
  std::push_heap(held_.begin(), held_.end(), worse);
}

bool Finder::word_cut(std::string_view digits, std::uint32_t lead, std::uint32_t trail) {
  const std::uint32_t n = static_cast<std::uint32_t>(digits.size());
  const std::string_view worded = digits.substr(lead, n - lead - trail);
  Cut cut{*this,
          digits.substr(0, lead),
          digits.substr(n - trail),
          worded.size() + 2,
          lead > 0 || worded.size() > kMinWorded,
          trail > 0 || (settings_.trailing > 0 && worded.size() > kMinWorded)};
  return engine_.word(worded, take_line, &cut, why_);
}

bool Finder::find_whole(std::vector<std::string>& lines) {
  Whole& w = *whole_;
  bool any = false;
  if (!w.best.find(number_, settings_.lines, w.found, any, why_)) return false;
  for (const std::string& line : w.found) w.filter.line(line, tools::kLf);
  w.filter.finish();
  w.out.flush();
  std::string_view text = w.sink.text;
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  w.sink.text.clear();
  return true;
}

// One cut in the bounded walk: the worded digits [lead, end) of digits_.
struct Finder::Bounded {
  std::uint32_t lead, end;
  std::string_view lead_block, trail_block;
  bool lead_may_take, trail_may_take;  // a lone digit there is a longer block's candidate
  std::uint32_t blocks, kept;
};

namespace {

// A class of what came before a place: a word of 4 letters yet, and the short pieces (0, 1, 2 or
// more).
constexpr std::uint32_t kClasses = 6;
std::uint32_t class_of(bool long_word, std::uint32_t short_pieces) {
  return (long_word ? 3 : 0) + std::min<std::uint32_t>(short_pieces, 2);
}

}  // namespace

void Finder::take_word(void* finder, std::uint32_t position, std::uint32_t length,
                       std::string_view word) {
  Finder& f = *static_cast<Finder*>(finder);
  std::vector<Key>& keys = f.keys_[position];
  if (keys.empty() || keys.back().length != length)
    keys.push_back({length, static_cast<std::uint32_t>(f.words_.size()), 0});
  ++keys.back().count;
  f.words_.emplace_back(word);
  f.longest_ = std::max(f.longest_, word.size());
  std::uint32_t letters = 0;
  for (char c : word) letters += dictionary_format::is_letter(c) ? 1 : 0;
  if (letters != length) f.words_fit_ = false;
}

// The words at each place of the number; false where the walk cannot stand in for the engine's
// lines (words so long that a line could pass the longest text the engine builds, where it
// would report and stop).
bool Finder::load_words() {
  keys_.assign(digits_.size(), {});
  words_.clear();
  words_fit_ = true;
  longest_ = 0;
  std::string why;
  return engine_.words_at(digits_, take_word, this, why) && words_fit_ &&
         std::uint64_t(kMaxWorded) * (longest_ + 1) <= korva::kMaxStringLength;
}

// The best rest from each place of the cut and each class, from the cut's end to its start.
void Finder::plan_cut(Bounded& cut) {
  const std::uint32_t places = cut.end - cut.lead + 1;
  after_word_.assign(std::size_t(places) * kClasses, Rest{});
  words_only_.assign(std::size_t(places) * kClasses, Rest{});
  const auto slot = [&](std::uint32_t at, std::uint32_t c) {
    return std::size_t(at - cut.lead) * kClasses + c;
  };
  const auto ahead = [](const Rest& a, const Rest& b) {
    if (a.line != b.line) return a.line;
    if (a.usable != b.usable) return a.usable;
    if (a.covered != b.covered) return a.covered > b.covered;
    if (a.short_pieces != b.short_pieces) return a.short_pieces < b.short_pieces;
    return a.pieces < b.pieces;
  };
  for (std::uint32_t c = 0; c < kClasses; ++c)
    after_word_[slot(cut.end, c)] = Rest{true, c >= 3 && c % 3 <= 1, 0, 0, 0};
  for (std::uint32_t at = cut.end; at-- > cut.lead;) {
    bool word_begins = false;
    for (std::uint32_t c = 0; c < kClasses; ++c) {
      const bool long_word = c >= 3;
      const std::uint32_t short_pieces = c % 3;
      Rest words;
      for (const Key& k : keys_[at]) {
        if (k.length > cut.end - at) break;
        word_begins = true;
        const bool is_short = k.length <= 2;
        const Rest& r = after_word_[slot(at + k.length, class_of(long_word || k.length >= 4,
                                                                 short_pieces + is_short))];
        if (!r.line) continue;
        const Rest here{true, r.usable, r.covered + (k.length >= 3 ? k.length : 0),
                        r.short_pieces + (is_short ? 1 : 0), r.pieces + 1};
        if (ahead(here, words)) words = here;
      }
      words_only_[slot(at, c)] = words;
      if (word_begins) {
        after_word_[slot(at, c)] = words;
        continue;
      }
      // No word begins here: its digit, where it is no block's.
      if (at == cut.lead && cut.lead_may_take) continue;
      const std::uint32_t next = class_of(long_word, short_pieces + 1);
      if (at + 1 == cut.end) {
        if (!cut.trail_may_take)
          after_word_[slot(at, c)] = Rest{true, long_word && next % 3 <= 1, 0, 1, 1};
        continue;
      }
      const Rest& r = words_only_[slot(at + 1, next)];
      if (r.line)
        after_word_[slot(at, c)] =
            Rest{true, r.usable, r.covered, r.short_pieces + 1, r.pieces + 1};
    }
  }
}

// Whether a candidate with these pieces before a rest at best `rest` could still be kept: the
// N best are not all held yet, or it would come before the worst of them (it is found after them).
bool Finder::may_beat(const Bounded& cut, const Pieces& placed, const Rest& rest) const {
  if (!rest.line) return false;
  if (held_.size() < settings_.lines) return true;
  Rank r;
  r.usable = rest.usable;
  r.covered = placed.covered + rest.covered;
  r.short_pieces = placed.short_pieces + rest.short_pieces;
  r.pieces = placed.pieces + rest.pieces + cut.blocks;
  r.kept = cut.kept;
  r.seq = seq_;
  return better(r, held_.front().rank);
}

// Place `at` of the cut (after a word, or at the start, when `after_word`; else after a digit,
// where only a word may stand), the elements so far the first `text` bytes of elements_.
void Finder::walk(Bounded& cut, std::uint32_t at, bool after_word, std::uint32_t text,
                  Pieces placed) {
  const auto slot = [&](std::uint32_t place, const Pieces& p) {
    return std::size_t(place - cut.lead) * kClasses + class_of(p.long_word, p.short_pieces);
  };
  elements_.resize(text);
  if (at == cut.end) return offer(cut.lead_block, elements_, cut.trail_block);
  bool word_begins = false;
  for (const Key& k : keys_[at]) {
    if (k.length > cut.end - at) break;
    word_begins = true;
    Pieces next = placed;
    next.long_word = next.long_word || k.length >= 4;
    next.covered += k.length >= 3 ? k.length : 0;
    next.short_pieces += k.length <= 2 ? 1 : 0;
    ++next.pieces;
    const Rest& rest = after_word_[slot(at + k.length, next)];
    for (std::uint32_t w = k.first; w < k.first + k.count && may_beat(cut, next, rest); ++w) {
      elements_.resize(text);
      if (text > 0) elements_ += ' ';
      elements_ += words_[w];
      walk(cut, at + k.length, true, static_cast<std::uint32_t>(elements_.size()), next);
    }
  }
  if (word_begins || !after_word || (at == cut.lead && cut.lead_may_take)) return;
  Pieces next = placed;
  ++next.short_pieces;
  ++next.pieces;
  elements_.resize(text);
  if (text > 0) elements_ += ' ';
  elements_ += digits_[at];
  if (at + 1 == cut.end) {
    if (!cut.trail_may_take) offer(cut.lead_block, elements_, cut.trail_block);
    return;
  }
  if (may_beat(cut, next, words_only_[slot(at + 1, next)]))
    walk(cut, at + 1, false, static_cast<std::uint32_t>(elements_.size()), next);
}

Finder::Result Finder::find(std::string_view written, std::vector<std::string>& lines,
                            std::string& why) {
  lines.clear();
  best::Phone phone;
  best::normalise_phone(written, phone);
  if (phone.result == best::Phone::Result::kBlank) return Result::kBlank;
  if (phone.result == best::Phone::Result::kBad) {
    why = phone.why;
    return Result::kBad;
  }
  number_ = phone.number;
  if (settings_.lines == 0) return Result::kLines;
  if (settings_.whole) {
    if (!find_whole(lines)) {
      why = why_;
      return Result::kBad;
    }
    return lines.empty() ? Result::kNoWords : Result::kLines;
  }
  digits_.clear();
  for (char c : number_)
    if (is_digit(c)) digits_ += c;
  const std::uint32_t n = static_cast<std::uint32_t>(digits_.size());
  held_.clear();
  seq_ = 0;
  const bool bounded = load_words();
  for (std::uint32_t lead = 0; lead == 0 || lead + kMinWorded <= n; ++lead) {
    for (std::uint32_t trail = 0; trail <= settings_.trailing; ++trail) {
      if (trail > 0 && lead + trail + kMinWorded > n) break;
      if (n - lead - trail > kMaxWorded) continue;
      if (bounded) {
        const std::uint32_t worded = n - lead - trail;
        Bounded cut{lead,
                    n - trail,
                    std::string_view(digits_).substr(0, lead),
                    std::string_view(digits_).substr(n - trail),
                    lead > 0 || worded > kMinWorded,
                    trail > 0 || (settings_.trailing > 0 && worded > kMinWorded),
                    (lead > 0 ? 1u : 0u) + (trail > 0 ? 1u : 0u),
                    lead + trail};
        plan_cut(cut);
        if (may_beat(cut, Pieces{}, after_word_[class_of(false, 0)]))
          walk(cut, lead, true, 0, Pieces{});
      } else if (!word_cut(digits_, lead, trail)) {
        why = why_;
        return Result::kBad;
      }
    }
    if (n < kMinWorded) break;
  }
  std::sort(held_.begin(), held_.end(),
            [](const Held& a, const Held& b) { return better(a.rank, b.rank); });
  for (Held& h : held_) lines.push_back(std::move(h.line));
  held_.clear();
  return lines.empty() ? Result::kNoWords : Result::kLines;
}

}  // namespace words
