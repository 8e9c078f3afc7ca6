// Running a built program as another user (POSIX, from a test run as root): the user nobody,
// and a copy of the program where that user can reach it. A clone may live under a folder that
// only its owner may enter (a home folder of mode 0700, a `mktemp -d`), so the program is never
// started from the build itself; what the user cannot reach even then (the scratch folders
// under a private temporary folder) makes the test skip, saying why.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace korva::test {

struct OtherUser {
  uid_t uid = 0;
  gid_t gid = 0;
  // In a child after fork: becomes the user; false when the system refuses.
  bool become() const { return setgid(gid) == 0 && setuid(uid) == 0; }
};

// nobody, when this process is root and the system has that user; else false with the reason.
inline bool other_user(OtherUser& user, std::string& why) {
  if (geteuid() != 0) {
    why = "needs root, to run the program as another user (nobody)";
    return false;
  }
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    why = "no user nobody";
    return false;
  }
  user.uid = nobody->pw_uid;
  user.gid = nobody->pw_gid;
  return true;
}

// Whether `user` may use `path` as access(2) `mode` says (R_OK, W_OK, X_OK), every folder on the
// way included: asked in a child that has become the user.
inline bool user_reaches(const OtherUser& user, const std::string& path, int mode) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(user.become() && access(path.c_str(), mode) == 0 ? 0 : 1);
  int ws = 0;
  return waitpid(pid, &ws, 0) == pid && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// Copies `program` into `dir` (made open to others to enter) for `user` to run: the copy's path,
// or "" with the reason when the user still cannot reach it or `folder`, the test's files.
inline std::string program_for(const OtherUser& user, const std::string& program,
                               const std::string& dir, const std::string& folder,
                               std::string& why) {
  const std::filesystem::path copy =
      std::filesystem::path(dir) / std::filesystem::path(program).filename();
  std::error_code ec;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec || chmod(copy.c_str(), 0755) != 0 || chmod(dir.c_str(), 0755) != 0) {
    why = "cannot copy " + program + " to " + dir;
    return "";
  }
  if (!user_reaches(user, copy.string(), X_OK)) {
    why = "the user nobody cannot reach " + dir + " (a private temporary folder?)";
    return "";
  }
  if (!user_reaches(user, folder, X_OK)) {
    why = "the user nobody cannot reach " + folder + " (a private temporary folder?)";
    return "";
  }
  return copy.string();
}

}  // namespace korva::test
