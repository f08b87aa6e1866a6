/*
 * Packs tokens into their positioned form and back, finds the line and column of an offset, and
 * writes tokens as text. The kind, together with `sub` for constants, decides which union member
 * is live, so packing and unpacking must agree case by case. Text payloads are ranges, so the
 * printing functions need the store that the token came from. Positions are computed from the
 * source on request, and the positioned printing functions combine that result with the unpacked
 * token.
 */
#include "Lexer/Token.h"

#include <algorithm>
#include <cstring>

#include "AbsSyn/TextForm.h"

namespace corvane {

// Undoes `make`: only the fields that belong to the kind are filled, and the others keep the
// defaults of Token. The offset is not carried over.
Token PosToken::token() const {
  Token t;
  t.kind = kind;
  switch (kind) {
    case TokenKind::Parens:
    case TokenKind::Curly:
    case TokenKind::Bracket:
      t.open = sub != 0;
      break;
    case TokenKind::Keyword:
    case TokenKind::TId:
    case TokenKind::TCall:
      t.text = u.text;
      break;
    case TokenKind::TConst:
      // `sub` must be decoded first, since it alone tells which union member `make` wrote.
      t.constant.kind = static_cast<Constant::Kind>(sub);
      switch (t.constant.kind) {
        case Constant::Kind::Bool: t.constant.u.b = u.b; break;
        case Constant::Kind::Int: t.constant.u.i = u.i; break;
        case Constant::Kind::String: t.constant.u.s = u.text; break;
        case Constant::Kind::Fixed: t.constant.u.x = u.x; break;
      }
      break;
    case TokenKind::Semi:
    case TokenKind::Comma:
      break;
  }
  return t;
}

// Stores the one payload that the kind uses. A new kind or constant kind needs a matching case
// here and in `token`, or its payload is lost.
PosToken PosToken::make(std::uint32_t offset, const Token& t) {
  PosToken p;
  p.offset = offset;
  p.kind = t.kind;
  switch (t.kind) {
    case TokenKind::Parens:
    case TokenKind::Curly:
    case TokenKind::Bracket:
      p.sub = t.open ? 1 : 0;
      break;
    case TokenKind::Keyword:
    case TokenKind::TId:
    case TokenKind::TCall:
      p.u.text = t.text;
      break;
    case TokenKind::TConst:
      p.sub = static_cast<std::uint8_t>(t.constant.kind);
      switch (t.constant.kind) {
        case Constant::Kind::Bool: p.u.b = t.constant.u.b; break;
        case Constant::Kind::Int: p.u.i = t.constant.u.i; break;
        case Constant::Kind::String: p.u.text = t.constant.u.s; break;
        case Constant::Kind::Fixed: p.u.x = t.constant.u.x; break;
      }
      break;
    case TokenKind::Semi:
    case TokenKind::Comma:
      break;
  }
  return p;
}

namespace {

// Line numbers and columns are 32-bit; an input of more than 2^31 lines wraps, as the 32-bit
// arithmetic of character-by-character advancing would.
std::int32_t wrap32(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::size_t countLineFeeds(const char* p, std::size_t n) {
  std::size_t count = 0;
  // Blocks of bytes summed into a small counter vectorise well; the outer sum cannot overflow.
  while (n > 0) {
    // 255 is the largest count an unsigned char holds: a block of 256 line feeds would wrap the
    // counter to 0.
    std::size_t block = std::min<std::size_t>(n, 255);
    unsigned char c = 0;
    for (std::size_t k = 0; k < block; ++k) c = static_cast<unsigned char>(c + (p[k] == '\n'));
    count += c;
    p += block;
    n -= block;
  }
  return count;
}

}  // namespace

// Scans the source from its start up to the line of the offset, so the cost grows with the offset.
// An offset past the end gives the position just after the last character.
SourcePos TokenList::positionAt(std::uint32_t offset) const {
  const std::string& s = source.bytes();
  std::size_t end = std::min<std::size_t>(offset, s.size());
  // The start of the line holding `end`: just after the last line feed before it.
  std::size_t lineStart = 0;
  if (end > 0) {
    // The view stops before `end`, so a line feed at the offset itself still belongs to the line
    // it closes.
    std::size_t nl = std::string_view(s.data(), end).rfind('\n');
    if (nl != std::string_view::npos) lineStart = nl + 1;
  }
  std::uint64_t line = 1 + (lineStart == 0 ? 0 : countLineFeeds(s.data(), lineStart));
  std::uint64_t column = 1;
  // Tab stops are at columns 1, 9, 17 and so on: a tab at column 3 moves to 3 + 8 - 2 = 9, and one
  // at column 9 moves to 17.
  for (std::size_t k = lineStart; k < end; ++k)
    column = s[k] == '\t' ? column + 8 - ((column - 1) % 8) : column + 1;
  return SourcePos{sourceName, wrap32(line), wrap32(column)};
}

// Appends to `out` without clearing it, so that callers can build lists and pairs in one string.
void showToken(std::string& out, const TextStore& store, const Token& t) {
  switch (t.kind) {
    case TokenKind::Keyword:
      out += "keyword ";
      out += store.view(t.text);
      break;
    case TokenKind::Parens: out += t.open ? '(' : ')'; break;
    case TokenKind::Curly: out += t.open ? '{' : '}'; break;
    case TokenKind::Bracket: out += t.open ? '[' : ']'; break;
    case TokenKind::Semi: out += ';'; break;
    case TokenKind::TId: out += store.view(t.text); break;
    case TokenKind::Comma: out += ','; break;
    case TokenKind::TConst: showConstant(out, store, t.constant); break;
    case TokenKind::TCall:
      out += "call ";
      showQuoted(out, store.view(t.text));
      break;
  }
}

std::string showToken(const TextStore& store, const Token& t) {
  std::string out;
  showToken(out, store, t);
  return out;
}

// The separator goes before each token but the first, so n = 0 gives "[]" and `ts` is not read.
void showTokenList(std::string& out, const TextStore& store, const Token* ts, std::size_t n) {
  out += '[';
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0) out += ',';
    showToken(out, store, ts[k]);
  }
  out += ']';
}

