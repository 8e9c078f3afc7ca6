// digitword-dict's -o target end to end: what each kind of target gets (a descriptor name, a
// device, a symbolic link, a directory, a file the user may not write, another user's file),
// what a failed input or a closed pipe leaves, the ending signals while the temporary file
// exists and after the rename, and a line too long to hold under an address-space limit.
//
// The signal cases hold the program at one system call with a seccomp filter that hands the
// call to this process (a user notification) and never answers it: at fsync the temporary file
// is complete and not yet renamed; at the first write to standard error (the summary) the
// rename is done. The signal then comes at a known point, with no timing involved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/dict/limited_run.h"
#include "tests/e2e/run_program.h"
#include "tests/support/other_user.h"
#include "tests/support/read_pipes.h"

namespace {

const std::string kWords = "Fee\nan\n";
const std::string kSummary = "digitword-dict: read 2, wrote 2 (0 converted), dropped 0\n";

std::string q(const std::string& s) { return "'" + s + "'"; }

e2e::Run dict_run(const std::vector<std::string>& args) { return e2e::run(DICT_BINARY, args); }

// The names in a directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool posix_programs() { return !korva::test::runs_windows_programs(); }

// A child running digitword-dict, its standard output and error read by finish().
struct Child {
  pid_t pid = -1;
  int out = -1, err = -1;
};

// Starts digitword-dict (or the copy `program` of it); `prepare` runs in the child just before
// exec. With `stdout_fd` >= 0 standard output is that descriptor instead of a pipe.
Child start(const std::vector<std::string>& args, const std::function<void()>& prepare,
            int stdout_fd = -1, const std::string& program = DICT_BINARY) {
  std::vector<std::string> command = korva::test::with_emulator(program, args);
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) std::abort();
  Child c;
  c.pid = fork();
  if (c.pid < 0) std::abort();
  if (c.pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(stdout_fd >= 0 ? stdout_fd : out[1], 1);
    dup2(err[1], 2);
    for (int fd : {null, out[0], out[1], err[0], err[1]}) close(fd);
    if (stdout_fd > 2) close(stdout_fd);
    // The dispositions and mask of a plain start (this process may ignore SIGPIPE, which an
    // exec would pass on).
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit no_core{0, 0};  // QUIT and XCPU would dump one into the working directory
    setrlimit(RLIMIT_CORE, &no_core);
    if (prepare) prepare();
    execv(argv[0], argv.data());
    _exit(121);
  }
  close(out[1]);
  close(err[1]);
  c.out = out[0];
  c.err = err[0];
  return c;
}

e2e::Run finish(Child& c) {
  e2e::Run r;
  korva::test::read_both_pipes(c.out, c.err, r.out, r.err);
  int ws = 0;
  waitpid(c.pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 1000 + WTERMSIG(ws);
  return r;
}

// One byte and one descriptor, as a message over a local socket.
struct FdMessage {
  char byte = 0;
  iovec io{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr header{};
  FdMessage() {
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = space;
    header.msg_controllen = sizeof space;
  }
  FdMessage(const FdMessage&) = delete;
  void put(int fd) {
    cmsghdr* h = CMSG_FIRSTHDR(&header);
    h->cmsg_level = SOL_SOCKET;
    h->cmsg_type = SCM_RIGHTS;
    h->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(h), &fd, sizeof(int));
  }
  int get() {
    const cmsghdr* h = CMSG_FIRSTHDR(&header);
    if (h == nullptr || h->cmsg_type != SCM_RIGHTS) return -1;
    int fd;
    std::memcpy(&fd, CMSG_DATA(h), sizeof(int));
    return fd;
  }
};

// In the child: holds the first call of system call `nr` (whose first argument is `fd`, or any
// first argument when `fd` < 0) until a signal comes, and sends the filter's listener to the
// parent over `channel`.
void hold_in_child(int nr, int fd, int channel) {
  std::vector<sock_filter> f = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(nr), 0,
               static_cast<unsigned char>(fd < 0 ? 1 : 3)),
  };
  if (fd >= 0) {
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(fd), 0, 1));
  }
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog prog{static_cast<unsigned short>(f.size()), f.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(122);
  const int listener = static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
  if (listener < 0) _exit(123);
  FdMessage m;
  m.put(listener);
  if (sendmsg(channel, &m.header, 0) != 1) _exit(124);
  close(listener);
  close(channel);
}

int receive_listener(int channel) {
  FdMessage m;
  return recvmsg(channel, &m.header, 0) == 1 ? m.get() : -1;
}

