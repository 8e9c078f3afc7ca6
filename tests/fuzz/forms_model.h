// Plain models of forms for the fuzz targets.
//
// model_form_string: the whole string-form language — empty form (a copy), a repeat count
// (a form starting with a digit or '#', read as an integer constant, 0 or less gives the empty
// string, above 255 a fault) and string pictures (C L U X consume one source character, a letter
// followed by '#' the rest of the source, '=' a literal, digits repeat the form character before
// them, a count of 0 removes the last character, anything else is itself).
//
// model_simple_picture: exact results of a family of integer pictures — a leading literal run of
// spaces and one "=x", then one of: D#, H#, O#, B#, SD#, k × D / Z / H / h (fixed width,
// unsigned), M or S then k × D (fixed width, signed), or a character picture C / U / L followed
// by trailing spaces and ignored text; or the empty form alone.
#pragma once

#include <cstdint>
#include <string>

#include "tests/fuzz/integer_model.h"

namespace korva::fuzz {

enum class FormEnd { Value, Fault, Error, RuntimeCode12, Unspecified };

struct FormResult {
  FormEnd end = FormEnd::Value;
  std::string value;                     // FormEnd::Value
  std::string message, method, context;  // Fault / Error
  std::int32_t line = 0;
};

inline unsigned char ascii_upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

inline FormResult model_form_string(const std::string& s, const std::string& form) {
  FormResult r;
  auto fault = [&](const char* m, std::int32_t line) {
    r.end = FormEnd::Fault;
    r.message = m;
    r.method = "Korva_Run$Form.String";
    r.line = line;
    r.context = form;
    return r;
  };
  if (form.empty()) {
    r.value = s;
    return r;
  }
  const unsigned char f0 = static_cast<unsigned char>(form[0]);
  if ((f0 >= '0' && f0 <= '9') || f0 == '#') {
    if (!model_is_integer(form, false))
      return fault("A string repeat count is not a valid integer.", 35);
    IntegerResult n = model_integer(form, 0);
    if (!n.ok) {
      r.end = FormEnd::Error;
      r.message = n.message;
      r.method = n.method;
      r.line = n.line;
      r.context = n.context;
      return r;
    }
    const auto count = static_cast<std::int64_t>(n.value);
    if (count > 255) return fault("A string can only be repeated up to 255 times.", 39);
    for (std::int64_t i = 0; i < count; ++i) r.value += s;
    return r;
  }
  auto convert = [](unsigned char letter, unsigned char c) -> std::string {
    switch (letter) {
      case 'C': return std::string(1, static_cast<char>(c));
      case 'L': return std::string(1, static_cast<char>(ascii_lower(c)));
      case 'U': return std::string(1, static_cast<char>(ascii_upper(c)));
      default: return std::string();
    }
  };
  std::size_t src = 0, k = 0;
  bool hash_used = false;
  int prev = -1;  // the form character before a repeat count, as written
  while (k < form.size()) {
    const unsigned char c = static_cast<unsigned char>(form[k]);
    const unsigned char u = ascii_upper(c);
    if (u == 'C' || u == 'L' || u == 'U' || u == 'X') {
      if (k + 1 < form.size() && form[k + 1] == '#') {
        if (hash_used) return fault("Only 1 # allowed in form.", 87);
        hash_used = true;
        for (; src < s.size(); ++src) r.value += convert(u, static_cast<unsigned char>(s[src]));
        prev = '#';
        k += 2;
        continue;
      }
      if (src < s.size()) r.value += convert(u, static_cast<unsigned char>(s[src++]));
      prev = c;
      ++k;
    } else if (c == '=') {
      if (k + 1 == form.size()) {
        r.end = FormEnd::Unspecified;  // an '=' that ends a string picture
        return r;
      }
      r.value += form[k + 1];
      prev = static_cast<unsigned char>(form[k + 1]);
      k += 2;
    } else if (c >= '0' && c <= '9') {
      unsigned count = 0;
      while (k < form.size() && form[k] >= '0' && form[k] <= '9')
        count = (count * 10 + static_cast<unsigned>(form[k++] - '0')) & 0xFFu;
      if (count >= 1) {
        r.value.append(count - 1, static_cast<char>(prev));
      } else if (r.value.empty()) {
        r.end = FormEnd::RuntimeCode12;
        return r;
      } else {
        r.value.pop_back();
      }
    } else {
      r.value += static_cast<char>(c);
      prev = c;
      ++k;
    }
  }
  return r;
}

// ---- the integer-picture family -----------------------------------------------------------

enum class Picture : std::uint8_t {
  Empty,
  DHash,
  HHash,
  OHash,
  BHash,
  SDHash,
  FixedD,
  FixedZ,
  FixedH,
  FixedLowerH,
  SignM,
  SignS,
  CharC,
  CharU,
  CharL,
  kCount
};

struct SimplePicture {
  std::string lead_spaces;  // 0..3 spaces
  char escaped = 0;         // the x of one "=x" after them, 0 for none
  Picture kind = Picture::Empty;
  int width = 1;         // k for the fixed pictures
  std::string trailing;  // character pictures: trailing spaces, then ignored text
};

inline std::string picture_form(const SimplePicture& p) {
  if (p.kind == Picture::Empty) return std::string();  // only the empty form means "MD#"
  std::string f = p.lead_spaces;
  if (p.escaped) {
    f += '=';
    f += p.escaped;
  }
  switch (p.kind) {
    case Picture::Empty: break;
    case Picture::DHash: f += "D#"; break;
    case Picture::HHash: f += "H#"; break;
    case Picture::OHash: f += "O#"; break;
    case Picture::BHash: f += "B#"; break;
    case Picture::SDHash: f += "SD#"; break;
    case Picture::FixedD: f += std::string(p.width, 'D'); break;
    case Picture::FixedZ: f += std::string(p.width, 'Z'); break;
    case Picture::FixedH: f += std::string(p.width, 'H'); break;
    case Picture::FixedLowerH: f += std::string(p.width, 'h'); break;
    case Picture::SignM: f += "M" + std::string(p.width, 'D'); break;
    case Picture::SignS: f += "S" + std::string(p.width, 'D'); break;
    case Picture::CharC: f += "C" + p.trailing; break;
    case Picture::CharU: f += "U" + p.trailing; break;
    case Picture::CharL: f += "L" + p.trailing; break;
    default: break;
  }
  return f;
}

inline std::string digits_in(std::uint64_t v, unsigned radix, bool lower = false) {
  const char* d = lower ? "0123456789abcdef" : "0123456789ABCDEF";
  std::string r;
  do {
    r.insert(r.begin(), d[v % radix]);
    v /= radix;
  } while (v != 0);
  return r;
}

// value: the integer as passed; bits: 32 for FORM.WORD, 8 for FORM.BYTE.
inline std::string model_simple_picture(const SimplePicture& p, std::int32_t value, int bits) {
  std::string lit = p.kind == Picture::Empty ? std::string() : p.lead_spaces;
  if (p.escaped && p.kind != Picture::Empty) lit += p.escaped;
  const std::uint64_t as_unsigned =
      bits == 32 ? std::uint64_t(std::uint32_t(value)) : std::uint64_t(std::uint8_t(value));
  const std::int64_t as_signed =
      bits == 32 ? std::int64_t(value) : std::int64_t(std::int8_t(value));
  const std::uint64_t magnitude = as_signed < 0 ? 0 - static_cast<std::uint64_t>(as_signed)
                                                : static_cast<std::uint64_t>(as_signed);
  auto fixed = [&](const std::string& body, int width, char fill) {
    if (static_cast<int>(body.size()) > width) return std::string(lit.size() + width, '*');
    return lit + std::string(width - body.size(), fill) + body;
  };
  switch (p.kind) {
    case Picture::Empty: return lit + (as_signed < 0 ? "-" : "") + digits_in(magnitude, 10);
    case Picture::DHash: return lit + digits_in(as_unsigned, 10);
    case Picture::HHash: return lit + digits_in(as_unsigned, 16);
    case Picture::OHash: return lit + digits_in(as_unsigned, 8);
    case Picture::BHash: return lit + digits_in(as_unsigned, 2);
    case Picture::SDHash: return lit + (as_signed < 0 ? "-" : "+") + digits_in(magnitude, 10);
    case Picture::FixedD: return fixed(digits_in(as_unsigned, 10), p.width, ' ');
    case Picture::FixedZ:
      return as_unsigned == 0 ? lit + std::string(p.width, '0')
                              : fixed(digits_in(as_unsigned, 10), p.width, '0');
    case Picture::FixedH: return fixed(digits_in(as_unsigned, 16), p.width, ' ');
    case Picture::FixedLowerH: return fixed(digits_in(as_unsigned, 16, true), p.width, ' ');
    case Picture::SignM:
    case Picture::SignS: {
      const std::string body = digits_in(magnitude, 10);
      if (static_cast<int>(body.size()) > p.width)
        return std::string(lit.size() + 1 + p.width, '*');
      const char sign = as_signed < 0 ? '-' : (p.kind == Picture::SignS ? '+' : ' ');
      return lit + sign + std::string(p.width - body.size(), ' ') + body;
    }
    case Picture::CharC:
    case Picture::CharU:
    case Picture::CharL: {
      unsigned char c = static_cast<unsigned char>(value & 0xFF);
      if (p.kind == Picture::CharU) c = ascii_upper(c);
      if (p.kind == Picture::CharL) c = ascii_lower(c);
      std::string shown;
      if (c < 32) {
        unsigned char e = static_cast<unsigned char>(c < 30 ? c + 64 : c + 32);
        if (p.kind == Picture::CharL) e = ascii_lower(e);
        shown = std::string("^") + static_cast<char>(e);
      } else if (c > 126) {
        shown =
            "^" + std::to_string(c / 100) + std::to_string(c / 10 % 10) + std::to_string(c % 10);
      } else {
        shown = std::string(1, static_cast<char>(c));
      }
      std::size_t spaces = 0;
      while (spaces < p.trailing.size() && p.trailing[spaces] == ' ') ++spaces;
      return lit + shown + std::string(spaces, ' ');
    }
    default: return std::string();
  }
}

}  // namespace korva::fuzz
