/*
 * Checks the text forms that `show`, `showsPrec` and `showList` give for syntax trees, against
 * literals written out in full. The fixture builds nodes in its arena `a`, and nodes refer to
 * their children and texts by handles into it, so the printing calls take `a` along with the node.
 * `show` returns a new string, while the other two append to a string the caller passes. The tests
 * cover plain forms, the parentheses that a precedence of 11 brings, lists, and a very deep tree.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AbsSyn/Show.h"

namespace corvane {
namespace {

// Builds the trees of the examples in one arena.
struct ShowFixture : ::testing::Test {
  Ast a;
  TextRef t(std::string_view s) { return a.addText(s); }
  ExprId id(std::string_view s) { return a.Id(t(s)); }
  ExprId num(std::int32_t v) { return a.Const(Constant::Int(v)); }
  ExprId fixed(double v) { return a.Const(Constant::Fixed(v)); }
  ExprId prim(ExprId l, std::string_view op, ExprId r) { return a.PrimOp(l, t(op), r); }
  ExprId call(std::string_view f, std::vector<ExprId> xs) { return a.Call(t(f), xs); }
  Decl decl(std::string_view typ, std::string_view name, std::int32_t len, std::optional<ExprId> init) {
    // `Decl` holds its initial value as a raw number, not as an optional, so an absent one must be
    // stored as `kNoExpr`. That is what later prints as `mbInitial = Nothing`.
    return Decl{t(typ), t(name), len, init ? static_cast<std::uint32_t>(*init) : kNoExpr};
  }
  // The type of `x` selects the `showsPrec` overload, so handles must be passed as `ExprId` or
  // `StmtId` and not as plain integers. A fresh string per call keeps the results of a table
  // apart.
  template <class T>
  std::string at(int prec, const T& x) {
    std::string s;
    showsPrec(s, prec, a, x);
    return s;
  }
};

TEST_F(ShowFixture, WorkedFormsOfEachType) {
  EXPECT_EQ(show(a, Param{t("int"), t("x")}), R"(Param {pTyp = "int", pName = "x"})");
  // Operands are enclosed, but the operator is a bare quoted text. The minus sign of a negative
  // constant brings no second pair of parentheses: the form is `(Const -1)`, not `(Const (-1))`.
  EXPECT_EQ(show(a, prim(id("a"), "+", num(-1))), R"(PrimOp (Id "a") "+" (Const -1))");
  // List elements stand without parentheses and are parted by a comma alone, whereas record fields
  // are parted by a comma and a blank.
  EXPECT_EQ(show(a, a.Operators(std::vector<ExprId>{id("n"), id("*"), call("f", {fixed(2.5)})})),
            R"(Operators [Id "n",Id "*",Call {cName = "f", args = [Const 2.5]}])");
  EXPECT_EQ(show(a, decl("int", "x", 0, num(5))),
            R"(Decl {dSTyp = "int", dName = "x", dLength = 0, mbInitial = Just (Const 5)})");
  EXPECT_EQ(show(a, TopDecl{true, false, decl("string", "s", 4, std::nullopt)}),
            R"(TopDecl {static = True, const = False, decl = Decl {dSTyp = "string", dName = "s", dLength = 4, mbInitial = Nothing}})");
  EXPECT_EQ(show(a, a.If(prim(id("i"), "<", num(10)), std::vector<StmtId>{a.Expr(call("f", {id("i")}))}, {})),
            R"(If {pred = PrimOp (Id "i") "<" (Const 10), true = [Expr (Call {cName = "f", args = [Id "i"]})], false = []})");
  EXPECT_EQ(show(a, a.StmtDecl(decl("int", "i", 0, std::nullopt))),
            R"(StmtDecl (Decl {dSTyp = "int", dName = "i", dLength = 0, mbInitial = Nothing}))");
  EXPECT_EQ(show(a, a.Return(std::nullopt)), "Return Nothing");
  // The two `Return` forms differ in nesting: `Nothing` has no argument and stays bare, while
  // `Just` with its operand needs parentheses, as does the `Id` inside it.
  EXPECT_EQ(show(a, a.Return(id("x"))), R"(Return (Just (Id "x")))");
  std::vector<Param> ps{Param{t("int"), t("n")}};
  std::vector<StmtId> body{a.Return(std::nullopt)};
  EXPECT_EQ(show(a, a.makeFunc(false, t("void"), t("main"), ps, body)),
            R"(Func {fStatic = False, fTyp = "void", fName = "main", params = [Param {pTyp = "int", pName = "n"}], fBody = [Return Nothing]})");
  std::vector<TextRef> incs{t("lib.galaxy")};
  EXPECT_EQ(show(a, a.makeGalaxy(incs, {}, {})), R"(Galaxy {includes = ["lib.galaxy"], globals = [], funcs = []})");
}

// Precedence 10 leaves a form as it is, and 11 or more puts one pair of parentheses around it,
// records included. So `Id "c"` at 10 becomes `(Id "c")` at 11. Rows at 0 cover the forms of
// constants and nesting.
TEST_F(ShowFixture, PrecedenceElevenEnclosesWholeForms) {
  Galaxy empty = a.makeGalaxy({}, {}, {});
  ExprId c = id("c");
  // Shared by several rows: one handle may stand under any number of parents, because printing
  // only reads the arena.
  ExprId neg = num(-5);
  // The rows are evaluated while the table is built, so all trees are in the arena before the
  // first comparison. In the row with the escapes, the literal is split after `\xE9` because C++
  // would otherwise read the following `1` as part of the hexadecimal escape.
  struct Case {
    std::string shown;
    const char* form;
  } cases[] = {
      {at(0, empty), "Galaxy {includes = [], globals = [], funcs = []}"},
      {at(11, empty), "(Galaxy {includes = [], globals = [], funcs = []})"},
      {at(10, c), R"(Id "c")"},
      {at(11, c), R"((Id "c"))"},
      {at(12, Param{t("a"), t("b")}), R"((Param {pTyp = "a", pName = "b"}))"},
      {at(11, TopDecl{false, true, decl("int", "k", -1, std::nullopt)}),
       R"((TopDecl {static = False, const = True, decl = Decl {dSTyp = "int", dName = "k", dLength = -1, mbInitial = Nothing}}))"},
      {at(11, a.makeFunc(true, t("int"), t("f"), {}, {})),
       R"((Func {fStatic = True, fTyp = "int", fName = "f", params = [], fBody = []}))"},
      {at(11, a.Return(std::nullopt)), "(Return Nothing)"},
      {at(11, a.Return(neg)), "(Return (Just (Const -5)))"},
      {at(11, a.While(c, {})), R"((While {wPred = Id "c", wBody = []}))"},
      {at(11, decl("int", "x", 0, std::nullopt)), R"((Decl {dSTyp = "int", dName = "x", dLength = 0, mbInitial = Nothing}))"},
      {at(0, neg), "Const -5"},
      {at(11, neg), "(Const -5)"},
      {at(0, fixed(-2.5)), "Const -2.5"},
      {at(0, a.Const(Constant::Bool(true))), "Const True"},
      {at(0, a.Const(Constant::String(t("abc")))), R"(Const "abc")"},
      {at(0, decl("int", "x", -1, neg)), R"(Decl {dSTyp = "int", dName = "x", dLength = -1, mbInitial = Just (Const -5)})"},
      {at(0, a.Expr(neg)), "Expr (Const -5)"},
      {at(0, a.If(c, {}, {})), R"(If {pred = Id "c", true = [], false = []})"},
      {at(0, a.Expr(c)), R"(Expr (Id "c"))"},
      {at(0, a.While(prim(id("a"), "==", id("b")), std::vector<StmtId>{a.Return(std::nullopt)})),
       R"(While {wPred = PrimOp (Id "a") "==" (Id "b"), wBody = [Return Nothing]})"},
      {at(0, prim(call("f", {}), "+", id("x"))), R"(PrimOp (Call {cName = "f", args = []}) "+" (Id "x"))"},
      {at(0, call("f", {call("g", {})})), R"(Call {cName = "f", args = [Call {cName = "g", args = []}]})"},
      {at(0, prim(prim(id("a"), "*", id("b")), "+", num(1))), R"(PrimOp (PrimOp (Id "a") "*" (Id "b")) "+" (Const 1))"},
      {at(0, a.Operators(std::vector<ExprId>{a.Operators(std::vector<ExprId>{c, c}), id("-")})),
       R"(Operators [Operators [Id "c",Id "c"],Id "-"])"},
      {at(0, id("a\"b\\\n\xE9" "1\x0EH")), R"(Id "a\"b\\\n\233\&1\SO\&H")"},
      {at(0, Param{t(""), t("\t")}), R"(Param {pTyp = "", pName = "\t"})"},
  };
  for (const Case& k : cases) EXPECT_EQ(k.shown, k.form);
}

TEST_F(ShowFixture, ListsAndAppending) {
  // The leading `>` must survive all the calls below, which shows that they append and do not
  // clear the buffer.
  std::string s = ">";
  std::vector<StmtId> one{a.Return(std::nullopt)};
  showList(s, a, std::span<const StmtId>(one));
  // One empty span per element type, seven in all, since each type has its own overload to get
  // wrong. Each must add exactly `[]`.
  showList(s, a, std::span<const StmtId>());
  showList(s, a, std::span<const ExprId>());
  showList(s, a, std::span<const Param>());
  showList(s, a, std::span<const Decl>());
  showList(s, a, std::span<const TopDecl>());
  showList(s, a, std::span<const Func>());
  showList(s, a, std::span<const Galaxy>());
  std::vector<ExprId> two{num(1), id("x")};
  showList(s, a, std::span<const ExprId>(two));
  showsPrec(s, 11, a, two[0]);
  EXPECT_EQ(s, R"(>[Return Nothing][][][][][][][][Const 1,Id "x"](Const 1))");

  std::vector<Decl> decls{decl("int", "a", 0, std::nullopt), decl("int", "b", 2, num(1))};
  std::string d;
  showList(d, a, std::span<const Decl>(decls));
  EXPECT_EQ(d, R"([Decl {dSTyp = "int", dName = "a", dLength = 0, mbInitial = Nothing},Decl {dSTyp = "int", dName = "b", dLength = 2, mbInitial = Just (Const 1)}])");
}

TEST_F(ShowFixture, DeepestNesting) {
  // The tree leans left, so the depth lies in the first operand. The outermost operation has no
  // parentheses, which leaves `kDepth - 1` enclosed ones: at a depth of 2 the text is `PrimOp
  // (PrimOp (Id "a") "+" (Const 1)) "+" (Const 1)`. Both loops therefore start at 1.
  constexpr int kDepth = 10000;
  ExprId e = id("a");
  TextRef plus = t("+");
  ExprId one = num(1);
  for (int i = 0; i < kDepth; ++i) e = a.PrimOp(e, plus, one);
  std::string expected;
  for (int i = 1; i < kDepth; ++i) expected += "PrimOp (";
  expected += R"(PrimOp (Id "a") "+" (Const 1))";
  for (int i = 1; i < kDepth; ++i) expected += R"() "+" (Const 1))";
  EXPECT_EQ(show(a, e), expected);
}

}  // namespace
}  // namespace corvane
