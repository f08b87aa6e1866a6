#include "Parser/Grammar.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace corvane {

std::optional<TextRef> getInclude(const TopEntry& e) {
  return e.kind == TopEntry::Kind::Include ? std::optional<TextRef>(e.include) : std::nullopt;
}
std::optional<TopDecl> getGlobal(const TopEntry& e) {
  return e.kind == TopEntry::Kind::Global ? std::optional<TopDecl>(e.global) : std::nullopt;
}
std::optional<Func> getFunc(const TopEntry& e) {
  return e.kind == TopEntry::Kind::TEFunc ? std::optional<Func>(e.func) : std::nullopt;
}

namespace {

ItemInput<PosToken> tokenInput(TokenList& list) {
  // Token numbers travel in 31 bits of a message handle and in 32-bit states.
  if (list.tokens.size() >= (std::size_t{1} << 31)) throw LimitExceeded("more than 2^31 tokens are not supported");
  // Both run only while an error is reported, when the list holds its source text again.
  auto display = [&list](std::string& out, const PosToken& t) { showToken(out, list.source, t.token()); };
  auto position = [&list](const PosToken& t) { return list.positionAt(t.offset); };
  return ItemInput<PosToken>(list.sourceName, list.tokens, display, position);
}

}  // namespace

template <bool Exact>
GalaxyParseT<Exact>::GalaxyParseT(TokenList& l)
    : ParseContext<ItemInput<PosToken>, Exact>(tokenInput(l)), list(l), ast(std::move(l.source)) {
  // Room reserved up front, so that the large arrays are written once instead of being copied at
  // every doubling; reserved room that stays unused costs address space, not memory. The sizes
  // are bounds seen on real programs (an expression node for about every token or fewer, fewer
  // statements); beyond them the arrays grow as usual.
  std::size_t n = l.tokens.size() + 16;
  ast.exprs.reserve(n);
  ast.exprItems.reserve(n);
  ast.stmts.reserve(n / 4);
  ast.stmtItems.reserve(n / 4);
}

template <bool Exact>
GalaxyParseT<Exact>::~GalaxyParseT() {
  if (!taken_) list.source = std::move(ast.text);
}

template <bool Exact>
ParseError GalaxyParseT<Exact>::error(const Err<TokPos>& e)
  requires Exact
{
  // Written so that instantiating the class without messages never instantiates the report.
  if constexpr (Exact) {
    list.source = std::move(ast.text);
    ParseError pe = toParseError(*this, e);
    ast.text = std::move(list.source);
    return pe;
  } else {
    return ParseError{list.positionAt(0), {}};
  }
}

template <bool Exact>
Ast GalaxyParseT<Exact>::takeAst(const Galaxy& root) {
  ast.root = root;
  taken_ = true;
  return std::move(ast);
}

template <bool Exact>
void GalaxyParseT<Exact>::nestingTooDeep() {
  throw LimitExceeded("nesting deeper than " + std::to_string(kMaxNestingDepth) + " levels is not supported");
}

template <bool Exact>
void GalaxyParseT<Exact>::nextGeneration() {
  if (++generation_ == 0) {
    for (MemoEntry& m : memo_) m.generation = 0;
    generation_ = 1;
  }
}

template <bool Exact>
void GalaxyParseT<Exact>::memoStore(TokPos s, const Reply<Error, ExprId>& r) {
  if (s < memoBase_) return;
  std::size_t k = s - memoBase_;
  if (k >= memo_.size()) memo_.resize(std::max(k + 1, memo_.size() * 2));
  memo_[k] = MemoEntry{generation_, r};
}

template class GalaxyParseT<true>;
template class GalaxyParseT<false>;

// ---- Recursive productions ------------------------------------------------------------------------

template <class C>
TokReply<C, ExprId> parseExpr(C& c, TokPos s) {
  // The outcome at a token is a function of the token alone: compute it once.
  if (const auto* m = c.memoFind(s)) return *m;
  constexpr auto expr = labelled(orElse(attempt(parseOperatorChain), parseSimpleExpr), "expression");
  auto r = expr(c, s);
  c.memoStore(s, r);
  return r;
}

template <class C>
TokReply<C, StmtId> parseStmt(C& c, TokPos s) {
  constexpr auto returnStmt = seqMap([](StmtId r, Unit) { return r; }, parseReturn, symbol(TokenKind::Semi));
  constexpr auto exprStmt = attempt(
      seqMap([](auto& k, ExprId e, Unit) { return k.ast.Expr(e); }, parseExprP, symbol(TokenKind::Semi)));
  constexpr auto declStmt = map(parseDecl, [](auto& k, const Decl& d) { return k.ast.StmtDecl(d); });
  constexpr auto stmt =
      labelled(orElse(parseIf, orElse(parseWhile, orElse(returnStmt, orElse(exprStmt, declStmt)))), "statement");
  return stmt(c, s);
}

