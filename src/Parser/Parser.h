#pragma once
// The parser: turns positioned tokens into the syntax tree of one galaxy program, and the front
// end's file entry pGalaxy.

#include <string>

#include "AbsSyn/AbsSyn.h"
#include "Lexer/Token.h"
#include "ParseModel/ParseError.h"

namespace corvane {

// Lexes the file (lexGalaxy) and parses its tokens with the path as the source name. A lexical
// error wins. On success the Ast's root is the program. Throws IoFailure as lexGalaxy does.
ParseResult<Ast> pGalaxy(const std::string& path);

// Parses a token list; the Ast takes over the list's source text, so its texts stay valid.
ParseResult<Ast> parseTokens(TokenList tokens);

}  // namespace corvane
