// Runs a program of this build as a Windows child process: standard output and standard error
// are pipes read to their ends (or handles the caller gives), standard input is NUL. The caller
// may act on the running child (its process id) and on each chunk of standard output as it
// arrives, e.g. to close the read end part-way or to send a console control event.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/platform/utf16_text.h"

namespace korva::test::win {

// A name or command line as the system's units: the programs' own WTF-8 (a lone surrogate as its
// three bytes), so a test can give a name that is not valid UTF-16.
inline std::wstring wide(const std::string& s) {
  return korva::platform::wtf8_to_utf16<wchar_t>(s);
}

// A build path as Windows sees it: a cross build names its programs with host paths ("/..."),
// which Wine reaches through drive Z:.
inline std::string native_path(std::string p) {
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// One argument quoted the way the C runtime splits a command line.
inline std::string quote(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\"") == std::string::npos) return a;
  std::string q = "\"";
  std::size_t slashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    q.append(c == '"' ? 2 * slashes + 1 : slashes, '\\');
    slashes = 0;
    q += c;
  }
  q.append(2 * slashes, '\\');
  return q + "\"";
}

struct Run {
  std::string out, err;
  DWORD status = 0xFFFFFFFFu;  // the exit code
};

struct Options {
  DWORD creation_flags = 0;
  HANDLE stdout_handle = nullptr;  // else a pipe that is read into Run::out
  // Called with the child's process id once it runs.
  std::function<void(DWORD)> on_start;
  // Called with each chunk of standard output; false closes the read end at once.
  std::function<bool(std::string_view)> on_output;
};

inline HANDLE inheritable_pipe(HANDLE* read_end) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE r, w;
  if (!CreatePipe(&r, &w, &sa, 0)) std::abort();
  SetHandleInformation(r, HANDLE_FLAG_INHERIT, 0);
  *read_end = r;
  return w;
}

// An existing file opened for reading only, as an inheritable handle: a child's standard output
// that every write fails on (INVALID_HANDLE_VALUE when it cannot be opened).
inline HANDLE inheritable_read_only(const std::string& path) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     OPEN_EXISTING, 0, nullptr);
}

inline Run run(const std::string& program, const std::vector<std::string>& args,
               const Options& opt = {}) {
  std::string line = quote(native_path(program));
  for (const std::string& a : args) line += " " + quote(a);
  std::wstring wline = wide(line);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                           OPEN_EXISTING, 0, nullptr);
  HANDLE out_read = nullptr, err_read = nullptr;
  HANDLE out_write = opt.stdout_handle ? opt.stdout_handle : inheritable_pipe(&out_read);
  HANDLE err_write = inheritable_pipe(&err_read);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nul;
  si.hStdOutput = out_write;
  si.hStdError = err_write;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, wline.data(), nullptr, nullptr, TRUE, opt.creation_flags, nullptr,
                      nullptr, &si, &pi))
    std::abort();
  CloseHandle(nul);
  if (!opt.stdout_handle) CloseHandle(out_write);
  CloseHandle(err_write);
  Run r;
  std::thread err_reader([&] {
    char buf[4096];
    DWORD n;
    while (ReadFile(err_read, buf, sizeof buf, &n, nullptr) && n > 0) r.err.append(buf, n);
  });
  if (opt.on_start) opt.on_start(pi.dwProcessId);
  if (out_read) {
    char buf[65536];
    DWORD n;
    while (ReadFile(out_read, buf, sizeof buf, &n, nullptr) && n > 0) {
      r.out.append(buf, n);
      if (opt.on_output && !opt.on_output(std::string_view(buf, n))) break;
    }
    CloseHandle(out_read);
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &r.status);
  err_reader.join();
  CloseHandle(err_read);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return r;
}

}  // namespace korva::test::win
