// The text reader (KORVA$READ.TEXT), the file-size method and the FILE methods.
//
// TextReader (16 bytes, declared by the caller; a sequence record):
//   0  state    u16   1 = not started (set by the caller); 2 = a line was delivered, more may
//                     follow; 3 = the line delivered was the last; 0 = finished
//   2  first    u8    1 after the first call, 0 after every later one (the caller starts it 0)
//   4  priv     Ptr32 the reader's private record, allocated by the first call
//   8  line     Str   output: the line just delivered, without its line end
//   12 path     Str   input: the file's path, set by the caller before the first call
// Both strings belong to the record: its owner releases them when done with it
// (text_reader_clear).
//
// ReaderPrivate (process heap): the open FILE (0 until the open succeeds), the size from
// KORVA$FILE.SIZE, and the stream status that the reader's catch saw. It is freed when the
// reader finishes (state 0) and when an exception leaves the reader.
//
// Calling protocol: path := the file, line := empty, first := 0, state := 1; call read_text
// while the state is not 0 and use `line`. When done, or on leaving the loop early, the caller
// calls text_reader_clear (an early leave does not close the stream).
#pragma once

#include <cstdint>

#include "runtime/io/stream.h"
#include "runtime/platform/address_space.h"
#include "runtime/strings/string_value.h"

namespace korva {

struct ReaderPrivate {
  File file;
  std::uint32_t pad;
  std::int64_t size;
  std::uint8_t status;
};

struct TextReader {
  std::uint16_t state;
  std::uint8_t first;
  std::uint8_t pad;
  Ptr32<ReaderPrivate> priv;
  Str line;
  Str path;
};
static_assert(sizeof(TextReader) == 16);

// KORVA$READ.TEXT: one line per call (general handler and the system's catch method).
void read_text(TextReader* reader);
// KORVA$CLOSE..READ.TEXT: closes the stream unless it is at its end; the state is unchanged.
// Always 0. A finished reader is the fault "The iterator is not active.".
std::uint8_t close_read_text(TextReader* reader);
// The caller's cleanup: frees the private record (if any), releases the line and the path, and
// sets every field to 0.
void text_reader_clear(TextReader* reader);

// KORVA$FILE.SIZE (safe): the size of the file at `path`, or a size class (stream_read.h).
std::int64_t file_size(Str path);

// The FILE methods.
File new_file();                          // KORVA$NEW..FILE: 0
void close_file(File& file);              // KORVA$CLOSE..FILE: closes and sets it to 0
void drain_file(File file);               // KORVA$DRAIN..FILE: closes; the caller's word stays
void empty_file(File& file);              // KORVA$EMPTY..FILE: drains, then 0
void move_file(File& source, File& target);  // KORVA$MOVE..FILE
void free_file(Addr cell);                // KORVA$FREE..FILE: drains *cell, frees the cell
std::uint8_t status_file(File file);      // KORVA$STATUS..FILE (safe): the status byte

}  // namespace korva
