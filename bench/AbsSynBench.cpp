// The text forms and the equality of the syntax tree: floats per second (as written in programs
// and over all bit patterns), quoted texts and debug forms in bytes per second, and tree
// comparisons in nodes per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "AbsSyn/AbsSyn.h"
#include "AbsSyn/Show.h"
#include "AbsSyn/TextForm.h"

namespace corvane {
namespace {

// Literals as programs hold them: up to 8 significant digits, exponents from -6 to 8.
std::vector<double> literalDoubles() {
  std::mt19937_64 rng(7);
  std::vector<double> xs;
  for (int i = 0; i < 4096; ++i) {
    std::string text = std::to_string(rng() % 100000000) + "e" + std::to_string(int(rng() % 14) - 12);
    xs.push_back(std::strtod(text.c_str(), nullptr));
  }
  return xs;
}

// Every exponent equally likely: most of these lie outside the 128-bit range.
std::vector<double> anyDoubles() {
  std::mt19937_64 rng(11);
  std::vector<double> xs;
  while (xs.size() < 4096) {
    double x = std::bit_cast<double>(rng() >> 1);
    if (std::isfinite(x) && x != 0) xs.push_back(x);
  }
  return xs;
}

template <class F>
void overDoubles(benchmark::State& state, const std::vector<double>& xs, F f) {
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    f(out, xs[i++ & 4095]);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_ShowDoubleLiterals(benchmark::State& s) { overDoubles(s, literalDoubles(), showDouble); }
void BM_ShowDoubleAnyBits(benchmark::State& s) { overDoubles(s, anyDoubles(), showDouble); }
void BM_ExactDigitsLiterals(benchmark::State& s) {
  overDoubles(s, literalDoubles(), [](std::string&, double x) { benchmark::DoNotOptimize(shortestDigitsExact(x)); });
}
void BM_ToCharsLiterals(benchmark::State& s) {
  overDoubles(s, literalDoubles(), [](std::string& out, double x) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, r.ptr);
  });
}
BENCHMARK(BM_ShowDoubleLiterals);
BENCHMARK(BM_ShowDoubleAnyBits);
BENCHMARK(BM_ExactDigitsLiterals);
BENCHMARK(BM_ToCharsLiterals);

void BM_ShowQuoted(benchmark::State& state) {
  std::mt19937 rng(3);
  std::string text;
  for (int i = 0; i < (1 << 20); ++i) text.push_back(rng() % 16 == 0 ? static_cast<char>(rng()) : static_cast<char>('a' + rng() % 26));
  std::string out;
  for (auto _ : state) {
    out.clear();
    showQuoted(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ShowQuoted);

// One function with `n` statements, each a call inside a conditional.
struct Tree {
  Ast a;
  Func f;
  std::size_t nodes = 0;
  explicit Tree(int n) {
    TextRef g = a.addText("g"), x = a.addText("x"), lt = a.addText("<");
    std::vector<StmtId> body;
    for (int i = 0; i < n; ++i) {
      ExprId args[] = {a.Id(x), a.Const(Constant::Fixed(i * 0.25))};
      StmtId call = a.Expr(a.Call(g, args));
      body.push_back(a.If(a.PrimOp(a.Id(x), lt, a.Const(Constant::Int(i))), std::span<const StmtId>(&call, 1), {}));
    }
    f = a.makeFunc(false, g, g, {}, body);
    nodes = a.exprs.size() + a.stmts.size();
  }
};

void BM_ShowTree(benchmark::State& state) {
  Tree t(100000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = show(t.a, t.f);
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ShowTree)->Unit(benchmark::kMillisecond);

void BM_EqualTrees(benchmark::State& state) {
  Tree l(100000);
  Tree r(100000);
  for (auto _ : state) benchmark::DoNotOptimize(equal(l.a, l.f, r.a, r.f));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * l.nodes));
}
BENCHMARK(BM_EqualTrees)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
