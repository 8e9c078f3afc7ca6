// Bringing the runtime up and down: the address space, the static segment and the runtime's
// three critical sections (the hunk lock, a spare lock, the line buffer lock).
#pragma once

#include "runtime/platform/locks.h"

namespace korva {

extern platform::CriticalSection g_spare_lock;
extern platform::CriticalSection g_line_buffer_lock;

// Reserves the address space, lays out the static segment and message tables, and creates the
// three critical sections, in that order. Idempotent.
void runtime_startup();
// Deletes the three critical sections, in the same order.
void runtime_shutdown();

}  // namespace korva
