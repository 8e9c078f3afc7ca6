// The binder: signatures, parameter records and the walk that fills one value per parameter.
//
// Walk state: the remainder of the current element, the pending keyword (> 0 a parameter waits
// for its value, < 0 the list parameter -pending is collecting, 0 none) and the next positional
// index. Positions are held wider than a byte so that the index past a 127th parameter cannot
// wrap round to a negative entry. The binder only ever fills empty entries, except that
// list entries grow by ";" and the next value.
#include <new>

#include "runtime/args/arguments.h"
#include "runtime/core/exceptions/messages.h"
#include "runtime/platform/heap.h"
#include "runtime/core/strings/string_ops.h"

namespace korva {

using korva_run::char_at;
using korva_run::concat;
using korva_run::head;
using korva_run::tail;

namespace {

constinit MethodDescriptor kSignature{"KORVA$SIGNATURE", 6};
constinit MethodDescriptor kParameter{"KORVA$PARAMETER", 8};
constinit MethodDescriptor kKeywordParameter{"KORVA$KEYWORD.PARAMETER", 3};
constinit MethodDescriptor kSetPositional{"KORVA$SET.POSITIONAL", 4};
constinit MethodDescriptor kArgumentPositional{"KORVA$ARGUMENT.POSITIONAL", 5};
constinit MethodDescriptor kArgumentDefault{"KORVA$ARGUMENT.DEFAULT", 2};

constexpr Str kOmitted = imm(",");
constexpr Str kDash = imm("-");
constexpr Str kOne = imm("1");
constexpr std::uint8_t kMaxParameters = 127;

// Kind 18, "An array index is out of bounds.", as a fault of the raising method.
constexpr std::uint8_t kIndexOutOfBoundsKind = 18;

bool is_list(const Parameter& p) {
  std::uint32_t k = effective_kind(p.kind);
  return k == kKindList || k == kKindList2;
}

bool is_switch(const Parameter& p) { return effective_kind(p.kind) == kKindSwitch; }

bool is_quote(std::uint8_t c) { return c == '"' || c == '\''; }

std::uint8_t first_char(Str s) { return char_at(s, 1, korva::kNoSourceLine); }

String joined(Str list, Str value) {
  String with_separator = String::adopt(concat(list, imm(";"), korva::kNoSourceLine));
  return String::adopt(concat(with_separator, value, korva::kNoSourceLine));
}

}  // namespace

// ---- records -------------------------------------------------------------------------------

ParameterTable::ParameterTable(std::uint8_t room) : room_(room) {
  if (room == 0) return;
  Addr block = platform::heap_allocate(std::uint32_t(room) * sizeof(Parameter));
  if (block == 0) raise_out_of_memory();
  records_ = static_cast<Parameter*>(host(block));
  for (std::uint8_t i = 0; i < room; ++i) new (&records_[i]) Parameter();
}

ParameterTable::~ParameterTable() {
  if (!records_) return;
  for (std::uint8_t i = 0; i < room_; ++i) records_[i].~Parameter();
  platform::heap_free(addr_of(records_));
}

// ---- declaring -----------------------------------------------------------------------------

void signature(Signature& sig, Str name, ParameterTable& table, std::uint8_t flag,
               Str description) {
  MethodFrame frame(kSignature);
  sig.count = 0;
  sig.name.assign(name);
  sig.table = Ptr32<Parameter>(table.data());
  sig.room = table.room() < kMaxParameters ? table.room() : kMaxParameters;
  sig.flag = flag;
  sig.description.assign(description);
}

void parameter(Signature& sig, Str name, std::uint8_t class_number, std::uint32_t kind,
               Str default_text, Str help, Str second, bool flag) {
  MethodFrame frame(kParameter);
  if (sig.count >= sig.room) raise_kind(kIndexOutOfBoundsKind, Str());
  sig.count += 1;
  Parameter& p = sig.at(sig.count);
  p.position = sig.count;
  p.name.assign(name);
  p.kind = kind;
  p.second.assign(second);
  p.default_text.assign(default_text);
  p.class_flag = static_cast<std::uint8_t>((class_number & 7u) | (flag ? 8u : 0u));
  p.help.assign(help);
}

// ---- binding -------------------------------------------------------------------------------

// Source lines of the raises (see raise_exception).
constexpr std::int32_t kLineTooManyArguments = 20;
constexpr std::int32_t kLineDuplicateKeys = 34;
constexpr std::int32_t kLineArgumentSetTwice = 34;
constexpr std::int32_t kLineAmbiguousKeyword = 38;
constexpr std::int32_t kLineExpectedFinalArgument = 129;

std::uint8_t keyword_parameter(const Signature& sig, Str keyword) {
  MethodFrame frame(kKeywordParameter);
  String k = String::adopt(korva_run::up_s(keyword));
  const auto n = static_cast<std::int32_t>(k.length());
  std::uint8_t found = 0;
  for (std::uint8_t i = 1; i <= sig.count; ++i) {
    String lead =
        String::adopt(head(sig.at(i).name, n, korva::kNoSourceLine));  // all of a shorter name
    if (!equal(lead, k)) continue;
    if (found == 0) {
      found = i;
    } else if (equal(k, sig.at(i).name)) {
      if (equal(k, sig.at(found).name))
        raise_exception(msg::error(msg::P::DuplicateKeys), Str(), kLineDuplicateKeys);
      found = i;  // an exact name beats an earlier abbreviation
    } else if (!equal(k, sig.at(found).name)) {
      raise_exception(msg::error(msg::P::AmbiguousKeyword), Str(), kLineAmbiguousKeyword);
    }
  }
  return found;
}

void set_positional(const Signature& sig, Str value, std::int32_t& index,
                    std::span<String> values) {
  MethodFrame frame(kSetPositional);
  if (index < 1 || index > std::int32_t(sig.count))
    raise_exception(msg::error(msg::P::TooManyArguments), Str(), kLineTooManyArguments);
  if (std::size_t(index) > values.size()) raise_kind(kIndexOutOfBoundsKind, Str());
  String& entry = values[index - 1];
  if (is_list(sig.at(static_cast<std::uint8_t>(index)))) {
    if (entry.empty())
      entry.assign(value);
    else
      entry = joined(entry, value);
    return;
  }
  if (!entry.empty())
    raise_exception(msg::error(msg::P::ArgumentSetTwice), Str(), kLineArgumentSetTwice);
  entry.assign(value);
  index += 1;
}

bool argument_positional(std::int32_t argc, const char* const* argv, const Signature& sig,
                         std::span<String> values) {
  MethodFrame frame(kArgumentPositional);
  String remainder;
  std::int32_t pending = 0;
  std::int32_t next = 1;
  const auto count = std::int32_t(sig.count);

  // A switch named by its keyword: "1", and the positional index moves past it.
  auto set_switch = [&](std::uint8_t k) {
    if (k == next) next += 1;
    std::int32_t index = k;
    set_positional(sig, kOne, index, values);
    pending = 0;
  };
  // An argument that is not "-": "-name" names a switch (set now) or a parameter (its value
  // comes next) when a keyword matches; anything else is the value at index.
  auto keyword_or_positional = [&](const String& arg, bool keyword_like, std::int32_t& index) {
    if (keyword_like) {
      String name = String::adopt(tail(arg, 1, korva::kNoSourceLine));
      std::uint8_t k = keyword_parameter(sig, name);
      if (k != 0) {
        if (is_switch(sig.at(k)))
          set_switch(k);
        else
          pending = k;
        return;
      }
    }
    set_positional(sig, arg, index, values);
  };

  open_argument(argc, argv);
  for (;;) {
    bool raw = next >= 1 && next <= count &&
               effective_kind(sig.at(static_cast<std::uint8_t>(next)).kind) == kKindRaw;
    String arg = next_argument(remainder, raw);
    if (arg.empty()) break;
    const std::int32_t saved = pending;
    const bool dash = equal(arg, kDash);
    const bool keyword_like = first_char(arg) == '-';

    if (pending > 0) {
      std::int32_t index = saved;
      set_positional(sig, arg, index, values);
      pending = 0;
      if (is_list(sig.at(static_cast<std::uint8_t>(saved))))
        pending = -saved;
      else if (saved == next)
        next += 1;
    } else if (pending < 0) {
      std::int32_t list = -saved;  // a list stays open: its index never moves
      if (dash)
        pending = list;
      else
        keyword_or_positional(arg, keyword_like, list);
    } else {
      if (dash)
        pending = next;
      else
        keyword_or_positional(arg, keyword_like, next);
    }
  }
  if (pending > 0)
    raise_exception(msg::error(msg::P::ExpectedFinalArgument), Str(), kLineExpectedFinalArgument);
  argument_default(sig, values);
  return true;
}

void argument_default(const Signature& sig, std::span<String> values) {
  MethodFrame frame(kArgumentDefault);
  if (values.size() < sig.count) raise_kind(kIndexOutOfBoundsKind, Str());
  for (std::uint8_t i = 1; i <= sig.count; ++i) {
    const Parameter& p = sig.at(i);
    String& entry = values[i - 1];
    const std::uint32_t kind = effective_kind(p.kind);
    if ((entry.empty() || equal(entry, kOmitted)) && !p.default_text.empty()) {
      String taken(p.default_text);
      if (kind == kKindLiteralDefault) {
        String rest;
        unquote(taken, rest);
      }
      entry = std::move(taken);
    }
    if ((kind == kKindSwitch || kind == kKindRaw || kind == kKindValue) &&
        is_quote(first_char(entry))) {
      String rest;
      unquote(entry, rest);
    }
  }
}

}  // namespace korva
