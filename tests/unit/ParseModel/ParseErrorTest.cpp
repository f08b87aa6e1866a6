#include <gtest/gtest.h>

#include "ParseModel/ParseError.h"

namespace corvane {
namespace {

using K = MessageKind;

struct ReportCase {
  std::string name;
  std::vector<ParseMessage> messages;
  std::string report;
};

TEST(ParseErrorReport, SortsCleansJoinsAndDropsRepeatedParts) {
  const std::vector<ReportCase> cases = {
      {"in.galaxy",
       {{K::SystemUnexpected, "x"}, {K::Expecting, "a"}, {K::SystemUnexpected, "y"}, {K::Expecting, "b"},
        {K::Expecting, "a"}, {K::Expecting, ""}},
       "\"in.galaxy\" (line 2, column 7):\nunexpected x\nexpecting a or b"},
      {"in.galaxy",
       {{K::SystemUnexpected, "x"}, {K::Expecting, "a"}, {K::SystemUnexpected, "y"}, {K::Expecting, "b"},
        {K::Expecting, "a"}, {K::Expecting, ""}, {K::Unexpected, "'#'"}},
       "\"in.galaxy\" (line 2, column 7):\nunexpected '#'\nexpecting a or b"},
      {"in.galaxy",
       {{K::SystemUnexpected, ""}, {K::Expecting, "c"}, {K::Expecting, "d"}, {K::Expecting, "e"}},
       "\"in.galaxy\" (line 2, column 7):\nunexpected end of input\nexpecting c, d or e"},
      {"in.galaxy", {}, "\"in.galaxy\" (line 2, column 7):unknown parse error"},
      // The plain part comes last whatever the order of adding; a plain text equal to the
      // expecting part's text is still shown (the words differ).
      {"in.galaxy", {{K::Plain, "m"}, {K::Expecting, "a"}, {K::Plain, "n"}, {K::Plain, "m"}},
       "\"in.galaxy\" (line 2, column 7):\nexpecting a\nm or n"},
      // An Unexpected message hides the system part even when its own text is empty.
      {"in.galaxy", {{K::SystemUnexpected, "x"}, {K::Unexpected, ""}}, "\"in.galaxy\" (line 2, column 7):"},
      // Only empty texts: the report ends after the colon.
      {"in.galaxy", {{K::Expecting, ""}, {K::Plain, ""}}, "\"in.galaxy\" (line 2, column 7):"},
      // A plain part equal to an earlier part is dropped.
      {"in.galaxy", {{K::SystemUnexpected, "q"}, {K::Plain, "unexpected q"}},
       "\"in.galaxy\" (line 2, column 7):\nunexpected q"},
      {"in.galaxy", {{K::Unexpected, "u"}, {K::Unexpected, "v"}, {K::Unexpected, "u"}},
       "\"in.galaxy\" (line 2, column 7):\nunexpected u or v"},
      {"a\"b\\c", {{K::Plain, "p"}}, "\"a\"b\\c\" (line 2, column 7):\np"},
  };
  for (const ReportCase& c : cases) {
    ParseError e{SourcePos{c.name, 2, 7}, c.messages};
    EXPECT_EQ(showParseError(e), c.report);
  }
  EXPECT_EQ(showParseError(ParseError{SourcePos{"", 1, 1}, {{K::Plain, "m"}}}), "(line 1, column 1):\nm");
}

TEST(SourcePosition, TextWithAndWithoutName) {
  EXPECT_EQ(showSourcePos(SourcePos{"x.galaxy", 1, 1}), "\"x.galaxy\" (line 1, column 1)");
  EXPECT_EQ(showSourcePos(SourcePos{"", 12, 345}), "(line 12, column 345)");
}

TEST(SourcePosition, AdvancesOverLineFeedsTabsAndOtherCharacters) {
  struct Step {
    int column;
    unsigned char c;
    int line, columnAfter;
  };
  const Step steps[] = {
      {1, '\t', 1, 9}, {5, '\t', 1, 9}, {8, '\t', 1, 9}, {9, '\t', 1, 17}, {10, '\t', 1, 17},
      {4, '\r', 1, 5}, {4, 'x', 1, 5}, {4, 200, 1, 5}, {4, '\n', 2, 1},
  };
  for (const Step& s : steps) {
    SourcePos p = advanceCharPos(SourcePos{"n", 1, s.column}, s.c);
    EXPECT_EQ(p.line, s.line) << s.column << " " << int(s.c);
    EXPECT_EQ(p.column, s.columnAfter) << s.column << " " << int(s.c);
    EXPECT_EQ(p.name, "n");
  }
}

}  // namespace
}  // namespace corvane
