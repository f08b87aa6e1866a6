// The fast lexer: one pass over the bytes, deciding by a 256-entry class table which item can
// begin at the current character. Of the item alternatives (line comment, block comment, token,
// one white-space character) and of the fourteen token alternatives, at most one can consume input
// at any character, and the others fail without consuming; so deciding by the character gives the
// same tokens as trying them in order. The only backtracking cases are a blank before a minus (a
// negative number, or else white space), the truth words (or else an identifier) and the
// two-character operators (or else the one-character operator).
//
// Errors cost nothing until one is met: the first failure ends lexing, and only then is the
// ParseError built, with exactly the messages that trying every alternative in order would merge.

#include "Lexer/Lexer.h"

#include <fcntl.h>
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

#include "AbsSyn/TextForm.h"
#include "Common/IoFailure.h"
#include "Common/Limits.h"
#include "Common/Operators.h"
#include "ParseModel/CharParsers.h"

namespace corvane {

namespace {

// What an item beginning with a character can be. The first four are the simple tokens, whose
// kind comes from a table and whose length is 1, 2 or an identifier's.
enum Class : std::uint8_t {
  kLetter,     // an identifier (at "t" and "f" perhaps a truth word)
  kPunct,      // { } [ ] ( ) ; ,
  kOpEq,       // < > = ! alone, or followed by "=" as a two-character operator
  kOpSingle,   // * % +
  kLastSimple = kOpSingle,
  kOther,      // begins no item
  kSpace,      // white space
  kQuote,      // a string literal
  kDigit,      // a number
  kSlash,      // a comment, or the operator "/"
  kMinus,      // a negative number when a blank stands before it and a digit after it, else "-"
  kOpDouble,   // & | only doubled
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (isLetterChar(u)) t[c] = kLetter;
    else if (isDigitChar(u)) t[c] = kDigit;
    else if (isSpaceChar(u)) t[c] = kSpace;
    else t[c] = kOther;
  }
  for (unsigned char c : {'{', '}', '[', ']', '(', ')', ';', ','}) t[c] = kPunct;
  t['"'] = kQuote;
  t['/'] = kSlash;
  t['-'] = kMinus;
  for (unsigned char c : {'<', '>', '=', '!'}) t[c] = kOpEq;
  for (unsigned char c : {'*', '%', '+'}) t[c] = kOpSingle;
  for (unsigned char c : {'&', '|'}) t[c] = kOpDouble;
  return t;
}
constexpr std::array<std::uint8_t, 256> kClass = makeClasses();

constexpr std::array<bool, 256> makeIdentifierRest() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = isAlphaNumChar(static_cast<unsigned char>(c));
  t['_'] = true;
  t['-'] = true;
  return t;
}
constexpr std::array<bool, 256> kIdentifierRest = makeIdentifierRest();

// The kind and the opening flag of the token that a simple character begins, by character: a
// table rather than a test per character, whose outcome varies from token to token.
struct SimpleEntry {
  TokenKind kind = TokenKind::TId;
  std::uint8_t open = 0;
  std::uint8_t equalsFollows = 0;  // "=" after it makes a two-character operator
  std::uint8_t letter = 0;         // it begins an identifier
};
constexpr std::array<SimpleEntry, 256> makeSimple() {
  std::array<SimpleEntry, 256> t{};
  t['{'] = {TokenKind::Curly, 1, 0, 0};
  t['}'] = {TokenKind::Curly, 0, 0, 0};
  t['['] = {TokenKind::Bracket, 1, 0, 0};
  t[']'] = {TokenKind::Bracket, 0, 0, 0};
  t['('] = {TokenKind::Parens, 1, 0, 0};
  t[')'] = {TokenKind::Parens, 0, 0, 0};
  t[';'] = {TokenKind::Semi, 0, 0, 0};
  t[','] = {TokenKind::Comma, 0, 0, 0};
  for (unsigned char c : {'<', '>', '=', '!'}) t[c].equalsFollows = 1;
  for (int c = 0; c < 256; ++c)
    if (isLetterChar(static_cast<unsigned char>(c))) t[c].letter = 1;
  return t;
}
constexpr std::array<SimpleEntry, 256> kSimple = makeSimple();

PosToken punctToken(unsigned char c, std::uint32_t offset) {
  PosToken t;
  t.offset = offset;
  t.kind = kSimple[c].kind;
  t.sub = kSimple[c].open;
  return t;
}

// The token vector is reserved for one token per this many bytes of source. A program with
// comments and indentation measures about 5.5 bytes per token (the benchmark's generated one), code
// without blanks fewer; 4 covers most programs without a reallocation, and reserved pages that stay
// unused are never touched, so they cost address space only. Denser inputs grow the vector.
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

