/*
 * Checks the fast lexer and the rule-by-rule lexer against tables of expected tokens and error
 * reports. Token cases go through expectTokens, which runs an input through both entries of
 * kLexers, turns the resulting list into strings with describe and compares those with the table;
 * errorReport turns a failure into text in the same way. The conversion of raw file bytes is
 * tested separately on strings, and the tests on LexGalaxyFile write real files into a temporary
 * directory to check reading, source names and I/O failures. Expected positions count lines and
 * columns from 1, with a tab stop every eight columns.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "AbsSyn/TextForm.h"
#include "Common/IoFailure.h"
#include "Lexer/Lexer.h"
#include "Lexer/LexerRules.h"

namespace corvane {
namespace {

// One token as "line:column form", the form telling identifiers and constants apart.
std::string describe(const TokenList& list, std::size_t k) {
  const PosToken& p = list.tokens[k];
  SourcePos pos = list.position(k);
  std::string out = std::to_string(pos.line) + ":" + std::to_string(pos.column) + " ";
  // The prefix is needed because the shown form alone is ambiguous: the input "True" is an
  // identifier and "true" a constant, yet both are shown as True. Brackets and separators get no
  // prefix.
  if (p.kind == TokenKind::TId) out += "id ";
  if (p.kind == TokenKind::TConst) out += "const ";
  showToken(out, list.source, p.token());
  return out;
}

std::vector<std::string> describe(const TokenList& list) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < list.tokens.size(); ++k) out.push_back(describe(list, k));
  return out;
}

// A success becomes the text "no error", which equals no expected report, so a lexer that wrongly
// accepts an input fails the comparison instead of throwing from std::get.
std::string errorReport(const ParseResult<TokenList>& r) {
  if (const ParseError* e = std::get_if<ParseError>(&r)) return showParseError(*e);
  return "no error";
}

using Tokens = std::vector<std::string>;

struct TokenCase {
  std::string input;
  Tokens tokens;
};

// Both lexers: the fast one, and the one written rule by rule in the parse model.
using LexFn = ParseResult<TokenList> (*)(std::string, std::string);
// The name in each entry goes into the failure messages, since the same table row is run through
// both functions and the row alone would not tell which of them failed.
const std::pair<const char*, LexFn> kLexers[] = {{"fast", &lexText}, {"rules", &lexTextByRules}};

// Each input is lexed as it stands and followed by blanks, which change no token: near the end of
// the text the fast lexer reads byte by byte, elsewhere several bytes at a time.
void expectTokens(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    // Seventy blanks are more than one block of 64 bytes, so in the second form the item under
    // test no longer lies in the last block of the text.
    for (const std::string& input : {c.input, c.input + std::string(70, ' ')}) {
      for (auto [name, lex] : kLexers) {
        ParseResult<TokenList> r = lex("in.galaxy", input);
        const TokenList* list = std::get_if<TokenList>(&r);
        // A fatal assertion returns from this helper, so the null list below is never
        // dereferenced, but the remaining cases are skipped as well.
        ASSERT_NE(list, nullptr) << name << " input [" << input << "]\n" << errorReport(r);
        EXPECT_EQ(describe(*list), c.tokens) << name << " input [" << input << "]";
      }
    }
  }
}

TEST(Lexer, BracketsSeparatorsStringsAndTruthWords) {
  expectTokens({
      {"{}[]()", {"1:1 {", "1:2 }", "1:3 [", "1:4 ]", "1:5 (", "1:6 )"}},
      {";,", {"1:1 ;", "1:2 ,"}},
      {"\"\"", {"1:1 const \"\""}},
      {"\"a\\\"x", {"1:1 const \"a\\\\\"", "1:5 id x"}},
      {"\"x\ny\t\xE9\x01\" z", {"1:1 const \"x\\ny\\t\\233\\SOH\"", "2:13 id z"}},
      {"true false", {"1:1 const True", "1:6 const False"}},
      {"trueish", {"1:1 const True", "1:5 id ish"}},
      {"falsehood", {"1:1 const False", "1:6 id hood"}},
      {"true1", {"1:1 const True", "1:5 const 1"}},
      {"true-x", {"1:1 const True", "1:5 id -", "1:6 id x"}},
      {"tru fals True untrue trUe", {"1:1 id tru", "1:5 id fals", "1:10 id True", "1:15 id untrue", "1:22 id trUe"}},
      {"fals", {"1:1 id fals"}},
      {"if while return", {"1:1 id if", "1:4 id while", "1:10 id return"}},
  });
}

// Integer parts wrap modulo 2^32 into the signed range, so 4294967295 gives -1. A minus sign
// belongs to a number only when a blank stands directly before it and a digit directly after; the
// token then starts at that blank, which is why " -42" is at column 1 and "  -5" at column 2. A
// tab or \xA0 does not serve as the blank. With a fraction the integer part wraps first:
// 2147483648.5 is -2147483648 + 0.5 = -2147483647.5, and the sign is applied last.
TEST(Lexer, Numbers) {
  expectTokens({
      {"42 007", {"1:1 const 42", "1:4 const 7"}},
      {"1 12 123 1234 12345 123456 1234567 12345678 123456789 0000000042",
       {"1:1 const 1", "1:3 const 12", "1:6 const 123", "1:10 const 1234", "1:15 const 12345", "1:21 const 123456",
        "1:28 const 1234567", "1:36 const 12345678", "1:45 const 123456789", "1:55 const 42"}},
      {"98765432x 9876543.25", {"1:1 const 98765432", "1:9 id x", "1:11 const 9876543.25"}},
      {"2147483647", {"1:1 const 2147483647"}},
      {"2147483648", {"1:1 const -2147483648"}},
      {"4294967295", {"1:1 const -1"}},
      {"4294967296", {"1:1 const 0"}},
      {"99999999999999999999", {"1:1 const 1661992959"}},
      {" -2147483648", {"1:1 const -2147483648"}},
      {" -4294967295", {"1:1 const 1"}},
      {" -42", {"1:1 const -42"}},
      {"-42", {"1:1 id -", "1:2 const 42"}},
      {"\t-42", {"1:9 id -", "1:10 const 42"}},
      {"\xA0-42", {"1:2 id -", "1:3 const 42"}},
      {"x -1", {"1:1 id x", "1:2 const -1"}},
      {"x - 1", {"1:1 id x", "1:3 id -", "1:5 const 1"}},
      {"x-1", {"1:1 id x-1"}},
      {" - 5", {"1:2 id -", "1:4 const 5"}},
      {"  -5", {"1:2 const -5"}},
      {" -x", {"1:2 id -", "1:3 id x"}},
      {" -", {"1:2 id -"}},
      {"x --1", {"1:1 id x", "1:3 id -", "1:4 id -", "1:5 const 1"}},
      {"1.5", {"1:1 const 1.5"}},
      {" -0.5", {"1:1 const -0.5"}},
      {" -0.0", {"1:1 const -0.0"}},
      {" -0", {"1:1 const 0"}},
      {"1.66", {"1:1 const 1.6600000000000001"}},
      {"4294967296.25", {"1:1 const 0.25"}},
      {"2147483648.5", {"1:1 const -2.1474836475e9"}},
      {" -2147483648.5", {"1:1 const 2.1474836475e9"}},
      {"0.1000000000000000055511151231257827021181583404541015625", {"1:1 const 0.1"}},
      {"12abc 1e5 0x1F", {"1:1 const 12", "1:3 id abc", "1:7 const 1", "1:8 id e5", "1:11 const 0", "1:12 id x1F"}},
      {"1.5e3", {"1:1 const 1.5", "1:4 id e3"}},
  });
}

TEST(Lexer, NumberFractionsAreCorrectlyRounded) {
  // F is the binary64 value nearest to 0.ddd, however many digits; then I + F and the sign.
  struct Case {
    std::string input;
    double value;
  };
  // This is 10^-401, far below half of the smallest positive double, so the fraction must round to
  // zero.
  std::string manyZeros = "0." + std::string(400, '0') + "1";
  std::string halfUlp = "1.00000000000000011102230246251565404236316680908203125";  // 1 + 2^-53
  // The fraction is slightly more than 2^-53 but rounds to exactly 2^-53, since the extra digit
  // lies far beyond double precision.
  std::string aboveHalf = halfUlp + std::string(300, '0') + "1";
  // Read whole, aboveHalf would be 1.0000000000000002; as 1 + F the sum is a tie and stays 1.0.
  for (const Case& c : std::vector<Case>{{manyZeros, 0.0},
                                         {"0.5" + std::string(5000, '0') + "1", 0.5},
                                         {halfUlp, 1.0},
                                         {aboveHalf, 1.0},
                                         {"0." + std::string(323, '0') + "5", 4.9406564584124654e-324},
                                         {"0.30000000000000004", 0.30000000000000004},
                                         {"9.99999999999999999999", 10.0}}) {
    // In the last row the fraction .99999999999999999999 itself rounds to 1.0, so the value is 9 +
    // 1 = 10. The row with 323 zeros is 5e-324, which rounds to the smallest subnormal rather than
    // to zero.
    for (auto [name, lex] : kLexers) {
      ParseResult<TokenList> r = lex("", c.input);
      const TokenList* list = std::get_if<TokenList>(&r);
      ASSERT_NE(list, nullptr) << name << " " << c.input;
      // The count must be settled before tokens[0] is read; it also shows that the whole digit run
      // was taken as one number.
      ASSERT_EQ(list->tokens.size(), 1u);
      // For a constant, sub holds the constant's kind, and u.x is the value to read only when that
      // kind is Fixed.
      ASSERT_EQ(list->tokens[0].sub, static_cast<std::uint8_t>(Constant::Kind::Fixed));
      // The comparison is exact on purpose, because a tolerance would hide an error in the last
      // bit. The message is cut to 40 characters since one input has over 5000 digits.
      EXPECT_EQ(list->tokens[0].u.x, c.value) << name << " " << c.input.substr(0, 40);
    }
  }
}

// Operators take the longest match from the left, so "===" is "==" and then "=", while "=<" and
// "+=" are no operators and split in two. A minus continues an identifier, which makes "x--" a
// single token. Characters such as \xB2 may continue an identifier, but ErrorReports shows that
// they cannot begin one.
TEST(Lexer, IdentifiersOperatorsAndCharacterClasses) {
  expectTokens({
      {"a_b-c2 x--", {"1:1 id a_b-c2", "1:8 id x--"}},
      {"\xE9", {"1:1 id \xE9"}},
      {"x\xB2\xB3\xB9\xBC\xBD\xBE", {"1:1 id x\xB2\xB3\xB9\xBC\xBD\xBE"}},
      {"\xAA\xB5\xBA\xC0\xD6\xD8\xF6\xF8\xFF", {"1:1 id \xAA\xB5\xBA\xC0\xD6\xD8\xF6\xF8\xFF"}},
      {"<= =< === !== => !", {"1:1 id <=", "1:4 id =", "1:5 id <", "1:7 id ==", "1:9 id =", "1:11 id !=",
                               "1:13 id =", "1:15 id =", "1:16 id >", "1:18 id !"}},
      {">=>", {"1:1 id >=", "1:3 id >"}},
      {"a+=1", {"1:1 id a", "1:2 id +", "1:3 id =", "1:4 const 1"}},
      {"* / % + - && ||", {"1:1 id *", "1:3 id /", "1:5 id %", "1:7 id +", "1:9 id -", "1:11 id &&", "1:14 id ||"}},
      {"a/b", {"1:1 id a", "1:2 id /", "1:3 id b"}},
      {"a / /b", {"1:1 id a", "1:3 id /", "1:5 id /", "1:6 id b"}},
      {"/", {"1:1 id /"}},
  });
}

TEST(Lexer, CommentsWhiteSpaceAndPositions) {
  expectTokens({
      {"", {}},
      {" \t\n\v\f\r\xA0", {}},
      {"// only\n/* comments */ // x", {}},
      {"a//b", {"1:1 id a"}},
      {"a // c\nb", {"1:1 id a", "2:1 id b"}},
      {"// x\r y", {"1:7 id y"}},
      {"x/**/y", {"1:1 id x", "1:6 id y"}},
      {"x/* a * b / c */y", {"1:1 id x", "1:17 id y"}},
      {"/* a /* b */ c */", {"1:14 id c", "1:16 id *", "1:17 id /"}},
      {"/* a **/b", {"1:9 id b"}},
      {"//*\nz", {"2:1 id z"}},
      {"/*//*/z", {"1:7 id z"}},
      {"/*\n*/\tz", {"2:9 id z"}},
      {"if (x)", {"1:1 id if", "1:4 (", "1:5 id x", "1:6 )"}},
      {"\tx\n  \ty", {"1:9 id x", "2:9 id y"}},
      {"a\xA0"
       "b",
       {"1:1 id a", "1:3 id b"}},
      {"a\rb", {"1:1 id a", "1:3 id b"}},
      {"\"s\nt\" u", {"1:1 const \"s\\nt\"", "2:4 id u"}},
  });
}

