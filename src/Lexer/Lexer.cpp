// The fast lexer. Of the item alternatives (line comment, block comment, token, one white-space
// character) and of the fourteen token alternatives, at most one can consume input at any
// character, and the others fail without consuming; so deciding by the character gives the same
// tokens as trying them in order. The only backtracking cases are a blank before a minus (a
// negative number, or else white space), the truth words (or else an identifier) and the
// two-character operators (or else the one-character operator).
//
// The text is classified 64 bytes at a time into bit masks, one bit per byte, and from them into
// the places where a token may begin. The simple tokens (identifiers, brackets, separators,
// operators, and integers of a few digits that no letter or point follows) are read straight from
// those bits, one after the other, with nothing carried from one token to the next but the bit set;
// everything else is read item by item until the bits are right again.
//
// Errors cost nothing until one is met: the first failure ends lexing, and only then is the
// ParseError built, with exactly the messages that trying every alternative in order would merge.

#include "Lexer/Lexer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CORVANE_LEXER_AVX512 1
#endif
#include <cassert>

#include "AbsSyn/TextForm.h"
#include "Common/IoFailure.h"
#include "Common/Limits.h"
#include "Common/Operators.h"
#include "ParseModel/CharParsers.h"

namespace corvane {

namespace {

using Byte = unsigned char;

// What an item beginning with a character (other than white space, which is skipped before each
// item) can be. The first three are the simple tokens.
enum Class : std::uint8_t {
  kLetter,    // an identifier, or at "true" and "false" a truth word
  kPunct,     // { } [ ] ( ) ; ,
  kOp,        // * % + < > = !, the last four also followed by "=" as a two-character operator
  kLastSimple = kOp,
  kOther,     // begins no item
  kDigit,     // a number
  kOpDouble,  // & | only doubled
  kMinus,     // a negative number when a blank stands before it and a digit after it, else "-"
  kSlash,     // a comment, or the operator "/"
  kQuote,     // a string literal
};

// The second character of the two-character operator that a character begins, or 0: "=" after
// < > = !, and "&" and "|" after themselves.
constexpr std::array<Byte, 256> makePairSecond() {
  std::array<Byte, 256> t{};
  for (Byte c : {'<', '>', '=', '!'}) t[c] = '=';
  t['&'] = '&';
  t['|'] = '|';
  return t;
}
constexpr std::array<Byte, 256> kPairSecond = makePairSecond();
// Whether the characters a and b are a two-character operator.
constexpr bool isPair(Byte a, Byte b) { return b != 0 && kPairSecond[a] == b; }

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    Byte u = static_cast<Byte>(c);
    if (isLetterChar(u)) t[c] = kLetter;
    else if (isDigitChar(u)) t[c] = kDigit;
    else t[c] = kOther;
  }
  for (Byte c : {'{', '}', '[', ']', '(', ')', ';', ','}) t[c] = kPunct;
  for (Byte c : {'*', '%', '+', '<', '>', '=', '!'}) t[c] = kOp;
  for (Byte c : {'&', '|'}) t[c] = kOpDouble;
  t['-'] = kMinus;
  t['/'] = kSlash;
  t['"'] = kQuote;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

// The characters that begin a token read from the start bits whenever the slow bits allow: the
// ASCII letters, the brackets, the separators and the operator characters. Everything else that
// begins an item (a digit, a quote, a letter from 128 up, a character that begins no item) is read
// otherwise.
constexpr std::array<bool, 256> makeSimpleStart() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    switch (kClass[c]) {
      case kLetter: t[c] = c < 128; break;
      case kPunct: case kOp: case kOpDouble: case kMinus: case kSlash: t[c] = true; break;
      default: break;
    }
  }
  return t;
}
constexpr std::array<bool, 256> kSimpleStart = makeSimpleStart();

constexpr std::array<bool, 256> makeIdentifierRest() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = isAlphaNumChar(static_cast<Byte>(c));
  t['_'] = true;
  t['-'] = true;
  return t;
}
constexpr std::array<bool, 256> kIdentifierRest = makeIdentifierRest();
constexpr bool isIdentifierRest(Byte c) { return kIdentifierRest[c]; }

// The kind and opening flag of the token of a simple character (TId for letters and operators).
struct SimpleEntry {
  TokenKind kind = TokenKind::TId;
  std::uint8_t open = 0;
};
constexpr std::array<SimpleEntry, 256> makeSimple() {
  std::array<SimpleEntry, 256> t{};
  t['{'] = {TokenKind::Curly, 1};
  t['}'] = {TokenKind::Curly, 0};
  t['['] = {TokenKind::Bracket, 1};
  t[']'] = {TokenKind::Bracket, 0};
  t['('] = {TokenKind::Parens, 1};
  t[')'] = {TokenKind::Parens, 0};
  t[';'] = {TokenKind::Semi, 0};
  t[','] = {TokenKind::Comma, 0};
  return t;
}
constexpr std::array<SimpleEntry, 256> kSimple = makeSimple();

// The first eight bytes of the positioned token that a character begins when it is read from the
// start bits, but its offset (on a little-endian machine: kind and opening flag above the offset),
// and in the token's padding bytes what else to test: digits begin an integer (whose value the
// batch fills in when it is flushed), "-" an operator unless an identifier character follows, and
// the rest of the characters are read item by item.
constexpr std::uint64_t kNotSimple = std::uint64_t{1} << 48;
constexpr std::uint64_t kDigitHead = std::uint64_t{1} << 49;
constexpr std::uint64_t kMinusHead = std::uint64_t{1} << 50;
constexpr std::array<std::uint64_t, 256> makeSimpleHead() {
  std::array<std::uint64_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    std::uint64_t kind = static_cast<std::uint8_t>(kSimple[c].kind);
    std::uint64_t open = kSimple[c].open;
    std::uint64_t flags = 0;
    switch (kClass[c]) {
      case kLetter: case kPunct: case kOp: case kSlash: case kOpDouble: break;
      case kMinus: flags = kMinusHead; break;
      case kDigit:
        kind = static_cast<std::uint8_t>(TokenKind::TConst);
        open = static_cast<std::uint8_t>(Constant::Kind::Int);
        flags = kDigitHead;
        break;
      default: flags = kNotSimple; break;
    }
    t[c] = (std::endian::native == std::endian::little ? (kind << 32) | (open << 40) : 0) | flags;
  }
  return t;
}
constexpr std::array<std::uint64_t, 256> kSimpleHead = makeSimpleHead();

// The token list is reserved for as many tokens as the text has bytes (every token takes at least
// one), and a batch of places more, so that it never moves while it is written. Only the pages
// that the tokens written reach are ever touched: the rest is address space and costs nothing.
// When the system cannot grant that much at once, one token per this many bytes is reserved and
// the list grows from there.
constexpr std::size_t kBytesPerTokenEstimate = 4;

// ---- Error reports ------------------------------------------------------------------------------

std::string quotedChar(unsigned char c) {
  std::string out;
  char ch = static_cast<char>(c);
  showQuoted(out, std::string_view(&ch, 1));
  return out;
}

// The display of the character at `at` as a failed character test reports it: its quoted text
// form, or the empty text at the end of the input.
std::string displayAt(std::string_view text, std::size_t at) {
  return at < text.size() ? quotedChar(static_cast<unsigned char>(text[at])) : std::string();
}

// The SystemUnexpected text of a failed string test for `s` at `at`: the display of the first
// input character that does not match (the caller knows that `s` does not match completely).
std::string stringTestUnexpected(std::string_view text, std::size_t at, std::string_view s) {
  std::size_t k = 0;
  while (k < s.size() && at + k < text.size() && text[at + k] == s[k]) ++k;
  return displayAt(text, at + k);
}

void add(ParseError& e, MessageKind kind, std::string text) { e.messages.push_back({kind, std::move(text)}); }

ParseError errorAt(const TokenList& list, std::size_t offset) {
  return ParseError{list.positionAt(static_cast<std::uint32_t>(offset)), {}};
}

