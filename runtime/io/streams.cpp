// Stream opening, the buffered byte reader, the line reader, seek, close and the size query.
//
// Reading invariants of a stream record:
//   - remaining > 0: buffer = start + (count - remaining) is the next unread byte;
//   - remaining == 0: buffer = start. Every system read goes to the start of the buffer.
//   - After a byte is taken from the buffer and none is left, the buffer is refilled at once, so
//     the status always tells whether another byte follows (ST_AT_END after the last one). One
//     exception: a line end that is the last byte read so far, on an input whose next read may
//     wait (a pipe, a terminal), delivers its line at once; the refill is left to the next peek
//     (status ST_DATA: more may follow), and pending_end keeps the line end so that a LF after
//     CR or CR after LF arriving first in that read completes it. The lines are the same for
//     every way the input is split into reads.
//   - Before every system read, the console writes out its complete lines if that read may wait
//     (console_before_read), so that the answers to the input so far are seen first.
// The line reader works on whole runs of the buffer instead of byte by byte; it makes the same
// system reads at the same moments as taking the bytes one at a time would.
#include <cstring>
#include <string>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/io/stream.h"
#include "runtime/io/stream_read.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "runtime/platform/heap.h"
#include "runtime/platform/locks.h"
#include "runtime/platform/machine.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"

namespace korva {

platform::CriticalSection g_line_buffer_lock;

namespace {

using platform::FileHandle;
using platform::kInvalidHandle;

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

inline bool is_line_end(std::uint8_t c) { return c <= CR && (c == CR || c == LF); }

// Index of the first CR or LF in p[0..n), or n. Eight bytes at a time: the bytes of a word that
// equal LF or CR are marked by the zero-byte test of the word xor each; the test's lowest mark
// is exact (marks above a true one may be false), so it gives the first line end at once.
// Where the processor compares sixteen bytes at once (machine.h), sixteen at a time first.
inline std::uint32_t find_line_end(const std::uint8_t* p, std::uint32_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  std::uint32_t k = 0;
  if constexpr (platform::kSixteenByteCompare) {
    for (; k + 16 <= n; k += 16) {
      const std::uint32_t marks = platform::bytes_equal_either16(p + k, LF, CR);
      if (marks != 0) return k + static_cast<std::uint32_t>(__builtin_ctz(marks));
    }
  }
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + k, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap64(w);  // the first byte in the lowest bits
#endif
    const std::uint64_t lf = w ^ (kOnes * LF), cr = w ^ (kOnes * CR);
    const std::uint64_t marks = ((lf - kOnes) & ~lf & kHigh) | ((cr - kOnes) & ~cr & kHigh);
    if (marks != 0) return k + static_cast<std::uint32_t>(__builtin_ctzll(marks)) / 8;
  }
  while (k < n && !is_line_end(p[k])) ++k;
  return k;
}
inline std::uint8_t classify(std::uint8_t c) { return is_line_end(c) ? ST_AT_LINE_END : ST_DATA; }

inline Addr buffer_start(const StreamRecord* r) {
  return r->remaining ? r->buffer - (r->count - r->remaining) : r->buffer;
}

// A system path made by the path conversion, given back when it goes out of scope.
class SystemPath {
 public:
  explicit SystemPath(Str path) : path_(path), buffer_(korva_run::system_path(path)) {}
  ~SystemPath() { korva_run::free_system_path(path_, buffer_); }
  SystemPath(const SystemPath&) = delete;
  SystemPath& operator=(const SystemPath&) = delete;
  const char* c_str() const { return buffer_ ? reinterpret_cast<const char*>(bytes(buffer_)) : ""; }

