// What depends on the processor, behind one header: code outside the platform layer names no
// instruction set.
#pragma once

#include <cstdint>

namespace korva::platform {

// Loads the x87 floating-point control word; no effect on processors without one.
void load_fpu_control_word(std::uint16_t word);

}  // namespace korva::platform
