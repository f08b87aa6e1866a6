#include "Parser/ParserTestSupport.h"

namespace corvane::test {
namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string inFunction(const std::string& body) { return "void f() {\n" + body + "\n}\n"; }
std::string parens(int n) { return inFunction("x = " + repeat("(", n) + "a" + repeat(")", n) + ";"); }
std::string calls(int n) { return inFunction("x = " + repeat("f(", n) + "a" + repeat(")", n) + ";"); }
std::string whiles(int n) { return inFunction(repeat("while (x) {\n", n) + "y;" + repeat("}", n)); }
std::string elseIfs(int n) { return inFunction("if (a) { }" + repeat(" else if (b) { c; }", n)); }

const char* const kTooDeep = "nesting deeper than 10000 levels is not supported";

void expectTooDeep(const std::string& source) {
  try {
    parseTokens(lexed(source));
    ADD_FAILURE() << "accepted";
  } catch (const LimitExceeded& e) {
    EXPECT_STREQ(e.what(), kTooDeep);
  }
}

// Whether the text parses (a report of its error otherwise).
bool parsed(const std::string& source) {
  ParseResult<Ast> r = parseTokens(lexed(source));
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << showParseError(*e);
  return std::holds_alternative<Ast>(r);
}

TEST(Nesting, AcceptsTenThousandLevelsOfEachKind) {
  EXPECT_TRUE(parsed(parens(10000)));
  EXPECT_TRUE(parsed(calls(10000)));
  EXPECT_TRUE(parsed(whiles(10000)));
  EXPECT_TRUE(parsed(elseIfs(9000)));
  // A global initialiser nests as deep as a statement.
  EXPECT_TRUE(parsed("int a = " + repeat("(", 10000) + "1" + repeat(")", 10000) + ";"));
}

TEST(Nesting, RejectsDeeperInputWithTheLimit) {
  expectTooDeep(parens(10001));
  expectTooDeep(parens(1000000));
  expectTooDeep(calls(10001));
  expectTooDeep(whiles(10001));
  expectTooDeep(whiles(100000));
  expectTooDeep(elseIfs(20000));
  expectTooDeep("int a = " + repeat("(", 1000000) + "1;");
}

TEST(Nesting, TheLimitCountsOpenLevelsOnly) {
  // Many levels one after the other are no nesting at all.
  EXPECT_TRUE(parsed(inFunction(repeat("while (x) { y; }\n", 100000))));
  EXPECT_TRUE(parsed(inFunction("x = " + repeat("(a) + ", 100000) + "b;")));
  // An input that is wrong before it gets deep reports its error.
  EXPECT_EQ(parseText(inFunction("x = " + repeat("(", 9999) + ";")), "\"t\" (line 2, column 5):\nunexpected (");
}

// Inputs on which the grammar's backtracking re-reads every inner part twice per level: without
// remembering parseExpr's outcomes, depth 40 would take about 2^40 steps.
TEST(Backtracking, NestedRereadsStayLinear) {
  const int n = 40;
  std::string expected = "Call {cName = \"!\", args = [Id \"a\",Id \"x\"]}";
  for (int i = 1; i < n; ++i) expected = "Call {cName = \"!\", args = [" + expected + ",Id \"x\"]}";
  EXPECT_EQ(runOn(parseExprP, repeat("!(", n) + "a" + repeat(",x)", n)), expected);

  EXPECT_EQ(runOn(parseExprP, repeat("(", n) + "a + " + repeat(")", n)), "cerr \"t\" (line 1, column 43):\nunexpected +");
  EXPECT_EQ(runOn(parseExprP, repeat("f(", n) + "a," + repeat(")", n)).substr(0, 10), "Id \"f\" | (");
  EXPECT_EQ(runOn(parseExprP, repeat("(a + (", n) + "b" + repeat(") + c)", n)).substr(0, 21), "Operators [Id \"a\",Id ");
  // Whole programs: statements re-read as declarations, globals re-read as functions.
  EXPECT_EQ(parseText(inFunction("x = " + repeat("g(!(", n) + "a" + repeat(",b))", n) + "\n")),
            "\"t\" (line 2, column 5):\nunexpected g");
  EXPECT_TRUE(parsed("int a = " + repeat("!(", n) + "a" + repeat(",x)", n) + ";"));
  EXPECT_TRUE(parsed(inFunction("int a = " + repeat("!(", n) + "a" + repeat(",x)", n) + ";")));
}

TEST(Backtracking, LongListsAreLoops) {
  std::string args;
  for (int i = 0; i < 300000; ++i) args += i ? ", a" : "a";
  EXPECT_TRUE(parsed(inFunction("f(" + args + ");")));
  EXPECT_TRUE(parsed(inFunction("x = " + repeat("a + ", 300000) + "b;")));
  EXPECT_TRUE(parsed("void f(" + repeat("int a, ", 100000) + "int b) { }"));
  EXPECT_TRUE(parsed(repeat("int a;\n", 100000)));
}

}  // namespace
}  // namespace corvane::test
