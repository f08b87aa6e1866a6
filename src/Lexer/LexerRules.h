#pragma once
// The lexer written in the parse model, rule by rule: `lexToken` with its fourteen alternatives in
// their order of trial, `lexItem` with its four, `lexTokens` and `endOfInput`. It is the reference
// for the fast lexer of Lexer.cpp, which must give the same tokens and the same errors on every
// input; `lexTextByRules` runs it.
//
// Texts in values (identifiers, operators, string literals) are ranges of the input, taken from
// the states before and after the characters that made them.

#include <optional>
#include <string>
#include <vector>

#include "AbsSyn/AbsSyn.h"
#include "Common/Operators.h"
#include "Lexer/Token.h"
#include "ParseModel/CharParsers.h"
#include "ParseModel/ParseModel.h"

namespace corvane::lex {

// p with the range of the input that it consumed as its value; outcome and error are p's.
template <class Pp>
constexpr auto spanOf(Pp p) {
  return [=](auto& c, auto s) {
    auto r = p(c, s);
    auto out = retype<TextRef>(r);
    if (r.ok) out.value = TextRef{s.offset, r.next.offset - s.offset};
    return out;
  };
}

// A collector for repetitions whose values are not needed (the characters of a comment).
struct Discard {
  template <class V, class C>
  Unit begin(C&) const { return {}; }
  template <class C, class X>
  void add(C&, Unit&, X&&) const {}
  template <class C>
  Unit end(C&, Unit&) const { return {}; }
  template <class C>
  void drop(C&, Unit&) const {}
};

// p1 `orElse` (p2 `orElse` (... pn)).
template <class P0>
constexpr auto alternatives(P0 p0) {
  return p0;
}
template <class P0, class P1, class... Ps>
constexpr auto alternatives(P0 p0, P1 p1, Ps... ps) {
  return orElse(p0, alternatives(p1, ps...));
}

inline Token bracketToken(TokenKind kind, bool open) {
  Token t;
  t.kind = kind;
  t.open = open;
  return t;
}
inline Token plainToken(TokenKind kind) {
  Token t;
  t.kind = kind;
  return t;
}
inline Token textToken(TokenKind kind, TextRef text) {
  Token t;
  t.kind = kind;
  t.text = text;
  return t;
}
inline Token constToken(const Constant& c) {
  Token t;
  t.kind = TokenKind::TConst;
  t.constant = c;
  return t;
}

// The value of a number: the sign, the integer digits wrapped to 32 bits, and a fraction whose
// value is the nearest binary64 number to "0." and its digits, added to the integer part.
Token numberToken(std::string_view text, bool negative, TextRef digits, std::optional<TextRef> fraction);

// One character giving a bracket or separator token.
constexpr auto charToken(char ch, TokenKind kind, bool open) {
  return map(char_(ch), [kind, open](char) { return bracketToken(kind, open); });
}

// Collects the tokens of the items that yield one.
struct KeepTokens {
  template <class V, class C>
  std::vector<PosToken> begin(C&) const { return {}; }
  template <class C>
  void add(C&, std::vector<PosToken>& acc, const std::optional<PosToken>& item) const {
    if (item) acc.push_back(*item);
  }
  template <class C>
  std::vector<PosToken> end(C&, std::vector<PosToken>& acc) const { return std::move(acc); }
  template <class C>
  void drop(C&, std::vector<PosToken>&) const {}
};

// The parsers of the rules, each a parser of the parse model over the character input. They are
// named types so that the nested combinator types of one rule stay inside that rule.

// A double quote, every following character that is not one, a double quote.
struct LexString {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    return seqMap([](char, TextRef body, char) { return constToken(Constant::String(body)); }, char_('"'),
                  spanOf(manyCut(noneOf("\""), Discard{})), char_('"'))(c, s);
  }
};

// Under one attempt: `option` of " -", one or more digits, and (a point and one or more digits)
// `orElse` nothing.
struct LexNumber {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto sign = option(false, map(string_(" -"), [](std::string_view) { return true; }));
    auto integer = spanOf(many1(digit(), Discard{}));
    auto fraction = optionMaybe(then(char_('.'), spanOf(many1(digit(), Discard{}))));
    return attempt(seqMap(
        [](auto& ctx, bool negative, TextRef digits, std::optional<TextRef> f) {
          return numberToken(ctx.input.text, negative, digits, f);
        },
        sign, integer, fraction))(c, s);
  }
};

