// Opening, reading, seeking and closing streams; the file-size query.
//
// Every routine returns a runtime code (0 = success) that the calling method raises, unless it
// says otherwise. A stream record (stream.h) is created by an open routine and freed by a
// successful stream_close. While reading, the record's buffer points at the next unread byte and
// `remaining` counts the bytes after it; when remaining is 0 the buffer points at its start.
//
// The line reader collects a line in one process-wide 6400-byte line buffer (its first byte is
// reserved, so 6399 bytes fit) under g_line_buffer_lock; longer lines spill into a heap area
// that grows 6400 bytes at a time. No line exceeds 2^24 - 1 bytes (runtime code 7).
#pragma once

#include <cstdint>

#include "runtime/io/stream.h"
#include "runtime/platform/locks.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

// Guards the shared line buffer of the text reads; created at start-up.
extern platform::CriticalSection g_line_buffer_lock;

inline constexpr std::uint32_t kLineBufferSize = 6400;

// Opens an existing file for reading; *file is set as soon as the record exists (also when the
// open then fails: the record keeps the failure code as its status). order != 0 selects least
// significant byte first for the word readers.
std::uint32_t stream_open_read(Str path, File* file, std::uint8_t order);
// Write access, always create (truncate); status ST_WRITE.
std::uint32_t stream_open_create(Str path, File* file, std::uint8_t order);
// Read and write, open or create; status ST_UPDATE.
std::uint32_t stream_open_update(Str path, File* file, std::uint8_t order);
// Write access, open or create, positioned at the end; status ST_WRITE.
std::uint32_t stream_open_append(Str path, File* file, std::uint8_t order);

// Writes pending bytes, frees the buffer, closes the handle. On success the record is freed and
// *file becomes 0; on failure the record stays with the code as its status.
std::uint32_t stream_close(File* file);
// *status := the stream's status byte (0 for FILE 0, ST_UPDATE for the console).
void stream_status(File file, std::uint8_t* status);
// Classifies the next unread byte (refilling the buffer when it is empty); returns the status.
std::uint8_t stream_peek(File file);
// Takes one byte.
std::uint32_t stream_get_byte(std::uint8_t* byte, File file);
// Raw words of 2, 4 and 8 bytes in the stream's byte order.
std::uint32_t stream_get_word16(std::uint16_t* word, File file);
std::uint32_t stream_get_word32(std::uint32_t* word, File file);
std::uint32_t stream_get_word64(std::uint64_t* word, File file);
// Releases *line and stores the next line, without its line end (CR, LF, CR LF or LF CR).
std::uint32_t stream_read_line(Str* line, File file);
// The next line of a file stream when it lies whole in the stream's buffer, its line end and
// at least one more byte with it: *text (its `length` bytes, without the line end) stays valid
// until the stream is next read or closed. False, with nothing taken, for any other line (then
// read it with stream_read_line).
bool stream_line_in_place(File file, const std::uint8_t** text, std::uint32_t* length);
// The same for a file stream whose stream_peek has just said ST_DATA or ST_AT_LINE_END (its next
// byte is in the buffer): the look is not taken again.
bool stream_line_in_place_peeked(File file, const std::uint8_t** text, std::uint32_t* length);
// Discards buffered input (flushing a write stream first) and moves to `position`.
std::uint32_t stream_seek(File file, std::int64_t position);

// The size of the file at a NUL-terminated path, or a size class:
//   -1 no path or an unexpected failure; -2 a device name (AUX, COM, PRN, NUL, alone or before a
//   point) of size 0; -4 missing, not accessible, in use without a readable status, or a
//   directory.
inline constexpr std::int64_t kSizeUnknown = -1;
inline constexpr std::int64_t kSizeDevice = -2;
inline constexpr std::int64_t kSizeMissing = -4;
void path_file_size(const char* path, std::int64_t* result);

}  // namespace korva
