// Fuzz target: a dictionary file and a phone file through the whole program in process (ROOT
// with the two paths), checked byte for byte against the simple model of program_model.h.
//
// Input: byte 0 holds flags; the rest is split at its first 0xFF byte into a dictionary part and
// a phone part.
//   bit 0 clear — the parts are mapped to valid files: in the dictionary part bytes below 0x20
//     end a line (with CR, LF, CR LF or LF CR, by the byte's low bits; empty lines are dropped)
//     and other bytes pick a letter, '-' or '"' (a line starts with a letter); in the phone part
//     bytes below 0x20 end a line, other bytes pick a digit, '/' or '-' (lines without a digit
//     get one, lines are cut at 50 characters).
//   bit 0 set — the parts are the files as they are, so every error of the dictionary and the
//     phone checks is reached; the model predicts the output before the error and its report.
// Inputs whose output would exceed 256 KiB, or whose search takes more than 100,000 steps on a
// line, are skipped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/digitword.h"
#include "runtime/core/exceptions/exceptions.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/program_model.h"

using namespace korva;

namespace {

const char* const kLineEnds[4] = {"\r", "\n", "\r\n", "\n\r"};

std::string valid_dictionary(const std::uint8_t* p, std::size_t n) {
  static const char kLetters[] = "etaoinshrdlucmfwypvbgkjqxzETAOINSHRDLUCMFWYPVBGKJQXZ";
  std::string out, word;
  auto flush = [&](int end) {
    if (word.empty()) return;
    out += word;
    out += kLineEnds[end];
    word.clear();
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = p[i];
    if (b < 0x20) {
      flush(b & 3);
      continue;
    }
    b -= 0x20;
    if (b >= 208 && !word.empty())
      word += (b & 1) ? '"' : '-';
    else
      word += kLetters[b % 52];
  }
  if (!word.empty()) out += word;  // the last line without a line end
  return out;
}

std::string valid_phones(const std::uint8_t* p, std::size_t n) {
  std::string out, line;
  bool has_digit = false;
  auto flush = [&](int end) {
    if (line.empty()) return;
    if (!has_digit) line += '0';
    if (line.size() > 50) line.resize(50);
    if (line.find_first_of("0123456789") == std::string::npos) line.back() = '7';
    out += line;
    out += kLineEnds[end];
    line.clear();
    has_digit = false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t b = p[i];
    if (b < 0x20) {
      flush(b & 3);
      continue;
    }
    std::uint8_t c = b % 12;
    if (c < 10) {
      line += static_cast<char>('0' + c);
      has_digit = true;
    } else {
      line += c == 10 ? '/' : '-';
    }
  }
  flush(2);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::start_runtime();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile dictionary_file("dictionary");
  static fuzz::ScratchFile phone_file("phones");
  if (size == 0 || size > 8192) return -1;
  const bool raw = data[0] & 1;
  std::size_t split = 1;
  while (split < size && data[split] != 0xFF) ++split;
  const std::uint8_t* d = data + 1;
  const std::size_t dn = split - 1;
  const std::uint8_t* p = data + (split < size ? split + 1 : size);
  const std::size_t pn = size - (p - data);
  const std::string dictionary =
      raw ? std::string(reinterpret_cast<const char*>(d), dn) : valid_dictionary(d, dn);
  const std::string phones =
      raw ? std::string(reinterpret_cast<const char*>(p), pn) : valid_phones(p, pn);

  const fuzz::ProgramResult want =
      fuzz::model_program(dictionary, phones, dictionary_file.path(), 256 * 1024, 100000);
  if (want.too_big) return -1;

  dictionary_file.write(dictionary.data(), dictionary.size());
  phone_file.write(phones.data(), phones.size());
  std::string code = dictionary_file.path(), phone = phone_file.path();
  char program[] = "digitword";
  char* argv[] = {program, code.data(), phone.data(), nullptr};
  exit_status_word() = 0;
  fuzz::Outcome got = fuzz::run_captured([&] { app::root(3, argv, nullptr); });

  const std::string what = "program on dictionary [" + fuzz::escaped(dictionary.substr(0, 300)) +
                           "] and phones [" + fuzz::escaped(phones.substr(0, 300)) + "]";
  fuzz::expect_outcome(what, got, want.out, want.ended, want.status);
  if (!got.ended && exit_status_word() != 0)
    fuzz::finding(what + ": exit status word", "0", std::to_string(exit_status_word()));
  return 0;
}
