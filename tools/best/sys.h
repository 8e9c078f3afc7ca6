// The few system calls digitword-best makes, behind one small interface: sys_posix.cpp and
// sys_windows.cpp are its two forms, and nothing else in the tool calls the system.
//
// Every call reports a failure as false (or -1) with an errno value in `error`; every byte is
// read and written as it is (no text mode).
#pragma once

#include <cstddef>
#include <string>

namespace best::sys {

// Once at start: binary standard streams.
void setup();
// Opens a file to read: a descriptor, or -1 with `error` set. "-" is not special here.
int open_input(const std::string& path, int& error);
// Reads up to `size` bytes: the count (0 at the end), or -1 with `error` set.
long long read_some(int fd, char* data, std::size_t size, int& error);
// Writes all of the bytes, or false with `error` set.
bool write_all(int fd, const char* data, std::size_t size, int& error);
void close_input(int fd);

}  // namespace best::sys