// ---- Character masks, 64 bytes at a time --------------------------------------------------------
//
// The text is classified in blocks of 64 bytes into bit masks (white space, identifier characters,
// digits), one bit per byte, with a few vector comparisons per block that do not depend on the
// tokens. The end of a run of white space, of an identifier or of a digit sequence is then the
// lowest set bit of a shifted mask: a few register operations, where a loop over the bytes would
// end in a mispredicted branch and a load-compare chain per token.

struct BlockMasks {
  std::uint64_t space = 0;
  std::uint64_t ident = 0;  // continues an identifier: letters, digits, "_", "-", the six marks
  std::uint64_t digit = 0;
};

#if defined(__SSE2__)
inline __m128i inRange(__m128i v, char from, char count) {
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(from));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(count)), d);
}
inline std::uint64_t bits(__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
#endif

// The masks of the 64 bytes at p, all readable.
inline BlockMasks classify64(const unsigned char* p) {
  BlockMasks m;
#if defined(__SSE2__)
  std::uint64_t high = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i digits = inRange(v, '0', 9);
    __m128i letters = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25);
    __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('_')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-')));
    __m128i spaces = _mm_or_si128(inRange(v, 9, 4), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(160)))));
    int shift = 16 * k;
    m.digit |= bits(digits) << shift;
    m.ident |= bits(_mm_or_si128(_mm_or_si128(digits, letters), marks)) << shift;
    m.space |= bits(spaces) << shift;
    high |= bits(v) << shift;
  }
  // Bytes 128 to 255: the ASCII comparisons above said no to all of them; the table decides.
  while (high != 0) {
    int k = __builtin_ctzll(high);
    if (kIdentifierRest[p[k]]) m.ident |= std::uint64_t{1} << k;
    high &= high - 1;
  }
#else
  for (int k = 0; k < 64; ++k) {
    std::uint64_t bit = std::uint64_t{1} << k;
    if (isSpaceChar(p[k])) m.space |= bit;
    if (kIdentifierRest[p[k]]) m.ident |= bit;
    if (isDigitChar(p[k])) m.digit |= bit;
  }
#endif
  return m;
}

// The masks of the whole text, computed before the scan in one pass that depends on nothing but
// the bytes: one array of words per kind of run, one word per block. Bits past the end of the text
// are clear in every mask, so every run stops at the end; the word of the block holding the end
// always exists.
class Masks {
 public:
  Masks(const unsigned char* text, std::size_t size) : blocks_(size / 64 + 1), words_(3 * blocks_) {
    std::size_t full = size / 64;
    for (std::size_t k = 0; k < full; ++k) store(k, classify64(text + 64 * k));
    // The last, partial block: classified from a copy padded with NUL bytes, which are in no run.
    unsigned char tail[64] = {};
    std::memcpy(tail, text + 64 * full, size - 64 * full);
    store(full, classify64(tail));
  }

  const std::uint64_t* space() const { return words_.data(); }
  const std::uint64_t* ident() const { return words_.data() + blocks_; }
  const std::uint64_t* digit() const { return words_.data() + 2 * blocks_; }

 private:
  void store(std::size_t k, const BlockMasks& m) {
    words_[k] = m.space;
    words_[blocks_ + k] = m.ident;
    words_[2 * blocks_ + k] = m.digit;
  }

  std::size_t blocks_;
  std::vector<std::uint64_t> words_;
};

// The first offset at or after `at` (at most the text's size) whose bit in `mask` is clear.
inline std::size_t skipRun(const std::uint64_t* mask, std::size_t at) {
  std::size_t w = at >> 6;
  std::uint64_t stop = ~mask[w] >> (at & 63);
  if (stop != 0) [[likely]]
    return at + static_cast<unsigned>(__builtin_ctzll(stop));
  do stop = ~mask[++w];
  while (stop == 0);
  return (w << 6) + static_cast<unsigned>(__builtin_ctzll(stop));
}

// ---- The scanner --------------------------------------------------------------------------------

PosToken textToken(TokenKind kind, std::uint32_t offset, std::uint32_t length) {
  PosToken t;
  t.offset = offset;
  t.kind = kind;
  t.u.text = TextRef{offset, length};
  return t;
}

PosToken constToken(std::uint32_t offset, Constant::Kind kind) {
  PosToken t;
  t.offset = offset;
  t.kind = TokenKind::TConst;
  t.sub = static_cast<std::uint8_t>(kind);
  return t;
}

