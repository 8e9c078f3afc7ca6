// The engine over DictionarySearch, run inside the runtime with its console output captured
// (runtime/lifecycle/embedded.h): what DIGITWORD would print goes to the caller's sink, and a
// report that would end the run is collected as the call's `why`.
#include "app/engine.h"

#include <string>

#include "app/digitword.h"
#include "runtime/containers/heap.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/lifecycle/embedded.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_value.h"

namespace app {

namespace {

// A string value of the runtime for `text`, released at the end of the scope.
korva::String runtime_string(std::string_view text) {
  return korva::String::adopt(korva_run::make_string(text.data(),
                                                     static_cast<std::uint32_t>(text.size())));
}

// Joins the lines of a report into the string behind `context`: "A", "" and "B" give "A B", since
// an empty line adds neither text nor a space.
void collect_report(void* context, std::string_view line) {
  std::string& why = *static_cast<std::string*>(context);
  if (line.empty()) return;
  if (!why.empty()) why += ' ';
  why.append(line);
}

}  // namespace

// The runtime has to be up before the other members call run_embedded. The destructor frees the
// dictionary only and leaves the runtime up, as other engines may share it.
Engine::Engine(const char* program_name) { korva::embedded_startup(program_name); }

// The search is deleted inside run_embedded, as it was created, and a report from that goes to a
// string nobody reads.
Engine::~Engine() {
  if (!search_) return;
  struct Body {
    DictionarySearch* search;
    static void run(void* b) { delete static_cast<Body*>(b)->search; }
  } body{search_};
  std::string ignored;
  std::int32_t status = 0;
  korva::run_embedded(Body::run, &body, collect_report, &ignored, &status);
}

bool Engine::load(const std::string& path, std::string& why) {
  // `search` is a reference to search_, so what the run assigns lands in the member at once, even
  // when the run ends early.
  struct Body {
    const std::string& path;
    DictionarySearch*& search;
    static void run(void* p) {
      Body& b = *static_cast<Body*>(p);
      // The old dictionary goes before the new one is built, so the two never take memory
      // together; a load that fails therefore loses the old one as well.
      delete b.search;
      b.search = nullptr;
      korva::MethodFrame frame(kDigitword);
      korva::String code_path = runtime_string(b.path);
      b.search = new DictionarySearch(code_path);
    }
  } body{path, search_};
  why.clear();
  std::int32_t status = 0;
  if (korva::run_embedded(Body::run, &body, collect_report, &why, &status)) return true;
  search_ = nullptr;  // a load that ended the thread left nothing whole behind
  return false;
}

bool Engine::word(std::string_view phone, LineSink sink, void* context, std::string& why) {
  if (!search_) {
    why = "no dictionary is loaded";
    return false;
  }
  struct Body {
    std::string_view phone;
    DictionarySearch* search;
    static void run(void* p) {
      Body& b = *static_cast<Body*>(p);
      korva::MethodFrame frame(kDigitword);
      korva::String line = runtime_string(b.phone);
      b.search->word_line(line, 1);
    }
  } body{phone, search_};
  // DIGITWORD's lines for the phone line start with it and ": "; a report's lines do not.
  struct Route {
    LineSink sink;
    void* context;
    std::string_view phone;
    std::string report;
    static void line(void* r, std::string_view text) {
      Route& route = *static_cast<Route*>(r);
      const std::string_view p = route.phone;
      // With phone "12", the line "12: ab" goes to the sink, while "12:" (size 3, not above 3)
      // joins the report. The size test comes first because it keeps both index reads inside the
      // text.
      if (text.size() > p.size() + 1 && text.compare(0, p.size(), p) == 0 &&
          text[p.size()] == ':' && text[p.size() + 1] == ' ')
        route.sink(route.context, text);
      else
        collect_report(&route.report, text);
    }
  } route{sink, context, phone, {}};
  why.clear();
  std::int32_t status = 0;
  if (korva::run_embedded(Body::run, &body, Route::line, &route, &status)) return true;
  // The report is handed over only here; after a success `why` stays empty, whatever Route
  // collected.
  why = route.report;
  return false;
}

bool Engine::words_at(std::string_view digits, WordSink sink, void* context, std::string& why) {
  if (!search_) {
    why = "no dictionary is loaded";
    return false;
  }
  // The size limit also keeps `matches` large enough: distinct keys that are prefixes of the same
  // n - at digits differ in length, so there are at most n - at of them.
  if (digits.empty() || digits.size() > kPhoneLimit ||
      digits.find_first_not_of("0123456789") != std::string_view::npos) {
    why = "no run of 1 to 50 digits";
    return false;
  }
  struct Body {
    std::string_view digits;
    const DigitIndex& index;
    WordSink sink;
    void* context;
    static void run(void* p) {
      Body& b = *static_cast<Body*>(p);
      korva::MethodFrame frame(kDigitword);
      const auto* d = reinterpret_cast<const std::uint8_t*>(b.digits.data());
      const auto n = static_cast<std::uint32_t>(b.digits.size());
      DigitMatch matches[kPhoneLimit];
      // For "228" the places search "228", "28" and "8" in turn, so words reported for different
      // places may overlap.
      for (std::uint32_t at = 0; at < n; ++at) {
        std::uint32_t steps = 0;
        const std::uint32_t count = partial_entries(b.index, d + at, n - at, matches, &steps);
        for (std::uint32_t m = 0; m < count; ++m) {
          // A key's words come in blocks of k; each word gets its own sink call, with the same
          // position and length for all words of that key.
          korva::heap_for_each_block(matches[m].entry->value, [&](const korva::Str* words,
                                                                  std::uint32_t k) {
            for (std::uint32_t w = 0; w < k; ++w) {
              std::uint8_t scratch[3];
              std::uint32_t length = 0;
              const std::uint8_t* text = korva::text_of(words[w], scratch, &length);
              // The text may lie in `scratch`, which ends with this iteration, so a sink that
              // keeps the word must copy it.
              b.sink(b.context, at, matches[m].length,
                     std::string_view(reinterpret_cast<const char*>(text), length));
            }
          });
        }
      }
    }
  } body{digits, search_->index(), sink, context};
  why.clear();
  std::int32_t status = 0;
  return korva::run_embedded(Body::run, &body, collect_report, &why, &status);
}

}  // namespace app