// Runs digitword-dict held at system call `nr` (first argument `fd`, or any), sends `sig` once
// it is held there and returns what the run gave; `reached` says whether the call came. With
// `ignored` the child starts with `sig` ignored, and after the signal every held call goes on.
e2e::Run signal_at(const std::vector<std::string>& args, int nr, int fd, int sig, bool& reached,
                   bool ignored = false) {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, channel) != 0) std::abort();
  Child c = start(args, [&] {
    close(channel[0]);
    if (ignored) signal(sig, SIG_IGN);
    hold_in_child(nr, fd, channel[1]);
  });
  close(channel[1]);
  const int listener = receive_listener(channel[0]);
  close(channel[0]);
  reached = false;
  // The bound only keeps a broken run from hanging the suite; each call comes in milliseconds.
  auto next_call = [&](seccomp_notif& n) {
    pollfd p{listener, POLLIN, 0};
    n = {};
    return poll(&p, 1, 60000) == 1 && (p.revents & POLLIN) &&
           ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &n) == 0;
  };
  seccomp_notif n;
  if (listener >= 0) reached = next_call(n);
  kill(c.pid, reached ? sig : SIGKILL);
  // An ignored signal is dropped when it is sent; the held calls then go on, until the program
  // has ended (its filter's listener then has nothing more to give).
  for (bool more = reached && ignored; more; more = next_call(n)) {
    seccomp_notif_resp go{};
    go.id = n.id;
    go.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &go);
  }
  e2e::Run r = finish(c);
  if (listener >= 0) close(listener);
  return r;
}

bool seccomp_unavailable(std::string& why) {
  if (!posix_programs())
    why = "POSIX signals and seccomp hold a Linux program only";
  else if (korva::test::emulated())
    why = "an emulator would make the held system calls itself";
  else
    return false;
  return true;
}

// -o names a descriptor (directly or through a link): it is written as it stands, so an
// appending redirection appends and a file behind it is not replaced.
TEST(DictOutput, DescriptorNamesWriteTheDescriptorAsItStands) {
  if (!posix_programs()) GTEST_SKIP() << "no descriptor names on Windows";
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string f = dir.path("f.txt");
  std::filesystem::create_symlink("/dev/stdout", dir.path("link"));
  struct Case {
    std::string name, redirect;
  };
  const Case cases[] = {{"/dev/stdout", ">>"},
                        {"/dev/stderr", "2>>"},
                        {"/dev/fd/3", "3>>"},
                        {"/proc/self/fd/1", ">>"},
                        {dir.path("link"), ">>"}};
  for (const Case& c : cases) {
    dir.write("f.txt", "Old\n");
    e2e::Run r = e2e::shell(e2e::program_word(DICT_BINARY) + " -q -o " + q(c.name) + " " + q(in) +
                            " " + c.redirect + " " + q(f));
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(e2e::read_file(f), "Old\n" + kWords) << c.name;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f.txt", "in.txt", "link"}));
  }
}

// The null device, a directory, a missing directory, a dangling link and a chain of links.
TEST(DictOutput, TargetsThatAreNotPlainFiles) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string null = posix_programs() ? "/dev/null" : "NUL";
  e2e::Run r = dict_run({"-o", null, in});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kSummary);
  EXPECT_EQ(r.status, 0);
  r = dict_run({"-o", dir.path(), in});
  EXPECT_EQ(r.err, "digitword-dict: " + dir.path() + ": Is a directory\n" +
                       "digitword-dict: read 2, wrote 0 of 2 (0 converted), dropped 0\n");
  EXPECT_EQ(r.status, 1);
  r = dict_run({"-q", "-o", dir.path("no/d.txt"), in});
  EXPECT_EQ(r.err, "digitword-dict: " + dir.path("no/d.txt") + ": No such file or directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.txt"});
  if (!posix_programs()) return;  // no symbolic links to a Windows program

  // A dangling link is followed, as `sort -o` does: the file it names is made, the link stays.
  std::filesystem::create_symlink("d.txt", dir.path("dangling"));
  std::filesystem::create_symlink(dir.path("dangling"), dir.path("chain"));
  r = dict_run({"-q", "-o", dir.path("chain"), in});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("dangling")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path("chain")));
  EXPECT_EQ(e2e::read_file(dir.path("d.txt")), kWords);
  std::filesystem::create_symlink("loop", dir.path("loop"));
  r = dict_run({"-q", "-o", dir.path("loop"), in});
  EXPECT_EQ(r.err, "digitword-dict: " + dir.path("loop") + ": Too many levels of symbolic links\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(names_in(dir.path()),
            (std::vector<std::string>{"chain", "d.txt", "dangling", "in.txt", "loop"}));
}