// No item can begin at `at`: the messages of the four item alternatives in their order of trial,
// the token alternatives relabelled "token", then those of the end-of-input check. `fraction` is
// the offset after a point that no digit follows when the number at `at` failed there, else npos.
ParseError noItemError(const TokenList& list, std::size_t at, std::size_t fraction) {
  std::string_view text = list.source.bytes();
  using enum MessageKind;
  std::string q = displayAt(text, at);
  ParseError e = errorAt(list, at);
  e.messages.reserve(40);

  add(e, Expecting, "\"//\"");
  add(e, SystemUnexpected, stringTestUnexpected(text, at, "//"));
  add(e, Expecting, "\"/*\"");
  add(e, SystemUnexpected, stringTestUnexpected(text, at, "/*"));

  add(e, Expecting, "token");
  for (int k = 0; k < 6; ++k) add(e, SystemUnexpected, q);  // { } [ ] ( )
  add(e, SystemUnexpected, q);                               // the opening quote
  add(e, SystemUnexpected, stringTestUnexpected(text, at, "true"));
  add(e, SystemUnexpected, stringTestUnexpected(text, at, "false"));
  if (fraction != std::string_view::npos) {
    // The digits and the point were read; the digit test after the point failed.
    add(e, SystemUnexpected, displayAt(text, fraction));
  } else {
    add(e, SystemUnexpected, q);  // the sign " -" (the character is no blank)
    add(e, SystemUnexpected, q);  // the first digit
  }
  add(e, SystemUnexpected, q);  // the first letter of an identifier
  for (std::string_view op : operatorsLongestFirst) add(e, SystemUnexpected, stringTestUnexpected(text, at, op));
  add(e, SystemUnexpected, q);  // ;
  add(e, SystemUnexpected, q);  // ,

  add(e, Expecting, "space");
  add(e, SystemUnexpected, q);

  add(e, Expecting, "end of input");
  std::string c;
  if (at < text.size()) {
    unsigned char ch = static_cast<unsigned char>(text[at]);
    c = "'";
    if (ch == '\'') c += "\\'";
    else if (ch == '"') c += '"';
    else showEscape(c, ch);
    c += '\'';
  }
  add(e, Unexpected, std::move(c));
  return e;
}

// A string literal that the input ends inside: the failed test for one more character, the
// expected closing quote and its failed test.
ParseError unterminatedStringError(const TokenList& list) {
  ParseError e = errorAt(list, list.source.bytes().size());
  add(e, MessageKind::SystemUnexpected, "");
  add(e, MessageKind::Expecting, "\"\\\"\"");
  add(e, MessageKind::SystemUnexpected, "");
  return e;
}

// A block comment that the input ends inside: the failed tests for one more comment character
// (not "*", or a "*" that no "/" follows), the expected "*/" and its failed test. The report reads
// "unexpected end of input" and "expecting \"*/\"".
ParseError unterminatedCommentError(const TokenList& list) {
  ParseError e = errorAt(list, list.source.bytes().size());
  add(e, MessageKind::SystemUnexpected, "");
  add(e, MessageKind::SystemUnexpected, "");
  add(e, MessageKind::Expecting, "\"*/\"");
  add(e, MessageKind::SystemUnexpected, "");
  return e;
}

// ---- Character masks ----------------------------------------------------------------------------
//
// Each block of 64 bytes is classified with a few vector comparisons per 16 bytes into bit masks,
// one bit per byte. The end of a run of white space, identifier characters or digits is then the
// lowest set bit of a shifted, inverted mask word, whatever the run's length, where a loop over the
// bytes would end in a mispredicted branch at nearly every token.
//
// The bits also tell where a token may begin: at every byte that is no white space, does not
// continue an identifier-character run and is not the "=" of a two-character operator. Outside
// comments and string literals, and with the tokens read from the start of the text, those are
// exactly the starts of the tokens, except after a token read otherwise than from the bits (a
// number, a truth word, a "-") when an identifier-character run goes on after it, and around a
// two-character operator followed by another "=": the item-by-item reading covers those.

// What classifying a block gives, before the bits that depend on the bytes around it.
struct RawMasks {
  std::uint64_t space = 0;
  std::uint64_t ident = 0;  // continues an identifier: letters, digits, "_", "-", the six marks
  std::uint64_t digit = 0;
  std::uint64_t pair = 0;   // a two-character operator begins here
  std::uint64_t minus = 0;  // "-"
  std::uint64_t quote = 0;
  std::uint64_t point = 0;  // "."
  std::uint64_t lineEnd = 0;     // line feed or carriage return
  std::uint64_t commentEnd = 0;  // "*/" begins here
  std::uint64_t slow = 0;   // read item by item: "tru" or "fal" (perhaps a truth word), a comment,
                            // a lone "&" or "|", or a two-character operator that another one follows
  std::uint64_t simpleStart = 0;  // a character of kSimpleStart
};

// The masks of a block as the scanner reads them.
struct BlockMasks {
  std::uint64_t space = 0;
  std::uint64_t ident = 0;
  std::uint64_t digit = 0;
  std::uint64_t quote = 0;
  std::uint64_t lineEnd = 0;
  std::uint64_t commentEnd = 0;
  std::uint64_t slow = 0;   // as in RawMasks, and a "-" that an identifier character follows
  std::uint64_t cont = 0;   // continues the token before: an identifier character after one, or the
                            // second character of a two-character operator
  std::uint64_t start = 0;  // a token may begin here
  std::uint64_t special = 0;  // a start whose item is not read as a simple token: slow, or not a
                              // character of kSimpleStart
};

// What a block's masks take from the block before: whether its last byte is an identifier
// character and whether it begins a two-character operator.
struct Carry {
  std::uint64_t ident = 0;
  std::uint64_t pair = 0;
};

// The masks of the block at p from its raw masks and the carry from the block before; updates the
// carry for the next block.
inline BlockMasks finishMasks(const RawMasks& r, const Byte* p, Carry& carry) {
  BlockMasks m;
  m.space = r.space;
  m.ident = r.ident;
  m.digit = r.digit;
  m.quote = r.quote;
  m.lineEnd = r.lineEnd;
  m.commentEnd = r.commentEnd;
  std::uint64_t identAfter = (r.ident >> 1) | (std::uint64_t{kIdentifierRest[p[64]]} << 63);
  m.slow = r.slow | (r.minus & identAfter);
  m.cont = (r.ident & ((r.ident << 1) | carry.ident)) | (r.pair << 1) | carry.pair;
  m.start = ~(r.space | m.cont);
  // A number that begins here is read with the simple tokens when it is an integer of at most seven
  // digits that end within the block and no identifier character or point follows (its value is
  // worked out when its batch is flushed). Each run of digits that begins a token ends in the bit
  // above it that adding its first bit carries to; the runs that end in a letter, a mark or a point,
  // or reach the end of the block, are marked down to their first digit by three doubling steps,
  // which also leave marked the digits that seven more follow.
  const std::uint64_t digitStart = r.digit & m.start;
  const std::uint64_t after = (r.digit + digitStart) & ~r.digit;
  std::uint64_t bad = (((after & (r.ident | r.point)) >> 1) | (r.digit & (std::uint64_t{1} << 63))) & r.digit;
  std::uint64_t through = r.digit;
  for (unsigned step = 1; step < 8; step *= 2) {
    bad |= through & (bad >> step);
    through &= through >> step;
  }
  m.special = m.start & (~(r.simpleStart | r.digit) | m.slow | (digitStart & (bad | through)));
  carry.ident = r.ident >> 63;
  carry.pair = r.pair >> 63;
  return m;
}


// The masks are kept for a chunk of this many consecutive blocks, in a ring indexed by the block
// number.
constexpr std::size_t kRingBlocks = 64;

// The masks of the 64 bytes at p but `cont` and `start`, and the "-" that an identifier character
// follows (reads two bytes more): byte by byte. The vector forms below must give the same.
inline RawMasks classify64Bytes(const Byte* p) {
  RawMasks m;
  for (int k = 0; k < 64; ++k) {
    std::uint64_t bit = std::uint64_t{1} << k;
    if (isSpaceChar(p[k])) m.space |= bit;
    if (kIdentifierRest[p[k]]) m.ident |= bit;
    if (kSimpleStart[p[k]]) m.simpleStart |= bit;
    if (isDigitChar(p[k])) m.digit |= bit;
    if (p[k] == '-') m.minus |= bit;
    if (p[k] == '"') m.quote |= bit;
    if (p[k] == '.') m.point |= bit;
    if (p[k] == '\n' || p[k] == '\r') m.lineEnd |= bit;
    if (p[k] == '*' && p[k + 1] == '/') m.commentEnd |= bit;
    if (isPair(p[k], p[k + 1])) {
      m.pair |= bit;
      if (p[k + 2] == p[k + 1]) m.slow |= bit;
    }
    if ((p[k] == '&' || p[k] == '|') && p[k + 1] != p[k]) m.slow |= bit;
    if (p[k] == '/' && (p[k + 1] == '/' || p[k + 1] == '*')) m.slow |= bit;
    if ((p[k] == 't' && p[k + 1] == 'r' && p[k + 2] == 'u') || (p[k] == 'f' && p[k + 1] == 'a' && p[k + 2] == 'l'))
      m.slow |= bit;
  }
  return m;
}