 private:
  Str path_;
  Addr buffer_;
};

// One system read into the start of the buffer (the refill step of the peek).
std::uint8_t refill(StreamRecord* r) {
  Addr start = buffer_start(r);
  r->buffer = start;
  r->remaining = 0;
  for (;;) {
    platform::console_before_read(r->handle);
    std::int64_t n = platform::file_read(r->handle, bytes(start), kStreamBufferSize);
    const std::uint8_t pair = r->pending_end == CR ? LF : CR;
    const bool completes = r->pending_end != 0 && n > 0 && *bytes(start) == pair;
    r->pending_end = 0;
    if (completes && n == 1) continue;  // the rest of the last line end, and nothing more yet
    if (n > 0) {
      const std::uint16_t skip = completes ? 1 : 0;
      r->count = static_cast<std::uint16_t>(n);
      r->remaining = static_cast<std::uint16_t>(n - skip);
      r->buffer = start + skip;
      r->status = classify(*bytes(r->buffer));
    } else if (n == 0) {
      r->status = ST_AT_END;
    } else {
      std::uint32_t e = platform::last_error();
      if (e != platform::kErrHandleEof && e != platform::kErrBrokenPipe)
        raise_native(rc::kGenericError);
      r->status = ST_AT_END;
    }
    return r->status;
  }
}

// Leaves the line just read at its line end without reading on: the buffer is used up and the
// next read may wait (see the invariants). `end` is the line end still open to its pair, or 0.
void defer_refill(StreamRecord* r, std::uint8_t end) {
  r->buffer = buffer_start(r);
  r->remaining = 0;
  r->pending_end = end;
  r->status = ST_DATA;
}

// Takes k buffered bytes (k <= remaining); refills when none is left.
inline void consume(StreamRecord* r, std::uint32_t k) {
  r->remaining = static_cast<std::uint16_t>(r->remaining - k);
  if (r->remaining == 0) {
    r->buffer = r->buffer - (r->count - k);  // back to the start
    refill(r);
  } else {
    r->buffer += k;
  }
}

enum class Kind { Read, Create, Update, Append };

// The code an open failure gives for the platform's last error.
std::uint32_t open_failure_code(Kind kind, std::uint32_t e) {
  switch (e) {
    case platform::kErrAccessDenied: return rc::kOpenNotPermitted;
    case platform::kErrPathNotFound: return rc::kOpenNoPath;
    case platform::kErrSharingViolation: return rc::kOpenInUse;
    case platform::kErrFileNotFound:
      if (kind != Kind::Create) return rc::kOpenNotExist;
      break;
    default: break;
  }
  return kind == Kind::Create ? rc::kOpenNotPermitted : rc::kOpenNoPath;
}

// The directory part of a converted path: up to the last '\' or '/' that does not follow a
// colon; empty when there is none.
std::string parent_of(const char* p) {
  std::size_t n = std::strlen(p);
  for (std::size_t i = n; i-- > 1;)
    if ((p[i] == '\\' || p[i] == '/') && p[i - 1] != ':') return std::string(p, i);
  return std::string();
}

std::uint32_t open_stream(Str path, File* file, std::uint8_t order, Kind kind) {
  if (path.empty()) raise_native(rc::kOpenNotExist);
  Addr rec = platform::heap_allocate(sizeof(StreamRecord));
  if (!rec) raise_native(rc::kOpenNotExist, path);
  *file = rec;
  StreamRecord* r = stream_record(rec);
  std::memset(r, 0, sizeof *r);
  r->handle = kInvalidHandle;

  FileHandle h;
  {
    SystemPath sys(path);
    platform::OpenMode mode = kind == Kind::Read     ? platform::OpenMode::Read
                              : kind == Kind::Create ? platform::OpenMode::Create
                              : kind == Kind::Update ? platform::OpenMode::Update
                                                     : platform::OpenMode::Append;
    h = platform::file_open(sys.c_str(), mode);
    if (h == kInvalidHandle && kind == Kind::Create &&
        platform::last_error() == platform::kErrPathNotFound) {
      // A missing parent directory is created and the open tried once more.
      std::string dir = parent_of(sys.c_str());
      if (!dir.empty()) {
        if (!platform::directory_create(dir.c_str())) raise_native(rc::kOpenNotExist, path);
        h = platform::file_open(sys.c_str(), platform::OpenMode::Create);
      }
    }
  }
  if (h == kInvalidHandle) {
    std::uint32_t code = open_failure_code(kind, platform::last_error());
    r->buffer = 0;
    r->remaining = 0;
    r->status = static_cast<std::uint8_t>(code);
    return code;
  }
  if (kind != Kind::Append) platform::file_seek(h, 0);
  Addr buffer = platform::heap_allocate(kStreamBufferSize);
  if (!buffer) {
    platform::file_close(h);
    platform::heap_free(rec);
    *file = 0;
    raise_native(rc::kOpenNotExist, path);
  }
  r->buffer = buffer;
  r->byte_order = order ? 1 : 0;
  r->count = 0;
  r->remaining = 0;
  r->handle = h;
  switch (kind) {
    case Kind::Read:
      r->status = ST_DATA;
      r->status = stream_peek(rec);
      break;
    case Kind::Update: r->status = ST_UPDATE; break;
    case Kind::Create:
    case Kind::Append: r->status = ST_WRITE; break;
  }
  return 0;
}

// ---- the line buffer ----------------------------------------------------------------------------

Addr g_line_buffer = 0;

class LineBufferLock {
 public:
  LineBufferLock() { platform::lock_enter(&g_line_buffer_lock); }
  ~LineBufferLock() { platform::lock_leave(&g_line_buffer_lock); }
  LineBufferLock(const LineBufferLock&) = delete;
  LineBufferLock& operator=(const LineBufferLock&) = delete;
};

// A line being collected: bytes at line buffer [1 .. next) while nothing has spilled, else the
// spill area's `spilled` bytes (its byte 0 is the line buffer's reserved byte) followed by line
// buffer [0 .. next). The spill area's storage grows geometrically; its size in the line's
// terms (`spilled`) grows by 6400 bytes per spill. It is freed on every way out.
class LineCollector {
 public:
  LineCollector() : lb_(bytes(g_line_buffer)) {}
  ~LineCollector() {
    platform::heap_free(spill_);
    string_release(whole_);  // a line left by a failed read
  }
  LineCollector(const LineCollector&) = delete;
  LineCollector& operator=(const LineCollector&) = delete;