// The longest names a directory takes, whose temporary file's name would be longer still; in
// the second, that name's cut falls inside a two-byte character.
TEST(DictOutput, NamesUpToTheLongestAreTargets) {
  if (!posix_programs()) GTEST_SKIP() << "Windows paths are shorter";
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string names[] = {std::string(255, 'd'),
                               std::string(246, 'd') + "\xC3\xBC" + std::string(7, 'd')};
  for (const std::string& name : names) {
    const std::string d = dir.path(name);
    e2e::Run r = dict_run({"-q", "-o", d, in});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::read_file(d), kWords);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{name, "in.txt"}));
    std::filesystem::remove(d);
  }
}

// A target deep in folders, its path over a thousand characters long (Windows takes such
// paths, up to 32767 units, where long paths are on).
TEST(DictOutput, ATargetWithALongPath) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  std::string folder = dir.path();
  for (int i = 0; i < 11; ++i) folder += "/" + std::string(100, static_cast<char>('a' + i));
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/out.dict";
  const e2e::Run r = dict_run({"-q", "-o", target, in});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::read_file(target), kWords);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.dict"});
}

// An input that cannot be read, a word list or an exclude list, stops the output before it
// starts: a file target is left as it was, standard output gets no byte.
TEST(DictOutput, UnreadableInputWritesNothing) {
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string d = dir.write("d.txt", "Old\n");
  const std::string missing = dir.path("missing.txt");
  const std::string unreadable = "digitword-dict: " + missing + ": No such file or directory\n";
  const std::string summary = "digitword-dict: read 2, wrote 0 of 2 (0 converted), dropped 0\n";
  const std::string left =
      "digitword-dict: " + d + ": left as it was, since an input could not be read\n";
  const std::string nothing = "digitword-dict: nothing written, since an input could not be read\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"-o", d, missing, in}, unreadable + left + summary},
      {{"-o", d, "--exclude", missing, in}, unreadable + left + summary},
      {{missing, in}, unreadable + nothing + summary},
      {{"--exclude", missing, in}, unreadable + nothing + summary},
      {{"--exclude", missing, "-o", "-", in}, unreadable + nothing + summary},
  };
  for (const Case& c : cases) {
    e2e::Run r = dict_run(c.args);
    EXPECT_EQ(r.out, "") << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(e2e::read_file(d), "Old\n");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.txt", "in.txt"}));
  }
}

// Standard output a pipe nobody reads: a failed write with its message and the summary.
TEST(DictOutput, ClosedPipeIsAFailedWrite) {
  if (!posix_programs()) GTEST_SKIP() << "a host pipe's closed end is Wine's to report";
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  Child c = start({in}, nullptr, p[1]);
  close(p[1]);
  e2e::Run r = finish(c);
  EXPECT_EQ(r.err,
            "digitword-dict: standard output: Broken pipe\n"
            "digitword-dict: read 2, wrote 0 of 2 (0 converted), dropped 0\n");
  EXPECT_EQ(r.status, 1);
}

// Standard output a pipe that the caller left non-blocking, and small: the program waits for
// the reader instead of taking a full pipe as a failed write.
TEST(DictOutput, NonBlockingStandardOutputIsWaitedFor) {
  if (!posix_programs()) GTEST_SKIP() << "a host pipe's flags are Wine's to handle";
  e2e::ScratchDir dir;
  std::string words;
  for (int i = 0; i < 75000; ++i) words += dict_test::nth_word(static_cast<unsigned>(i), 4) + "\n";
  const std::string in = dir.write("in.txt", words);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETPIPE_SZ, 4096);
  ASSERT_EQ(fcntl(p[1], F_SETFL, O_NONBLOCK), 0);
  Child c = start({"-q", in}, nullptr, p[1]);
  close(p[1]);
  close(c.out);
  c.out = p[0];
  e2e::Run r = finish(c);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, words);
}

