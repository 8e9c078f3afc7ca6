// Forms: the literal run reader, the character renderer, the integer-picture scanner and
// renderer, radix digits, powers, and string forms.
//
// Results are gathered in a host buffer and made into one fresh canonical string at the end; a
// result longer than 2^24 - 1 characters is refused with the append fault. Repeat counts are
// kept in 8 bits (300 counts as 44; 256 counts as 0).
#include "runtime/format/forms.h"

#include <string>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/format/integer_constant.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"

namespace korva_run {

using korva::ascii_lower;
using korva::ascii_upper;
using korva::guarded;
using korva::MethodDescriptor;
using korva::MethodFrame;
using korva::raise_exception;
using korva::safe_check;
using korva::String;
namespace msg = korva::msg;
using korva::msg::L;

namespace {

// Descriptors marked kSafeMethod belong to the routines whose bodies run inside guarded with
// safe_check; the others run under a plain MethodFrame. constinit makes them ready before any
// static constructor can call a form routine.
constinit MethodDescriptor kFormWord{"KORVA_RUN$FORM.WORD", 3, korva::kSafeMethod};
constinit MethodDescriptor kFormByte{"KORVA_RUN$FORM.BYTE", 3, korva::kSafeMethod};
constinit MethodDescriptor kFormString{"KORVA_RUN$FORM.STRING", 3};
constinit MethodDescriptor kEqualSpace{"KORVA_RUN$EQUAL.SPACE", 3};
constinit MethodDescriptor kFormatCharacter{"KORVA_RUN$FORMAT.CHARACTER", 5, korva::kSafeMethod};
constinit MethodDescriptor kFormatInteger{"KORVA_RUN$FORMAT.INTEGER", 7};
constinit MethodDescriptor kFormatCell{"KORVA_RUN$FORMAT.CELL", 10, korva::kSafeMethod};
constinit MethodDescriptor kFormatRadix{"KORVA_RUN$FORMAT.RADIX", 4, korva::kSafeMethod};
constinit MethodDescriptor kToCell{"KORVA_RUN$TO.CELL", 6, korva::kSafeMethod};

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineNotPrintable = 28;
constexpr std::int32_t kLineRepeatNotInteger = 35;
constexpr std::int32_t kLineBadRadix = 38;
constexpr std::int32_t kLineRepeatOver255 = 39;
constexpr std::int32_t kLineLiteralOver24 = 46;
constexpr std::int32_t kLineRepeatZeroSummary = 59;
constexpr std::int32_t kLineMixedRadixD = 74;
constexpr std::int32_t kLineRoundedD = 75;
constexpr std::int32_t kLineAppendTooLong = 77;
constexpr std::int32_t kLineMixedRadixH = 82;
constexpr std::int32_t kLineRoundedH = 83;
constexpr std::int32_t kLineMissingRepeatChar = 85;
constexpr std::int32_t kLineOneHash = 87;
constexpr std::int32_t kLineMixedRadixO = 90;
constexpr std::int32_t kLineRoundedO = 91;
constexpr std::int32_t kLineRepeatZeroPicture = 92;
constexpr std::int32_t kLineMixedRadixB = 98;
constexpr std::int32_t kLineRoundedB = 99;
constexpr std::int32_t kLineTLeftOfRadix = 106;
constexpr std::int32_t kLineTRightOfZ = 107;
constexpr std::int32_t kLineNWithZ = 114;
constexpr std::int32_t kLineZRightOfT = 119;
constexpr std::int32_t kLineNoRadix = 155;
constexpr std::int32_t kLineTruncateFirst = 177;
// MixLead is raised from several places, and the line tells which picture character clashed: 184
// for S, 209 for M, 277 for '*', 295 for '#' and 312 for '$'.
constexpr std::int32_t kLineMixLeadS = 184;
constexpr std::int32_t kLineNoSignsS = 187;
constexpr std::int32_t kLineMixLeadSign = 209;
constexpr std::int32_t kLineNoSignsSign = 212;
constexpr std::int32_t kLineMixLeadStar = 277;
constexpr std::int32_t kLineMixLeadPound = 295;
constexpr std::int32_t kLineMixLeadDollar = 312;
constexpr std::int32_t kLineNoDollars = 313;
constexpr std::int32_t kLinePlaceZeroFirst = 336;
constexpr std::int32_t kLinePlaceZero = 341;
constexpr std::int32_t kLineLiteralMissing = 354;

// Never returns, so the checks that call it need no else branch. The offending form travels with
// the exception.
[[noreturn]] void form_fault(L m, Str form, std::int32_t line) {
  raise_exception(msg::library_fault(m), form, line);
}

// The text of a form or operand; character i (1-based) reads 0 beyond the end.
struct Text {
  // Borrowed: p may point into the scratch array given to text(), so both that array and the
  // string must outlive this view.
  const std::uint8_t* p;
  std::int32_t n;
  // The 0 past the end lets callers look ahead with at(i + 1) and read digit runs without a bounds
  // check, because 0 is neither a digit nor a picture character.
  std::uint8_t at(std::int32_t i) const { return i >= 1 && i <= n ? p[i - 1] : 0; }
};
Text text(Str s, std::uint8_t* scratch) {
  TextAccess t = do_string(s, scratch);
  return Text{t.text, static_cast<std::int32_t>(t.length)};
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A fresh string of the gathered bytes.
Str result(const std::string& out) {
  // The size must be checked before the cast to 32 bits below, which could otherwise cut an
  // oversized length down to a plausible one.
  if (out.size() > korva::kMaxStringLength)
    raise_exception(msg::library_fault(L::AppendTooLong), Str(), kLineAppendTooLong);
  return make_string(out.data(), static_cast<std::uint32_t>(out.size()));
}

// Digits of v in radix (2..36), most significant first, into buf (at least 64 bytes).
int radix_digits(std::uint64_t v, unsigned radix, char* buf) {
  char tmp[64];
  int n = 0;
  do {
    unsigned d = static_cast<unsigned>(v % radix);
    tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    v /= radix;
  } while (v != 0);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

// Plain decimal with a leading '-' for a negative value (what the empty picture gives).
Str decimal(std::int64_t value) {
  char buf[24];
  int n = 0;
  std::uint64_t mag = static_cast<std::uint64_t>(value);
  if (value < 0) {
    buf[n++] = '-';
    // Negating in unsigned arithmetic also works for the most negative 64-bit value, whose
    // magnitude does not fit in the signed type.
    mag = 0 - mag;
  }
  n += radix_digits(mag, 10, buf + n);
  return make_string(buf, static_cast<std::uint32_t>(n));
}

// ---- the integer-picture scanner ---------------------------------------------------------------

struct Scanner {
  Str form;
  FormSummary s{0, -1, 0, 0, 0, false};
  bool letter = false;  // a digit letter has been read

  void advance_place() {
    // place stays negative until N, or a '#' after a digit letter, sets it to 0; from then on it
    // counts the positions that follow. A result of 0 or more marks a field that can grow.
    if (s.place >= 0) ++s.place;
  }

  // One picture character (upper-cased). Returns false for a literal.
  bool process(std::uint8_t c) {
    switch (c) {
      case 'D':
        digit_letter(10, L::MixedRadixForm, kLineMixedRadixD, L::DecimalRounded, kLineRoundedD);
        return true;
      case 'H':
        digit_letter(16, L::MixedRadixForm, kLineMixedRadixH, L::HexRounded, kLineRoundedH);
        return true;
      case 'O':
        digit_letter(8, L::MixedRadix, kLineMixedRadixO, L::OctalRounded, kLineRoundedO);
        return true;
      case 'B':
        digit_letter(2, L::MixedRadix, kLineMixedRadixB, L::BinaryRounded, kLineRoundedB);
        return true;
      case 'T':
        if (!letter) form_fault(L::TLeftOfRadix, form, kLineTLeftOfRadix);
        if (s.rounding > 0) form_fault(L::TRightOfZ, form, kLineTRightOfZ);
        ++s.positions;
        // The -1 is only a marker inside the scanner; format_integer turns it into 0 before
        // returning the summary.
        s.rounding = -1;  // truncation: a later Z is refused
        advance_place();
        return true;
      case 'N':
        if (s.rounding > 0) form_fault(L::NWithZ, form, kLineNWithZ);
        ++s.positions;
        // Each N restarts the count, so place ends up relative to the last N or growing '#'.
        s.place = 0;
        return true;
      case 'Z':
        if (s.rounding < 0) form_fault(L::ZRightOfT, form, kLineZRightOfT);
        // Only a Z after a digit letter counts towards rounding. In "ZD" the Z is plain zero
        // padding, while "DZZ" gives rounding 2.
        if (letter) ++s.rounding;
        ++s.positions;
        advance_place();
        return true;
      case 'M':
        s.is_signed = true;
        ++s.lead;
        ++s.positions;
        return true;
      case 'S':
        s.is_signed = true;
        // The first S holds only the sign, but each later one can also hold a digit, so "SSSD" has
        // three positions. M differs: its first one counts as well, and sign_position makes the
        // same distinction.
        if (s.lead > 0) ++s.positions;
        ++s.lead;
        return true;
      case '#':
        // After a digit letter '#' is the point where the field grows; before one it is a lead
        // character that takes no digit position. Growth also bars a later Z, unless a Z before
        // the '#' has already started the rounding, as in "DZ#Z".
        if (letter) {
          s.place = 0;
          if (s.rounding == 0) s.rounding = -1;
        } else {
          ++s.lead;
        }
        return true;
      case '$':
        // As with S, the first '$' is only the symbol and later ones are digit positions.
        if (s.lead > 0) ++s.positions;
        ++s.lead;
        advance_place();
        return true;
      case '*':
        ++s.positions;
        ++s.lead;
        advance_place();
        return true;
      default: return false;
    }
  }

  void digit_letter(std::uint8_t radix, L mixed, std::int32_t mixed_line, L rounded,
                    std::int32_t rounded_line) {
    // A picture has one radix, so D and H cannot be mixed. A digit letter is also refused once a Z
    // has started the rounding part.
    if (s.radix != 0 && s.radix != radix) form_fault(mixed, form, mixed_line);
    if (s.rounding > 0) form_fault(rounded, form, rounded_line);
    s.radix = radix;
    letter = true;
    ++s.positions;
    advance_place();
  }
};

// ---- the integer-picture renderer --------------------------------------------------------------

struct Renderer {
  Text f;
  Str form;
  // Held by reference, so the summary must outlive the renderer. It must also describe this same
  // form, because k and leads_left start from it.
  const FormSummary& sum;
  std::string out;

  char digits[64];
  int nd = 0;               // digits of the magnitude
  int di = 0;               // next digit to write
  std::int32_t k;           // digit positions still to come
  std::int32_t leads_left;  // lead characters not yet walked
  std::uint8_t fill = 0;    // 0: none (a space)
  bool written = false;     // a digit or a zero has been written
  bool letter = false;      // a digit letter has been walked
  bool last_lower = false;  // case of the last digit-writing picture letter
  enum Lead { kNone, kSign, kCurrency, kStar, kPound } lead = kNone;
  bool floating = false;  // several signs or several '$': the symbol floats
  bool pending = false;   // the floating symbol is not yet placed
  std::uint8_t symbol = 0;
  std::size_t slot = 0;  // where the floating symbol goes when it is placed
  bool first_z_done = false;
  bool zero_value = false;
  bool variable = false;  // the field grows (N, or '#' after the digits)
  bool negative = false;

  Renderer(Text t, Str fm, const FormSummary& s)
      : f(t), form(fm), sum(s), k(s.positions), leads_left(s.lead) {}

  int remaining() const { return nd - di; }
  // True once the digits left fill all positions left. With 42 in "DDD", k is 3 against 2 digits,
  // so the first position is blank; then 2 against 2 writes '4', and 1 against 1 writes '2',
  // giving " 42".
  bool significant() const { return k <= remaining(); }
  void put_digit(bool lower) {
    char d = digits[di++];
    out += static_cast<char>(lower ? ascii_lower(static_cast<std::uint8_t>(d)) : d);
    written = true;
  }
  void place_float() {
    if (pending) {
      // Overwrites a blank that float_slot already appended, so the width does not change when the
      // symbol is placed.
      out[slot] = static_cast<char>(symbol);
      pending = false;
    }
  }
  void float_slot() {
    slot = out.size();
    out += ' ';
  }
  // A later position of a floating sign or '$': the first significant digit places the symbol
  // in the last blank before it; until then the position is blank and moves the slot on.
  void floating_digit() {
    // For 42 in "SSSD" the slot starts at column 0 and moves to column 1 on the second S. The
    // third S is significant, so '+' goes into column 1 and '4' follows; D adds '2', giving "
    // +42".
    if (significant()) {
      place_float();
      put_digit(false);
    } else if (pending) {
      float_slot();
    } else {
      out += ' ';
    }
  }

  // One character of the picture (as written). Returns false for a literal.
  bool process(std::uint8_t c) {
    std::uint8_t u = ascii_upper(c);
    bool lower = c != u;
    switch (u) {
      case 'D':
      case 'H':
      case 'O':
      case 'B':
        // The symbol must be settled before this position writes, or a later '$' or sign position
        // could not put it directly ahead of the digits.
        place_float();
        letter = true;
        last_lower = lower;
        if (significant())
          put_digit(lower);
        else
          out += static_cast<char>(written ? '0' : (fill ? fill : ' '));
        --k;
        return true;
      case 'N':
        place_float();
        // Writes nothing when the number has no digit for this position, so "NNN" gives "5" for 5
        // where "DDD" would give two blanks first.
        if (significant()) put_digit(lower);
        --k;
        return true;
      case 'Z':
        place_float();
        if (significant()) {
          put_digit(lower);
        } else {
          out += '0';
          written = true;
        }
        if (!first_z_done) {
          first_z_done = true;
          if (zero_value) di = nd;  // a zero value writes only zeros in Z positions
        }
        --k;
        return true;
      case 'T':
        place_float();
        // T drops a digit and shows 0 in its place: 129 in "DDT" gives "120". Something must
        // already stand before it, so 5 in "DDT" raises the fault.
        if (!written) form_fault(L::TruncateFirst, form, kLineTruncateFirst);
        out += '0';
        if (remaining() > 0) ++di;
        --k;
        return true;
      case 'M':
      case 'S': sign_position(u); return true;
      case '$': currency(); return true;
      case '*':
        if (lead != kNone && lead != kStar) form_fault(L::MixLead, form, kLineMixLeadStar);
        lead = kStar;
        --leads_left;
        fill = '*';
        if (significant())
          put_digit(false);
        else
          out += '*';
        --k;
        return true;
      case '#':
        if (letter) {
          // Writes the digits that the later positions cannot hold. For 12345 in "D#DD", '1' is
          // written and k is 2 with 4 digits left, so '2' and '3' go here and the last two D take
          // '4' and '5'.
          for (int n = remaining() - k; n > 0; --n) put_digit(last_lower);
        } else {
          if (lead != kNone && lead != kPound) form_fault(L::MixLead, form, kLineMixLeadPound);
          lead = kPound;
          --leads_left;
          fill = '#';
          out += '#';
        }
        return true;
      case ',':
      case '_':
        // A separator shows only after a digit: 1234 in "DDD,DDD" gives "  1,234", while 42 gets
        // the fill or a blank in that column. While a floating symbol is pending, the column
        // becomes its new slot.
        if (written)
          out += static_cast<char>(c);
        else if (fill)
          out += static_cast<char>(fill);
        else if (variable)
          ;  // a growing field has no room to hold
        else if (pending)
          float_slot();
        else
          out += ' ';
        return true;
      default: out += static_cast<char>(c); return false;
    }
  }

  void sign_position(std::uint8_t u) {
    bool is_s = u == 'S';
    if ((lead != kNone && lead != kSign) || letter)
      form_fault(L::MixLead, form, is_s ? kLineMixLeadS : kLineMixLeadSign);
    // The scanner sets is_signed for every M and S, so this catches a summary that was made from
    // another form.
    if (!sum.is_signed) form_fault(L::NoSigns, form, is_s ? kLineNoSignsS : kLineNoSignsSign);
    bool first = lead == kNone;
    bool is_position = !is_s || !first;
    if (first) {
      symbol = negative ? '-' : (is_s ? '+' : ' ');
      // leads_left still includes this character, so more than 1 means further sign characters
      // follow and the symbol floats.
      floating = leads_left > 1;
    }
    lead = kSign;
    --leads_left;
    if (!floating) {
      // A growing field drops the blank that M gives a non-negative number: with "MD#", 42 gives
      // "42" and -42 gives "-42".
      if (!(variable && symbol == ' ')) out += static_cast<char>(symbol);
    } else if (first) {
      pending = true;
      float_slot();
    } else {
      floating_digit();
    }
    if (is_position) --k;
  }

  void currency() {
    if (lead != kNone && lead != kCurrency) form_fault(L::MixLead, form, kLineMixLeadDollar);
    if (leads_left <= 0) form_fault(L::NoDollars, form, kLineNoDollars);
    bool first = lead == kNone;
    if (first) floating = leads_left > 1;
    lead = kCurrency;
    --leads_left;
    if (!floating) {
      out += '$';
      // A single '$' also becomes the fill for unused digit positions, so 42 in "$DDD" gives
      // "$$42".
      fill = '$';
      return;
    }
    if (first) {
      pending = true;
      symbol = '$';
      float_slot();
      return;
    }
    // k counts this position as well, so it can be spent here when the summary does not match the
    // form.
    if (k <= 0) form_fault(L::PlaceZero, form, pending ? kLinePlaceZeroFirst : kLinePlaceZero);
    floating_digit();
    --k;
  }

  void walk() {
    std::uint8_t prev = 0;
    bool have_prev = false, prev_literal = false;
    for (std::int32_t i = 1; i <= f.n;) {
      std::uint8_t c = f.at(i);
      if (c == '=') {
        // '=' needs a character after it to quote, and that character is written as it stands,
        // even if it is a picture letter.
        if (i == f.n) form_fault(L::LiteralMissing, form, kLineLiteralMissing);
        prev = f.at(i + 1);
        out += static_cast<char>(prev);
        have_prev = prev_literal = true;
        i += 2;
        continue;
      }
      if (c >= '1' && c <= '9') {
        std::uint8_t count = 0;
        while (is_digit(f.at(i))) count = static_cast<std::uint8_t>(count * 10 + (f.at(i++) - '0'));
        if (!have_prev) form_fault(L::MissingRepeatChar, form, kLineMissingRepeatChar);
        // The count is already cut to 8 bits here, so "D256" fails just as a true zero count
        // would.
        if (count == 0) form_fault(L::RepeatZero, form, kLineRepeatZeroPicture);
        // Starts at 1 because the character before the count has already been written once.
        // Picture characters are processed again so that k and the lead state keep moving.
        for (unsigned r = 1; r < count; ++r) {
          if (prev_literal)
            out += static_cast<char>(prev);
          else
            process(prev);
        }
        continue;
      }
      prev_literal = !process(c);
      prev = c;
      have_prev = true;
      ++i;
    }
    place_float();
    // Digits left over mean the number does not fit. The whole field, literals included, becomes
    // stars of the same width: 1234 in "DDD" gives "***".
    if (remaining() > 0) out.assign(out.size(), '*');
  }
};

// Takes the value in both readings because only the picture decides which applies. An empty form
// and pictures with M or S use the signed one, the rest the unsigned one: form_word of -1 gives
// "FFFFFFFF" with "HHHHHHHH" but "-1" with "MD#".
Str form_integer(MethodDescriptor& method, std::int64_t signed_value, std::uint64_t unsigned_value,
                 Str form) {
  MethodFrame frame(method);
  return guarded(
      frame,
      [&]() -> Str {
        if (form.empty()) return decimal(signed_value);
        String literal;
        std::int32_t pos = 1;
        // Looks past leading literals to find the first picture character. Only format_character
        // uses the collected literal; the integer path scans the whole form again from its start.
        equal_space(form, pos, literal);
        std::uint8_t c = ascii_upper(char_at(form, pos, korva::kNoSourceLine));
        // A character picture takes the low 8 bits of the value, so 321 with "C" shows 'A' (65).
        if (c == 'C' || c == 'U' || c == 'L')
          return format_character(static_cast<std::uint8_t>(unsigned_value), literal, form, pos);
        Str picture = form;
        FormSummary s = format_integer(picture);
        std::uint64_t v = s.is_signed ? static_cast<std::uint64_t>(signed_value) : unsigned_value;
        return format_cell(v, picture, s);
      },
      [] { safe_check(); });
}

}  // namespace

// ---- public routines ---------------------------------------------------------------------------

Str form_word(std::int32_t value, Str form) {
  return form_integer(kFormWord, value, static_cast<std::uint32_t>(value), form);
}

Str form_byte(std::int8_t value, Str form) {
  return form_integer(kFormByte, value, static_cast<std::uint8_t>(value), form);
}

// Reads blanks and "=x" literals from the 1-based position, each with an optional repeat count,
// appends them to literal and leaves position on the first character not taken. "=*3 2D" from 1
// yields three stars and two blanks and stops at 6, on the D.
void equal_space(Str form, std::int32_t& position, String& literal) {
  MethodFrame frame(kEqualSpace);
  std::uint8_t scratch[3];
  Text f = text(form, scratch);
  std::int32_t i = position;
  std::string run;
  for (;;) {
    std::uint8_t c = f.at(i), lit;
    if (c == ' ') {
      lit = ' ';
      i += 1;
    } else if (c == '=') {
      lit = f.at(i + 1);
      // This also catches a '=' at the end of the form, since at() then gives 0.
      if (lit < 32 || lit > 126) form_fault(L::NotPrintable, form, kLineNotPrintable);
      i += 2;
    } else {
      break;
    }
    unsigned n = 1;
    if (f.at(i) >= '1' && f.at(i) <= '9') {
      n = f.at(i++) - '0';
      // At most two digits are read; a third stays in the form for the caller to meet.
      if (is_digit(f.at(i))) n = n * 10 + (f.at(i++) - '0');
      if (n > 24) form_fault(L::LiteralOver24, form, kLineLiteralOver24);
    }
    run.append(n, static_cast<char>(lit));
  }
  position = i;
  if (run.empty()) return;
  std::uint8_t s2[3];
  TextAccess old = do_string(literal, s2);
  // The old text is copied out first because reset releases the hunk that old.text may point into.
  std::string joined(reinterpret_cast<const char*>(old.text), old.length);
  joined += run;
  literal.reset(result(joined));
}

Str format_character(std::uint8_t c, Str literal, Str form, std::int32_t position) {
  MethodFrame frame(kFormatCharacter);
  return guarded(
      frame,
      [&]() -> Str {
        std::uint8_t picture = ascii_upper(char_at(form, position, korva::kNoSourceLine));
        if (picture == 'U') c = ascii_upper(c);
        if (picture == 'L') c = ascii_lower(c);
        std::uint8_t s1[3];
        TextAccess lit = do_string(literal, s1);
        std::string out(reinterpret_cast<const char*>(lit.text), lit.length);
        if (c < 32) {
          // Control codes show as '^' and a printable character: 1 gives "^A", or "^a" under L.
          // Codes 30 and 31 use the other offset and give "^>" and "^?".
          std::uint8_t shown = static_cast<std::uint8_t>(c <= 29 ? c + 64 : c + 32);
          out += '^';
          out += static_cast<char>(picture == 'L' ? ascii_lower(shown) : shown);
        } else if (c > 126) {
          out += '^';
          // Always three decimal digits, so 200 becomes "^200" and 127 becomes "^127".
          out += static_cast<char>('0' + c / 100);
          out += static_cast<char>('0' + c / 10 % 10);
          out += static_cast<char>('0' + c % 10);
        } else {
          out += static_cast<char>(c);
        }
        String trailing;
        // Reads literals after the picture character from a copy of the position. Whatever follows
        // those literals is ignored.
        std::int32_t after = position + 1;
        equal_space(form, after, trailing);
        // s1 can be reused because the leading literal has already been copied into out.
        TextAccess tr = do_string(trailing, s1);
        out.append(reinterpret_cast<const char*>(tr.text), tr.length);
        return result(out);
      },
      [] { safe_check(); });
}

FormSummary format_integer(Str& form) {
  MethodFrame frame(kFormatInteger);
  // The default is written back through the reference so that the caller renders the same picture
  // that was summed up. It is an immediate, so no hunk changes hands.
  if (form.empty()) form = korva::imm("MD#");
  std::uint8_t scratch[3];
  Text f = text(form, scratch);
  Scanner sc{form};
  std::uint8_t prev = 0;
  bool have_prev = false, prev_literal = false;
  for (std::int32_t i = 1; i <= f.n;) {
    std::uint8_t c = ascii_upper(f.at(i));
    if (c == '=') {
      // The next character is a literal.
      prev = f.at(i + 1);
      have_prev = prev_literal = true;
      i += 2;
      continue;
    }
    if (c >= '1' && c <= '9') {
      if (i == 1) {
        // A digit first stands for one decimal position.
        ++sc.s.positions;
        sc.s.radix = 10;
        sc.letter = true;
      }
      std::uint8_t count = 0;
      while (is_digit(f.at(i))) count = static_cast<std::uint8_t>(count * 10 + (f.at(i++) - '0'));
      if (count == 0) form_fault(L::RepeatZero, form, kLineRepeatZeroSummary);
      // Repeated literals add no positions, so only picture characters are processed again. The
      // loop starts at 1 because the first one is already counted.
      if (have_prev && !prev_literal)
        for (unsigned r = 1; r < count; ++r) sc.process(prev);
      continue;
    }
    if (c == '0') {  // a '0' that does not continue a count
      ++i;
      continue;
    }
    prev_literal = !sc.process(c);
    prev = c;
    have_prev = true;
    ++i;
  }
  if (!sc.letter && sc.s.positions == 0) form_fault(L::NoRadix, form, kLineNoRadix);
  // Pictures without a digit letter, such as "ZZ" or "NNN", are decimal.
  if (sc.s.radix == 0) sc.s.radix = 10;
  if (sc.s.rounding < 0) sc.s.rounding = 0;
  return sc.s;
}

Str format_cell(std::uint64_t value, Str form, const FormSummary& summary) {
  MethodFrame frame(kFormatCell);
  return guarded(
      frame,
      [&]() -> Str {
        std::uint8_t scratch[3];
        Renderer r(text(form, scratch), form, summary);
        r.negative = summary.is_signed && static_cast<std::int64_t>(value) < 0;
        std::uint64_t mag = r.negative ? 0 - value : value;
        // Must come before radix_digits, which cannot handle a radix below 2.
        if (summary.radix < 2 || summary.radix > 36) format_radix(mag, summary.radix);  // raises
        // Applies to pictures such as "DZ#Z": 3 positions, rounding 2, place 1. For 17500, e is 5
        // - 3 + 2 = 4 and p is 10000; the remainder 7500 is over half, so the result is 20000. An
        // exact half rounds down: 15000 becomes 10000.
        if (summary.rounding > summary.place && summary.place > 0) {
          // Round the magnitude to a multiple of radix^e. With fewer digits than that (e <= 0)
          // there is nothing to round.
          std::int64_t e = radix_digits(mag, summary.radix, r.digits) -
                           static_cast<std::int64_t>(summary.positions) + summary.rounding;
          if (e > 0) {
            std::uint64_t p = to_cell(summary.radix, static_cast<std::uint64_t>(e));
            // to_cell wraps at 64 bits and can return 0, for instance for 2 to the 64th; dividing
            // by that would fail.
            if (p != 0) {
              std::uint64_t rem = mag % p;
              mag -= rem;
              if (rem > p / 2) mag += p;
            }
          }
        }
        // The digits are made again because rounding changes them and may add one, as when 97500
        // becomes 100000.
        r.nd = radix_digits(mag, summary.radix, r.digits);
        r.zero_value = mag == 0;
        r.variable = summary.place >= 0;
        r.walk();
        return result(r.out);
      },
      [] { safe_check(); });
}

Str format_radix(std::uint64_t value, std::uint8_t radix) {
  MethodFrame frame(kFormatRadix);
  return guarded(
      frame,
      [&]() -> Str {
        if (radix < 2 || radix > 36) {
          // The radix as an unsigned number.
          String shown = String::adopt(decimal(radix));
          raise_exception(msg::library_fault(L::BadRadix), shown, kLineBadRadix);
        }
        char buf[64];
        int n = radix_digits(value, radix, buf);
        return make_string(buf, static_cast<std::uint32_t>(n));
      },
      [] { safe_check(); });
}

std::uint64_t to_cell(std::uint64_t base, std::uint64_t exponent) {
  MethodFrame frame(kToCell);
  return guarded(
      frame,
      [&] {
        // Squares the base for each exponent bit and multiplies it in where the bit is set: for 3
        // to the 5th, r starts at 3, base goes 9, 81, and r ends at 243. An exponent of 0 gives 1,
        // and overflow wraps modulo 2^64.
        std::uint64_t r = (exponent & 1) ? base : 1;
        for (exponent >>= 1; exponent != 0; exponent >>= 1) {
          base *= base;
          if (exponent & 1) r *= base;
        }
        return r;
      },
      [] { safe_check(); });
}

Str form_string(Str s, Str form) {
  MethodFrame frame(kFormString);
  if (form.empty()) return korva::string_copy(s);
  std::uint8_t fs[3], ss[3];
  Text f = text(form, fs);
  Text src = text(s, ss);
  std::uint8_t first = f.at(1);

  // A form that starts with a digit or '#' is a repeat count for the whole string; any other form
  // is a picture applied character by character.
  if (is_digit(first) || first == '#') {
    if (!korva::is_korva_integer(form, false))
      form_fault(L::RepeatNotInteger, form, kLineRepeatNotInteger);
    std::int64_t count = static_cast<std::int64_t>(korva::integer_korva_cell(form, 0).value);
    if (count > 255) form_fault(L::RepeatOver255, form, kLineRepeatOver255);
    if (count <= 0 || src.n == 0) return Str();
    // Checked in 64 bits before the reserve, so an oversized result is refused without building it
    // first.
    if (static_cast<std::uint64_t>(src.n) * static_cast<std::uint64_t>(count) >
        korva::kMaxStringLength)
      raise_exception(msg::library_fault(L::AppendTooLong), Str(), kLineAppendTooLong);
    std::string out;
    out.reserve(static_cast<std::size_t>(src.n) * static_cast<std::size_t>(count));
    for (std::int64_t r = 0; r < count; ++r)
      out.append(reinterpret_cast<const char*>(src.p), src.n);
    return result(out);
  }

  std::string out;
  std::int32_t sp = 1;  // next source character
  bool hash_used = false;
  // X matches no branch, so it uses up a source character and writes nothing.
  auto convert = [](std::uint8_t letter, std::uint8_t ch, std::string& o) {
    if (letter == 'C') o += static_cast<char>(ch);
    if (letter == 'L') o += static_cast<char>(ascii_lower(ch));
    if (letter == 'U') o += static_cast<char>(ascii_upper(ch));
  };
  for (std::int32_t i = 1; i <= f.n;) {
    std::uint8_t c = f.at(i);
    std::uint8_t u = ascii_upper(c);
    if (u == 'C' || u == 'L' || u == 'U' || u == 'X') {
      if (f.at(i + 1) == '#') {
        if (hash_used) form_fault(L::OneHash, form, kLineOneHash);
        hash_used = true;
        // Takes the whole rest of the source, which is why a second '#' is refused. "UL#" turns
        // "hELLO" into "Hello": U takes the 'h' and L# the rest.
        for (; sp <= src.n; ++sp) convert(u, src.at(sp), out);
        i += 2;
        continue;
      }
      // Once the source runs out, further letters write nothing, so a short string is not padded.
      if (sp <= src.n) convert(u, src.at(sp++), out);
      ++i;
      continue;
    }
    if (c == '=') {
      if (i < f.n) out += static_cast<char>(f.at(i + 1));
      i += 2;
      continue;
    }
    if (is_digit(c)) {
      // i is at least 2 here, since a form that starts with a digit went to the repeat branch
      // above.
      std::uint8_t before = f.at(i - 1);  // the picture character before the count, as written
      std::uint8_t count = 0;
      while (is_digit(f.at(i))) count = static_cast<std::uint8_t>(count * 10 + (f.at(i++) - '0'));
      // A zero count takes back the last character written, so there must be one; otherwise the
      // index fault code is raised.
      if (count == 0) {
        if (out.empty()) raise_exception(korva::rc::kIndexUnder0, Str(), korva::kNoSourceLine);
        out.pop_back();
      } else {
        out.append(count - 1u, static_cast<char>(before));
      }
      continue;
    }
    out += static_cast<char>(c);
    ++i;
  }
  return result(out);
}

}  // namespace korva_run
