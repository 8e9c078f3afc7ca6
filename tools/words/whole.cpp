// The best whole-number lines of a number (see whole.h).
#include "tools/words/whole.h"

#include <algorithm>
#include <limits>

#include "app/engine.h"
#include "runtime/core/strings/string_value.h"
#include "tools/best/best_lines.h"
#include "tools/best/phone_number.h"

namespace words {

namespace {

constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void WholeLines::take_word(void* self, std::uint32_t position, std::uint32_t length,
                           std::string_view word) {
  WholeLines& w = *static_cast<WholeLines*>(self);
  std::vector<Key>& keys = w.keys_[position];
  if (keys.empty() || keys.back().length != length)
    keys.push_back({length, static_cast<std::uint32_t>(w.words_.size()), 0});
  ++keys.back().count;
  w.words_.emplace_back(word);
  w.longest_ = std::max(w.longest_, word.size());
}

// The best rest of a line from each place, from the last place to the first.
void WholeLines::plan() {
  const auto n = static_cast<std::uint32_t>(digits_.size());
  best_after_word_.assign(n + 1, Rank{kNoLine, 0});
  best_words_.assign(n + 1, Rank{kNoLine, 0});
  best_after_word_[n] = Rank{};
  for (std::uint32_t p = n; p-- > 0;) {
    Rank words{kNoLine, 0};
    for (const Key& k : keys_[p]) {
      const Rank rest = best_after_word_[p + k.length];
      if (rest.digits != kNoLine) words = std::min(words, rest + Rank{0, 1});
    }
    best_words_[p] = words;
    if (!keys_[p].empty()) {
      best_after_word_[p] = words;  // where a word begins, no digit stands
    } else if (p + 1 == n) {
      best_after_word_[p] = Rank{1, 1};
    } else if (best_words_[p + 1].digits != kNoLine) {
      best_after_word_[p] = best_words_[p + 1] + Rank{1, 1};
    }
  }
}

bool WholeLines::beats_worst(Rank best) const {
  return kept_.size() < n_ || best < kept_.front().rank;
}

namespace {

// The kept lines as a heap whose first is the worst: a higher rank, or the same found later.
struct WorseFirst {
  template <class K>
  bool operator()(const K& a, const K& b) const {
    if (a.rank < b.rank) return true;
    if (b.rank < a.rank) return false;
    return a.seq < b.seq;
  }
};

}  // namespace

void WholeLines::keep(Rank rank) {
  const std::uint64_t seq = seq_++;
  if (kept_.size() < n_) {
    kept_.push_back({rank, seq, text_});
  } else {
    if (!(rank < kept_.front().rank)) return;
    std::pop_heap(kept_.begin(), kept_.end(), WorseFirst{});
    kept_.back().rank = rank;
    kept_.back().seq = seq;
    kept_.back().line.assign(text_);
  }
  std::push_heap(kept_.begin(), kept_.end(), WorseFirst{});
}

// Place `at` after a word (or at the start), the line's text the first `text` bytes of text_:
// its words, or, where none begins there, its digit and then words only.
void WholeLines::after_word(std::uint32_t at, std::uint32_t text, Rank rank) {
  const auto n = static_cast<std::uint32_t>(digits_.size());
  text_.resize(text);
  if (at == n) return keep(rank);
  if (!keys_[at].empty()) return words_from(at, text, rank);
  if (text > prefix_) text_ += ' ';
  text_ += digits_[at];
  rank = rank + Rank{1, 1};
  if (at + 1 == n) return keep(rank);
  words_from(at + 1, static_cast<std::uint32_t>(text_.size()), rank);
}

// The words that begin at `at`, keys shortest first, each key's words in file order; a word is
// tried only while the best line behind it can still be kept.
void WholeLines::words_from(std::uint32_t at, std::uint32_t text, Rank rank) {
  const Rank placed = rank + Rank{0, 1};
  for (const Key& k : keys_[at]) {
    const std::uint32_t next = at + k.length;
    const Rank rest = best_after_word_[next];
    if (rest.digits == kNoLine) continue;  // nothing complete follows this key
    const Rank best = placed + rest;
    for (std::uint32_t w = k.first; w < k.first + k.count && beats_worst(best); ++w) {
      text_.resize(text);
      if (text > prefix_) text_ += ' ';
      text_ += words_[w];
      after_word(next, static_cast<std::uint32_t>(text_.size()), placed);
    }
  }
}

// Every line digitword prints for the number, through the engine's own search: for a line the
// engine refuses (it says why) and for words so long that a line could pass the longest text
// the engine builds, where it reports and stops.
bool WholeLines::find_all(std::string_view phone, bool& any, std::string& why) {
  struct Sink {
    WholeLines& w;
    bool any = false;
    static void line(void* s, std::string_view text) {
      Sink& sink = *static_cast<Sink*>(s);
      sink.any = true;
      std::string_view number;
      Rank rank;
      best::BestFilter::rank(text, number, rank.digits, rank.elements);
      sink.w.text_.assign(text);
      sink.w.keep(rank);
    }
  } sink{*this};
  const bool ok = engine_.word(phone, Sink::line, &sink, why);
  any = sink.any;
  return ok;
}

bool WholeLines::find(std::string_view phone, std::uint64_t n, std::vector<std::string>& lines,
                      bool& any, std::string& why) {
  lines.clear();
  any = false;
  n_ = n;
  kept_.clear();
  seq_ = 0;
  digits_.clear();
  bool line_ok = phone.size() <= best::kMaxPhone;
  for (char c : phone) {
    if (best::is_digit(static_cast<unsigned char>(c)))
      digits_ += c;
    else if (c != '-' && c != '/')
      line_ok = false;
  }
  bool ok = true;
  keys_.assign(digits_.size(), {});
  words_.clear();
  longest_ = 0;
  if (!line_ok || digits_.empty() || !engine_.words_at(digits_, take_word, this, why) ||
      best::kMaxPhone * (longest_ + 1) > korva::kMaxStringLength) {
    ok = find_all(phone, any, why);
  } else {
    plan();
    any = best_after_word_[0].digits != kNoLine;
    text_.assign(phone);
    text_ += ": ";
    prefix_ = static_cast<std::uint32_t>(text_.size());
    if (any && n_ > 0) after_word(0, prefix_, Rank{});
  }
  std::sort(kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.seq < b.seq; });
  for (Kept& k : kept_) lines.push_back(std::move(k.line));
  kept_.clear();
  return ok;
}

}  // namespace words
