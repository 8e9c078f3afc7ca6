// The text reader (KORVA$READ.TEXT), the file-size method and the FILE methods.
//
// TextReader (16 bytes, declared by the caller; a sequence record, containers/sequence.h):
//   0  head.state          u16  1 = not started (set by the caller); 2 = a line was delivered,
//                               more may follow; 3 = the line delivered was the last; 0 = finished
//   2  head.first          u8   1 after the first call, 0 after every later one
//   4  head.private_record Addr the reader's ReaderPrivate, allocated by the first call
//   8  line     Str   output: the line just delivered, without its line end
//   12 path     Str   input: the file's path, set by the caller before the first call
// Both strings belong to the record: its owner releases them when done with it
// (text_reader_clear).
//
// ReaderPrivate (process heap): the open FILE (0 until the open succeeds), the size from
// KORVA$FILE.SIZE, and the stream status that the reader's catch saw. It is freed when the
// reader finishes (state 0) and when an exception leaves the reader.
//
// Calling protocol: path := the file, line := empty, sequence_start(head); call read_text while
// head.state is not 0 and use `line`. When done, or on leaving the loop early, the caller
// releases the record with text_reader_clear (or holds a TextReaderCleanup), or holds a
// SequenceCleanup(reader, {&reader.line, &reader.path}) (an early leave does not close the
// stream).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/containers/sequence.h"
#include "runtime/io/stream.h"
#include "runtime/platform/address_space.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

struct ReaderPrivate {
  File file;
  std::uint32_t pad;
  std::int64_t size;
  std::uint8_t status;
};

struct TextReader {
  SequenceHead head;
  Str line;
  Str path;

  ReaderPrivate* priv() const {
    return head.private_record ? sequence_private<ReaderPrivate>(head) : nullptr;
  }
};
static_assert(sizeof(TextReader) == 16);
static_assert(offsetof(TextReader, line) == 8 && offsetof(TextReader, path) == 12);

// KORVA$READ.TEXT: one line per call (general handler and the system's catch method).
void read_text(TextReader* reader);

// The line just delivered by read_text's in-place form: its bytes and length.
struct LineView {
  const std::uint8_t* text;
  std::uint32_t length;
  std::uint8_t scratch[3];  // the text of a line held as an immediate string
};
// KORVA$READ.TEXT that leaves a line where it lies in the stream's buffer when it can (`line`
// then holds nothing) and gives every line delivered in *view, valid until the next call or
// the record's clearing. Otherwise the same method, states, faults and closing.
void read_text(TextReader* reader, LineView* view);
// KORVA$CLOSE..READ.TEXT: closes the stream unless it is at its end; the state is unchanged.
// Always 0. A finished reader is the fault "The iterator is not active.".
std::uint8_t close_read_text(TextReader* reader);
// The caller's cleanup: frees the private record (if any), releases the line and the path, and
// sets every field to 0.
void text_reader_clear(TextReader* reader);

// Clears the reader with text_reader_clear when the scope that holds it ends, however it ends.
struct TextReaderCleanup {
  TextReader& reader;
  ~TextReaderCleanup() { text_reader_clear(&reader); }
};

// KORVA$FILE.SIZE (safe): the size of the file at `path`, or a size class (stream_read.h).
std::int64_t file_size(Str path);

// The FILE methods.
File new_file();                             // KORVA$NEW..FILE: 0
void close_file(File& file);                 // KORVA$CLOSE..FILE: closes and sets it to 0
void drain_file(File file);                  // KORVA$DRAIN..FILE: closes; the caller's word stays
void empty_file(File& file);                 // KORVA$EMPTY..FILE: drains, then 0
void move_file(File& source, File& target);  // KORVA$MOVE..FILE
void free_file(Addr cell);                   // KORVA$FREE..FILE: drains *cell, frees the cell
std::uint8_t status_file(File file);         // KORVA$STATUS..FILE (safe): the status byte

}  // namespace korva