std::string printedToken(const TextStore& store, const Token& t) {
  switch (t.kind) {
    case TokenKind::Keyword: return std::string(store.view(t.text));
    case TokenKind::TCall: return "call " + std::string(store.view(t.text));
    default: return showToken(store, t);
  }
}

namespace {
std::string positionText(const SourcePos& p) {
  std::string out = "At position (line ";
  showInt(out, p.line);
  out += ", column ";
  showInt(out, p.column);
  out += ')';
  return out;
}
}  // namespace

// `tokenIndex` is not checked and must be less than the number of tokens.
std::string printedPosToken(const TokenList& list, std::size_t tokenIndex) {
  const PosToken& p = list.tokens[tokenIndex];
  return positionText(list.positionAt(p.offset)) + "\t\t\t" + printedToken(list.source, p.token());
}

std::string showPosToken(const TokenList& list, std::size_t tokenIndex) {
  const PosToken& p = list.tokens[tokenIndex];
  std::string out = "(";
  out += showSourcePos(list.positionAt(p.offset));
  out += ',';
  showToken(out, list.source, p.token());
  out += ')';
  return out;
}

Doc Token::pp(DocBuilder& b, const TextStore& store) const { return b.text(printedToken(store, *this)); }

Doc PosToken::pp(DocBuilder& b, const TokenList& list) const {
  Doc position = b.text(positionText(list.positionAt(offset)));
  return b.beside(position, b.beside(b.text("\t\t\t"), token().pp(b, list.source)));
}

// Texts are compared by content, each through its own store, because equal ranges in two sources
// can hold different characters. Fields that the kind does not use are ignored.
bool equal(const TextStore& sa, const Token& a, const TextStore& sb, const Token& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Parens:
    case TokenKind::Curly:
    case TokenKind::Bracket:
      return a.open == b.open;
    case TokenKind::Keyword:
    case TokenKind::TId:
    case TokenKind::TCall:
      return sa.view(a.text) == sb.view(b.text);
    case TokenKind::TConst:
      return equal(sa, a.constant, sb, b.constant);
    case TokenKind::Semi:
    case TokenKind::Comma:
      return true;
  }
  // Reached only when `kind` holds a value outside the enumerators, as each listed case returns.
  return false;
}

std::optional<Constant> getConst(const Token& t) {
  if (t.kind == TokenKind::TConst) return t.constant;
  return std::nullopt;
}

// The result is a range, readable only with the store of the token's list.
std::optional<TextRef> getCall(const Token& t) {
  if (t.kind == TokenKind::TCall) return t.text;
  return std::nullopt;
}

std::optional<TextRef> getId(const Token& t) {
  if (t.kind == TokenKind::TId) return t.text;
  return std::nullopt;
}

}  // namespace corvane
