// What the file services of every platform share (files.cpp): the calling thread's last error,
// the test seam that makes an operation fail and the checks that read the same everywhere. Only the
// platform files of the layer include this.
#pragma once

#include <cstdint>

#include "runtime/platform/files.h"

namespace korva::platform {

// The error the seam's hook gives for this operation (0: none, go on as usual).
std::uint32_t file_seam_error(FileOp op, FileHandle h, const char* path);

// True, with the last error set to the seam's error, when the seam makes this operation fail.
bool seam_refuses(FileOp op, FileHandle h, const char* path);

// True, with the last error set to kErrFileNotFound, when there is no path (null or empty).
bool no_path_given(const char* path);

// Sets the last error to e; false, for the failure returns of the file services.
bool failed_with(std::uint32_t e);

}  // namespace korva::platform
