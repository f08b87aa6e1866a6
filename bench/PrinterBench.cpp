// Printing a large generated program: building its layout document and rendering it, in bytes of
// printed text per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AbsSyn/Printer.h"

namespace corvane {
namespace {

// A program of `funcs` functions, each with parameters, declarations, a loop holding a call, a
// conditional with a nested operator list, and constants of every kind.
struct Program {
  // Holds the nodes, lists and texts that g refers to by index, so g can only be read together
  // with it.
  Ast a;
  Galaxy g;

  explicit Program(int funcs) {
    auto t = [&](std::string_view s) { return a.addText(s); };
    // The last text holds a backslash and the byte 0xE9, so the string constants are not just
    // plain ASCII letters.
    TextRef typ = t("int"), i = t("i"), n = t("count"), f = t("update"), plus = t("+"), less = t("<"),
            times = t("*"), assign = t("="), str = t("a string with \\ and \xe9");
    std::vector<TextRef> includes = {t("common/util"), t("lib/natives")};
    std::vector<TopDecl> globals;
    // Varies the globals with k: even ones are static, and the array length runs through 0, 1 and
    // 2. For k = 5 the global is not static, has length 2 and the initial value 5.
    for (int k = 0; k < 100; ++k)
      globals.push_back(TopDecl{k % 2 == 0, true, Decl{typ, n, k % 3, static_cast<std::uint32_t>(a.Const(Constant::Int(k)))}});
    std::vector<Func> fs;
    std::vector<Param> params = {Param{typ, i}, Param{typ, n}, Param{t("fixed"), t("rate")}};
    for (int k = 0; k < funcs; ++k) {
      // These two nodes are used by several parents below. They are stored once per function but
      // printed at every place that refers to them.
      ExprId id = a.Id(i), cnt = a.Id(n);
      ExprId sum[] = {id, a.Id(plus), a.Const(Constant::Int(-k))};
      ExprId inner = a.Operators(sum);
      // For k = 3 this is (i + -3) * 0.15000000000000002: the constants include negative numbers
      // and doubles whose shortest text can be long.
      ExprId product[] = {inner, a.Id(times), a.Const(Constant::Fixed(0.05 * k))};
      ExprId args[] = {id, a.Operators(product), a.Const(Constant::String(str)), a.Const(Constant::Bool(true))};
      ExprId step[] = {id, a.Id(assign), a.Call(f, args)};
      ExprId cond[] = {id, a.Id(less), cnt};
      StmtId inIf[] = {a.Return(a.Operators(product))};
      StmtId body[] = {a.Expr(a.Operators(step)), a.If(a.Operators(cond), inIf, {})};
      // One declaration has an initial value and no array length, the next has length 16 and no
      // initial value.
      StmtId stmts[] = {a.StmtDecl(Decl{typ, i, 0, static_cast<std::uint32_t>(a.Const(Constant::Int(0)))}),
                        a.StmtDecl(Decl{t("string"), t("name"), 16, kNoExpr}),
                        a.While(a.Operators(cond), body), a.Return(a.Call(f, args))};
      // makeFunc copies the parameter and statement lists into the tree, so the local arrays may
      // end with this round of the loop.
      fs.push_back(a.makeFunc(k % 2 == 1, typ, t("function"), params, stmts));
    }
    g = a.makeGalaxy(includes, globals, fs);
  }
};

// The program is built before the loop. Each round starts with a new builder, so making and
// freeing the layout document is part of the time.
void BM_PrintAndRender(benchmark::State& state) {
  Program p(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    DocBuilder b;
    std::string out;
    b.render(pp(b, p.a, p.g), 120, out);
    // Every round prints the same text, so the last size times the number of rounds is the total.
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
// Two sizes a hundredfold apart show whether the cost per byte grows with the program.
BENCHMARK(BM_PrintAndRender)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The document is made once, before the loop, and the same one is rendered in each round. The
// builder that made it has to live as long as it is used.
void BM_RenderOnly(benchmark::State& state) {
  Program p(static_cast<int>(state.range(0)));
  DocBuilder b;
  Doc d = pp(b, p.a, p.g);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    b.render(d, 120, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RenderOnly)->Arg(100000)->Unit(benchmark::kMillisecond);

// Rendering a document made with the general operations rather than written line by line: blocks
// of short one-line statements, each a few texts side by side, indented and stacked.
void BM_RenderComposed(benchmark::State& state) {
  DocBuilder b;
  Doc semi = b.text(";"), open = b.text("{"), close = b.text("}");
  Doc names[] = {b.text("count"), b.text("update"), b.text("i"), b.text("limit")};
  Doc doc = b.empty();
  // Each round puts everything built so far above one new block, so the left operand keeps
  // growing, up to 100,000 blocks.
  for (std::int64_t k = 0; k < state.range(0); ++k) {
    Doc items = b.empty();
    for (int i = 0; i < 8; ++i) {
      // The names rotate with k and i: for k = 1 and i = 2 the line reads "i = limit(i limit);".
      Doc call = b.beside(names[(k + i) % 4], b.parenthesized(b.besideSpaced(names[i % 4], names[(i + 1) % 4])));
      items = b.above(items, b.beside(b.besideSpaced(names[i % 4], b.besideSpaced(b.text("="), call)), semi));
    }
    doc = b.above(doc, b.above(open, b.above(b.indent(2, items), close)));
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    b.render(doc, 120, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_RenderComposed)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