  std::uint64_t length() const { return spilled_ ? spilled_ - 1 + next_ : next_ - 1; }

  void append(const std::uint8_t* p, std::uint32_t k) {
    if (length() + k > kMaxStringLength) too_long();
    while (k > 0) {
      if (next_ == kLineBufferSize) spill();
      std::uint32_t c = kLineBufferSize - next_;
      if (c > k) c = k;
      std::memcpy(lb_ + next_, p, c);
      next_ += c;
      p += c;
      k -= c;
    }
  }

  // Appends one byte (the console path, which counts 6399 bytes at most).
  bool append_console(std::uint8_t c) {
    if (next_ == kLineBufferSize) return false;
    lb_[next_++] = c;
    return true;
  }

  // A line that lies whole in the stream's buffer becomes its string at once, without the
  // copy into the line buffer (nothing was appended before it).
  bool empty() const { return next_ == 1 && spilled_ == 0 && whole_.w == 0; }
  void take_whole(const std::uint8_t* p, std::uint32_t k) { whole_ = korva_run::make_string(p, k); }

  Str build() {
    if (whole_.w != 0) {
      const Str out = whole_;
      whole_ = Str();
      return out;
    }
    std::uint32_t n = static_cast<std::uint32_t>(length());
    if (n == 0) return Str();
    if (spilled_ == 0 && n <= 3) return make_immediate(lb_ + 1, n);
    Str out;
    korva_run::new_copy_hunk(next_ - 1, g_line_buffer, spilled_, spill_, &out);
    return out;
  }

 private:
  [[noreturn]] void too_long() {
    platform::heap_free(spill_);
    spill_ = 0;
    raise_native(rc::kInputTooLong);
  }

  void spill() {
    std::uint32_t need = spilled_ + kLineBufferSize;
    if (need > capacity_) {
      std::uint32_t cap = capacity_ ? capacity_ * 2 : 4 * kLineBufferSize;
      if (cap < need) cap = need;
      Addr grown = platform::heap_reallocate(spill_, cap);
      if (!grown) too_long();
      spill_ = grown;
      capacity_ = cap;
    }
    std::memcpy(bytes(spill_ + spilled_), lb_, kLineBufferSize);
    spilled_ = need;
    next_ = 0;
  }

