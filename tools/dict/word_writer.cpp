// digitword-dict's writing of the dictionary (see word_writer.h).
#include "tools/dict/word_writer.h"

#include <algorithm>

namespace dict {

// Queues each line's end offset as it enters the buffer; count() retires those the output has
// passed, so a last flush() must come before the totals are read.
bool WordWriter::line(std::string_view word, bool changed) {
  if (out_.failed()) return false;
  out_.put(word);
  out_.put("\n");
  end_ += word.size() + 1;
  pending_.push_back({end_, changed});
  count();
  return !out_.failed();
}

bool WordWriter::flush() {
  const bool ok = out_.flush();
  count();
  return ok;
}

void WordWriter::count() {
  const std::uint64_t delivered = out_.delivered();
  auto it = pending_.begin();
  // Ends 4 and 9 with 6 bytes delivered: only the first counts.
  for (; it != pending_.end() && it->end <= delivered; ++it) {
    ++written_;
    converted_ += it->changed;
  }
  pending_.erase(pending_.begin(), it);
}

}  // namespace dict
