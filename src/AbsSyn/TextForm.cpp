#include "AbsSyn/TextForm.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace corvane {

// ---------------------------------------------------------------------------------------------
// Integers and texts

void showInt(std::string& out, std::int32_t v) {
  char buf[11];
  char* end = buf + sizeof buf;
  char* p = end;
  // The magnitude in 32 unsigned bits, so that -2147483648 needs no special case.
  std::uint32_t m = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (v < 0) out.push_back('-');
  out.append(p, end);
}

namespace {

// The escape of every character code: the written text, at most 4 characters ("\DEL", "\233").
struct EscapeTable {
  char text[256][5];
  std::uint8_t length[256];
  bool plain[256];  // written as itself

  constexpr EscapeTable() : text{}, length{}, plain{} {
    constexpr const char* kNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                        "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                        "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    for (int c = 0; c < 256; ++c) {
      char* t = text[c];
      int n = 0;
      if (c >= 32 && c <= 126 && c != '\\') {
        t[n++] = static_cast<char>(c);
        plain[c] = true;
      } else {
        t[n++] = '\\';
        if (c == '\\') {
          t[n++] = '\\';
        } else if (c < 32) {
          for (const char* s = kNames[c]; *s != 0; ++s) t[n++] = *s;
        } else if (c == 127) {
          t[n++] = 'D';
          t[n++] = 'E';
          t[n++] = 'L';
        } else {
          t[n++] = static_cast<char>('0' + c / 100);
          t[n++] = static_cast<char>('0' + c / 10 % 10);
          t[n++] = static_cast<char>('0' + c % 10);
        }
      }
      length[c] = static_cast<std::uint8_t>(n);
    }
    plain[static_cast<unsigned char>('"')] = false;  // inside quotes a double quote is written as \"
  }
};
constexpr EscapeTable kEscapes;

}  // namespace

void showEscape(std::string& out, unsigned char c) { out.append(kEscapes.text[c], kEscapes.length[c]); }

void showQuoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* end = p + text.size();
  while (p != end) {
    const char* run = p;
    while (p != end && kEscapes.plain[static_cast<unsigned char>(*p)]) ++p;
    out.append(run, p);
    if (p == end) break;
    unsigned char c = static_cast<unsigned char>(*p++);
    if (c == '"') {
      out.append("\\\"", 2);
      continue;
    }
    out.append(kEscapes.text[c], kEscapes.length[c]);
    // "\&" keeps a following character from being read as part of the escape: a digit after a
    // numeric escape, an H after \SO (which would read as \SOH).
    if (p != end) {
      char next = *p;
      if ((c >= 128 && next >= '0' && next <= '9') || (c == 14 && next == 'H')) out.append("\\&", 2);
    }
  }
  out.push_back('"');
}

