// The print routine, the single-byte writer, the raw-word writers and the flush.
//
// The console sentinel goes to the buffered console (platform/console.h), which keeps the
// byte-at-a-time guarantees; once standard output has failed, every console print reports
// runtime code 23 (the caller raises it, so the run ends at the first failed write). A stream
// record in ST_WRITE collects bytes in its 6400-byte buffer and writes them with one system
// write when it fills, before a pointer string is written, on flush and on close.
#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/platform/console.h"

namespace korva {

namespace {

// One system write of n bytes; true when all were written.
bool system_write(StreamRecord* r, const void* data, std::uint32_t n) {
  return platform::file_write(r->handle, data, n) == static_cast<std::int64_t>(n);
}

}  // namespace

std::uint32_t stream_put_byte(std::uint8_t c, File stream) {
  if (stream == kConsole)
    return platform::console_put_byte(c) ? 0u : std::uint32_t{rc::kPrintFailed};
  if (stream == kNoFile) return rc::kPrintFailed;
  StreamRecord* r = stream_record(stream);
  if (r->status == ST_WRITE) {
    bytes(r->buffer)[r->count] = c;
    if (++r->count == kStreamBufferSize) {
      bool ok = system_write(r, bytes(r->buffer), kStreamBufferSize);
      r->count = 0;
      if (!ok) return rc::kPrintFailed;
    }
    return 0;
  }
  return system_write(r, &c, 1) ? 0u : std::uint32_t{rc::kPrintFailed};
}

std::uint32_t stream_write_bytes(const void* data, std::uint32_t n, File stream) {
  auto text = static_cast<const std::uint8_t*>(data);
  if (n <= 3) {
    // As an immediate string: each byte as the single-byte writer writes it; a failure does not
    // stop the bytes after it.
    std::uint32_t result = 0;
    for (std::uint32_t i = 0; i < n; ++i)
      if (stream_put_byte(text[i], stream)) result = rc::kPrintFailed;
    return result;
  }
  if (stream == kConsole) {
    if (!platform::console_write(text, n)) return rc::kPrintFailed;
    return 0;
  }
  if (stream == kNoFile) return rc::kPrintFailed;
  StreamRecord* r = stream_record(stream);
  if (r->status == ST_WRITE && r->count != 0) {
    if (!system_write(r, bytes(r->buffer), r->count)) {
      r->status = static_cast<std::uint8_t>(rc::kPrintFailed);
      raise_native(rc::kGenericError);
    }
    r->count = 0;
  }
  if (!system_write(r, text, n)) raise_native(rc::kGenericError);
  return 0;
}

std::uint32_t stream_print(Str value, File stream) {
  if (value.empty()) return 0;
  if (value.is_pointer()) return stream_write_bytes(value.hunk_text(), value.length(), stream);
  // Immediate: each character as the single-byte writer writes it; a failure does not stop the
  // characters after it.
  std::uint32_t n = imm_length(value);
  std::uint32_t result = 0;
  for (std::uint32_t i = 0; i < n; ++i)
    if (stream_put_byte(value.imm_char(i), stream)) result = rc::kPrintFailed;
  return result;
}

namespace {
std::uint32_t put_word(std::uint64_t w, unsigned size, File stream) {
  bool lsb_first =
      stream != kConsole && stream != kNoFile && stream_record(stream)->byte_order == 1;
  std::uint32_t result = 0;
  for (unsigned i = 0; i < size; ++i) {
    unsigned shift = lsb_first ? 8 * i : 8 * (size - 1 - i);
    if (stream_put_byte(static_cast<std::uint8_t>(w >> shift), stream)) result = rc::kPrintFailed;
  }
  return result;
}
}  // namespace

std::uint32_t stream_put_word16(std::uint16_t w, File stream) { return put_word(w, 2, stream); }
std::uint32_t stream_put_word32(std::uint32_t w, File stream) { return put_word(w, 4, stream); }
std::uint32_t stream_put_word64(std::uint64_t w, File stream) { return put_word(w, 8, stream); }

std::uint32_t stream_flush(File stream) {
  if (stream == kNoFile || stream == kConsole) return 0;
  StreamRecord* r = stream_record(stream);
  if (r->status == ST_WRITE && r->count != 0) {
    std::int64_t w = platform::file_write(r->handle, bytes(r->buffer), r->count);
    std::uint32_t n = r->count;
    r->count = 0;
    if (w < 0) {
      r->status = static_cast<std::uint8_t>(rc::kPrintFailed);
      return rc::kPrintFailed;
    }
    if (w != static_cast<std::int64_t>(n)) {
      r->status = static_cast<std::uint8_t>(rc::kPrintOverflow);
      return rc::kPrintOverflow;
    }
  }
  platform::file_flush(r->handle);
  return 0;
}

void finish_console_output() {
  if (!platform::console_flush()) raise_native(rc::kPrintFailed);
}

void print_or_raise(Str value, std::int32_t line) {
  if (std::uint32_t r = stream_print(value, kDefaultOutput)) raise_exception(r, Str(), line);
}

void print_bytes_or_raise(const void* data, std::uint32_t n, std::int32_t line) {
  if (std::uint32_t r = stream_write_bytes(data, n, kDefaultOutput))
    raise_exception(r, Str(), line);
}

void print_bytes_padded_apart(const void* data, std::uint32_t n, std::int32_t line) {
  std::size_t free;
  if (std::uint8_t* room = platform::console_room(n + kFixedMoveReach, &free)) {
    copy_in_16_byte_moves(room, static_cast<const std::uint8_t*>(data), n);
    if (platform::console_commit(n)) return;
    // The write of the full buffer failed: the console now refuses every write, so the write
    // below writes nothing and reports the failure.
  }
  print_bytes_or_raise(data, n, line);
}

void print_word_line_apart(const std::uint8_t* prefix, std::uint32_t n, Str word,
                           std::int32_t line) {
  print_word_lines_apart(prefix, n, &word, 1, line);
}

void TwoPartLines::print_two_parts_apart(const std::uint8_t* prefix, std::uint32_t n,
                                         const std::uint8_t* tail, std::uint32_t k,
                                         std::int32_t line) {
  static constexpr std::uint8_t kLineEnd[2] = {'\r', '\n'};
  std::size_t free = 0;
  if (std::uint8_t* out = platform::console_room(std::size_t(n) + k + 2 + kFixedMoveReach, &free)) {
    copy_in_16_byte_moves(out, prefix, n);
    copy_in_16_byte_moves(out + n, tail, k);
    out[n + k] = '\r';
    out[n + k + 1] = '\n';
    if (!platform::console_commit(std::size_t(n) + k + 2))
      raise_exception(rc::kPrintFailed, Str(), line);
    return;
  }
  if (!platform::console_write(prefix, n) || !platform::console_write(tail, k) ||
      !platform::console_write(kLineEnd, 2))
    raise_exception(rc::kPrintFailed, Str(), line);
}

void print_word_lines_apart(const std::uint8_t* prefix, std::uint32_t n, const Str* words,
                            std::uint32_t count, std::int32_t line) {
  static constexpr std::uint8_t kLineEnd[2] = {'\r', '\n'};
  std::uint32_t i = 0;
  while (i < count) {
    // A batch: as many lines as the room takes, committed together. (An ending event that
    // comes before the commit writes the lines committed so far: whole lines either way.)
    const Str first = words[i];
    std::size_t free = 0;
    std::uint8_t* out = nullptr;
    if (has_short_text(first))
      out = platform::console_room(n + short_text_length(first) + 2 + kFixedMoveReach, &free);
    if (!out) {
      std::uint8_t scratch[3];
      std::uint32_t k;
      const std::uint8_t* text = text_of(first, scratch, &k);
      if (!platform::console_write(prefix, n) || !platform::console_write(text, k) ||
          !platform::console_write(kLineEnd, 2))
        raise_exception(rc::kPrintFailed, Str(), line);
      ++i;
      continue;
    }
    const std::uint8_t* const dst = assemble_word_lines(out, free, prefix, n, words, count, i);
    const std::size_t used = static_cast<std::size_t>(dst - out);
    if (!platform::console_commit(used)) raise_exception(rc::kPrintFailed, Str(), line);
  }
}

}  // namespace korva