// Bytes 128 to 255 continue an identifier as the table says; `high` marks them in the block at p.
inline std::uint64_t highIdentifierBits(const Byte* p, std::uint64_t high) {
  std::uint64_t ident = 0;
  while (high != 0) {
    int k = __builtin_ctzll(high);
    if (kIdentifierRest[p[k]]) ident |= std::uint64_t{1} << k;
    high &= high - 1;
  }
  return ident;
}

#if defined(__SSE2__)
inline __m128i load16(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
// The bytes from `from` to `from + count - 1`: shifted so that `from` becomes the least signed
// byte, the range is one signed comparison.
inline __m128i inRange(__m128i v, int from, int count) {
  return _mm_cmplt_epi8(_mm_add_epi8(v, splat(0x80 - from)), splat(0x80 + count));
}
inline std::uint64_t bits(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }

// As classify64Bytes, 16 bytes at a time.
inline RawMasks classify64Sse2(const Byte* p) {
  RawMasks m;
  std::uint64_t high = 0;
  for (int k = 0; k < 4; ++k) {
    const Byte* q = p + 16 * k;
    __m128i v = load16(q);
    __m128i v1 = load16(q + 1);
    __m128i v2 = load16(q + 2);
    __m128i digits = inRange(v, '0', 10);
    __m128i letters = inRange(_mm_or_si128(v, splat(0x20)), 'a', 26);
    __m128i minus = _mm_cmpeq_epi8(v, splat('-'));
    __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, splat('_')), minus);
    __m128i spaces = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat(' ')), inRange(v, 9, 5)),
                                  _mm_cmpeq_epi8(v, splat(0xA0)));
    // < = > are 60 to 62.
    __m128i first = _mm_or_si128(inRange(v, '<', 3), _mm_cmpeq_epi8(v, splat('!')));
    __m128i amp = _mm_cmpeq_epi8(v, splat('&'));
    __m128i bar = _mm_cmpeq_epi8(v, splat('|'));
    __m128i amp1 = _mm_cmpeq_epi8(v1, splat('&'));
    __m128i bar1 = _mm_cmpeq_epi8(v1, splat('|'));
    __m128i pair = _mm_or_si128(_mm_and_si128(first, _mm_cmpeq_epi8(v1, splat('='))),
                                _mm_or_si128(_mm_and_si128(amp, amp1), _mm_and_si128(bar, bar1)));
    // A second operator right after: its second character is the same as this one's.
    __m128i pair3 = _mm_and_si128(pair, _mm_cmpeq_epi8(v1, v2));
    __m128i lone = _mm_or_si128(_mm_andnot_si128(amp1, amp), _mm_andnot_si128(bar1, bar));
    __m128i slash1 = _mm_cmpeq_epi8(v1, splat('/'));
    __m128i comment = _mm_and_si128(_mm_cmpeq_epi8(v, splat('/')), _mm_or_si128(slash1, _mm_cmpeq_epi8(v1, splat('*'))));
    __m128i tru = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, splat('t')), _mm_cmpeq_epi8(v1, splat('r'))),
                                _mm_cmpeq_epi8(v2, splat('u')));
    __m128i fal = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, splat('f')), _mm_cmpeq_epi8(v1, splat('a'))),
                                _mm_cmpeq_epi8(v2, splat('l')));
    // ( ) * + , - are 40 to 45, ; < = > 59 to 62, % & 37 and 38, { | } 123 to 125.
    __m128i marks1 = _mm_or_si128(_mm_or_si128(inRange(v, '(', 6), inRange(v, ';', 4)),
                                  _mm_or_si128(inRange(v, '%', 2), inRange(v, '{', 3)));
    __m128i marks2 = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, splat('!')), _mm_cmpeq_epi8(v, splat('/'))),
                                  _mm_or_si128(_mm_cmpeq_epi8(v, splat('[')), _mm_cmpeq_epi8(v, splat(']'))));
    int shift = 16 * k;
    m.simpleStart |= bits(_mm_or_si128(letters, _mm_or_si128(marks1, marks2))) << shift;
    m.digit |= bits(digits) << shift;
    m.ident |= bits(_mm_or_si128(_mm_or_si128(digits, letters), marks)) << shift;
    m.space |= bits(spaces) << shift;
    m.pair |= bits(pair) << shift;
    m.minus |= bits(minus) << shift;
    m.quote |= bits(_mm_cmpeq_epi8(v, splat('"'))) << shift;
    m.point |= bits(_mm_cmpeq_epi8(v, splat('.'))) << shift;
    m.lineEnd |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, splat('\n')), _mm_cmpeq_epi8(v, splat('\r')))) << shift;
    m.commentEnd |= bits(_mm_and_si128(_mm_cmpeq_epi8(v, splat('*')), slash1)) << shift;
    m.slow |= bits(_mm_or_si128(_mm_or_si128(pair3, _mm_or_si128(lone, comment)), _mm_or_si128(tru, fal))) << shift;
    high |= bits(v) << shift;
  }
  m.ident |= highIdentifierBits(p, high);
  return m;
}

inline unsigned quoteBits(const Byte* p) { return static_cast<unsigned>(bits(_mm_cmpeq_epi8(load16(p), splat('"')))); }
inline unsigned lineEndBits(const Byte* p) {
  __m128i v = load16(p);
  return static_cast<unsigned>(bits(_mm_or_si128(_mm_cmpeq_epi8(v, splat('\n')), _mm_cmpeq_epi8(v, splat('\r')))));
}
// Bit k: "*/" begins at p + k (reads 17 bytes).
inline unsigned commentEndBits(const Byte* p) {
  return static_cast<unsigned>(
      bits(_mm_and_si128(_mm_cmpeq_epi8(load16(p), splat('*')), _mm_cmpeq_epi8(load16(p + 1), splat('/')))));
}
#else
template <typename Test>
inline unsigned maskOf(const Byte* p, Test test) {
  unsigned m = 0;
  for (int k = 0; k < 16; ++k) m |= static_cast<unsigned>(test(p + k)) << k;
  return m;
}
inline unsigned quoteBits(const Byte* p) { return maskOf(p, [](const Byte* q) { return *q == '"'; }); }
inline unsigned lineEndBits(const Byte* p) {
  return maskOf(p, [](const Byte* q) { return *q == '\n' || *q == '\r'; });
}
inline unsigned commentEndBits(const Byte* p) {
  return maskOf(p, [](const Byte* q) { return q[0] == '*' && q[1] == '/'; });
}
#endif

