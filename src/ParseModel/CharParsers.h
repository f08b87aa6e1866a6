#pragma once
// The parse model over characters (codes 0 to 255): the character input with its positions, the
// character classes, and the primitive tests satisfyChar, char_, oneOf, noneOf, anyChar, space,
// letter, digit, alphaNum, string_ and endOfInput.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ParseModel/ParseModel.h"

namespace corvane {

// The character classes, fixed sets of codes independent of any locale.
namespace char_class {

enum : std::uint8_t { kDigit = 1, kLetter = 2, kAlphaNum = 4, kSpace = 8 };

constexpr std::array<std::uint8_t, 256> makeTable() {
  std::array<std::uint8_t, 256> t{};
  auto set = [&](int from, int to, std::uint8_t bits) {
    for (int c = from; c <= to; ++c) t[static_cast<std::size_t>(c)] |= bits;
  };
  set('0', '9', kDigit | kAlphaNum);
  // Letters: ASCII and Latin-1, without 215 and 247.
  set('A', 'Z', kLetter | kAlphaNum);
  set('a', 'z', kLetter | kAlphaNum);
  set(170, 170, kLetter | kAlphaNum);
  set(181, 181, kLetter | kAlphaNum);
  set(186, 186, kLetter | kAlphaNum);
  set(192, 214, kLetter | kAlphaNum);
  set(216, 246, kLetter | kAlphaNum);
  set(248, 255, kLetter | kAlphaNum);
  // Superscript digits and vulgar fractions: letters-or-digits only.
  set(178, 179, kAlphaNum);
  set(185, 185, kAlphaNum);
  set(188, 190, kAlphaNum);
  // White space: tab, line feed, vertical tab, form feed, carriage return, blank, no-break space.
  set(9, 13, kSpace);
  set(32, 32, kSpace);
  set(160, 160, kSpace);
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kTable = makeTable();

}  // namespace char_class

constexpr bool isDigitChar(unsigned char c) { return (char_class::kTable[c] & char_class::kDigit) != 0; }
constexpr bool isLetterChar(unsigned char c) { return (char_class::kTable[c] & char_class::kLetter) != 0; }
constexpr bool isAlphaNumChar(unsigned char c) { return (char_class::kTable[c] & char_class::kAlphaNum) != 0; }
constexpr bool isSpaceChar(unsigned char c) { return (char_class::kTable[c] & char_class::kSpace) != 0; }

// The state over characters: the offset of the next character and its line and column.
struct CharPos {
  std::uint32_t offset = 0;
  std::int32_t line = 1;
  std::int32_t column = 1;
};

// A text to parse, with its source name. The text must outlive the parse.
class CharInput final : public ItemTexts {
 public:
  using Pos = CharPos;

  CharInput(std::string sourceName, std::string_view text) : name(std::move(sourceName)), text(text) {}

  std::string name;
  std::string_view text;

  Pos start() const { return {}; }
  SourcePos sourcePos(Pos p) const { return {name, p.line, p.column}; }

