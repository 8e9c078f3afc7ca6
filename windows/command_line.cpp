// See command_line.h.
#include "windows/command_line.h"

#include <windows.h>

#include <algorithm>

#include "runtime/platform/long_names.h"
#include "runtime/platform/utf16_text.h"

namespace digitword_windows {

namespace {

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }
bool wild(wchar_t c) { return c == L'*' || c == L'?'; }

// The names that match `pattern`, sorted, each behind the pattern's folder part.
std::vector<std::wstring> matches(const std::wstring& pattern) {
  std::vector<std::wstring> found;
  // The cut falls after the last separator, or after the colon of a drive, so "C:*.txt" keeps "C:"
  // and "a\b*.c" keeps "a\". Without any of these the folder is empty.
  const std::size_t cut = pattern.find_last_of(L"\\/:");
  const std::wstring folder = cut == std::wstring::npos ? L"" : pattern.substr(0, cut + 1);
  WIN32_FIND_DATAW entry;
  HANDLE h =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") found.push_back(name);
  } while (FindNextFileW(h, &entry));
  FindClose(h);
  std::sort(found.begin(), found.end(), [](const std::wstring& a, const std::wstring& b) {
    // Names that differ only in case compare equal here, so the plain comparison below settles
    // their order and the result does not depend on how the file system lists them.
    const int order = CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
    return order == CSTR_LESS_THAN || (order == CSTR_EQUAL && a < b);
  });
  // The search reports bare names, so the folder goes back on for the name to open from the
  // current directory.
  for (std::wstring& name : found) name = folder + name;
  return found;
}

}  // namespace

std::string utf8(const std::wstring& text) {
  return korva::platform::utf16_to_wtf8(std::wstring_view(text));
}

std::wstring utf16(const std::string& text) {
  return korva::platform::wtf8_to_utf16<wchar_t>(text);
}

std::wstring system_name(const std::string& name) {
  return korva::platform::system_name(utf16(name));
}

std::vector<Word> split_command_line(const wchar_t* line) {
  std::vector<Word> words;
  if (!line) return words;
  const wchar_t* p = line;
  // The program: to the closing quote, or to the first blank.
  Word program;
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) program.text += *p;
    // An unclosed quote leaves p on the terminating null, which must not be stepped over.
    if (*p) ++p;
  } else {
    for (; *p && !blank(*p); ++p) program.text += *p;
  }
  words.push_back(program);
  for (;;) {
    while (blank(*p)) ++p;
    if (!*p) break;
    Word w;
    bool quoted = false, wild_outside = false, wild_inside = false;
    while (*p && (quoted || !blank(*p))) {
      if (*p == L'\\') {
        std::size_t n = 0;
        for (; *p == L'\\'; ++p) ++n;
        if (*p == L'"') {
          // Three backslashes and a quote give one backslash and a literal quote, taken here. Four
          // give two backslashes, and the quote stays for the next pass, which opens or closes a
          // quoted part.
          w.text.append(n / 2, L'\\');
          if (n % 2) {
            w.text += L'"';
            ++p;
          }
        } else {
          w.text.append(n, L'\\');
        }
        continue;
      }
      if (*p == L'"') {
        if (quoted && p[1] == L'"') {
          // The doubled quote leaves the quoted part open, so blanks after it still belong to the
          // word.
          w.text += L'"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
        continue;
      }
      if (wild(*p)) (quoted ? wild_inside : wild_outside) = true;
      w.text += *p++;
    }
    w.wildcard = wild_outside && !wild_inside;
    // A word is kept even when its text is empty, so "" on the command line arrives as an empty
    // argument.
    words.push_back(w);
  }
  return words;
}

std::vector<std::string> expand_words(const std::vector<Word>& words) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::vector<std::wstring> names =
        i > 0 && words[i].wildcard ? matches(words[i].text) : std::vector<std::wstring>();
    if (names.empty()) {
      out.push_back(utf8(words[i].text));
      continue;
    }
    for (const std::wstring& name : names) out.push_back(utf8(name));
  }
  return out;
}

Arguments process_arguments() {
  static std::vector<std::string> words = expand_words(split_command_line(GetCommandLineW()));
  static std::vector<char*> pointers;
  if (pointers.empty()) {
    // The pointers lead into the static strings, so words must not change once this list is
    // filled. The closing null also keeps the list from being empty, so later calls skip the
    // filling.
    for (std::string& w : words) pointers.push_back(w.data());
    pointers.push_back(nullptr);
  }
  return Arguments{static_cast<int>(words.size()), pointers.data()};
}

}  // namespace digitword_windows
