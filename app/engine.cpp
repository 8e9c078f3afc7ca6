// The engine over DictionarySearch, run inside the runtime with its console output captured
// (runtime/lifecycle/embedded.h): what DIGITWORD would print goes to the caller's sink, and a
// report that would end the run is collected as the call's `why`.
#include "app/engine.h"

#include <string>

#include "app/digitword.h"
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

void collect_report(void* context, std::string_view line) {
  std::string& why = *static_cast<std::string*>(context);
  if (line.empty()) return;
  if (!why.empty()) why += ' ';
  why.append(line);
}

}  // namespace

Engine::Engine(const char* program_name) { korva::embedded_startup(program_name); }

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
  struct Body {
    const std::string& path;
    DictionarySearch*& search;
    static void run(void* p) {
      Body& b = *static_cast<Body*>(p);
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
  why = route.report;
  return false;
}

}  // namespace app
