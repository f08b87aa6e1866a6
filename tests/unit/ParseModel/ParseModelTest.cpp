/*
 * Runs small parsers over short inputs and compares two texts with the expected ones: the outcome
 * (consumed or empty, success or failure, value, next position) and the error report. Character
 * parsers go through runChars, which formats the result with outcomeOf and the text overloads, and
 * expectOutcome then compares both parts. Tests that need more than these two texts build a parse
 * context themselves and look at raw messages, thrown exceptions or the number of nodes in the
 * message pool. Parsers over lists of items have their own input builder and report lambda. An
 * error is turned into a report through the same context that produced it, since its messages live
 * in that context's pool.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParseModel/CharParsers.h"
#include "ParseModel/ItemParsers.h"

namespace corvane {
namespace {

// The text overloads give outcomeOf one spelling for each value type the tests produce. This one
// must exist beside the int overload: without it a char would be promoted to int, and 'a' would
// print as 97.
std::string text(char c) { return std::string(1, c); }
std::string text(std::string_view s) { return std::string(s); }
std::string text(int v) { return std::to_string(v); }
// Makes a parser without a useful value visible in the outcome, as in "eok () @1:1".
std::string text(Unit) { return "()"; }
// Joins the characters with no separator, so {'a', 'a'} gives "aa". An empty vector gives an empty
// text, which is why some expected outcomes have two blanks, as in "eok  @1:1".
std::string text(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }
// The ';' after each element keeps the borders visible: {"ab", "c"} gives "ab;c;", which differs
// from {"a", "bc"}.
std::string text(const std::vector<std::string_view>& v) {
  std::string out;
  for (std::string_view x : v) out += std::string(x) + ";";
  return out;
}
// The words keep an absent value apart from a present one, so optionMaybe can be checked for both
// results.
std::string text(const std::optional<char>& v) { return v ? "Just " + text(*v) : "Nothing"; }
// Shows line and column; the first member of CharPos is left out, so outcomes compare positions by
// these two numbers.
std::string text(const CharPos& p) { return std::to_string(p.line) + ":" + std::to_string(p.column); }
// Handles pairs only, so a seq of three steps has no text here. The two parts are joined without a
// separator: ('z', 'y') gives "zy". The overloads for char and the standard types must stay above
// this template, because argument-dependent lookup would not find them later.
template <class A, class B>
std::string text(const std::tuple<A, B>& t) { return text(std::get<0>(t)) + text(std::get<1>(t)); }

// One outcome, written as "<cok|eok|cerr|eerr> [value] @line:column" and the error report (which
// shows the error's own position).
struct Outcome {
  std::string outcome;
  std::string report;
};

// On success with input consumed this gives, for example, "cok a @1:2"; on failure it stops after
// "err" and reads neither value nor next. The template still names text(r.value), so a value type
// needs an overload even where a test expects nothing but failure.
template <class R>
std::string outcomeOf(const R& r) {
  return std::string(r.consumed ? "c" : "e") + (r.ok ? "ok " + text(r.value) + " @" + text(r.next) : "err");
}

// Runs p in the exact context, and in the context without messages, which must give the same
// outcome.
template <class Pp>
Outcome runChars(const Pp& p, std::string_view input, std::string name = "t") {
  // This context has to live until the report has been made, because r.err refers to messages kept
  // by c.
  CharParse c(CharInput(name, input));
  auto r = p(c, c.input.start());
  Outcome o{outcomeOf(r), showParseError(toParseError(c, r.err))};
  // A fresh context starts again from the same input. No report is asked of it, so just the
  // outcome text is compared. A mismatch is recorded without stopping, and the caller still gets
  // the outcome of the first run.
  CharParseFast f(CharInput(name, input));
  EXPECT_EQ(outcomeOf(p(f, f.input.start())), o.outcome) << "without messages";
  return o;
}

// Both checks are non-fatal, so one run shows a wrong outcome and a wrong report together.
void expectOutcome(const Outcome& o, const std::string& outcome, const std::string& report) {
  EXPECT_EQ(o.outcome, outcome);
  EXPECT_EQ(o.report, report);
}

TEST(CharTests, ReportWhatTheyMetAndTheirLabels) {
  struct Case {
    std::string input;
    std::string outcome, report;
  };
  // The parameter is generic because parsers built from different functions have different types.
  // The trace names the input, since a failure inside the loop would otherwise not tell which case
  // it belongs to.
  auto check = [](const auto& p, const std::vector<Case>& cases) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.input);
      expectOutcome(runChars(p, k.input), k.outcome, k.report);
    }
  };
  // A success with nothing left to explain reports "unknown parse error" at the position after the
  // character. In failures the character met is quoted and escaped: the line feed appears as \n
  // and byte 0xe9 by its decimal code, 233.
  check(char_('a'), {
      {"ab", "cok a @1:2", "\"t\" (line 1, column 2):unknown parse error"},
      {"b", "eerr", "\"t\" (line 1, column 1):\nunexpected \"b\"\nexpecting \"a\""},
      {"", "eerr", "\"t\" (line 1, column 1):\nunexpected end of input\nexpecting \"a\""},
      {"\n", "eerr", "\"t\" (line 1, column 1):\nunexpected \"\\n\"\nexpecting \"a\""},
      {"\xe9", "eerr", "\"t\" (line 1, column 1):\nunexpected \"\\233\"\nexpecting \"a\""},
  });
  check(char_('"'), {{"x", "eerr", "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"\\\"\""}});
  // A bare predicate carries no label, so the report has an "unexpected" line and no "expecting"
  // line. The same holds for oneOf, noneOf and anyChar below.
  check(satisfyChar([](unsigned char c) { return c == 'q'; }),
        {{"\"", "eerr", "\"t\" (line 1, column 1):\nunexpected \"\\\"\""}});
  check(oneOf("xy"), {{"y", "cok y @1:2", "\"t\" (line 1, column 2):unknown parse error"},
                      {"z", "eerr", "\"t\" (line 1, column 1):\nunexpected \"z\""}});
  check(noneOf("xy"), {{"z", "cok z @1:2", "\"t\" (line 1, column 2):unknown parse error"},
                       {"x", "eerr", "\"t\" (line 1, column 1):\nunexpected \"x\""}});
  // The tab at column 1 moves the next position to column 9, not 2.
  check(anyChar(), {{"\t", "cok \t @1:9", "\"t\" (line 1, column 9):unknown parse error"},
                    {"", "eerr", "\"t\" (line 1, column 1):\nunexpected end of input"}});
  // Byte 0xa0 counts as a space while 0x85, decimal 133, does not.
  check(space(), {{"\xa0", "cok \xa0 @1:2", "\"t\" (line 1, column 2):unknown parse error"},
                  {"\x85", "eerr", "\"t\" (line 1, column 1):\nunexpected \"\\133\"\nexpecting space"}});
  check(letter(), {{"1", "eerr", "\"t\" (line 1, column 1):\nunexpected \"1\"\nexpecting letter"}});
  check(digit(), {{"a", "eerr", "\"t\" (line 1, column 1):\nunexpected \"a\"\nexpecting digit"}});
  check(alphaNum(), {{"_", "eerr", "\"t\" (line 1, column 1):\nunexpected \"_\"\nexpecting letter or digit"}});
}

TEST(CharClasses, AreTheFixedSetsOfCodes) {
  std::string letters, alphaNums, spaces;
  int digits = 0;
  // The counter is an int because an unsigned char could never reach 256 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c) {
    auto u = static_cast<unsigned char>(c);
    if (isLetterChar(u)) letters += static_cast<char>(c);
    if (isAlphaNumChar(u)) alphaNums += static_cast<char>(c);
    if (isSpaceChar(u)) spaces += static_cast<char>(c);
    digits += isDigitChar(u) ? 1 : 0;
  }
  // The count is made of 52 ASCII letters, the 62 codes from 192 to 255 without 215 and 247, and
  // the three codes 170, 181 and 186: 52 + 62 + 3 = 117.
  EXPECT_EQ(letters.size(), 117u);
  // Adds to the 117 letters the 10 digits and the six codes 178, 179, 185, 188, 189 and 190, which
  // are neither letters nor counted as digits: 117 + 10 + 6 = 133.
  EXPECT_EQ(alphaNums.size(), 133u);
  EXPECT_EQ(digits, 10);
  // The loop visits codes in ascending order, so the expected text must list them that way too.
  EXPECT_EQ(spaces, "\t\n\v\f\r \xa0");
  for (unsigned char c : {215, 247, 178, 179, 185, 188, 189, 190, 160, 95}) EXPECT_FALSE(isLetterChar(c)) << int(c);
  for (unsigned char c : {170, 181, 186, 192, 214, 216, 246, 248, 255}) EXPECT_TRUE(isLetterChar(c)) << int(c);
  for (unsigned char c : {178, 179, 185, 188, 189, 190}) EXPECT_TRUE(isAlphaNumChar(c)) << int(c);
}

TEST(StringTest, CommitsAfterItsFirstCharacterAndReportsWhereItBegan) {
  const auto slashes = string_("//");
  expectOutcome(runChars(slashes, "//x"), "cok // @1:3", "\"t\" (line 1, column 3):unknown parse error");
  // The first '/' matches, so the failure counts as consumed. The report names the 'x' that stands
  // in column 2 but gives column 1, where the text began.
  expectOutcome(runChars(slashes, "/x"), "cerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"//\"");
  // attempt changes the consumed failure into an empty one and leaves the report as it was.
  expectOutcome(runChars(attempt(slashes), "/x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"//\"");
  expectOutcome(runChars(slashes, "x"), "eerr", "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"//\"");
  expectOutcome(runChars(slashes, "/"), "cerr",
                "\"t\" (line 1, column 1):\nunexpected end of input\nexpecting \"//\"");
  // An empty text matches anywhere without consuming, even before other input.
  expectOutcome(runChars(string_(""), "x"), "eok  @1:1", "\"t\" (line 1, column 1):unknown parse error");
  // The position is advanced over every character of the text.
  expectOutcome(runChars(string_("a\tb\nc"), "a\tb\nc"), "cok a\tb\nc @2:2", "\"t\" (line 2, column 2):unknown parse error");
}

TEST(EndOfInput, ReportsTheCharacterLeftByItsCharacterForm) {
  struct Case {
    std::string input, outcome, report;
  };
  // Here the character left over appears in single quotes, so the escaping is the reverse of the
  // double-quoted form: ' gets a backslash and " does not. Byte 0xc8 is shown as decimal 200, and
  // code 14 by its name SO.
  const std::vector<Case> cases = {
      {"", "eok () @1:1", "\"t\" (line 1, column 1):\nunexpected end of input\nexpecting end of input"},
      {"#", "eerr", "\"t\" (line 1, column 1):\nunexpected '#'\nexpecting end of input"},
      {"\t", "eerr", "\"t\" (line 1, column 1):\nunexpected '\\t'\nexpecting end of input"},
      {"\xc8", "eerr", "\"t\" (line 1, column 1):\nunexpected '\\200'\nexpecting end of input"},
      {"'", "eerr", "\"t\" (line 1, column 1):\nunexpected '\\''\nexpecting end of input"},
      {"\"", "eerr", "\"t\" (line 1, column 1):\nunexpected '\"'\nexpecting end of input"},
      {"\\", "eerr", "\"t\" (line 1, column 1):\nunexpected '\\\\'\nexpecting end of input"},
      {"\x0e", "eerr", "\"t\" (line 1, column 1):\nunexpected '\\SO'\nexpecting end of input"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.input);
    expectOutcome(runChars(endOfInput(), k.input), k.outcome, k.report);
  }
  // The error of the successful check holds its two messages in this order.
  CharParse c(CharInput("t", ""));
  // Raw messages are read here because the report puts the "unexpected" part first and so hides
  // the order in which they were stored.
  auto r = endOfInput()(c, c.input.start());
  ParseError e = toParseError(c, r.err);
  // Fatal on purpose: the lines below index the vector and must not run if it is shorter.
  ASSERT_EQ(e.messages.size(), 2u);
  EXPECT_EQ(e.messages[0].kind, MessageKind::Expecting);
  EXPECT_EQ(e.messages[0].text, "end of input");
  EXPECT_EQ(e.messages[1].kind, MessageKind::SystemUnexpected);
  EXPECT_EQ(e.messages[1].text, "");
}

TEST(Choice, CommitsOnceAnAlternativeHasConsumed) {
  // string_("ab") consumes the 'a' before it fails on 'c', so the second alternative is not tried
  // and "ac" is missing from the expectations.
  expectOutcome(runChars(orElse(string_("ab"), string_("ac")), "ac"), "cerr",
                "\"t\" (line 1, column 1):\nunexpected \"c\"\nexpecting \"ab\"");
  expectOutcome(runChars(orElse(attempt(string_("ab")), string_("ac")), "ac"), "cok ac @1:3",
                "\"t\" (line 1, column 3):unknown parse error");
  // Errors of empty alternatives are merged in order of trial.
  expectOutcome(runChars(orElse(char_('a'), orElse(char_('b'), space())), "x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"a\", \"b\" or space");
  expectOutcome(runChars(choice(char_('a'), char_('b'), char_('c')), "d"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"d\"\nexpecting \"a\", \"b\" or \"c\"");
  expectOutcome(runChars(choice(char_('a'), char_('b')), "b"), "cok b @1:2", "\"t\" (line 1, column 2):unknown parse error");
  // choiceOf takes a vector, so its alternatives share one type, which decltype takes from a
  // sample parser.
  std::vector<decltype(attempt(string_("")))> ops;
  // The longer "<=" must come before "<"; otherwise "<" would succeed first on the input "<=". On
  // "<x" the first parser takes '<' and fails, attempt makes that an empty failure, and "<" is
  // then tried from the start.
  for (std::string_view op : {"<=", "<", "="}) ops.push_back(attempt(string_(op)));
  expectOutcome(runChars(choiceOf(ops), "<x"), "cok < @1:2", "\"t\" (line 1, column 2):unknown parse error");
  expectOutcome(runChars(choiceOf(ops), "x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"<=\", \"<\" or \"=\"");
  // With no alternatives the result is an empty failure without messages.
  expectOutcome(runChars(choiceOf(std::vector<decltype(ops)::value_type>{}), "x"), "eerr",
                "\"t\" (line 1, column 1):unknown parse error");
  // An empty success of the second alternative keeps the first one's messages.
  expectOutcome(runChars(orElse(char_('a'), pure('z')), "x"), "eok z @1:1",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"a\"");
}

TEST(Labels, RelabelEmptyOutcomesOnly) {
  // An empty failure: the expectations are replaced.
  expectOutcome(runChars(labelled(orElse(char_('a'), char_('b')), "ab"), "x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting ab");
  // A consumed failure keeps its expectations.
  expectOutcome(runChars(labelled(string_("ab"), "word"), "ax"), "cerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"ab\"");
  // An empty success with messages is relabelled; with an unknown error it is not.
  expectOutcome(runChars(labelled(option('z', char_('a')), "opt"), "x"), "eok z @1:1",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting opt");
  // pure leaves no messages behind, so there is nothing for the label to replace and it does not
  // appear.
  expectOutcome(runChars(labelled(pure('z'), "opt"), "x"), "eok z @1:1", "\"t\" (line 1, column 1):unknown parse error");
  // A consumed success is unchanged.
  expectOutcome(runChars(labelled(many(char_('a')), "as"), "ab"), "cok a @1:2",
                "\"t\" (line 1, column 2):\nunexpected \"b\"\nexpecting \"a\"");
  // The label goes in front of the other messages.
  CharParse c(CharInput("t", "x"));
  // The second message holds "x" with its quotes already in the text, whereas the label is stored
  // bare.
  auto r = labelled(char_('a'), "L")(c, c.input.start());
  ParseError e = toParseError(c, r.err);
  ASSERT_EQ(e.messages.size(), 2u);
  EXPECT_EQ(e.messages[0].text, "L");
  EXPECT_EQ(e.messages[1].text, "\"x\"");
}

TEST(Sequencing, FollowsTheOutcomeTable) {
  // empty success e1, then empty success e2: e1 is dropped.
  expectOutcome(runChars(seq(option('z', char_('a')), option('y', char_('b'))), "x"), "eok zy @1:1",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"b\"");
  // empty success e1, then empty failure e2: merged.
  expectOutcome(runChars(seq(option('z', char_('a')), char_('b')), "x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"a\" or \"b\"");
  // consumed success, then empty failure: a consumed failure with both errors.
  expectOutcome(runChars(seq(many(char_('a')), char_('b')), "aax"), "cerr",
                "\"t\" (line 1, column 3):\nunexpected \"x\"\nexpecting \"a\" or \"b\"");
  // consumed success e1, then empty success e2: consumed, e1 dropped.
  expectOutcome(runChars(seq(many(char_('a')), option('y', char_('b'))), "ax"), "cok ay @1:2",
                "\"t\" (line 1, column 2):\nunexpected \"x\"\nexpecting \"b\"");
  // a failing first step ends the sequence.
  expectOutcome(runChars(seq(char_('a'), char_('b')), "x"), "eerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"a\"");
  // The first step fails after consuming 'a', so the whole sequence is a consumed failure and the
  // second step adds no expectation.
  expectOutcome(runChars(seq(string_("ab"), char_('b')), "ax"), "cerr",
                "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting \"ab\"");
  // then, bind, map and between.
  expectOutcome(runChars(then(char_('a'), char_('b')), "ab"), "cok b @1:3", "\"t\" (line 1, column 3):unknown parse error");
  // The second parser is built from the first one's value: after 'q' it requires another 'q', so
  // "qq" passes and "qr" fails as consumed at column 2.
  expectOutcome(runChars(bind(anyChar(), [](char x) { return char_(x); }), "qq"), "cok q @1:3",
                "\"t\" (line 1, column 3):unknown parse error");
  expectOutcome(runChars(bind(anyChar(), [](char x) { return char_(x); }), "qr"), "cerr",
                "\"t\" (line 1, column 2):\nunexpected \"r\"\nexpecting \"q\"");
  expectOutcome(runChars(map(digit(), [](char d) { return d - '0'; }), "7"), "cok 7 @1:2",
                "\"t\" (line 1, column 2):unknown parse error");
  // The closing parser is the second argument and the content the third, although the content is
  // read between the two.
  expectOutcome(runChars(between(char_('('), char_(')'), letter()), "(a)"), "cok a @1:4",
                "\"t\" (line 1, column 4):unknown parse error");
  expectOutcome(runChars(between(char_('('), char_(')'), letter()), "(ab"), "cerr",
                "\"t\" (line 1, column 3):\nunexpected \"b\"\nexpecting \")\"");
}

TEST(Repetition, ManyCollectsAndKeepsTheFinalError) {
  // The failure that ends the repetition stays attached to the success, so a later report can
  // still say that another "a" was possible.
  expectOutcome(runChars(many(char_('a')), "aab"), "cok aa @1:3", "\"t\" (line 1, column 3):\nunexpected \"b\"\nexpecting \"a\"");
  expectOutcome(runChars(many(char_('a')), "b"), "eok  @1:1", "\"t\" (line 1, column 1):\nunexpected \"b\"\nexpecting \"a\"");
  // The second item consumes 'a' before failing, which fails the whole repetition instead of
  // ending it. Column 3 is where that second item began.
  expectOutcome(runChars(many(string_("ab")), "abax"), "cerr", "\"t\" (line 1, column 3):\nunexpected \"x\"\nexpecting \"ab\"");
  expectOutcome(runChars(many1(digit()), "12a"), "cok 12 @1:3", "\"t\" (line 1, column 3):\nunexpected \"a\"\nexpecting digit");
  expectOutcome(runChars(many1(digit()), "a"), "eerr", "\"t\" (line 1, column 1):\nunexpected \"a\"\nexpecting digit");
  expectOutcome(runChars(sepBy(letter(), char_(',')), "a,b;"), "cok ab @1:4",
                "\"t\" (line 1, column 4):\nunexpected \";\"\nexpecting \",\"");
  // An empty list is accepted as long as the first item fails without consuming.
  expectOutcome(runChars(sepBy(letter(), char_(',')), ";"), "eok  @1:1",
                "\"t\" (line 1, column 1):\nunexpected \";\"\nexpecting letter");
  // After a separator an item is required.
  expectOutcome(runChars(sepBy(letter(), char_(',')), "a,;"), "cerr",
                "\"t\" (line 1, column 3):\nunexpected \";\"\nexpecting letter");
  expectOutcome(runChars(optionMaybe(char_('a')), "a"), "cok Just a @1:2", "\"t\" (line 1, column 2):unknown parse error");
  expectOutcome(runChars(optionMaybe(char_('a')), "b"), "eok Nothing @1:1",
                "\"t\" (line 1, column 1):\nunexpected \"b\"\nexpecting \"a\"");
  // The default replaces an empty failure only. Here 'a' has been consumed, so "d" is not
  // returned.
  expectOutcome(runChars(option(std::string_view("d"), string_("ab")), "ac"), "cerr", "\"t\" (line 1, column 1):\nunexpected \"c\"\nexpecting \"ab\"");
}

TEST(Repetition, RefusesAParserThatSucceedsWithoutConsuming) {
  CharParse c(CharInput("t", "x"));
  // An item that succeeds without moving would repeat at the same position for ever, hence the
  // exception.
  EXPECT_THROW(many(pure('a'))(c, c.input.start()), RepeatedEmptySuccess);
  // The start position lies just behind the 'x', so option finds no input and returns its default
  // without consuming.
  EXPECT_THROW(many1(option('a', char_('x')))(c, CharPos{1, 1, 2}), RepeatedEmptySuccess);
  CharParse d(CharInput("t", "5"));
  // For a chain it is the operator that must consume. After '5' the pure operator succeeds on
  // nothing and is refused. The unary + turns the lambda into a plain function pointer.
  EXPECT_THROW(chainr1(digit(), pure(+[](char a, char) { return a; }))(d, d.input.start()), RepeatedEmptySuccess);
}

TEST(Repetition, LongListsRunInConstantStack) {
  std::string input(5'000'000, 'a');
  // The list is mapped to its size so that the outcome text stays short instead of holding five
  // million characters.
  expectOutcome(runChars(map(many(char_('a')), [](const std::vector<char>& v) { return static_cast<int>(v.size()); }), input),
                "cok 5000000 @1:5000001", "\"t\" (line 1, column 5000001):\nunexpected end of input\nexpecting \"a\"");
}

// Operands are digits; "-" gives a subtraction, so the association shows in the value.
auto minusChain() {
  auto operand = map(digit(), [](char d) { return d - '0'; });
  // The operator parser returns a function as its value, which chainr1 applies to the operands on
  // both sides.
  auto minus = map(char_('-'), [](char) { return [](int a, int b) { return a - b; }; });
  return chainr1(operand, minus);
}

TEST(OperatorChain, AssociatesToTheRightAndCommitsAfterAnOperator) {
  // Grouping to the right gives 8 - (4 - 2) = 6; grouping to the left would give 2.
  expectOutcome(runChars(minusChain(), "8-4-2"), "cok 6 @1:6",
                "\"t\" (line 1, column 6):\nunexpected end of input\nexpecting \"-\"");
  expectOutcome(runChars(minusChain(), "7x"), "cok 7 @1:2", "\"t\" (line 1, column 2):\nunexpected \"x\"\nexpecting \"-\"");
  expectOutcome(runChars(minusChain(), "x"), "eerr", "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting digit");
  // Once an operator has been read an operand must follow, so the end of input here is a failure
  // and not the end of the chain.
  expectOutcome(runChars(minusChain(), "8-4-"), "cerr",
                "\"t\" (line 1, column 5):\nunexpected end of input\nexpecting digit");
  // The chain has 1,000,001 ones. From the right the value alternates 1, 0, 1, and an even number
  // of minus signs ends at 1; grouping to the left would give -999999. The length is 1 + 2 *
  // 1,000,000 = 2,000,001 characters, so the next column is 2000002.
  std::string longChain = "1";
  for (int i = 0; i < 1'000'000; ++i) longChain += "-1";
  expectOutcome(runChars(minusChain(), longChain), "cok 1 @1:2000002",
                "\"t\" (line 1, column 2000002):\nunexpected end of input\nexpecting \"-\"");
}

TEST(LookAhead, NotFollowedByAndPositions) {
  // The second argument makes the text for what was wrongly found. It is used when digit succeeds,
  // giving '5' in single quotes; when digit fails, its own messages are kept in the successful
  // result.
  auto notDigit = notFollowedBy(digit(), [](auto&, char ch) { return LazyText::itemText(static_cast<unsigned char>(ch)); });
  expectOutcome(runChars(notDigit, "a"), "eok () @1:1", "\"t\" (line 1, column 1):\nunexpected \"a\"\nexpecting digit");
  expectOutcome(runChars(notDigit, "5"), "eerr", "\"t\" (line 1, column 1):\nunexpected '5'");
  // A parser that fails after consuming input counts as not followed; its error moves to the start.
  auto notWord = notFollowedBy(string_("ab"), [](auto&, std::string_view) { return LazyText::literal("ab"); });
  // The next position stays at column 2, directly after 'x': the 'a' read by the look-ahead is not
  // consumed.
  expectOutcome(runChars(seq(char_('x'), notWord), "xac"), "cok x() @1:2",
                "\"t\" (line 1, column 2):\nunexpected \"c\"\nexpecting \"ab\"");
  // The position arrives as the value and equals the next position, because getPosition reads no
  // input.
  expectOutcome(runChars(then(many(char_('\n')), getPosition()), "\n\n"), "cok 3:1 @3:1",
                "\"t\" (line 3, column 1):unknown parse error");
  expectOutcome(runChars(failWith<int>("no good"), "x"), "eerr", "\"t\" (line 1, column 1):\nno good");
  expectOutcome(runChars(seq(char_('x'), failWith<int>("no good")), "x"), "cerr", "\"t\" (line 1, column 2):\nno good");
  expectOutcome(runChars(char_('a'), "b", "x.galaxy"), "eerr",
                "\"x.galaxy\" (line 1, column 1):\nunexpected \"b\"\nexpecting \"a\"");
}

TEST(Merging, KeepsTheFirstPosition) {
  CharParse c(CharInput("t", ""));
  Err<CharPos> a{CharPos{0, 1, 4}, c.pool.leaf(MessageKind::Plain, LazyText::literal("a"))};
  Err<CharPos> b{CharPos{0, 9, 9}, c.pool.leaf(MessageKind::Plain, LazyText::literal("b"))};
  EXPECT_EQ(showParseError(toParseError(c, c.merge(a, b))), "\"t\" (line 1, column 4):\na or b");
  EXPECT_EQ(showParseError(toParseError(c, c.merge(Err<CharPos>{CharPos{0, 2, 2}}, b))), "\"t\" (line 2, column 2):\nb");
}

// Items of a small test list: a text and its position.
struct TestItem {
  std::string text;
  int line, column;
};

// The first function appends an item's text, which is what follows "unexpected" in a report; the
// second supplies its source position. The tests keep the vector in a local that outlives the
// context.
ItemInput<TestItem> itemInput(const std::vector<TestItem>& items) {
  return ItemInput<TestItem>(
      "toks", items, [](std::string& out, const TestItem& t) { out += t.text; },
      [](const TestItem& t) { return SourcePos{"toks", t.line, t.column}; });
}

// token accepts an item when the function returns a value and rejects it on nullopt. No label is
// attached, so these failures have no "expecting" line.
auto itemIs(std::string want) {
  return token([want](const TestItem& t) { return t.text == want ? std::optional<std::string>(t.text) : std::nullopt; });
}

TEST(ItemTests, PositionIsThatOfTheNextItem) {
  const std::vector<TestItem> items = {{"a", 3, 5}, {"b", 4, 2}};
  auto report = [&](const auto& p) {
    // A position in an item list is an index, so parsing starts at 0u. The value is left out of
    // the result text, because types such as a three-part tuple have no text overload.
    ParseContext<ItemInput<TestItem>> c(itemInput(items));
    auto r = p(c, 0u);
    return std::string(r.consumed ? "c" : "e") + (r.ok ? "ok " : "err ") + showParseError(toParseError(c, r.err));
  };
  // Before the first item: line 1, column 1, wherever that item stands.
  EXPECT_EQ(report(itemIs("x")), "eerr \"toks\" (line 1, column 1):\nunexpected a");
  // After an item: the position of the next one.
  EXPECT_EQ(report(then(itemIs("a"), itemIs("x"))), "cerr \"toks\" (line 4, column 2):\nunexpected b");
  // After the last item: its own position, and the end of the input.
  EXPECT_EQ(report(seq(itemIs("a"), itemIs("b"), itemIs("x"))), "cerr \"toks\" (line 4, column 2):\nunexpected end of input");
  EXPECT_EQ(report(then(itemIs("a"), itemIs("b"))), "cok \"toks\" (line 4, column 2):unknown parse error");
  auto eofItems = labelled(notFollowedByItem(anyItem()), "end of file");
  // The end check itself fails empty and so takes its label; the item read before it makes the
  // whole result a consumed failure.
  EXPECT_EQ(report(then(itemIs("a"), eofItems)), "cerr \"toks\" (line 4, column 2):\nunexpected b\nexpecting end of file");
  EXPECT_EQ(report(then(many(anyItem()), eofItems)),
            "cok \"toks\" (line 4, column 2):\nunexpected end of input\nexpecting end of file");
  // An empty list.
  const std::vector<TestItem> none;
  ParseContext<ItemInput<TestItem>> c(itemInput(none));
  auto r = itemIs("a")(c, 0u);
  EXPECT_EQ(showParseError(toParseError(c, r.err)), "\"toks\" (line 1, column 1):\nunexpected end of input");
}

TEST(MessagePool, CutReleasesTheMessagesOfFinishedItems) {
  std::string input;
  for (int i = 0; i < 10000; ++i) input += "ab ";
  // Each item merges and relabels messages; none of them survives the item.
  auto item = labelled(seq(orElse(string_("x"), string_("ab")), orElse(char_('y'), char_(' '))), "item");
  CharParse c(CharInput("t", input));
  auto r = manyCut(item)(c, c.input.start());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value.size(), 10000u);
  // The bound is loose so that small changes in node use do not matter, yet a single node kept per
  // item would give 10,000 and fail.
  EXPECT_LT(c.pool.nodeCount(), 50u);
  // The final error must survive the releases. The column follows from 10,000 items of three
  // characters: 30,000 + 1.
  EXPECT_EQ(showParseError(toParseError(c, r.err)), "\"t\" (line 1, column 30001):\nunexpected end of input\nexpecting item");

  // Under an attempt nothing is released (its items may be read again).
  CharParse d(CharInput("t", input));
  auto q = attempt(manyCut(item))(d, d.input.start());
  ASSERT_TRUE(q.ok);
  EXPECT_GT(d.pool.nodeCount(), 10000u);
}

TEST(MessagePool, ReportsSharedListsOfAnySizeExactly) {
  // Joining a list with itself thirty times shares every node: the expansion would hold 2^30
  // copies, the report is the one of the distinct messages.
  CharParse c(CharInput("t", "xy"));
  // unexpectedItem gives the system message with the character in double quotes, while itemText,
  // used further down, gives single quotes.
  MsgRef m = c.pool.join(c.pool.unexpectedItem('x'), c.pool.leaf(MessageKind::Expecting, LazyText::literal("a")));
  m = c.pool.join(m, c.pool.leaf(MessageKind::Expecting, LazyText::quotedChar('b')));
  for (int i = 0; i < 30; ++i) m = c.pool.join(m, m);
  MsgRef withPlain = c.pool.join(m, c.pool.leaf(MessageKind::Plain, LazyText::literal("p")));
  EXPECT_EQ(showParseError(toParseError(c, Err<CharPos>{CharPos{}, withPlain})),
            "\"t\" (line 1, column 1):\nunexpected \"x\"\nexpecting a or \"b\"\np");
  // The added Unexpected message hides the system one about 'x', and relabelling replaces both
  // expectations, a and "b", by the single L, even though the list is shared many times over.
  MsgRef relabelled = c.pool.relabel(c.pool.join(m, c.pool.leaf(MessageKind::Unexpected, LazyText::itemText('y'))),
                                     LazyText::literal("L"));
  EXPECT_EQ(showParseError(toParseError(c, Err<CharPos>{CharPos{}, relabelled})),
            "\"t\" (line 1, column 1):\nunexpected 'y'\nexpecting L");
}

}  // namespace
}  // namespace corvane
