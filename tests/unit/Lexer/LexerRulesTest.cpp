// The fast lexer against the lexer written rule by rule in the parse model: on generated inputs
// both must give the same tokens (offsets, kinds and payloads, floats bit for bit) or the same
// error (position and every message, in order).

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Lexer/Lexer.h"
#include "Lexer/LexerRules.h"

namespace corvane {
namespace {

std::string show(const std::string& input) {
  std::string out;
  for (unsigned char c : input) {
    if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
    else out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
  }
  return out;
}

// Whether the two results agree; on a difference, what differs.
::testing::AssertionResult sameResult(const std::string& input) {
  ParseResult<TokenList> fast = lexText("in.galaxy", input);
  ParseResult<TokenList> rules = lexTextByRules("in.galaxy", input);
  const TokenList* a = std::get_if<TokenList>(&fast);
  const TokenList* b = std::get_if<TokenList>(&rules);
  auto fail = [&] { return ::testing::AssertionFailure() << "input \"" << show(input) << "\": "; };
  if (a == nullptr && b == nullptr) {
    const ParseError& ea = std::get<ParseError>(fast);
    const ParseError& eb = std::get<ParseError>(rules);
    if (showParseError(ea) != showParseError(eb))
      return fail() << "reports differ:\n" << showParseError(ea) << "\n--- by the rules:\n" << showParseError(eb);
    if (ea.pos.name != eb.pos.name || ea.pos.line != eb.pos.line || ea.pos.column != eb.pos.column)
      return fail() << "positions differ";
    if (ea.messages.size() != eb.messages.size()) return fail() << "message counts differ";
    for (std::size_t k = 0; k < ea.messages.size(); ++k) {
      if (ea.messages[k].kind != eb.messages[k].kind || ea.messages[k].text != eb.messages[k].text)
        return fail() << "message " << k << " differs: [" << ea.messages[k].text << "] vs [" << eb.messages[k].text << "]";
    }
    return ::testing::AssertionSuccess();
  }
  if (a == nullptr) return fail() << "only the fast lexer fails:\n" << showParseError(std::get<ParseError>(fast));
  if (b == nullptr) return fail() << "only the rules fail:\n" << showParseError(std::get<ParseError>(rules));
  if (a->tokens.size() != b->tokens.size())
    return fail() << a->tokens.size() << " tokens, by the rules " << b->tokens.size();
  for (std::size_t k = 0; k < a->tokens.size(); ++k) {
    const PosToken& x = a->tokens[k];
    const PosToken& y = b->tokens[k];
    Token tx = x.token();
    Token ty = y.token();
    bool same = x.offset == y.offset && x.kind == y.kind && equal(a->source, tx, b->source, ty);
    if (same && x.kind == TokenKind::TConst && tx.constant.kind == Constant::Kind::Fixed)
      same = std::bit_cast<std::uint64_t>(tx.constant.u.x) == std::bit_cast<std::uint64_t>(ty.constant.u.x);
    if (!same)
      return fail() << "token " << k << ": " << showPosToken(*a, k) << " vs " << showPosToken(*b, k);
  }
  return ::testing::AssertionSuccess();
}

// Inputs made of pieces that meet at the places where the alternatives decide.
std::string fragments(std::mt19937& rng, int pieces) {
  static const std::vector<std::string> kPieces = {
      "x", "ab_c-2", "if", "true", "false", "tru", "fals", "trueish", "t", "f", "e5",
      "0", "7", "42", "2147483648", "4294967296", "99999999999", ".", "1.", "1.5", "0.000000000000000000001",
      " ", " ", " ", "  ", "\t", "\n", "\r", "\r\n", "\v", "\f", "\xA0",
      "-", " -", " -1", " -0.0", "--", "\"", "\"s\"", "\"a\\", "\\",
      "//", "/*", "*/", "*", "/", "/ /", "**/",
      "<", ">", "=", "!", "<=", ">=", "==", "!=", "&&", "||", "&", "|", "+", "%", "+=",
      "{", "}", "[", "]", "(", ")", ";", ",",
      "_", "#", "'", "`", "@", "$", "^", "~", ":", "?", std::string(1, '\0'), "\x1A", "\x7F",
      "\xB2", "\xB9", "\xBC", "\xE9", "\xC3\xA9", "\x85", "\xD7", "\xF7", "\xFF", "\xAA",
  };
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string s;
  for (int k = 0; k < pieces; ++k) s += kPieces[pick(rng)];
  return s;
}

TEST(LexerRules, AgreeOnMixesOfTokenFragments) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> length(0, 12);
  for (int n = 0; n < 15000; ++n) {
    std::string input = fragments(rng, length(rng));
    ASSERT_TRUE(sameResult(input));
  }
}

TEST(LexerRules, AgreeOnRandomBytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int n = 0; n < 10000; ++n) {
    std::string input(static_cast<std::size_t>(length(rng)), '\0');
    for (char& c : input) c = static_cast<char>(byte(rng));
    ASSERT_TRUE(sameResult(input));
  }
}

