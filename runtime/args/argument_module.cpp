// The command-line module's own state beyond the cursor: two module-level sequences, a path list
// (512-byte link blocks) and a heap of strings. Nothing in this program fills them; the module's
// finalisation empties them: it releases the items they own, gives their link blocks back to
// the pools and clears the records, so that finalising twice frees nothing twice.
#include "runtime/args/arguments.h"
#include "runtime/containers/heap.h"

namespace korva {

namespace {

constinit MethodDescriptor kRootArgument{"KORVA$ROOT.ARGUMENT", 1};

HeapPathList g_paths;
HeapString g_strings;

template <class Heap>
void release_items(Heap& heap) {
  if (heap.count == 0) return;
  constexpr std::uint32_t slots = sizeof(heap.tail->items) / sizeof(Str);
  auto* block = heap.tail->next.get();  // the first block
  for (std::uint32_t k = 0; k < heap.count; ++k) {
    string_release(block->items[k % slots]);
    block->items[k % slots] = Str();
    if (k % slots == slots - 1) block = block->next.get();
  }
}

}  // namespace

HeapPathList& argument_module_paths() { return g_paths; }
HeapString& argument_module_strings() { return g_strings; }

void root_argument(std::uint8_t phase) {
  MethodFrame frame(kRootArgument);
  if (phase == 0) return;
  release_items(g_paths);
  drain(g_paths);
  g_paths = HeapPathList{};
  release_items(g_strings);
  drain(g_strings);
  g_strings = HeapString{};
}

}  // namespace korva
