// Streams: the FILE value and the stream record.
//
//   FILE 0 = no stream; 1 = the console sentinel (standard output for writing, standard input
//   for reading); any other value = the address of a StreamRecord.
//
// StreamRecord (16 bytes, allocated by the open routines):
//   0  handle      32-bit platform handle, kInvalidHandle after a failed open or close
//   4  status      stream status (ST_* or the runtime code 16..25 of the last failure)
//   5  byte_order  raw words: 0 = most significant byte first, 1 = least significant first
//   6  count       writing: bytes waiting in the buffer; reading: bytes of the last system read
//   8  remaining   reading: bytes not yet consumed; 0 for write streams
//   10 pending_end reading: the CR or LF that ended the line delivered last when it was the last
//                  byte read so far (0 otherwise); a first byte of the next read that pairs with
//                  it (LF after CR, CR after LF) belongs to that line end
//   12 buffer      6400-byte buffer; while reading, the next unread byte
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/platform/address_space.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "runtime/core/strings/hunk_chunks.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

using File = std::uint32_t;
inline constexpr File kNoFile = 0;
inline constexpr File kConsole = 1;

inline constexpr std::uint32_t kStreamBufferSize = 6400;

inline constexpr std::uint8_t ST_NONE = 0;
inline constexpr std::uint8_t ST_AT_LINE_END = 10;
inline constexpr std::uint8_t ST_AT_END = 11;
inline constexpr std::uint8_t ST_PAST_END = 12;
inline constexpr std::uint8_t ST_DATA = 13;
inline constexpr std::uint8_t ST_WRITE = 14;
inline constexpr std::uint8_t ST_UPDATE = 15;

struct StreamRecord {
  platform::FileHandle handle;
  std::uint8_t status;
  std::uint8_t byte_order;
  std::uint16_t count;
  std::uint16_t remaining;
  std::uint16_t pending_end;
  Addr buffer;
};
static_assert(sizeof(StreamRecord) == 16);

inline StreamRecord* stream_record(File f) { return static_cast<StreamRecord*>(host(f)); }

// The default output stream: always the console.
inline constexpr File kDefaultOutput = kConsole;

// Print routines; each returns 0 or a runtime code (23, 25) that the caller raises. On the
// console, 23 means that standard output has failed (now or at an earlier write).
std::uint32_t stream_print(Str value, File stream);
// The n bytes at `data` as stream_print prints a string of those bytes (n <= 3: byte by byte, as
// an immediate string; more: as a hunk's text). A string of 4 or more bytes reaches the
// console in one buffered write.
std::uint32_t stream_write_bytes(const void* data, std::uint32_t n, File stream);
std::uint32_t stream_put_byte(std::uint8_t c, File stream);
std::uint32_t stream_put_word16(std::uint16_t w, File stream);
std::uint32_t stream_put_word32(std::uint32_t w, File stream);
std::uint32_t stream_put_word64(std::uint64_t w, File stream);
std::uint32_t stream_flush(File stream);

// Prints to the default output and raises a nonzero result as that runtime code with no text
// and the caller's line (the calling protocol of every method that prints).
void print_or_raise(Str value, std::int32_t line);
// The same for n bytes (stream_write_bytes).
void print_bytes_or_raise(const void* data, std::uint32_t n, std::int32_t line);
// print_bytes_padded_or_raise where the console buffer has no room at hand: room after writing
// out the complete lines, or else print_bytes_or_raise.
void print_bytes_padded_apart(const void* data, std::uint32_t n, std::int32_t line);
// The same as print_bytes_or_raise, for bytes that may be read in whole 16-byte pieces (`data`
// readable up to n rounded up to a multiple of 16): where the console buffer has room they are
// moved there in place, in one or two fixed-size moves for a short line, the same output without
// the layers of a write. Each print asks for n + kFixedMoveReach bytes of room.
__attribute__((always_inline)) inline void print_bytes_padded_or_raise(const void* data,
                                                                       std::uint32_t n,
                                                                       std::int32_t line) {
  static_assert(kDefaultOutput == kConsole);
  const platform::ConsoleRoom room = platform::console_room_at_hand();
  if (n + kFixedMoveReach <= room.free) [[likely]] {
    copy_in_16_byte_moves(room.at, static_cast<const std::uint8_t*>(data), n);
    platform::console_commit_in_room(room, room.at + n);
    return;
  }
  print_bytes_padded_apart(data, n, line);
}

// print_word_lines for the lines that its inline part does not assemble: lines assembled in the
// console buffer a batch at a time while it has room, and otherwise (a terminal, a capture, a
// failed output, a word longer than 255 characters) a line's prefix, word and line end written
// in turn.
void print_word_lines_apart(const std::uint8_t* prefix, std::uint32_t n, const Str* words,
                            std::uint32_t count, std::int32_t line);

// print_word_line for a line that its inline part does not assemble (print_word_lines_apart).
void print_word_line_apart(const std::uint8_t* prefix, std::uint32_t n, Str word,
                           std::int32_t line);

// The line of one word as print_word_lines assembles it in the console buffer, where the buffer
// has room at hand and the word is short (at most 255 characters): true when it did so; else
// false, and nothing was done.
__attribute__((always_inline)) inline bool try_print_word_line(const std::uint8_t* prefix,
                                                               std::uint32_t n, Str word) {
  static_assert(kDefaultOutput == kConsole);
  if (!has_short_text(word)) [[unlikely]]
    return false;
  const std::uint32_t k = short_text_length(word);
  const std::size_t length = n + k + 2;
  const platform::ConsoleRoom room = platform::console_room_at_hand();
  if (length + kFixedMoveReach > room.free) [[unlikely]]
    return false;
  const std::uint8_t last = prefix[n - 1];
  std::uint8_t* const dst = room.at;
  copy_in_16_byte_moves(dst, prefix, n);
  copy_short_text(word, k, dst + n);
  dst[n - 1] = last;
  dst[n + k] = '\r';
  dst[n + k + 1] = '\n';
  platform::console_commit_in_room(room, dst + length);
  return true;
}