// Every failure, with the report that the driver prints.
TEST(Lexer, ErrorReports) {
  const std::string noItem = "expecting \"//\", \"/*\", token, space or end of input";
  struct Case {
    std::string input;
    std::string report;
  };
  // Builds the report for a character at which no item can begin; c is the character as the report
  // shows it, so byte 178 is passed as a backslash followed by 178.
  auto at = [&](int line, int column, const std::string& c) {
    return "\"in.galaxy\" (line " + std::to_string(line) + ", column " + std::to_string(column) +
           "):\nunexpected '" + c + "'\n" + noItem;
  };
  const std::string endOfInput = "unexpected end of input\n";
  // A number with a dot but no digit after it is rejected at its first digit, not at the dot,
  // hence column 5 for "x = 12.;". In "1.2.3" the number 1.2 is complete, so the second dot is
  // reported. An unclosed string or comment is reported at the end of the text: in "\"a\nb\tc" the
  // tab moves from column 2 to 9 and c ends at 10.
  std::vector<Case> cases = {
      {"a # b", at(1, 3, "#")},
      {"#", at(1, 1, "#")},
      {"x\n  $", at(2, 3, "$")},
      {"1.", at(1, 1, "1")},
      {"1.x", at(1, 1, "1")},
      {"x = 12.;", at(1, 5, "1")},
      {" -1.", at(1, 3, "1")},
      {".5", at(1, 1, ".")},
      {"1.2.3", at(1, 4, ".")},
      {"true_x", at(1, 5, "_")},
      {"_a", at(1, 1, "_")},
      {"&&&", at(1, 3, "&")},
      {"a & b", at(1, 3, "&")},
      {"|", at(1, 1, "|")},
      {"\xB2", at(1, 1, "\\178")},
      {"\xD7", at(1, 1, "\\215")},
      {"\xF7", at(1, 1, "\\247")},
      {"\xC3\xA9", at(1, 2, "\\169")},
      {"\x85", at(1, 1, "\\133")},
      {"'", at(1, 1, "\\'")},
      {"\\", at(1, 1, "\\\\")},
      {"`@?:^~", at(1, 1, "`")},
      {std::string("\0", 1), at(1, 1, "\\NUL")},
      {"\x1A", at(1, 1, "\\SUB")},
      {"\x7F", at(1, 1, "\\DEL")},
      {"x = \"abc", "\"in.galaxy\" (line 1, column 9):\n" + endOfInput + "expecting \"\\\"\""},
      {"\"", "\"in.galaxy\" (line 1, column 2):\n" + endOfInput + "expecting \"\\\"\""},
      {"\"a\nb\tc", "\"in.galaxy\" (line 2, column 10):\n" + endOfInput + "expecting \"\\\"\""},
      {"/*/", "\"in.galaxy\" (line 1, column 4):\n" + endOfInput + "expecting \"*/\""},
      {"/* never closed *", "\"in.galaxy\" (line 1, column 18):\n" + endOfInput + "expecting \"*/\""},
      {"/*", "\"in.galaxy\" (line 1, column 3):\n" + endOfInput + "expecting \"*/\""},
  };
  for (const Case& c : cases) {
    for (auto [name, lex] : kLexers) {
      EXPECT_EQ(errorReport(lex("in.galaxy", c.input)), c.report) << name << " input [" << c.input << "]";
      // Blanks after a character that begins no item change nothing.
      if (c.report.find("unexpected '") != std::string::npos) {
        // The quote in the searched text leaves out "unexpected end of input", because those
        // reports give the end of the text as position and the added blanks would move it.
        EXPECT_EQ(errorReport(lex("in.galaxy", c.input + std::string(70, ' '))), c.report)
            << name << " input [" << c.input << "]";
      }
    }
  }

  // Without a source name the position stands alone.
  EXPECT_EQ(errorReport(lexText("", "?")), "(line 1, column 1):\nunexpected '?'\n" + noItem);
}

