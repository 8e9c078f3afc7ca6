// The processor's population count for the hot walks above the platform layer (the program's
// digit index ranks its nodes' children by counting bits). Which count the processor has is the
// platform layer's knowledge (runtime/platform/machine.h); code above it asks through this
// header and names no instruction set.
#pragma once

#include <utility>

#include "runtime/platform/machine.h"

namespace korva {

// Runs body() and returns what it returns, built with the processor's population count where it
// has one (the choice is made once, at start): __builtin_popcount inlined into body is then one
// instruction instead of a call. body must be a lambda marked always_inline, and so must be
// whatever it calls that counts bits: only code inlined into it gets the instruction.
template <class Body>
__attribute__((always_inline)) inline auto with_bit_count(Body&& body) {
  return platform::with_bit_count(std::forward<Body>(body));
}

}  // namespace korva