#if defined(CORVANE_LEXER_AVX512)
// As classify64Bytes, all 64 bytes at once, where the processor has the 512-bit byte instructions:
// each comparison gives the 64 bits of a mask directly, and a comparison under a mask gives its
// conjunction with that mask.
#define CORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))
// The 64 copies of a byte that a comparison of 64 bytes at once compares with, read from memory
// as its operand (kept there, they cost no instruction to make again in every block).
struct alignas(64) Bytes64 {
  Byte b[64];
};
constexpr Bytes64 copies64(int c) {
  Bytes64 r{};
  for (Byte& x : r.b) x = static_cast<Byte>(c);
  return r;
}
constexpr Bytes64 k64Zero = copies64('0');
constexpr Bytes64 k64Ten = copies64(10);
constexpr Bytes64 k64CaseBit = copies64(0x20);
constexpr Bytes64 k64LetterA = copies64('a');
constexpr Bytes64 k64Letters = copies64(26);
constexpr Bytes64 k64MinusSign = copies64('-');
constexpr Bytes64 k64Underscore = copies64('_');
constexpr Bytes64 k64Blank = copies64(' ');
constexpr Bytes64 k64Tab = copies64('\t');
constexpr Bytes64 k64Five = copies64(5);
constexpr Bytes64 k64NoBreak = copies64(0xA0);
constexpr Bytes64 k64Less = copies64('<');
constexpr Bytes64 k64Three = copies64(3);
constexpr Bytes64 k64Bang = copies64('!');
constexpr Bytes64 k64Equals = copies64('=');
constexpr Bytes64 k64Amp = copies64('&');
constexpr Bytes64 k64Bar = copies64('|');
constexpr Bytes64 k64Slash = copies64('/');
constexpr Bytes64 k64Star = copies64('*');
constexpr Bytes64 k64Quote = copies64('"');
constexpr Bytes64 k64Point = copies64('.');
constexpr Bytes64 k64LineFeed = copies64('\n');
constexpr Bytes64 k64CarriageReturn = copies64('\r');
constexpr Bytes64 k64LetterT = copies64('t');
constexpr Bytes64 k64LetterR = copies64('r');
constexpr Bytes64 k64LetterU = copies64('u');
constexpr Bytes64 k64LetterF = copies64('f');
constexpr Bytes64 k64LetterL = copies64('l');
constexpr Bytes64 k64LowNibble = copies64(0x0F);
// Four copies of a table of 16 bytes (a shuffle looks up within each 16 bytes).
constexpr Bytes64 tables64(const std::array<Byte, 16>& t) {
  Bytes64 r{};
  for (int k = 0; k < 64; ++k) r.b[k] = t[static_cast<std::size_t>(k % 16)];
  return r;
}
// The simple starts that are no letters, by rows of their high half: bit 0 for 0x2_, bit 1 for
// 0x3_, bit 2 for 0x5_, bit 3 for 0x7_.
constexpr std::array<Byte, 16> markByLow() {
  std::array<Byte, 16> t{};
  for (int c = 0x20; c < 0x80; ++c) {
    const int row = c >> 4;
    const int bit = row == 2 ? 1 : row == 3 ? 2 : row == 5 ? 4 : row == 7 ? 8 : 0;
    if (bit != 0 && kSimpleStart[static_cast<std::size_t>(c)] && !isLetterChar(static_cast<Byte>(c)))
      t[static_cast<std::size_t>(c & 15)] = static_cast<Byte>(t[static_cast<std::size_t>(c & 15)] | bit);
  }
  return t;
}
constexpr bool marksInFourRows() {
  for (int c = 0; c < 256; ++c) {
    const int row = c >> 4;
    if (kSimpleStart[static_cast<std::size_t>(c)] && !isLetterChar(static_cast<Byte>(c)) && row != 2 && row != 3 &&
        row != 5 && row != 7)
      return false;
  }
  return true;
}
static_assert(marksInFourRows());
constexpr Bytes64 k64MarkByLow = tables64(markByLow());
constexpr Bytes64 k64MarkByHigh = tables64({0, 0, 1, 2, 0, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0});
CORVANE_AVX512 inline __m512i load64(const Bytes64& b) { return _mm512_load_si512(b.b); }
CORVANE_AVX512 void classifyBlocksAvx512(const Byte* s, std::size_t first, std::size_t count, Carry carry,
                                         BlockMasks* ring) {
  for (std::size_t k = first; k < first + count; ++k) {
    const Byte* p = s + 64 * k;
    const __m512i v = _mm512_loadu_si512(p);
    const __m512i v1 = _mm512_loadu_si512(p + 1);
    const __m512i v2 = _mm512_loadu_si512(p + 2);
    RawMasks m;
    m.digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, load64(k64Zero)), load64(k64Ten));
    m.minus = _mm512_cmpeq_epi8_mask(v, load64(k64MinusSign));
    const std::uint64_t letters =
        _mm512_cmplt_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(v, load64(k64CaseBit)), load64(k64LetterA)), load64(k64Letters));
    m.ident = m.digit | m.minus | _mm512_cmpeq_epi8_mask(v, load64(k64Underscore)) | letters;
    // The other simple starts by their two halves: a byte's high half picks a bit, its low half the
    // set of those bits whose row holds it; bytes from 128 up pick nothing.
    const __m512i lowHalf = _mm512_shuffle_epi8(load64(k64MarkByLow), _mm512_and_si512(v, load64(k64LowNibble)));
    const __m512i highHalf =
        _mm512_shuffle_epi8(load64(k64MarkByHigh), _mm512_and_si512(_mm512_srli_epi16(v, 4), load64(k64LowNibble)));
    m.simpleStart = letters | _mm512_test_epi8_mask(lowHalf, highHalf);
    if (std::uint64_t high = _mm512_movepi8_mask(v)) m.ident |= highIdentifierBits(p, high);
    m.space = _mm512_cmpeq_epi8_mask(v, load64(k64Blank)) | _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, load64(k64Tab)), load64(k64Five)) |
              _mm512_cmpeq_epi8_mask(v, load64(k64NoBreak));
    const std::uint64_t ampersand = _mm512_cmpeq_epi8_mask(v, load64(k64Amp));
    const std::uint64_t verticalBar = _mm512_cmpeq_epi8_mask(v, load64(k64Bar));
    const std::uint64_t doubleAmp = _mm512_mask_cmpeq_epi8_mask(ampersand, v1, load64(k64Amp));
    const std::uint64_t doubleBar = _mm512_mask_cmpeq_epi8_mask(verticalBar, v1, load64(k64Bar));
    // < = > are 60 to 62.
    const std::uint64_t beforeEquals = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, load64(k64Less)), load64(k64Three)) |
                                       _mm512_cmpeq_epi8_mask(v, load64(k64Bang));
    m.pair = _mm512_mask_cmpeq_epi8_mask(beforeEquals, v1, load64(k64Equals)) | doubleAmp | doubleBar;
    const std::uint64_t pair3 = _mm512_mask_cmpeq_epi8_mask(m.pair, v1, v2);
    const std::uint64_t lone = (ampersand & ~doubleAmp) | (verticalBar & ~doubleBar);
    const std::uint64_t slashes = _mm512_cmpeq_epi8_mask(v, load64(k64Slash));
    const std::uint64_t comment =
        _mm512_mask_cmpeq_epi8_mask(slashes, v1, load64(k64Slash)) | _mm512_mask_cmpeq_epi8_mask(slashes, v1, load64(k64Star));
    m.quote = _mm512_cmpeq_epi8_mask(v, load64(k64Quote));
    m.point = _mm512_cmpeq_epi8_mask(v, load64(k64Point));
    m.lineEnd = _mm512_cmpeq_epi8_mask(v, load64(k64LineFeed)) | _mm512_cmpeq_epi8_mask(v, load64(k64CarriageReturn));
    m.commentEnd = _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, load64(k64Star)), v1, load64(k64Slash));
    const std::uint64_t tru = _mm512_mask_cmpeq_epi8_mask(
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, load64(k64LetterT)), v1, load64(k64LetterR)), v2, load64(k64LetterU));
    const std::uint64_t fal = _mm512_mask_cmpeq_epi8_mask(
        _mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(v, load64(k64LetterF)), v1, load64(k64LetterA)), v2, load64(k64LetterL));
    m.slow = pair3 | lone | comment | tru | fal;
    ring[k % kRingBlocks] = finishMasks(m, p, carry);
  }
}
#undef CORVANE_AVX512
#endif

// The masks of the blocks from `first` on, `count` of them, into their places in the ring.
// `carry` is the one from the block before the first.
using ClassifyBlocks = void (*)(const Byte* s, std::size_t first, std::size_t count, Carry carry, BlockMasks* ring);

void classifyBlocksPortable(const Byte* s, std::size_t first, std::size_t count, Carry carry, BlockMasks* ring) {
  for (std::size_t k = first; k < first + count; ++k) {
#if defined(__SSE2__)
    ring[k % kRingBlocks] = finishMasks(classify64Sse2(s + 64 * k), s + 64 * k, carry);
#else
    ring[k % kRingBlocks] = finishMasks(classify64Bytes(s + 64 * k), s + 64 * k, carry);
#endif
  }
}

