// The text reader sequence, its catch, the file-size method and the FILE methods.
//
// KORVA$READ.TEXT opens its file in the first call (after asking its size: a negative size is
// "A file was not found to read."; a file that turns out to hold nothing has no lines, whatever
// its size said: files of /proc and /sys say 0 and hold lines; a file of size 0 that cannot be
// opened has none either), delivers one line per call and
// closes the stream in the call that delivers the last line, or, when that line was delivered
// as soon as its line end arrived, in the next call, which finds the end and delivers none. When an
// error leaves it, its catch replaces the error by the fault "An error occured reading text." once
// a stream exists (its status is then nonzero); the private record is freed on that way out and
// when the reader finishes.
#include "runtime/io/text_reader.h"

#include <cstring>

#include "runtime/containers/sequence.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream_read.h"
#include "runtime/platform/heap.h"
#include "runtime/core/strings/string_ops.h"

namespace korva {

namespace {

constinit MethodDescriptor kReadText{"KORVA$READ.TEXT", 1, kGeneralHandler | kCatchMethod};
constinit MethodDescriptor kCloseReadText{"KORVA$CLOSE..READ.TEXT", 2};
constinit MethodDescriptor kFileSize{"KORVA$FILE.SIZE", 3, kSafeMethod};
constinit MethodDescriptor kNewFile{"KORVA$NEW..FILE", 1};
constinit MethodDescriptor kCloseFile{"KORVA$CLOSE..FILE", 1};
constinit MethodDescriptor kDrainFile{"KORVA$DRAIN..FILE", 1};
constinit MethodDescriptor kEmptyFile{"KORVA$EMPTY..FILE", 1};
constinit MethodDescriptor kMoveFile{"KORVA$MOVE..FILE", 2};
constinit MethodDescriptor kFreeFile{"KORVA$FREE..FILE", 1};
constinit MethodDescriptor kStatusFile{"KORVA$STATUS..FILE", 2, kSafeMethod};

// Source lines of the reader's raises.
constexpr std::int32_t kLineNotFound = 50;
constexpr std::int32_t kLineOpen = 37;
constexpr std::int32_t kLineFirstRead = 38;
constexpr std::int32_t kLineLaterRead = 43;
constexpr std::int32_t kLineCatch = 56;
constexpr std::int32_t kLineReadingText = 67;
constexpr std::int32_t kLineTooOften = 70;
constexpr std::int32_t kLineCloseFile = 14;
constexpr std::int32_t kLineDrainFile = 15;

// A line left in place (stream_line_in_place said so): the record's line is let go, and the
// stream is not at its end (bytes follow the line in the buffer), so it stays open.
inline void delivered_in_place(TextReader* r) {
  if (r->line.is_pointer()) string_release(r->line);
  r->line = Str();
  r->head.state = 2;
}

// Reads the next line into the record (the view, if given, then shows it there) and sets the
// state by the stream's status.
void deliver_read_line(TextReader* r, ReaderPrivate* p, std::int32_t line, LineView* view) {
  if (std::uint32_t code = stream_read_line(&r->line, p->file)) raise_exception(code, Str(), line);
  if (view) view->text = text_of(r->line, view->scratch, &view->length);
  std::uint8_t st;
  stream_status(p->file, &st);
  if (st == ST_AT_END || st == ST_PAST_END) {
    close_file(p->file);
    r->head.state = 3;
  } else {
    r->head.state = 2;
  }
}

// Reads the next line into the record (or, given a view, leaves it in place where it can) and
// sets the state by the stream's status.
void deliver_line(TextReader* r, ReaderPrivate* p, std::int32_t line, LineView* view) {
  if (view && stream_line_in_place(p->file, &view->text, &view->length)) {
    delivered_in_place(r);
    return;
  }
  deliver_read_line(r, p, line, view);
}

}  // namespace

void read_text(TextReader* r) { read_text(r, nullptr); }

void read_text(TextReader* r, LineView* view) {
  MethodFrame frame(kReadText);
  guarded(
      frame,
      [&] {
        switch (r->head.state) {
          case 1: {
            ReaderPrivate* p = sequence_open<ReaderPrivate>(r->head);
            string_release(r->line);
            r->line = Str();
            p->size = file_size(r->path);
            if (p->size < 0)
              raise_exception(msg::error(msg::P::FileNotFoundToRead), r->path, kLineNotFound);
            if (std::uint32_t code = stream_open_read(r->path, &p->file, 0)) {
              // A file that says it is empty and cannot be opened (one without read permission)
              // has no lines, as an empty file has; only a size-0 file that opens is read on.
              if (p->size == 0) {
                stream_close(&p->file);
                sequence_finish(r->head);
                return;
              }
              raise_exception(code, Str(), kLineOpen);
            }
            // A stream that holds nothing has no lines, like an empty file. (The peek reads
            // again when the open's read-ahead found the end, as the line reader would.)
            if (stream_peek(p->file) == ST_AT_END) {
              close_file(p->file);
              sequence_finish(r->head);
              return;
            }
            deliver_line(r, p, kLineFirstRead, view);
            return;
          }
          case 2: {
            r->head.first = 0;
            ReaderPrivate* p = r->priv();
            // A line that ended with the last byte read so far was delivered at once; whether
            // another follows is known only now.
            const std::uint8_t st = stream_peek(p->file);
            if (st == ST_AT_END) {
              close_file(p->file);
              sequence_finish(r->head);
              return;
            }
            // The next byte is in the buffer: a line whose end lies there too is handed over
            // where it lies without a second look at that byte.
            if (view && (st == ST_DATA || st == ST_AT_LINE_END) &&
                stream_line_in_place_peeked(p->file, &view->text, &view->length)) {
              delivered_in_place(r);
              return;
            }
            deliver_line(r, p, kLineLaterRead, view);
            return;
          }
          case 3:
            r->head.first = 0;
            sequence_finish(r->head);
            return;
          default: sequence_called_too_often(kLineTooOften);
        }
      },
      [&] {
        if (current_fault_flag() == 0) {
          enter_catch(kLineCatch);
          std::uint8_t st = 0;
          if (ReaderPrivate* p = r->priv()) {
            stream_status(p->file, &st);
            p->status = st;
          }
          if (st != 0)
            raise_exception(msg::fault(msg::P::ErrorReadingText), r->path, kLineReadingText);
        }
        sequence_drop_private(r->head);
      });
}

std::uint8_t close_read_text(TextReader* r) {
  MethodFrame frame(kCloseReadText);
  if (r->head.state == 0)
    raise_exception(msg::fault(msg::P::IteratorNotActive), Str(), kNoSourceLine);
  if (ReaderPrivate* p = r->priv()) {
    std::uint8_t st;
    stream_status(p->file, &st);
    if (st != ST_AT_END) close_file(p->file);
  }
  return 0;
}

void text_reader_clear(TextReader* r) { sequence_abandon(*r, {&r->line, &r->path}); }

std::int64_t file_size(Str path) {
  MethodFrame frame(kFileSize);
  Addr buffer = 0;
  return guarded(
      frame,
      [&] {
        std::uint32_t n = path.length();
        buffer = platform::heap_allocate(n + 1);
        if (!buffer) raise_out_of_memory();
        std::memset(host(buffer), 0, n + 1);
        string_to_c(path, bytes(buffer));
        std::int64_t result;
        path_file_size(reinterpret_cast<const char*>(bytes(buffer)), &result);
        platform::heap_free(buffer);
        buffer = 0;
        return result;
      },
      [&] {
        platform::heap_free(buffer);
        buffer = 0;
        safe_check();
      });
}

// ---- FILE methods ------------------------------------------------------------------------------

File new_file() {
  MethodFrame frame(kNewFile);
  return kNoFile;
}

void close_file(File& file) {
  MethodFrame frame(kCloseFile);
  if (std::uint32_t code = stream_close(&file)) raise_exception(code, Str(), kLineCloseFile);
}

void drain_file(File file) {
  MethodFrame frame(kDrainFile);
  File f = file;
  if (std::uint32_t code = stream_close(&f)) raise_exception(code, Str(), kLineDrainFile);
}

void empty_file(File& file) {
  MethodFrame frame(kEmptyFile);
  drain_file(file);
  file = kNoFile;
}

void move_file(File& source, File& target) {
  MethodFrame frame(kMoveFile);
  drain_file(target);
  target = source;
  source = kNoFile;
}

void free_file(Addr cell) {
  MethodFrame frame(kFreeFile);
  drain_file(load32(cell));
  platform::heap_free(cell);
}

std::uint8_t status_file(File file) {
  MethodFrame frame(kStatusFile);
  return guarded(
      frame,
      [&] {
        std::uint8_t st;
        stream_status(file, &st);
        return st;
      },
      [] { safe_check(); });
}

}  // namespace korva
