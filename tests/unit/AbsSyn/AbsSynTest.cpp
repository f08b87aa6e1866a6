/*
 * Checks that syntax tree equality goes by content across arenas, and that the constant getters,
 * the partial accessors and the list storage hold at their edges. Node ids and text references
 * mean something only together with their arena, so each equality case builds its two values in
 * two arenas and hands `equal` both arenas along with the values. A case's builder runs once with
 * `other` false and once with it true: if it ignores the flag it makes twins, otherwise it plants
 * a difference, often in one field only. The last test does the same with very deep and very long
 * trees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "AbsSyn/AbsSyn.h"

namespace corvane {
namespace {

// Builds a tree in an arena whose byte store starts with some padding, so that equal texts of
// two arenas lie at different offsets.
struct Arena {
  Ast a;
  // Arena(0) starts with an empty store and Arena(7) with seven '#' bytes. A comparison of raw
  // offsets instead of bytes would then call equal trees different.
  explicit Arena(std::size_t padding) : a(TextStore(std::string(padding, '#'))) {}
  TextRef t(std::string_view s) { return a.addText(s); }
  ExprId id(std::string_view s) { return a.Id(t(s)); }
  ExprId num(std::int32_t v) { return a.Const(Constant::Int(v)); }
  ExprId prim(ExprId l, std::string_view op, ExprId r) { return a.PrimOp(l, t(op), r); }
  // The list is taken by value so that a case can write a braced list such as {t.num(1),
  // t.id("a")}; within the braces the nodes are created from left to right.
  ExprId call(std::string_view f, std::vector<ExprId> xs) { return a.Call(t(f), xs); }
  Decl decl(std::string_view typ, std::string_view name, std::int32_t len, std::optional<ExprId> init) {
    // Decl holds its initial value as a raw index with kNoExpr for "none", so the optional is
    // flattened here.
    return Decl{t(typ), t(name), len, init ? static_cast<std::uint32_t>(*init) : kNoExpr};
  }
};

// Constants of different alternatives are unequal even where their values would convert into each
// other, as with Int 1 and Fixed 1.0. Only within one alternative does the payload decide.
TEST(Constant, EqualityComparesAlternativeThenPayload) {
  TextStore s1("....ab");
  TextStore s2;
  // Written by hand: offset 4 and length 2 pick the "ab" behind the four dots of s1. In s2 the
  // same text is the first one added, so the references differ while the bytes agree.
  TextRef ab1{4, 2};
  TextRef ab2 = s2.add("ab");
  TextRef empty1 = s1.add("");
  TextRef empty2 = s2.add("");
  TextRef blank2 = s2.add(" ");
  // Fixed payloads compare as doubles and not bit by bit: a NaN is unequal even to itself, while
  // 0.0 equals -0.0 although their sign bits differ.
  double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    Constant a, b;
    bool equal;
  } cases[] = {
      {"Int 1 against Fixed 1.0", Constant::Int(1), Constant::Fixed(1.0), false},
      {"Bool false against Int 0", Constant::Bool(false), Constant::Int(0), false},
      {"Bool true twice", Constant::Bool(true), Constant::Bool(true), true},
      {"Bool true against false", Constant::Bool(true), Constant::Bool(false), false},
      {"Int minimum twice", Constant::Int(INT32_MIN), Constant::Int(INT32_MIN), true},
      {"Int 1 against 2", Constant::Int(1), Constant::Int(2), false},
      {"Fixed 0.0 against -0.0", Constant::Fixed(0.0), Constant::Fixed(-0.0), true},
      {"Fixed NaN against itself", Constant::Fixed(nan), Constant::Fixed(nan), false},
      {"Fixed 2.5 twice", Constant::Fixed(2.5), Constant::Fixed(2.5), true},
      {"same text at different offsets", Constant::String(ab1), Constant::String(ab2), true},
      {"empty texts", Constant::String(empty1), Constant::String(empty2), true},
      {"empty text against a blank", Constant::String(empty1), Constant::String(blank2), false},
      {"texts of different content", Constant::String(ab1), Constant::String(blank2), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal(s1, c.a, s2, c.b), c.equal) << c.what;
    // Each constant must travel with the store its text lies in, so the swap exchanges the stores
    // as well.
    EXPECT_EQ(equal(s2, c.b, s1, c.a), c.equal) << c.what << " (swapped)";
  }
}

// Each getter yields a value for its own alternative and nothing for the three others. No
// conversion takes place: Fixed 2.0 is not the integer 2, and Bool false is not 0.
TEST(Constant, GetStringAndGetIntPickOneKind) {
  TextStore s;
  TextRef empty = s.add("");
  // An empty text is still a text: the result is present and has length 0.
  EXPECT_EQ(getString(Constant::String(empty))->length, 0u);
  EXPECT_FALSE(getString(Constant::Int(5)));
  EXPECT_FALSE(getString(Constant::Bool(true)));
  EXPECT_FALSE(getString(Constant::Fixed(1.0)));
  // The smallest integer is an ordinary value and must not be mistaken for a mark of absence.
  EXPECT_EQ(getInt(Constant::Int(INT32_MIN)), INT32_MIN);
  EXPECT_FALSE(getInt(Constant::Fixed(2.0)));
  EXPECT_FALSE(getInt(Constant::Bool(false)));
  EXPECT_FALSE(getInt(Constant::String(empty)));
}

// Each accessor is given a node of another kind and must throw RecordSelectorError. The message
// ends in the plain field name, so `true_` reports "true" and `false_` reports "false"; the
// underscores are there because the bare names are C++ keywords.
TEST(Ast, PartialAccessorsNameTheirFieldOnTheWrongAlternative) {
  Arena t(0);
  Ast& a = t.a;
  ExprId c = t.id("c");
  ExprId x = t.id("x");
  StmtId body = a.Expr(x);
  // The while and the if share condition and body, so each can serve as the wrong kind for the
  // other's accessors.
  StmtId w = a.While(c, std::vector<StmtId>{body});
  StmtId i = a.If(c, std::vector<StmtId>{body}, {});
  ExprId call = t.call("f", {x, c});
  struct Case {
    const char* field;
    std::function<void()> apply;
  } cases[] = {
      {"pred", [&] { pred(a, w); }},     {"true", [&] { true_(a, w); }},
      {"false", [&] { false_(a, w); }},  {"wPred", [&] { wPred(a, i); }},
      {"wBody", [&] { wBody(a, body); }}, {"cName", [&] { cName(a, x); }},
      {"args", [&] { args(a, c); }},
  };
  for (const Case& k : cases) {
    try {
      k.apply();
      // Reached only when the accessor returns normally. ADD_FAILURE records this and lets the
      // remaining cases run.
      ADD_FAILURE() << k.field << " did not fail";
    } catch (const RecordSelectorError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("No match in record selector AbsSyn.") + k.field);
    }
  }
  // From here on the same accessors are applied to the right kinds and must give back the very ids
  // the nodes were built from.
  EXPECT_EQ(wPred(a, w), c);
  EXPECT_EQ(pred(a, i), c);
  ASSERT_EQ(wBody(a, w).size(), 1u);
  EXPECT_EQ(true_(a, i)[0], body);
  EXPECT_TRUE(false_(a, i).empty());
  EXPECT_EQ(a.view(cName(a, call)), "f");
  // Ends the test on a wrong size, since the next line would index past a shorter list.
  ASSERT_EQ(args(a, call).size(), 2u);
  EXPECT_EQ(args(a, call)[1], c);
}

TEST(Ast, ListsBuiltFromTheArenasOwnItemsStayIntact) {
  // The new list's items lie in the side array that grows while it is copied.
  Arena t(0);
  Ast& a = t.a;
  std::vector<ExprId> items;
  for (int i = 0; i < 100; ++i) items.push_back(t.num(i));
  ExprId first = a.Operators(items);
  // Asks the side array to drop its spare capacity, so that the append in the next step is likely
  // to reallocate while its source still points into the old block.
  a.exprItems.shrink_to_fit();
  // An Operators node keeps its list in `left` and `right`, which together form the ListRef. The
  // view that exprList makes of it is the source of the new call's arguments, so Call reads from
  // the array it appends to.
  ExprId second = a.Call(t.t("g"), a.exprList(ListRef{a.expr(first).left, a.expr(first).right}));
  auto copied = args(a, second);
  ASSERT_EQ(copied.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(copied[i], items[i]);
}


// Each case builds the left value in one arena and the right value (`other` set) in another, and
// expects `equal` in both directions.
template <class T>
struct TreeCase {
  const char* what;
  // Must put all it creates into the arena it is given; an id from elsewhere would be looked up in
  // the wrong one.
  std::function<T(Arena&, bool other)> build;
  bool equal;
};

// T cannot be deduced from a nested braced list, so callers have to name it, as in
// expectCases<ExprId>.
template <class T>
void expectCases(std::initializer_list<TreeCase<T>> cases) {
  for (const TreeCase<T>& c : cases) {
    // Fresh arenas for each case keep a result from depending on what earlier cases have added.
    Arena l(0);
    Arena r(7);
    T x = c.build(l, false);
    T y = c.build(r, true);
    EXPECT_EQ(equal(l.a, x, r.a, y), c.equal) << c.what;
    EXPECT_EQ(equal(r.a, y, l.a, x), c.equal) << c.what << " (swapped)";
  }
}

// The difference moves in turn through node kind, name, operator, operand, argument and list
// length, so that each part of the comparison decides at least one case.
TEST(TreeEquality, Expressions) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  expectCases<ExprId>({
      {"same identifier", [](Arena& t, bool) { return t.id("x"); }, true},
      {"identifiers differ", [](Arena& t, bool o) { return t.id(o ? "y" : "x"); }, false},
      {"Id against Const", [](Arena& t, bool o) { return o ? t.num(1) : t.id("1"); }, false},
      {"equal calls", [](Arena& t, bool) { return t.call("f", {t.num(1), t.id("a")}); }, true},
      {"call with an argument less",
       [](Arena& t, bool o) { return o ? t.call("f", {t.num(1)}) : t.call("f", {t.num(1), t.id("a")}); }, false},
      {"call names differ", [](Arena& t, bool o) { return t.call(o ? "g" : "f", {}); }, false},
      {"call arguments differ", [](Arena& t, bool o) { return t.call("f", {t.num(1), t.num(o ? 3 : 2)}); }, false},
      {"operators differ", [](Arena& t, bool o) { return t.prim(t.id("a"), o ? "-" : "+", t.id("b")); }, false},
      {"right operands differ", [](Arena& t, bool o) { return t.prim(t.id("a"), "+", t.id(o ? "c" : "b")); }, false},
      {"left operands differ", [](Arena& t, bool o) { return t.prim(t.id(o ? "c" : "a"), "+", t.id("b")); }, false},
      {"equal primitive operations", [](Arena& t, bool) { return t.prim(t.id("a"), "+", t.num(-1)); }, true},
      {"equal operator lists",
       [](Arena& t, bool) {
         return t.a.Operators(std::vector<ExprId>{t.id("n"), t.id("*"), t.call("f", {t.a.Const(Constant::Fixed(2.5))})});
       },
       true},
      {"operator lists of different length",
       [](Arena& t, bool o) {
         std::vector<ExprId> xs{t.id("n"), t.id("*"), t.id("m")};
         // The right list is now a prefix of the left one, n * against n * m, so only the length
         // can tell them apart.
         if (o) xs.pop_back();
         return t.a.Operators(xs);
       },
       false},
      {"operator list against a call with the same items",
       [](Arena& t, bool o) {
         std::vector<ExprId> xs{t.id("n")};
         // The call has an empty name and the same single item, which leaves the node kind as the
         // only difference to report.
         return o ? t.a.Operators(xs) : t.a.Call(t.t(""), xs);
       },
       false},
      {"NaN constant", [nan](Arena& t, bool) { return t.a.Const(Constant::Fixed(nan)); }, false},
      {"zero against negative zero",
       [](Arena& t, bool o) { return t.a.Const(Constant::Fixed(o ? -0.0 : 0.0)); }, true},
      {"string constants", [](Arena& t, bool) { return t.a.Const(Constant::String(t.t("a\nb"))); }, true},
  });
}

TEST(TreeEquality, Statements) {
  // Makes one expression statement per name, so {"x", "y"} stands for the block x; y; and an empty
  // list for an empty block.
  auto block = [](Arena& t, std::initializer_list<std::string_view> names) {
    std::vector<StmtId> out;
    for (std::string_view n : names) out.push_back(t.a.Expr(t.id(n)));
    return out;
  };
  expectCases<StmtId>({
      {"equal ifs", [&](Arena& t, bool) { return t.a.If(t.id("c"), block(t, {"x"}), block(t, {"y"})); }, true},
      {"empty else against an else",
       [&](Arena& t, bool o) { return t.a.If(t.id("c"), block(t, {"x"}), o ? block(t, {"y"}) : block(t, {})); },
       false},
      {"then-blocks differ",
       [&](Arena& t, bool o) { return t.a.If(t.id("c"), block(t, {o ? "z" : "x"}), block(t, {})); }, false},
      {"if against while",
       [&](Arena& t, bool o) {
         // Condition and first block agree and the if has an empty else-block, so only the
         // statement kind differs.
         return o ? t.a.While(t.id("c"), block(t, {"x"})) : t.a.If(t.id("c"), block(t, {"x"}), {});
       },
       false},
      {"loop bodies differ in length",
       [&](Arena& t, bool o) { return t.a.While(t.id("c"), o ? block(t, {"x", "x"}) : block(t, {"x"})); }, false},
      {"equal loops", [&](Arena& t, bool) { return t.a.While(t.id("c"), block(t, {"x", "y"})); }, true},
      {"bare returns", [](Arena& t, bool) { return t.a.Return(std::nullopt); }, true},
      {"bare return against a value",
       [](Arena& t, bool o) { return t.a.Return(o ? std::optional<ExprId>(t.id("x")) : std::nullopt); }, false},
      {"returned values differ", [](Arena& t, bool o) { return t.a.Return(t.id(o ? "y" : "x")); }, false},
      {"local declarations differ in length",
       [](Arena& t, bool o) { return t.a.StmtDecl(t.decl("int", "i", o ? 3 : 0, std::nullopt)); }, false},
      {"equal local declarations",
       [](Arena& t, bool) { return t.a.StmtDecl(t.decl("int", "i", 0, t.num(1))); }, true},
      {"expression statement against a return",
       [](Arena& t, bool o) { return o ? t.a.Return(t.id("x")) : t.a.Expr(t.id("x")); }, false},
  });
}

// These types are passed as plain values and not as ids, but they still refer to texts and nodes,
// so `equal` needs both arenas here too.
TEST(TreeEquality, Records) {
  expectCases<Decl>({
      {"equal", [](Arena& t, bool) { return t.decl("int", "x", 2, t.num(5)); }, true},
      {"dLength 0 against 3", [](Arena& t, bool o) { return t.decl("int", "x", o ? 3 : 0, std::nullopt); }, false},
      {"initial value absent against present",
       [](Arena& t, bool o) { return t.decl("int", "x", 0, o ? std::optional<ExprId>(t.num(5)) : std::nullopt); },
       false},
      {"initial values differ", [](Arena& t, bool o) { return t.decl("int", "x", 0, t.num(o ? 6 : 5)); }, false},
      {"types differ", [](Arena& t, bool o) { return t.decl(o ? "fixed" : "int", "x", 0, std::nullopt); }, false},
      {"names differ", [](Arena& t, bool o) { return t.decl("int", o ? "y" : "x", 0, std::nullopt); }, false},
  });
  expectCases<TopDecl>({
      {"equal", [](Arena& t, bool) { return TopDecl{true, false, t.decl("int", "x", 0, t.num(1))}; }, true},
      {"static differs", [](Arena& t, bool o) { return TopDecl{o, false, t.decl("int", "x", 0, std::nullopt)}; }, false},
      {"const differs", [](Arena& t, bool o) { return TopDecl{false, o, t.decl("int", "x", 0, std::nullopt)}; }, false},
      {"initial values differ",
       [](Arena& t, bool o) { return TopDecl{false, false, t.decl("int", "x", 0, t.id(o ? "b" : "a"))}; }, false},
  });
  expectCases<Param>({
      {"equal", [](Arena& t, bool) { return Param{t.t("int"), t.t("n")}; }, true},
      {"types differ", [](Arena& t, bool o) { return Param{t.t(o ? "bool" : "int"), t.t("n")}; }, false},
      {"names differ", [](Arena& t, bool o) { return Param{t.t("int"), t.t(o ? "m" : "n")}; }, false},
  });
  // The first parameter is fixed and the second one varies, so a comparison that stops after the
  // first parameter is caught. The body is a single return of `ret`.
  auto func = [](Arena& t, bool isStatic, std::string_view param, std::string_view ret) {
    std::vector<Param> ps{Param{t.t("int"), t.t("n")}, Param{t.t("int"), t.t(param)}};
    std::vector<StmtId> body{t.a.Return(t.id(ret))};
    return t.a.makeFunc(isStatic, t.t("int"), t.t("f"), ps, body);
  };
  expectCases<Func>({
      {"equal", [&](Arena& t, bool) { return func(t, false, "m", "n"); }, true},
      {"fStatic differs", [&](Arena& t, bool o) { return func(t, o, "m", "n"); }, false},
      {"second parameter differs", [&](Arena& t, bool o) { return func(t, false, o ? "k" : "m", "n"); }, false},
      {"bodies differ", [&](Arena& t, bool o) { return func(t, false, "m", o ? "m" : "n"); }, false},
      {"a parameter less",
       [](Arena& t, bool o) {
         std::vector<Param> ps{Param{t.t("int"), t.t("n")}};
         // One parameter against none, with the body empty on both sides.
         if (o) ps.clear();
         return t.a.makeFunc(false, t.t("void"), t.t("f"), ps, {});
       },
       false},
  });
  // `len` changes only the array length of the global g and `ret` only the value returned by f, so
  // a difference lies well below the top level and must be carried up.
  auto galaxy = [&](Arena& t, std::vector<std::string_view> incs, std::int32_t len, std::string_view ret) {
    std::vector<TextRef> is;
    for (std::string_view i : incs) is.push_back(t.t(i));
    std::vector<TopDecl> gs{TopDecl{false, false, t.decl("int", "g", len, std::nullopt)}};
    std::vector<Func> fs{func(t, false, "m", ret)};
    return t.a.makeGalaxy(is, gs, fs);
  };
  expectCases<Galaxy>({
      {"equal", [&](Arena& t, bool) { return galaxy(t, {"a", "b"}, 0, "n"); }, true},
      {"empty programs", [](Arena& t, bool) { return t.a.makeGalaxy({}, {}, {}); }, true},
      {"includes in another order",
       [&](Arena& t, bool o) { return galaxy(t, o ? std::vector<std::string_view>{"b", "a"} : std::vector<std::string_view>{"a", "b"}, 0, "n"); },
       false},
      {"globals differ", [&](Arena& t, bool o) { return galaxy(t, {"a"}, o ? 1 : 0, "n"); }, false},
      {"functions differ", [&](Arena& t, bool o) { return galaxy(t, {"a"}, 0, o ? "m" : "n"); }, false},
  });
}

// With 100000 levels, a comparison that calls itself once per level could exhaust an ordinary
// stack.
TEST(TreeEquality, DeepNestingAndLongListsNeedNoCallStack) {
  // A left-nested chain of primitive operations ending in a leaf that may differ.
  auto chain = [](Arena& t, int depth, std::string_view leaf) {
    ExprId e = t.id(leaf);
    TextRef plus = t.t("+");
    ExprId one = t.num(1);
    // Wraps the previous node as the left operand: depth 2 with leaf a gives (a + 1) + 1. All
    // levels share one text and one constant, so a level adds a single node.
    for (int i = 0; i < depth; ++i) e = t.a.PrimOp(e, plus, one);
    return e;
  };
  // Nested ifs, each holding the next one in its else-block, around a loop.
  auto ifs = [](Arena& t, int depth, std::string_view leaf) {
    ExprId c = t.id("c");
    StmtId s = t.a.While(c, std::vector<StmtId>{t.a.Expr(t.id(leaf))});
    // The then-block stays empty, so the only way to the loop leads through every else-block.
    for (int i = 0; i < depth; ++i) s = t.a.If(c, {}, std::vector<StmtId>{s});
    return s;
  };
  auto longList = [](Arena& t, std::size_t n, std::int32_t last) {
    // t.num(0) is evaluated once, so all n entries name the same node and the arena stays small. n
    // must be at least 1 because the last entry is replaced next.
    std::vector<ExprId> xs(n, t.num(0));
    xs.back() = t.num(last);
    return t.a.Operators(xs);
  };
  constexpr int kDepth = 100000;
  // The differences sit at the bottom or in the last item, so a comparison that starts at the top
  // or front meets them only after all the rest.
  expectCases<ExprId>({
      {"deep chains", [&](Arena& t, bool) { return chain(t, kDepth, "a"); }, true},
      {"deep chains differing at the bottom", [&](Arena& t, bool o) { return chain(t, kDepth, o ? "b" : "a"); }, false},
      {"long lists", [&](Arena& t, bool) { return longList(t, 2000000, 1); }, true},
      {"long lists differing at the end", [&](Arena& t, bool o) { return longList(t, 2000000, o ? 2 : 1); }, false},
  });
  expectCases<StmtId>({
      {"deep ifs", [&](Arena& t, bool) { return ifs(t, kDepth, "x"); }, true},
      {"deep ifs differing at the bottom", [&](Arena& t, bool o) { return ifs(t, kDepth, o ? "y" : "x"); }, false},
  });
}

}  // namespace
}  // namespace corvane