#if defined(NDEBUG)
ClassifyBlocks chooseClassifyBlocks() {
#if defined(CORVANE_LEXER_AVX512)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw")) return &classifyBlocksAvx512;
#endif
  return &classifyBlocksPortable;
}
#else
// Checked builds classify each block in every way this processor can and stop at a difference.
bool sameMasks(const BlockMasks& a, const BlockMasks& b) {
  return a.space == b.space && a.ident == b.ident && a.digit == b.digit && a.quote == b.quote &&
         a.special == b.special &&
         a.lineEnd == b.lineEnd && a.commentEnd == b.commentEnd && a.slow == b.slow && a.cont == b.cont &&
         a.start == b.start;
}
void classifyBlocksChecked(const Byte* s, std::size_t first, std::size_t count, Carry carry, BlockMasks* ring) {
  classifyBlocksPortable(s, first, count, carry, ring);
  for (std::size_t k = first; k < first + count; ++k) {
    [[maybe_unused]] const Carry before = carry;
    [[maybe_unused]] BlockMasks bytes = finishMasks(classify64Bytes(s + 64 * k), s + 64 * k, carry);
    assert(sameMasks(ring[k % kRingBlocks], bytes));
#if defined(CORVANE_LEXER_AVX512)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
      BlockMasks wide[kRingBlocks];
      classifyBlocksAvx512(s, k, 1, before, wide);
      assert(sameMasks(wide[k % kRingBlocks], bytes));
    }
#endif
  }
}
ClassifyBlocks chooseClassifyBlocks() { return &classifyBlocksChecked; }
#endif

ClassifyBlocks classifyBlocks() {
  static const ClassifyBlocks chosen = chooseClassifyBlocks();
  return chosen;
}

// The first byte from `q` below `end` that `Bits` marks and `is` tells, or `end`.
template <unsigned (*Bits)(const Byte*), typename Is>
inline const Byte* findByte(const Byte* q, const Byte* end, Is is) {
  while (end - q >= 16) {
    if (unsigned m = Bits(q)) return q + __builtin_ctz(m);
    q += 16;
  }
  while (q < end && !is(*q)) ++q;
  return q;
}

// Where the first "*/" from `q` begins, or nullptr when there is none before `end`.
inline const Byte* findCommentEnd(const Byte* q, const Byte* end) {
  while (end - q >= 17) {
    if (unsigned m = commentEndBits(q)) return q + __builtin_ctz(m);
    q += 16;
  }
  for (; end - q >= 2; ++q)
    if (q[0] == '*' && q[1] == '/') return q;
  return nullptr;
}

// The masks of a chunk of consecutive blocks, kept in a ring indexed by the block number, so that
// they stay in the first-level cache. A run that leaves the chunk is continued byte by byte, about
// once per chunk.
class ChunkMasks {
 public:
  static constexpr std::size_t kBlocks = kRingBlocks;

  // The masks of the blocks from `block` on, as many as lie wholly (and with two bytes after them)
  // below `readable` bytes from `s`.
  void compute(const Byte* s, std::size_t block, std::size_t readable) {
    std::size_t whole = readable >= 2 ? (readable - 2) / 64 : 0;
    std::size_t count = whole > block ? std::min(kBlocks, whole - block) : 0;
    Carry carry;
    if (block > 0 && count > 0) {
      const Byte* before = s + 64 * block - 1;
      carry.ident = kIdentifierRest[before[0]];
      carry.pair = isPair(before[0], before[1]);
    }
    classifyBlocks()(s, block, count, carry, masks_);
    start_ = 64 * block;
    end_ = 64 * (block + count);
  }
  // The offset where the masked blocks end.
  std::size_t end() const { return end_; }
  // The masks of a block of the chunk.
  const BlockMasks& at(std::size_t block) const { return masks_[block % kBlocks]; }

  // The first offset from `q` whose byte is not in the run that `Field` marks and `in` tells;
  // the byte at the end of the text belongs to no run.
  template <std::uint64_t BlockMasks::*Field, bool (*In)(Byte)>
  std::size_t runEnd(const Byte* s, std::size_t q) const {
    if (q - start_ < end_ - start_) [[likely]] {
      std::uint64_t stop = ~(masks_[(q >> 6) % kBlocks].*Field) >> (q & 63);
      if (stop != 0) [[likely]]
        return q + static_cast<unsigned>(__builtin_ctzll(stop));
      for (q = (q | 63) + 1; q < end_; q += 64) {
        stop = ~(masks_[(q >> 6) % kBlocks].*Field);
        if (stop != 0) return q + static_cast<unsigned>(__builtin_ctzll(stop));
      }
    }
    while (In(s[q])) ++q;
    return q;
  }

 private:
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  BlockMasks masks_[kBlocks];
};

// ---- Numbers ------------------------------------------------------------------------------------

