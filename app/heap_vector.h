// A std::vector whose storage is a block of the process heap (pools.h), for the loader's working
// arrays.
//
// What such an array gives back when the load is done is then reused by the map and the digit
// index, instead of being memory of the C++ library's own that the process keeps touched to the
// end. A request beyond a 32-bit size, or one the heap cannot meet, is the out-of-memory fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/exceptions.h"

namespace app {

template <class T>
struct HeapAllocator {
  using value_type = T;
  HeapAllocator() = default;
  template <class U>
  HeapAllocator(const HeapAllocator<U>&) {}
  T* allocate(std::size_t n) {
    if (n > 0xFFFFFFFFu / sizeof(T)) korva::raise_out_of_memory();  // beyond a 32-bit size
    const auto size = static_cast<std::uint32_t>(n * sizeof(T));
    return static_cast<T*>(korva::host(korva::raw_allocate(size)));
  }
  void deallocate(T* p, std::size_t) { korva::raw_free(korva::addr_of(p)); }
  friend bool operator==(const HeapAllocator&, const HeapAllocator&) { return true; }
};

template <class T>
using HeapVector = std::vector<T, HeapAllocator<T>>;

}  // namespace app
