// digitword-best's filter of the best lines (see best_lines.h). The common path touches each byte
// of a line once, in the splitter's buffer, and copies a line only when it is kept.
#include "tools/best/best_lines.h"

#include <algorithm>
#include <cstring>

namespace best {

namespace {

// Bytes that may follow a word's first letter.
struct WordBytes {
  bool table[256] = {};
  constexpr WordBytes() {
    for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
    table[static_cast<unsigned char>('-')] = table[static_cast<unsigned char>('"')] = true;
  }
};
constexpr WordBytes kWordBytes;

bool is_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }

// The length of the line's PHONE when it begins with "PHONE: ", else 0.
std::size_t phone_prefix(std::string_view text) {
  std::size_t i = 0;
  bool digit = false;
  const std::size_t limit = std::min(text.size(), BestFilter::kMaxPhone + 1);
  for (; i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (is_digit(c)) {
      digit = true;
    } else if (c != '/' && c != '-') {
      break;
    }
  }
  if (!digit || i > BestFilter::kMaxPhone || i + 1 >= text.size()) return 0;
  return text[i] == ':' && text[i + 1] == ' ' ? i : 0;
}

}  // namespace

bool BestFilter::rank(std::string_view text, std::string_view& phone, std::uint32_t& digits,
                      std::uint32_t& elements) {
  const std::size_t k = phone_prefix(text);
  if (k == 0) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + k + 2;
  const unsigned char* const end =
      reinterpret_cast<const unsigned char*>(text.data()) + text.size();
  if (p == end) return false;
  std::uint32_t d = 0, e = 0;
  for (;;) {
    if (is_digit(*p)) {
      ++p;
      ++d;
    } else if (is_letter(*p)) {
      ++p;
      while (p != end && kWordBytes.table[*p]) ++p;
    } else {
      return false;
    }
    ++e;
    if (p == end) break;
    if (*p != ' ' || ++p == end) return false;  // not a single space between two elements
  }
  phone = text.substr(0, k);
  digits = d;
  elements = e;
  return true;
}

BestFilter::BestFilter(Writer& out, std::uint64_t keep) : out_(out), keep_(keep) {}

bool BestFilter::better(std::uint32_t a, std::uint32_t b) const {
  const Held& x = slots_[a];
  const Held& y = slots_[b];
  if (x.digits != y.digits) return x.digits < y.digits;
  if (x.elements != y.elements) return x.elements < y.elements;
  return x.seq < y.seq;
}

void BestFilter::end_run() {
  phone_size_ = 0;
  if (heap_.empty()) return;
  std::sort(heap_.begin(), heap_.end(),
            [this](std::uint32_t a, std::uint32_t b) { return better(a, b); });
  for (std::uint32_t i : heap_) out_.line(slots_[i].text, slots_[i].eol, slots_[i].fix_eol);
  heap_.clear();
}

void BestFilter::pass(std::string_view text, std::string_view eol) {
  end_run();
  out_.line(text, eol, last_eol_);
}

void BestFilter::line(std::string_view text, std::string_view eol) {
  std::string_view phone;
  std::uint32_t digits, elements;
  if (rank(text, phone, digits, elements)) {
    hold(text, eol, phone, digits, elements);
  } else {
    pass(text, eol);
  }
  if (!eol.empty()) last_eol_ = eol;
}

void BestFilter::hold(std::string_view text, std::string_view eol, std::string_view phone,
                      std::uint32_t digits, std::uint32_t elements) {
  if (phone.size() != phone_size_ || std::memcmp(phone.data(), phone_, phone_size_) != 0) {
    end_run();
    std::memcpy(phone_, phone.data(), phone.size());
    phone_size_ = phone.size();
  }
  ++seq_;
  std::uint32_t slot;
  const auto worse_first = [this](std::uint32_t a, std::uint32_t b) { return better(a, b); };
  if (heap_.size() < keep_) {
    slot = static_cast<std::uint32_t>(heap_.size());
    if (slots_.size() <= slot) slots_.emplace_back();
  } else {
    if (keep_ == 0) return;
    const Held& worst = slots_[heap_.front()];
    // A later line with the same rank is worse: it comes after in input order.
    if (digits > worst.digits || (digits == worst.digits && elements >= worst.elements)) return;
    std::pop_heap(heap_.begin(), heap_.end(), worse_first);
    slot = heap_.back();
    heap_.pop_back();
  }
  Held& h = slots_[slot];
  h.digits = digits;
  h.elements = elements;
  h.seq = seq_;
  h.text.assign(text);
  h.eol = eol;
  h.fix_eol = last_eol_;
  heap_.push_back(slot);
  std::push_heap(heap_.begin(), heap_.end(), worse_first);
}

void BestFilter::piece(std::string_view bytes, bool first, bool last, std::string_view eol) {
  // A long line is held while it may be a number line: it begins with "PHONE: " and fits in
  // kMaxHeldLine. From the piece that shows it is none, it is written as it comes.
  if (first) {
    long_.clear();
    holding_long_ = phone_prefix(bytes) != 0;
  }
  if (holding_long_ && long_.size() + bytes.size() <= kMaxHeldLine) {
    long_.append(bytes);
    if (last) {
      line(long_, eol);
      std::string().swap(long_);
    }
    return;
  }
  if (first || holding_long_) {
    // Written as it is, like any other line that is no number line: after the run before it,
    // what was held of it first.
    end_run();
    out_.piece(long_);
    std::string().swap(long_);
    holding_long_ = false;
  }
  out_.piece(bytes);
  if (last) {
    out_.piece_end(eol, last_eol_);
    if (!eol.empty()) last_eol_ = eol;
  }
}

}  // namespace best
