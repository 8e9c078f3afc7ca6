// The page's entry into the module: three calls that the page's JavaScript makes, each taking
// and giving text, over the same C++ as the commands (digitword-words' search and its dictionary
// from a word list, over the engine of app/engine.h). The files they name are in the module's
// in-memory file system, where the page puts the word lists it fetched or was given.
//
// Every call returns a text that stays valid until the next call; its first line says how the
// call went: "ok", or "bad" and then why on the same line (a number the page should tell the
// person about), or "error" and why (a dictionary the engine refused, a list with no words).
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/engine.h"
#include "tools/words/dictionary.h"
#include "tools/words/words.h"

namespace {

std::string g_result;

app::Engine& engine() {
  static app::Engine e;
  return e;
}

const char* answer(std::string_view head, std::string_view text) {
  g_result.assign(head);
  if (!text.empty()) {
    g_result += ' ';
    g_result.append(text);
  }
  return g_result.c_str();
}

bool read_file(const char* path, std::string& text) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

extern "C" {

// Loads the dictionary at `path` for the next searches.
EMSCRIPTEN_KEEPALIVE const char* dw_load(const char* path) {
  std::string why;
  if (!engine().load(path, why)) return answer("error", why);
  return answer("ok", "");
}

// The `count` best lines for a number as people write it, as `digitword-words -n COUNT` prints
// them: "ok NUMBER" (the number as the commands write it), then one line each, the pieces after
// "NUMBER: ".
EMSCRIPTEN_KEEPALIVE const char* dw_words(const char* number, int count) {
  if (!engine().loaded()) return answer("error", "no word list loaded");
  words::Finder::Settings settings;
  settings.lines = count < 1 ? 1 : static_cast<std::uint64_t>(count);
  words::Finder finder(engine(), settings);
  std::vector<std::string> lines;
  std::string why;
  switch (finder.find(number, lines, why)) {
    case words::Finder::Result::kBlank: return answer("bad", "no digit");
    case words::Finder::Result::kBad: return answer("bad", why);
    case words::Finder::Result::kLines:
    case words::Finder::Result::kNoWords: break;
  }
  g_result = "ok ";
  g_result += finder.number();
  g_result += '\n';
  const std::size_t prefix = finder.number().size() + 2;  // "NUMBER: "
  for (const std::string& line : lines) {
    if (line.size() <= prefix) continue;
    g_result.append(line, prefix);
    g_result += '\n';
  }
  return g_result.c_str();
}

// The dictionary for the word list at `list`, at `dictionary`, as digitword-words makes it: the
// file as it stands when it is a dictionary already, else digitword-dict's default conversion of
// it (any list digitword-dict reads: UTF-8 or ISO-8859-1, any line ends). "ok WORDS" gives the
// number of its words.
EMSCRIPTEN_KEEPALIVE const char* dw_convert(const char* list, const char* dictionary) {
  std::string text;
  if (!read_file(list, text)) return answer("error", "the list could not be read");
  words::ReadyCheck check;
  check.feed(text);
  if (!check.ready()) {
    words::Conversion conversion;
    conversion.feed(text);
    text = conversion.finish();
    if (text.empty()) return answer("error", "no word in it can be written with digits");
  }
  std::size_t count = 0;
  for (char c : text) count += c == '\n';
  if (!text.empty() && text.back() != '\n') ++count;
  std::FILE* f = std::fopen(dictionary, "wb");
  const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (!f || std::fclose(f) != 0 || !written)
    return answer("error", "the dictionary could not be written");
  return answer("ok", std::to_string(count));
}

}  // extern "C"