  std::uint8_t* lb_;
  std::uint32_t next_ = 1;
  std::uint32_t spilled_ = 0;
  std::uint32_t capacity_ = 0;
  Addr spill_ = 0;
  Str whole_;
};

// The file-stream part of the line reader. Returns the code of a failed read (22), else 0.
std::uint32_t read_file_line(File file, LineCollector& line) {
  StreamRecord* r = stream_record(file);
  std::uint8_t st = stream_peek(file);
  if (st == ST_AT_END || st == ST_PAST_END) return 0;

  if (st == ST_WRITE) return rc::kInputFailed;  // a write stream has nothing to read
  if (r->remaining == 0) {
    // An update stream: nothing is read ahead, so the bytes are taken one at a time.
    for (;;) {
      std::uint8_t c;
      if (std::uint32_t code = stream_get_byte(&c, file)) return code;
      if (r->status == ST_PAST_END || (r->status == ST_AT_END && r->count == 0)) return 0;
      if (is_line_end(c)) {
        if (r->remaining && bytes(r->buffer)[0] == (c == CR ? LF : CR)) stream_get_byte(&c, file);
        break;
      }
      line.append(&c, 1);
    }
    stream_peek(file);
    return 0;
  }

  for (;;) {
    const std::uint8_t* p = bytes(r->buffer);
    std::uint32_t n = r->remaining;
    std::uint32_t k = find_line_end(p, n);
    if (k < n && k != 0 && line.empty())
      line.take_whole(p, k);
    else
      line.append(p, k);
    if (k == n) {
      consume(r, n);                         // refills
      if (r->status == ST_AT_END) return 0;  // the last line had no line end
      continue;
    }
    std::uint8_t end = p[k];
    if (k + 1 == n && platform::input_may_wait(r->handle)) {
      defer_refill(r, end);
      return 0;
    }
    consume(r, k + 1);
    if (r->status == ST_AT_END) return 0;
    // CR LF and LF CR are one line end.
    if (bytes(r->buffer)[0] == (end == CR ? LF : CR)) {
      if (r->remaining == 1 && platform::input_may_wait(r->handle)) {
        defer_refill(r, 0);
        return 0;
      }
      consume(r, 1);
      if (r->status == ST_AT_END) return 0;
    }
    r->status = classify(*bytes(r->buffer));
    return 0;
  }
}

}  // namespace

// ---- open and close -----------------------------------------------------------------------------

std::uint32_t stream_open_read(Str path, File* file, std::uint8_t order) {
  return open_stream(path, file, order, Kind::Read);
}
std::uint32_t stream_open_create(Str path, File* file, std::uint8_t order) {
  return open_stream(path, file, order, Kind::Create);
}
std::uint32_t stream_open_update(Str path, File* file, std::uint8_t order) {
  return open_stream(path, file, order, Kind::Update);
}
std::uint32_t stream_open_append(Str path, File* file, std::uint8_t order) {
  return open_stream(path, file, order, Kind::Append);
}

std::uint32_t stream_close(File* file) {
  File f = *file;
  if (f == kNoFile || f == kConsole) return 0;
  StreamRecord* r = stream_record(f);
  std::uint32_t code = 0;
  if (r->status == ST_WRITE && r->count != 0) {
    std::int64_t w = platform::file_write(r->handle, bytes(r->buffer), r->count);
    if (w < 0)
      code = rc::kPrintFailed;
    else if (w != r->count)
      code = rc::kPrintOverflow;
    r->count = 0;
  }
  if (r->buffer) {
    platform::heap_free(buffer_start(r));
    r->buffer = 0;
    r->remaining = 0;
    r->count = 0;
  }
  if (r->handle != kInvalidHandle) {
    if (!platform::file_close(r->handle) && code == 0) code = rc::kPrintFailed;
    r->handle = kInvalidHandle;
  }
  if (code) {
    r->status = static_cast<std::uint8_t>(code);
    return code;
  }
  platform::heap_free(f);
  *file = kNoFile;
  return 0;
}