// Every ending signal while the temporary file exists removes it and ends the run by that
// signal; the target stays as it was.
TEST(DictOutput, EndingSignalsRemoveTheTemporaryFile) {
  std::string why;
  if (seccomp_unavailable(why)) GTEST_SKIP() << why;
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string d = dir.write("d.txt", "Old\n");
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGALRM, SIGTERM, SIGXCPU,
                  SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX}) {
    bool reached;
    e2e::Run r = signal_at({"-o", d, in}, SYS_fsync, -1, sig, reached);
    ASSERT_TRUE(reached) << "signal " << sig << ": " << r.err;
    EXPECT_EQ(r.err, "") << "signal " << sig;
    EXPECT_EQ(r.status, 1000 + sig) << "signal " << sig;
    EXPECT_EQ(e2e::read_file(d), "Old\n") << "signal " << sig;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.txt", "in.txt"}))
        << "signal " << sig;
  }
}

// A signal the caller ignored stays ignored: the run goes on to its end.
TEST(DictOutput, IgnoredSignalsStayIgnored) {
  std::string why;
  if (seccomp_unavailable(why)) GTEST_SKIP() << why;
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string d = dir.path("d.txt");
  for (int sig : {SIGHUP, SIGTERM, SIGUSR1}) {
    dir.write("d.txt", "Old\n");
    bool reached;
    e2e::Run r = signal_at({"-o", d, in}, SYS_fsync, -1, sig, reached, true);
    ASSERT_TRUE(reached) << "signal " << sig;
    EXPECT_EQ(r.err, kSummary) << "signal " << sig;
    EXPECT_EQ(r.status, 0) << "signal " << sig;
    EXPECT_EQ(e2e::read_file(d), kWords) << "signal " << sig;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.txt", "in.txt"}));
  }
}

// Once the rename is done the dictionary is complete: an ending signal then ends the run with
// status 0, even before the summary is out.
TEST(DictOutput, EndingSignalAfterTheRenameIsSuccess) {
  std::string why;
  if (seccomp_unavailable(why)) GTEST_SKIP() << why;
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string d = dir.path("d.txt");
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
    dir.write("d.txt", "Old\n");
    bool reached;
    e2e::Run r = signal_at({"-o", d, in}, SYS_write, 2, sig, reached);
    ASSERT_TRUE(reached) << "signal " << sig;
    EXPECT_EQ(r.status, 0) << "signal " << sig;
    EXPECT_EQ(r.err, "") << "signal " << sig;
    EXPECT_EQ(e2e::read_file(d), kWords) << "signal " << sig;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.txt", "in.txt"}));
  }
}

// A file the user may not write is refused and left alone, as are its owner and mode; one the
// user may write but does not own, or one in a directory the user may not write, is written in
// place, so that it keeps its owner. Root runs the program as another user for this.
TEST(DictOutput, FilesOfOthersKeepTheirOwner) {
  e2e::ScratchDir dir, bin;
  korva::test::OtherUser nobody;
  std::string why, program;
  const bool as_nobody = posix_programs() && korva::test::other_user(nobody, why);
  if (posix_programs() && !as_nobody) GTEST_SKIP() << why;
  // A world-writable directory (not sticky), which the other user can reach.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  if (as_nobody) {
    program = korva::test::program_for(nobody, DICT_BINARY, bin.path(), dir.path(), why);
    if (program.empty()) GTEST_SKIP() << why;
  }
  const std::string in = dir.write("in.txt", kWords);
  struct Case {
    mode_t mode;
    std::string err, after;
    int status;
    mode_t dir_mode = 0777;  // 0555: no temporary file can be made beside the target
  };
  const std::string d = dir.path("d.txt");
  const std::string refused = "digitword-dict: " + d + ": Permission denied\n";
  std::vector<Case> cases = {{0444, refused, "Old\n", 1}};
  if (as_nobody) {
    cases.push_back({0644, refused, "Old\n", 1});
    cases.push_back({0666, "", kWords, 0});
    cases.push_back({0666, "", kWords, 0, 0555});
    cases.push_back({0644, refused, "Old\n", 1, 0555});
  }
  for (const Case& c : cases) {
    dir.write("d.txt", "Old\n");
    ASSERT_EQ(chmod(d.c_str(), c.mode), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), c.dir_mode), 0);
    e2e::Run r;
    if (as_nobody) {
      Child child = start(
          {"-q", "-o", d, in},
          [&] {
            if (!nobody.become()) _exit(125);
          },
          -1, program);
      r = finish(child);
    } else {
      r = dict_run({"-q", "-o", d, in});
    }
    EXPECT_EQ(r.err, c.err) << std::oct << c.mode;
    EXPECT_EQ(r.status, c.status) << std::oct << c.mode;
    EXPECT_EQ(e2e::read_file(d), c.after) << std::oct << c.mode;
    struct stat st;
    ASSERT_EQ(stat(d.c_str(), &st), 0);
    if (as_nobody) {
      EXPECT_EQ(st.st_uid, 0u) << std::oct << c.mode;
    }
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d.txt", "in.txt"}));
    chmod(dir.path().c_str(), 0777);
    chmod(d.c_str(), 0644);
  }
}

