#pragma once
// The lexer: turns galaxy source text into positioned tokens, dropping white space, line comments
// and block comments, or reports the first lexical error exactly.

#include <string>

#include "Lexer/Token.h"
#include "ParseModel/ParseError.h"

namespace corvane {

// Reads the file whole in text mode (CR LF becomes LF, byte 26 ends the input), closes it and lexes
// it with `path` as the source name. Throws IoFailure when the file cannot be opened or read.
ParseResult<TokenList> lexGalaxy(const std::string& path);

// Lexes text that is already in memory (after the text-mode conversion).
ParseResult<TokenList> lexText(std::string sourceName, std::string text);

// The text-mode conversion of raw file bytes: CR LF becomes LF, and the input ends at byte 26.
std::string fromTextMode(std::string_view raw);

}  // namespace corvane