// ---- reading ------------------------------------------------------------------------------------

void stream_status(File file, std::uint8_t* status) {
  if (file == kNoFile)
    *status = 0;
  else if (file == kConsole)
    *status = ST_UPDATE;
  else
    *status = stream_record(file)->status;
}

std::uint8_t stream_peek(File file) {
  if (file == kNoFile) return 0;
  if (file == kConsole) return ST_UPDATE;
  StreamRecord* r = stream_record(file);
  if (r->status == ST_WRITE || r->status == ST_UPDATE) return r->status;
  if (r->remaining) return r->status = classify(*bytes(r->buffer));
  return refill(r);
}

std::uint32_t stream_get_byte(std::uint8_t* byte, File file) {
  if (file == kNoFile) {
    *byte = 0;
    return rc::kInputFailed;
  }
  if (file == kConsole) {
    platform::console_get_byte(byte);
    return 0;
  }
  StreamRecord* r = stream_record(file);
  if (r->status == ST_WRITE) return rc::kInputFailed;  // its buffer holds bytes to be written
  if (r->status == ST_AT_END) {
    r->status = ST_PAST_END;
    *byte = 12;
    return 0;
  }
  if (r->remaining) {
    *byte = *bytes(r->buffer);
    r->remaining--;
    if (r->remaining == 0)
      r->buffer = r->buffer - (r->count - 1);
    else
      r->buffer++;
    stream_peek(file);
    return 0;
  }
  if (r->pending_end != 0) {
    refill(r);  // a deferred refill, which completes the line end
    return stream_get_byte(byte, file);
  }
  Addr start = r->buffer;
  if (r->buffer) platform::console_before_read(r->handle);
  std::int64_t n = r->buffer ? platform::file_read(r->handle, bytes(start), kStreamBufferSize) : -1;
  if (n > 0) {
    *byte = *bytes(start);
    r->count = static_cast<std::uint16_t>(n);
    r->remaining = static_cast<std::uint16_t>(n - 1);
    r->buffer = r->remaining ? start + 1 : start;
    return 0;
  }
  std::uint32_t e = n < 0 ? platform::last_error() : 0;
  if (n == 0 || e == platform::kErrHandleEof || e == platform::kErrBrokenPipe) {
    r->status = ST_AT_END;
    *byte = 11;
    r->count = 0;
    r->remaining = 0;
    return 0;
  }
  r->status = static_cast<std::uint8_t>(rc::kInputFailed);
  return rc::kInputFailed;
}

namespace {
template <class W>
std::uint32_t get_word(W* word, File file) {
  bool lsb_first = file != kNoFile && file != kConsole && stream_record(file)->byte_order == 1;
  W w = 0;
  for (unsigned i = 0; i < sizeof(W); ++i) {
    std::uint8_t b;
    if (std::uint32_t code = stream_get_byte(&b, file)) return code;
    if (lsb_first)
      w |= static_cast<W>(static_cast<W>(b) << (8 * i));
    else
      w = static_cast<W>((w << 8) | b);
  }
  *word = w;
  return 0;
}
}  // namespace

std::uint32_t stream_get_word16(std::uint16_t* word, File file) { return get_word(word, file); }
std::uint32_t stream_get_word32(std::uint32_t* word, File file) { return get_word(word, file); }
std::uint32_t stream_get_word64(std::uint64_t* word, File file) { return get_word(word, file); }

std::uint32_t stream_read_line(Str* line, File file) {
  if (file == kNoFile) return rc::kInputFailed;
  string_release(*line);
  *line = Str();
  LineBufferLock lock;
  if (!g_line_buffer) g_line_buffer = space::static_allocate(kLineBufferSize, 16);
  LineCollector collected;
  std::uint32_t code = 0;
  if (file == kConsole) {
    // Standard input: the line ends at CR (an LF is an ordinary byte) or where the input ends.
    std::uint8_t c;
    while (platform::console_get_byte(&c) && c != CR)
      if (!collected.append_console(c)) raise_native(rc::kInputTooLong);
  } else {
    code = read_file_line(file, collected);
  }
  *line = collected.build();
  return code;
}

