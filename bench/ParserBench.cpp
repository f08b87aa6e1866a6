// Parsing the token list of a generated valid program of about 100 MB (lexed once beforehand),
// reported in bytes of source per second; and the same for a program of deeply backtracking
// expressions.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <string>
#include <variant>

#include "Lexer/Lexer.h"
#include "Parser/Parser.h"

namespace corvane {
namespace {

// Writes random program text by recursive descent: program writes whole functions, body and
// statement call each other for nested blocks, and expr and operand call each other for nested
// expressions. The methods append to the one string that the caller passes down. Each choice comes
// from the same number sequence, so a given seed yields the same text on every run and the figures
// stay comparable.
class Gen {
 public:
  // The seed must not be 0: shifts and xors turn 0 into 0 again, so every later choice would be 0.
  explicit Gen(std::uint64_t seed) : s_(seed) {}
  // One xorshift step, then the remainder, giving 0 to n - 1. n must not be 0, as the remainder
  // would be undefined.
  std::uint32_t next(std::uint32_t n) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<std::uint32_t>(s_ % n);
  }
  const char* pick(std::initializer_list<const char*> xs) { return xs.begin()[next(static_cast<std::uint32_t>(xs.size()))]; }

  // The number after the word gives 8 * 50 = 400 different names, such as unit7, and keeps a name
  // from being the bare type word "unit" that statement writes.
  void name(std::string& out) {
    out += pick({"count", "i", "unit", "playerIndex", "x", "target_unit", "lv", "timer"});
    out += std::to_string(next(50));
  }
  // Beyond depth 2 the choice shrinks to cases 0 to 2, which do not recurse; this is what ends the
  // recursion. An expression started at depth 0 can thus open parentheses or calls at depths 0, 1
  // and 2, and at depth 3 it has only names, numbers and strings.
  void operand(std::string& out, int depth) {
    switch (next(depth > 2 ? 3 : 6)) {
      case 0: name(out); break;
      case 1: out += std::to_string(next(100000)); break;
      case 2:
        if (next(2)) {
          out += "\"some text ";
          out += std::to_string(next(99));
          out += '"';
        } else {
          out += std::to_string(next(1000));
          out += ".25";
        }
        break;
      case 3:
        out += '(';
        expr(out, depth + 1);
        out += ')';
        break;
      case 4:
        name(out);
        out += '(';
        // The count, 0 to 3 arguments, is drawn once before the loop. Drawing it in the condition
        // would change the limit at each round.
        for (std::uint32_t k = 0, n = next(4); k < n; ++k) {
          if (k) out += ", ";
          expr(out, depth + 1);
        }
        out += ')';
        break;
      default:
        out += '!';
        name(out);
        break;
    }
  }
  // One operand, then up to two pairs of operator and operand. The depth is passed on unchanged,
  // since only parentheses and calls in operand go a level down.
  void expr(std::string& out, int depth) {
    operand(out, depth);
    for (std::uint32_t k = 0, n = next(3); k < n; ++k) {
      out += ' ';
      out += pick({"+", "-", "*", "<", "==", "&&", "||"});
      out += ' ';
      operand(out, depth);
    }
  }
  // Above indent 3 only the four flat statements remain, so blocks stop nesting. Functions start
  // their body at indent 1, hence a loop or conditional at indent 3 still opens a block at indent
  // 4, and nothing goes deeper.
  void statement(std::string& out, int indent) {
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
    switch (next(indent > 3 ? 4 : 7)) {
      case 0:
        out += pick({"int", "fixed", "string", "unit"});
        out += ' ';
        name(out);
        out += " = ";
        expr(out, 0);
        out += ";\n";
        break;
      case 1:
        name(out);
        out += " = ";
        expr(out, 0);
        out += ";\n";
        break;
      case 2:
        name(out);
        out += '(';
        expr(out, 0);
        out += ", ";
        expr(out, 0);
        out += ");\n";
        break;
      case 3:
        out += "return ";
        expr(out, 0);
        out += ";\n";
        break;
      // A comment line counts as one of the statements that body asks for, so a block may consist
      // of comments alone.
      case 4:
        out += "// ";
        name(out);
        out += " is updated below\n";
        break;
      case 5:
        out += "while (";
        expr(out, 0);
        out += ") {\n";
        body(out, indent + 1);
        out.append(static_cast<std::size_t>(indent) * 2, ' ');
        out += "}\n";
        break;
      default:
        out += "if (";
        expr(out, 0);
        out += ") {\n";
        body(out, indent + 1);
        out.append(static_cast<std::size_t>(indent) * 2, ' ');
        out += "} else {\n";
        body(out, indent + 1);
        out.append(static_cast<std::size_t>(indent) * 2, ' ');
        out += "}\n";
        break;
    }
  }
  // One to five statements, so a block always holds at least one line.
  void body(std::string& out, int indent) {
    for (std::uint32_t k = 0, n = 1 + next(5); k < n; ++k) statement(out, indent);
  }
  // The length is tested only between top-level items, so the text ends with a complete function
  // or global and is somewhat longer than asked. The extra 4096 bytes make room for that last
  // item; a longer one just makes the string grow.
  std::string program(std::size_t bytes) {
    std::string out = "include \"TriggerLibs/NativeLib\"\n";
    out.reserve(bytes + 4096);
    while (out.size() < bytes) {
      // About one item in four is a global array of 1 to 64 elements. The continue goes back to
      // the length test, so the function part is skipped for this round.
      if (next(4) == 0) {
        if (next(2)) out += "static const ";
        out += "int[";
        out += std::to_string(1 + next(64));
        out += "] ";
        name(out);
        out += ";\n";
        continue;
      }
      out += "/* ";
      name(out);
      out += " */\n";
      out += pick({"void", "int", "bool"});
      out += ' ';
      name(out);
      out += "(int a, string b) {\n";
      body(out, 1);
      out += "}\n\n";
    }
    return out;
  }

