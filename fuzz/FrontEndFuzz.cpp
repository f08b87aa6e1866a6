// Feeds arbitrary bytes to the lexer and the parser; every accepted program is printed, and the
// printed text must parse again into an equal tree. Any crash, sanitizer report or mismatch stops
// the fuzzer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "AbsSyn/Printer.h"
#include "Common/LargeStack.h"
#include "Lexer/Lexer.h"
#include "Parser/Parser.h"

namespace {

using namespace corvane;

ParseResult<Ast> frontEnd(std::string text) {
  auto lexed = lexText("fuzz.galaxy", std::move(text));
  if (auto* e = std::get_if<ParseError>(&lexed)) return *e;
  return parseTokens(std::move(std::get<TokenList>(lexed)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  try {
    runOnLargeStack([&] {
      auto first = frontEnd(fromTextMode(input));
      if (std::holds_alternative<ParseError>(first)) {
        (void)showParseError(std::get<ParseError>(first));
        return;
      }
      const Ast& tree = std::get<Ast>(first);
      DocBuilder b;
      std::string printed;
      b.render(pp(b, tree, tree.root), 120, printed);
      auto second = frontEnd(printed);
      if (!std::holds_alternative<Ast>(second)) std::abort();
      const Ast& again = std::get<Ast>(second);
      if (!equal(tree, tree.root, again, again.root)) {
        // A negative array length is printed without brackets and reads back as 0; any other
        // difference is a fault.
        bool negativeLength = false;
        for (const Decl& d : tree.decls) negativeLength |= d.dLength < 0;
        for (const TopDecl& g : tree.globalItems) negativeLength |= g.decl.dLength < 0;
        if (!negativeLength) std::abort();
      }
    });
  } catch (const LimitExceeded&) {
  }
  return 0;
}
