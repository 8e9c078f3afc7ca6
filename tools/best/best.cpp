// digitword-best's streaming pieces (see best.h): the writer, the line splitter, the filter of
// the best lines and the phone number normaliser. The common path of the filter touches each
// byte of a line once, in the splitter's buffer, and copies a line only when it is kept.
#include "tools/best/best.h"

#include <algorithm>
#include <cstring>

namespace best {

// ---- LineSplitter

LineSplitter::LineSplitter(LineHandler& handler, std::size_t buffer_bytes)
    : handler_(handler),
      buffer_(new char[std::max(buffer_bytes, kMinPiece + 1)]),
      size_(std::max(buffer_bytes, kMinPiece + 1)) {}

namespace {

// The text of a line that ends at `lf` (the LF's position), and its line end.
std::string_view line_text(const char* start, const char* lf, std::string_view& eol) {
  std::size_t n = static_cast<std::size_t>(lf - start);
  if (n > 0 && start[n - 1] == '\r') {
    eol = kCrLf;
    --n;
  } else {
    eol = kLf;
  }
  return {start, n};
}

}  // namespace

void LineSplitter::commit(std::size_t n) {
  used_ += n;
  char* const base = buffer_.get();
  char* const end = base + used_;
  char* start = base;
  if (in_long_line_) {
    char* lf = static_cast<char*>(std::memchr(start, '\n', used_));
    if (lf == nullptr) {
      if (used_ < size_) return;  // room for more of it
      // A CR at the end may be the first byte of a line end: it waits for the next piece.
      const std::size_t k = base[used_ - 1] == '\r' ? used_ - 1 : used_;
      handler_.piece({base, k}, false, false, {});
      if (k < used_) base[0] = '\r';
      used_ -= k;
      return;
    }
    std::string_view eol;
    const std::string_view text = line_text(start, lf, eol);
    in_long_line_ = false;
    handler_.piece(text, false, true, eol);
    start = lf + 1;
  }
  for (;;) {
    char* lf = static_cast<char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (lf == nullptr) break;
    std::string_view eol;
    const std::string_view text = line_text(start, lf, eol);
    handler_.line(text, eol);
    start = lf + 1;
  }
  const std::size_t rest = static_cast<std::size_t>(end - start);
  if (rest == size_) {
    // A whole buffer and no line end: the line goes on in pieces.
    const std::size_t k = base[rest - 1] == '\r' ? rest - 1 : rest;
    handler_.piece({base, k}, true, false, {});
    in_long_line_ = true;
    if (k < rest) base[0] = '\r';
    used_ = rest - k;
    return;
  }
  if (start != base && rest > 0) std::memmove(base, start, rest);
  used_ = rest;
}

void LineSplitter::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), space_size());
    std::memcpy(space(), bytes.data(), n);
    bytes.remove_prefix(n);
    commit(n);
  }
}

void LineSplitter::finish() {
  const std::string_view rest(buffer_.get(), used_);
  used_ = 0;
  if (in_long_line_) {
    in_long_line_ = false;
    handler_.piece(rest, false, true, {});
  } else if (!rest.empty()) {
    handler_.line(rest, {});
  }
}

// ---- BestFilter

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
bool is_digit(unsigned char c) { return static_cast<unsigned char>(c - '0') < 10; }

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
  if (first) {
    long_.clear();
    long_passing_ = phone_prefix(bytes) == 0;
    if (long_passing_) end_run();
  }
  if (!long_passing_ && long_.size() + bytes.size() > kMaxHeldLine) {
    // Too long to hold: written as it is, like any other line that is no number line.
    end_run();
    out_.piece(long_);
    std::string().swap(long_);
    long_passing_ = true;
  }
  if (long_passing_) {
    out_.piece(bytes);
    if (last) out_.piece_end(eol, last_eol_);
  } else {
    long_.append(bytes);
    if (last) {
      line(long_, eol);
      std::string().swap(long_);
      return;
    }
  }
  if (last && !eol.empty()) last_eol_ = eol;
}

// ---- Phone numbers

namespace {

// The length of a separator at the start of `s` that is no ASCII byte (0 when there is none),
// and whether it is a space: the UTF-8 forms of the no-break, figure, thin and narrow no-break
// spaces, of the hyphens and dashes U+2010 to U+2015, and of the minus sign.
std::size_t utf8_separator(std::string_view s, bool& space) {
  const auto at = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() >= 2 && at(0) == 0xC2 && at(1) == 0xA0) {
    space = true;
    return 2;
  }
  if (s.size() < 3) return 0;
  if (at(0) == 0xE2 && at(1) == 0x80) {
    const unsigned char c = at(2);
    if (c == 0x87 || c == 0x89 || c == 0xAF) {
      space = true;
      return 3;
    }
    if (c >= 0x90 && c <= 0x95) {
      space = false;
      return 3;
    }
  }
  if (at(0) == 0xE2 && at(1) == 0x88 && at(2) == 0x92) {
    space = false;
    return 3;
  }
  return 0;
}