  // The display of a character: the quoted text form of the one-character text.
  void display(std::string& out, std::uint32_t c) const override;
  // The character text form: a single quote, the escape of c (a single quote as \'), a single quote.
  void textForm(std::string& out, std::uint32_t c) const override;
};

using CharParse = ParseContext<CharInput>;
using CharParseFast = ParseContext<CharInput, false>;

namespace pm_detail {

template <class Pred>
struct SatisfyChar {
  Pred f;
  template <class C>
  auto operator()(C& c, CharPos s) const {
    std::string_view in = c.input.text;
    if (s.offset >= in.size()) return failure<char>(false, c.err(s, kUnexpectedEnd));
    auto ch = static_cast<unsigned char>(in[s.offset]);
    if (!f(ch)) return failure<char>(false, c.err(s, c.unexpectedItem(ch)));
    CharPos n{s.offset + 1, s.line, s.column};
    advanceCharPos(n.line, n.column, ch);
    return success(true, static_cast<char>(ch), n, c.err(n));
  }
};

struct CharIs {
  unsigned char x;
  constexpr bool operator()(unsigned char ch) const { return ch == x; }
};
struct InSet {
  std::string_view set;
  bool in;
  constexpr bool operator()(unsigned char ch) const {
    return (set.find(static_cast<char>(ch)) != std::string_view::npos) == in;
  }
};
struct AnyCharIs {
  constexpr bool operator()(unsigned char) const { return true; }
};
struct ClassIs {
  std::uint8_t bits;
  constexpr bool operator()(unsigned char ch) const { return (char_class::kTable[ch] & bits) != 0; }
};

struct StringIs {
  std::string_view str;
  template <class C>
  auto operator()(C& c, CharPos s) const {
    std::string_view in = c.input.text;
    CharPos p = s;
    for (std::size_t i = 0; i < str.size(); ++i) {
      if (p.offset >= in.size() || in[p.offset] != str[i]) {
        MsgRef met = p.offset >= in.size() ? kUnexpectedEnd
                                           : c.unexpectedItem(static_cast<unsigned char>(in[p.offset]));
        MsgRef msgs = c.join(c.leaf(MessageKind::Expecting, LazyText::quoted(str)), met);
        return failure<std::string_view>(i > 0, c.err(s, msgs));
      }
      advanceCharPos(p.line, p.column, static_cast<unsigned char>(in[p.offset]));
      ++p.offset;
    }
    return success(!str.empty(), str, p, c.err(p));
  }
};

// Any one character, taken without advancing the position.
struct AnyCharStaying {
  template <class C>
  auto operator()(C& c, CharPos s) const {
    std::string_view in = c.input.text;
    if (s.offset >= in.size()) return failure<char>(false, c.err(s, kUnexpectedEnd));
    return success(true, in[s.offset], s, c.err(s));
  }
};

struct CharTextForm {
  template <class C>
  LazyText operator()(C&, char ch) const { return LazyText::itemText(static_cast<unsigned char>(ch)); }
};

}  // namespace pm_detail

// One character accepted by f (a predicate over unsigned char). No character left: empty failure
// with SystemUnexpected of the empty text; rejected: empty failure with SystemUnexpected of the
// character's display; accepted: consumed success with the character, the position advanced.
template <class Pred>
constexpr auto satisfyChar(Pred f) {
  return pm_detail::SatisfyChar<Pred>{f};
}

// The character x, labelled with the quoted text form of the one-character text x.
constexpr auto char_(char x) {
  auto u = static_cast<unsigned char>(x);
  return labelled(satisfyChar(pm_detail::CharIs{u}), LazyText::quotedChar(u));
}

// One character of / not of `set` (whose characters must outlive the parser).
constexpr auto oneOf(std::string_view set) { return satisfyChar(pm_detail::InSet{set, true}); }
constexpr auto noneOf(std::string_view set) { return satisfyChar(pm_detail::InSet{set, false}); }

constexpr auto anyChar() { return satisfyChar(pm_detail::AnyCharIs{}); }
constexpr auto space() { return labelled(satisfyChar(pm_detail::ClassIs{char_class::kSpace}), "space"); }
constexpr auto letter() { return labelled(satisfyChar(pm_detail::ClassIs{char_class::kLetter}), "letter"); }
constexpr auto digit() { return labelled(satisfyChar(pm_detail::ClassIs{char_class::kDigit}), "digit"); }
constexpr auto alphaNum() { return labelled(satisfyChar(pm_detail::ClassIs{char_class::kAlphaNum}), "letter or digit"); }

// The characters of s in order (s must outlive the parser). The empty s: empty success. A
// mismatch at the first character (or no input): empty failure; at a later one (or the end of the
// input): consumed failure. The error stands where the test began, with Expecting the quoted s
// and SystemUnexpected of the quoted mismatching character (or of the empty text at the end).
constexpr auto string_(std::string_view str) { return pm_detail::StringIs{str}; }

// No character left: notFollowedBy of the test that takes any one character without advancing the
// position, labelled "end of input".
constexpr auto endOfInput() {
  return labelled(notFollowedBy(pm_detail::AnyCharStaying{}, pm_detail::CharTextForm{}), "end of input");
}

}  // namespace corvane
