// A temporary directory for files that tests write at run time, removed with everything in it
// when the object dies.
#pragma once

#include <stdlib.h>
#if defined(_WIN32)
#include <gtest/gtest.h>
#include <process.h>
#endif

#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace korva::test {

// Set by run_forked for the program it starts: the starting program's process id.
inline constexpr const char* kForkedParent = "KORVA_TEST_FORKED_PARENT";

class TempDir {
 public:
  TempDir() {
#if defined(_WIN32)
    // No mkdtemp here. The name comes from the process id, the running test and a count within
    // it; a program that run_forked started (kForkedParent names its parent) makes the very
    // names its parent made in the same test, so paths in its output are the parent's, and it
    // leaves the folders to the parent.
    static std::string test;
    static unsigned count = 0;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string now = t ? std::string(t->test_suite_name()) + "." + t->name() : "";
    if (now != test) {
      test = now;
      count = 0;
    }
    const char* parent = std::getenv(kForkedParent);
    owner_ = parent == nullptr;
    const std::string pid = parent ? parent : std::to_string(_getpid());
    dir_ =
        std::filesystem::temp_directory_path() /
        ("digitword-test-" + pid + "-" + std::to_string(std::hash<std::string>()(test) % 1000000) +
         "-" + std::to_string(++count));
    std::error_code ec;
    if (owner_) std::filesystem::remove_all(dir_, ec);  // left by an earlier process of this id
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
      std::fprintf(stderr, "cannot make a temporary directory: %s\n", ec.message().c_str());
      std::abort();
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
    if (!owner_) return;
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
  bool owner_ = true;
};

}  // namespace korva::test
