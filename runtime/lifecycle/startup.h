// Bringing the runtime up and down: the report handlers, the address space, the console, the
// static segment and the runtime's three critical sections (the hunk lock, a spare lock, the
// line buffer lock). The whole process around a root method is in process.h.
#pragma once

#include <cstdint>

#include "runtime/platform/locks.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

extern platform::CriticalSection g_spare_lock;

// Installs the report handlers, reserves the address space, starts the console (SIGPIPE ignored,
// the termination signals that write the buffer first), lays out the static segment and message
// tables, and creates the three critical sections, in that order. Idempotent.
void runtime_startup();
// Deletes the three critical sections, in the same order.
void runtime_shutdown();

}  // namespace korva

namespace korva_run {

// KORVA_RUN$KORVA.TRACE: the trace module's hook; phase 1 releases its two module-level strings
// (the trace path and its text; nothing in this system sets them).
void korva_trace(std::uint8_t phase);
// KORVA_RUN$KORVA_RUN: the runtime module's hook; phase 1 finalises the hunk module
// (KORVA_RUN$KORVA.HUNK, nothing to do) and then the trace module.
void korva_run_module(std::uint8_t phase);

// The trace module's two strings (for tests).
korva::String& trace_path();
korva::String& trace_text();

}  // namespace korva_run
