// String operations and forms on the program's hot paths: concatenation in the word and between
// hunks, the decimal text of a number (the empty form), and the prefix test of the encoder.
#include <benchmark/benchmark.h>

#include <string>

#include "runtime/format/forms.h"
#include "runtime/core/strings/hunk.h"
#include "runtime/core/strings/string_ops.h"

namespace {

using korva::Str;
using korva::String;

String owned(const std::string& s) {
  return String::adopt(korva_run::make_string(s.data(), static_cast<std::uint32_t>(s.size())));
}

void BM_AppendImmediate(benchmark::State& state) {
  Str left = korva::imm("ab"), right = korva::imm("c");
  for (auto _ : state) {
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(korva_run::append_a(right, left));
  }
}
BENCHMARK(BM_AppendImmediate);

// Two short hunks into a new hunk, released again (the allocator's class-list pop and push).
void BM_AppendHunks(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  String left = owned(std::string(n, 'l')), right = owned(std::string(n, 'r'));
  for (auto _ : state) {
    Str r = korva_run::append_a(right, left);
    benchmark::DoNotOptimize(r);
    korva::string_release(r);
  }
}
BENCHMARK(BM_AppendHunks)->Arg(8)->Arg(100)->Arg(1000);

void BM_FormWordEmpty(benchmark::State& state) {
  std::int32_t value = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    Str r = korva_run::form_word(value, Str());
    benchmark::DoNotOptimize(r);
    korva::string_release(r);
  }
}
BENCHMARK(BM_FormWordEmpty)->Arg(52)->Arg(75000)->Arg(-2147483647);

void BM_FormWordPicture(benchmark::State& state) {
  String form = owned("SD,DDD,DDD");
  for (auto _ : state) {
    Str r = korva_run::form_word(1234567, form);
    benchmark::DoNotOptimize(r);
    korva::string_release(r);
  }
}
BENCHMARK(BM_FormWordPicture);

// A phone remainder against a digit key, as the encoder's prefix walk asks it.
void BM_HasPrefix(benchmark::State& state) {
  String s = owned("4824365912");
  String prefix = state.range(0) ? owned("48243") : String::adopt(korva::imm("48"));
  for (auto _ : state) benchmark::DoNotOptimize(korva::has_prefix(s, prefix));
}
BENCHMARK(BM_HasPrefix)->Arg(0)->Arg(1);

}  // namespace