// The kernel's protections against other users' names in sticky directories, as
// /proc/sys/fs/NAME says (0: off).
int protection(const std::string& name) {
  const std::string text = e2e::read_file("/proc/sys/fs/" + name);
  return text.empty() ? 0 : std::atoi(text.c_str());
}

// A shared directory (mode 1777, root's) in `dir`.
std::string sticky_directory(const e2e::ScratchDir& dir) {
  std::string shared = dir.path("shared");
  if (mkdir(shared.c_str(), 0700) != 0 || chmod(shared.c_str(), 01777) != 0) return "";
  return shared;
}

// Root writes into a shared sticky directory where another user (nobody) planted the target's
// name: a link to a file only root may read, a file of their own, a FIFO they read. The kernel
// refuses each (fs.protected_symlinks, protected_regular, protected_fifos) when it resolves the
// name itself, with O_CREAT; the target and the file behind the link stay as they were.
TEST(DictOutput, OtherUsersNamesInAStickyDirectoryAreRefused) {
  if (!posix_programs()) GTEST_SKIP() << "POSIX users and sticky directories";
  korva::test::OtherUser nobody;
  std::string why;
  if (!korva::test::other_user(nobody, why)) GTEST_SKIP() << why;
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string secret = dir.write("secret.txt", "Secret\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string shared = sticky_directory(dir);
  ASSERT_NE(shared, "");
  const std::string target = shared + "/dict.txt";
  enum Kind { kLink, kFile, kFifo };
  struct Case {
    Kind kind;
    const char* protection;
  };
  int checked = 0;
  for (const Case& c : {Case{kLink, "protected_symlinks"}, Case{kFile, "protected_regular"},
                        Case{kFifo, "protected_fifos"}}) {
    if (protection(c.protection) == 0) continue;  // the kernel lets root through: nothing to show
    ++checked;
    if (c.kind == kFile) dir.write("shared/dict.txt", "Theirs\n");
    const int made = c.kind == kLink   ? symlink(secret.c_str(), target.c_str())
                     : c.kind == kFifo ? mkfifo(target.c_str(), 0622)
                                       : 0;
    ASSERT_EQ(made, 0);
    ASSERT_EQ(lchown(target.c_str(), nobody.uid, nobody.gid), 0);
    // Their reader, so that a FIFO opened for writing does not wait.
    const int reader = c.kind == kFifo ? open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    e2e::Run r = dict_run({"-q", "-o", target, in});
    EXPECT_EQ(r.err, "digitword-dict: " + target + ": Permission denied\n") << c.protection;
    EXPECT_EQ(r.status, 1) << c.protection;
    EXPECT_EQ(e2e::read_file(secret), "Secret\n") << c.protection;
    struct stat st;
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody.uid) << c.protection;
    EXPECT_EQ(S_ISLNK(st.st_mode), c.kind == kLink) << c.protection;
    if (c.kind == kFile) {
      EXPECT_EQ(e2e::read_file(target), "Theirs\n");
    }
    if (c.kind == kFifo) {
      char byte;
      EXPECT_EQ(read(reader, &byte, 1), 0) << "the FIFO got the dictionary";
      close(reader);
    }
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"dict.txt"});
    ASSERT_EQ(unlink(target.c_str()), 0);
  }
  if (checked == 0) GTEST_SKIP() << "the kernel's protections are off (/proc/sys/fs/protected_*)";
}

// An access ACL (a named user, a mask narrower than the group's entry would be) as the kernel
// stores it in system.posix_acl_access.
std::string access_acl(uid_t named) {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  const Entry entries[] = {
      {0x01, 6, kNone}, {0x02, 6, named}, {0x04, 4, kNone}, {0x10, 6, kNone}, {0x20, 4, kNone}};
  std::string acl("\x02\0\0\0", 4);  // version 2, little-endian like every entry
  for (const Entry& e : entries) {
    const unsigned char bytes[8] = {
        static_cast<unsigned char>(e.tag),      static_cast<unsigned char>(e.tag >> 8),
        static_cast<unsigned char>(e.perm),     static_cast<unsigned char>(e.perm >> 8),
        static_cast<unsigned char>(e.id),       static_cast<unsigned char>(e.id >> 8),
        static_cast<unsigned char>(e.id >> 16), static_cast<unsigned char>(e.id >> 24)};
    acl.append(reinterpret_cast<const char*>(bytes), 8);
  }
  return acl;
}

