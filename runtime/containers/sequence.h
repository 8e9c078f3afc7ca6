// The sequence protocol, shared by every sequence of the system (the heap walk, the map walk,
// the text reader, the application's partial-match sequence).
//
// A sequence is a method that delivers one value per call and keeps its place between calls in
// a record that its caller declares. Every such record begins with this 8-byte head:
//
//   offset 0  state    u16   1 = not started; 0 = finished; any other value = a value was
//                            delivered and the sequence resumes at the point that value names
//   offset 2  first    u8    1 during the first call, 0 during every later call
//   offset 3  (unused) u8
//   offset 4  private  Ptr32 the sequence's private record (its saved position), allocated from
//                            the process heap by the first call, freed when it finishes
//
// followed by the sequence's outputs and then its inputs.
//
// Caller:  set the inputs, clear the outputs, sequence_start(head); call the sequence while
//          head.state != 0, using the outputs after each call. A caller that stops before the
//          state is 0 (or that unwinds) cleans up with sequence_abandon, usually through a
//          SequenceCleanup guard: it frees the private record if the state is not 0, releases
//          the string fields the record owns, and zeroes the record.
// Sequence: in state 1 call sequence_open<P>() (first := 1, private := a zeroed P); in a resume
//          state set first := 0 and use sequence_private<P>(); finish with sequence_finish()
//          (state := 0, private freed and set to none); any unknown state, 0 included, raises
//          sequence_called_too_often(line). If an exception leaves the sequence its exit path
//          calls sequence_drop_private() (frees the private record but keeps the state, so the
//          caller's cleanup still releases the record's strings).
//
// A private record that itself owns values (strings, a nested sequence) must be emptied by the
// sequence before sequence_finish/sequence_drop_private; the caller's cleanup frees only the
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "runtime/containers/pools.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/address_space.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

inline constexpr std::uint16_t kSequenceFinished = 0;
inline constexpr std::uint16_t kSequenceNotStarted = 1;

struct SequenceHead {
  std::uint16_t state;
  std::uint8_t first;
  std::uint8_t unused;
  Addr private_record;
};
static_assert(sizeof(SequenceHead) == 8);
static_assert(offsetof(SequenceHead, private_record) == 4);

// ---- caller side ---------------------------------------------------------------------------

// first := 0, state := 1 (the inputs and outputs are the caller's to set first).
inline void sequence_start(SequenceHead& h) {
  h.first = 0;
  h.state = kSequenceNotStarted;
}

// The early-stop cleanup: if the state is not 0 the private record is freed; the listed string
// fields (those the record owns) are released; then all `size` bytes of the record become 0.
void sequence_abandon(void* record, std::size_t size, std::initializer_list<Str*> owned_strings);

template <class Record>
void sequence_abandon(Record& r, std::initializer_list<Str*> owned_strings = {}) {
  static_assert(std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record>);
  sequence_abandon(&r, sizeof(Record), owned_strings);
}

// Runs sequence_abandon on the record when the scope is left, normally or by unwinding. Holds up
// to four owned string fields.
class SequenceCleanup {
 public:
  template <class Record>
  explicit SequenceCleanup(Record& r, std::initializer_list<Str*> owned_strings = {})
      : record_(&r), size_(sizeof(Record)) {
    static_assert(std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record>);
    for (Str* s : owned_strings) {
      if (count_ < kMax) strings_[count_++] = s;
    }
  }
  ~SequenceCleanup();
  SequenceCleanup(const SequenceCleanup&) = delete;
  SequenceCleanup& operator=(const SequenceCleanup&) = delete;

 private:
  static constexpr int kMax = 4;
  void* record_;
  std::size_t size_;
  Str* strings_[kMax] = {};
  int count_ = 0;
};

// ---- sequence side -------------------------------------------------------------------------

// First call: first := 1 and a zeroed private record of type P is allocated and stored.
template <class P>
P* sequence_open(SequenceHead& h) {
  static_assert(std::is_trivially_copyable_v<P>);
  h.first = 1;
  Addr a = raw_allocate(sizeof(P));
  std::memset(host(a), 0, sizeof(P));
  h.private_record = a;
  return static_cast<P*>(host(a));
}

template <class P>
P* sequence_private(const SequenceHead& h) {
  return static_cast<P*>(host(h.private_record));
}

// The sequence has ended: state := 0, the private record is freed and its pointer cleared.
inline void sequence_finish(SequenceHead& h) {
  h.state = kSequenceFinished;
  raw_free(h.private_record);
  h.private_record = 0;
}

// Exit path of a sequence that an exception leaves: frees the private record, keeps the state.
inline void sequence_drop_private(SequenceHead& h) {
  raw_free(h.private_record);
  h.private_record = 0;
}

// The fault "A sequence was called too many times." raised by the method on top of the frame
// stack, or by `method` for a sequence that pushes no frame.
[[noreturn]] void sequence_called_too_often(std::int32_t line);
[[noreturn]] void sequence_called_too_often(MethodDescriptor& method, std::int32_t line);

}  // namespace korva
