// The files' state that does not depend on the platform: the calling thread's last error (one
// per thread, as the system keeps it) and the test seam's hook, consulted before every open, read
// and write of files_posix.cpp and files_win32.cpp, and the checks both make alike.
#include "runtime/platform/files.h"

#include "runtime/platform/files_seam.h"

namespace korva::platform {

namespace {

thread_local std::uint32_t tl_last_error = 0;
FileFailHook g_fail_hook = nullptr;

}  // namespace

std::uint32_t last_error() { return tl_last_error; }
void set_last_error(std::uint32_t e) { tl_last_error = e; }

void file_set_fail_hook(FileFailHook hook) { g_fail_hook = hook; }

std::uint32_t file_seam_error(FileOp op, FileHandle h, const char* path) {
  return g_fail_hook ? g_fail_hook(op, h, path) : 0;
}

bool seam_refuses(FileOp op, FileHandle h, const char* path) {
  const std::uint32_t e = file_seam_error(op, h, path);
  if (e == 0) return false;
  set_last_error(e);
  return true;
}

bool no_path_given(const char* path) {
  if (path && *path) return false;
  set_last_error(kErrFileNotFound);
  return true;
}

bool failed_with(std::uint32_t e) {
  set_last_error(e);
  return false;
}

std::uint32_t file_seam_write_error(FileHandle h) {
  return file_seam_error(FileOp::Write, h, nullptr);
}

}  // namespace korva::platform
