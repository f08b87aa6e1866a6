/*
 * Computes the value of number tokens and runs the reference lexer over a whole text, keeping that
 * text in the returned list because tokens hold only ranges into it.
 */
#include "Lexer/LexerRules.h"

#include <cstdlib>
#include <limits>
#include <variant>

#include "Common/Limits.h"

namespace corvane {

Token lex::numberToken(std::string_view text, bool negative, TextRef digits, std::optional<TextRef> fraction) {
  std::uint32_t i = 0;
  // Unsigned arithmetic wraps modulo 2^32, so the digits 4294967297 give 1.
  for (char d : text.substr(digits.offset, digits.length)) i = i * 10u + static_cast<std::uint32_t>(d - '0');
  if (!fraction) return constToken(Constant::Int(static_cast<std::int32_t>(negative ? 0u - i : i)));
  std::string decimal = "0." + std::string(text.substr(fraction->offset, fraction->length));
  double f = std::strtod(decimal.c_str(), nullptr);  // correctly rounded, whatever the length
  // The integer part is wrapped to signed before the fraction is added; the sign then applies to
  // the sum.
  double x = static_cast<double>(static_cast<std::int32_t>(i)) + f;
  return constToken(Constant::Fixed((negative ? -1.0 : 1.0) * x));
}

ParseResult<TokenList> lexTextByRules(std::string sourceName, std::string text) {
  if (text.size() > std::numeric_limits<std::uint32_t>::max())
    throw LimitExceeded("input larger than 4 GiB is not supported");
  TokenList list;
  list.sourceName = sourceName;
  list.source = TextStore(std::move(text));
  // The input views the stored bytes, so the text must already be in `list.source`.
  CharParse c(CharInput(std::move(sourceName), list.source.bytes()));
  ParseResult<std::vector<PosToken>> r = runParser(c, lex::lexTokens());
  if (ParseError* e = std::get_if<ParseError>(&r)) return std::move(*e);
  list.tokens = std::move(std::get<std::vector<PosToken>>(r));
  return list;
}

}  // namespace corvane
