#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "AbsSyn/TextForm.h"

namespace corvane {
namespace {

// The value that the lexer gives a literal "[-]digits.digits": sign * (integer part wrapped to 32
// bits + the double nearest to 0.fraction), each step rounded once.
double readLiteral(const std::string& s) {
  std::size_t i = 0;
  double sign = 1.0;
  if (s[0] == '-') {
    sign = -1.0;
    i = 1;
  }
  std::uint32_t whole = 0;
  for (; s[i] != '.'; ++i) whole = whole * 10 + static_cast<std::uint32_t>(s[i] - '0');
  std::string fraction = "0" + s.substr(i);
  double f = 0;
  std::from_chars(fraction.data(), fraction.data() + fraction.size(), f);
  return sign * (static_cast<double>(static_cast<std::int32_t>(whole)) + f);
}

std::uint64_t bits(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

std::string literal(double x) {
  std::string s;
  showFixedLiteral(s, x);
  return s;
}

TEST(FixedLiteral, WritesPlainNumbers) {
  struct Case { double x; const char* text; };
  const Case cases[] = {
      {0.05, "0.05"}, {12345678.5, "12345678.5"}, {1.0 + 0.66, "1.6600000000000001"},
      {-0.0, "-0.0"}, {0.0, "0.0"}, {1.0, "1.0"}, {-2147483647.5, "-2147483647.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(literal(c.x), c.text);
  EXPECT_EQ(literal(5e-324), "0." + std::string(323, '0') + "5");
}

// Every value that a literal can give reads back bit for bit, also where the shortest digits of
// the whole number would not (they round once, the lexer twice).
TEST(FixedLiteral, ReadsBackAsTheSameValue) {
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<int> digit(0, 9), length(1, 22), intLength(0, 10);
  for (int n = 0; n < 100000; ++n) {
    std::string s = rng() % 2 ? "-" : "";
    int il = intLength(rng);
    s += std::to_string(digit(rng));
    for (int i = 0; i < il; ++i) s.push_back(static_cast<char>('0' + digit(rng)));
    s.push_back('.');
    int fl = length(rng);
    for (int i = 0; i < fl; ++i) s.push_back(static_cast<char>('0' + digit(rng)));
    const double x = readLiteral(s);
    const std::string printed = literal(x);
    ASSERT_EQ(bits(readLiteral(printed)), bits(x)) << s << " printed as " << printed;
  }
  for (double x : {2147483648.0, -2147483648.0, 2147483647.0, -2147483647.0})
    EXPECT_EQ(bits(readLiteral(literal(x))), bits(x)) << literal(x);
}

}  // namespace
}  // namespace corvane
