// Raising, propagation and the reports, checked byte for byte in child processes that end the
// way the program ends (report, then _exit with the status; or the normal exit).
#include <gtest/gtest.h>

#include <signal.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <string>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/core/exceptions/services.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/lifecycle/report.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/io/stream.h"
#include "runtime/platform/console.h"
#include "tests/support/capture.h"

namespace korva {
namespace {

using test::Outcome;
using test::run_forked;

constinit MethodDescriptor kRoot{"ROOT", 3, kRootMethod};
constinit MethodDescriptor kDigitword{"DIGITWORD", 2};
constinit MethodDescriptor kLoadDictionary{"LOAD.DICTIONARY", 2};
constinit MethodDescriptor kSuspend{"KORVA$SUSPEND..HEAP..HEAP..STRING", 2};
constinit MethodDescriptor kHeapWalk{"KORVA$HEAP..HEAP..STRING", 1, kSafeMethod | kGeneralHandler};
constinit MethodDescriptor kReadText{"KORVA$READ.TEXT", 1, kCatchMethod | kGeneralHandler};
constinit MethodDescriptor kEncodePhone{"ENCODE.PHONE", 6};

const std::string kEol = "\r\n";

std::string closing(const std::string& inside, const std::string& ending) {
  return "( " + inside + ")  Terminating after " + ending + kEol;
}
const std::string kFatal = "a fatal exception occured.";
const std::string kProgramFault = "a program fault exception occured.";

// Raises from inside the named method, on top of ROOT, with the text given.
void raise_in(MethodDescriptor& m, ExceptionId id, const std::string& text, std::int32_t line) {
  MethodFrame root(kRoot);
  MethodFrame frame(m);
  String t = String::adopt(test::make(text));
  raise_exception(id, t, line);
}

TEST(Report, ErrorWithoutGeneralHandlerEndsAtOnceWith252) {
  // The exit path of the guarded frame below must not run: the error is reported at once.
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame d(kDigitword);
    guarded(
        d, [] { raise_in(kDigitword, msg::error(msg::P::PhoneTooLong), "line = 3", 52); },
        [] { print_or_raise(test::make("exit path ran"), 0); });
  });
  EXPECT_EQ(o.out, kEol + "line = 3) ERROR: Phone number is too long." + kEol +
                       closing("Digitword @ 52", kFatal));
  EXPECT_EQ(o.status, 252);
}

TEST(Report, DictionaryPathAsText) {
  Outcome o = run_forked([] {
    raise_in(kDigitword, msg::error(msg::P::DictionaryEmpty), "words.txt", 52);
  });
  EXPECT_EQ(o.out, kEol + "words.txt) ERROR: The dictionary file is empty." + kEol +
                       closing("Digitword @ 52", kFatal));
  EXPECT_EQ(o.status, 252);
}

TEST(Report, FaultFromSlotEndsWith255EvenUnderAGeneralHandler) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame walk(kHeapWalk);
    raise_from(kSuspend, msg::fault(msg::P::IteratorNotActive), Str(), 0);
  });
  EXPECT_EQ(o.out, kEol + "FAULT: The iterator is not active." + kEol +
                       closing("Korva$Suspend..Heap..Heap..String", kProgramFault));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, RuntimeCodeFromNativeRoutineHasNoNameAndItsCodeAsStatus) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    String t = String::adopt(test::make("c:\\x\\y.txt"));
    raise_native(rc::kOpenNotExist, t);
  });
  EXPECT_EQ(o.out, kEol + "c:\\x\\y.txt) ERROR:  Open: The file does not exist." + kEol +
                       closing("", kFatal));
  EXPECT_EQ(o.status, 16);
}

TEST(Report, GenericErrorEndsWithStatusZero) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    raise_native(rc::kGenericError);
  });
  EXPECT_EQ(o.out, kEol + "FAULT:  Generic error" + kEol + closing("", kFatal));
  EXPECT_EQ(o.status, 0);
}