std::string describe_byte(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  static const char kHex[] = "0123456789abcdef";
  return std::string("the byte 0x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

Phone normalise_phone(std::string_view line) {
  Phone p;
  normalise_phone(line, p);
  return p;
}

void normalise_phone(std::string_view line, Phone& p) {
  p.result = Phone::Result::kBad;
  p.why.clear();
  std::string& out = p.number;
  out.clear();
  char pending = 0;  // the separator owed before the next digit: 0, '-' or '/'
  bool digit_seen = false, plus_seen = false, only_space = true;
  // After a leading '+', the first group of digits is the country code (`in_code` while it is
  // being read, `after_code` from its end until the next digit).
  bool in_code = false, after_code = false;
  std::size_t digits = 0;
  for (std::size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (is_digit(c)) {
      in_code = plus_seen && (in_code || !digit_seen);
      after_code = false;
      if (pending != 0 && digit_seen) out += pending;
      pending = 0;
      out += static_cast<char>(c);
      digit_seen = true;
      only_space = false;
      ++digits;
      ++i;
      continue;
    }
    if (in_code) {
      in_code = false;
      after_code = true;
    }
    // "+49 (0)30": the trunk prefix in parentheses after the country code is not dialled.
    if (after_code && c == '(' && line.substr(i, 3) == "(0)") {
      after_code = false;
      if (pending == 0) pending = '-';
      i += 3;
      continue;
    }
    bool space = false;
    std::size_t n = 1;
    if (c == ' ' || c == '\t') {
      space = true;
    } else if (c == '.' || c == '(' || c == ')' || c == '-' || c == '/') {
      space = false;
    } else if (c == '+') {
      if (digit_seen || plus_seen) {
        p.why = digit_seen ? "'+' stands only before the first digit"
                           : "a second '+' (one '+' stands before the country code)";
        return;
      }
      plus_seen = true;
      only_space = false;
      ++i;
      continue;
    } else if ((n = utf8_separator(line.substr(i), space)) == 0) {
      // A file whose lines end at CR alone reads as one line.
      p.why = c == '\r' ? "a CR inside the line (only LF and CR LF end a line here)"
                        : describe_byte(c) + " cannot be part of a phone number";
      return;
    }
    if (!space) only_space = false;
    if (c == '/') {
      pending = '/';
    } else if (pending == 0) {
      pending = '-';
    }
    i += n;
  }
  if (!digit_seen) {
    if (only_space) {
      p.result = Phone::Result::kBlank;
    } else {
      p.why = "no digit";
    }
    out.clear();
    return;
  }
  if (digits > BestFilter::kMaxPhone) {
    p.why = "more than 50 digits";
    out.clear();
    return;
  }
  if (out.size() > BestFilter::kMaxPhone) {
    out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return !is_digit(c); }),
              out.end());
  }
  p.result = Phone::Result::kNumber;
}

PhoneFilter::PhoneFilter(Writer& out, Report report, void* context)
    : out_(out), report_(report), context_(context) {}

void PhoneFilter::line(std::string_view text, std::string_view eol) {
  // A file of nothing but a byte order mark has no lines.
  if (line_number_ == 0 && eol.empty() && text == "\xEF\xBB\xBF") return;
  ++line_number_;
  ++read;
  std::string_view number = text;
  if (line_number_ == 1 && number.substr(0, 3) == "\xEF\xBB\xBF") number.remove_prefix(3);
  Phone& p = phone_;
  normalise_phone(number, p);
  switch (p.result) {
    case Phone::Result::kNumber:
      out_.line(p.number, eol, last_eol_);
      ++written;
      changed += p.number != text;
      break;
    case Phone::Result::kBlank: ++blank; break;
    case Phone::Result::kBad:
      ++bad;
      report_(context_, line_number_, p.why);
      break;
  }
  if (!eol.empty()) last_eol_ = eol;
}

void PhoneFilter::piece(std::string_view, bool first, bool last, std::string_view eol) {
  if (first) {
    ++line_number_;
    ++read;
    ++bad;
    report_(context_, line_number_, "a line too long to be a phone number");
  }
  if (last && !eol.empty()) last_eol_ = eol;
}

}  // namespace best
