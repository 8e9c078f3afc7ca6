// The platform's file services, with the semantics the runtime was written for.
//
// Paths arrive with '\' separators (the runtime's path conversion); they are mapped to '/'
// before POSIX sees them. Failures report the original platform's error numbers
// (kErr* below), kept per thread as "the last system error". A directory refuses to open for
// reading with kErrAccessDenied. Sizes and positions are 64-bit. A write is retried inside the
// layer after a short write, so one write writes everything or fails.
#pragma once

#include <cstdint>

namespace korva::platform {

using FileHandle = std::int32_t;
inline constexpr FileHandle kInvalidHandle = -1;

inline constexpr std::uint32_t kErrFileNotFound = 2;
inline constexpr std::uint32_t kErrPathNotFound = 3;
inline constexpr std::uint32_t kErrAccessDenied = 5;
inline constexpr std::uint32_t kErrSharingViolation = 32;
inline constexpr std::uint32_t kErrHandleEof = 38;
inline constexpr std::uint32_t kErrBrokenPipe = 109;
inline constexpr std::uint32_t kErrOther =
    31;  // "a device attached to the system is not functioning"
inline constexpr std::uint32_t kErrDiskFull = 112;
inline constexpr std::uint32_t kErrAlreadyExists = 183;

enum class OpenMode : std::uint8_t {
  Read,     // read access, existing only; others may read and write it while it is open
  Inspect,  // as Read, but others may only read it while it is open (the size query)
  Create,   // write access, always create (truncate)
  Update,   // read and write, open or create
  Append,   // write access, open or create, position at the end
};

// Opens a NUL-terminated path. kInvalidHandle on failure (see last_error()). The write opens
// let others only read the file while it is open. "/dev/stdin" (either separator) opened for
// reading is this process's standard input on every platform (a console, pipe or file).
FileHandle file_open(const char* path, OpenMode mode);
// Reads up to n bytes; the count read (0 at the end), or -1 on failure.
std::int64_t file_read(FileHandle h, void* buffer, std::uint32_t n);
// Writes all n bytes (retrying short writes); the count written (n, or less on failure), or -1.
std::int64_t file_write(FileHandle h, const void* data, std::uint32_t n);
// Sets the position from the start; false on failure.
bool file_seek(FileHandle h, std::int64_t position);
// Moves to the end; false on failure.
bool file_seek_end(FileHandle h);
// Size of an open file; -1 on failure. A stream that has no size (pipe, FIFO, terminal,
// character device other than /dev/null) reports a size of 1 so that it is read to its end.
std::int64_t file_size(FileHandle h);
// Commits the file's buffers to the device; false on failure.
bool file_flush(FileHandle h);
// Closes; false on failure.
bool file_close(FileHandle h);
// Creates a directory; false on failure.
bool directory_create(const char* path);
// True when h is known, without asking the system, to be a regular file: it is the handle the
// last open for reading gave, and that open found one (a handle's file type never changes).
// False says nothing.
bool file_known_regular(FileHandle h);

// Status query of a path (it follows symbolic links and never opens the path).
struct FileStatus {
  std::uint32_t mode;  // POSIX st_mode
  std::int64_t size;
  bool is_directory;
  bool is_regular;
  bool is_null_device;  // /dev/null: a character device that is always empty
};
bool file_status(const char* path, FileStatus* out);

// The last system error of this thread, in the original platform's numbers.
std::uint32_t last_error();
void set_last_error(std::uint32_t e);

// Test seam: a hook asked before each open, read, write and close; returning a nonzero error
// number makes that call fail with it.
enum class FileOp : std::uint8_t { Open, Read, Write, Close };
using FileFailHook = std::uint32_t (*)(FileOp op, FileHandle h, const char* path);
void file_set_fail_hook(FileFailHook hook);
// The seam's answer for a write of `h` that does not go through file_write (the console writes
// standard output itself, to keep its progress visible to signal handlers): 0, or the error
// number that write must fail with.
std::uint32_t file_seam_write_error(FileHandle h);

}  // namespace korva::platform
