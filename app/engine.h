// digitword's search inside another program (digitword-words, the web page): a dictionary
// loaded once, then phone lines worded one at a time, each giving exactly the lines DIGITWORD
// prints for that line of its phone file, in DIGITWORD's order, handed to a sink as they come
// (without their line ends). Nothing is printed and nothing ends the process: where DIGITWORD
// would report and end, the call returns false with the report's text.
//
// Engine brings the runtime up on first use (one region per process; engines may come and go).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace app {

class DictionarySearch;

class Engine {
 public:
  // One line of DIGITWORD's output, "PHONE: ELEMENTS", without its line end.
  using LineSink = void (*)(void* context, std::string_view line);

  // `program_name` (a literal) names the caller in the runtime's last-resort messages (a machine
  // that cannot be set up); nullptr keeps the name given before.
  explicit Engine(const char* program_name = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Loads the dictionary file at `path` as DIGITWORD loads its CODE file (replacing one loaded
  // before). False when DIGITWORD would refuse it: no engine is loaded then, and `why` holds
  // DIGITWORD's report, its lines joined by single spaces.
  bool load(const std::string& path, std::string& why);
  bool loaded() const { return search_ != nullptr; }

  // Words one line of a phone file (digits, '/' and '-'), as DIGITWORD words it. False when
  // DIGITWORD would refuse the line (too long, a bad character, no digit), with `why` as for
  // load; the lines printed before a refusal have gone to the sink. Without a loaded dictionary
  // it is false too.
  bool word(std::string_view phone, LineSink sink, void* context, std::string& why);

  // One word that DIGITWORD's search may place in a run of digits: its first digit's place (0
  // for the run's first), its key's length and the word as the dictionary file spells it.
  using WordSink = void (*)(void* context, std::uint32_t position, std::uint32_t length,
                            std::string_view word);
  // The words of the loaded dictionary that begin at each place of a run of at most 50 digits
  // ('0'..'9'), as DIGITWORD's search finds them: the places in turn, at each the keys that are
  // prefixes of the digits from there on, shortest first, and each key's words in file order.
  // False without a loaded dictionary, or for a run that is no run of 1 to 50 digits.
  bool words_at(std::string_view digits, WordSink sink, void* context, std::string& why);

 private:
  DictionarySearch* search_ = nullptr;
};

}  // namespace app
