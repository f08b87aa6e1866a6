/*
 * Builds syntax trees in code, turns them into documents with `pp` and the joiner functions,
 * renders those and compares the text byte for byte. The path is the same throughout: a Tree owns
 * the nodes, a DocBuilder owns the documents made from them, and `render` needs the same builder
 * that made the document. Whole programs are checked against golden files, single constructs
 * against a table of expected texts. The last two tests print very long and very deep trees, the
 * deep ones on a thread with a stack of its own size.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "AbsSyn/Printer.h"

namespace corvane {
namespace {

// Trees built in code: a thin layer over the arena's constructors.
struct Tree {
  Ast a;

  TextRef t(std::string_view s) { return a.addText(s); }
  ExprId id(std::string_view s) { return a.Id(t(s)); }
  ExprId num(std::int32_t v) { return a.Const(Constant::Int(v)); }
  ExprId fixed(double v) { return a.Const(Constant::Fixed(v)); }
  ExprId boolean(bool v) { return a.Const(Constant::Bool(v)); }
  ExprId str(std::string_view s) { return a.Const(Constant::String(t(s))); }
  // The span views the caller's braced list, which lives only until the end of the caller's full
  // expression. It serves for this one call and must not be stored.
  ExprId ops(std::initializer_list<ExprId> items) { return a.Operators(std::span(items.begin(), items.size())); }
  ExprId call(std::string_view name, std::initializer_list<ExprId> args) {
    return a.Call(t(name), std::span(args.begin(), args.size()));
  }
  ExprId prim(ExprId l, std::string_view op, ExprId r) { return a.PrimOp(l, t(op), r); }
  // The defaults describe a plain declaration: length 0 prints no brackets, and kNoExpr prints no
  // "= value" part.
  Decl decl(std::string_view type, std::string_view name, std::int32_t length = 0,
            std::uint32_t initial = kNoExpr) {
    return Decl{t(type), t(name), length, initial};
  }
  StmtId ifs(ExprId p, std::initializer_list<StmtId> yes, std::initializer_list<StmtId> no) {
    return a.If(p, std::span(yes.begin(), yes.size()), std::span(no.begin(), no.size()));
  }
  StmtId loop(ExprId p, std::initializer_list<StmtId> body) {
    return a.While(p, std::span(body.begin(), body.size()));
  }
  Func func(bool isStatic, std::string_view type, std::string_view name, std::initializer_list<Param> ps,
            std::initializer_list<StmtId> body) {
    return a.makeFunc(isStatic, t(type), t(name), std::span(ps.begin(), ps.size()),
                      std::span(body.begin(), body.size()));
  }
};

// Decl keeps its initial value as a raw index, so a typed id has to be converted before it is
// passed to `decl`.
std::uint32_t u(ExprId e) { return static_cast<std::uint32_t>(e); }

// The path hangs on __FILE__, so the golden directory must still lie beside the source when the
// test runs. Binary mode keeps line ends and other bytes unchanged. A file that cannot be opened
// yields an empty string, which then shows up as a failed comparison.
std::string golden(const char* name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "golden" / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Renders at a width of 120. Horizontal lists are not broken at that width: the long-list test
// expects 300000 items on one line.
std::string render(const DocBuilder& b, Doc d) { return renderDoc(b, d, 120); }

// The program of the complete example: an include, a constant and two functions.
Galaxy example(Tree& x) {
  TextRef include = x.t("common/util");
  // The two flags are static and const, in this order, so this prints as a constant global.
  TopDecl limit{false, true, x.decl("int", "limit", 0, u(x.num(10)))};
  Func twice = x.func(true, "int", "twice", {Param{x.t("int"), x.t("a")}},
                      {x.a.Return(x.ops({x.id("a"), x.id("*"), x.num(2)}))});
  // The loop reads: while i < limit, set i to twice(i), and return if i > 100. It brings a call
  // inside an operator list, an if with an empty else-block and a bare return into one program.
  StmtId loop = x.loop(x.ops({x.id("i"), x.id("<"), x.id("limit")}),
                       {x.a.Expr(x.ops({x.id("i"), x.id("="), x.call("twice", {x.id("i")})})),
                        x.ifs(x.ops({x.id("i"), x.id(">"), x.num(100)}), {x.a.Return(std::nullopt)}, {})});
  Func main = x.func(false, "void", "main", {},
                     {x.a.StmtDecl(x.decl("int", "i", 0, u(x.num(0)))), loop, x.a.Return(std::nullopt)});
  // Functions print in the order of this array, not by name.
  Func funcs[] = {twice, main};
  // A single include and a single global are passed as one-element spans over the locals.
  return x.a.makeGalaxy(std::span(&include, 1), std::span(&limit, 1), funcs);
}

// The comparison covers every byte, so even a line end added to the golden file by an editor makes
// it fail.
TEST(Printer, CompleteExampleMatchesGoldenText) {
  Tree x;
  Galaxy g = example(x);
  DocBuilder b;
  EXPECT_EQ(render(b, pp(b, x.a, g)), golden("example.galaxy"));
}

TEST(Printer, EmptyProgramIsHeaderAndThreeHeadings) {
  Tree x;
  Galaxy g = x.a.makeGalaxy({}, {}, {});
  DocBuilder b;
  std::string text = render(b, pp(b, x.a, g));
  EXPECT_EQ(text, golden("empty.galaxy"));
  // Counting the line ends checks the blank lines of the empty sections without relying on the
  // golden file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 20);
}

// Several entries per section, an empty "Globals" section, include names with any bytes.
TEST(Printer, SectionsListTheirEntriesInOrder) {
  Tree x;
  // The byte \xe9 on its own is not valid UTF-8; it must come out as it went in, as must the slash
  // and the blank.
  TextRef includes[] = {x.t("a"), x.t("dir/b c\xe9")};
  Func funcs[] = {x.func(false, "void", "f", {}, {}), x.func(false, "int", "g", {}, {}),
                  x.func(true, "void", "h", {}, {})};
  Galaxy g = x.a.makeGalaxy(includes, {}, funcs);
  DocBuilder b;
  std::string text = render(b, pp(b, x.a, g));
  std::string empty = golden("empty.galaxy");
  // The same rule line, "// " and 75 dashes, stands above and below each heading.
  std::string rule = "// " + std::string(75, '-');
  // Takes the header from the golden text of the empty program, up to and including the line "//
  // Includes": that is 11 characters and the line end, hence 12. The rest is spelled out. Includes
  // follow each other directly, while functions have a blank line between them. In the empty
  // section the blank line below the heading and the one before the next rule meet, which gives
  // three line ends in a row.
  std::string expected = empty.substr(0, empty.find("// Includes") + 12) + rule + "\n\n" +
                         "include \"a\"\ninclude \"dir/b c\xe9\"\n\n" + rule + "\n// Globals\n" + rule +
                         "\n\n\n" + rule + "\n// Functions\n" + rule + "\n\n" +
                         "void f ()\n{\n}\n\nint g ()\n{\n}\n\nstatic void h ()\n{\n}";
  EXPECT_EQ(text, expected);
}

struct Case {
  const char* name;
  // Gets an empty tree and builder, and must make all nodes and documents in these two.
  std::function<Doc(DocBuilder&, Tree&)> build;
  std::string printed;
};

// The table is built on the first call and kept until the program ends. Its functions capture
// nothing, so they cannot outlive anything they refer to.
const std::vector<Case>& cases() {
  using B = DocBuilder;
  using T = Tree;
  static const std::vector<Case> table = {
      // Expressions.
      {"identifier", [](B& b, T& x) { return pp(b, x.a, x.id("x")); }, "x"},
      {"call without arguments", [](B& b, T& x) { return pp(b, x.a, x.call("f", {})); }, "f()"},
      {"call with arguments",
       [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.id("a"), x.id("b"), x.id("c")})); }, "f(a,b,c)"},
      {"nested call", [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.call("g", {x.id("a")}), x.num(5)})); },
       "f(g(a),5)"},
      {"call with empty name", [](B& b, T& x) { return pp(b, x.a, x.call("", {})); }, "()"},
      {"operator list argument keeps its blanks",
       [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.ops({x.id("a"), x.id("+"), x.id("b")}), x.id("c")})); },
       "f(a + b,c)"},
      {"negative integer", [](B& b, T& x) { return pp(b, x.a, x.num(-5)); }, "-5"},
      {"smallest integer", [](B& b, T& x) { return pp(b, x.a, x.num(std::numeric_limits<std::int32_t>::min())); },
       "-2147483648"},
      {"true", [](B& b, T& x) { return pp(b, x.a, x.boolean(true)); }, "true"},
      {"false", [](B& b, T& x) { return pp(b, x.a, x.boolean(false)); }, "false"},
      {"empty string", [](B& b, T& x) { return pp(b, x.a, x.str("")); }, "\"\""},
      {"string bytes unchanged", [](B& b, T& x) { return pp(b, x.a, x.str("a\\b\xe9\t\x01")); },
       "\"a\\b\xe9\t\x01\""},
      {"small fraction", [](B& b, T& x) { return pp(b, x.a, x.fixed(0.05)); }, "0.05"},
      {"large number", [](B& b, T& x) { return pp(b, x.a, x.fixed(12345678.5)); }, "12345678.5"},
      {"shortest digits", [](B& b, T& x) { return pp(b, x.a, x.fixed(1.6600000000000001)); },
       "1.6600000000000001"},
      {"negative zero", [](B& b, T& x) { return pp(b, x.a, x.fixed(-0.0)); }, "-0.0"},
      {"not a number", [](B& b, T& x) { return pp(b, x.a, x.fixed(std::nan(""))); }, "NaN"},
      {"infinity", [](B& b, T& x) { return pp(b, x.a, x.fixed(HUGE_VAL)); }, "Infinity"},
      {"binary node", [](B& b, T& x) { return pp(b, x.a, x.prim(x.id("a"), "+", x.id("b"))); }, "a + b"},
      {"nested binary nodes",
       [](B& b, T& x) { return pp(b, x.a, x.prim(x.prim(x.id("a"), "*", x.id("b")), "+", x.id("c"))); },
       "a * b + c"},
      {"binary node over an operator list",
       [](B& b, T& x) {
         // Only a list inside a list gets parentheses. A binary node prints its operands as they
         // are, so this tree and a + (b * c) give the same text.
         return pp(b, x.a, x.prim(x.ops({x.id("a"), x.id("+"), x.id("b")}), "*", x.id("c")));
       },
       "a + b * c"},
      {"operator list", [](B& b, T& x) { return pp(b, x.a, x.ops({x.id("a"), x.id("+"), x.id("b")})); }, "a + b"},
      {"unary operator and call",
       [](B& b, T& x) {
         // The printer does not tell unary from binary operators: items are joined by one blank
         // each, which is why a blank follows the "!".
         return pp(b, x.a, x.ops({x.id("!"), x.id("a"), x.id("&&"), x.call("f", {x.id("b"), x.id("c")})}));
       },
       "! a && f(b,c)"},
      {"one item", [](B& b, T& x) { return pp(b, x.a, x.ops({x.id("a")})); }, "a"},
      // An operator list inside another one reads back only in parentheses.
      {"inner list in parentheses",
       [](B& b, T& x) { return pp(b, x.a, x.ops({x.ops({x.id("a"), x.id("+"), x.id("b")}), x.id("*"), x.id("c")})); },
       "(a + b) * c"},
      {"lists nested on the right",
       [](B& b, T& x) {
         // Each inner list brings its own pair of parentheses, so two levels of nesting close with
         // "))".
         return pp(b, x.a, x.ops({x.id("a"), x.id("*"),
                                  x.ops({x.id("b"), x.id("+"), x.ops({x.id("c"), x.id("-"), x.id("d")})})}));
       },
       "a * (b + (c - d))"},
      {"inner list of one item", [](B& b, T& x) { return pp(b, x.a, x.ops({x.ops({x.id("x")}), x.id("+"), x.id("y")})); },
       "(x) + y"},
      // A negative number right after "(" or "," needs a blank to read back as a number.
      {"negative first argument", [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.num(-1), x.id("a")})); },
       "f( -1,a)"},
      {"negative later argument", [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.id("a"), x.fixed(-2.5)})); },
       "f(a, -2.5)"},
      {"negative zero argument", [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.fixed(-0.0)})); }, "f( -0.0)"},
      {"argument list led by a negative number",
       [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.ops({x.num(-1), x.id("+"), x.id("a")})})); },
       "f( -1 + a)"},
      {"argument binary node led by a negative number",
       [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.prim(x.num(-1), "+", x.id("a"))})); }, "f( -1 + a)"},
      {"inner list led by a negative number",
       [](B& b, T& x) {
         // The argument begins with the "(" of the inner list, so no blank follows the "(" of the
         // call. The number comes right after the inner "(", and there the blank is needed.
         return pp(b, x.a, x.call("f", {x.ops({x.ops({x.num(-1), x.id("+"), x.id("a")}), x.id("*"), x.id("b")})}));
       },
       "f(( -1 + a) * b)"},
      {"no blank before other arguments",
       [](B& b, T& x) { return pp(b, x.a, x.call("f", {x.num(0), x.num(7), x.ops({x.id("-"), x.num(1)}), x.id("-x")})); },
       "f(0,7,- 1,-x)"},
      {"negative operand after an operator", [](B& b, T& x) { return pp(b, x.a, x.ops({x.id("a"), x.id("-"), x.num(-1)})); },
       "a - -1"},
      // Parameters and declarations.
      {"parameter", [](B& b, T& x) { return pp(b, x.a, Param{x.t("int"), x.t("x")}); }, "int x"},
      {"empty parameter", [](B& b, T& x) { return pp(b, x.a, Param{x.t(""), x.t("")}); }, " "},
      {"declaration", [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x")); }, "int x;"},
      {"array declaration", [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x", 5)); }, "int[5] x;"},
      {"negative length left out", [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x", -1)); }, "int x;"},
      {"initial value", [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x", 0, u(x.num(3)))); }, "int x = 3;"},
      {"array with initial value",
       [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x", 12, u(x.call("f", {x.id("a"), x.id("b")})))); },
       "int[12] x = f(a,b);"},
      {"initial value of no items", [](B& b, T& x) { return pp(b, x.a, x.decl("int", "x", 0, u(x.ops({})))); },
       "int x = ;"},
      {"empty declaration", [](B& b, T& x) { return pp(b, x.a, x.decl("", "")); }, " ;"},
      {"global", [](B& b, T& x) { return pp(b, x.a, TopDecl{false, false, x.decl("int", "x")}); }, "int x;"},
      {"static global", [](B& b, T& x) { return pp(b, x.a, TopDecl{true, false, x.decl("int", "x")}); },
       "static int x;"},
      {"constant global", [](B& b, T& x) { return pp(b, x.a, TopDecl{false, true, x.decl("int", "x")}); },
       "const int x;"},
      {"static constant array",
       [](B& b, T& x) { return pp(b, x.a, TopDecl{true, true, x.decl("string", "s", 3, u(x.str("a")))}); },
       "static const string[3] s = \"a\";"},
      // Statements and functions.
      {"expression statement", [](B& b, T& x) { return pp(b, x.a, x.a.Expr(x.call("f", {}))); }, "f();"},
      {"declaration statement", [](B& b, T& x) { return pp(b, x.a, x.a.StmtDecl(x.decl("int", "i"))); }, "int i;"},
      {"bare return", [](B& b, T& x) { return pp(b, x.a, x.a.Return(std::nullopt)); }, "return ;"},
      {"return of a negative number", [](B& b, T& x) { return pp(b, x.a, x.a.Return(x.num(-1))); }, "return -1;"},
      {"if with empty else",
       [](B& b, T& x) { return pp(b, x.a, x.ifs(x.ops({x.num(-1), x.id("<"), x.id("x")}), {}, {})); },
       "if ( -1 < x)\n{\n}\nelse\n{\n}"},
      {"else-if nests one level in",
       [](B& b, T& x) {
         // There is no "else if" form: the inner if is an ordinary statement of the else-block,
         // indented by two blanks. An empty else-block is still printed with its braces.
         return pp(b, x.a, x.ifs(x.id("a"), {x.a.Expr(x.id("p"))}, {x.ifs(x.id("b"), {x.a.Expr(x.id("q"))}, {})}));
       },
       "if (a)\n{\n  p;\n}\nelse\n{\n  if (b)\n  {\n    q;\n  }\n  else\n  {\n  }\n}"},
      {"while in parentheses",
       [](B& b, T& x) { return pp(b, x.a, x.loop(x.ops({x.id("i"), x.id("<"), x.id("n")}), {x.a.Expr(x.id("s"))})); },
       "while (i < n)\n{\n  s;\n}"},
      {"while led by a negative number", [](B& b, T& x) { return pp(b, x.a, x.loop(x.num(-1), {})); },
       "while ( -1)\n{\n}"},
      {"nested blocks",
       [](B& b, T& x) {
         // Each enclosing block adds two blanks, so the return, three blocks deep, starts after
         // six.
         return pp(b, x.a, x.func(false, "void", "f", {},
                                  {x.loop(x.id("a"), {x.ifs(x.id("b"), {x.a.Return(x.id("c"))}, {})})}));
       },
       "void f ()\n{\n  while (a)\n  {\n    if (b)\n    {\n      return c;\n    }\n    else\n    {\n    }\n  }\n}"},
      {"function with parameters",
       [](B& b, T& x) {
         // A function head has a blank before "(", unlike a call, but its parameters are joined by
         // a bare comma just as arguments are.
         return pp(b, x.a, x.func(true, "int", "twice", {Param{x.t("int"), x.t("a")}, Param{x.t("int"), x.t("b")}}, {}));
       },
       "static int twice (int a,int b)\n{\n}"},
      // The joiners.
      {"hSeperated of one", [](B& b, T& x) {
         // With a single item the separator must not appear at all; it goes only between
         // neighbours.
         ExprId e[] = {x.id("a")};
         return hSeperated<ExprId>(b, x.a, b.text("|"), e);
       }, "a"},
      {"hSeperated of three", [](B& b, T& x) {
         ExprId e[] = {x.id("a"), x.id("b"), x.id("c")};
         return hSeperated<ExprId>(b, x.a, b.text(" | "), e);
       }, "a | b | c"},
      {"commaSeperated of parameters", [](B& b, T& x) {
         Param p[] = {{x.t("int"), x.t("a")}, {x.t("bool"), x.t("b")}};
         return commaSeperated<Param>(b, x.a, p);
       }, "int a,bool b"},
      {"ppList side by side", [](B& b, T& x) {
         // Nothing is put between the items, and the negative number gets no blank here. That
         // blank belongs to the places after "(" and ",", not to the number itself.
         ExprId e[] = {x.id("a"), x.num(-1), x.id("b")};
         return ppList<ExprId>(b, x.a, e);
       }, "a-1b"},
      {"vSeperated", [](B& b, T& x) {
         StmtId s[] = {x.a.Expr(x.id("a")), x.a.Expr(x.id("b")), x.a.Expr(x.id("c"))};
         // The separator takes a line of its own between two items, so an empty text used as
         // separator gives a blank line.
         return vSeperated<StmtId>(b, x.a, b.text("--"), s);
       }, "a;\n--\nb;\n--\nc;"},
      {"ppBody", [](B& b, T& x) {
         // The braces stand on their own lines and the items between them move in by two blanks.
         // Without items the two braces are directly adjacent lines, with no blank line between.
         StmtId s[] = {x.a.Expr(x.id("a")), x.a.Return(std::nullopt)};
         return ppBody<StmtId>(b, x.a, s);
       }, "{\n  a;\n  return ;\n}"},
      {"ppBody of none", [](B& b, T& x) { return ppBody<StmtId>(b, x.a, {}); }, "{\n}"},
      {"modifiers", [](B& b, T&) {
         // A modifier that is off must leave no trace, not even a blank, so the first line is just
         // "x".
         return vlist(b, {b.beside(ppStatic(b, false), b.beside(ppConst(b, false), b.text("x"))),
                          b.beside(ppStatic(b, true), b.beside(ppConst(b, true), b.text("x")))});
       }, "x\nstatic const x"},
      {"comment of nothing keeps its blank", [](B& b, T&) { return b.above(comment(b, ""), b.text("x")); }, "// \nx"},
      {"heading", [](B& b, T&) { return b.above(heading(b, "Globals"), b.text("x")); },
       "// " + std::string(75, '-') + "\n// Globals\n// " + std::string(75, '-') + "\n\nx"},
  };
  return table;
}

// Every row runs with its own tree and builder, so rows can be added, removed or moved without
// affecting others. The row's name tells which one failed.
TEST(Printer, PrintsEveryCase) {
  for (const Case& c : cases()) {
    Tree x;
    DocBuilder b;
    EXPECT_EQ(render(b, c.build(b, x)), c.printed) << c.name;
  }
}

// A list of no items gives the empty document, while an empty name gives a line without
// characters. Rendered alone the two can look the same, so the test asks isEmpty instead of
// comparing text.
TEST(Printer, EmptyListAndEmptyLineAreDifferentDocuments) {
  Tree x;
  DocBuilder b;
  EXPECT_TRUE(b.isEmpty(pp(b, x.a, x.ops({}))));
  // Joining no items must give the empty document too, not a lone separator.
  EXPECT_TRUE(b.isEmpty(hSeperated<ExprId>(b, x.a, b.text(","), {})));
  EXPECT_TRUE(b.isEmpty(vSeperated<Func>(b, x.a, b.text(""), {})));
  EXPECT_FALSE(b.isEmpty(pp(b, x.a, x.id(""))));
  // Inside a list, the empty list still prints its parentheses.
  EXPECT_EQ(render(b, pp(b, x.a, x.ops({x.ops({}), x.id("a")}))), "() a");
}

// Lists far longer than any call stack could recurse over print in loops; binary nodes chained
// through their left operands too.
TEST(Printer, LongListsAndChains) {
  constexpr int kItems = 300000;
  Tree x;
  std::vector<ExprId> items;
  std::vector<StmtId> stmts;
  // One node stands for all items; the lists merely repeat its id.
  ExprId a = x.id("a");
  ExprId chain = a;
  TextRef plus = x.t("+");
  for (int i = 0; i < kItems; ++i) {
    items.push_back(a);
    stmts.push_back(x.a.Expr(a));
    // The chain becomes the left operand each time, so two rounds give (a + a) + a and the depth
    // lies entirely on the left.
    chain = x.a.PrimOp(chain, plus, a);
  }
  ExprId list = x.a.Operators(items);
  ExprId call = x.a.Call(x.t("f"), items);
  Func f = x.a.makeFunc(false, x.t("void"), x.t("f"), {}, stmts);

  // `sums` starts with an "a" because the chain does: after kItems rounds it names a once more
  // than the lists do.
  std::string spaced, commas, lines = "void f ()\n{", sums = "a";
  for (int i = 0; i < kItems; ++i) {
    spaced += i ? " a" : "a";
    commas += i ? ",a" : "a";
    lines += "\n  a;";
    sums += " + a";
  }
  // The closing brace comes last, after the loop has added one indented line per statement.
  lines += "\n}";
  DocBuilder b;
  EXPECT_EQ(render(b, pp(b, x.a, list)), spaced);
  EXPECT_EQ(render(b, pp(b, x.a, call)), "f(" + commas + ")");
  EXPECT_EQ(render(b, pp(b, x.a, f)), lines);
  EXPECT_EQ(render(b, pp(b, x.a, chain)), sums);
}

// The deepest nesting the front end accepts, printed on a thread with a large stack as the
// driver does. Blocks nest less deep here: their indentation grows the text quadratically.
TEST(Printer, DeepNesting) {
  constexpr int kDepth = 10000;
  // Every loop level prints three lines indented by two blanks per enclosing level. For 2000
  // levels this makes about 12 million blanks; for 10000 it would be about 300 million.
  constexpr int kBlocks = 2000;
  Tree x;
  ExprId e = x.id("a");
  // One round turns e into "(b * g(e))": the inner list gets parentheses because it lies in
  // another list, and the outer list adds none as an argument. Each round thus nests three nodes
  // deep: list, list and call.
  for (int i = 0; i < kDepth; ++i) e = x.ops({x.ops({x.id("b"), x.id("*"), x.call("g", {e})})});
  StmtId s = x.a.Expr(x.id("a"));
  for (int i = 0; i < kBlocks; ++i) s = x.loop(x.id("c"), {s});
  // The thread function is a lambda without captures, as pthread_create needs a plain function
  // pointer. Inputs and results therefore travel through this struct.
  struct Job {
    Tree* x;
    ExprId e;
    StmtId s;
    std::string expr, stmt;
  } job{&x, e, s, {}, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // 512 << 20 bytes are 512 MiB. The size has to be set before the thread is created.
  pthread_attr_setstacksize(&attr, std::size_t{512} << 20);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, [](void* p) -> void* {
              Job& j = *static_cast<Job*>(p);
              // The builder lives on the thread, so whatever its destruction needs also runs on
              // the large stack. Only the finished strings are passed out.
              DocBuilder b;
              j.expr = render(b, pp(b, j.x->a, j.e));
              j.stmt = render(b, pp(b, j.x->a, j.s));
              return nullptr;
            }, &job), 0);
  // `job` lies in this function's frame and is written by the thread, so the join must come before
  // any read of the results and before the function returns.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);

  // Mirrors the construction above: each round contributes "(b * g(" on the left and "))" on the
  // right, with the single a in the middle.
  std::string open, close;
  for (int i = 0; i < kDepth; ++i) {
    open += "(b * g(";
    close += "))";
  }
  EXPECT_EQ(job.expr, open + "a" + close);
  // The block text is large, so only its start, its innermost line and its end are compared. The
  // first 11 characters are "while (c)", a line end and the brace.
  EXPECT_EQ(job.stmt.substr(0, 11), "while (c)\n{");
  // The innermost statement lies in 2000 blocks and so follows 4000 blanks. The line end in front
  // makes the search fail if there are more blanks than that.
  std::string innermost = std::string("\n").append(2 * kBlocks, ' ').append("a;\n");
  EXPECT_NE(job.stmt.find(innermost), std::string::npos);
  // The last brace directly follows a line end, which shows that the outermost block closes at the
  // left margin.
  EXPECT_EQ(job.stmt.substr(job.stmt.size() - 2), "\n}");
}

}  // namespace
}  // namespace corvane
