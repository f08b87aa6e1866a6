#include "Parser/ParserTestSupport.h"
#include "Parser/ProgramGenerator.h"
#include "Parser/Reader.h"

namespace corvane::test {
namespace {

// The grammar alone, with messages: the program's debug form, or the report.
std::string byGrammar(TokenList list) {
  GalaxyParse c(list);
  auto r = parseGalaxy(c, c.input.start());
  return r.ok ? show(c.ast, r.value) : showParseError(c.error(r.err));
}

// The front end (the reader, the grammar where the reader stops, the report from the grammar).
std::string byFrontEnd(TokenList list) {
  ParseResult<Ast> r = parseTokens(std::move(list));
  if (auto* e = std::get_if<ParseError>(&r)) return showParseError(*e);
  const Ast& a = std::get<Ast>(r);
  return show(a, a.root);
}

// Where the grammar's repetition of entries stops (its last attempt), and where the reader stops.
TokPos grammarStop(TokenList& list) {
  GalaxyParseFast c(list);
  parseGalaxy(c, c.input.start());
  return c.entryStart;
}
TokPos readerStop(TokenList& list) {
  GalaxyParseFast c(list);
  return readEntries(c, c.input.start());
}

// One production's outcome: "cerr"/"eerr", or the value's debug form and the position after it.
template <class R>
std::string outcomeText(GalaxyParseFast& c, const R& r) {
  if (!r.ok) return r.consumed ? "cerr" : "eerr";
  return describe(c, r.value) + " @" + std::to_string(r.next);
}

// Compares the reader with the grammar on one text, as a whole and production by production at
// every token; texts that do not lex are skipped. (Outcomes depend on the token alone, so one
// context on each side serves all tokens.)
void compare(const std::string& source, bool everyToken) {
  ParseResult<TokenList> r = lexText("t", source);
  if (!std::holds_alternative<TokenList>(r)) return;
  TokenList& list = std::get<TokenList>(r);
  EXPECT_EQ(readerStop(list), grammarStop(list)) << source;
  EXPECT_EQ(byFrontEnd(list), byGrammar(list)) << source;
  if (!everyToken) return;
  std::vector<std::string> byReader, byRules;
  auto all = [&](std::vector<std::string>& out, auto expr, auto stmt, auto entry) {
    GalaxyParseFast c(list);
    for (TokPos s = 0; s <= list.tokens.size(); ++s) {
      out.push_back(outcomeText(c, expr(c, s)));
      out.push_back(outcomeText(c, stmt(c, s)));
      out.push_back(outcomeText(c, entry(c, s)));
    }
  };
  all(byReader, readExpr, readStmt, readTopEntry);
  all(byRules, parseExprP, parseStmtP, parseTopEntry);
  for (std::size_t k = 0; k < byReader.size(); ++k)
    EXPECT_EQ(byReader[k], byRules[k]) << "at token " << k / 3 << ", " << (k % 3 == 0 ? "expression" : k % 3 == 1 ? "statement" : "entry")
                                        << ", of: " << source;
}

TEST(Reader, ReadsWhatTheGrammarReadsOnValidPrograms) {
  for (std::uint64_t seed = 0; seed < 1000; ++seed) {
    ProgramGenerator g(seed);
    std::string source = g.program();
    compare(source, seed % 20 == 0);
    // A valid program is read by the reader alone.
    ParseResult<TokenList> r = lexText("t", source);
    ASSERT_TRUE(std::holds_alternative<TokenList>(r)) << source;
    EXPECT_EQ(readerStop(std::get<TokenList>(r)), std::get<TokenList>(r).tokens.size()) << source;
  }
}

TEST(Reader, ReadsWhatTheGrammarReadsOnBrokenPrograms) {
  for (std::uint64_t seed = 0; seed < 1000; ++seed) {
    ProgramGenerator g(seed + 100000);
    std::string source = g.program();
    if (source.empty()) continue;
    // One to three edits: a character dropped, or a fragment put in.
    for (std::uint32_t k = 0, n = 1 + g.below(3); k < n; ++k) {
      std::size_t at = g.below(static_cast<std::uint32_t>(source.size()));
      if (g.chance(50)) source.erase(at, 1);
      else source.insert(at, g.soup(1));
    }
    compare(source, seed % 20 == 0);
  }
}

TEST(Reader, ReadsWhatTheGrammarReadsOnTokenSoups) {
  for (std::uint64_t seed = 0; seed < 2000; ++seed) {
    ProgramGenerator g(seed + 200000);
    std::string soup = g.soup(1 + g.below(30));
    compare(soup, true);
    compare("void f() {" + soup + " }", false);
    compare("int a = " + soup + ";", false);
  }
}

}  // namespace
}  // namespace corvane::test