 private:
  std::uint64_t s_;
};

// A program that does not lex ends the process, since there is no benchmark state here to report
// it to. The move takes the list out of the result; without it the return would copy the whole
// list.
TokenList lexedProgram(const std::string& text) {
  ParseResult<TokenList> r = lexText("bench.galaxy", text);
  if (!std::holds_alternative<TokenList>(r)) std::abort();
  return std::move(std::get<TokenList>(r));
}

// The bytes of the tree's arrays in use (the source text not counted).
std::size_t treeSize(const Ast& a) {
  // Counts filled entries, not capacity, so room that was reserved but never written stays out of
  // the sum.
  return a.exprs.size() * sizeof(ExprNode) + a.stmts.size() * sizeof(StmtNode) +
         a.decls.size() * sizeof(Decl) + a.exprItems.size() * sizeof(ExprId) + a.stmtItems.size() * sizeof(StmtId) +
         a.params.size() * sizeof(Param) + a.includeItems.size() * sizeof(TextRef) +
         a.globalItems.size() * sizeof(TopDecl) + a.funcItems.size() * sizeof(Func);
}

// For example, 2 s and 500000 us give 2.5.
double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Times parseTokens (the CPU time of the process is read around it): real time is the figure;
// `user_s` is the parser's own work per run and `kernel_s` mostly the providing of the tree's pages
// that the token list's pages did not cover, and the freeing of the rest of the token list.
void runParse(benchmark::State& state, const TokenList& tokens) {
  // The two times are summed over the runs and divided at the end. The two tree figures are
  // overwritten by each run, which is enough because every run parses the same tokens.
  double user = 0, kernel = 0, treeBytes = 0, exprsPerToken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The parser takes its list by move, so each run needs its own copy. It is made before the
    // first clock reading, which keeps its cost out of the CPU times as well as out of the real
    // time.
    TokenList copy = tokens;
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    state.ResumeTiming();
    ParseResult<Ast> r = parseTokens(std::move(copy));
    benchmark::DoNotOptimize(r);
    state.PauseTiming();
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    user += seconds(after.ru_utime) - seconds(before.ru_utime);
    kernel += seconds(after.ru_stime) - seconds(before.ru_stime);
    // SkipWithError only records the failure; the break is what leaves the loop.
    if (!std::holds_alternative<Ast>(r)) {
      state.SkipWithError("the generated program did not parse");
      break;
    }
    const Ast& a = std::get<Ast>(r);
    treeBytes = static_cast<double>(treeSize(a));
    exprsPerToken = static_cast<double>(a.exprs.size()) / static_cast<double>(tokens.tokens.size());
    // Replaces the tree by an empty error while the timing is paused, so freeing the tree is not
    // measured. The reference a is dead from here on, which is why the sizes are read before.
    r = ParseError{};
    state.ResumeTiming();
  }
  auto runs = static_cast<double>(state.iterations());
  double bytes = static_cast<double>(tokens.source.bytes().size());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
  state.counters["tokens"] = static_cast<double>(tokens.tokens.size());
  state.counters["bytes/token"] = bytes / static_cast<double>(tokens.tokens.size());
  state.counters["user_s"] = user / runs;
  state.counters["kernel_s"] = kernel / runs;
  // Megabytes here are 1e6 bytes: a source of 104857600 bytes parsed in 0.5 s of user time per run
  // gives about 209.7.
  state.counters["MB/user_s"] = bytes / 1e6 / (user / runs);
  state.counters["tree_bytes/token"] = treeBytes / static_cast<double>(tokens.tokens.size());
  state.counters["exprs/token"] = exprsPerToken;
}

void BM_ParseProgram100MB(benchmark::State& state) {
  // Static, so the text is generated and lexed once even if the library calls this function
  // several times. Both happen before the timed loop.
  static const TokenList tokens = lexedProgram(Gen(42).program(100u << 20));
  runParse(state, tokens);
}
// The run count is fixed at 5 because a single run is long, and the rates are taken over
// wall-clock time rather than CPU time.
BENCHMARK(BM_ParseProgram100MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Statements whose expressions the grammar reads twice per level of nesting.
void BM_ParseBacktrackingExpressions(benchmark::State& state) {
  // Each statement is a call of y around 20 nested levels. With 2 levels instead of 20 the
  // argument would read !(!(a,x),x): the comma that shows a level to be more than a parenthesized
  // expression comes only after everything inside it.
  static const TokenList tokens = [] {
    std::string text = "void f() {\n";
    std::string nested;
    for (int i = 0; i < 20; ++i) nested += "!(";
    nested += 'a';
    for (int i = 0; i < 20; ++i) nested += ",x)";
    // A line has 108 bytes, so 10 MiB take about 97,000 statements, all in the one function.
    while (text.size() < (10u << 20)) {
      text += "  y(";
      text += nested;
      text += ");\n";
    }
    text += "}\n";
    return lexedProgram(text);
  }();
  runParse(state, tokens);
}
BENCHMARK(BM_ParseBacktrackingExpressions)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
