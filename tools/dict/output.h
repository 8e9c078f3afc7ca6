// digitword-dict's system calls for its output, behind one small interface: writing the
// dictionary, and replacing an -o target so that only a complete dictionary ever takes its
// name. output_posix.cpp and output_win32.cpp are its two forms (only the one for the target is
// built), output.cpp the steps that are the same on both; nothing else in the converter names a
// system call.
//
// An -o target is one of these kinds, decided when the output is opened (after every input has
// been read, so the target may also be an input):
//   - a name of one of the process's descriptors (/dev/stdout, /dev/stderr, /dev/fd/N), or a
//     symbolic link to the file that standard output or error is: the descriptor itself is
//     written, as it stands, so `-o /dev/stdout >> f` appends to f;
//   - an existing file that is not a regular one (a terminal, the null device, a pipe): written
//     in place, as it stands;
//   - a regular file the user may write, or no file yet: a temporary file beside it takes the
//     dictionary, goes to disk and is then renamed over it. It gets the old file's mode, owner,
//     group and (POSIX) extended attributes, ACLs among them; where one of those cannot be
//     given (another user's file), where no file can be made beside it (a directory the user
//     may not write), and for a file with other names (hard links), the target is written in
//     place instead, which keeps them all;
//   - (POSIX) the file a symbolic link leads to: the kernel follows the link, with its
//     protections against another user's links, files and FIFOs in sticky directories (the
//     target is opened with O_CREAT, which those rules look at), and it is written in place;
//   - anything else is refused and left as it was: a directory ("Is a directory"), a file the
//     user may not write ("Permission denied"), what the kernel's protections refuse.
//
// While a temporary file exists, every signal that would end the process removes it first;
// once the rename has happened, such a signal ends the process with status 0 (the dictionary is
// complete). A closed pipe is a failed write (EPIPE), not a signal, and a file size limit is a
// failed write (EFBIG).
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "tools/common/buffered_output.h"

namespace dict {

// Sets up the process for the output: writes that fail instead of signals (SIGPIPE, SIGXFSZ),
// and the handlers that remove a temporary file. Call once, first (after tools::sys::setup).
void prepare_process();

// Where the dictionary goes. All methods that can fail return false with errno set.
class Output : public tools::Sink {
 public:
  // `target` empty: standard output.
  explicit Output(std::string target) : target_(std::move(target)) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() override { abandon(); }

  // Decides the target's kind (see the top of this file) and opens what will be written.
  bool open();
  // Writes all of `size` bytes; `done` says how many got out, also after a failure.
  bool write(const char* data, std::size_t size, std::size_t& done) override;
  // Ends the output: a temporary file goes to disk, is closed and takes the target's name;
  // anything else is closed. On failure the temporary file is removed.
  bool finish();
  // Ends a failed or dropped output: a temporary file is removed, the target stays as it was.
  void abandon();

  // The name for messages: the target as given, or "standard output".
  std::string shown_name() const { return target_.empty() ? "standard output" : target_; }
  // Whether the output is a stream (standard output, a descriptor, a device, a pipe) rather
  // than a file that the run replaces or overwrites. Only a stream keeps what got out before a
  // write failed; a file is then left as it was.
  bool stream() const { return stream_; }

 private:
  // The parts each system does its own way (output_posix.cpp, output_win32.cpp); the steps
  // around them are the same everywhere (output.cpp).
  bool open_target();            // open() for a named target, real_ set to it
  static bool close_fd(int fd);  // false with errno set when the close failed
  static bool sync_fd(int fd);   // the file's bytes on disk
  static bool cut_fd(int fd);    // the file cut to nothing (a file written in place)
  // Ends the temporary file's life: with `keep` it takes real_'s name (the output is then
  // committed; false with errno set when it cannot, and it stays live), else it is removed.
  bool end_temp(bool keep);
  bool close_own();  // closes fd_ if it was opened here; fd_ is -1 after
  // POSIX only (output_posix.cpp): the steps of open_target() for a file's name.
  bool open_file();
  bool in_place(int fd);
  enum { kReplaced, kInPlace, kFailed };
  int replace(int old);

  std::string target_;  // as given; empty for standard output
  std::string real_;    // the target's name (on Windows the file renamed over)
  std::string temp_;    // the temporary file while it exists
  std::string base_;    // POSIX: the target's name in its directory, dir_fd_
  int dir_fd_ = -1;     // POSIX: the target's directory while it is needed
  int fd_ = -1;
  bool own_fd_ = false;    // fd_ was opened here (and is closed here)
  bool stream_ = true;     // see stream()
  bool truncate_ = false;  // a file written in place: cut it before the first write
};

// The temporary file's name for a target: ".NAME.XXXXXX" in the target's directory, the X's
// for the system to fill in, NAME cut where the whole would pass 255 bytes. `separators` are
// the characters that end a directory.
std::string temp_pattern(const std::string& target, const char* separators);

}  // namespace dict
