#include <cmath>

#include "AbsSyn/Printer.h"
#include "Parser/ParserTestSupport.h"
#include "Parser/ProgramGenerator.h"

namespace corvane::test {
namespace {

std::optional<Ast> parsed(const std::string& source) {
  ParseResult<TokenList> l = lexText("t", source);
  if (auto* e = std::get_if<ParseError>(&l)) {
    ADD_FAILURE() << showParseError(*e) << "\nof:\n" << source;
    return std::nullopt;
  }
  ParseResult<Ast> r = parseTokens(std::move(std::get<TokenList>(l)));
  if (auto* e = std::get_if<ParseError>(&r)) {
    ADD_FAILURE() << showParseError(*e) << "\nof:\n" << source;
    return std::nullopt;
  }
  return std::move(std::get<Ast>(r));
}

std::string printed(const Ast& a) {
  DocBuilder b;
  return renderDoc(b, pp(b, a, a.root), 120);
}

// The printer writes no brackets for a negative array length, which so reads back as 0.
void clampLengths(Ast& a) {
  for (TopDecl& t : a.globalItems) t.decl.dLength = std::max(t.decl.dLength, 0);
  for (Decl& d : a.decls) d.dLength = std::max(d.dLength, 0);
}

TEST(RoundTrip, PrintedProgramsReadBackAsTheSameProgram) {
  for (std::uint64_t seed = 0; seed < 1500; ++seed) {
    ProgramGenerator g(seed + 300000);
    std::string source = g.program();
    std::optional<Ast> first = parsed(source);
    if (!first) continue;
    std::string text = printed(*first);
    std::optional<Ast> second = parsed(text);
    if (!second) continue;
    clampLengths(*first);
    EXPECT_TRUE(equal(*first, first->root, *second, second->root)) << "source:\n" << source << "\nprinted:\n" << text;
    // Printing is then a fixed point.
    EXPECT_EQ(printed(*second), text);
  }
}

// The value of the one global's initial constant.
double fixedValue(const Ast& a) {
  const Decl& d = a.globalItems.at(0).decl;
  return a.constant(*d.mbInitial()).u.x;
}

// A number literal is read as S * (I + F), I the 32-bit integer part and F the nearest float to the
// fraction digits: two roundings. The printed number reads back bit for bit all the same, also where
// the shortest digits of the whole number would come back one unit in the last place off.
TEST(RoundTrip, FixedConstantsReadBackBitForBit) {
  ProgramGenerator g(7);
  for (int k = 0; k < 5000; ++k) {
    std::string literal = k % 2 ? " -" : "";
    literal += std::to_string(k % 3 == 0 ? g.below(10) : g.below(0x7fffffff));
    literal += ".";
    for (std::uint32_t n = 1 + g.below(25), i = 0; i < n; ++i) literal += static_cast<char>('0' + g.below(10));
    std::optional<Ast> first = parsed("fixed a =" + literal + ";");
    if (!first) continue;
    std::string text = printed(*first);
    std::optional<Ast> second = parsed(text);
    if (!second) continue;
    double x = fixedValue(*first), y = fixedValue(*second);
    EXPECT_TRUE(x == y && std::signbit(x) == std::signbit(y)) << literal << " reads back " << y << " for " << x;
  }
  // 3.82361626802385277999 is 3 + 0.82361626802385277999 rounded twice; its shortest digits
  // 3.823616268023853 would read back one unit in the last place higher.
  std::optional<Ast> first = parsed("fixed a = 3.82361626802385277999;");
  ASSERT_TRUE(first);
  std::optional<Ast> second = parsed(printed(*first));
  ASSERT_TRUE(second);
  EXPECT_EQ(fixedValue(*first), fixedValue(*second));
}

}  // namespace
}  // namespace corvane::test
