// Token lists of tens of megabytes, whose pages the front end hands on to the tree as it reads:
// the tree and the reports must be those of the grammar, which reads the list in place.
#include "Parser/ParserTestSupport.h"
#include "Parser/ProgramGenerator.h"

namespace corvane::test {
namespace {

// Pages are handed on only from a list that the C library mapped for itself (beyond 32 MB it always
// does, here about 2.3 million tokens), and never under a memory checker, where a smaller program
// serves.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kSourceBytes = 1u << 20;
#else
constexpr std::size_t kSourceBytes = 10u << 20;
#endif

std::string largeProgram() {
  std::string out;
  ProgramGenerator g(7);
  while (out.size() < kSourceBytes) out += g.entry();
  return out;
}

// The front end's tree for a large list equals the grammar's, read from a copy of the list; the
// list itself is released inside parseTokens before the tree is compared.
void expectGrammarsTree(const std::string& text) {
  TokenList list = lexed(text);
  ASSERT_GT(list.tokens.size() * sizeof(PosToken), kSourceBytes * 3);
  TokenList copy = list;
  GalaxyParseFast c(copy);
  auto expected = parseGalaxy(c, c.input.start());
  ASSERT_TRUE(expected.ok);

  ParseResult<Ast> r = parseTokens(std::move(list));
  ASSERT_TRUE(std::holds_alternative<Ast>(r));
  const Ast& a = std::get<Ast>(r);
  EXPECT_EQ(a.funcs(a.root).size(), c.ast.funcs(expected.value).size());
  EXPECT_TRUE(equal(a, a.root, c.ast, expected.value));
}

TEST(LargeList, FrontEndBuildsTheGrammarsTree) { expectGrammarsTree(largeProgram()); }

// Many small entries: the arrays of includes, globals and functions grow into new blocks while the
// list's pages are being handed on, and the list is freed after them; the tree must survive that.
TEST(LargeList, ManySmallEntriesSurviveTheListsRelease) {
  const std::string entries =
      "include \"common/util\"\nconst int limit = 10;\nstatic int twice(int a) {\n  return a * 2;\n}\n"
      "void main() {\n  int i = 0;\n  while (i < limit) {\n    i = twice(i);\n  }\n}\n";
  std::string text;
  while (text.size() < 3 * kSourceBytes) text += entries;
  expectGrammarsTree(text);
}

TEST(LargeList, FailureAfterManyEntriesReportsAsTheGrammar) {
  for (const char* tail : {"int f( {", "void g() { x = (1 + ; }", "int a = (1;"}) {
    TokenList list = lexed(largeProgram() + tail);
    TokenList copy = list;
    GalaxyParse c(copy);
    auto expected = parseGalaxy(c, c.input.start());
    ASSERT_FALSE(expected.ok) << tail;
    ParseResult<Ast> r = parseTokens(std::move(list));
    ASSERT_TRUE(std::holds_alternative<ParseError>(r)) << tail;
    EXPECT_EQ(showParseError(std::get<ParseError>(r)), showParseError(c.error(expected.err))) << tail;
  }
}

}  // namespace
}  // namespace corvane::test
