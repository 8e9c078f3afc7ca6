// The three message tables and the ids raised from them.
//
// A message slot is a static word (in the static segment) holding the string value of its
// text; the slot's address is the exception id (bit 0 set for a fault). Runtime codes are
// indexes into the runtime table and are ids by themselves.
#pragma once

#include <cstdint>

#include "runtime/core/exceptions/exceptions.h"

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

// Library message table (the runtime library's own slots): raised as library_error / library_fault.
enum class L : std::uint8_t {
  MissingRepeatChar = 0,
  RepeatZero = 1,
  TruncateFirst = 2,
  MixLead = 3,
  NoSigns = 4,
  NoDollars = 5,
  PlaceZero = 6,
  LiteralMissing = 7,
  RepeatNotInteger = 8,
  RepeatOver255 = 9,
  OneHash = 10,
  MisplacedDollarOrStar = 11,
  MisplacedM = 12,
  MisplacedS = 13,
  MisplacedN = 14,
  MisplacedZ = 15,
  MisplacedD = 16,
  MoreThanOneT = 17,
  TAfterHash = 18,
  MultipleDecimalPoints = 19,
  Over20DecimalDigits = 20,
  OverOneMScientific = 21,
  OverOneSScientific = 22,
  NInScientific = 23,
  LeadingZInScientific = 24,
  NyiDenormal = 25,
  NyiManyFractionalDigits = 26,
  InvalidFloatFormat = 27,
  NyiDenormalSignCheck = 28,
  HexRealNeedsFormat = 29,
  ExpectedHexMantissa = 30,
  UpTo6HexDigits = 31,
  UpTo13HexDigits = 32,
  ExpectedPAfterFraction = 33,
  UpTo2HexExponentDigits = 34,
  UpTo3HexExponentDigits = 35,
  JunkAtFormEnd = 36,
  ExpectedHInHexForm = 37,
  HexRadixNotInFormat = 38,
  DynamicArrayTooBig = 39,
  MultipleTraceFiles = 40,
  ZeroInCString = 41,
  TracePathIsDirectory = 42,
  TracePathIsLink = 43,
  TraceFileNotFile = 44,
  BigStringAllocation = 45,
  HugeHunkNotAligned = 46,
  NotPrintable = 47,
  LiteralOver24 = 48,
  MixedRadixForm = 49,
  DecimalRounded = 50,
  HexRounded = 51,
  MixedRadix = 52,
  OctalRounded = 53,
  BinaryRounded = 54,
  TLeftOfRadix = 55,
  TRightOfZ = 56,
  NWithZ = 57,
  ZRightOfT = 58,
  NoRadix = 59,
  NoMoreMemory = 60,
  AppendTooLong = 61,
  AppendToNull = 62,
  RightAppendNull = 63,
  CopySizeUnder0 = 64,
  CopySizeOverMax = 65,
  DPlusHashInForm = 66,
  BadRadix = 67,
  CloseTubeUndefined = 68,
  MissingIntegerConstant = 69,
  TrailingUnderscore = 70,
  DecimalTooBig = 71,
  NegativeTooBig = 72,
  InvalidUnaryPrefix = 73,
  JunkAfterInteger = 74,
  InvalidArgumentQuote = 75,
  BinaryTooBig = 76,
  NoDigits = 77,
  OctalTooBig = 78,
  HexTooBig = 79,
};
static_assert(static_cast<std::uint32_t>(L::HexTooBig) + 1 == kLibraryCount);

// Address of a slot (the error id); + 1 is the fault id.
Addr program_slot(std::uint32_t index);
Addr library_slot(std::uint32_t index);

inline ExceptionId error(P m) { return program_slot(static_cast<std::uint32_t>(m)); }
inline ExceptionId fault(P m) { return program_slot(static_cast<std::uint32_t>(m)) + 1; }
inline ExceptionId library_error(L m) { return library_slot(static_cast<std::uint32_t>(m)); }
inline ExceptionId library_fault(L m) { return library_slot(static_cast<std::uint32_t>(m)) + 1; }
// By index, for code that walks the table (tests of the texts).
inline ExceptionId library_error(std::uint32_t index) { return library_slot(index); }
inline ExceptionId library_fault(std::uint32_t index) { return library_slot(index) + 1; }

// Text of a runtime code (0..54), and of any slot id.
Str runtime_text(std::uint32_t code);
// The message of an id: empty for the all-ones id, the slot's string for a slot id, the
// runtime table's row for a runtime code.
Str message_of(ExceptionId id_without_flags, bool all_ones);

// Reserves the tables' slots in the static segment (start-up; idempotent). Their texts are laid
// out and interned when a message is first named (a slot's id, a runtime text, a message).
void layout_tables();

// Plain texts (for tests and for building the tables).
extern const char* const kRuntimeTexts[kRuntimeCount];
extern const char* const kProgramTexts[kProgramCount];
extern const char* const kLibraryTexts[kLibraryCount];

}  // namespace korva::msg

namespace korva::rc {
// The runtime message table: a runtime code is the index of its row and an exception id by
// itself (so the enumerators convert to ExceptionId).
enum Code : ExceptionId {
  kGenericError = 0,
  kSeekException = 1,
  kEnumCast = 2,
  kTrigArgument = 3,
  kFileSizeSystemError = 4,
  kStringToIntegerTooLong = 5,
  kPastEofOnStringRead = 6,
  kInputTooLong = 7,
  kReserved0 = 8,
  kTooManyInputStreams = 9,
  kTooManyOutputStreams = 10,
  kLog2OfZero = 11,
  kIndexUnder0 = 12,
  kIndexLe0 = 13,
  kTailOfNull = 14,
  kMiddleOfNull = 15,
  kOpenNotExist = 16,
  kOpenDirectory = 17,
  kOpenNoPath = 18,
  kOpenNotPermitted = 19,
  kOpenInUse = 20,
  kOpenTooMany = 21,
  kInputFailed = 22,
  kPrintFailed = 23,
  kPrintFileSystemFull = 24,
  kPrintOverflow = 25,
  kPrintUpperByte = 26,
  kReserved1 = 27,
  kReserved2 = 28,
  kReserved3 = 29,
  kReserved4 = 30,
  kReserved5 = 31,
  kReserved6 = 32,
  kUserInvariant = 33,
  kSafePropagation = 34,
  kHandlerReentry = 35,
  kHeapOverflow = 36,
  kStackOverflow = 37,
  kFrameOverflow = 38,
  kStringAllocationOverflow = 39,
  kAddressZero = 40,
  kAddressBelow64K = 41,
  kProtectedMemory = 42,
  kUnmappedMemory = 43,
  kIntegerDivideByZero = 44,
  kFloatDivideByZero = 45,
  kFloatUnderflow = 46,
  kFloatOverflow = 47,
  kFloatInexact = 48,
  kFloatInvalid = 49,
  kIndexOutOfBounds = 50,
  kIntegerOverflow = 51,
  kObjectInvariant = 52,
  kUnknownMachineCheck = 53,
  kFaultInHandler = 54,
};
static_assert(kFaultInHandler + 1 == msg::kRuntimeCount);
}  // namespace korva::rc