// The value of the digits from `from` to `to` (at least one), wrapped to 64 bits. Up to eight
// digits are read as one 64-bit word and combined by three multiplications, without a loop whose
// exit depends on the length; the word may reach past the digits but not past `readEnd`.
inline std::uint64_t decimalValue(const Byte* from, const Byte* to, const Byte* readEnd) {
  std::size_t length = static_cast<std::size_t>(to - from);
  if (std::endian::native != std::endian::little || length > 8 || readEnd - from < 8) {
    std::uint64_t value = 0;
    for (const Byte* d = from; d < to; ++d) value = value * 10u + static_cast<std::uint64_t>(*d - '0');
    return value;
  }
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, from, 8);
  // Little-endian: the first digit is the lowest byte. A byte below "0" after the digits borrows
  // only from the bytes above it, which the shift drops; the bytes shifted in read as leading
  // zeros.
  chunk -= 0x3030303030303030ull;
  chunk <<= 8 * (8 - length);
  chunk = chunk * 10 + (chunk >> 8);
  chunk = (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
           (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  return chunk;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The float nearest to "0." followed by the digits from `from` to `to` (at least one). Up to 15
// digits form an integer below 2^53 and the power of ten is exact, so one division rounds
// correctly; longer fractions go through the general conversion of the text from the point on.
inline double fractionValue(const Byte* from, const Byte* to, const Byte* readEnd) {
  std::size_t length = static_cast<std::size_t>(to - from);
  if (length <= 15) {
    std::uint64_t m = length <= 8 ? decimalValue(from, to, readEnd)
                                  : decimalValue(from, to - 8, readEnd) * 100000000u + decimalValue(to - 8, to, readEnd);
    return static_cast<double>(m) / kPowersOfTen[length];
  }
  double f = 0.0;
  auto r = std::from_chars(reinterpret_cast<const char*>(from - 1), reinterpret_cast<const char*>(to), f);
  if (r.ec == std::errc::result_out_of_range) f = 0.0;  // below half the least subnormal
  return f;
}

PosToken constToken(std::uint32_t offset, Constant::Kind kind) {
  PosToken t;
  t.offset = offset;
  t.kind = TokenKind::TConst;
  t.sub = static_cast<std::uint8_t>(kind);
  return t;
}

PosToken textToken(TokenKind kind, std::uint32_t offset, std::uint32_t length) {
  PosToken t;
  t.offset = offset;
  t.kind = kind;
  t.u.text = TextRef{offset, length};
  return t;
}

// ---- The scanner --------------------------------------------------------------------------------

// Tokens are written to a small batch that stays in the first-level cache, and appended to the
// token list a batch at a time. The list is reserved so that it never has to move (see lexText).
class TokenSink {
 public:
  static constexpr std::size_t kBatch = 256;

  explicit TokenSink(std::vector<PosToken>& tokens) : tokens_(tokens) {}
  TokenSink(const TokenSink&) = delete;
  TokenSink& operator=(const TokenSink&) = delete;

  PosToken* begin() { return batch_; }
  PosToken* end() { return batch_ + kBatch; }
  // Appends the batch up to `out`, its integers settled first; gives the start of the batch again.
  PosToken* flush(PosToken* out) {
    for (PosToken** f = integers_; f != integersEnd_; ++f) settleInteger(**f);
    integersEnd_ = integers_;
    tokens_.insert(tokens_.end(), batch_, out);
    return batch_;
  }

  // Integers written to the batch as the text of their digits, to be given their value when the
  // batch is flushed: the first place of the list, and the end of the places taken, which the
  // writer keeps while it writes and hands back before a flush. `text` is where the offsets of the
  // tokens count from, and `readEnd` the end of the bytes that may be read there.
  void setText(const Byte* text, const Byte* readEnd) {
    text_ = text;
    readEnd_ = readEnd;
  }
  PosToken** integers() { return integers_; }
  PosToken** integersEnd() const { return integersEnd_; }
  void setIntegersEnd(PosToken** end) { integersEnd_ = end; }

 private:
  void settleInteger(PosToken& t) const {
    const std::uint32_t offset = t.offset;
    const Byte* const from = text_ + offset;
    const std::uint32_t value = static_cast<std::uint32_t>(decimalValue(from, from + t.u.text.length, readEnd_));
    t = constToken(offset, Constant::Kind::Int);
    t.u.i = static_cast<std::int32_t>(value);
  }

  std::vector<PosToken>& tokens_;
  const Byte* text_ = nullptr;
  const Byte* readEnd_ = nullptr;
  PosToken** integersEnd_ = integers_;
  PosToken batch_[kBatch];
  PosToken* integers_[kBatch];
};

// Why scanning stopped before the end of the text.
struct Stop {
  enum Kind : std::uint8_t { None, NoItem, UnterminatedString, UnterminatedComment };
  Kind kind = None;
  std::size_t at = 0;                             // NoItem: where no item can begin
  std::size_t fraction = std::string_view::npos;  // NoItem at a number: after its point
};

// Bytes to lex: items are begun at offsets below `limit` from `s`, and the last one may run on to
// `size`, the end of the text; `readable` bytes from `s` may be read, the one at `size` being NUL.
// When `base` is not 0, the byte before `s` may be read too. `base` is the offset of `s` in the
// text.
struct Span {
  const Byte* s;
  std::size_t limit;
  std::size_t size;
  std::size_t readable;
  std::size_t base;
};

class Scanner {
 public:
  Scanner(const Span& span, TokenSink& batch)
      : s_(span.s), limit_(span.limit), size_(span.size), readable_(span.readable), base_(span.base), batch_(batch) {
    std::memcpy(&trueWord_, "true", 4);
    std::memcpy(&falsWord_, "fals", 4);
  }

  // Lexes the span item by item; gives in `*next` where the last item ended.
  Stop itemByItem(std::size_t* next) {
    Step step = items(0, batch_.begin());
    if (step.p == kFailed) return error_;
    batch_.flush(step.out);
    *next = step.p;
    return Stop{};
  }

  // Lexes the span, which begins the text, reading the simple tokens from the start bits; gives in
  // `*next` where lexing is to go on, after the limit.
  Stop fromStartBits(std::size_t* next);

 private:
  std::uint32_t offsetOf(std::size_t q) const { return static_cast<std::uint32_t>(base_ + q); }
  // The byte before offset q: at 0 that is the byte before the span, which may be read when `base_`
  // is not 0 (see Span).
  Byte byteBefore(std::size_t q) const { return *(s_ + q - 1); }
  std::uint32_t word(std::size_t q) const {
    std::uint32_t w = 0;
    std::memcpy(&w, s_ + q, 4);
    return w;
  }
  // The length of a token read from the start bits whose continuing characters reach past its block.
  std::size_t lengthAcross(std::size_t q) const {
    return isLetterChar(s_[q]) || s_[q] == '-' ? identEnd(q + 1) - q : 1 + isPair(s_[q], s_[q + 1]);
  }
  bool truthWord(std::size_t q) const {
    return (word(q) == trueWord_) | ((word(q) == falsWord_) & (s_[q + 4] == 'e'));
  }
  std::size_t spaceEnd(std::size_t q) const { return masks_.runEnd<&BlockMasks::space, isSpaceChar>(s_, q); }
  std::size_t identEnd(std::size_t q) const { return masks_.runEnd<&BlockMasks::ident, isIdentifierRest>(s_, q); }
  std::size_t digitEnd(std::size_t q) const { return masks_.runEnd<&BlockMasks::digit, isDigitChar>(s_, q); }

  // Whether the start bits are right from `q` on, the end of an item: `q` continues no
  // identifier-character run and is not the second character of a two-character operator.
  bool inStep(std::size_t q) const {
    Byte c = s_[q];
    Byte before = byteBefore(q);
    return !((kIdentifierRest[c] & kIdentifierRest[before]) | isPair(before, c));
  }

  PosToken* put(PosToken* out, const PosToken& t) {
    if (out == batch_.end()) [[unlikely]]
      out = batch_.flush(out);
    *out = t;
    return out + 1;
  }

  std::size_t fail(Stop stop) {
    error_ = stop;
    return kFailed;
  }
  std::size_t noItem(std::size_t at, std::size_t fraction) {
    return fail(Stop{Stop::NoItem, base_ + at, fraction == std::string_view::npos ? fraction : base_ + fraction});
  }

  // A number whose first digit is at `digits`, its token at `offset` (the blank of a negative
  // number). Gives the end of the number, or npos when a point follows the integer digits without
  // a digit after it (the whole number then reads nothing), with `*fraction` the offset after the
  // point.
  std::size_t number(std::size_t digits, std::uint32_t offset, bool negative, PosToken& t, std::size_t* fraction) const;

  // Where an item ended and the batch's write position after it; at an error, `p` is npos.
  struct Step {
    std::size_t p;
    PosToken* out;
  };
  static constexpr std::size_t kFailed = std::string_view::npos;

  Step item(std::size_t p, PosToken* out);
  std::size_t quickNumber(const BlockMasks& m, std::size_t base, std::size_t digits, std::uint32_t offset,
                          bool negative, PosToken& t) const;
  std::size_t quickItem(const BlockMasks& m, std::size_t base, std::size_t q, PosToken*& out) const;
  Step items(std::size_t p, PosToken* out);

  const Byte* const s_;
  const std::size_t limit_;
  const std::size_t size_;
  const std::size_t readable_;
  const std::size_t base_;
  TokenSink& batch_;
  std::uint32_t trueWord_ = 0;
  std::uint32_t falsWord_ = 0;
  Stop error_;
  ChunkMasks masks_;
};

std::size_t Scanner::number(std::size_t digits, std::uint32_t offset, bool negative, PosToken& t,
                            std::size_t* fraction) const {
  const Byte* const readEnd = s_ + readable_;
  std::size_t q = digitEnd(digits);
  std::uint32_t value = static_cast<std::uint32_t>(decimalValue(s_ + digits, s_ + q, readEnd));
  if (s_[q] != '.') {
    t = constToken(offset, Constant::Kind::Int);
    t.u.i = static_cast<std::int32_t>(negative ? 0u - value : value);
    return q;
  }
  std::size_t from = q + 1;
  if (!isDigitChar(s_[from])) {
    *fraction = from;
    return std::string_view::npos;
  }
  q = digitEnd(from);
  double x = static_cast<double>(static_cast<std::int32_t>(value)) + fractionValue(s_ + from, s_ + q, readEnd);
  t = constToken(offset, Constant::Kind::Fixed);
  t.u.x = negative ? -x : x;
  return q;
}

// The length of the run from bit `at` (below 64) of the bytes that a block's `mask` marks, or 0
// when it reaches the end of the block (the run may go on in the next one).
inline std::size_t runLength(std::uint64_t mask, std::size_t at) {
  std::uint64_t stop = ~mask >> at;
  return stop != 0 ? static_cast<unsigned>(__builtin_ctzll(stop)) : 0;
}

// A number whose digits begin at `digits` and lie in the block at `base`, with its fraction if it
// has one, and no identifier character right after its digits: its token, at `offset`, in `t`.
// Gives the offset after it, or 0 when it is to be read item by item.
std::size_t Scanner::quickNumber(const BlockMasks& m, std::size_t base, std::size_t digits, std::uint32_t offset,
                                 bool negative, PosToken& t) const {
  const Byte* const readEnd = s_ + readable_;
  std::size_t at = digits - base;
  if (at >= 64) return 0;
  std::size_t length = runLength(m.digit, at);
  if (length == 0 || runLength(m.ident, at) != length) return 0;  // past the block, or a letter follows
  std::size_t q = digits + length;
  std::uint32_t value = static_cast<std::uint32_t>(decimalValue(s_ + digits, s_ + q, readEnd));
  if (s_[q] != '.') {
    t = constToken(offset, Constant::Kind::Int);
    t.u.i = static_cast<std::int32_t>(negative ? 0u - value : value);
    return q;
  }
  const std::size_t from = q + 1;
  at = from - base;
  if (at >= 64) return 0;
  length = runLength(m.digit, at);
  if (length == 0 || runLength(m.ident, at) != length) return 0;  // no digit after the point, or as above
  q = from + length;
  double x = static_cast<double>(static_cast<std::int32_t>(value)) + fractionValue(s_ + from, s_ + q, readEnd);
  t = constToken(offset, Constant::Kind::Fixed);
  t.u.x = negative ? -x : x;
  return q;
}

// An item at `q`, in the block at `base`, that is not read from the start bits but lies within the
// block and needs nothing of the blocks after it: a number, a negative number, a truth word, a
// string literal or a comment; written at `out`. Gives the offset after it, or 0 when it is to be
// read item by item. There is room at `out`.
std::size_t Scanner::quickItem(const BlockMasks& m, std::size_t base, std::size_t q, PosToken*& out) const {
  const std::size_t at = q - base;
  const Byte c = s_[q];
  const std::uint32_t offset = static_cast<std::uint32_t>(q);
  // Written in place: a token built on the stack field by field and then copied whole would be
  // read back before its narrow stores reach the cache.
  PosToken& t = *out;
  std::size_t end = 0;
  switch (kClass[c]) {
    case kDigit:
      end = quickNumber(m, base, q, offset, false, t);
      break;
    case kMinus:
      if (q > 0 && s_[q - 1] == ' ' && isDigitChar(s_[q + 1])) end = quickNumber(m, base, q + 1, offset - 1, true, t);
      break;
    case kLetter:
      if (truthWord(q)) {
        const std::size_t length = c == 't' ? 4 : 5;
        if (runLength(m.ident, at) == length) {
          t = constToken(offset, Constant::Kind::Bool);
          t.u.b = c == 't';
          end = q + length;
        }
      }
      break;
    case kQuote: {
      std::uint64_t close = (m.quote >> at) & ~std::uint64_t{1};
      if (close != 0) {
        end = q + static_cast<unsigned>(__builtin_ctzll(close)) + 1;
        t = constToken(offset, Constant::Kind::String);
        t.u.text = TextRef{offset + 1, static_cast<std::uint32_t>(end - q - 2)};
      }
      break;
    }
    case kSlash: {
      // Only a comment is read from the start bits item by item: the operator is a simple token.
      std::uint64_t stop = (s_[q + 1] == '/' ? m.lineEnd : m.commentEnd) >> at & ~std::uint64_t{3};
      if (stop != 0) {
        std::size_t k = static_cast<unsigned>(__builtin_ctzll(stop));
        end = s_[q + 1] == '/' ? q + k : q + k + 2;
      }
      return end;
    }
    default:
      break;
  }
  if (end != 0) ++out;
  return end;
}

// One item at `p`, which is below the limit and no white space; moves `p` past it. False at an
// error, kept in `error_`. Every character that a token, comment or run of white space does not
// take is the start of the next item. A blank that begins a negative number is recognised at its
// minus, since the blank before it has then been skipped as white space (no other item can end in
// a blank).
Scanner::Step Scanner::item(std::size_t p, PosToken* out) {
  const Byte* const end = s_ + size_;
  const std::uint32_t offset = offsetOf(p);
  const Byte c = s_[p];
  switch (kClass[c]) {
    case kLetter:
      if (truthWord(p)) {
        PosToken t = constToken(offset, Constant::Kind::Bool);
        t.u.b = c == 't';
        out = put(out, t);
        p += c == 't' ? 4 : 5;
      } else {
        std::size_t q = identEnd(p + 1);
        out = put(out, textToken(TokenKind::TId, offset, static_cast<std::uint32_t>(q - p)));
        p = q;
      }
      return {p, out};
    case kPunct: {
      PosToken t;
      t.offset = offset;
      t.kind = kSimple[c].kind;
      t.sub = kSimple[c].open;
      out = put(out, t);
      ++p;
      return {p, out};
    }
    case kOp: {
      std::uint32_t length = 1 + static_cast<std::uint32_t>(isPair(c, s_[p + 1]));
      out = put(out, textToken(TokenKind::TId, offset, length));
      p += length;
      return {p, out};
    }
    case kDigit: {
      PosToken t;
      std::size_t fraction = 0;
      std::size_t q = number(p, offset, false, t, &fraction);
      if (q == std::string_view::npos) return {noItem(p, fraction), out};
      out = put(out, t);
      p = q;
      return {p, out};
    }
    case kMinus:
      if (offset != 0 && byteBefore(p) == ' ' && isDigitChar(s_[p + 1])) {
        PosToken t;
        std::size_t fraction = 0;
        std::size_t q = number(p + 1, offset - 1, true, t, &fraction);
        if (q != std::string_view::npos) {
          out = put(out, t);
          p = q;
          return {p, out};
        }
        // The number failed after its point: the blank was white space, the minus is an
        // operator, and the digits fail again at their first one.
      }
      out = put(out, textToken(TokenKind::TId, offset, 1));
      ++p;
      return {p, out};
    case kSlash:
      if (s_[p + 1] == '/') {
        const Byte* stop = findByte<lineEndBits>(s_ + p + 2, end, [](Byte b) { return b == '\n' || b == '\r'; });
        p = static_cast<std::size_t>(stop - s_);
        return {p, out};
      }
      if (s_[p + 1] == '*') {
        const Byte* close = findCommentEnd(s_ + p + 2, end);
        if (close == nullptr) return {fail(Stop{Stop::UnterminatedComment}), out};
        p = static_cast<std::size_t>(close - s_) + 2;
        return {p, out};
      }
      out = put(out, textToken(TokenKind::TId, offset, 1));
      ++p;
      return {p, out};
    case kQuote: {
      const Byte* close = findByte<quoteBits>(s_ + p + 1, end, [](Byte b) { return b == '"'; });
      if (close == end) return {fail(Stop{Stop::UnterminatedString}), out};
      std::size_t q = static_cast<std::size_t>(close - s_);
      PosToken t = constToken(offset, Constant::Kind::String);
      t.u.text = TextRef{offset + 1, static_cast<std::uint32_t>(q - p - 1)};
      out = put(out, t);
      p = q + 1;
      return {p, out};
    }
    case kOpDouble:
      if (s_[p + 1] == c) {
        out = put(out, textToken(TokenKind::TId, offset, 2));
        p += 2;
        return {p, out};
      }
      return {noItem(p, std::string_view::npos), out};
    default:
      return {noItem(p, std::string_view::npos), out};
  }
}

// Item by item from `p` while items begin below the limit.
Scanner::Step Scanner::items(std::size_t p, PosToken* out) {
  Step step{p, out};
  while (step.p < limit_) {
    step.p = spaceEnd(step.p);
    if (step.p >= limit_) break;
    step = item(step.p, step.out);
  }
  return step;
}

Stop Scanner::fromStartBits(std::size_t* next) {
  // Locals only in the loop below, so that they stay in registers.
  const Byte* const s = s_;
  const std::size_t limit = limit_;
  PosToken* out = batch_.begin();
  PosToken* const batchEnd = batch_.end();
  batch_.setText(s, s + readable_);
  PosToken** integers = batch_.integers();  // the integers of the batch still to be settled
  std::size_t p = 0;     // where the last item ended
  std::size_t from = 0;  // the start bits below it are done
  while (from < limit) {
    masks_.compute(s, from >> 6, readable_);
    if (masks_.end() <= from) {
      // No whole block is left to classify: the rest item by item.
      batch_.setIntegersEnd(integers);
      Step step = items(p, out);
      if (step.p == kFailed) return error_;
      p = step.p;
      out = step.out;
      integers = batch_.integersEnd();
      break;
    }
    const std::size_t stopAt = std::min(limit, masks_.end());
    std::size_t block = from >> 6;
    std::uint64_t pending = masks_.at(block).start & (~std::uint64_t{0} << (from & 63));
    for (;;) {
      const std::size_t base = block << 6;
      const BlockMasks& m = masks_.at(block);
      if (stopAt - base < 64) pending &= (std::uint64_t{1} << (stopAt - base)) - 1;
      const std::uint64_t notCont = ~m.cont;
      std::uint64_t special = pending & m.special;
      while (pending != 0) {
        // The simple tokens before the next other item: an identifier, "-" or one or two
        // characters, as long as its first character and the continuing ones after it.
        const std::uint64_t stopBit = special & (0 - special);  // 0 when there is none
        std::uint64_t simple = pending & (stopBit - 1);
        pending ^= simple;
        while (simple != 0) {
          const unsigned shift = static_cast<unsigned>(__builtin_ctzll(simple));
          const std::size_t q = base + shift;
          const std::uint64_t after = (notCont >> shift) & ~std::uint64_t{1};
          const std::size_t length = after != 0 ? static_cast<unsigned>(__builtin_ctzll(after)) : lengthAcross(q);
          if (out == batchEnd) [[unlikely]] {
            batch_.setIntegersEnd(integers);
            out = batch_.flush(out);
            integers = batch_.integers();
          }
          const std::uint64_t head = kSimpleHead[s[q]];
          if constexpr (std::endian::native == std::endian::little) {
            // The span begins the text: offsets are positions. An integer is written as the text
            // of its digits, and its place kept for its value.
            const std::uint64_t words[2] = {q | head, q | (std::uint64_t{length} << 32)};
            std::memcpy(static_cast<void*>(out), words, sizeof words);
          } else {
            const Byte c = s[q];
            out->offset = static_cast<std::uint32_t>(q);
            out->kind = head & kDigitHead ? TokenKind::TConst : kSimple[c].kind;
            out->sub = head & kDigitHead ? static_cast<std::uint8_t>(Constant::Kind::Int) : kSimple[c].open;
            out->u.text = TextRef{out->offset, static_cast<std::uint32_t>(length)};
          }
          *integers = out;
          integers += (head & kDigitHead) != 0;
          ++out;
          p = q + length;
          simple &= simple - 1;
        }
        if (pending == 0) break;
        // Other items that lie within the block, read from its bits; the rest item by item.
        const std::size_t q = base + static_cast<unsigned>(__builtin_ctzll(pending));
        if (out == batchEnd) [[unlikely]] {
          batch_.setIntegersEnd(integers);
          out = batch_.flush(out);
          integers = batch_.integers();
        }
        const std::size_t end = quickItem(m, base, q, out);
        if (end != 0) [[likely]] {
          p = end;
        } else {
          // Item by item until the start bits are right again.
          batch_.setIntegersEnd(integers);
          Step step = item(q, out);
          while (step.p < limit && !inStep(step.p)) step = item(step.p, step.out);
          if (step.p == kFailed) return error_;
          p = step.p;
          out = step.out;
          integers = batch_.integersEnd();
        }
        if (p - base >= 64) break;
        const std::uint64_t rest = ~std::uint64_t{0} << (p - base);
        pending &= rest;
        special &= rest;
      }
      from = std::max(base + 64, p);
      if (from >= stopAt) break;
      block = from >> 6;
      pending = masks_.at(block).start & (~std::uint64_t{0} << (from & 63));
    }
  }
  batch_.setIntegersEnd(integers);
  batch_.flush(out);
  // From the end of the last item to the limit there is only white space (it holds no start bit).
  *next = std::max(p, limit);
  return Stop{};
}

// Items are begun in place while at least this many bytes follow, so that every fixed look-ahead
// (five bytes for "false", eight for a number's digits) stays inside the text; the rest of the
// text is lexed from a copy followed by NUL bytes.
constexpr std::size_t kTailBytes = 32;

// Lexes the whole source of `list` into its tokens; gives why it stopped before the end, if it did.
Stop scan(TokenList& list) {
  const Byte* const text = reinterpret_cast<const Byte*>(list.source.bytes().data());
  const std::size_t n = list.source.bytes().size();
  TokenSink sink(list.tokens);
  std::size_t from = 0;
  if (n > kTailBytes) {
    // The text and the NUL after it are readable.
    Stop stop = Scanner(Span{text, n - kTailBytes, n, n + 1, 0}, sink).fromStartBits(&from);
    if (stop.kind != Stop::None) return stop;
  }
  // The rest, at most kTailBytes, with the byte before it (the blank of a negative number).
  const std::size_t rest = n - from;
  Byte tail[1 + kTailBytes + 32] = {};
  if (from > 0) tail[0] = text[from - 1];
  std::memcpy(tail + 1, text + from, rest);
  std::size_t done = 0;
  return Scanner(Span{tail + 1, rest, rest, sizeof tail - 1, from}, sink).itemByItem(&done);
}

// Asks for the whole huge pages inside a large token list's storage to be made huge pages where the
// system grants them, so that writing the list takes one page fault per 2 MiB instead of one per
// 4 KiB. Only a hint: the contents are untouched.
void preferHugePages([[maybe_unused]] std::vector<PosToken>& tokens) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const std::size_t bytes = tokens.capacity() * sizeof(PosToken);
  if (bytes < 4 * kHugePage) return;
  const auto from = reinterpret_cast<std::uintptr_t>(tokens.data());
  const std::uintptr_t first = (from + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (from + bytes) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

void checkSize(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max())
    throw LimitExceeded("input larger than 4 GiB is not supported");
}

// The text-mode conversion in place; gives the converted length.
std::size_t textModeInPlace(char* s, std::size_t n) {
  if (const void* z = std::memchr(s, 26, n)) n = static_cast<std::size_t>(static_cast<const char*>(z) - s);
  char* out = s;
  const char* in = s;
  const char* end = s + n;
  while (in < end) {
    const void* cr = std::memchr(in, '\r', static_cast<std::size_t>(end - in));
    const char* stop = cr ? static_cast<const char*>(cr) : end;
    std::size_t len = static_cast<std::size_t>(stop - in);
    if (out != in) std::memmove(out, in, len);
    out += len;
    in = stop;
    if (in == end) break;
    // A carriage return: dropped before a line feed, kept otherwise.
    if (in + 1 < end && in[1] == '\n') {
      ++in;
    } else {
      *out++ = '\r';
      ++in;
    }
  }
  return static_cast<std::size_t>(out - s);
}

}  // namespace

std::string fromTextMode(std::string_view raw) {
  std::string s(raw);
  s.resize(textModeInPlace(s.data(), s.size()));
  return s;
}

ParseResult<TokenList> lexText(std::string sourceName, std::string text) {
  checkSize(text.size());
  TokenList list;
  list.sourceName = std::move(sourceName);
  try {
    list.tokens.reserve(text.size() + TokenSink::kBatch);
  } catch (const std::bad_alloc&) {
    try {
      list.tokens.reserve(text.size() / kBytesPerTokenEstimate + TokenSink::kBatch);
    } catch (const std::bad_alloc&) {
      // Too much to set aside at once for a huge input: the vector grows as it goes instead.
    }
  }
  preferHugePages(list.tokens);
  list.source = TextStore(std::move(text));
  Stop stop = scan(list);
  switch (stop.kind) {
    case Stop::None: return list;
    case Stop::NoItem: return noItemError(list, stop.at, stop.fraction);
    case Stop::UnterminatedString: return unterminatedStringError(list);
    case Stop::UnterminatedComment: return unterminatedCommentError(list);
  }
  return list;
}

namespace {

// Reads the whole file: its size, then that many bytes or fewer when it ends sooner (for a file
// that is not regular, such as a pipe, everything until its end). Closes it in every case.
std::string readWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw IoFailure{path, "openFile", errno};
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::size_t limit = regular ? static_cast<std::size_t>(st.st_size) : std::numeric_limits<std::size_t>::max();
  std::string buffer;
  std::size_t used = 0;
  int failure = 0;
  try {
    buffer.resize(regular ? limit : std::size_t{1} << 16);
    while (used < limit) {
      if (used == buffer.size()) buffer.resize(buffer.size() * 2);
      std::size_t want = std::min(buffer.size() - used, limit - used);
      want = std::min<std::size_t>(want, std::size_t{1} << 30);
      ssize_t got = ::read(fd, buffer.data() + used, want);
      if (got < 0) {
        if (errno == EINTR) continue;
        failure = errno;
        break;
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
    }
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  if (failure != 0) throw IoFailure{path, "readFile", failure};
  buffer.resize(used);
  return buffer;
}

}  // namespace

ParseResult<TokenList> lexGalaxy(const std::string& path) {
  std::string text = readWholeFile(path);
  text.resize(textModeInPlace(text.data(), text.size()));
  return lexText(path, std::move(text));
}

}  // namespace corvane
