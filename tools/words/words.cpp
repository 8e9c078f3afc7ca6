// digitword-words' search (see words.h): every cut of a number worded by the engine, the
// candidates ranked as they come in a heap of the N best, so that what is held for a number is
// N lines whatever the number of candidates.
#include "tools/words/words.h"

#include <algorithm>

#include "formats/dictionary_format.h"
#include "app/engine.h"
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
  for (std::uint32_t lead = 0; lead == 0 || lead + kMinWorded <= n; ++lead) {
    for (std::uint32_t trail = 0; trail <= settings_.trailing; ++trail) {
      if (trail > 0 && lead + trail + kMinWorded > n) break;
      if (n - lead - trail > kMaxWorded) continue;
      if (!word_cut(digits_, lead, trail)) {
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
