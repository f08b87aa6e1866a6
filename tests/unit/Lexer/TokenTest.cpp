/*
 * Checks tokens apart from the lexers: their text forms, equality, accessors and positions. Tokens
 * carry references into a TextStore instead of their own text, so showing or comparing one needs
 * the store its references belong to, and Fixture supplies a small store with references into it.
 * The later tests build a TokenList, where a token is kept with its offset and line and column are
 * worked out from the source text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layout/Doc.h"
#include "Lexer/Token.h"

namespace corvane {
namespace {

// Tokens over one store holding the texts they name.
struct Fixture {
  // The references below are an offset and a length into these ten bytes, so changing the text
  // means recomputing them. For example, {3, 2} covers the two ampersands after "ifx", and {6, 3}
  // covers \xE9, the quote and q.
  TextStore store{std::string("ifx&&f\xE9\"q\\")};
  TextRef if_{0, 2};
  TextRef x{2, 1};
  TextRef andAnd{3, 2};
  TextRef f{5, 1};
  TextRef odd{6, 3};  // 233, a double quote, q
  TextRef empty{0, 0};

  // Each builder sets the kind and only the payload that this kind uses; the other members keep
  // their defaults.
  static Token bracket(TokenKind k, bool open) { Token t; t.kind = k; t.open = open; return t; }
  static Token text(TokenKind k, TextRef r) { Token t; t.kind = k; t.text = r; return t; }
  static Token constant(const Constant& c) { Token t; t.kind = TokenKind::TConst; t.constant = c; return t; }
  static Token plain(TokenKind k) { Token t; t.kind = k; return t; }
};

// The two forms differ where a token wraps a text. A keyword is shown with its kind but printed
// bare, and a call is shown with its name quoted and escaped but printed with the raw bytes.
// String constants are quoted and escaped in both forms, and identifiers are raw in both.
TEST(Token, TextAndPrintedForms) {
  Fixture fx;
  struct Case {
    Token token;
    std::string show;
    std::string printed;
  };
  std::vector<Case> cases = {
      {Fixture::text(TokenKind::Keyword, fx.if_), "keyword if", "if"},
      {Fixture::bracket(TokenKind::Parens, true), "(", "("},
      {Fixture::bracket(TokenKind::Parens, false), ")", ")"},
      {Fixture::bracket(TokenKind::Curly, true), "{", "{"},
      {Fixture::bracket(TokenKind::Curly, false), "}", "}"},
      {Fixture::bracket(TokenKind::Bracket, true), "[", "["},
      {Fixture::bracket(TokenKind::Bracket, false), "]", "]"},
      {Fixture::plain(TokenKind::Semi), ";", ";"},
      {Fixture::plain(TokenKind::Comma), ",", ","},
      {Fixture::text(TokenKind::TId, fx.andAnd), "&&", "&&"},
      {Fixture::text(TokenKind::TId, fx.empty), "", ""},
      {Fixture::text(TokenKind::TId, fx.odd), "\xE9\"q", "\xE9\"q"},
      {Fixture::constant(Constant::Bool(true)), "True", "True"},
      {Fixture::constant(Constant::Int(-5)), "-5", "-5"},
      {Fixture::constant(Constant::Fixed(1.0)), "1.0", "1.0"},
      {Fixture::constant(Constant::String(fx.odd)), "\"\\233\\\"q\"", "\"\\233\\\"q\""},
      {Fixture::text(TokenKind::TCall, fx.f), "call \"f\"", "call f"},
      {Fixture::text(TokenKind::TCall, fx.odd), "call \"\\233\\\"q\"", "call \xE9\"q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(showToken(fx.store, c.token), c.show);
    EXPECT_EQ(printedToken(fx.store, c.token), c.printed) << c.show;
    DocBuilder b;
    // The width of 120 is far beyond the longest case, so the layout has no reason to break a line
    // and the result can equal the printed form.
    EXPECT_EQ(renderDoc(b, c.token.pp(b, fx.store), 120), c.printed) << c.show;
    // The positioned form keeps every payload.
    Token back = PosToken::make(7, c.token).token();
    EXPECT_TRUE(equal(fx.store, back, fx.store, c.token)) << c.show;
    EXPECT_EQ(showToken(fx.store, back), c.show);
  }

  std::string list;
  // A null pointer is allowed together with a count of zero.
  showTokenList(list, fx.store, nullptr, 0);
  EXPECT_EQ(list, "[]");
  Token two[] = {Fixture::text(TokenKind::TId, fx.x), Fixture::plain(TokenKind::Comma)};
  list.clear();
  showTokenList(list, fx.store, two, 2);
  // The first comma separates the elements and the second is the Comma token itself.
  EXPECT_EQ(list, "[x,,]");
}

TEST(Token, EqualityComparesAlternativeAndPayload) {
  Fixture fx;
  // The same texts lie at other offsets here: x is at 0 and if at 1. In this store {0, 2} means
  // "xi", although in the fixture's store it means "if", so comparing the references alone would
  // give wrong answers both ways.
  TextStore other("xif");
  struct Case {
    Token a;
    // Only the second token has a store of its own choice; the first is always read from fx.store.
    const TextStore* sb;
    Token b;
    bool equal;
  };
  // Kinds are part of the comparison even when the payloads agree: an identifier x differs from a
  // call x, a keyword x and the string constant "x", and the integer 1 differs from the fixed
  // number 1.0.
  std::vector<Case> cases = {
      {Fixture::bracket(TokenKind::Parens, true), &fx.store, Fixture::bracket(TokenKind::Parens, true), true},
      {Fixture::bracket(TokenKind::Parens, true), &fx.store, Fixture::bracket(TokenKind::Parens, false), false},
      {Fixture::bracket(TokenKind::Parens, true), &fx.store, Fixture::bracket(TokenKind::Curly, true), false},
      {Fixture::plain(TokenKind::Semi), &fx.store, Fixture::plain(TokenKind::Semi), true},
      {Fixture::plain(TokenKind::Semi), &fx.store, Fixture::plain(TokenKind::Comma), false},
      // Texts compare by their bytes, wherever they are stored.
      {Fixture::text(TokenKind::TId, fx.x), &other, Fixture::text(TokenKind::TId, TextRef{0, 1}), true},
      {Fixture::text(TokenKind::TId, fx.if_), &other, Fixture::text(TokenKind::TId, TextRef{1, 2}), true},
      {Fixture::text(TokenKind::TId, fx.if_), &other, Fixture::text(TokenKind::TId, TextRef{0, 2}), false},
      {Fixture::text(TokenKind::TId, fx.x), &fx.store, Fixture::text(TokenKind::TId, fx.empty), false},
      {Fixture::text(TokenKind::TId, fx.x), &fx.store, Fixture::text(TokenKind::TCall, fx.x), false},
      {Fixture::text(TokenKind::Keyword, fx.x), &fx.store, Fixture::text(TokenKind::TId, fx.x), false},
      {Fixture::constant(Constant::Int(1)), &fx.store, Fixture::constant(Constant::Int(1)), true},
      {Fixture::constant(Constant::Int(1)), &fx.store, Fixture::constant(Constant::Fixed(1.0)), false},
      {Fixture::constant(Constant::String(fx.x)), &other, Fixture::constant(Constant::String(TextRef{0, 1})), true},
      {Fixture::constant(Constant::String(fx.x)), &fx.store, Fixture::text(TokenKind::TId, fx.x), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal(fx.store, c.a, *c.sb, c.b), c.equal)
        << showToken(fx.store, c.a) << " vs " << showToken(*c.sb, c.b);
    // Equality has to be symmetric, with each store moving along with its token.
    EXPECT_EQ(equal(*c.sb, c.b, fx.store, c.a), c.equal) << "reversed";
  }
}

TEST(Token, AccessorsPickOneAlternative) {
  Fixture fx;
  Token id = Fixture::text(TokenKind::TId, fx.x);
  Token call = Fixture::text(TokenKind::TCall, fx.f);
  // This keyword names the same text as the call, so an accessor that looked at the text and not
  // the kind would be caught.
  Token keyword = Fixture::text(TokenKind::Keyword, fx.f);
  Token number = Fixture::constant(Constant::Int(3));

  // The optional must be known to hold a value before it is dereferenced on the next line.
  ASSERT_TRUE(getId(id).has_value());
  EXPECT_EQ(fx.store.view(*getId(id)), "x");
  EXPECT_FALSE(getId(call).has_value());
  EXPECT_FALSE(getId(keyword).has_value());
  EXPECT_FALSE(getId(number).has_value());

  ASSERT_TRUE(getCall(call).has_value());
  EXPECT_EQ(fx.store.view(*getCall(call)), "f");
  EXPECT_FALSE(getCall(id).has_value());
  EXPECT_FALSE(getCall(keyword).has_value());

  ASSERT_TRUE(getConst(number).has_value());
  EXPECT_EQ(getConst(number)->kind, Constant::Kind::Int);
  EXPECT_EQ(getConst(number)->u.i, 3);
  EXPECT_FALSE(getConst(id).has_value());
  EXPECT_FALSE(getConst(Fixture::plain(TokenKind::Semi)).has_value());
}

TEST(Token, PositionsCountLinesAndTabStops) {
  TokenList list;
  list.sourceName = "in.galaxy";
  // The offsets are a 0, b 1, line feed 2, tab 3, c 4, carriage return 5, blank 6, d 7, line feeds
  // 8 and 9, four blanks 10 to 13, tabs 14 and 15, e 16 and tab 17, which makes 18 the end.
  list.source = TextStore(std::string("ab\n\tc\r d\n\n    \t\te\t"));
  struct Case {
    std::uint32_t offset;
    int line;
    int column;
  };
  // A tab moves to the next column of the form 8n + 1, so the tab at column 18 leads to 25. Only a
  // line feed starts a new line.
  for (const Case& c : std::vector<Case>{{0, 1, 1},
                                         {2, 1, 3},   // the line feed itself
                                         {3, 2, 1},
                                         {4, 2, 9},   // after a tab at column 1
                                         {5, 2, 10},  // a carriage return moves one column
                                         {6, 2, 11},
                                         {7, 2, 12},
                                         {9, 3, 1},   // an empty line
                                         {10, 4, 1},
                                         {14, 4, 5},
                                         {15, 4, 9},    // a tab at column 5 stops at 9
                                         {16, 4, 17},   // a tab at column 9 stops at 17
                                         {17, 4, 18},
                                         {18, 4, 25},   // the end of the text
                                         {400, 4, 25}}) {  // clamped to the end
    SourcePos p = list.positionAt(c.offset);
    EXPECT_EQ(p.name, "in.galaxy");
    EXPECT_EQ(p.line, c.line) << "offset " << c.offset;
    EXPECT_EQ(p.column, c.column) << "offset " << c.offset;
  }
}

TEST(Token, PositionedForms) {
  TokenList list;
  list.sourceName = "in.galaxy";
  list.source = TextStore(std::string(";\n\tif x"));
  Token semi;
  semi.kind = TokenKind::Semi;
  Token x;
  x.kind = TokenKind::TId;
  x.text = TextRef{6, 1};
  Token kw;
  kw.kind = TokenKind::Keyword;
  kw.text = TextRef{3, 2};
  // The tokens are deliberately out of text order, so that index 1 has offset 6 and index 2 offset
  // 3; each position must come from the token's own offset. For x the tab leads to column 9, "if"
  // fills 9 and 10, the blank takes 11 and x is at 12.
  list.tokens = {PosToken::make(0, semi), PosToken::make(6, x), PosToken::make(3, kw)};

  EXPECT_EQ(printedPosToken(list, 0), "At position (line 1, column 1)\t\t\t;");
  EXPECT_EQ(printedPosToken(list, 1), "At position (line 2, column 12)\t\t\tx");
  EXPECT_EQ(printedPosToken(list, 2), "At position (line 2, column 9)\t\t\tif");
  // The shown form is a pair that includes the source name, while the printed form above leaves
  // the name out.
  EXPECT_EQ(showPosToken(list, 0), "(\"in.galaxy\" (line 1, column 1),;)");
  EXPECT_EQ(showPosToken(list, 2), "(\"in.galaxy\" (line 2, column 9),keyword if)");
  for (std::size_t k = 0; k < list.tokens.size(); ++k) {
    DocBuilder b;
    EXPECT_EQ(renderDoc(b, list.tokens[k].pp(b, list), 120), printedPosToken(list, k));
  }
}

}  // namespace
}  // namespace corvane
