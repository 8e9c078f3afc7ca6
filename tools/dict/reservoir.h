// digitword-dict's sampler: --sample and --first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/dict/kept.h"

namespace dict {

// A sample of at most `want` words over a stream of unknown length, kept in input order.
//
// Reservoir sampling (Algorithm R): the first `want` words fill the slots; word i after them
// (counting from 0) takes a slot chosen uniformly among i + 1 places, and is thrown away when
// that place is not a slot. After any number of words every subset of `want` of them is equally
// likely, so the sample is even over the whole input whatever its length, and what is held is
// the `want` kept words and their positions, never the input. Positions put the sample back in
// input order at the end. The choices come from a fixed generator (splitmix64) with integer
// arithmetic only, so one seed gives the same words on every machine. With `first` set it keeps
// the first `want` words instead.
class Reservoir {
 public:
  using Kept = dict::Kept;
  Reservoir(std::size_t want, std::uint64_t seed, bool first);
  // Offers the next word of the stream.
  void offer(std::string_view word, bool changed);
  std::uint64_t offered() const { return offered_; }
  // The kept words in input order; the reservoir is empty afterwards.
  std::vector<Kept> take();

 private:
  std::uint64_t below(std::uint64_t n);
  std::size_t want_;
  std::uint64_t state_;
  bool first_;
  std::uint64_t offered_ = 0;
  std::vector<Kept> slots_;
};

}  // namespace dict