template <class C>
TokReply<C, StmtId> parseElseIf(C& c, TokPos s) {
  constexpr auto chained = labelled(
      seqMap(
          [](auto& k, Unit, std::tuple<ExprId, ScratchList, ScratchList> rest) {
            return makeIf(k, std::get<0>(rest), std::get<1>(rest), std::get<2>(rest));
          },
          symbolId("if"), nested(seq(inParens(parseExprP), parseBody, parseElse))),
      "if");
  return chained(c, s);
}

namespace {

// parseTopEntry, noting where each entry begins.
inline constexpr auto topEntry = [](auto& c, TokPos s) {
  c.entryStart = s;
  return parseTopEntry(c, s);
};

// `many` of the entries, going on at `cur` with `any` entries read before (from the start: at s,
// none), then `eof`.
template <class C>
TokReply<C, Galaxy> galaxyFrom(C& c, TokPos s, TokPos cur, bool any) {
  ToEntries entries;
  auto acc = entries.template begin<TopEntry>(c);
  auto many = pm_detail::manyLoop<true>(c, s, cur, any, topEntry, entries, acc);
  if (!many.ok) return retype<Galaxy>(many);
  auto end = then2(c, many, eof(c, many.next));
  auto out = retype<Galaxy>(end);
  if (out.ok) out.value = c.ast.makeGalaxy(c.includes, c.globals, c.funcs);
  return out;
}

}  // namespace

template <class C>
TokReply<C, Galaxy> parseGalaxy(C& c, TokPos s) {
  return galaxyFrom(c, s, s, false);
}

template <class C>
TokReply<C, Galaxy> parseGalaxyFrom(C& c, TokPos entry) {
  return galaxyFrom(c, 0, entry, entry > 0);
}

#define CORVANE_GRAMMAR_FOR(C)                                  \
  template TokReply<C, ExprId> parseExpr<C>(C&, TokPos);        \
  template TokReply<C, StmtId> parseStmt<C>(C&, TokPos);        \
  template TokReply<C, StmtId> parseElseIf<C>(C&, TokPos);      \
  template TokReply<C, Galaxy> parseGalaxy<C>(C&, TokPos);      \
  template TokReply<C, Galaxy> parseGalaxyFrom<C>(C&, TokPos);
CORVANE_GRAMMAR_FOR(GalaxyParse)
CORVANE_GRAMMAR_FOR(GalaxyParseFast)
#undef CORVANE_GRAMMAR_FOR

// ---- Operator-precedence helpers ------------------------------------------------------------------

namespace {

const BinaryOperator* findOperator(OperatorLevel level, std::string_view text) {
  auto it = std::find_if(level.begin(), level.end(), [&](const BinaryOperator& o) { return o.text == text; });
  return it == level.end() ? nullptr : &*it;
}

}  // namespace

ExprParser useOpsList(std::span<const OperatorLevel> levels, ExprParser p) {
  if (levels.empty()) return p;
  return useOps(levels.front(), useOpsList(levels.subspan(1), std::move(p)));
}

ExprParser useOps(OperatorLevel level, ExprParser p) {
  return [level, p](GalaxyParse& c, TokPos s) {
    auto withOperator = bind(p, [&c, level, p](ExprId left) {
      return bind(parseIden, [&c, level, p, left](TextRef op) -> ExprParser {
        const BinaryOperator* o = findOperator(level, c.view(op));
        if (o == nullptr) return failWith<ExprId>("identifier was not an operator");
        if (o->leftAssociative) return operatorsLeft(level, p, left);
        return map(useOps(level, p), [left, op](GalaxyParse& k, ExprId right) { return k.ast.PrimOp(left, op, right); });
      });
    });
    return orElse(withOperator, p)(c, s);
  };
}

ExprParser operatorsLeft(OperatorLevel level, ExprParser p, ExprId left) {
  return [level, p, left](GalaxyParse& c, TokPos s) {
    auto withOperand = bind(p, [&c, level, p, left](ExprId right) {
      return bind(parseIden, [&c, level, p, left, right](TextRef op) -> ExprParser {
        const BinaryOperator* o = findOperator(level, c.view(op));
        if (o == nullptr) return failWith<ExprId>("identifier was not an operator");
        if (!o->leftAssociative) return failWith<ExprId>("cannot combine left and right associative operators");
        return [level, p, left, op, right](GalaxyParse& k, TokPos at) {
          return operatorsLeft(level, p, k.ast.PrimOp(left, op, right))(k, at);
        };
      });
    });
    return orElse(withOperand, pure(left))(c, s);
  };
}

}  // namespace corvane