// The fast case of read_file_line without the copy: a line whose end, and the second byte of a
// two-byte end, lie in the buffer with at least one byte after them, so that taking them reads
// nothing and the text stays where it is.
bool stream_line_in_place(File file, const std::uint8_t** text, std::uint32_t* length) {
  if (file == kNoFile || file == kConsole) return false;
  StreamRecord* r = stream_record(file);
  const std::uint8_t st = stream_peek(file);
  if (st == ST_AT_END || st == ST_PAST_END || st == ST_WRITE || r->remaining == 0) return false;
  return stream_line_in_place_peeked(file, text, length);
}

bool stream_line_in_place_peeked(File file, const std::uint8_t** text, std::uint32_t* length) {
  StreamRecord* r = stream_record(file);
  const std::uint8_t* p = bytes(r->buffer);
  const std::uint32_t n = r->remaining;
  const std::uint32_t k = find_line_end(p, n);
  if (k == 0 || k + 1 >= n) return false;
  const std::uint32_t taken = k + (p[k + 1] == (p[k] == CR ? LF : CR) ? 2 : 1);
  if (taken >= n) return false;
  *text = p;
  *length = k;
  r->remaining = static_cast<std::uint16_t>(n - taken);
  r->buffer += taken;
  r->status = classify(p[taken]);
  return true;
}

std::uint32_t stream_seek(File file, std::int64_t position) {
  if (file == kNoFile || file == kConsole) raise_native(rc::kSeekException);
  StreamRecord* r = stream_record(file);
  if (r->status == ST_WRITE || r->status == ST_UPDATE) {
    if (std::uint32_t code = stream_flush(file)) return code;
  }
  if (r->buffer) r->buffer = buffer_start(r);
  r->remaining = 0;
  if (!platform::file_seek(r->handle, position)) raise_native(rc::kSeekException);
  if (r->status == ST_AT_END || r->status == ST_PAST_END) {
    r->status = 0;
    r->status = stream_peek(file);
  }
  return 0;
}

// ---- the size query -----------------------------------------------------------------------------

namespace {
bool is_device_name(const char* p) {
  static const char* const kDevices[] = {"AUX", "COM", "PRN", "NUL"};
  if (std::strlen(p) < 3 || (p[3] != 0 && p[3] != '.')) return false;
  for (const char* d : kDevices) {
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      char c = p[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != d[i]) same = false;
    }
    if (same) return true;
  }
  return false;
}
}  // namespace

void path_file_size(const char* path, std::int64_t* result) {
  *result = kSizeUnknown;
  if (!path || !*path) return;
  // A path that is neither a regular file nor a directory (a FIFO, a pipe, a device) is only
  // looked at, never opened: opening and closing a FIFO here would lose what its writer sends
  // to that open, and the reader's own open would then wait for a writer that never comes.
  platform::FileStatus st;
  if (platform::file_status(path, &st) && !st.is_directory && !st.is_regular) {
    *result = st.is_null_device ? 0 : 1;  // as file_size reports such a stream once open
    if (*result == 0 && is_device_name(path)) *result = kSizeDevice;
    return;
  }
  FileHandle h = platform::file_open(path, platform::OpenMode::Inspect);
  if (h != kInvalidHandle) {
    std::int64_t size = platform::file_size(h);
    if (size >= 0) *result = size;
    if (!platform::file_close(h)) raise_native(rc::kFileSizeSystemError);
    if (size == 0 && is_device_name(path)) *result = kSizeDevice;
    return;
  }
  std::uint32_t e = platform::last_error();
  if (e == platform::kErrAccessDenied || e == platform::kErrFileNotFound ||
      e == platform::kErrSharingViolation) {
    *result = kSizeMissing;
    if (platform::file_status(path, &st) && !st.is_directory) *result = st.size;
  }
}

}  // namespace korva