TEST(Report, AllOnesIdIsAnEmptyFault) {
  Outcome o = run_forked([] { raise_in(kEncodePhone, kNoMessageFault, "ignored", 7); });
  // An empty message writes neither the text nor a message line.
  EXPECT_EQ(o.out, kEol + closing("Encode.Phone @ 7", kProgramFault));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, ErrorLeavingASafeMethodBecomesKind2) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame walk(kHeapWalk);
    guarded(
        walk,
        [] {
          MethodFrame d(kDigitword);
          String t = String::adopt(test::make("line = 3"));
          raise_exception(msg::error(msg::P::PhoneTooLong), t, 52);
        },
        [] { safe_check(); });
  });
  EXPECT_EQ(o.out, kEol + "line = 3) FAULT: Phone number is too long." + kEol +
                       closing("Korva$Heap..Heap..String", "an exception in a Safe method."));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, CatchReentryIsKind3WithTheCatchLine) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame reader(kReadText);
    guarded(
        reader,
        [] {
          String t = String::adopt(test::make("first.txt"));
          raise_exception(msg::error(msg::P::FileNotFoundToRead), t, 50);
        },
        [] {
          if (current_fault_flag() == 0) {
            enter_catch(56);
            // An error raised by the catch body in its own frame reaches the catch again.
            String t = String::adopt(test::make("second.txt"));
            raise_exception(msg::error(msg::P::ErrorReadingText), t, 67);
          }
        });
  });
  EXPECT_EQ(o.out, kEol + "second.txt) FAULT: An error occured reading text." + kEol +
                       closing("Korva$Read.Text @ 56", "an exception in a Catch with no Retry."));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, FaultRaisedByACatchBodyReplacesTheError) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame reader(kReadText);
    guarded(
        reader, [] { raise_native(rc::kInputFailed); },
        [] {
          if (current_fault_flag() == 0) {
            enter_catch(56);
            String t = String::adopt(test::make("phones.txt"));
            raise_exception(msg::fault(msg::P::ErrorReadingText), t, 67);
          }
        });
  });
  EXPECT_EQ(o.out, kEol + "phones.txt) FAULT: An error occured reading text." + kEol +
                       closing("Korva$Read.Text @ 67", kProgramFault));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, RaiseInsideLastHandlerEndsWithItsCodeAndNoReport) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    korva_run::last_handler(static_text("Phone number is too long."), Str(), Str(), 0, 23);
  });
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.status, 2);
}

TEST(Report, ErrorLeavingRootIsReportedThenFinalisationRunsWithNonZeroStatus) {
  Outcome o = run_forked([] {
    {
      MethodFrame root(kRoot);
      root_guard(root, [] {
        MethodFrame reader(kReadText);
        guarded(
            reader,
            [] {
              String t = String::adopt(test::make("missing.txt"));
              raise_exception(msg::error(msg::P::FileNotFoundToRead), t, 50);
            },
            [] {
              if (current_fault_flag() == 0) enter_catch(56);
              print_or_raise(test::make("[exit path]"), 0);
            });
        print_or_raise(test::make("not reached"), 0);
      });
    }
    print_or_raise(test::make("[finalised]"), 0);
  });
  EXPECT_EQ(o.out, "[exit path]" + kEol + "missing.txt) ERROR: A file was not found to read." +
                       kEol + closing("Korva$Read.Text @ 50", kFatal) + "[finalised]");
  EXPECT_EQ(o.status, 252);
}

TEST(Report, NegativeLineNumberIsHashAndUpperHex) {
  Outcome o =
      run_forked([] { raise_in(kDigitword, msg::error(msg::P::PhoneTooLong), "line = 3", -52); });
  EXPECT_EQ(o.out, kEol + "line = 3) ERROR: Phone number is too long." + kEol +
                       closing("Digitword @ #34", kFatal));
  EXPECT_EQ(o.status, 252);
}

TEST(Report, OutOfMemoryIsKind4InTheAskingMethod) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame load(kLoadDictionary);
    raise_out_of_memory();
  });
  EXPECT_EQ(o.out, kEol + "FAULT:  Memory heap overflow." + kEol +
                       closing("Load.Dictionary", kProgramFault));
  EXPECT_EQ(o.status, 255);
}

TEST(Report, ProtectedMemoryIsReportedAtOnceWithStatus42) {
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    MethodFrame d(kDigitword);
    raise_kind(10, test::make("7FFF0010"));
  });
  // No first handler: no method name, and the message keeps its own prefix.
  EXPECT_EQ(o.out, kEol + "7FFF0010) FAULT:  Tried to address protected memory." + kEol +
                       closing("", kProgramFault));
  EXPECT_EQ(o.status, 42);
}

