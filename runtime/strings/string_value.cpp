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
#include "runtime/strings/string_value.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "runtime/strings/hunk.h"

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

Str static_text(std::string_view text) {
  if (text.size() <= 3) {
    return make_immediate(reinterpret_cast<const std::uint8_t*>(text.data()),
                          static_cast<std::uint32_t>(text.size()));
  }
  // Interned by text, so repeated calls for the same text give the same value. The keys are
  // the placed copies, which stay for the whole run (no key is copied); room for the message
  // tables is reserved at once.
  static auto* interned = [] {
    auto* m = new std::unordered_map<std::string_view, Str>();
    m->reserve(256);
    return m;
  }();
  auto it = interned->find(text);
  if (it != interned->end()) return it->second;
  Str v = place_text(text);
  std::uint8_t scratch[3];
  std::uint32_t n;
  const std::uint8_t* placed = text_of(v, scratch, &n);
  interned->emplace(std::string_view(reinterpret_cast<const char*>(placed), n), v);
  return v;
}

}  // namespace korva
