#include "Parser/ParserTestSupport.h"

namespace corvane::test {
namespace {

TEST(Expressions, BuildFlatOperatorListsAndLeaveTheRestToTheCaller) {
  expectAll(parseExprP, {
      {"a", "Id \"a\""},
      {"42", "Const 42"},
      {"\"abc\"", "Const \"abc\""},
      {"true", "Const True"},
      {"2.5", "Const 2.5"},
      {" -5", "Const -5"},
      {"f(x, 1)", "Call {cName = \"f\", args = [Id \"x\",Const 1]}"},
      {"f()", "Call {cName = \"f\", args = []}"},
      {"f (x)", "Call {cName = \"f\", args = [Id \"x\"]}"},
      {"f(g(x), !y)", "Call {cName = \"f\", args = [Call {cName = \"g\", args = [Id \"x\"]},Operators [Id \"!\",Id \"y\"]]}"},
      {"(a)", "Id \"a\""},
      {"(a + b) * c", "Operators [Operators [Id \"a\",Id \"+\",Id \"b\"],Id \"*\",Id \"c\"]"},
      {"a + b * c", "Operators [Id \"a\",Id \"+\",Id \"b\",Id \"*\",Id \"c\"]"},
      {"!a", "Operators [Id \"!\",Id \"a\"]"},
      {"!a && b", "Operators [Id \"!\",Id \"a\",Id \"&&\",Id \"b\"]"},
      {"a && !b", "Operators [Id \"a\",Id \"&&\",Id \"!\",Id \"b\"]"},
      {"!(a)", "Operators [Id \"!\",Id \"a\"]"},
      {"i = i + 1", "Operators [Id \"i\",Id \"=\",Id \"i\",Id \"+\",Const 1]"},
      {"x = y = z", "Operators [Id \"x\",Id \"=\",Id \"y\",Id \"=\",Id \"z\"]"},
      {"a <= b != c || d % e", "Operators [Id \"a\",Id \"<=\",Id \"b\",Id \"!=\",Id \"c\",Id \"||\",Id \"d\",Id \"%\",Id \"e\"]"},
      // Every identifier token is an identifier, keywords and operator texts included.
      {"if", "Id \"if\""},
      {"while(x)", "Call {cName = \"while\", args = [Id \"x\"]}"},
      {"+(a)", "Call {cName = \"+\", args = [Id \"a\"]}"},
      {"-a", "Id \"-\" | a"},
      {"!!a", "Operators [Id \"!\",Id \"!\"] | a"},
      // A broken chain is read again as one simple expression.
      {"a + ;", "Id \"a\" | + ;"},
      {"x = ;", "Id \"x\" | = ;"},
      {"x + (", "Id \"x\" | + ("},
      {"f(a,)", "Id \"f\" | ( a , )"},
      {"a -1", "Id \"a\" | -1"},
      {"a - 1", "Operators [Id \"a\",Id \"-\",Const 1]"},
      {"a b", "Id \"a\" | b"},
      // The call alternative of a simple expression re-reads what the unary chain failed on.
      {"!(a, b)", "Call {cName = \"!\", args = [Id \"a\",Id \"b\"]}"},
      {"!(!(a,x),x)", "Call {cName = \"!\", args = [Call {cName = \"!\", args = [Id \"a\",Id \"x\"]},Id \"x\"]}"},
  });
}

TEST(Expressions, ReportTheTokenMetAndExpression) {
  expectAll(parseExprP, {
      {";", "eerr \"t\" (line 1, column 1):\nunexpected ;\nexpecting expression"},
      {"", "eerr \"t\" (line 1, column 1):\nunexpected end of input\nexpecting expression"},
      {"  }", "eerr \"t\" (line 1, column 1):\nunexpected }\nexpecting expression"},
      // Inside parentheses the inner failure stands, not relabelled.
      {"(a ;", "cerr \"t\" (line 1, column 4):\nunexpected ;"},
      {"(", "cerr \"t\" (line 1, column 1):\nunexpected end of input\nexpecting expression"},
      {"((a + ))", "cerr \"t\" (line 1, column 5):\nunexpected +"},
      {"(f(a,))", "cerr \"t\" (line 1, column 3):\nunexpected ("},
  });
  // The labels of the inner productions show when they are used on their own.
  expectAll(parseCall, {{"x;", "cerr \"t\" (line 1, column 2):\nunexpected ;"},
                        {";", "eerr \"t\" (line 1, column 1):\nunexpected ;\nexpecting call"},
                        {"f(a,)", "cerr \"t\" (line 1, column 5):\nunexpected )\nexpecting expression"}});
  expectAll(parseSimpleExpr, {{";", "eerr \"t\" (line 1, column 1):\nunexpected ;\nexpecting simple expression"},
                              {"a + b", "Id \"a\" | + b"}});
}

TEST(TokenTests, AcceptTheirTokensAndNameTheOneMet) {
  expectAll(parseId, {{"x", "Id \"x\""}, {"&&", "Id \"&&\""}, {"1", "eerr \"t\" (line 1, column 1):\nunexpected 1"}});
  expectAll(parseBinaryOperator, {{"==", "Id \"==\""},
                                  {"=", "Id \"=\""},
                                  {"!", "eerr \"t\" (line 1, column 1):\nunexpected !"},
                                  {"x", "eerr \"t\" (line 1, column 1):\nunexpected x"}});
  expectAll(parseUnaryOperator, {{"!", "Id \"!\""}, {"!=", "eerr \"t\" (line 1, column 1):\nunexpected !="}});
  // symbol carries no label and names what it met; a string constant shows quoted, true as True.
  expectAll(symbol(TokenKind::Parens, true), {{"x", "eerr \"t\" (line 1, column 1):\nunexpected x"},
                                               {"\"abc\"", "eerr \"t\" (line 1, column 1):\nunexpected \"abc\""},
                                               {"true", "eerr \"t\" (line 1, column 1):\nunexpected True"},
                                               {")", "eerr \"t\" (line 1, column 1):\nunexpected )"}});
  expectAll(eof, {{"}", "eerr \"t\" (line 1, column 1):\nunexpected }\nexpecting end of file"}});
  // A failing test after the last token stands at that token with "end of input".
  expectAll(then(parseIden, parseIden), {{"\n  a", "cerr \"t\" (line 2, column 3):\nunexpected end of input"}});
}

}  // namespace
}  // namespace corvane::test
