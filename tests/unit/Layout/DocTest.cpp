/*
 * Checks the layout builder by composing small documents and comparing the rendered text character
 * by character. A `DocBuilder` creates the documents, and the `Doc` values are handles that stay
 * usable for further composition and repeated rendering with that builder. Documents come either
 * from texts joined with operations such as `beside`, `above` and `indent`, or from lines written
 * directly and collected with `takeLines`. Later tests turn to the lifetime of texts, to large
 * amounts of text, and to nesting too deep for recursion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Layout/Doc.h"

namespace corvane {
namespace {

using Build = std::function<Doc(DocBuilder&)>;

// A case stores a function instead of a finished document, because a document belongs to the
// builder it was made with and each case gets a new one.
struct Case {
  const char* name;
  Build build;
  std::string rendered;
};

std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Each case builds a document and gives its rendered text; the lines are joined by line feeds.
const std::vector<Case>& cases() {
  // Two distinctions run through the table. `empty()` has no lines and vanishes when composed,
  // while `text("")` is one empty line that counts. And a line feed inside a text does not start a
  // new line for the layout: `a\nb` is three columns wide, so what follows beside it on a second
  // line starts at column 3.
  static const std::vector<Case> table = {
      {"empty text renders as nothing", [](DocBuilder& b) { return b.text(""); }, ""},
      {"empty renders as nothing", [](DocBuilder& b) { return b.empty(); }, ""},
      {"line above an empty line",
       [](DocBuilder& b) { return b.above(b.text("a"), b.text("")); }, "a\n"},
      {"empty line above a line",
       [](DocBuilder& b) { return b.above(b.text(""), b.text("a")); }, "\na"},
      {"two empty lines", [](DocBuilder& b) { return b.above(b.text(""), b.text("")); }, "\n"},
      {"beside empty on the left", [](DocBuilder& b) { return b.beside(b.empty(), b.text("a")); }, "a"},
      {"beside empty on the right", [](DocBuilder& b) { return b.beside(b.text("a"), b.empty()); }, "a"},
      {"above empty on the left", [](DocBuilder& b) { return b.above(b.empty(), b.text("a")); }, "a"},
      {"above empty on the right", [](DocBuilder& b) { return b.above(b.text("a"), b.empty()); }, "a"},
      {"beside of one-liners", [](DocBuilder& b) { return b.beside(b.text("ab"), b.text("cd")); }, "abcd"},
      {"above of one-liners", [](DocBuilder& b) { return b.above(b.text("ab"), b.text("cd")); }, "ab\ncd"},
      {"beside with a two-line left",
       [](DocBuilder& b) { return b.beside(b.above(b.text("ab"), b.text("cde")), b.text("XY")); },
       "ab\ncdeXY"},
      {"beside with a two-line right",
       [](DocBuilder& b) { return b.beside(b.text("ab"), b.above(b.text("cd"), b.text("ef"))); },
       "abcd\n  ef"},
      {"beside of two two-liners",
       [](DocBuilder& b) {
         // Only the last line on the left meets the first on the right. `cde` is three wide, so
         // `XY` follows it directly and `Z` is moved to column 3.
         return b.beside(b.above(b.text("ab"), b.text("cde")), b.above(b.text("XY"), b.text("Z")));
       },
       "ab\ncdeXY\n   Z"},
      {"indentation of the left's last line counts",
       [](DocBuilder& b) { return b.beside(b.indent(2, b.text("ab")), b.above(b.text("c"), b.text("d"))); },
       "  abc\n    d"},
      {"indented right operand",
       [](DocBuilder& b) { return b.beside(b.text("x"), b.indent(2, b.above(b.text("a"), b.text("b")))); },
       "x  a\n   b"},
      {"embedded line feed is one column",
       [](DocBuilder& b) { return b.beside(b.text("a\nb"), b.above(b.text("c"), b.text("d"))); },
       "a\nbc\n   d"},
      {"beside is associative over multi-line operands",
       [](DocBuilder& b) {
         // Both groupings must give the same four lines. After the first join the last line is `
         // 3`, two columns wide with its blank, so the third operand continues it as ` 312` and
         // puts its own second line at column 2.
         Doc two = b.above(b.text("12"), b.text("3"));
         return b.above(b.beside(b.beside(two, two), two), b.beside(two, b.beside(two, two)));
       },
       "12\n312\n 312\n  3\n12\n312\n 312\n  3"},
      {"beside of three is beside twice",
       [](DocBuilder& b) {
         Doc two = b.above(b.text("c"), b.text("d"));
         // Covers `beside` with three operands, including `empty` in each position. The last row
         // is empty altogether, so it adds no line after `pq`.
         return vlist(b, {b.beside(b.text("ab"), two, b.above(b.text("e"), b.text("f"))),
                          b.beside(two, b.text("x"), two), b.beside(b.empty(), b.text("y"), b.empty()),
                          b.beside(b.text("p"), b.empty(), b.text("q")), b.beside(b.empty(), b.empty(), b.empty())});
       },
       "abc\n  de\n   f\nc\ndxc\n  d\ny\npq"},
      {"besideSpaced", [](DocBuilder& b) { return b.besideSpaced(b.text("a"), b.text("b")); }, "a b"},
      {"besideSpaced empty left", [](DocBuilder& b) { return b.besideSpaced(b.empty(), b.text("b")); }, " b"},
      {"besideSpaced empty right", [](DocBuilder& b) { return b.besideSpaced(b.text("a"), b.empty()); }, "a "},
      {"besideSpaced of empties is one blank",
       [](DocBuilder& b) { return b.above(b.besideSpaced(b.empty(), b.empty()), b.text("x")); }, " \nx"},
      {"besideSpaced with a two-line right",
       [](DocBuilder& b) { return b.besideSpaced(b.text("a"), b.above(b.text("b"), b.text("c"))); },
       "a b\n  c"},
      {"parenthesized empty", [](DocBuilder& b) { return b.parenthesized(b.empty()); }, "()"},
      {"parenthesized two lines",
       [](DocBuilder& b) { return b.parenthesized(b.above(b.text("a"), b.text("b"))); }, "(a\n b)"},
      {"indent of two lines",
       [](DocBuilder& b) { return b.indent(2, b.above(b.text("a"), b.text("b"))); }, "  a\n  b"},
      {"indent of an empty line keeps its blanks",
       [](DocBuilder& b) { return b.indent(2, b.text("")); }, "  "},
      {"indent of empty adds no line",
       [](DocBuilder& b) { return b.above(b.text("a"), b.above(b.indent(2, b.empty()), b.text("b"))); },
       "a\nb"},
      {"indent 0 and below change nothing",
       [](DocBuilder& b) { return b.above(b.indent(0, b.text("a")), b.indent(-3, b.text("b"))); }, "a\nb"},
      {"indentations add up",
       [](DocBuilder& b) {
         // The inner lines get 2 + 2 = 4 blanks. The last one has no characters, yet its blanks
         // are written.
         return b.indent(2, b.above(b.text("a"), b.indent(2, b.above(b.text("b"), b.text("")))));
       },
       "  a\n    b\n    "},
      {"vlist of none", [](DocBuilder& b) { return vlist(b, {}); }, ""},
      {"vlist of three", [](DocBuilder& b) { return vlist(b, {b.text("a"), b.text("b"), b.text("c")}); },
       "a\nb\nc"},
      {"vlist drops empty", [](DocBuilder& b) { return vlist(b, {b.text("a"), b.empty(), b.text("c")}); },
       "a\nc"},
      {"vlist keeps an empty line",
       [](DocBuilder& b) { return vlist(b, {b.text("a"), b.text(""), b.text("c")}); }, "a\n\nc"},
      {"trailing blanks stay", [](DocBuilder& b) { return b.above(b.text("a "), b.text("b  ")); }, "a \nb  "},
      {"characters are not interpreted",
       [](DocBuilder& b) { return b.beside(b.text(std::string("\t\0\r\xff", 4)), b.text("x")); },
       std::string("\t\0\r\xffx", 5)},
      {"one document at several places",
       [](DocBuilder& b) {
         // The column depends on where the document is placed, not on the document: `q` starts
         // after 2 blanks in the first use and after 3 beside `xyz`.
         Doc two = b.above(b.text("p"), b.text("q"));
         return b.above(b.indent(2, two), b.beside(b.text("xyz"), two));
       },
       "  p\n  q\nxyzp\n   q"},
      {"long lines are not broken",
       [](DocBuilder& b) {
         // Each row holds a line wider than the page of 120: 121 blanks, 130 blanks, 70 + 70
         // columns, and 2 + 119 columns. All must come out whole.
         Doc l70 = b.text(blanks(69) + "x");
         return vlist(b, {b.text(blanks(121)), b.above(b.text(blanks(130)), b.text("b")), b.beside(l70, l70),
                          b.indent(2, b.text(blanks(119)))});
       },
       blanks(121) + "\n" + blanks(130) + "\nb\n" + blanks(69) + "x" + blanks(69) + "x\n" + blanks(121)},
  };
  return table;
}

TEST(Doc, RendersEveryCaseAtAnyPageWidth) {
  for (const Case& c : cases()) {
    DocBuilder b;
    Doc d = c.build(b);
    // The same document is rendered four times, so rendering must not use it up. The result must
    // not depend on the width, even when that is zero or negative.
    for (int width : {120, 0, 1, -5}) {
      EXPECT_EQ(renderDoc(b, d, width), c.rendered) << c.name << " at width " << width;
    }
  }
}

TEST(Doc, RenderAppendsToTheBuffer) {
  DocBuilder b;
  std::string out = "head:";
  // `render` adds to the string it is given, so what the caller already wrote must stay in front.
  b.render(b.above(b.text("a"), b.text("b")), 120, out);
  EXPECT_EQ(out, "head:a\nb");
}

TEST(Doc, CopiedTextsOutliveTheirSourceAndKeepTheirPlace) {
  DocBuilder b;
  std::vector<Doc> docs;
  std::string expected;
  std::string scratch;
  // Enough texts, small and large, to fill many chunks of the copy store.
  for (int i = 0; i < 3000; ++i) {
    // Every 50th text has 20000 characters and the others 0 to 12. The empty ones still make a
    // line of their own, which is why a line feed is expected before each text but the first.
    scratch.assign(i % 50 == 0 ? 20000 : static_cast<std::size_t>(i % 13), static_cast<char>('a' + i % 26));
    docs.push_back(b.text(scratch));
    if (i) expected += '\n';
    expected += scratch;
  }
  // Overwrites the source after the last call. Had `text` kept a view of it, number signs would
  // appear in the output.
  scratch.assign(scratch.size(), '#');
  EXPECT_EQ(renderDoc(b, vlist(b, docs), 120), expected);
}

TEST(Doc, BorrowedTextsAreReadAtRendering) {
  DocBuilder b;
  std::string source = "abc";
  // Unlike `text`, `textRef` makes no copy, so the source must stay alive and in place until
  // rendering. The edit below keeps the length, and only the character changes.
  Doc d = b.textRef(source);
  source[1] = 'X';
  EXPECT_EQ(renderDoc(b, d, 120), "aXc");
}

// Lines written straight into the builder are the document of their texts, each indented by its
// blanks, stacked with `above`; it composes like any other document.
TEST(Doc, WrittenLinesActAsStackedTexts) {
  struct LineCase {
    const char* name;
    std::function<Doc(DocBuilder&)> build;
    std::string rendered;
  };
  // Follows the order the writer expects: open a line with its blanks, put the characters, close
  // it, and at the end take all lines as one document. The bound name `blanks` hides the helper
  // function of that name.
  auto write = [](DocBuilder& b, std::initializer_list<std::pair<std::uint32_t, std::string_view>> lines) {
    for (auto [blanks, text] : lines) {
      b.openLine(blanks);
      b.put(text);
      b.closeLine();
    }
    return b.takeLines();
  };
  // In the case with `ab\ncd` on the left, the text counts as 5 columns because its line feed is
  // one of them. The written line with 2 blanks therefore starts its `y` after 5 + 2 = 7 blanks,
  // although only `cd` is visible before the first line.
  const LineCase cases[] = {
      {"nothing written is empty", [&](DocBuilder& b) { return b.above(b.text("a"), write(b, {})); }, "a"},
      {"an empty line stays", [&](DocBuilder& b) { return b.above(write(b, {{0, ""}}), b.text("a")); }, "\na"},
      {"blanks of an empty line are written", [&](DocBuilder& b) { return write(b, {{3, ""}}); }, "   "},
      {"indented lines", [&](DocBuilder& b) { return write(b, {{0, "{"}, {2, "x;"}, {4, "y"}, {0, "}"}}); },
       "{\n  x;\n    y\n}"},
      {"beside keeps later lines in the column of the first",
       [&](DocBuilder& b) { return b.beside(b.text("ab\ncd"), write(b, {{1, "x"}, {2, "y"}})); },
       "ab\ncd x\n       y"},
      {"the last line's width counts on the right",
       [&](DocBuilder& b) { return b.beside(write(b, {{0, "a"}, {2, "bc"}}), b.above(b.text("X"), b.text("Y"))); },
       "a\n  bcX\n    Y"},
      {"indent adds to the blanks",
       [&](DocBuilder& b) { return b.indent(2, write(b, {{0, "a"}, {1, ""}})); }, "  a\n   "},
      {"an open line is closed by the take",
       [&](DocBuilder& b) {
         // The line is left open on purpose: `takeLines` must include it without a `closeLine`.
         b.openLine(1);
         b.put("a");
         b.put('b');
         return b.takeLines();
       },
       " ab"},
      {"opening a line closes the open one",
       [&](DocBuilder& b) {
         b.openLine(0);
         b.put("a");
         b.openLine(0);
         b.put("b");
         return b.takeLines();
       },
       "a\nb"},
      {"characters put outside a line are dropped",
       [&](DocBuilder& b) {
         // No line is open here, nor at the `!` after the take, so neither may show up in this
         // document or the next.
         b.put("lost");
         Doc first = write(b, {{0, "a"}});
         b.put('!');
         return b.above(first, write(b, {{0, "b"}}));
       },
       "a\nb"},
      {"each take holds its own lines, which may stand several times",
       [&](DocBuilder& b) {
         // The second take must not disturb the first. The documents are used in the other order,
         // and one of them twice, so mixed-up line ranges would show.
         Doc first = write(b, {{0, "a"}, {0, "b"}});
         Doc second = write(b, {{0, "c"}});
         return vlist(b, {second, first, b.beside(b.text("-"), first)});
       },
       "c\na\nb\n-a\n b"},
  };
  for (const LineCase& c : cases) {
    DocBuilder b;
    EXPECT_EQ(renderDoc(b, c.build(b), 120), c.rendered) << c.name;
  }
}

// Lines of every size, written piece by piece, across many chunks of the line store; a line
// larger than any chunk moves along whole.
TEST(Doc, WrittenLinesAcrossChunks) {
  DocBuilder b;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::uint32_t blanks = static_cast<std::uint32_t>(i % 7);
    // Lines whose number is a multiple of 997 get 3 MiB, which makes 21 of them, and the others 0
    // to 40 characters. With a length of 0 nothing is put, and the line consists of its blanks
    // alone.
    std::size_t length = i % 997 == 0 ? std::size_t{3} << 20 : static_cast<std::size_t>(i % 41);
    b.openLine(blanks);
    if (i) expected += '\n';
    expected.append(blanks, ' ');
    // The loop advances by the size of each piece, which is at least 1, so it ends. Sizes vary
    // with `k` and `i`, so pieces break at changing places.
    for (std::size_t k = 0; k < length;) {
      std::size_t piece = std::min<std::size_t>(length - k, 1 + (k + static_cast<std::size_t>(i)) % 5000);
      // The letter depends on the line and the position, so a piece that was lost or moved changes
      // the text.
      std::string s(piece, static_cast<char>('a' + (i + k) % 26));
      // Pieces of one character go through the `char` overload, so both ways of putting are mixed
      // within one line.
      if (piece == 1)
        b.put(s[0]);
      else
        b.put(s);
      expected += s;
      k += piece;
    }
    b.closeLine();
  }
  EXPECT_EQ(renderDoc(b, b.takeLines(), 120), expected);
}

// Documents far deeper than any call stack: chains of a million operations either way round.
TEST(Doc, DeepDocumentsRenderWithoutRecursion) {
  constexpr int kItems = 1000000;
  DocBuilder b;
  Doc item = b.text("x");
  // Starting from `empty` adds neither a column nor a line, so each chain holds exactly `kItems`
  // items.
  Doc leftBeside = b.empty();
  Doc rightBeside = b.empty();
  Doc leftAbove = b.empty();
  Doc rightAbove = b.empty();
  for (int i = 0; i < kItems; ++i) {
    // Each operation is nested on both sides, since a renderer that handles one direction in a
    // loop could still recurse in the other.
    leftBeside = b.beside(leftBeside, item);
    rightBeside = b.beside(item, rightBeside);
    leftAbove = b.above(leftAbove, item);
    rightAbove = b.above(item, rightAbove);
  }
  std::string line(kItems, 'x');
  std::string column;
  for (int i = 0; i < kItems; ++i) column += i ? "\nx" : "x";
  EXPECT_EQ(renderDoc(b, leftBeside, 120), line);
  EXPECT_EQ(renderDoc(b, rightBeside, 120), line);
  EXPECT_EQ(renderDoc(b, leftAbove, 120), column);
  EXPECT_EQ(renderDoc(b, rightAbove, 120), column);
}

TEST(Doc, DeepIndentationAndStaircase) {
  constexpr int kDepth = 100000;
  DocBuilder b;
  Doc nested = b.text("x");
  for (int i = 0; i < kDepth; ++i) nested = b.indent(2, nested);
  // 100000 steps of 2 add up to 200000 blanks on the one line.
  EXPECT_EQ(renderDoc(b, nested, 120), blanks(2 * kDepth) + "x");

  // Each step sits beside the last line of the one before: line i starts after i blanks.
  Doc stairs = b.text("s");
  // Each turn wraps all earlier lines and moves them one column to the right. The empty text ends
  // the line of the new `s`; with `empty` instead, the stairs would continue on that same line.
  // After 1000 turns there are 1001 lines.
  for (int i = 0; i < 1000; ++i) stairs = b.beside(b.text("s"), b.above(b.text(""), stairs));
  std::string rendered = renderDoc(b, stairs, 120);
  std::string expected = "s";
  for (int i = 1; i <= 1000; ++i) expected.append("\n").append(blanks(i)).append("s");
  EXPECT_EQ(rendered, expected);
}

}  // namespace
}  // namespace corvane
