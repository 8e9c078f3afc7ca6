// The files' state that every platform shares (files.cpp): the calling thread's last error and
// the test seam that makes an operation fail. Only the platform files of the layer include this.
#pragma once

#include <cstdint>

#include "runtime/platform/files.h"

namespace korva::platform {

// The error the seam's hook gives for this operation (0: none, go on as usual).
std::uint32_t file_seam_error(FileOp op, FileHandle h, const char* path);

}  // namespace korva::platform