// print_word_lines of one word.
__attribute__((always_inline)) inline void print_word_line(const std::uint8_t* prefix,
                                                           std::uint32_t n, Str word,
                                                           std::int32_t line) {
  if (!try_print_word_line(prefix, n, word)) [[unlikely]]
    print_word_line_apart(prefix, n, word, line);
}

// Assembles at dst the lines "prefix, word, CR LF" of words[i], words[i + 1], ... while each
// line's length and kFixedMoveReach more fit in what is left of `free` and the word is short;
// returns the end of the lines assembled, with i at the first word not taken. The one loop of
// both print_word_lines and its out-of-line half.
__attribute__((always_inline)) inline std::uint8_t* assemble_word_lines(
    std::uint8_t* dst, std::size_t free, const std::uint8_t* prefix, std::uint32_t n,
    const Str* words, std::uint32_t count, std::uint32_t& i) {
  // The byte before each word is written by the word's move and put back from here (read once:
  // the stores into the buffer might alias the prefix as far as the compiler knows).
  const std::uint8_t last = prefix[n - 1];
  for (; i < count; ++i) {
    const Str word = words[i];
    if (!has_short_text(word)) [[unlikely]]
      break;
    const std::uint32_t k = short_text_length(word);
    const std::size_t length = n + k + 2;
    if (length + kFixedMoveReach > free) [[unlikely]]
      break;
    copy_in_16_byte_moves(dst, prefix, n);
    copy_short_text(word, k, dst + n);
    dst[n - 1] = last;
    dst[n + k] = '\r';
    dst[n + k + 1] = '\n';
    dst += length;
    free -= length;
  }
  return dst;
}

// Prints one line per word to the default output: the n prefix bytes (n >= 1), the word and
// CR LF, with the print protocol of print_or_raise. `prefix` must be readable up to
// n + kFixedMoveReach. Each line asks the console for room for its length and kFixedMoveReach
// more, and the buffer is written out before a line that does not get it, however the lines are
// assembled. Inline, the lines that the buffer's room at hand takes are assembled there and
// committed together (an ending event that comes before the commit writes the lines committed
// before them: whole lines either way); the first line it does not take and all after it go to
// print_word_lines_apart.
__attribute__((always_inline)) inline void print_word_lines(const std::uint8_t* prefix,
                                                            std::uint32_t n, const Str* words,
                                                            std::uint32_t count,
                                                            std::int32_t line) {
  static_assert(kDefaultOutput == kConsole);
  const platform::ConsoleRoom room = platform::console_room_at_hand();
  std::uint32_t i = 0;
  std::uint8_t* const dst = assemble_word_lines(room.at, room.free, prefix, n, words, count, i);
  if (dst != room.at) platform::console_commit_in_room(room, dst);
  if (i < count) [[unlikely]]
    print_word_lines_apart(prefix, n, words + i, count - i, line);
}

// Lines of two parts each, a prefix and a tail (both readable up to kFixedMoveReach bytes past
// their ends), each followed by CR LF, printed with the print protocol of print_or_raise, each
// asking for room for its length and kFixedMoveReach bytes more as every line does: those the
// room at hand takes are assembled there and committed together (by the next line that does
// not fit, or by finish()); any other line goes out apart, after the buffer is written out.
class TwoPartLines {
 public:
  TwoPartLines() { take_room(); }
  TwoPartLines(const TwoPartLines&) = delete;
  TwoPartLines& operator=(const TwoPartLines&) = delete;

  __attribute__((always_inline)) void print(const std::uint8_t* prefix, std::uint32_t n,
                                            const std::uint8_t* tail, std::uint32_t k,
                                            std::int32_t line) {
    const std::size_t length = std::size_t(n) + k + 2;
    if (length + kFixedMoveReach > free_) [[unlikely]] {
      print_apart(prefix, n, tail, k, line);
      return;
    }
    copy_in_16_byte_moves(dst_, prefix, n);
    copy_in_16_byte_moves(dst_ + n, tail, k);
    dst_[n + k] = '\r';
    dst_[n + k + 1] = '\n';
    dst_ += length;
    free_ -= length;
  }

  // The same for a line that must go out apart.
  void print_apart(const std::uint8_t* prefix, std::uint32_t n, const std::uint8_t* tail,
                   std::uint32_t k, std::int32_t line) {
    finish();
    print_two_parts_apart(prefix, n, tail, k, line);
    take_room();
  }

  // Commits the lines assembled so far.
  void finish() {
    if (dst_ != room_.at) platform::console_commit_in_room(room_, dst_);
    room_.at = dst_;
  }

 private:
  void take_room() {
    room_ = platform::console_room_at_hand();
    dst_ = room_.at;
    free_ = room_.free;
  }
  static void print_two_parts_apart(const std::uint8_t* prefix, std::uint32_t n,
                                    const std::uint8_t* tail, std::uint32_t k, std::int32_t line);

  platform::ConsoleRoom room_;
  std::uint8_t* dst_;
  std::size_t free_;
};

// The end of an orderly run: writes what the console still holds; when standard output has
// failed, raises runtime code 23 as a native routine (no name, line 0), so that output lost at
// the very end is a failure too.
void finish_console_output();

}  // namespace korva
