/*
 * Sets up the address space first, then the static strings and the message tables laid out in it,
 * and last the three locks; shutdown deletes the locks and leaves the memory alone.
 */
#include "runtime/exceptions/startup.h"

#include "runtime/exceptions/messages.h"
#include "runtime/platform/address_space.h"
#include "runtime/strings/hunk.h"

namespace korva {

platform::CriticalSection g_spare_lock;
platform::CriticalSection g_line_buffer_lock;

void runtime_startup() {
  space::init();
  StaticString::layout_all();
  msg::layout_tables();
  platform::lock_create(&g_hunk_lock);
  platform::lock_create(&g_spare_lock);
  platform::lock_create(&g_line_buffer_lock);
}

void runtime_shutdown() {
  platform::lock_delete(&g_hunk_lock);
  platform::lock_delete(&g_spare_lock);
  platform::lock_delete(&g_line_buffer_lock);
}

}  // namespace korva