TEST(Lexer, TextModeConversion) {
  struct Case {
    std::string raw;
    std::string converted;
  };
  // Only the carriage return directly before a line feed is dropped, so "\r\r\n" keeps its first
  // one. The literal "ab\x1A" is closed before c because c would otherwise be read as another hex
  // digit, and the row with a zero byte passes its length so that the string does not stop there.
  for (const Case& c : std::vector<Case>{{"a\r\nb\r\n", "a\nb\n"},
                                         {"a\rb\r", "a\rb\r"},
                                         {"\r\r\n\n", "\r\n\n"},
                                         {"\r\n\r\n\r", "\n\n\r"},
                                         {"ab\x1A" "c\r\nd #", "ab"},
                                         {"\r\x1A\n", "\r"},
                                         {"\x1A", ""},
                                         {std::string("a\0\r\n", 4), std::string("a\0\n", 3)},
                                         {"", ""}}) {
    EXPECT_EQ(fromTextMode(c.raw), c.converted);
  }
}

// Gives each test its own directory. Files must be created through write, which records them for
// removal; any other file would make the final rmdir fail, as it removes only empty directories.
class LexGalaxyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array rather
    // than a pointer to a literal.
    char pattern[] = "/tmp/lexer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // Inside this method the plain name write means the method itself, so the system call needs
    // its leading "::". The checks are EXPECT macros because ASSERT macros cannot be used in a
    // function that returns a value.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(LexGalaxyFile, ReadsInTextModeWithThePathAsSourceName) {
  // Carriage return and line feed pairs give the same tokens and positions as line feeds; a lone
  // carriage return only moves the column; Ctrl-Z ends the input, so the stray "#" is never read.
  std::string path = write("in.galaxy", "int x;\r\n\"a\r\nb\" y\rz\x1A # \"");
  ParseResult<TokenList> r = lexGalaxy(path);
  const TokenList* list = std::get_if<TokenList>(&r);
  ASSERT_NE(list, nullptr) << errorReport(r);
  // On the third line y is at column 4, the carriage return takes column 5 and z follows at 6.
  EXPECT_EQ(describe(*list), Tokens({"1:1 id int", "1:5 id x", "1:6 ;", "2:1 const \"a\\nb\"", "3:4 id y", "3:6 id z"}));
  EXPECT_EQ(list->sourceName, path);

  std::string bad = write("bad.galaxy", "ok\r\n  #");
  EXPECT_EQ(errorReport(lexGalaxy(bad)),
            "\"" + bad + "\" (line 2, column 3):\nunexpected '#'\nexpecting \"//\", \"/*\", token, space or end of input");

  // An empty file is a success with no tokens, not an error.
  ParseResult<TokenList> empty = lexGalaxy(write("empty.galaxy", ""));
  ASSERT_TRUE(std::holds_alternative<TokenList>(empty));
  EXPECT_TRUE(std::get<TokenList>(empty).tokens.empty());
}

TEST_F(LexGalaxyFile, OpenAndReadFailuresAreInputFailures) {
  std::string missing = dir_ + "/missing.galaxy";
  // ADD_FAILURE does not end the test, so the directory case below still runs when this call fails
  // to throw.
  try {
    lexGalaxy(missing);
    ADD_FAILURE() << "no failure for a missing file";
  } catch (const IoFailure& f) {
    EXPECT_EQ(f.path, missing);
    EXPECT_EQ(f.operation, "openFile");
    EXPECT_EQ(f.error, ENOENT);
  }
  try {
    lexGalaxy(dir_);  // a directory opens but cannot be read
    ADD_FAILURE() << "no failure for a directory";
  } catch (const IoFailure& f) {
    EXPECT_EQ(f.path, dir_);
    EXPECT_EQ(f.operation, "readFile");
    EXPECT_EQ(f.error, EISDIR);
  }
}

}  // namespace
}  // namespace corvane
