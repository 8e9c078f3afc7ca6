// A plain model of the argument scanner and the binder, written from their rules on
// std::string, for the fuzz targets.
//
// Scanner: each element gives its comma-separated fields (quotes ' and " protect commas and are
// kept); an empty field is ","; in raw mode the rest of the element is one argument. Binder:
// positional values in declaration order, "-" + an abbreviable keyword names a parameter, a lone
// "-" makes the next argument the next positional value, switches take "1", lists collect values
// joined by ";"; then defaults (unquoted for kind 0x444) and unquoting of quoted values for the
// kinds 0x111, 0x53 and 0x222. The result is the values or the first error with the method that
// raises it and its line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/unquote_model.h"

namespace korva::fuzz {

struct ModelParameter {
  std::string name;  // in capitals
  std::uint32_t kind = 0;
  std::string default_text;
};

struct BindResult {
  bool ok = false;
  std::vector<std::string> values;
  std::string message, method, context;  // when not ok
  std::int32_t line = 0;
};

class BinderModel {
 public:
  BinderModel(std::vector<ModelParameter> params, std::vector<std::string> elements)
      : params_(std::move(params)), elements_(std::move(elements)) {}

  BindResult run() {
    r_.values.assign(params_.size(), std::string());
    try {
      walk();
      defaults();
      r_.ok = true;
    } catch (const Raised&) {
      r_.ok = false;
    }
    return r_;
  }

 private:
  struct Raised {};
  static constexpr std::uint32_t kSwitch = 0x111, kValue = 0x222, kList = 0x333, kLiteral = 0x444,
                                 kList2 = 0x555, kRaw = 0x53;

  [[noreturn]] void raise(const char* message, const char* method, std::int32_t line,
                          std::string context = std::string()) {
    r_.message = message;
    r_.method = method;
    r_.line = line;
    r_.context = std::move(context);
    throw Raised{};
  }

  std::uint32_t kind(int position) const {
    std::uint32_t k = params_[position - 1].kind;
    return k >= 65536 ? 0 : k;
  }
  bool is_list(int position) const { return kind(position) == kList || kind(position) == kList2; }
  int count() const { return static_cast<int>(params_.size()); }

  // ---- scanner
  std::string next_argument(bool raw) {
    if (next_element_ >= elements_.size()) return std::string();
    if (remainder_.empty()) remainder_ = elements_[next_element_];
    std::string result;
    if (raw) {
      result = remainder_;
      remainder_.clear();
    } else {
      char quote = 0;
      std::size_t split = std::string::npos;
      for (std::size_t i = 0; i < remainder_.size(); ++i) {
        char c = remainder_[i];
        if (c == ',' && quote == 0) {
          split = i;
          break;
        }
        if (quote == 0 && (c == '"' || c == '\''))
          quote = c;
        else if (quote != 0 && c == quote)
          quote = 0;
      }
      if (split == std::string::npos) {
        result = remainder_;
        remainder_.clear();
      } else {
        result = remainder_.substr(0, split);
        remainder_ = remainder_.substr(split + 1);  // the comma trimmed
      }
    }
    if (result.empty()) result = ",";
    if (remainder_.empty()) ++next_element_;
    return result;
  }

  // ---- binder
  int keyword(const std::string& text) {
    std::string k = text;
    for (char& c : k)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    int found = 0;
    for (int i = 1; i <= count(); ++i) {
      const std::string& name = params_[i - 1].name;
      if (name.substr(0, k.size()) != k) continue;
      if (found == 0) {
        found = i;
      } else if (k == name) {
        if (k == params_[found - 1].name)
          raise("Duplicate keys in list.", "Korva$Keyword.Parameter", 34);
        found = i;
      } else if (k != params_[found - 1].name) {
        raise("Ambiguous keyword.", "Korva$Keyword.Parameter", 38);
      }
    }
    return found;
  }

  // Stores v into parameter k; returns the index for the next positional value.
  int store(const std::string& v, int k) {
    if (k < 1 || k > count()) raise("Too many arguments,", "Korva$Set.Positional", 20);
    std::string& entry = r_.values[k - 1];
    if (is_list(k)) {
      entry = entry.empty() ? v : entry + ";" + v;
      return k;
    }
    if (!entry.empty()) raise("Argument set twice.", "Korva$Set.Positional", 34);
    entry = v;
    return k + 1;
  }

  void walk() {
    int pending = 0, next = 1;
    for (;;) {
      bool raw = next >= 1 && next <= count() && kind(next) == kRaw;
      std::string arg = next_argument(raw);
      if (arg.empty()) break;
      const int saved = pending;
      const bool dash = arg == "-";
      const bool keyword_like = arg[0] == '-';
      auto named = [&](int k) {
        if (kind(k) == kSwitch) {
          if (k == next) ++next;
          store("1", k);
          pending = 0;
        } else {
          pending = k;
        }
      };
      if (pending > 0) {
        store(arg, saved);
        pending = 0;
        if (is_list(saved))
          pending = -saved;
        else if (saved == next)
          ++next;
      } else if (pending < 0) {
        if (dash) {
          pending = -pending;
        } else if (keyword_like) {
          int k = keyword(arg.substr(1));
          if (k == 0)
            store(arg, -saved);
          else
            named(k);
        } else {
          store(arg, -saved);
        }
      } else {
        if (dash) {
          pending = next;
        } else if (keyword_like) {
          int k = keyword(arg.substr(1));
          if (k == 0)
            next = store(arg, next);
          else
            named(k);
        } else {
          next = store(arg, next);
        }
      }
    }
    if (pending > 0) raise("Expected a final argument.", "Korva$Argument.Positional", 129);
  }

  std::string unquoted(const std::string& s) {
    UnquoteResult u = model_unquote(s);
    if (!u.ok) {
      r_.message = u.message;
      r_.method = "Korva$Unquote..String";
      r_.line = u.line;
      r_.context = u.context;
      throw Raised{};
    }
    return u.content;
  }

  void defaults() {
    for (int i = 1; i <= count(); ++i) {
      std::string& entry = r_.values[i - 1];
      const ModelParameter& p = params_[i - 1];
      if ((entry.empty() || entry == ",") && !p.default_text.empty())
        entry = kind(i) == kLiteral ? unquoted(p.default_text) : p.default_text;
      std::uint32_t k = kind(i);
      if ((k == kSwitch || k == kRaw || k == kValue) && !entry.empty() &&
          (entry[0] == '"' || entry[0] == '\''))
        entry = unquoted(entry);
    }
  }

  std::vector<ModelParameter> params_;
  std::vector<std::string> elements_;
  std::size_t next_element_ = 0;
  std::string remainder_;
  BindResult r_;
};

}  // namespace korva::fuzz
