#pragma once
// The text forms of basic values and of constants: the decimal form of a 32-bit integer, the escape
// of one character, the quoted text form of a text, the text form of a 64-bit float (shortest
// digits, computed exactly) and `show` of a Constant. Every form is one line of the printable
// characters 32 to 126. All functions append to `out`, so nested forms are built in one pass.

#include <cstdint>
#include <string>
#include <string_view>

#include "AbsSyn/AbsSyn.h"

namespace corvane {

void showInt(std::string& out, std::int32_t v);
// The escape of one character, without quotes (a backslash is written as two).
void showEscape(std::string& out, unsigned char c);
// A double quote, every character escaped (a double quote as \"), the two "\&" separator rules,
// a double quote.
void showQuoted(std::string& out, std::string_view text);
// NaN, Infinity, -Infinity, 0.0, -0.0, fixed notation for exponents 0 to 7, else exponent notation.
void showDouble(std::string& out, double x);
// show of a Constant: True/False, the integer, the quoted text, the float. Ignores precedence.
void showConstant(std::string& out, const TextStore& store, const Constant& c);
void showConstantList(std::string& out, const TextStore& store, const Constant* cs, std::size_t n);

// The shortest digits d1..dn and exponent e with x = 0.d1...dn * 10^e, for finite x > 0, chosen
// from the open rounding interval with an exact half rounding up.
struct ShortestDigits {
  char digits[20];  // '0'..'9', not NUL-terminated
  int count = 0;
  int exponent = 0;
};
ShortestDigits shortestDigits(double x);
// The same digits, always computed with unbounded integers (shortestDigits takes a 128-bit path
// where that provably gives the same result).
ShortestDigits shortestDigitsExact(double x);

// The same digits as showDouble in plain positional notation (0.05, 12345678.5, -0.0), for a
// program text that must read back as the same number. NaN and the infinities as showDouble.
void showDoublePositional(std::string& out, double x);

// The number literal that the lexer reads back as exactly x: the integer part, ".", and the
// shortest digits of the fraction (x - trunc(x), itself a double), so that integer part + nearest
// fraction is x again. Mostly the same text as showDoublePositional; it differs where the shortest
// digits of the whole number would read back one unit in the last place off. NaN and the
// infinities as showDouble.
void showFixedLiteral(std::string& out, double x);

// Convenience wrappers returning a new string.
std::string showString(std::string_view text);   // = showQuoted
std::string showDoubleString(double x);            // = showDouble

}  // namespace corvane
