#pragma once
// The galaxy grammar over positioned tokens, written as parsers of the parse model: the token
// tests and one-token operations, the expression grammar, declarations, statements and the top
// level, and the operator-precedence helpers.
//
// The productions run over a context GalaxyParseT (with messages, GalaxyParse, or without,
// GalaxyParseFast), which builds the tree in its Ast as they go. Lists in progress (arguments,
// operator lists, parameters, statements) are collected on scratch stacks and copied into the Ast
// when complete. An expression with binary operators becomes one flat Operators list in source
// order; no precedence is applied.
//
// Productions are parser objects (inline constexpr) composed at compile time; the few that are
// recursive are function templates (parseExpr, parseStmt, parseElseIf), used inside other
// productions through the objects parseExprP and so on. parseExpr remembers its outcome at each
// token, so input that the grammar's backtracking would re-read again and again is read once.
//
// The front end (parseTokens) runs the hand-written reader of Reader.h first, which gives the
// same outcomes; these productions read what it leaves and make every error report.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AbsSyn/AbsSyn.h"
#include "Common/Limits.h"
#include "Common/Operators.h"
#include "Lexer/Token.h"
#include "ParseModel/ItemParsers.h"
#include "ParseModel/ParseModel.h"

namespace corvane {

class TokenPages;

using TokPos = std::uint32_t;
template <class C, class V>
using TokReply = Reply<typename C::Error, V>;

// A list in progress on one of the scratch stacks of GalaxyParse: `count` entries from `first`.
struct ScratchList {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

// One top-level entry: an include (the file name), a function or a global declaration.
struct TopEntry {
  enum class Kind : std::uint8_t { Include, TEFunc, Global };
  Kind kind = Kind::Include;
  TextRef include;
  Func func;
  TopDecl global;
};
std::optional<TextRef> getInclude(const TopEntry& e);
std::optional<TopDecl> getGlobal(const TopEntry& e);
std::optional<Func> getFunc(const TopEntry& e);

// The state of one parse of a token list, with exact messages or without any (see ParseModel.h:
// both give the same outcomes; the second runs first, the first only to report an error).
template <bool Exact>
class GalaxyParseT : public ParseContext<ItemInput<PosToken>, Exact> {
 public:
  using Error = typename ParseContext<ItemInput<PosToken>, Exact>::Error;

  // Takes over the list's source text into the Ast for the time of the parse and gives it back
  // when done, unless `takeAst` hands it on with the tree. The list must stay in place until then.
  explicit GalaxyParseT(TokenList& list);
  ~GalaxyParseT();
  GalaxyParseT(const GalaxyParseT&) = delete;
  GalaxyParseT& operator=(const GalaxyParseT&) = delete;

  TokenList& list;
  Ast ast;

  std::string_view view(TextRef t) const { return ast.text.view(t); }

  // The ParseError of a lazy error (positions and token texts resolved in the list).
  ParseError error(const Err<TokPos>& e)
    requires Exact;
  // The tree with the source text, once the parse has succeeded.
  Ast takeAst(const Galaxy& root);

  // Scratch stacks of lists in progress, and the entries of the program in source order.
  std::vector<ExprId> exprScratch;
  std::vector<StmtId> stmtScratch;
  std::vector<Param> paramScratch;
  std::vector<TextRef> includes;
  std::vector<TopDecl> globals;
  std::vector<Func> funcs;
  TokPos entryStart = 0;  // where the latest top-level entry began
  // When set, the pages of the tokens before each entry read are moved into the tree (the list is
  // read for the last time).
  TokenPages* pages = nullptr;

  std::span<const StmtId> stmts(ScratchList l) const { return {stmtScratch.data() + l.first, l.count}; }
  std::span<const Param> paramsOf(ScratchList l) const { return {paramScratch.data() + l.first, l.count}; }
  ScratchList pushStmt(StmtId s) {
    stmtScratch.push_back(s);
    return {static_cast<std::uint32_t>(stmtScratch.size() - 1), 1};
  }

  // Nesting of parentheses, statement bodies and else-if chains; past kMaxNestingDepth levels the
  // parse stops with LimitExceeded.
  int depth = 0;
  void enterNesting() {
    if (++depth > kMaxNestingDepth) nestingTooDeep();
  }
  [[noreturn]] static void nestingTooDeep();

  // A failed attempt leaves the scratch stacks as it found them.
  struct Mark {
    std::size_t exprs, stmts, params;
  };
  Mark mark() const { return {exprScratch.size(), stmtScratch.size(), paramScratch.size()}; }
  void restore(const Mark& m) {
    if (exprScratch.size() > m.exprs) exprScratch.resize(m.exprs);
    if (stmtScratch.size() > m.stmts) stmtScratch.resize(m.stmts);
    if (paramScratch.size() > m.params) paramScratch.resize(m.params);
  }

