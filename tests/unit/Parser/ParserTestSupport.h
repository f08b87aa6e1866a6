#pragma once
// Running one production of the grammar over the tokens of a text, and writing what it gave: the
// debug text form of the value followed by the tokens it left ("| a ;"), or the failure
// ("cerr"/"eerr" and the error report, named "t").

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "AbsSyn/Show.h"
#include "AbsSyn/TextForm.h"
#include "Lexer/Lexer.h"
#include "Parser/Grammar.h"
#include "Parser/Parser.h"

namespace corvane::test {

inline TokenList lexed(const std::string& source, const std::string& name = "t") {
  ParseResult<TokenList> r = lexText(name, source);
  if (auto* e = std::get_if<ParseError>(&r)) ADD_FAILURE() << "lexing failed: " << showParseError(*e);
  return std::holds_alternative<TokenList>(r) ? std::move(std::get<TokenList>(r)) : TokenList{};
}

template <class C>
std::string describe(C&, Unit) { return "()"; }
template <class C>
std::string describe(C& c, TextRef t) { return showString(c.view(t)); }
template <class C>
std::string describe(C& c, ExprId e) { return show(c.ast, e); }
template <class C>
std::string describe(C& c, StmtId s) { return show(c.ast, s); }
template <class C>
std::string describe(C& c, const Decl& d) { return show(c.ast, d); }
template <class C>
std::string describe(C& c, const Param& p) { return show(c.ast, p); }
template <class C>
std::string describe(C& c, const Galaxy& g) { return show(c.ast, g); }
template <class C>
std::string describe(C& c, const TopEntry& e) {
  switch (e.kind) {
    case TopEntry::Kind::Include: return "Include " + showString(c.view(e.include));
    case TopEntry::Kind::TEFunc: return "TEFunc " + show(c.ast, e.func);
    case TopEntry::Kind::Global: return "Global " + show(c.ast, e.global);
  }
  return {};
}

// The value and the tokens left, or "cerr"/"eerr" (with the report when the context has messages).
template <class C, class Pp>
std::string outcome(TokenList& list, const Pp& p) {
  C c(list);
  auto r = p(c, c.input.start());
  if (!r.ok) {
    std::string out = r.consumed ? "cerr" : "eerr";
    if constexpr (C::kExact) out += " " + showParseError(c.error(r.err));
    return out;
  }
  std::string out = describe(c, r.value);
  if (r.next < list.tokens.size()) {
    out += " |";
    for (std::size_t k = r.next; k < list.tokens.size(); ++k) out += " " + showToken(c.ast.text, list.tokens[k].token());
  }
  return out;
}

// Runs p with messages, and without them, which must give the same outcome.
template <class Pp>
std::string runOn(const Pp& p, const std::string& source) {
  TokenList list = lexed(source);
  std::string exact = outcome<GalaxyParse>(list, p);
  std::string fast = outcome<GalaxyParseFast>(list, p);
  bool failed = exact.compare(1, 4, "err ") == 0;
  EXPECT_EQ(fast, failed ? exact.substr(0, 4) : exact) << "without messages: " << source;
  return exact;
}

// The whole front end over a text: the report, or the debug form of the program.
inline std::string parseText(const std::string& source, const std::string& name = "t") {
  ParseResult<Ast> r = parseTokens(lexed(source, name));
  if (auto* e = std::get_if<ParseError>(&r)) return showParseError(*e);
  const Ast& a = std::get<Ast>(r);
  return show(a, a.root);
}

struct Case {
  std::string input;
  std::string expected;
};

template <class Pp>
void expectAll(const Pp& p, const std::vector<Case>& cases) {
  for (const Case& k : cases) EXPECT_EQ(runOn(p, k.input), k.expected) << "input: " << k.input;
}

}  // namespace corvane::test