std::string attribute(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return n < 0 ? "(none)" : value;
}

// A replaced file keeps what `sort -o` keeps: its ACL (a named user, the mask), its other
// extended attributes, its mode and its other names (hard links), here root's files in a sticky
// directory; and a new file's name in a folder with a default ACL gets that ACL, an old file
// without one stays without.
TEST(DictOutput, ReplacedFileKeepsItsAttributesAndLinks) {
  if (!posix_programs()) GTEST_SKIP() << "POSIX ACLs and extended attributes";
  korva::test::OtherUser nobody;
  std::string why;
  if (!korva::test::other_user(nobody, why)) GTEST_SKIP() << why;
  e2e::ScratchDir dir;
  const std::string in = dir.write("in.txt", kWords);
  const std::string shared = sticky_directory(dir);
  ASSERT_NE(shared, "");
  const std::string d = dir.write("shared/d.txt", "Old\n");
  const std::string acl = access_acl(nobody.uid);
  if (setxattr(d.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  // (Some file systems keep ACLs but no user attributes: tmpfs before Linux 6.6.)
  const bool user_attributes = setxattr(d.c_str(), "user.origin", "list", 4, 0) == 0;
  const std::string linked = shared + "/e.txt";
  ASSERT_EQ(link(d.c_str(), linked.c_str()), 0);
  const std::string plain = dir.write("shared/f.txt", "Old\n");
  ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
  // The folder's default ACL, which a new file takes and the old f.txt does not have.
  std::string fresh_acl = acl;
  ASSERT_EQ(setxattr(shared.c_str(), "system.posix_acl_default", fresh_acl.data(), fresh_acl.size(),
                     0),
            0);
  struct stat before;
  ASSERT_EQ(stat(d.c_str(), &before), 0);
  for (const std::string& target : {d, plain, shared + "/g.txt"}) {
    e2e::Run r = dict_run({"-q", "-o", target, in});
    EXPECT_EQ(r.err, "") << target;
    EXPECT_EQ(r.status, 0) << target;
    EXPECT_EQ(e2e::read_file(target), kWords) << target;
  }
  EXPECT_EQ(e2e::read_file(linked), kWords);
  struct stat st, other;
  ASSERT_EQ(stat(d.c_str(), &st), 0);
  ASSERT_EQ(stat(linked.c_str(), &other), 0);
  EXPECT_EQ(st.st_ino, other.st_ino);
  EXPECT_EQ(st.st_mode, before.st_mode);
  EXPECT_EQ(attribute(d, "system.posix_acl_access"), acl);
  if (user_attributes) {
    EXPECT_EQ(attribute(d, "user.origin"), "list");
  }
  // f.txt was replaced (its folder may be written): no ACL came with the new file.
  EXPECT_EQ(attribute(plain, "system.posix_acl_access"), "(none)");
  ASSERT_EQ(stat(plain.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(attribute(shared + "/g.txt", "system.posix_acl_access"), acl);
  EXPECT_EQ(names_in(shared), (std::vector<std::string>{"d.txt", "e.txt", "f.txt", "g.txt"}));
}

// One line of more than 64 MiB, piped in under an address-space limit well below twice that:
// dropped as too long, the other words kept.
TEST(DictOutput, OverlongLineUnderAnAddressSpaceLimit) {
  if (dict_test::kSanitized)
    GTEST_SKIP() << "address-space limits do not apply under the sanitizers";
  if (korva::test::emulated()) GTEST_SKIP() << "the limit would bind the emulator's own memory";
  dict_test::LimitedRun r =
      dict_test::run_limited(DICT_BINARY, {}, RLIMIT_AS, 120000u << 10, [](int fd) {
        const std::string chunk(1 << 20, 'a');
        if (!dict_test::write_all(fd, "Fee\n")) return;
        for (int i = 0; i < 65; ++i) {
          if (!dict_test::write_all(fd, chunk)) return;
        }
        dict_test::write_all(fd, "\nan\n");
      });
  EXPECT_EQ(r.out, kWords);
  EXPECT_EQ(r.err,
            "digitword-dict: read 3, wrote 2 (0 converted), dropped 1\n"
            "  longer than 16777215 bytes: 1\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
