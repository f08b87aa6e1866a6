#pragma once
// The layout document: an immutable list of lines built from one-line texts by placing documents
// side by side (`beside`), one above the other (`above`) and indented (`indent`), and rendered into
// one text with line feeds between the lines.
//
// Every document has exactly one layout: nothing is filled or wrapped, and the page width given to
// `renderDoc` never changes the text. Documents are nodes of one arena, `DocBuilder`, referred to by
// 32-bit handles, so building the document of a 100 MB program costs a few vector pushes per text
// and no heap string per line; rendering walks the nodes with an explicit stack into one output
// buffer, so any nesting depth is fine. A printer that writes whole lines can put them straight
// into the builder, where a run of lines costs one node (`openLine`, `put`, `closeLine`).
//
// Node 0 is the document with no lines, and every operation folds it away as the unit it is, so a
// node other than 0 always has at least one line. A handle may be used at any number of places.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane {

// A handle to a document of one DocBuilder. The default value is the document with no lines.
struct Doc {
  std::uint32_t node = 0;
};

class DocBuilder {
 public:
  DocBuilder();
  ~DocBuilder();
  DocBuilder(const DocBuilder&) = delete;
  DocBuilder& operator=(const DocBuilder&) = delete;

  // The document of one line: s, character for character. `text` copies s into the builder;
  // `textRef` refers to bytes that the caller keeps alive and unchanged until rendering is done.
  Doc text(std::string_view s);
  Doc textRef(std::string_view s);
  Doc empty() const { return Doc{}; }
  // r continuing the last line of l; r's later lines start in the column where its first one did.
  Doc beside(Doc l, Doc r);
  // beside of l, m and r in one node: the same lines as beside(beside(l, m), r).
  Doc beside(Doc l, Doc m, Doc r);
  // The lines of u, then the lines of l.
  Doc above(Doc u, Doc l);
  // l, one blank, r.
  Doc besideSpaced(Doc l, Doc r);
  // "(", d, ")".
  Doc parenthesized(Doc d);
  // Every line of d with n blanks in front (a count below 0 counts as 0).
  Doc indent(int n, Doc d);
  bool isEmpty(Doc d) const { return d.node == 0; }

  // Appends the rendered text of d to out: its lines joined by single line feeds, no line feed
  // after the last one. The page width changes nothing.
  void render(Doc d, int pageWidth, std::string& out) const;

  // The number of nodes made so far, node 0 included, and room for that many before growing.
  std::size_t nodeCount() const;
  void reserve(std::size_t nodes);

  // Whole lines written straight into the builder, for a printer that knows its layout line by
  // line. `openLine(n)` starts a line with n blanks in front, `put` appends characters to the open
  // line (copying them), `closeLine` ends it, and `takeLines` closes an open line and gives the
  // document of the lines closed since the last take, `empty` if there are none: each line's text
  // indented by its blanks, stacked with `above`, in order. The lines lie back to back in the
  // builder and a run of them is one node, so such a document costs about eight bytes per line
  // beyond its characters and renders with one copy per line. Characters put while no line is
  // open are dropped.
  void openLine(std::uint32_t blanks = 0);
  void put(std::string_view s) {
    if (static_cast<std::size_t>(lineEnd_ - lineAt_) < s.size()) moreLineRoom(s.size());
    if (!s.empty()) std::memcpy(lineAt_, s.data(), s.size());
    lineAt_ += s.size();
  }
  void put(char c) {
    if (lineAt_ == lineEnd_) moreLineRoom(1);
    *lineAt_++ = c;
  }
  void closeLine();
  Doc takeLines();

  struct Impl;

 private:
  void moreLineRoom(std::size_t n);

  Impl* impl_;
  // The free room of the line store.
  char* lineAt_ = nullptr;
  char* lineEnd_ = nullptr;
};

// vlist: the documents stacked with `above`, in order; `empty` for none.
template <class Range>
Doc vlist(DocBuilder& b, const Range& docs) {
  Doc result = b.empty();
  for (Doc d : docs) result = b.above(result, d);
  return result;
}
inline Doc vlist(DocBuilder& b, std::initializer_list<Doc> docs) {
  Doc result = b.empty();
  for (Doc d : docs) result = b.above(result, d);
  return result;
}

// renderDoc: the text of d at the given page width.
std::string renderDoc(const DocBuilder& b, Doc d, int pageWidth);

}  // namespace corvane
