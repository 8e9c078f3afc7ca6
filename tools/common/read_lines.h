// A tool's input read to its end through a line splitter: what the tools that answer line by
// line (digitword-best, digitword-words) share, so that their output keeps up with their input.
#pragma once

#include <functional>

#include "tools/common/line_splitter.h"
#include "tools/common/sys.h"

namespace tools {

// Reads `in` to its end through `splitter`, calling `before_read` before each read that may wait
// (to send out what is ready; it returns false to stop, as when the output has failed). The
// splitter is finished either way. False with `error` set when a read failed.
bool read_lines(sys::Input& in, LineSplitter& splitter, const std::function<bool()>& before_read,
                int& error);

}  // namespace tools
