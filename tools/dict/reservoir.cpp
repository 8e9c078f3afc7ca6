// digitword-dict's sampler (see reservoir.h).
#include "tools/dict/reservoir.h"

#include <algorithm>
#include <limits>

namespace dict {

namespace {

// splitmix64: small, fixed and the same everywhere.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// A uniform value below n, without the bias of a plain modulo.
std::uint64_t uniform_below(std::uint64_t& state, std::uint64_t n) {
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % n;
  std::uint64_t x;
  do x = splitmix64(state);
  while (x >= limit);
  return x % n;
}

}  // namespace

Reservoir::Reservoir(std::size_t want, std::uint64_t seed, bool first)
    : want_(want), state_(seed), first_(first) {}

std::uint64_t Reservoir::below(std::uint64_t n) { return uniform_below(state_, n); }

void Reservoir::offer(std::string_view word, bool changed) {
  const std::uint64_t i = offered_++;
  if (slots_.size() < want_) {
    slots_.push_back({i, std::string(word), changed});
    return;
  }
  if (first_ || want_ == 0) return;
  const std::uint64_t place = below(i + 1);
  if (place < want_) {
    Kept& slot = slots_[static_cast<std::size_t>(place)];
    slot.position = i;
    slot.word.assign(word);  // reuses the slot's storage when it is large enough
    slot.changed = changed;
  }
}

std::vector<Reservoir::Kept> Reservoir::take() {
  std::vector<Kept> kept;
  kept.swap(slots_);
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.position < b.position; });
  return kept;
}

}  // namespace dict