std::string showString(std::string_view text) {
  std::string s;
  showQuoted(s, text);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Shortest digits
//
// x = f * 2^q is written with four integers R, S, U, L: R/S = x, and U/S and L/S are the half
// distances up and down to the neighbouring doubles. Digits are generated until the number so far,
// or the number one unit above it in its last place, lies strictly inside (x - L/S, x + U/S); an
// exact half rounds up. The algorithm is written once over an integer type: 128-bit integers
// serve whenever every intermediate value provably fits (magnitudes from about 1e-18 to 1e35), a
// fixed-capacity bignum serves for the rest.

namespace {

__extension__ typedef unsigned __int128 U128;

// Unsigned integer of up to 40 * 32 bits, little-endian limbs without leading zero limbs. The
// largest value the algorithm reaches is below 2^1090.
class Big {
 public:
  static constexpr int kLimbs = 40;

  void set(std::uint64_t v) {
    n_ = 0;
    while (v != 0) {
      d_[n_++] = static_cast<std::uint32_t>(v);
      v >>= 32;
    }
  }
  void shiftLeft(int bits) {
    if (n_ == 0 || bits == 0) return;
    int limbs = bits / 32;
    int rest = bits % 32;
    if (rest != 0) {
      std::uint32_t carry = 0;
      for (int i = 0; i < n_; ++i) {
        std::uint32_t v = d_[i];
        d_[i] = (v << rest) | carry;
        carry = v >> (32 - rest);
      }
      if (carry != 0) d_[n_++] = carry;
    }
    if (limbs != 0) {
      std::memmove(d_ + limbs, d_, static_cast<std::size_t>(n_) * sizeof(std::uint32_t));
      std::memset(d_, 0, static_cast<std::size_t>(limbs) * sizeof(std::uint32_t));
      n_ += limbs;
    }
  }
  void mulSmall(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < n_; ++i) {
      std::uint64_t v = static_cast<std::uint64_t>(d_[i]) * m + carry;
      d_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) d_[n_++] = static_cast<std::uint32_t>(carry);
  }
  void mulPow10(int k) {
    static constexpr std::uint32_t kPow10[10] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};
    for (; k >= 9; k -= 9) mulSmall(kPow10[9]);
    if (k > 0) mulSmall(kPow10[k]);
  }
  // this = a + b
  void setSum(const Big& a, const Big& b) {
    const Big& big = a.n_ >= b.n_ ? a : b;
    const Big& small = a.n_ >= b.n_ ? b : a;
    std::uint64_t carry = 0;
    int i = 0;
    for (; i < small.n_; ++i) {
      std::uint64_t v = static_cast<std::uint64_t>(big.d_[i]) + small.d_[i] + carry;
      d_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    for (; i < big.n_; ++i) {
      std::uint64_t v = static_cast<std::uint64_t>(big.d_[i]) + carry;
      d_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    n_ = big.n_;
    if (carry != 0) d_[n_++] = static_cast<std::uint32_t>(carry);
  }
  // this -= b, for b <= this
  void subtract(const Big& b) {
    std::int64_t borrow = 0;
    for (int i = 0; i < n_; ++i) {
      std::int64_t v = static_cast<std::int64_t>(d_[i]) - (i < b.n_ ? b.d_[i] : 0) - borrow;
      borrow = v < 0 ? 1 : 0;
      d_[i] = static_cast<std::uint32_t>(v + (borrow << 32));
    }
    while (n_ > 0 && d_[n_ - 1] == 0) --n_;
  }
  friend int compare(const Big& a, const Big& b) {
    if (a.n_ != b.n_) return a.n_ < b.n_ ? -1 : 1;
    for (int i = a.n_ - 1; i >= 0; --i)
      if (a.d_[i] != b.d_[i]) return a.d_[i] < b.d_[i] ? -1 : 1;
    return 0;
  }

 private:
  int n_ = 0;
  std::uint32_t d_[kLimbs];
};

// The same operations on 128 bits, for the magnitudes where nothing can overflow.
struct Wide {
  U128 v = 0;
  void set(std::uint64_t x) { v = x; }
  void shiftLeft(int bits) { v <<= bits; }
  void mulSmall(std::uint32_t m) { v *= m; }
  void mulPow10(int k) {
    for (; k > 0; --k) v *= 10;
  }
  void setSum(const Wide& a, const Wide& b) { v = a.v + b.v; }
  void subtract(const Wide& b) { v -= b.v; }
  friend int compare(const Wide& a, const Wide& b) { return a.v < b.v ? -1 : (a.v == b.v ? 0 : 1); }
};

// The quotient of r by s (0 to 9, as r < 10 s), leaving the remainder in r.
int nextDigit(Big& r, const Big& s) {
  int d = 0;
  while (compare(r, s) >= 0) {
    r.subtract(s);
    ++d;
  }
  return d;
}
int nextDigit(Wide& r, const Wide& s) {
  if ((s.v >> 64) == 0 && (r.v >> 64) == 0) {
    auto r64 = static_cast<std::uint64_t>(r.v);
    auto s64 = static_cast<std::uint64_t>(s.v);
    r.v = r64 % s64;
    return static_cast<int>(r64 / s64);
  }
  auto d = static_cast<int>(r.v / s.v);
  r.v %= s.v;
  return d;
}

constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;

template <class N>
ShortestDigits generate(std::uint64_t f, int q) {
  N r, s, u, l;
  // At the lower end of a binade the next smaller double is half as far away as the next larger.
  bool narrowBelow = f == kHidden && q > -1074;
  if (q >= 0) {
    r.set(f);
    u.set(1);
    l.set(1);
    if (narrowBelow) {
      r.shiftLeft(q + 2);
      s.set(4);
      u.shiftLeft(q + 1);
      l.shiftLeft(q);
    } else {
      r.shiftLeft(q + 1);
      s.set(2);
      u.shiftLeft(q);
      l.shiftLeft(q);
    }
  } else if (narrowBelow) {
    r.set(f * 4);
    s.set(1);
    s.shiftLeft(2 - q);
    u.set(2);
    l.set(1);
  } else {
    r.set(f * 2);
    s.set(1);
    s.shiftLeft(1 - q);
    u.set(1);
    l.set(1);
  }

  // The exponent e: the smallest with x + U/S <= 10^e. Start from floor(log10(2^k)) with
  // 2^k <= x, which is at most e and at least e - 2, then correct exactly in both directions.
  int log2x = q + 63 - std::countl_zero(f);
  int e = static_cast<int>(std::floor(log2x * 0.30102999566398120));
  if (e >= 0) {
    s.mulPow10(e);
  } else {
    r.mulPow10(-e);
    u.mulPow10(-e);
    l.mulPow10(-e);
  }
  N t;
  for (;;) {
    t.setSum(r, u);
    if (compare(t, s) <= 0) break;
    s.mulSmall(10);
    ++e;
  }
  for (;;) {
    t.setSum(r, u);
    t.mulSmall(10);
    if (compare(t, s) > 0) break;
    r.mulSmall(10);
    u.mulSmall(10);
    l.mulSmall(10);
    --e;
  }

  ShortestDigits out;
  out.exponent = e;
  for (;;) {
    r.mulSmall(10);
    int d = nextDigit(r, s);
    u.mulSmall(10);
    l.mulSmall(10);
    bool low = compare(r, l) < 0;
    t.setSum(r, u);
    bool high = compare(t, s) > 0;
    if (!low && !high && out.count < static_cast<int>(sizeof out.digits) - 1) {
      out.digits[out.count++] = static_cast<char>('0' + d);
      continue;
    }
    if (high && !low) {
      ++d;
    } else if (high && low) {
      t.setSum(r, r);
      if (compare(t, s) >= 0) ++d;
    }
    out.digits[out.count++] = static_cast<char>('0' + d);
    return out;
  }
}

void decompose(double x, std::uint64_t& f, int& q) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  std::uint64_t frac = bits & (kHidden - 1);
  int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) {
    f = frac;
    q = -1074;
  } else {
    f = frac | kHidden;
    q = biased - 1075;
  }
}

}  // namespace

