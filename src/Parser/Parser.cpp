#include "Parser/Parser.h"

#include <stdexcept>

#include "Common/LargeStack.h"
#include "Lexer/Lexer.h"
#include "Parser/Grammar.h"
#include "Parser/Reader.h"
#include "Parser/TokenPages.h"

namespace corvane {

ParseResult<Ast> parseTokens(TokenList tokens) {
  // The grammar recurses once per level of nesting: run it on a stack deep enough for the limit.
  return runOnLargeStack([&tokens]() -> ParseResult<Ast> {
    // The reader reads the entries it can; the grammar, without messages, reads any entry that the
    // reader leaves. Only a failure is run again, with messages, from the top-level entry where it
    // happened, to make its report.
    TokPos failedEntry = 0;
    {
      GalaxyParseFast fast(tokens);
      // The list is dropped when the parse ends: the tree may take over the pages of its tokens as
      // they are read. Only a failure reads tokens again, from the entry that failed on.
      TokenPages pages(tokens.tokens);
      if (pages.active()) fast.pages = &pages;
      TokPos pos = 0;
      for (;;) {
        pos = readEntries(fast, pos);
        if (pos >= fast.input.count) return fast.takeAst(fast.ast.makeGalaxy(fast.includes, fast.globals, fast.funcs));
        std::uint32_t cut = fast.cutBegin(pos);
        auto entry = parseTopEntry(fast, pos);
        if (!entry.ok) break;
        ToEntries::Marks unused{};
        ToEntries{}.add(fast, unused, entry.value);
        pos = entry.next;
        fast.cutEnd(cut);
      }
      failedEntry = pos;
    }
    GalaxyParse exact(tokens);
    auto r = parseGalaxyFrom(exact, failedEntry);
    if (r.ok) throw std::logic_error("the parse with messages succeeded where the one without failed");
    return exact.error(r.err);
  });
}

ParseResult<Ast> pGalaxy(const std::string& path) {
  ParseResult<TokenList> lexed = lexGalaxy(path);
  if (auto* e = std::get_if<ParseError>(&lexed)) return std::move(*e);
  return parseTokens(std::move(std::get<TokenList>(lexed)));
}

}  // namespace corvane
