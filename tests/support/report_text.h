// The report text that the system writes when an exception ends the program, built for
// expected outputs so that tests state the parts (text, message, method, line, ending) and not
// the layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korva::test {

// The report written when an exception ends the program (every line ends in CR LF):
//   (empty line)
//   [text ") "] prefix message        -- only when the message is not empty
//   "( " Method @ line ")  Terminating after " ending
// prefix is none when the message starts with letters and a colon, else "ERROR: " for kind 0
// and "FAULT: " otherwise. method is the name as printed (proper case); line 0 prints no " @ ".
enum class Ending { Fatal, ProgramFault, SafeMethod };

inline std::string report(std::string_view text, std::string_view message, std::string_view method,
                          std::int32_t line, Ending ending) {
  std::string r = "\r\n";
  if (!message.empty()) {
    if (!text.empty()) {
      r += text;
      r += ") ";
    }
    std::size_t i = 0;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (i < message.size() && letter(message[i])) ++i;
    bool own_prefix = i < message.size() && message[i] == ':';
    if (!own_prefix) r += ending == Ending::Fatal ? "ERROR: " : "FAULT: ";
    r += message;
    r += "\r\n";
  }
  r += "( ";
  r += method;
  if (line > 0) r += " @ " + std::to_string(line);
  r += ")  Terminating after ";
  switch (ending) {
    case Ending::Fatal: r += "a fatal exception occured."; break;
    case Ending::ProgramFault: r += "a program fault exception occured."; break;
    case Ending::SafeMethod: r += "an exception in a Safe method."; break;
  }
  r += "\r\n";
  return r;
}

inline std::string error_report(std::string_view text, std::string_view message,
                                std::string_view method, std::int32_t line) {
  return report(text, message, method, line, Ending::Fatal);
}
inline std::string fault_report(std::string_view text, std::string_view message,
                                std::string_view method, std::int32_t line) {
  return report(text, message, method, line, Ending::ProgramFault);
}

}  // namespace korva::test
