// Ownership of string values and the static string constants.
//
// Invariants:
//   - string_release frees only hunks taken from the hunk allocator; a hunk that lies in the
//     static segment (a constant) is never released.
//   - Static constants are laid out in the static segment with the hunk layout (4-byte aligned,
//     short or long header, zero padding to the next cell) and referred to by address + 1;
//     constants of 1..3 characters are immediate words and take no storage.
//   - StaticString objects constructed before layout_all() wait on a registration list (a
//     constant-initialised head pointer, so the order of static initialisation does not matter);
//     those constructed afterwards place themselves at once.
#include "runtime/core/strings/string_value.h"

#include <cstring>
#include <cstdlib>
#include <string_view>

#include "runtime/core/strings/hunk.h"

namespace korva {

void string_release(Str s) {
  if (!s.is_pointer()) return;
  Addr h = s.hunk();
  if (h - space::kStaticBase < space::kStaticSize) return;  // a constant
  korva_run::free_long(h);
}

Str string_copy(Str s) {
  if (!s.is_pointer()) return s;
  return korva_run::copy_head(s.hunk());
}

void String::assign(Str borrowed) {
  if (borrowed.w == s_.w) return;
  Str old = s_;
  if (!borrowed.is_pointer()) {
    s_ = borrowed;
    string_release(old);
    return;
  }
  // The variable holds nothing while its old hunk is freed and the copy is made, so a fault
  // during the allocation never leaves it naming a freed block.
  s_ = Str();
  if (old.is_pointer() && old.hunk() - space::kStaticBase < space::kStaticSize) old = Str();
  s_ = korva_run::copy_text(borrowed.hunk(), old);
}

// ---- static constants ------------------------------------------------------------------------

namespace {

constinit StaticString* g_pending = nullptr;  // registered, not yet placed (newest first)
constinit bool g_laid_out = false;

// Lays `text` out in the static segment; returns its string value.
Str place_text(std::string_view text) {
  auto n = static_cast<std::uint32_t>(text.size());
  if (n <= 3) return make_immediate(reinterpret_cast<const std::uint8_t*>(text.data()), n);
  Addr a = space::static_allocate(korva_run::hunk_size_for_length(n),
                                  4);  // zeroed: the padding is already 0
  std::memcpy(bytes(korva_run::write_hunk_header(a, n)), text.data(), n);
  return Str(a + 1);
}

}  // namespace

StaticString::StaticString(std::string_view text) : text_(text) {
  if (text.size() <= 3) {
    value_ = make_immediate(reinterpret_cast<const std::uint8_t*>(text.data()),
                            static_cast<std::uint32_t>(text.size()));
  } else if (g_laid_out) {
    place();
  } else {
    next_ = g_pending;
    g_pending = this;
  }
}

void StaticString::place() { value_ = place_text(text_); }

void StaticString::layout_all() {
  g_laid_out = true;
  // Place in declaration order: reverse the pending list first.
  StaticString* order = nullptr;
  while (g_pending) {
    StaticString* s = g_pending;
    g_pending = s->next_;
    s->next_ = order;
    order = s;
  }
  while (order) {
    StaticString* s = order;
    order = s->next_;
    s->next_ = nullptr;
    s->place();
  }
}

namespace {

// The interned constants: an open-addressed table of the placed texts' values (a placed text
// stays for the whole run, and its value leads to its bytes, so a slot is one word), grown by
// doubling before it is half full. Its first room is static, enough for the message tables and
// every method's name, so that interning needs no memory of the C library's: it happens at the
// first raise (the message tables, a method's name), which may be a report of exhausted memory.
class InternTable {
 public:
  Str find_or_place(std::string_view text) {
    if (2 * (count_ + 1) > capacity_) grow();
    std::size_t i = hash(text) & (capacity_ - 1);
    for (; slots_[i].w != 0; i = (i + 1) & (capacity_ - 1))
      if (placed(slots_[i]) == text) return slots_[i];
    Str v = place_text(text);
    slots_[i] = v;
    ++count_;
    return v;
  }

 private:
  static constexpr std::size_t kFirstCapacity = 1024;

  // The bytes of a placed text (4 or more characters: never an immediate value).
  static std::string_view placed(Str v) {
    std::uint8_t scratch[3];
    std::uint32_t n;
    const std::uint8_t* t = text_of(v, scratch, &n);
    return {reinterpret_cast<const char*>(t), n};
  }

  // Eight bytes a step: the tables hold a few hundred texts of tens of bytes.
  static std::size_t hash(std::string_view t) {
    std::uint64_t h = t.size() * 0x9e3779b97f4a7c15u;
    std::size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, t.data() + i, 8);
      h = (h ^ w) * 0xff51afd7ed558ccdu;
      h ^= h >> 32;
    }
    std::uint64_t w = 0;
    std::memcpy(&w, t.data() + i, t.size() - i);
    h = (h ^ w) * 0xc4ceb9fe1a85ec53u;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  void grow() {
    if (capacity_ == 0) {
      slots_ = first_;
      capacity_ = kFirstCapacity;
      return;
    }
    const std::size_t capacity = 2 * capacity_;
    auto* slots = static_cast<Str*>(std::calloc(capacity, sizeof(Str)));
    if (!slots) std::abort();  // more constants than the program itself has, and no memory
    for (std::size_t j = 0; j < capacity_; ++j) {
      if (slots_[j].w == 0) continue;
      std::size_t i = hash(placed(slots_[j])) & (capacity - 1);
      while (slots[i].w != 0) i = (i + 1) & (capacity - 1);
      slots[i] = slots_[j];
    }
    if (slots_ != first_) std::free(slots_);
    slots_ = slots;
    capacity_ = capacity;
  }

  Str* slots_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t count_ = 0;
  Str first_[kFirstCapacity] = {};
};

constinit InternTable g_interned;

}  // namespace

Str static_text(std::string_view text) {
  if (text.size() <= 3) {
    return make_immediate(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint32_t>(text.size()));
  }
  // Interned by text, so repeated calls for the same text give the same value.
  return g_interned.find_or_place(text);
}

}  // namespace korva
