#pragma once
// The character classes of galaxy source text over the 256 character codes, fixed and independent
// of any locale: digits, letters (ASCII and Latin-1), letters or digits, and white space.

#include <cstdint>

namespace corvane {

constexpr bool isDigitChar(unsigned char c) { return c >= '0' && c <= '9'; }

// The 52 ASCII letters and the Latin-1 letters: 170, 181, 186, 192-214, 216-246, 248-255.
constexpr bool isLetterChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 170 || c == 181 || c == 186 ||
         (c >= 192 && c <= 214) || (c >= 216 && c <= 246) || c >= 248;
}

// Letters, digits, and the superscripts 178, 179, 185 and the fractions 188-190, which may continue
// an identifier but begin no token.
constexpr bool isAlphaNumChar(unsigned char c) {
  return isLetterChar(c) || isDigitChar(c) || c == 178 || c == 179 || c == 185 || (c >= 188 && c <= 190);
}

// Tab, line feed, vertical tab, form feed, carriage return, blank and no-break space (160).
constexpr bool isSpaceChar(unsigned char c) { return (c >= 9 && c <= 13) || c == 32 || c == 160; }

}  // namespace corvane
