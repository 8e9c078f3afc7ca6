// A temporary directory for files that tests write at run time, removed with everything in it
// when the object dies.
#pragma once

#include <stdlib.h>
#if defined(_WIN32)
#include <process.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace korva::test {

class TempDir {
 public:
  TempDir() {
#if defined(_WIN32)
    // No mkdtemp here: a name from the process id, a counter and the clock, made with a create
    // that fails when the name is taken.
    static unsigned counter = 0;
    for (;;) {
      std::filesystem::path t = std::filesystem::temp_directory_path() /
          ("digitword-test-" + std::to_string(_getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000));
      std::error_code ec;
      if (std::filesystem::create_directory(t, ec)) {
        dir_ = t;
        return;
      }
      if (ec) {
        std::fprintf(stderr, "cannot make a temporary directory: %s\n", ec.message().c_str());
        std::abort();
      }
    }
#else
    std::string t = (std::filesystem::temp_directory_path() / "digitword-test-XXXXXX").string();
    if (!mkdtemp(t.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    dir_ = t;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory's own path.
  std::string path() const { return dir_.string(); }
  // The path of `name` inside the directory.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  // Writes `bytes` as the file `name` (replacing it) and returns its path.
  std::string write(const std::string& name, std::string_view bytes) const {
    std::string p = path(name);
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace korva::test