// Long inputs, where the fast lexer reads whole blocks at once and runs cross block boundaries.
TEST(LexerRules, AgreeOnLongInputs) {
  std::mt19937 rng(99);
  for (int n = 0; n < 40; ++n) {
    std::string input = fragments(rng, 600);
    ASSERT_TRUE(sameResult(input));
  }
  // Valid programs: fragments that always lex, separated so that they cannot meet badly.
  const std::vector<std::string> good = {"abc", "x_1-y", "true", "false", "12", "3.25", " -7", "\"s t\"", "{", ")",
                                         "<=", "&&", "/", "// c\n", "/* c */", "\t", "\n", std::string(70, 'q')};
  std::uniform_int_distribution<std::size_t> pick(0, good.size() - 1);
  for (int n = 0; n < 40; ++n) {
    std::string input;
    for (int k = 0; k < 500; ++k) input += good[pick(rng)] + " ";
    ASSERT_TRUE(sameResult(input));
    ParseResult<TokenList> r = lexText("", input);
    ASSERT_TRUE(std::holds_alternative<TokenList>(r)) << showParseError(std::get<ParseError>(r));
  }
}

// Long valid programs of pieces that meet without separators as often as with them, so that every
// kind of token meets every other one, and across many blocks of 64 bytes and chunks of 4096.
TEST(LexerRules, AgreeOnLongGluedPrograms) {
  const std::vector<std::string> pieces = {"abc", "x_1-y", "true", "false", "trueish", "12", "7", "1234567", "12345678",
                                           "123456789012", "3.25",
                                           " -7", " -0.5", "\"s t\"", "{", ")", ";", ",", "<=", "==", "===", "!=",
                                           "&&", "||", "+", "*", "%", "/", "-", "--", "// c\n", "/* c */", "\t",
                                           "\n", "\xE9t\xE9", "x\xB2", std::string(70, 'q'), std::string(20, ' ')};
  std::mt19937 rng(5);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::bernoulli_distribution glue(0.5);
  for (int n = 0; n < 6; ++n) {
    std::string input;
    while (input.size() < 20000) input += pieces[pick(rng)] + (glue(rng) ? "" : " ");
    ASSERT_TRUE(sameResult(input));
  }
}

// Pieces at every offset across the places where the fast lexer changes how it reads: the end of a
// block of 64 bytes, of a chunk of 64 blocks, and the last bytes of the text. The piece follows a
// blank or an identifier; after it come more tokens, or the end of the text.
void expectAgreementAcross(std::size_t end, const std::vector<std::string>& pieces, bool atTheEndToo) {
  for (const std::string& piece : pieces) {
    for (std::size_t at = end - 12; at <= end + 2; ++at) {
      for (const char* before : {" ", "y"}) {
        std::string input;
        while (input.size() + 32 < at) input += "abcdefghijklmnopqrstuvwxyz_0123 ";
        input.resize(at - 1, ' ');
        input += before;
        input += piece;
        if (atTheEndToo) {
          ASSERT_TRUE(sameResult(input));
        }
        while (input.size() < at + 100) input += " cd";
        ASSERT_TRUE(sameResult(input));
      }
    }
  }
}

TEST(LexerRules, AgreeAcrossBlockEnds) {
  expectAgreementAcross(64,
                        {"===", "!==", "<==", "&&&", "|||", "&&", "&", "|", "<=", "=", "true", "true1", "trueish", "true-",
                         "false", "false_",
                         "fals", "tru", "12abc", "7", "7-", "7_", "7\xB2", "7(", "1234567", "12345678", "123456789",
                         "1234567890123", "1.5", "1.", "12.25e", " -5", " -5.",
                         " -x", "x-1", "--", "a_b", "\"str ing\"", "\"\"", "/* c */", "/*/", "// c\n", "/",
                         "\xE9t\xE9", "\xB2", "_", "#", std::string(70, 'i'), std::string(70, '7'),
                         std::string(70, ' ')},
                        true);
  expectAgreementAcross(4096,
                        {"===", "&&", "12abc", " -5", "true1", "\"str ing\"", "/* c */", std::string(70, 'i'),
                         std::string(70, '7'), std::string(70, ' ')},
                        false);
}

// Pieces at every distance from the end of the text, where the fast lexer reads the last bytes from
// a copy: a piece may begin that copy, with the blank before it left behind in the text.
TEST(LexerRules, AgreeAcrossTheLastBytes) {
  for (const char* piece : {" -5", " -5.", " -x", "x-1", "true", "12", "\"s\"", "/* c */", "&&", "// c"}) {
    for (std::size_t after = 0; after <= 40; ++after) {
      std::string input = "abcdefghijklmnopqrstuvwxyz_0123 abcdefghijklmnopqrstuvwxyz_0123";
      input += piece;
      input.append(after, ' ');
      ASSERT_TRUE(sameResult(input)) << piece << " followed by " << after << " blanks";
    }
  }
}

}  // namespace
}  // namespace corvane
