// The command line: the argument scanner, quoted literals, and the binder that fills one string
// value per declared parameter.
//
// How a program binds its command line (ROOT's steps 2-5):
//
//     korva::Signature sig;
//     korva::ParameterTable table(2);          // two parameter records inside the 32-bit space
//     korva::String values[2];                 // values[0] = CODE, values[1] = PHONE
//     korva::signature(sig, name, table, 0, description);
//     korva::parameter(sig, code_name, 3, korva::kKindLiteralDefault, korva::Str(), code_help,
//                      korva::Str(), true);
//     korva::parameter(sig, phone_name, 3, korva::kKindLiteralDefault, korva::Str(), phone_help,
//                      korva::Str(), true);
//     korva::argument_positional(argc, argv, sig, values);   // result always true
//
// Names are the keywords in capitals ("CODE"); every text argument is borrowed and copied into
// the records. Declaration order is positional order. Binding errors are raised inside
// argument_positional ("Too many arguments," from Korva$Set.Positional @ 20, "Argument set
// twice." from Korva$Set.Positional @ 34, "Duplicate keys in list." @ 34 and "Ambiguous
// keyword." @ 38 from Korva$Keyword.Parameter, "Expected a final argument." from
// Korva$Argument.Positional @ 129, and the unquoting errors of Korva$Unquote..String). Values
// stored before an error stay in the caller's array. The records own their strings (RAII).
//
// Scanner. One argument cursor per process (vector, count, next index; element 0 is never read).
// Each element may hold several comma-separated fields; quotes (" or ') protect commas and are
// kept; an empty field comes back as the omitted-value marker ","; the empty string means that
// no argument is left. In raw mode the rest of the current element is one argument.
//
// Records (byte offsets):
//   Parameter (24 bytes): 0 kind code, 4 name, 8 second text, 12 default, 16 help,
//             20 class (bits 0..2) and flag (bit 3), 21 position (1-based), 22..23 padding.
//   Signature (16 bytes): 0 name, 4 description, 8 parameter count, 9 flag,
//             10 room in the table (so that a table is never written past its end), 11 padding,
//             12 address of the parameter table.
// The signature stores the table's 32-bit address, so the table lives inside the address space
// (ParameterTable takes it from the process heap). Kind codes of 65536 or more count as 0, an
// ordinary single value. A signature holds at most 127 parameters.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/core/exceptions/exceptions.h"
#include "runtime/platform/address_space.h"
#include "runtime/core/strings/string_value.h"

namespace korva {

// ---- kind codes ----------------------------------------------------------------------------

inline constexpr std::uint32_t kKindSwitch = 0x111;          // naming it sets "1"
inline constexpr std::uint32_t kKindValue = 0x222;           // a value; quoted values unquoted
inline constexpr std::uint32_t kKindList = 0x333;            // values joined with ";"
inline constexpr std::uint32_t kKindLiteralDefault = 0x444;  // a value; default is a literal
inline constexpr std::uint32_t kKindList2 = 0x555;           // as kKindList
inline constexpr std::uint32_t kKindRaw = 0x53;              // rest of the element, whole

// The kind a code stands for: codes of 65536 or more are ordinary single values (0).
constexpr std::uint32_t effective_kind(std::uint32_t code) { return code >= 65536 ? 0 : code; }

// ---- records -------------------------------------------------------------------------------

struct Parameter {
  std::uint32_t kind = 0;
  String name;
  String second;
  String default_text;
  String help;
  std::uint8_t class_flag = 0;  // bits 0..2 class, bit 3 flag
  std::uint8_t position = 0;
  std::uint8_t pad[2] = {0, 0};
};
static_assert(sizeof(Parameter) == 24);

// Parameter records inside the 32-bit address space, empty until declared. Owns them.
class ParameterTable {
 public:
  explicit ParameterTable(std::uint8_t room);
  ~ParameterTable();
  ParameterTable(const ParameterTable&) = delete;
  ParameterTable& operator=(const ParameterTable&) = delete;

  Parameter* data() const { return records_; }
  std::uint8_t room() const { return room_; }

 private:
  Parameter* records_ = nullptr;
  std::uint8_t room_ = 0;
};

struct Signature {
  String name;
  String description;
  std::uint8_t count = 0;
  std::uint8_t flag = 0;
  std::uint8_t room = 0;
  std::uint8_t pad = 0;
  Ptr32<Parameter> table;

  // Parameter by 1-based position.
  Parameter& at(std::uint8_t position) const { return table.get()[position - 1]; }
};
static_assert(sizeof(Signature) == 16);

// ---- scanner (KORVA$OPEN.ARGUMENT, KORVA$NEXT.ARGUMENT, ...) -------------------------------

// Sets the cursor over the vector; the next element read is element 1.
void open_argument(std::int32_t argc, const char* const* argv);
// The next argument: a field of the current element ("," for an empty one), the whole rest of
// the element when raw, or the empty string when no argument is left. The remainder is the
// caller's; it holds the unread part of the current element between calls.
String next_argument(String& remainder, bool raw);
// The bytes up to the NUL as a string value, unchanged. A safe method.
String c_to_string(const char* bytes);
// left := text before the first delimiter outside quotes; text := the rest from that delimiter
// on (empty when there is none, and then left := the whole text).
void split_quote_left(String& text, String& left, std::uint8_t delimiter);
// Removes one leading occurrence of lead.
void trim_lead(String& text, Str lead);
// text := the content of the quoted literal at its start (its first character is the
// delimiter); rest := what follows the closing delimiter.
void unquote(String& text, String& rest);
// The module's finalisation: with a phase other than 0 it drains its two module sequences.
void root_argument(std::uint8_t phase);

// ---- binder (KORVA$SIGNATURE, KORVA$PARAMETER, ...) ----------------------------------------

void signature(Signature& sig, Str name, ParameterTable& table, std::uint8_t flag, Str description);
// Declares the next parameter (position = count + 1). More parameters than the table has room
// for (or than 127) is the fault "An array index is out of bounds.".
void parameter(Signature& sig, Str name, std::uint8_t class_number, std::uint32_t kind,
               Str default_text, Str help, Str second, bool flag);
// 1-based position of the parameter that the keyword (without its "-") names, 0 for none.
// Case-insensitive; any prefix of a name matches; an exact name beats an abbreviation.
std::uint8_t keyword_parameter(const Signature& sig, Str keyword);
// Stores value into the entry of parameter index (lists collect, joined by ";") and sets index
// to the position that the next positional value should use.
void set_positional(const Signature& sig, Str value, std::int32_t& index, std::span<String> values);
// Binds the whole command line into values (one entry per parameter, index = position - 1,
// empty before the call). Always true.
bool argument_positional(std::int32_t argc, const char* const* argv, const Signature& sig,
                         std::span<String> values);
// The after-walk pass: defaults for entries that are empty or ",", then unquoting by kind.
void argument_default(const Signature& sig, std::span<String> values);

// ---- module state, visible to tests --------------------------------------------------------

struct ArgumentCursor {
  const char* const* argv = nullptr;
  std::int32_t argc = 0;
  std::int32_t next = 0;
};
const ArgumentCursor& argument_cursor();

// The two module-level sequences that root_argument empties.
struct HeapPathList;
struct HeapString;
HeapPathList& argument_module_paths();
HeapString& argument_module_strings();

}  // namespace korva
