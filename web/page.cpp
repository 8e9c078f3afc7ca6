// The page's entry into the module: three calls that the page's JavaScript makes, each taking
// and giving text, over the same C++ as the commands (the engine of app/engine.h, digitword-best's
// number normaliser and order, digitword-dict's conversion). The files they name are in the
// module's in-memory file system, where the page puts the word lists it fetched or was given.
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
#include "tools/best/best_lines.h"
#include "tools/best/line_writer.h"
#include "tools/best/phone_number.h"
#include "tools/dict/choice.h"
#include "tools/dict/convert.h"
#include "tools/dict/word_lines.h"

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

// The `count` best lines for a number as people write it: "ok NUMBER" (the number as the
// commands write it), then one line each, the words and digit blocks after "NUMBER: ".
EMSCRIPTEN_KEEPALIVE const char* dw_words(const char* number, int count) {
  const best::Phone phone = best::normalise_phone(number);
  if (phone.result == best::Phone::Result::kBlank) return answer("bad", "no digits");
  if (phone.result == best::Phone::Result::kBad) return answer("bad", phone.why);
  if (!engine().loaded()) return answer("error", "no word list loaded");
  tools::StringSink kept;
  {
    best::Writer out(kept);
    best::BestFilter filter(out, count < 1 ? 1 : static_cast<std::uint64_t>(count));
    std::string why;
    struct Feed {
      static void line(void* f, std::string_view text) {
        static_cast<best::BestFilter*>(f)->line(text, tools::kLf);
      }
    };
    if (!engine().word(phone.number, Feed::line, &filter, why)) return answer("bad", why);
    filter.finish();
    out.flush();
  }
  g_result = "ok ";
  g_result += phone.number;
  g_result += '\n';
  const std::string_view text = kept.text;
  const std::size_t prefix = phone.number.size() + 2;  // "NUMBER: "
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (end - at > prefix) {
      g_result.append(text.substr(at + prefix, end - at - prefix));
      g_result += '\n';
    }
    at = end + 1;
  }
  return g_result.c_str();
}

// Converts the word list at `list` into a dictionary at `dictionary` with digitword-dict's
// default choice (every list digitword-dict reads: UTF-8 or ISO-8859-1, any line ends).
// "ok WORDS" gives the number of words written.
EMSCRIPTEN_KEEPALIVE const char* dw_convert(const char* list, const char* dictionary) {
  std::string text;
  if (!read_file(list, text)) return answer("error", "the list could not be read");
  dict::Cover chosen(dict::kMaxWords, 2);
  dict::LineSplitter splitter([&](std::string_view line, bool too_long) {
    if (too_long) return;
    const dict::Converted c = dict::convert(line);
    if (c.drop != dict::Drop::kNone) return;
    if (!dict::capitals_allowed(c.word, dict::Capitals::kFirst)) return;
    chosen.offer(c.word, c.changed);
  });
  splitter.feed(text);
  splitter.finish();
  std::string().swap(text);
  const std::vector<dict::Cover::Kept> words = chosen.take();
  if (words.empty()) return answer("error", "the list holds no word digitword can use");
  std::string out;
  for (const dict::Cover::Kept& k : words) {
    out += k.word;
    out += '\n';
  }
  std::FILE* f = std::fopen(dictionary, "wb");
  const bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (f && std::fclose(f) != 0) return answer("error", "the dictionary could not be written");
  if (!ok) return answer("error", "the dictionary could not be written");
  return answer("ok", std::to_string(words.size()));
}

}  // extern "C"
