// What depends on the processor, behind one header: code outside the platform layer names no
// instruction set. Code above the platform layer reaches the population count through
// runtime/containers/bit_count.h and the sixteen-byte compare through the line reader
// (io/streams.cpp), which asks kSixteenByteCompare.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korva::platform {

// Loads the x87 floating-point control word; no effect on processors without one.
void load_fpu_control_word(std::uint16_t word);

// Clears the floating-point exception flags (x87 and SSE on x86-64, FPSR on 64-bit ARM): what
// feclearexcept(FE_ALL_EXCEPT) does, without the maths library, which nothing else needs.
void clear_floating_point_flags();

// The population count. 64-bit ARM always has it as an instruction, and so has every x86-64
// processor since about 2008, but the x86-64 baseline that distributions build for does not:
// there the compiler's count is a call. So a hot loop that counts bits is built twice where the
// baseline lacks the instruction: `with_bit_count(body)` runs the copy built with it when the
// processor has it (asked once, at start), the baseline copy otherwise. `body` is a lambda
// marked always_inline, and so must be whatever it calls that counts bits: only code inlined
// into the copy is built with the instruction.
#if defined(__x86_64__) && !defined(__POPCNT__)
#define KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME 1
extern const bool g_has_bit_count;
template <class Body>
__attribute__((target("popcnt"), noinline)) auto with_bit_count_instruction(Body& body) {
  return body();
}
#endif

template <class Body>
__attribute__((always_inline)) inline auto with_bit_count(Body&& body) {
#if defined(KORVA_BIT_COUNT_CHOSEN_AT_RUN_TIME)
  if (__builtin_expect(g_has_bit_count, 1)) return with_bit_count_instruction(body);
#endif
  return body();
}

// Sixteen bytes compared at once with two values, where the processor can (SSE2: every x86-64):
// bit i of the result is set when p[i] equals a or b. kSixteenByteCompare says whether it can;
// where it cannot, the result is always 0 and callers take another way.
#if defined(__SSE2__)
inline constexpr bool kSixteenByteCompare = true;
inline std::uint32_t bytes_equal_either16(const std::uint8_t* p, std::uint8_t a, std::uint8_t b) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i is_a = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a)));
  const __m128i is_b = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(is_a, is_b)));
}
#else
inline constexpr bool kSixteenByteCompare = false;
inline std::uint32_t bytes_equal_either16(const std::uint8_t*, std::uint8_t, std::uint8_t) {
  return 0;
}
#endif

// The trap instruction that stands for an integer division by zero on processors whose divide
// instruction does not trap ("brk #0xf003"); the fault handler knows it by its encoding.
inline constexpr std::uint32_t kDivideTrapInstruction = 0xD43E0060u;

// The divisor check where the processor makes none (64-bit ARM): a divisor of 0, or -1 under the
// most negative value, raises the trap; nothing elsewhere.
template <class T>
__attribute__((always_inline)) inline void trap_on_integer_divide_fault(T a, T b) {
  static_assert(std::is_integral_v<T> && std::is_signed_v<T>);
#if defined(__aarch64__)
  if (__builtin_expect(b == 0 || (b == -1 && a == std::numeric_limits<T>::min()), 0))
    __asm__ volatile("brk #0xf003" ::: "memory");
#else
  (void)a;
  (void)b;
#endif
}

// Integer division and remainder of the language. A divisor of 0, and the one quotient that does
// not fit (the most negative value divided by -1), is the processor's integer-divide fault,
// reported like every other system fault. x86-64 traps on its own, so there this is the plain
// instruction; on 64-bit ARM, which returns a value instead, the check above is made first.
template <class T>
__attribute__((always_inline, no_sanitize("undefined"))) inline T integer_divide(T a, T b) {
  trap_on_integer_divide_fault(a, b);
  return a / b;
}

template <class T>
__attribute__((always_inline, no_sanitize("undefined"))) inline T integer_remainder(T a, T b) {
  trap_on_integer_divide_fault(a, b);
  return a % b;
}

}  // namespace korva::platform