// The prefix comes from the message and the kind that the first handler recorded (an error
// here, kind 0); the ending from the kind the last handler is given.
TEST(Report, MessageWithLeadingSpaceOrDigitGetsAPrefix) {
  struct Case {
    const char* message;
    std::string line;
    std::uint8_t kind = 0;  // given to the last handler
    std::string ending = kFatal;
  };
  const Case cases[] = {
      {"NYI:  No tree indecies.", "NYI:  No tree indecies."},
      {" x: y", "ERROR:  x: y"},
      {"4: y", "ERROR: 4: y"},
      {"abc", "ERROR: abc"},
      // Kind 22 after an error: the message line keeps "ERROR: ", the ending is a fault's.
      {"Phone number is too long.", "ERROR: Phone number is too long.", 22, kProgramFault},
  };
  for (const Case& c : cases) {
    Outcome o = test::run_captured([&] {
      const Str message = static_text(c.message);
      EXPECT_EQ(korva_run::first_handler(message, Str(), Str(), 0, 0), 0u);
      korva_run::last_handler(message, Str(), Str(), 0, c.kind);
    });
    EXPECT_EQ(o.out, kEol + c.line + kEol + closing("", c.ending)) << c.message;
    EXPECT_FALSE(o.ended) << c.message;
  }
}

TEST(Report, PrintedOutputBeforeAnAbruptEndIsComplete) {
  // 200,000 bytes (more than the console buffer) and then a fault: every byte is on the pipe.
  Outcome o = run_forked([] {
    MethodFrame root(kRoot);
    for (int i = 0; i < 20000; ++i) print_or_raise(test::make("0123456789"), 1);
    raise_from(kSuspend, msg::fault(msg::P::IteratorNotActive), Str(), 0);
  });
  std::string expected;
  for (int i = 0; i < 20000; ++i) expected += "0123456789";
  expected += kEol + "FAULT: The iterator is not active." + kEol +
              closing("Korva$Suspend..Heap..Heap..String", kProgramFault);
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, 255);
}

TEST(Report, PipeReaderSeesExactlyTheBytesOfOneByteWrites) {
  Outcome o = run_forked([] {
    for (int c = 0; c < 256; ++c) stream_put_byte(static_cast<std::uint8_t>(c), kConsole);
    stream_print(imm("ab"), kConsole);
    stream_print(korva::kCrLf, kConsole);
  });
  std::string expected;
  for (int c = 0; c < 256; ++c) expected.push_back(static_cast<char>(c));
  expected += "ab\r\n";
  EXPECT_EQ(o.out, expected);
  EXPECT_EQ(o.status, 0);
}

TEST(Letters, ProperAndSkipAlpha) {
  EXPECT_EQ(test::text(proper(test::make("hello WORLD-foo bar2baz"))), "Hello World-Foo Bar2Baz");
  EXPECT_EQ(test::text(proper(test::make("KORVA$HEAP..HEAP..STRING"))), "Korva$Heap..Heap..String");
  EXPECT_EQ(test::text(form_method_name(test::make("DIGITWORD"))), "Digitword");
  EXPECT_EQ(test::text(proper(imm("A1b"))), "A1B");
  EXPECT_EQ(proper(Str()).w, 0u);
  EXPECT_EQ(skip_alpha(test::make("abc1"), 1), 4);
  EXPECT_EQ(skip_alpha(imm("abc"), 1), 4);
  EXPECT_EQ(skip_alpha(imm("abc"), 5), 5);
}

TEST(Letters, SkipAlphaFromZeroRaisesCode13) {
  Outcome o = test::run_captured([] {
    MethodFrame root(kRoot);
    skip_alpha(imm("abc"), 0);
  });
  EXPECT_TRUE(o.ended);
  EXPECT_EQ(o.status, 13);
  EXPECT_EQ(o.out, kEol + "FAULT:  Function index <= 0." + kEol +
                       closing("Korva$Skip.Alpha..String @ 16", kFatal));
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

TEST(Modules, RuntimeFinalisationReleasesTheTraceStrings) {
  korva_run::trace_path().reset(test::make("trace-file.txt"));
  korva_run::trace_text().reset(test::make("some trace text"));
  korva_run::korva_run_module(0);  // elaboration: nothing happens
  EXPECT_EQ(test::text(korva_run::trace_path()), "trace-file.txt");
  Addr path_hunk = korva_run::trace_path().get().hunk();
  Addr text_hunk = korva_run::trace_text().get().hunk();
  korva_run::korva_run_module(1);
  EXPECT_TRUE(korva_run::trace_path().empty());
  EXPECT_TRUE(korva_run::trace_text().empty());
  // Both hunks (14 and 15 characters: class 0) went back, the path first, then the text, so
  // the text's block is on top of the list and links to the path's.
  auto after = korva_run::hunk_allocator_stats();
  EXPECT_EQ(after.class_head[0], text_hunk);
  EXPECT_EQ(load32(text_hunk + 4), path_hunk);
}

}  // namespace
}  // namespace korva