ShortestDigits shortestDigitsExact(double x) {
  std::uint64_t f;
  int q;
  decompose(std::fabs(x), f, q);
  return generate<Big>(f, q);
}

ShortestDigits shortestDigits(double x) {
  std::uint64_t f;
  int q;
  decompose(std::fabs(x), f, q);
  // Within this range every value the algorithm forms stays below 2^124: for q >= 0 they are
  // below 2^(q+59), for q < 0 below 2^(12-q) (the exponent guess is at most 2 below the result).
  if (q >= -112 && q <= 64) return generate<Wide>(f, q);
  return generate<Big>(f, q);
}

// ---------------------------------------------------------------------------------------------
// Floating-point numbers

namespace {

// NaN and the infinities, with their sign; false for a finite number.
bool showNonFinite(std::string& out, double x) {
  if (std::isnan(x)) {
    out.append("NaN");
    return true;
  }
  if (std::isinf(x)) {
    out.append(x < 0 ? "-Infinity" : "Infinity");
    return true;
  }
  return false;
}

}  // namespace

namespace {

// The digits d1..dn times 10^e in positional notation: "0.", -e zeros and the digits for e <= 0;
// the digits, zeros and ".0" when every digit stands before the point; else the digits split by it.
void appendPositional(std::string& out, const ShortestDigits& sd) {
  const char* d = sd.digits;
  const int n = sd.count;
  const int e = sd.exponent;
  if (e <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-e), '0');
    out.append(d, static_cast<std::size_t>(n));
  } else if (n <= e) {
    out.append(d, static_cast<std::size_t>(n));
    out.append(static_cast<std::size_t>(e - n), '0');
    out.append(".0");
  } else {
    out.append(d, static_cast<std::size_t>(e));
    out.push_back('.');
    out.append(d + e, static_cast<std::size_t>(n - e));
  }
}

}  // namespace

