/*
 * Compares the operator tables with lists written out here, so a change of order, level or
 * associativity shows up as a failure. The table of levels is checked first, then the flat lists,
 * whose order follows the levels, and last the two membership tests.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "Common/Operators.h"

namespace corvane {
namespace {

// The result holds views, not copies of the characters, so the texts behind the range must outlive
// it.
template <class Range>
std::vector<std::string_view> texts(const Range& r) {
  return std::vector<std::string_view>(r.begin(), r.end());
}

TEST(Operators, LevelsHoldTheirPairsInOrder) {
  std::vector<std::vector<std::pair<std::string_view, bool>>> expected = {
      {{"*", true}, {"/", true}, {"%", true}},
      {{"+", true}, {"-", true}},
      {{"<", true}, {">", true}, {">=", true}, {"<=", true}},
      {{"==", true}, {"!=", true}},
      {{"&&", true}},
      {{"||", true}},
      {{"=", false}},
  };
  // Sizes are asserted before indexing, because a shorter table would otherwise be read past its
  // end.
  ASSERT_EQ(binaryOperators.size(), expected.size());
  for (std::size_t l = 0; l < expected.size(); ++l) {
    ASSERT_EQ(binaryOperators[l].size(), expected[l].size()) << "level " << l + 1;
    for (std::size_t k = 0; k < expected[l].size(); ++k) {
      EXPECT_EQ(binaryOperators[l][k].text, expected[l][k].first);
      EXPECT_EQ(binaryOperators[l][k].leftAssociative, expected[l][k].second) << expected[l][k].first;
    }
  }
}

TEST(Operators, DerivedListsKeepLevelOrder) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(texts(unaryOperators), V({"!"}));
  EXPECT_EQ(texts(binaryOperatorStrings),
            V({"*", "/", "%", "+", "-", "<", ">", ">=", "<=", "==", "!=", "&&", "||", "="}));
  EXPECT_EQ(texts(operatorStrings),
            V({"*", "/", "%", "+", "-", "<", ">", ">=", "<=", "==", "!=", "&&", "||", "=", "!"}));
  // Two-character operators come first, and within each length the level order stays. Someone
  // trying them in turn thus meets `<=` before `<`.
  EXPECT_EQ(texts(operatorsLongestFirst),
            V({">=", "<=", "==", "!=", "&&", "||", "*", "/", "%", "+", "-", "<", ">", "=", "!"}));
}

TEST(Operators, MembershipTests) {
  struct Case {
    std::string_view text;
    bool binary;
    bool unary;
  };
  // Parts of operators do not count: `&` and `|` are rejected though `&&` and `||` exist, and so
  // is the empty text. `!` is unary only, while `!=` is binary only.
  for (const Case& c : std::vector<Case>{{"=", true, false},
                                         {"!", false, true},
                                         {"!=", true, false},
                                         {"%", true, false},
                                         {"&", false, false},
                                         {"|", false, false},
                                         {"^", false, false},
                                         {"++", false, false},
                                         {"+=", false, false},
                                         {"", false, false}}) {
    EXPECT_EQ(isBinaryOperator(c.text), c.binary) << c.text;
    EXPECT_EQ(isUnaryOperator(c.text), c.unary) << c.text;
  }
}

}  // namespace
}  // namespace corvane
