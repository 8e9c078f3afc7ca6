// ROOT and HELP.DIGITWORD: the program's command line and its help text.
//
// ROOT declares the signature DIGITWORD with the parameters CODE (position 1) and PHONE
// (position 2), both of kind 0x444 without defaults, binds the command line and hands the two
// paths to DIGITWORD. Its string locals are RAII owners, released on every way out; an error
// that unwinds out of DIGITWORD is reported by root_guard, after which ROOT returns normally.
#include <cstdint>

#include "app/digitword.h"
#include "runtime/args/arguments.h"
#include "runtime/core/exceptions/exceptions.h"
#include "runtime/io/stream.h"
#include "runtime/core/strings/string_value.h"

namespace app {

constinit korva::MethodDescriptor kRoot{"ROOT", 3, korva::kRootMethod};
constinit korva::MethodDescriptor kHelpDigitword{"HELP.DIGITWORD", 0};

namespace {

using korva::StaticString;

// Source lines of the prints (a failed print raises there; see raise_exception).
constexpr std::int32_t kLineHelp1 = 9;
constexpr std::int32_t kLineHelp2 = 11;
constexpr std::int32_t kLineHelp3 = 12;
constexpr std::int32_t kLineNoCode = 43;

const StaticString kHelpLine1{"digitword:  Print word combinations for a list of phone numbers."};
const StaticString kHelpLine2{"  -Code   <path>       Path of a code word dictionary file."};
const StaticString kHelpLine3{"  -Phone  <path>       Path of a phone number file."};
const StaticString kNoCode{"The Code parameter requires an argument."};
const StaticString kProgramName{"DIGITWORD"};
const StaticString kDescription{"Print word combinations for a list of phone numbers."};
const StaticString kCodeName{"CODE"};
const StaticString kPhoneName{"PHONE"};
const StaticString kCodeHelp{"Path of a code word dictionary file."};
const StaticString kPhoneHelp{"Path of a phone number file."};

}  // namespace

void help_digitword() {
  korva::MethodFrame frame(kHelpDigitword);
  korva::print_or_raise(kHelpLine1, kLineHelp1);
  korva::print_or_raise(korva::kCrLf, kLineHelp1);
  korva::print_or_raise(kHelpLine2, kLineHelp2);
  korva::print_or_raise(korva::kCrLf, kLineHelp2);
  korva::print_or_raise(kHelpLine3, kLineHelp3);
  korva::print_or_raise(korva::kCrLf, kLineHelp3);
}

void root(std::int32_t argc, char** argv, char** envp) {
  (void)envp;  // the environment is not used
  korva::MethodFrame frame(kRoot);
  korva::String code_path;
  korva::String phone_path;
  korva::String values[2];  // [0] CODE, [1] PHONE
  korva::root_guard(frame, [&] {
    if (argc == 1) {
      help_digitword();
      return;
    }
    korva::Signature sig;
    korva::ParameterTable table(2);
    korva::signature(sig, kProgramName, table, 0, kDescription);
    korva::parameter(sig, kCodeName, 3, korva::kKindLiteralDefault, korva::Str(), kCodeHelp,
                     korva::Str(), true);
    korva::parameter(sig, kPhoneName, 3, korva::kKindLiteralDefault, korva::Str(), kPhoneHelp,
                     korva::Str(), true);
    korva::argument_positional(argc, argv, sig, values);
    if (values[0].empty()) {
      korva::print_or_raise(kNoCode, kLineNoCode);
      korva::print_or_raise(korva::kCrLf, kLineNoCode);
      help_digitword();
      // Nothing was done: end with the status of the other command-line errors.
      korva::exit_status_word() = -4;
      return;
    }
    code_path.assign(values[0]);
    phone_path.assign(values[1]);
    digitword(code_path, phone_path);
  });
}

}  // namespace app
