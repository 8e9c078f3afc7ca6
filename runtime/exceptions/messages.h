// The three message tables and the ids raised from them.
//
// A message slot is a static word (in the static segment) holding the string value of its
// text; the slot's address is the exception id (bit 0 set for a fault). Runtime codes are
// indexes into the runtime table and are ids by themselves.
#pragma once

#include <cstdint>

#include "runtime/exceptions/exceptions.h"

namespace korva::msg {

inline constexpr std::uint32_t kRuntimeCount = 55;
inline constexpr std::uint32_t kProgramCount = 40;
inline constexpr std::uint32_t kLibraryCount = 80;

// Program message table (application and its library methods).
enum class P : std::uint8_t {
  ExpectedFinalArgument = 0,
  PhoneNoDigits = 1,
  DictionaryEmpty = 2,
  PhoneTooLong = 3,
  InvalidPhone = 4,
  TooManyArguments = 5,
  ArgumentSetTwice = 6,
  DuplicateKeys = 7,
  AmbiguousKeyword = 8,
  TooManyCodeWords = 9,
  CodeWordNoLetter = 10,
  CodeWordInvalidChar = 11,
  FileNotFoundToRead = 12,
  ErrorReadingText = 13,
  SequenceCalledTooOften = 14,
  IteratorNotActive = 15,
  NoTreeIndeciesInSymbolTables = 16,
  SymbolTableIndexError = 17,
  QuoteUnder2 = 18,
  NoTextAfterEscape = 19,
  Expected3Decimal = 20,
  DecimalCodeOver255 = 21,
  LeadingUnderscoreHex = 22,
  ExpectedHexPairs = 23,
  NoClosingPound = 24,
  ExpectedHexDigit = 25,
  TrailingUnderscoreHex = 26,
  MissingClosingDelimiter = 27,
  ControlCharacters = 28,
  NonZeroVariantPointer = 29,
  DynamicArrayTooBig = 30,
  IndexAboveHeap = 31,
  NoTreeBlocks = 32,
  TreeBlockMatch = 33,
  IndexBlockSkrewup = 34,
  SplitUnlessFull = 35,
  NoTreeIndecies = 36,
  ZeroInCString = 37,
  PrefixEmpty = 38,
  InvalidArraySize = 39,
};

// Address of a slot (the error id); + 1 is the fault id.
Addr program_slot(std::uint32_t index);
Addr library_slot(std::uint32_t index);

inline ExceptionId error(P m) { return program_slot(static_cast<std::uint32_t>(m)); }
inline ExceptionId fault(P m) { return program_slot(static_cast<std::uint32_t>(m)) + 1; }
// Library table by index (the raising code names the message in a comment).
inline ExceptionId library_error(std::uint32_t index) { return library_slot(index); }
inline ExceptionId library_fault(std::uint32_t index) { return library_slot(index) + 1; }

// Text of a runtime code (0..54), and of any slot id.
Str runtime_text(std::uint32_t code);
// The message of an id: empty for the all-ones id, the slot's string for a slot id, the
// runtime table's row for a runtime code.
Str message_of(ExceptionId id_without_flags, bool all_ones);

// Lays the tables out in the static segment (start-up; idempotent).
void layout_tables();

// Plain texts (for tests and for building the tables).
extern const char* const kRuntimeTexts[kRuntimeCount];
extern const char* const kProgramTexts[kProgramCount];
extern const char* const kLibraryTexts[kLibraryCount];

}  // namespace korva::msg

namespace korva::rc {
// Runtime codes that the runtime raises by name.
inline constexpr ExceptionId kGenericError = 0;
inline constexpr ExceptionId kSeekException = 1;
inline constexpr ExceptionId kEnumCast = 2;
inline constexpr ExceptionId kFileSizeSystemError = 4;
inline constexpr ExceptionId kInputTooLong = 7;
inline constexpr ExceptionId kIndexUnder0 = 12;
inline constexpr ExceptionId kIndexLe0 = 13;
inline constexpr ExceptionId kOpenNotExist = 16;
inline constexpr ExceptionId kOpenDirectory = 17;
inline constexpr ExceptionId kOpenNoPath = 18;
inline constexpr ExceptionId kOpenNotPermitted = 19;
inline constexpr ExceptionId kOpenInUse = 20;
inline constexpr ExceptionId kInputFailed = 22;
inline constexpr ExceptionId kPrintFailed = 23;
inline constexpr ExceptionId kPrintOverflow = 25;
inline constexpr ExceptionId kHeapOverflow = 36;
inline constexpr ExceptionId kProtectedMemory = 42;
}  // namespace korva::rc