  // Statements and top-level entries are never read again once read: after each one the messages
  // made while reading it are released, and so are the remembered expressions.
  std::uint32_t cutBegin(TokPos s) {
    memoBase_ = s;
    nextGeneration();
    return this->pool.mark();
  }
  void cutEnd(std::uint32_t poolMark) {
    if (this->attemptDepth != 0) return;
    this->pool.cutBack(poolMark);
    nextGeneration();
  }

  // The remembered outcome of parseExpr at a token, if any.
  const Reply<Error, ExprId>* memoFind(TokPos s) const {
    if (s < memoBase_) return nullptr;
    std::size_t k = s - memoBase_;
    return k < memo_.size() && memo_[k].generation == generation_ ? &memo_[k].reply : nullptr;
  }
  void memoStore(TokPos s, const Reply<Error, ExprId>& r);

 private:
  struct MemoEntry {
    std::uint32_t generation = 0;
    Reply<Error, ExprId> reply;
  };
  void nextGeneration();

  std::vector<MemoEntry> memo_;
  TokPos memoBase_ = 0;
  std::uint32_t generation_ = 1;
  bool taken_ = false;
};

using GalaxyParse = GalaxyParseT<true>;
using GalaxyParseFast = GalaxyParseT<false>;

template <class Pp>
struct Nested {
  Pp p;
  template <class C>
  auto operator()(C& c, TokPos s) const {
    c.enterNesting();
    auto r = p(c, s);
    --c.depth;
    return r;
  }
};

// p with one more level of nesting.
template <class Pp>
constexpr auto nested(Pp p) {
  return Nested<Pp>{p};
}

// ---- Token tests and one-token operations ----------------------------------------------------------

// symbol t for a token without text: Parens, Curly, Bracket (with `open`), Semi, Comma.
constexpr auto symbol(TokenKind kind, bool open = false) {
  return token([kind, open](const PosToken& t) -> std::optional<Unit> {
    if (t.kind != kind) return std::nullopt;
    bool bracket = kind == TokenKind::Parens || kind == TokenKind::Curly || kind == TokenKind::Bracket;
    if (bracket && (t.sub != 0) != open) return std::nullopt;
    return Unit{};
  });
}

// symbol of the TId token whose text is `text` (keywords and "=").
constexpr auto symbolId(std::string_view text) {
  return token([text](auto& c, const PosToken& t) -> std::optional<Unit> {
    if (t.kind != TokenKind::TId || t.u.text.length != text.size() || c.view(t.u.text) != text) return std::nullopt;
    return Unit{};
  });
}

// satisfy f: one token for which the token test f (Token -> std::optional<V>) gives a value.
template <class F>
constexpr auto satisfy(F f) {
  return token([f](const PosToken& t) { return f(t.token()); });
}

inline constexpr auto parseIden = token([](const PosToken& t) -> std::optional<TextRef> {
  if (t.kind != TokenKind::TId) return std::nullopt;
  return t.u.text;
});

inline constexpr auto parseStringConst = token([](const PosToken& t) -> std::optional<TextRef> {
  if (t.kind != TokenKind::TConst || t.sub != static_cast<std::uint8_t>(Constant::Kind::String)) return std::nullopt;
  return t.u.text;
});

inline constexpr auto parseConstant = token([](const PosToken& t) -> std::optional<Constant> {
  if (t.kind != TokenKind::TConst) return std::nullopt;
  return t.token().constant;
});

inline constexpr auto parseIntConst = token([](const PosToken& t) -> std::optional<std::int32_t> {
  if (t.kind != TokenKind::TConst || t.sub != static_cast<std::uint8_t>(Constant::Kind::Int)) return std::nullopt;
  return t.u.i;
});

// Any token; its value refers to the token met.
inline constexpr auto parseAnyToken = anyItem();

// No token left.
inline constexpr auto eof = labelled(notFollowedByItem(parseAnyToken), "end of file");

// Whether a text is one of binaryOperatorStrings / unaryOperators, decided on its characters.
constexpr bool isBinaryOperatorText(std::string_view s) {
  if (s.size() == 1) {
    switch (s[0]) {
      case '*': case '/': case '%': case '+': case '-': case '<': case '>': case '=': return true;
      default: return false;
    }
  }
  if (s.size() != 2) return false;
  switch (s[0]) {
    case '>': case '<': case '=': case '!': return s[1] == '=';
    case '&': return s[1] == '&';
    case '|': return s[1] == '|';
    default: return false;
  }
}
constexpr bool isUnaryOperatorText(std::string_view s) { return s.size() == 1 && s[0] == '!'; }
static_assert([] {
  for (std::string_view s : operatorsLongestFirst) {
    if (isBinaryOperatorText(s) != isBinaryOperator(s)) return false;
    if (isUnaryOperatorText(s) != isUnaryOperator(s)) return false;
  }
  for (std::string_view s : {"", "&", "|", "+=", "=>", "!!", "<<", "&|", "===", "a", "!a"})
    if (isBinaryOperatorText(s) || isUnaryOperatorText(s)) return false;
  return true;
}());

inline constexpr auto makeId = [](auto& c, TextRef t) { return c.ast.Id(t); };

inline constexpr auto parseId = map(parseIden, makeId);

inline constexpr auto parseBinaryOperator = map(token([](auto& c, const PosToken& t) -> std::optional<TextRef> {
  if (t.kind != TokenKind::TId || !isBinaryOperatorText(c.view(t.u.text))) return std::nullopt;
  return t.u.text;
}), makeId);

inline constexpr auto parseUnaryOperator = map(token([](auto& c, const PosToken& t) -> std::optional<TextRef> {
  if (t.kind != TokenKind::TId || !isUnaryOperatorText(c.view(t.u.text))) return std::nullopt;
  return t.u.text;
}), makeId);

// "(", p, ")"; p is one level deeper.
template <class Pp>
constexpr auto inParens(Pp p) {
  return between(symbol(TokenKind::Parens, true), symbol(TokenKind::Parens, false), nested(p));
}

// ---- Collectors of lists ------------------------------------------------------------------------------

// Collects onto one of the scratch stacks (Stack::of(c)); the list value is the ScratchList, which
// its user copies into the Ast and pops.
template <class Stack>
struct OnScratch {
  template <class V, class C>
  std::uint32_t begin(C& c) const { return static_cast<std::uint32_t>(Stack::of(c).size()); }
  template <class C, class X>
  void add(C& c, std::uint32_t&, X&& x) const { Stack::of(c).push_back(std::forward<X>(x)); }
  template <class C>
  ScratchList end(C& c, std::uint32_t& mark) const {
    return {mark, static_cast<std::uint32_t>(Stack::of(c).size() - mark)};
  }
  template <class C>
  void drop(C& c, std::uint32_t& mark) const { Stack::of(c).resize(mark); }
};
struct StmtStack {
  template <class C>
  static auto& of(C& c) { return c.stmtScratch; }
};
struct ParamStack {
  template <class C>
  static auto& of(C& c) { return c.paramScratch; }
};
using OnStmtScratch = OnScratch<StmtStack>;
using OnParamScratch = OnScratch<ParamStack>;

// The arguments of a call: when the list is complete, the Call node of `name` and the arguments.
struct CallArgs {
  TextRef name;
  template <class V, class C>
  std::uint32_t begin(C& c) const { return static_cast<std::uint32_t>(c.exprScratch.size()); }
  template <class C>
  void add(C& c, std::uint32_t&, ExprId e) const { c.exprScratch.push_back(e); }
  template <class C>
  ExprId end(C& c, std::uint32_t& mark) const {
    ExprId call = c.ast.Call(name, std::span<const ExprId>(c.exprScratch.data() + mark, c.exprScratch.size() - mark));
    c.exprScratch.resize(mark);
    return call;
  }
  template <class C>
  void drop(C& c, std::uint32_t& mark) const { c.exprScratch.resize(mark); }
};

// The list of one or two expressions of parseUnaryExpr.
struct UnaryItems {
  ExprId first{};
  ExprId second{};
  bool two = false;
};

// The operator chain's list, joined flat in source order (operands' items and operators' Ids); at
// the end one element stands for itself and a longer list becomes one Operators node.
struct FlatOperators {
  template <class V, class F, class C>
  std::uint32_t begin(C& c) const { return static_cast<std::uint32_t>(c.exprScratch.size()); }
  template <class C>
  void operand(C& c, std::uint32_t&, const UnaryItems& u) const {
    c.exprScratch.push_back(u.first);
    if (u.two) c.exprScratch.push_back(u.second);
  }
  template <class C>
  void op(C& c, std::uint32_t&, ExprId o) const { c.exprScratch.push_back(o); }
  template <class C>
  ExprId end(C& c, std::uint32_t& mark) const {
    std::size_t n = c.exprScratch.size() - mark;
    ExprId e = n == 1 ? c.exprScratch[mark] : c.ast.Operators(std::span<const ExprId>(c.exprScratch.data() + mark, n));
    c.exprScratch.resize(mark);
    return e;
  }
  template <class C>
  void drop(C& c, std::uint32_t& mark) const { c.exprScratch.resize(mark); }
};

// The top-level entries, each into its list.
struct ToEntries {
  struct Marks {
    std::size_t includes, globals, funcs;
  };
  template <class V, class C>
  Marks begin(C& c) const { return {c.includes.size(), c.globals.size(), c.funcs.size()}; }
  template <class C>
  void add(C& c, Marks&, const TopEntry& e) const {
    switch (e.kind) {
      case TopEntry::Kind::Include: c.includes.push_back(e.include); break;
      case TopEntry::Kind::TEFunc: c.funcs.push_back(e.func); break;
      case TopEntry::Kind::Global: c.globals.push_back(e.global); break;
    }
  }
  template <class C>
  Unit end(C&, Marks&) const { return {}; }
  template <class C>
  void drop(C& c, Marks& m) const {
    c.includes.resize(m.includes);
    c.globals.resize(m.globals);
    c.funcs.resize(m.funcs);
  }
};

// ---- Expressions ------------------------------------------------------------------------------------

template <class C>
TokReply<C, ExprId> parseExpr(C& c, TokPos s);
inline constexpr auto parseExprP = [](auto& c, TokPos s) { return parseExpr(c, s); };

inline constexpr auto parseCall = labelled(bind(parseIden, [](TextRef name) {
  return inParens(sepBy(parseExprP, symbol(TokenKind::Comma), CallArgs{name}));
}), "call");

inline constexpr auto parseSimpleExpr = labelled(
    orElse(attempt(parseCall),
           orElse(parseId,
                  orElse(map(parseConstant, [](auto& c, const Constant& k) { return c.ast.Const(k); }),
                         inParens(parseExprP)))),
    "simple expression");

inline constexpr auto parseUnaryExpr =
    orElse(seqMap([](ExprId op, ExprId e) { return UnaryItems{op, e, true}; }, parseUnaryOperator, parseSimpleExpr),
           map(parseSimpleExpr, [](ExprId e) { return UnaryItems{e, {}, false}; }));

// The operator chain: chainr1 of parseUnaryExpr with parseBinaryOperator, joining lists flat.
inline constexpr auto parseOperatorChain = chainr1(parseUnaryExpr, parseBinaryOperator, FlatOperators{});

// ---- Declarations -----------------------------------------------------------------------------------

inline constexpr auto yes = [](Unit) { return true; };

inline constexpr auto parseStatic = option(false, map(symbolId("static"), yes));
inline constexpr auto parseConst = option(false, map(symbolId("const"), yes));

inline constexpr auto parseArray = option(
    std::int32_t{0}, between(symbol(TokenKind::Bracket, true), symbol(TokenKind::Bracket, false), parseIntConst));

inline constexpr auto parseInitial = optionMaybe(then(symbolId("="), parseExprP));

inline constexpr auto parseDecl = labelled(
    seqMap(
        [](TextRef typ, std::int32_t length, TextRef name, std::optional<ExprId> initial, Unit) {
          return Decl{typ, name, length, initial ? static_cast<std::uint32_t>(*initial) : kNoExpr};
        },
        parseIden, parseArray, parseIden, parseInitial, symbol(TokenKind::Semi)),
    "decl");

inline constexpr auto parseParam =
    labelled(seqMap([](TextRef typ, TextRef name) { return Param{typ, name}; }, parseIden, parseIden), "parameter");

inline constexpr auto parseParams = labelled(
    between(symbol(TokenKind::Parens, true), symbol(TokenKind::Parens, false),
            sepBy(parseParam, symbol(TokenKind::Comma), OnParamScratch{})),
    "parameters");

// ---- Statements -------------------------------------------------------------------------------------

template <class C>
TokReply<C, StmtId> parseStmt(C& c, TokPos s);
// parseIf after "else": the chained if statement is one level deeper.
template <class C>
TokReply<C, StmtId> parseElseIf(C& c, TokPos s);
inline constexpr auto parseStmtP = [](auto& c, TokPos s) { return parseStmt(c, s); };
inline constexpr auto parseElseIfP = [](auto& c, TokPos s) { return parseElseIf(c, s); };

// "{", the statements, "}". A function's body is the outermost level; the bodies of statements are
// one level deeper.
template <bool Nested>
inline constexpr auto parseBodyOf = [] {
  auto statements = manyCut(parseStmtP, OnStmtScratch{});
  if constexpr (Nested)
    return labelled(between(symbol(TokenKind::Curly, true), symbol(TokenKind::Curly, false), nested(statements)), "body");
  else
    return labelled(between(symbol(TokenKind::Curly, true), symbol(TokenKind::Curly, false), statements), "body");
}();
inline constexpr auto parseBody = parseBodyOf<true>;

inline constexpr auto parseElse = labelled(
    option(ScratchList{},
           then(symbolId("else"),
                orElse(parseBody, map(parseElseIfP, [](auto& c, StmtId s) { return c.pushStmt(s); })))),
    "else");

// The If of a condition, the true part and the false part (both on the statement scratch).
inline constexpr auto makeIf = [](auto& c, ExprId pred, ScratchList t, ScratchList f) {
  StmtId s = c.ast.If(pred, c.stmts(t), c.stmts(f));
  c.stmtScratch.resize(t.first);
  return s;
};

inline constexpr auto parseIf = labelled(
    seqMap([](auto& c, Unit, ExprId pred, ScratchList t, ScratchList f) { return makeIf(c, pred, t, f); },
           symbolId("if"), inParens(parseExprP), parseBody, parseElse),
    "if");

inline constexpr auto parseWhile = labelled(
    seqMap(
        [](auto& c, Unit, ExprId pred, ScratchList body) {
          StmtId s = c.ast.While(pred, c.stmts(body));
          c.stmtScratch.resize(body.first);
          return s;
        },
        symbolId("while"), inParens(parseExprP), parseBody),
    "while");

inline constexpr auto parseReturn = seqMap([](auto& c, Unit, std::optional<ExprId> e) { return c.ast.Return(e); },
                                           symbolId("return"), optionMaybe(parseExprP));

// ---- Top level --------------------------------------------------------------------------------------

inline constexpr auto parseInclude = labelled(seqMap(
                                                  [](Unit, TextRef name) {
                                                    TopEntry e;
                                                    e.kind = TopEntry::Kind::Include;
                                                    e.include = name;
                                                    return e;
                                                  },
                                                  symbolId("include"), parseStringConst),
                                              "include");

inline constexpr auto parseGlobal = labelled(seqMap(
                                                 [](bool isStatic, bool isConst, const Decl& d) {
                                                   TopEntry e;
                                                   e.kind = TopEntry::Kind::Global;
                                                   e.global = TopDecl{isStatic, isConst, d};
                                                   return e;
                                                 },
                                                 parseStatic, parseConst, parseDecl),
                                             "global");

inline constexpr auto parseFunc = labelled(
    seqMap(
        [](auto& c, bool isStatic, TextRef typ, TextRef name, ScratchList ps, ScratchList body) {
          TopEntry e;
          e.kind = TopEntry::Kind::TEFunc;
          e.func = c.ast.makeFunc(isStatic, typ, name, c.paramsOf(ps), c.stmts(body));
          c.paramScratch.resize(ps.first);
          c.stmtScratch.resize(body.first);
          return e;
        },
        parseStatic, parseIden, parseIden, parseParams, parseBodyOf<false>),
    "function");

inline constexpr auto parseTopEntry =
    labelled(orElse(parseInclude, orElse(attempt(parseGlobal), parseFunc)), "top level declaration");

template <class C>
TokReply<C, Galaxy> parseGalaxy(C& c, TokPos s);
// The same from the top-level entry at `entry` on (entries before it read), as parseGalaxy goes
// on there: a failing parse reports from its last entry.
template <class C>
TokReply<C, Galaxy> parseGalaxyFrom(C& c, TokPos entry);

// ---- Operator-precedence helpers --------------------------------------------------------------------
//
// They read binary operators level by level from a table of operators with associativity flags and
// build PrimOp nodes. No run of the system uses them.

using ExprParser = std::function<TokReply<GalaxyParse, ExprId>(GalaxyParse&, TokPos)>;
using OperatorLevel = std::span<const BinaryOperator>;

// With no levels, p itself; else useOps of the first level over useOpsList of the others.
ExprParser useOpsList(std::span<const OperatorLevel> levels, ExprParser p);
// p, then an operator of the level: a right-associative one takes useOps of the rest as its right
// operand, a left-associative one goes on with operatorsLeft; `orElse` p alone.
ExprParser useOps(OperatorLevel level, ExprParser p);
// p (the right operand r), then a left-associative operator of the level, and on with
// PrimOp (left, operator, r); `orElse` left as it is.
ExprParser operatorsLeft(OperatorLevel level, ExprParser p, ExprId left);

}  // namespace corvane
