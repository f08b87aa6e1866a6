#pragma once
// The printer: turns a syntax tree into the layout document of the canonical galaxy text, behind a
// generated header comment, in the three sections "Includes", "Globals" and "Functions".
//
// The printed program reads back as the same program: an operator list standing inside another
// one is put in parentheses, the heads of `if` and `while` carry their parentheses, include names
// their double quotes, truth values are written `true` and `false`, a string as its bytes between
// double quotes, a floating-point number in positional notation, and a negative number that would
// stand right after "(" or "," gets a blank in front, which the lexer needs to read it as a number.
//
// The printed lines are written whole into the DocBuilder passed in, texts of the tree copied, so
// the document does not refer to the Ast. Every document made here for an expression, a parameter
// or a declaration is at most one line high.

#include <concepts>
#include <span>
#include <string_view>

#include "AbsSyn/AbsSyn.h"
#include "Layout/Doc.h"

namespace corvane {

// The address that completes the author line of the generated header.
inline constexpr std::string_view kAuthorEmail = "corvane@example.invalid";

// pp of each printable tree type.
Doc pp(DocBuilder& b, const Ast& a, const Param& p);
Doc pp(DocBuilder& b, const Ast& a, ExprId e);
Doc pp(DocBuilder& b, const Ast& a, const Decl& d);
Doc pp(DocBuilder& b, const Ast& a, const TopDecl& t);
Doc pp(DocBuilder& b, const Ast& a, StmtId s);
Doc pp(DocBuilder& b, const Ast& a, const Func& f);
// The whole program's document; the driver renders it at page width 120.
Doc pp(DocBuilder& b, const Ast& a, const Galaxy& g);

template <class T>
concept Printable = requires(DocBuilder& b, const Ast& a, const T& x) {
  { pp(b, a, x) } -> std::same_as<Doc>;
};

// The elements' documents side by side, nothing between them; `empty` for none.
template <Printable T>
Doc ppList(DocBuilder& b, const Ast& a, std::span<const T> xs) {
  Doc out = b.empty();
  for (const T& x : xs) out = b.beside(out, pp(b, a, x));
  return out;
}

// "static " for true, nothing for false; likewise "const ".
Doc ppStatic(DocBuilder& b, bool isStatic);
Doc ppConst(DocBuilder& b, bool isConst);

// The elements' documents side by side with sep between each two neighbours; `empty` for none.
template <Printable T>
Doc hSeperated(DocBuilder& b, const Ast& a, Doc sep, std::span<const T> xs) {
  if (xs.empty()) return b.empty();
  Doc out = pp(b, a, xs.front());
  for (const T& x : xs.subspan(1)) out = b.beside(out, sep, pp(b, a, x));
  return out;
}

// hSeperated with "," (no blank).
template <Printable T>
Doc commaSeperated(DocBuilder& b, const Ast& a, std::span<const T> xs) {
  return hSeperated(b, a, b.textRef(","), xs);
}

// The elements' documents stacked with sep between each two neighbours; `empty` for none.
template <Printable T>
Doc vSeperated(DocBuilder& b, const Ast& a, Doc sep, std::span<const T> xs) {
  if (xs.empty()) return b.empty();
  Doc out = pp(b, a, xs.front());
  for (const T& x : xs.subspan(1)) out = b.above(out, b.above(sep, pp(b, a, x)));
  return out;
}

// A block: "{", the elements' documents two blanks further in, "}".
template <Printable T>
Doc ppBody(DocBuilder& b, const Ast& a, std::span<const T> xs) {
  Doc items = b.empty();
  for (const T& x : xs) items = b.above(items, pp(b, a, x));
  return b.above(b.textRef("{"), b.above(b.indent(2, items), b.textRef("}")));
}

// One comment line: "// " and s (copied).
Doc comment(DocBuilder& b, std::string_view s);
// A section title: a rule line of 75 "-", the title as a comment, the rule line, an empty line.
Doc heading(DocBuilder& b, std::string_view title);

}  // namespace corvane