void showDouble(std::string& out, double x) {
  if (showNonFinite(out, x)) return;
  if (std::signbit(x)) out.push_back('-');
  if (x == 0) {
    out.append("0.0");
    return;
  }
  ShortestDigits sd = shortestDigits(x);
  if (sd.exponent >= 0 && sd.exponent <= 7) {
    appendPositional(out, sd);
    return;
  }
  out.push_back(sd.digits[0]);
  out.push_back('.');
  if (sd.count == 1)
    out.push_back('0');
  else
    out.append(sd.digits + 1, static_cast<std::size_t>(sd.count - 1));
  out.push_back('e');
  showInt(out, sd.exponent - 1);
}

void showDoublePositional(std::string& out, double x) {
  if (showNonFinite(out, x)) return;
  if (std::signbit(x)) out.push_back('-');
  if (x == 0) {
    out.append("0.0");
    return;
  }
  appendPositional(out, shortestDigits(x));
}

void showFixedLiteral(std::string& out, double x) {
  if (showNonFinite(out, x)) return;
  if (std::signbit(x)) out.push_back('-');
  const double a = std::fabs(x);
  constexpr double kTwo31 = 2147483648.0;
  if (a > kTwo31) {  // no number literal reads back as this value
    showDoublePositional(out, a);
    return;
  }
  if (a == kTwo31) {
    // The integer part of a literal wraps to 32 bits, so 2^31 is written as 2^31 - 1 plus a
    // fraction that rounds to 1.
    out.append("2147483647.99999999999999999");
    return;
  }
  // A literal reads back as integer part + nearest(0.fraction digits), each exact here: the
  // fraction of a double is itself a double, and its shortest digits round to it.
  const double whole = std::floor(a);
  const double fraction = a - whole;
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(whole));
  (void)ec;
  out.append(buf, end);
  out.push_back('.');
  if (fraction == 0) {
    out.push_back('0');
    return;
  }
  ShortestDigits sd = shortestDigits(fraction);
  out.append(static_cast<std::size_t>(-sd.exponent), '0');
  out.append(sd.digits, static_cast<std::size_t>(sd.count));
}

std::string showDoubleString(double x) {
  std::string s;
  showDouble(s, x);
  return s;
}

// ---------------------------------------------------------------------------------------------
// Constants

void showConstant(std::string& out, const TextStore& store, const Constant& c) {
  switch (c.kind) {
    case Constant::Kind::Bool:
      out.append(c.u.b ? "True" : "False");
      return;
    case Constant::Kind::Int:
      showInt(out, c.u.i);
      return;
    case Constant::Kind::String:
      showQuoted(out, store.view(c.u.s));
      return;
    case Constant::Kind::Fixed:
      showDouble(out, c.u.x);
      return;
  }
}

void showConstantList(std::string& out, const TextStore& store, const Constant* cs, std::size_t n) {
  out.push_back('[');
  for (std::size_t i = 0; i < n; ++i) {
    if (i != 0) out.push_back(',');
    showConstant(out, store, cs[i]);
  }
  out.push_back(']');
}

}  // namespace corvane
