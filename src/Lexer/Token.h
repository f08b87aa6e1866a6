#pragma once
// Tokens: the nine alternatives that the lexer hands to the parser, their text form (used by parse
// errors to name a token), structural equality, the accessors getConst, getCall and getId, and the
// printed forms of a token and of a positioned token.
//
// A positioned token is 16 bytes: the byte offset of its first character in the source text, the
// alternative, and an 8-byte payload. Line and column are derived from the offset only when a
// position is needed (an error report), by `TokenList::position`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AbsSyn/AbsSyn.h"
#include "Layout/Doc.h"
#include "ParseModel/ParseError.h"

namespace corvane {

struct TokenList;

enum class TokenKind : std::uint8_t { Keyword, Parens, Curly, Bracket, Semi, TId, Comma, TConst, TCall };

// A token as a value. Texts refer to the TextStore of the token list they came from.
struct Token {
  TokenKind kind = TokenKind::Semi;
  bool open = false;       // Parens, Curly, Bracket: true for "(", "{", "["
  TextRef text;            // Keyword, TId, TCall
  Constant constant;       // TConst

  // The one-line document of the printed form (printedToken).
  Doc pp(DocBuilder& b, const TextStore& store) const;
};

struct PosToken {
  std::uint32_t offset = 0;  // of the token's first character (for a negative number, the blank)
  TokenKind kind = TokenKind::Semi;
  std::uint8_t sub = 0;      // Parens/Curly/Bracket: 1 when opening; TConst: the Constant::Kind
  union {
    TextRef text;
    std::int32_t i;
    bool b;
    double x;
  } u{.text = {}};

  Token token() const;
  static PosToken make(std::uint32_t offset, const Token& t);

  // "At position (line L, column C)" beside (three tabs beside the printed token), the position
  // resolved in `list`, whose source the token's texts refer to.
  Doc pp(DocBuilder& b, const TokenList& list) const;
};
static_assert(sizeof(PosToken) == 16);

// The lexer's result: the source text (after the text-mode conversion), its name, and the tokens in
// source order with no end marker.
struct TokenList {
  std::string sourceName;
  TextStore source;
  std::vector<PosToken> tokens;

  // The SourcePos of the character at a byte offset of the source text: line and column counted
  // from 1, tabs moving to the next tab stop.
  SourcePos positionAt(std::uint32_t offset) const;
  SourcePos position(std::size_t tokenIndex) const { return positionAt(tokens[tokenIndex].offset); }
};

// The text form: "keyword k", "(", ")", "{", "}", "[", "]", ";", the TId text, ",", show of the
// constant, "call " and the quoted name.
void showToken(std::string& out, const TextStore& store, const Token& t);
std::string showToken(const TextStore& store, const Token& t);
// showList: "[", the forms separated by ",", "]".
void showTokenList(std::string& out, const TextStore& store, const Token* ts, std::size_t n);
// The printed form: as the text form, but a Keyword is its text alone and a TCall "call " and the
// name unchanged.
std::string printedToken(const TextStore& store, const Token& t);
// "At position (line L, column C)", three tabs, the printed token.
std::string printedPosToken(const TokenList& list, std::size_t tokenIndex);
// "(" position text form "," token text form ")".
std::string showPosToken(const TokenList& list, std::size_t tokenIndex);

bool equal(const TextStore& sa, const Token& a, const TextStore& sb, const Token& b);

std::optional<Constant> getConst(const Token& t);
std::optional<TextRef> getCall(const Token& t);
std::optional<TextRef> getId(const Token& t);

}  // namespace corvane