namespace korva {
namespace {

// (POSIX: no closed-pipe signal may end the run. Windows has none; its closed pipe is
// WindowsProcess.ReaderClosesThePipe.)
#if !defined(_WIN32)
TEST(Console, AClosedPipeIsAnIgnoredFailureNotAKill) {
  // The reader end is closed before the child writes; the child goes on and ends normally.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    platform::console_set_capture(nullptr);
    ::signal(SIGPIPE, SIG_DFL);  // as a fresh process starts
    platform::console_startup();
    for (int i = 0; i < 100000; ++i) stream_print(test::make("0123456789"), kConsole);
    platform::end_process(7);
  }
  close(fds[0]);
  close(fds[1]);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 7);
}
#endif

}  // namespace
}  // namespace korva

namespace korva {
namespace {

constinit MethodDescriptor kHandlerTest{"KORVA$HEAP..HEAP..STRING", 1, kGeneralHandler};

TEST(Services, TakeExceptionHandsOverMessageTextAndName) {
  // An error unwinds into a guarded frame whose exit path takes the exception.
  TakenException taken{};
  {
    MethodFrame root(kRoot);
    MethodFrame frame(kHandlerTest);
    try {
      guarded(
          frame,
          [] {
            String t = String::adopt(test::make("line = 9"));
            raise_exception(msg::error(msg::P::InvalidPhone), t, 52);
          },
          [&] { taken = take_exception(); });
    } catch (const Unwinding&) {
    }
  }
  EXPECT_EQ(test::text(taken.message), "Invalid phone number.");
  EXPECT_EQ(test::text(taken.text), "line = 9");
  EXPECT_EQ(test::text(taken.method_name), "KORVA$HEAP..HEAP..STRING");
  EXPECT_TRUE(exception_state().text.empty());  // ownership moved to the taker
  EXPECT_EQ(current_fault_flag(), 0u);
  EXPECT_EQ(abandoned_method_name().w, 0u);  // no exit path ran before this one
  string_release(taken.text);
  reset_exception_state();
}

TEST(Services, UserWordAndTableSizes) {
  set_user_word(0xCAFEu);
  EXPECT_EQ(get_user_word(), 0xCAFEu);
  EXPECT_EQ(take_user_word(), 0xCAFEu);
  EXPECT_EQ(get_user_word(), 0u);
  // Each count names the table's last slot: the slot of count - 1 holds the last text.
  EXPECT_EQ(test::text(Str(load32(msg::program_slot(program_message_count() - 1)))),
            "Invalid array size in search.");
  EXPECT_EQ(test::text(Str(load32(msg::library_slot(library_message_count() - 1)))),
            "A Hexadecimal constant is too big.");
  EXPECT_EQ(test::text(msg::runtime_text(runtime_message_count() - 1)),
            "FAULT:  An exception occured in a fault handler.");
  set_fpu_control_word(0x037F);  // the default control word: must not trap
}

TEST(Services, ResumeAfterCatchClearsTheHandlerState) {
  exception_state().in_catch = 1;
  exception_state().exit_path_method = &kHandlerTest;
  resume_after_catch();
  EXPECT_EQ(exception_state().in_catch, 0u);
  EXPECT_EQ(exception_state().exit_path_method, nullptr);
  reset_exception_state();
}

TEST(Messages, TablesHoldTheirTextsInSlots) {
  EXPECT_EQ(test::text(msg::runtime_text(16)), "ERROR:  Open: The file does not exist.");
  EXPECT_EQ(test::text(msg::runtime_text(54)), "FAULT:  An exception occured in a fault handler.");
  EXPECT_EQ(test::text(Str(load32(msg::error(msg::P::PrefixEmpty)))), "Prefix can not be empty.");
  EXPECT_EQ(test::text(Str(load32(msg::error(msg::P::NoTextAfterEscape)))),
            "No text after escape (?\?\?).");
  EXPECT_EQ(test::text(Str(load32(msg::library_error(79)))), "A Hexadecimal constant is too big.");
  // Slots are 4-byte aligned words in the static segment: bits 0 and 1 are free for the flags.
  EXPECT_EQ(msg::error(msg::P::PhoneTooLong) % 4, 0u);
  EXPECT_EQ(msg::fault(msg::P::PhoneTooLong), msg::error(msg::P::PhoneTooLong) + 1);
  EXPECT_GE(msg::error(msg::P::ExpectedFinalArgument), 65536u);
}

}  // namespace
}  // namespace korva