// The value of the digits from `from` to `to` (at least one), wrapped to 32 bits. Up to eight
// digits are read as one 64-bit word and combined by three multiplications, without a loop whose
// exit depends on the length.
inline std::uint32_t decimalValue(const unsigned char* text, std::size_t from, std::size_t to, std::size_t size) {
  std::size_t length = to - from;
  if (std::endian::native != std::endian::little || length > 8 || from + 8 > size) {
    std::uint32_t value = 0;
    for (std::size_t d = from; d < to; ++d) value = value * 10u + static_cast<std::uint32_t>(text[d] - '0');
    return value;
  }
  std::uint64_t chunk = 0;
  std::memcpy(&chunk, text + from, 8);
  // Little-endian: the first digit is the lowest byte. A byte below "0" after the digits borrows
  // only from the bytes above it, which the shift drops; the bytes shifted in read as leading
  // zeros.
  chunk -= 0x3030303030303030ull;
  chunk <<= 8 * (8 - length);
  chunk = chunk * 10 + (chunk >> 8);
  chunk = (((chunk & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
           (((chunk >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  return static_cast<std::uint32_t>(chunk);
}

// A number whose first digit is at offset `digits`; the token starts at `start` (the blank of a
// negative number). Gives the offset after it, or npos when a point follows the integer digits
// without a digit after it (the whole number then reads nothing), with `*fraction` the offset after
// the point. The text is followed by a NUL byte (std::string guarantees it), so looking one
// character past the digits stays in bounds.
inline std::size_t scanNumber(const unsigned char* text, std::size_t size, const std::uint64_t* digitMask,
                              std::size_t start, std::size_t digits, bool negative, PosToken& t,
                              std::size_t* fraction) {
  std::size_t p = skipRun(digitMask, digits);
  std::uint32_t value = decimalValue(text, digits, p, size);
  std::uint32_t offset = static_cast<std::uint32_t>(start);
  if (text[p] == '.') {
    std::size_t point = p;
    ++p;
    if (!isDigitChar(text[p])) {
      *fraction = p;
      return std::string_view::npos;
    }
    p = skipRun(digitMask, p);
    // The value of "0." and the digits, correctly rounded: the text from the point on reads so.
    double f = 0.0;
    const char* chars = reinterpret_cast<const char*>(text);
    auto r = std::from_chars(chars + point, chars + p, f);
    if (r.ec == std::errc::result_out_of_range) f = 0.0;  // below half the least subnormal
    double x = static_cast<double>(static_cast<std::int32_t>(value)) + f;
    t = constToken(offset, Constant::Kind::Fixed);
    t.u.x = negative ? -x : x;
  } else {
    t = constToken(offset, Constant::Kind::Int);
    t.u.i = static_cast<std::int32_t>(negative ? 0u - value : value);
  }
  return p;
}

// Lexes the whole source of `list` into its tokens; gives the error that ended it, if any.
//
// Every character that a token, comment or run of white space does not take is the start of the
// next item. White space is skipped before each item; a blank that begins a negative number is
// recognised at its minus, since the blank before it has then just been skipped (no other item can
// end in a blank).
std::optional<ParseError> scan(TokenList& list) {
  const unsigned char* const text = reinterpret_cast<const unsigned char*>(list.source.bytes().data());
  const std::size_t n = list.source.bytes().size();
  const std::size_t noFraction = std::string_view::npos;
  const Masks masks(text, n);
  const std::uint64_t* const spaceMask = masks.space();
  const std::uint64_t* const identMask = masks.ident();
  std::vector<PosToken>& tokens = list.tokens;  // reserved by the caller
  auto pushText = [&](std::size_t from, std::size_t length) {
    tokens.push_back(textToken(TokenKind::TId, static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(length)));
  };
  // An identifier from its letter at `from`; gives the offset after it.
  auto identifier = [&](std::size_t from) {
    std::size_t to = skipRun(identMask, from + 1);
    pushText(from, to - from);
    return to;
  };

  // "true" and "fals" as they stand in memory.
  std::uint32_t trueWord = 0;
  std::uint32_t falsWord = 0;
  std::memcpy(&trueWord, "true", 4);
  std::memcpy(&falsWord, "fals", 4);

  // The simple tokens take a path without a test whose outcome depends on the kind of token; it
  // reads up to five bytes from the token's start, so it is taken only before `simpleLimit`.
  const std::size_t simpleLimit = n > 8 ? n - 8 : 0;
  std::size_t p = 0;
  while (p < n) {
    p = skipRun(spaceMask, p);
    if (p >= n) break;
    const unsigned char c = text[p];
    const std::uint8_t cls = kClass[c];
    if (cls <= kLastSimple && p < simpleLimit) {
      std::uint32_t word = 0;
      std::memcpy(&word, text + p, 4);
      bool truthWord = (word == trueWord) | ((word == falsWord) & (text[p + 4] == 'e'));
      if (!truthWord) {
        const SimpleEntry e = kSimple[c];
        std::size_t identifierLength = skipRun(identMask, p + 1) - p;
        std::size_t operatorLength = 1 + static_cast<std::size_t>(e.equalsFollows & (text[p + 1] == '='));
        // A select by arithmetic: a branch here would be mispredicted at every other token.
        std::size_t isLetter = 0 - static_cast<std::size_t>(e.letter);
        std::size_t length = (identifierLength & isLetter) | (operatorLength & ~isLetter);
        PosToken t;
        t.offset = static_cast<std::uint32_t>(p);
        t.kind = e.kind;
        t.sub = e.open;
        t.u.text = TextRef{static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(length)};
        tokens.push_back(t);
        p += length;
        continue;
      }
    }
    switch (cls) {
      case kSpace:  // not reached: white space is skipped above
        ++p;
        break;
      case kPunct:
        tokens.push_back(punctToken(c, static_cast<std::uint32_t>(p)));
        ++p;
        break;
      case kQuote: {
        const void* close = std::memchr(text + p + 1, '"', n - p - 1);
        if (close == nullptr) return unterminatedStringError(list);
        std::size_t q = static_cast<std::size_t>(static_cast<const unsigned char*>(close) - text);
        PosToken t = constToken(static_cast<std::uint32_t>(p), Constant::Kind::String);
        t.u.text = TextRef{static_cast<std::uint32_t>(p + 1), static_cast<std::uint32_t>(q - p - 1)};
        tokens.push_back(t);
        p = q + 1;
        break;
      }
      case kDigit: {
        PosToken t;
        std::size_t fraction = 0;
        std::size_t q = scanNumber(text, n, masks.digit(), p, p, false, t, &fraction);
        if (q == std::string_view::npos) return noItemError(list, p, fraction);
        tokens.push_back(t);
        p = q;
        break;
      }
      case kLetter:
        if (p + 3 <= n && std::memcmp(text + p, "true", 4) == 0) {
          PosToken t = constToken(static_cast<std::uint32_t>(p), Constant::Kind::Bool);
          t.u.b = true;
          tokens.push_back(t);
          p += 4;
          break;
        }
        if (p + 4 <= n && std::memcmp(text + p, "false", 5) == 0) {
          PosToken t = constToken(static_cast<std::uint32_t>(p), Constant::Kind::Bool);
          t.u.b = false;
          tokens.push_back(t);
          p += 5;
          break;
        }
        p = identifier(p);
        break;
      case kSlash:
        if (text[p + 1] == '/') {
          const unsigned char* from = text + p + 2;
          const unsigned char* end = text + n;
          const void* lf = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
          const unsigned char* stop = lf ? static_cast<const unsigned char*>(lf) : end;
          const void* cr = std::memchr(from, '\r', static_cast<std::size_t>(stop - from));
          p = static_cast<std::size_t>((cr ? static_cast<const unsigned char*>(cr) : stop) - text);
          break;
        }
        if (text[p + 1] == '*') {
          std::size_t q = p + 2;
          for (;;) {
            const void* star = std::memchr(text + q, '*', n - q);
            if (star == nullptr) return unterminatedCommentError(list);
            q = static_cast<std::size_t>(static_cast<const unsigned char*>(star) - text) + 1;
            if (q < n && text[q] == '/') break;
          }
          p = q + 1;
          break;
        }
        pushText(p, 1);
        ++p;
        break;
      case kMinus:
        if (p > 0 && text[p - 1] == ' ' && isDigitChar(text[p + 1])) {
          PosToken t;
          std::size_t fraction = 0;
          std::size_t q = scanNumber(text, n, masks.digit(), p - 1, p + 1, true, t, &fraction);
          if (q != std::string_view::npos) {
            tokens.push_back(t);
            p = q;
            break;
          }
          // The number failed after its point: the blank was white space, the minus is an
          // operator, and the digits fail again at their first one.
        }
        pushText(p, 1);
        ++p;
        break;
      case kOpEq: {
        std::size_t length = 1 + static_cast<std::size_t>(text[p + 1] == '=');
        pushText(p, length);
        p += length;
        break;
      }
      case kOpSingle:
        pushText(p, 1);
        ++p;
        break;
      case kOpDouble:
        if (text[p + 1] == c) {
          pushText(p, 2);
          p += 2;
          break;
        }
        return noItemError(list, p, noFraction);
      default:
        return noItemError(list, p, noFraction);
    }
  }
  return std::nullopt;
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
    list.tokens.reserve(text.size() / kBytesPerTokenEstimate + 16);
  } catch (const std::bad_alloc&) {
    // Too much to set aside at once for a huge input: the vector grows as it goes instead.
  }
  list.source = TextStore(std::move(text));
  if (std::optional<ParseError> e = scan(list)) return std::move(*e);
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
