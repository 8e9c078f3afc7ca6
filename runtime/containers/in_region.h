// A record that its owner declares but whose address the runtime keeps in a 32-bit field (a map
// record is the parent of its root block; a heap walk stores the heap's address). Such records
// must lie inside the 32-bit region, so a C++ scope that declares one takes it from the process
// heap: InRegion<T> holds one zeroed T there for its lifetime and gives the memory back when it
// ends. It does not release what the record holds; the record's owner drains it first.
#pragma once

#include <cstring>
#include <type_traits>

#include "runtime/containers/pools.h"
#include "runtime/platform/address_space.h"

namespace korva {

template <class T>
class InRegion {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  InRegion() : a_(raw_allocate(sizeof(T))) { std::memset(host(a_), 0, sizeof(T)); }
  ~InRegion() { raw_free(a_); }
  InRegion(const InRegion&) = delete;
  InRegion& operator=(const InRegion&) = delete;

  T* get() const { return static_cast<T*>(host(a_)); }
  T& operator*() const { return *get(); }
  T* operator->() const { return get(); }
  Addr addr() const { return a_; }

 private:
  Addr a_;
};

}  // namespace korva
