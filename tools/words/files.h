// digitword-words' doors to the system: the word list's file facts, the cache folder and its
// files, the converted dictionary's home when the cache cannot take it. files_posix.cpp and
// files_win32.cpp are its two forms, files.cpp what is the same on both (a file read through
// tools/common/sys.h, like standard input and output); nothing else in the tool calls the
// system for files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace words::files {

// What the tool needs to know of a file before it reads it.
struct Facts {
  bool regular = false;  // a regular file, which can be read twice (not a pipe or a device)
};
// The facts of the file at `path`; false with `error` (an errno value) when it cannot be
// looked at or is a folder (EISDIR).
bool facts(const std::string& path, Facts& f, int& error);
// The path made absolute (as it stands when that fails).
std::string absolute(const std::string& path);

// Reads the file in pieces, each handed to `piece` (which may return false to stop); false with
// `error` when it cannot be opened or read.
bool read(const std::string& path, const std::function<bool(std::string_view)>& piece, int& error);

// The cache folder: $XDG_CACHE_HOME/digitword, else ~/.cache/digitword (on Windows
// %LOCALAPPDATA%\digitword\cache); empty when none can be named.
std::string cache_folder();
// Makes the cache folder when it is missing (only its owner may enter it), and says whether it
// may be used: on POSIX a folder of this user that no other user can write (one that the user's
// own older version left writable by others loses those bits), reached through no other user's
// symbolic link; so that no one else can put a dictionary there, or steer what is written.
bool own_folder(const std::string& folder);
// The names of the files in `folder` (none when it cannot be read).
std::vector<std::string> names(const std::string& folder);
// Removes `folder`/`name`; nothing is said when it cannot be.
void remove(const std::string& folder, const std::string& name);
std::string join(const std::string& folder, const std::string& name);
// Writes `bytes` as `folder`/`name`, making the folder first: into a temporary file beside it,
// then renamed over it, so that another run never reads half a file. False when any step fails
// (nothing is left behind then).
bool place(const std::string& folder, const std::string& name, std::string_view bytes);
// place(), and once the file is there, the other files of the folder whose names start with
// `stale` and end with ".dict" are removed (older versions of the same list).
bool store(const std::string& folder, const std::string& name, std::string_view bytes,
           const std::string& stale);

// A file that holds `bytes` for as long as the object lives, for a dictionary the cache could
// not take: on Linux a file in memory, elsewhere a temporary file removed at the end. path() is
// empty when none could be made.
class Scratch {
 public:
  explicit Scratch(std::string_view bytes);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool remove_ = false;
};

}  // namespace words::files
