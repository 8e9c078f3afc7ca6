// A deliberately simple model of digitword, for the fuzz targets and the stress tests.
//
//   split_lines      the text reader's line-end rules: CR, LF, CR LF and LF CR end a line, CR CR
//                    and LF LF are two line ends, the last line needs no line end, an empty file
//                    has no lines.
//   SimpleDictionary words by digit key (letter code table "57630499617851881234762239", case
//                    ignored, '-' and '"' give no digit), each key's words in file order.
//   encodings        every encoding of a digit string, in the program's order, by plain
//                    recursion over positions: at position p every word whose key equals the
//                    next digits (shorter keys first, then file order); where no word fits, the
//                    digit itself — unless the element before it is a digit.
//   model_program    the whole run on two files: dictionary checks, phone checks, the output
//                    lines and the report and status of the first error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tests/support/report_text.h"

namespace korva::fuzz {

inline std::vector<std::string> split_lines(std::string_view b) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t start = i;
    while (i < b.size() && b[i] != '\r' && b[i] != '\n') ++i;
    lines.emplace_back(b.substr(start, i - start));
    if (i < b.size()) {
      char other = b[i] == '\r' ? '\n' : '\r';
      ++i;
      if (i < b.size() && b[i] == other) ++i;
    }
  }
  return lines;
}

inline std::string digit_key(std::string_view word) {
  static const char kCodes[] = "57630499617851881234762239";
  std::string key;
  for (unsigned char c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (c >= 'a' && c <= 'z') key += kCodes[c - 'a'];
  }
  return key;
}

struct SimpleDictionary {
  std::unordered_map<std::string, std::vector<std::string>> by_key;
  std::size_t longest_key = 0;

  void add(const std::string& word) {
    std::string key = digit_key(word);
    if (key.size() > longest_key) longest_key = key.size();
    by_key[key].push_back(word);
  }
};

// Calls out(text) for each encoding of `digits` in order (text: the elements joined by single
// spaces). Stops and returns false as soon as out returns false, or when the search has placed
// more than max_steps elements (the search is exponential in the worst case, also where it
// finds nothing).
template <class Out>
bool encodings(const SimpleDictionary& d, const std::string& digits, Out&& out,
               std::uint64_t max_steps = UINT64_MAX) {
  std::string text;
  struct Walk {
    const SimpleDictionary& d;
    const std::string& digits;
    std::string& text;
    Out& out;
    std::uint64_t steps_left;
    bool go(std::size_t p, bool digit_allowed) {
      if (steps_left == 0) return false;
      --steps_left;
      if (p == digits.size()) return out(static_cast<const std::string&>(text));
      const std::size_t mark = text.size();
      bool any = false;
      for (std::size_t len = 1; len <= d.longest_key && p + len <= digits.size(); ++len) {
        auto it = d.by_key.find(digits.substr(p, len));
        if (it == d.by_key.end()) continue;
        for (const std::string& w : it->second) {
          any = true;
          if (mark) text += ' ';
          text += w;
          bool more = go(p + len, true);
          text.resize(mark);
          if (!more) return false;
        }
      }
      if (!any && digit_allowed) {
        if (mark) text += ' ';
        text += digits[p];
        bool more = go(p + 1, false);
        text.resize(mark);
        if (!more) return false;
      }
      return true;
    }
  } walk{d, digits, text, out, max_steps};
  return walk.go(0, true);
}

struct ProgramResult {
  bool too_big = false;  // beyond the output or effort budget; nothing else is set
  std::string out;
  bool ended = false;  // an error ended the thread
  std::int32_t status = 0;
};

// budget: the largest output in bytes; max_steps: the search effort per phone line. Beyond
// either the result is too_big.
inline ProgramResult model_program(std::string_view dictionary_file, std::string_view phone_file,
                                   const std::string& code_path, std::size_t budget,
                                   std::uint64_t max_steps) {
  ProgramResult r;
  auto fail = [&](const std::string& text, const std::string& message, const char* method,
                  int line) {
    r.out += korva::test::error_report(text, message, method, line);  // kind 0, status -4
    r.ended = true;
    r.status = -4;
    return r;
  };
  auto letter = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };

  SimpleDictionary d;
  const std::vector<std::string> words = split_lines(dictionary_file);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    if (i >= 75000)
      return fail("limit = 75000", "Too many code words in the dictionary file.", "Load.Dictionary",
                  49);
    const std::string& w = words[i];
    if (w.empty() || !letter(static_cast<unsigned char>(w[0])))
      return fail("line " + n, "A code word does not begin with a letter.", "Load.Dictionary", 49);
    for (unsigned char c : w)
      if (!letter(c) && c != '-' && c != '"')
        return fail("line " + n, "A Code word has an invalid character.", "Load.Dictionary", 49);
    d.add(w);
  }
  if (words.empty()) return fail(code_path, "The dictionary file is empty.", "Digitword", 52);

  const std::vector<std::string> phones = split_lines(phone_file);
  for (std::size_t j = 0; j < phones.size(); ++j) {
    const std::string& line = phones[j];
    const std::string n = "line = " + std::to_string(j + 1);
    if (line.size() > 50) return fail(n, "Phone number is too long.", "Digitword", 52);
    std::string digits;
    for (unsigned char c : line) {
      if (c >= '0' && c <= '9')
        digits += static_cast<char>(c);
      else if (c != '/' && c != '-')
        return fail(n, "Invalid phone number.", "Digitword", 52);
    }
    if (digits.empty()) return fail(line, "A phone number has no digits.", "Digitword", 38);
    bool within = encodings(
        d, digits,
        [&](const std::string& text) {
          r.out += line;
          r.out += ": ";
          r.out += text;
          r.out += "\r\n";
          return r.out.size() <= budget;
        },
        max_steps);
    if (!within) {
      r = ProgramResult{};
      r.too_big = true;
      return r;
    }
  }
  return r;
}

}  // namespace korva::fuzz
