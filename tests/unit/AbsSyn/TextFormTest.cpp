/*
 * Checks how integers, characters, quoted texts, constants and doubles are written as text. The
 * functions under test append to a string, so small helpers wrap some of them to return one.
 * Tables of literals fix the known forms. For doubles, a large generated list is then run through
 * two comparisons: the fast digit search against the exact one, and the digits against the
 * standard library's reading and printing.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "AbsSyn/TextForm.h"

namespace corvane {
namespace {

std::string intForm(std::int32_t v) {
  std::string s;
  showInt(s, v);
  return s;
}

std::string positional(double x) {
  std::string s;
  showDoublePositional(s, x);
  return s;
}

// The digits are read by `count`, not up to a terminator. The result serves only as a key for
// comparing: the value is 0.DIGITS times ten to the exponent, so 2.5 gives `25e1`, which must not
// be read back as a number.
std::string digitsOf(const ShortestDigits& d) {
  return std::string(d.digits, static_cast<std::size_t>(d.count)) + "e" + std::to_string(d.exponent);
}

TEST(TextForm, Integers) {
  EXPECT_EQ(intForm(0), "0");
  EXPECT_EQ(intForm(-5), "-5");
  EXPECT_EQ(intForm(10), "10");
  EXPECT_EQ(intForm(2147483647), "2147483647");
  // The smallest value has no positive counterpart in 32 bits, so negating it first and printing
  // the digits afterwards would overflow.
  EXPECT_EQ(intForm(INT32_MIN), "-2147483648");
}

TEST(TextForm, EscapesOfControlCharacters) {
  std::string all;
  for (int c = 0; c < 32; ++c) {
    showEscape(all, static_cast<unsigned char>(c));
    all.push_back(' ');
  }
  EXPECT_EQ(all,
            "\\NUL \\SOH \\STX \\ETX \\EOT \\ENQ \\ACK \\a \\b \\t \\n \\v \\f \\r \\SO \\SI "
            "\\DLE \\DC1 \\DC2 \\DC3 \\DC4 \\NAK \\SYN \\ETB \\CAN \\EM \\SUB \\ESC \\FS \\GS \\RS \\US ");
  std::string rest;
  // `showEscape` leaves the double quote as it is and doubles only the backslash. Escaping the
  // quote is left to `showString`, as the table of quoted texts shows. From 127 on, characters
  // appear as `\DEL` or a decimal code.
  for (int c : {32, 34, 39, 92, 126, 127, 128, 233, 255}) showEscape(rest, static_cast<unsigned char>(c));
  EXPECT_EQ(rest, " \"'\\\\~\\DEL\\128\\233\\255");
}

// The separator `\&` appears only where the next character would be read as part of the escape: a
// digit after a decimal code, or `H` after `\SO`, which would turn into `\SOH`. In two codes
// followed by 9 only the second needs it, since the first is followed by a backslash. Named
// escapes such as `\DEL` need none before a digit.
TEST(TextForm, QuotedTexts) {
  // Both members are `std::string`, because one text starts with a zero byte that a C string would
  // end at.
  struct Case {
    std::string text;
    std::string form;
  } cases[] = {
      {"", "\"\""},
      {"a\nb", "\"a\\nb\""},
      {"\\", "\"\\\\\""},
      {"\"", "\"\\\"\""},
      {"it's", "\"it's\""},
      {"\xE9" "1", "\"\\233\\&1\""},
      {"\xE9" "x", "\"\\233x\""},
      {"\xE9", "\"\\233\""},
      {"\xE9\xE9" "9", "\"\\233\\233\\&9\""},
      {"\xE9\x01", "\"\\233\\SOH\""},
      {"\x0EH", "\"\\SO\\&H\""},
      {"\x0EI", "\"\\SOI\""},
      {"\x0E" "1", "\"\\SO1\""},
      {"\x7F" "1", "\"\\DEL1\""},
      {"\\1", "\"\\\\1\""},
      {std::string(1, '\0') + "0", "\"\\NUL0\""},
      {"\x1B[0m", "\"\\ESC[0m\""},
      {"\t", "\"\\t\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
  };
  for (const Case& c : cases) EXPECT_EQ(showString(c.text), c.form) << c.form;
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  // Whatever bytes go in, the quoted form is printable ASCII. The range test also rejects bytes
  // from 128 up, whether `char` is signed or not.
  for (char ch : showString(every)) EXPECT_TRUE(ch >= 32 && ch <= 126) << int(ch);
}

TEST(TextForm, Constants) {
  TextStore store;
  // A string constant carries only a reference, so its text must be in the store that
  // `showConstant` is given.
  TextRef abc = store.add("a\"bc");
  struct Case {
    Constant c;
    const char* form;
  } cases[] = {
      {Constant::Bool(true), "True"},     {Constant::Bool(false), "False"},
      {Constant::Int(-5), "-5"},          {Constant::Int(INT32_MIN), "-2147483648"},
      {Constant::String(abc), "\"a\\\"bc\""}, {Constant::Fixed(-2.5), "-2.5"},
  };
  for (const Case& k : cases) {
    std::string s;
    showConstant(s, store, k.c);
    EXPECT_EQ(s, k.form);
  }
  std::vector<Constant> list{Constant::Int(1), Constant::Fixed(0.05), Constant::Bool(false)};
  std::string s;
  showConstantList(s, store, list.data(), list.size());
  // With a length of 0 the same call adds `[]` behind the first list.
  showConstantList(s, store, list.data(), 0);
  EXPECT_EQ(s, "[1,5.0e-2,False][]");
}

// The two forms of one number: its text form and its positional form.
struct DoubleCase {
  double x;
  const char* form;
  // Null where the table leaves the positional form unchecked, as for very small and very large
  // numbers.
  const char* positional;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The text form is positional from 0.1 up to but excluding 10^7 and takes an exponent outside that
// range: 0.05 becomes `5.0e-2`, and 10000000.0 becomes `1.0e7`. The positional form has no
// exponent at any size. Both keep at least one digit after the point. The literal
// 9007199254740993.0 lies halfway between two doubles and is rounded by C++ to the even one, hence
// the final 2.
const DoubleCase kDoubles[] = {
    {0.0, "0.0", "0.0"},
    {-0.0, "-0.0", "-0.0"},
    {1.0, "1.0", "1.0"},
    {0.1, "0.1", "0.1"},
    {0.5, "0.5", "0.5"},
    {0.123, "0.123", "0.123"},
    {0.05, "5.0e-2", "0.05"},
    {0.01, "1.0e-2", "0.01"},
    {0.000123, "1.23e-4", "0.000123"},
    {-2.5, "-2.5", "-2.5"},
    {12.5, "12.5", "12.5"},
    {100.0, "100.0", "100.0"},
    {1234567.0, "1234567.0", "1234567.0"},
    {12345678.0, "1.2345678e7", "12345678.0"},
    {12345678.5, "1.23456785e7", "12345678.5"},
    {10000000.0, "1.0e7", "10000000.0"},
    {10000000.5, "1.00000005e7", "10000000.5"},
    {2147483647.5, "2.1474836475e9", "2147483647.5"},
    {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
    {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
    {1.6600000000000001, "1.6600000000000001", "1.6600000000000001"},
    // The neighbours of 10^23 lie symmetrically around it: the open interval excludes 1e23.
    {1e23, "9.999999999999999e22", "99999999999999990000000.0"},
    {std::ldexp(1.0, -1030), "8.691694759794e-311", nullptr},
    {std::ldexp(1.0, -1070), "8.0e-323", nullptr},
    {std::ldexp(1.0, -1074), "5.0e-324", nullptr},
    {std::numeric_limits<double>::max(), "1.7976931348623157e308", nullptr},
    {std::numeric_limits<double>::min(), "2.2250738585072014e-308", nullptr},
    {9007199254740993.0, "9.007199254740992e15", "9007199254740992.0"},
    {kNaN, "NaN", "NaN"},
    {kInf, "Infinity", "Infinity"},
    {-kInf, "-Infinity", "-Infinity"},
};

TEST(TextForm, Doubles) {
  for (const DoubleCase& c : kDoubles) {
    EXPECT_EQ(showDoubleString(c.x), c.form);
    if (c.positional != nullptr) {
      EXPECT_EQ(positional(c.x), c.positional) << c.form;
    }
  }
  // The single digit 5 stands at the 324th decimal place, so 323 zeros precede it.
  EXPECT_EQ(positional(std::ldexp(1.0, -1074)), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(positional(1e300), "1" + std::string(300, '0') + ".0");
}

// Candidates that stress the algorithm: random bit patterns, subnormals, powers of ten and their
// neighbours, and the lower ends of binades, where the interval below is half as wide.
std::vector<double> stressDoubles() {
  std::vector<double> xs;
  // The fixed seed lets a failing number turn up again on the next run of the same build.
  std::mt19937_64 rng(20240613);
  for (int i = 0; i < 60000; ++i) {
    // The shift clears the sign bit, so the list holds positive numbers only. Infinities, NaNs and
    // zero are left out, as they have no shortest digits.
    double x = std::bit_cast<double>(rng() >> 1);
    if (std::isfinite(x) && x != 0) xs.push_back(x);
  }
  for (int i = 0; i < 10000; ++i) {
    // Only the 52 fraction bits are kept. With an exponent field of zero, the pattern is a
    // subnormal number, or zero when no bit is set, which is skipped.
    std::uint64_t f = rng() & ((std::uint64_t{1} << 52) - 1);
    if (f != 0) xs.push_back(std::bit_cast<double>(f));
  }
  // Numbers as written in programs: short decimals at moderate exponents.
  for (int i = 0; i < 40000; ++i) {
    // Up to 17 digits with an exponent from -40 to 19.
    std::string text = std::to_string(rng() % 100000000000000000ull) + "e" + std::to_string(int(rng() % 60) - 40);
    double x = std::strtod(text.c_str(), nullptr);
    if (x > 0 && std::isfinite(x)) xs.push_back(x);
  }
  // The first two powers, 10^-325 and 10^-324, underflow to zero. They are not added themselves,
  // but the steps upwards from zero still yield the smallest subnormals.
  for (int p = -325; p <= 308; ++p) {
    double x = std::pow(10.0, p);
    double below = x;
    double above = x;
    for (int k = 0; k < 3; ++k) {
      if (below > 0) xs.push_back(below);
      if (above > 0 && std::isfinite(above)) xs.push_back(above);
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, kInf);
    }
  }
  for (int q = -1074; q <= 1023; ++q) {
    double x = std::ldexp(1.0, q);
    xs.push_back(x);
    // Below the smallest subnormal there is only zero. For normal powers of two, the gap below is
    // half the gap above: 2^-53 under 1.0 against 2^-52 over it.
    if (q > -1074) xs.push_back(std::nextafter(x, 0.0));
    if (q < 1023) xs.push_back(std::nextafter(x, kInf));
  }
  return xs;
}

TEST(TextForm, WideAndExactDigitsAgree) {
  for (double x : stressDoubles()) {
    ShortestDigits fast = shortestDigits(x);
    ShortestDigits exact = shortestDigitsExact(x);
    // The message gives the bit pattern, which names the failing double exactly, where a printed
    // decimal might be rounded.
    ASSERT_EQ(digitsOf(fast), digitsOf(exact)) << std::bit_cast<std::uint64_t>(x);
  }
}

// An independent check. The digits read back as the number, have no leading or trailing zero, and
// where the significand is odd (both ends of the interval already open in a round-trip printer)
// they are the round-trip shortest digits, up to the direction of an exact half.
TEST(TextForm, DigitsAreShortestAndReadBack) {
  for (double x : stressDoubles()) {
    ShortestDigits d = shortestDigits(x);
    ASSERT_GE(d.count, 1);
    ASSERT_LE(d.count, 17);
    ASSERT_NE(d.digits[0], '0') << x;
    std::string text = std::string("0.") + std::string(d.digits, static_cast<std::size_t>(d.count)) + "e" +
                       std::to_string(d.exponent);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), x) << text;

    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string ref(buf, res.ptr);
    // Brings the library's form to the same shape as ours: 12.5 prints as `1.25e+01`, giving
    // digits 125 and, after adding 1 because the point moves before the first digit, exponent 2. A
    // single digit, as in `5e-324`, has no point to skip.
    std::string refDigits = ref.substr(0, 1) + (ref[1] == '.' ? ref.substr(2, ref.find('e') - 2) : "");
    int refExponent = std::atoi(ref.c_str() + ref.find('e') + 1) + 1;
    std::string ours(d.digits, static_cast<std::size_t>(d.count));
    if (std::bit_cast<std::uint64_t>(x) % 2 == 1) {
      ASSERT_EQ(ours.size(), refDigits.size()) << ref;
      if (ours != refDigits) {
        // Only an exact half may be resolved differently: upwards here, to even there.
        ASSERT_EQ(d.exponent, refExponent) << ref;
        ASSERT_EQ(ours.back() - refDigits.back(), 1) << ref << " " << ours;
      } else {
        ASSERT_EQ(d.exponent, refExponent) << ref;
      }
    } else {
      // With an even significand, the ends of the interval also read back as the number, so the
      // library may choose a shorter text that the open interval excludes. For 1e23 it needs one
      // digit, and ours has 16.
      ASSERT_GE(ours.size(), refDigits.size()) << ref;
    }
  }
}

}  // namespace
}  // namespace corvane
