/*
 * Pins down declarations, statements and top-level entries by comparing trees and reports as text.
 * The first tests hand one production to expectAll, which runs each text with and without
 * messages; "cerr" marks a failure after input was consumed, "eerr" one before, and "| d ;" the
 * tokens left over. Later tests send whole programs through parseText, and so through the front
 * end. Positions are compared too, so a change in how alternatives are tried can fail here even
 * when the same programs still parse.
 */
#include "Parser/ParserTestSupport.h"

namespace corvane::test {
namespace {

// A missing length and "int[0]" both give dLength = 0, so the tree cannot tell them apart, while a
// negative length is kept as it is. Words such as while are not reserved: "int while;" declares a
// variable of that name.
TEST(Declarations, TypeLengthNameAndInitialiser) {
  // The end of input is reported at the last token: for "int a" that is the a in column 5. Only
  // ";" fails before anything is consumed, hence its "eerr" and the expectation of a whole decl.
  expectAll(parseDecl, {
      {"int a;", "Decl {dSTyp = \"int\", dName = \"a\", dLength = 0, mbInitial = Nothing}"},
      {"int[4] table;", "Decl {dSTyp = \"int\", dName = \"table\", dLength = 4, mbInitial = Nothing}"},
      {"int[0] a;", "Decl {dSTyp = \"int\", dName = \"a\", dLength = 0, mbInitial = Nothing}"},
      {"int[ -3] a;", "Decl {dSTyp = \"int\", dName = \"a\", dLength = -3, mbInitial = Nothing}"},
      {"string s = \"x\" + t;",
       "Decl {dSTyp = \"string\", dName = \"s\", dLength = 0, mbInitial = Just (Operators [Const \"x\",Id \"+\",Id \"t\"])}"},
      {"int while;", "Decl {dSTyp = \"int\", dName = \"while\", dLength = 0, mbInitial = Nothing}"},
      {"int[2.5] a;", "cerr \"t\" (line 1, column 5):\nunexpected 2.5"},
      {"int[3 a;", "cerr \"t\" (line 1, column 7):\nunexpected a"},
      {"int a = ;", "cerr \"t\" (line 1, column 9):\nunexpected ;\nexpecting expression"},
      {"int a", "cerr \"t\" (line 1, column 5):\nunexpected end of input"},
      {";", "eerr \"t\" (line 1, column 1):\nunexpected ;\nexpecting decl"},
  });
}

// A text that fails as an expression statement is read again as a declaration, and the report
// comes from that second reading. "f(x) }" lacks its semicolon, so f is taken as a type that needs
// a name, and the "(" in column 2 is unexpected.
TEST(Statements, EachAlternativeInItsOrder) {
  // Operators stay a flat list in source order, with no precedence applied: "i = i + 1" gives five
  // items. An else-if becomes a single If inside the outer false list. const is no modifier inside
  // a function: in "const int a = 1;" it is read as the type and int as the name, which leaves a
  // in column 11 unexpected.
  expectAll(parseStmtP, {
      {"x = 1;", "Expr (Operators [Id \"x\",Id \"=\",Const 1])"},
      {"f();", "Expr (Call {cName = \"f\", args = []})"},
      {"int i = 0;", "StmtDecl (Decl {dSTyp = \"int\", dName = \"i\", dLength = 0, mbInitial = Just (Const 0)})"},
      {"return;", "Return Nothing"},
      {"return x;", "Return (Just (Id \"x\"))"},
      {"while (i < n) { i = i + 1; }",
       "While {wPred = Operators [Id \"i\",Id \"<\",Id \"n\"], wBody = [Expr (Operators [Id \"i\",Id \"=\",Id \"i\",Id \"+\",Const 1])]}"},
      {"if (a) { } else if (b) { } else { c; }",
       "If {pred = Id \"a\", true = [], false = [If {pred = Id \"b\", true = [], false = [Expr (Id \"c\")]}]}"},
      {"if (a) { b; c; } d;", "If {pred = Id \"a\", true = [Expr (Id \"b\"),Expr (Id \"c\")], false = []} | d ;"},
      // The words open their statements wherever a statement starts.
      {"if x;", "cerr \"t\" (line 1, column 4):\nunexpected x"},
      {"while x;", "cerr \"t\" (line 1, column 7):\nunexpected x"},
      {"return", "cerr \"t\" (line 1, column 1):\nunexpected end of input\nexpecting expression"},
      {"const int a = 1;", "cerr \"t\" (line 1, column 11):\nunexpected a"},
      {"f(x) }", "cerr \"t\" (line 1, column 2):\nunexpected ("},
      {"{ }", "eerr \"t\" (line 1, column 1):\nunexpected {\nexpecting statement"},
      {"if (a) { } else b;", "cerr \"t\" (line 1, column 17):\nunexpected b\nexpecting body or if"},
  });
}

// At the top level even the statement words are plain names, so "if x;" is a global x of type if.
// An entry that fails as a global is read again as a function, which moves the report: for "int[3
// a;" parseDecl alone blames the a in column 7, but here it is the "[" in column 4, where a
// function needs its name.
TEST(TopLevel, EntriesAndInterleaving) {
  // static must stand before const. In "const static int a;" const is read as a type and static as
  // a function's name, so int in column 14 stands where the parameters should begin.
  expectAll(parseTopEntry, {
      {"include \"lib\"", "Include \"lib\""},
      {"static const int a = 1;",
       "Global TopDecl {static = True, const = True, decl = Decl {dSTyp = \"int\", dName = \"a\", dLength = 0, mbInitial = Just (Const 1)}}"},
      {"if x;", "Global TopDecl {static = False, const = False, decl = Decl {dSTyp = \"if\", dName = \"x\", dLength = 0, mbInitial = Nothing}}"},
      {"static int f() { }", "TEFunc Func {fStatic = True, fTyp = \"int\", fName = \"f\", params = [], fBody = []}"},
      {"void if() { }", "TEFunc Func {fStatic = False, fTyp = \"void\", fName = \"if\", params = [], fBody = []}"},
      {"void f(int a, string b) { return; }",
       "TEFunc Func {fStatic = False, fTyp = \"void\", fName = \"f\", params = [Param {pTyp = \"int\", pName = \"a\"},"
       "Param {pTyp = \"string\", pName = \"b\"}], fBody = [Return Nothing]}"},
      {"include x;", "cerr \"t\" (line 1, column 9):\nunexpected x"},
      {"const static int a;", "cerr \"t\" (line 1, column 14):\nunexpected int\nexpecting parameters"},
      {"int[2.5] a;", "cerr \"t\" (line 1, column 4):\nunexpected ["},
      {"int[3 a;", "cerr \"t\" (line 1, column 4):\nunexpected ["},
  });
  // A text without entries is a valid, empty program.
  EXPECT_EQ(parseText(""), "Galaxy {includes = [], globals = [], funcs = []}");
  EXPECT_EQ(parseText("  // only a comment\n"), "Galaxy {includes = [], globals = [], funcs = []}");
  // Entries may come in any order; the tree sorts them into three lists, each in source order.
  // Here a and b end up side by side although an include and a function stand between them.
  EXPECT_EQ(parseText("int a; include \"x\" void f() { } int b;"),
            "Galaxy {includes = [\"x\"], globals = [TopDecl {static = False, const = False, decl = Decl {dSTyp = \"int\", "
            "dName = \"a\", dLength = 0, mbInitial = Nothing}},TopDecl {static = False, const = False, decl = Decl {dSTyp "
            "= \"int\", dName = \"b\", dLength = 0, mbInitial = Nothing}}], funcs = [Func {fStatic = False, fTyp = "
            "\"void\", fName = \"f\", params = [], fBody = []}]}");
}

// One program that uses every kind of entry and statement together. An empty else leaves no trace:
// the inner If shows false = [], just as it would without one.
TEST(TopLevel, AcceptedExampleGivesExactlyItsTree) {
  const std::string source =
      "include \"lib/natives\"\n"
      "static const int limit = 10;\n"
      "int[4] table;\n"
      "void run(int n, string s) {\n"
      "  int i = 0;\n"
      "  while (i < n) { i = i + 1; }\n"
      "  if (i == n) { return; } else if (s) { table = i; } else { }\n"
      "  return i;\n"
      "}\n";
  EXPECT_EQ(parseText(source),
            "Galaxy {includes = [\"lib/natives\"], globals = [TopDecl {static = True, const = True, decl = Decl {dSTyp = "
            "\"int\", dName = \"limit\", dLength = 0, mbInitial = Just (Const 10)}},TopDecl {static = False, const = False, "
            "decl = Decl {dSTyp = \"int\", dName = \"table\", dLength = 4, mbInitial = Nothing}}], funcs = [Func {fStatic = "
            "False, fTyp = \"void\", fName = \"run\", params = [Param {pTyp = \"int\", pName = \"n\"},Param {pTyp = "
            "\"string\", pName = \"s\"}], fBody = [StmtDecl (Decl {dSTyp = \"int\", dName = \"i\", dLength = 0, mbInitial = "
            "Just (Const 0)}),While {wPred = Operators [Id \"i\",Id \"<\",Id \"n\"], wBody = [Expr (Operators [Id \"i\",Id "
            "\"=\",Id \"i\",Id \"+\",Const 1])]},If {pred = Operators [Id \"i\",Id \"==\",Id \"n\"], true = [Return "
            "Nothing], false = [If {pred = Id \"s\", true = [Expr (Operators [Id \"table\",Id \"=\",Id \"i\"])], false = "
            "[]}]},Return (Just (Id \"i\"))]}]}");
}

TEST(TopLevel, WorkedReports) {
  // In "x = 1" without its semicolon, the second reading as a declaration takes x as the type and
  // "=" as the name, so the report blames the 1 in column 7. Bodies need braces, also after else,
  // where another if is the one alternative.
  const std::vector<Case> cases = {
      {"void f() {\n  int a\n}", "(line 3, column 1):\nunexpected }"},
      {"void f() {\n  x = 1\n}", "(line 2, column 7):\nunexpected 1"},
      {"void f() {\n  int a;", "(line 2, column 8):\nunexpected end of input\nexpecting statement"},
      {"void f() {\n  { }\n}", "(line 2, column 3):\nunexpected {\nexpecting statement"},
      {"void f() { if (a) b; }", "(line 1, column 19):\nunexpected b\nexpecting body"},
      {"void f() { if (a) { } else b; }", "(line 1, column 28):\nunexpected b\nexpecting body or if"},
      {"void f() { return }", "(line 1, column 19):\nunexpected }\nexpecting expression"},
      {"void f();", "(line 1, column 9):\nunexpected ;\nexpecting body"},
      {"int a", "(line 1, column 5):\nunexpected end of input\nexpecting parameters"},
      {"void f(5) { }", "(line 1, column 8):\nunexpected 5\nexpecting parameter"},
      {"include \"a\";", "(line 1, column 12):\nunexpected ;\nexpecting top level declaration or end of file"},
      // More of the same kind.
      {"void f() { }\n}", "(line 2, column 1):\nunexpected }\nexpecting top level declaration or end of file"},
      {"\n\n   }", "(line 1, column 1):\nunexpected }\nexpecting top level declaration or end of file"},
      {"void f(int a,) { }", "(line 1, column 14):\nunexpected )\nexpecting parameter"},
      {"void f(int) { }", "(line 1, column 11):\nunexpected )"},
      {"void f() {\n  f(x)\n}", "(line 2, column 4):\nunexpected ("},
      {"void f() { while (x) { if (y) { z } } }", "(line 1, column 35):\nunexpected }"},
  };
  // The source name is passed in, so each report must open with "in.galaxy" instead of the default
  // "t".
  for (const Case& k : cases) EXPECT_EQ(parseText(k.input, "in.galaxy"), "\"in.galaxy\" " + k.expected) << k.input;
}

// Each accessor looks at kind and gives an empty optional for an entry of another kind, so callers
// must check before they dereference.
TEST(TopLevel, EntryAccessorsPickOneAlternative) {
  TopEntry inc;
  inc.kind = TopEntry::Kind::Include;
  inc.include = TextRef{3, 4};
  EXPECT_EQ(getInclude(inc)->offset, 3u);
  EXPECT_FALSE(getGlobal(inc).has_value());
  EXPECT_FALSE(getFunc(inc).has_value());
  TopEntry fn;
  fn.kind = TopEntry::Kind::TEFunc;
  fn.func.fStatic = true;
  EXPECT_TRUE(getFunc(fn)->fStatic);
  EXPECT_FALSE(getInclude(fn).has_value());
  TopEntry gl;
  gl.kind = TopEntry::Kind::Global;
  gl.global.const_ = true;
  EXPECT_TRUE(getGlobal(gl)->const_);
  EXPECT_FALSE(getFunc(gl).has_value());
}

}  // namespace
}  // namespace corvane::test