// A letter, then letters, digits, the six marks, "_" and "-".
struct LexIdentifier {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    return map(spanOf(seq(letter(), manyCut(orElse(alphaNum(), oneOf("_-")), Discard{}))),
               [](TextRef t) { return textToken(TokenKind::TId, t); })(c, s);
  }
};

// The operators longest first, each under attempt.
struct LexOperator {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    using One = decltype(attempt(string_("")));
    static const auto parser = [] {
      std::vector<One> ops;
      for (std::string_view op : operatorsLongestFirst) ops.push_back(attempt(string_(op)));
      return map(spanOf(choiceOf(std::move(ops))), [](TextRef t) { return textToken(TokenKind::TId, t); });
    }();
    return parser(c, s);
  }
};

// The fourteen alternatives in order, joined by orElse, labelled "token".
struct LexToken {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto truth = [](bool v) { return [v](std::string_view) { return constToken(Constant::Bool(v)); }; };
    return labelled(alternatives(charToken('{', TokenKind::Curly, true), charToken('}', TokenKind::Curly, false),
                                 charToken('[', TokenKind::Bracket, true), charToken(']', TokenKind::Bracket, false),
                                 charToken('(', TokenKind::Parens, true), charToken(')', TokenKind::Parens, false),
                                 LexString{}, map(attempt(string_("true")), truth(true)),
                                 map(attempt(string_("false")), truth(false)), LexNumber{}, LexIdentifier{},
                                 LexOperator{}, charToken(';', TokenKind::Semi, false),
                                 charToken(',', TokenKind::Comma, false)),
                    "token")(c, s);
  }
};

// One lexer item: a line comment, a block comment, a positioned token or one white-space
// character; only the token yields something.
struct LexItem {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    using Item = std::optional<PosToken>;
    auto nothing = [](auto&&) { return Item(); };
    auto lineComment = map(then(attempt(string_("//")), manyCut(noneOf("\r\n"), Discard{})), nothing);
    // Inside a block comment: any character but a "*" that a "/" follows; then "*/".
    auto star = satisfyChar([](unsigned char ch) { return ch == '*'; });
    auto slash = satisfyChar([](unsigned char ch) { return ch == '/'; });
    auto itemText = [](auto&, char ch) { return LazyText::itemText(static_cast<unsigned char>(ch)); };
    auto commentChar =
        orElse(map(noneOf("*"), [](char) { return Unit{}; }), attempt(then(star, notFollowedBy(slash, itemText))));
    auto blockComment =
        map(then(attempt(string_("/*")), then(manyCut(commentChar, Discard{}), string_("*/"))), nothing);
    auto positioned =
        seqMap([](auto pos, Token t) { return Item(PosToken::make(pos.offset, t)); }, getPosition(), LexToken{});
    auto whiteSpace = map(space(), nothing);
    return alternatives(lineComment, blockComment, positioned, whiteSpace)(c, s);
  }
};

// Zero or more items, then the end of the input; the value is the tokens in source order.
struct LexTokens {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    return seqMap([](std::vector<PosToken> tokens, Unit) { return tokens; }, manyCut(LexItem{}, KeepTokens{}),
                  corvane::endOfInput())(c, s);
  }
};

constexpr LexString lexString() { return {}; }
constexpr LexNumber lexNumber() { return {}; }
constexpr LexIdentifier lexIdentifier() { return {}; }
constexpr LexOperator lexOperator() { return {}; }
constexpr LexToken lexToken() { return {}; }
constexpr LexItem lexItem() { return {}; }
// The lexer's check for the end of the input, labelled "end of input".
constexpr auto endOfInput() { return corvane::endOfInput(); }
constexpr LexTokens lexTokens() { return {}; }

}  // namespace corvane::lex

namespace corvane {

// Lexes `text` with the rules above: the same result as lexText, by the reference route.
ParseResult<TokenList> lexTextByRules(std::string sourceName, std::string text);

}  // namespace corvane
