#pragma once
// Random galaxy programs for property tests: valid programs over every token kind (negative
// numbers, floats, truth values, strings with backslashes, line breaks and bytes 128 to 255,
// nested parentheses, calls, "!", every binary operator, while loops, else-if chains, arrays,
// includes), and random token soups made of the same fragments.

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

class ProgramGenerator {
 public:
  explicit ProgramGenerator(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  // Whether a parenthesised operand may be a call of "!" (such as the "(!(a, b))" of
  // "x = (!(a, b))", whose parentheses the tree does not keep).
  bool bangCallsInOperands = true;

  std::uint32_t below(std::uint32_t n) {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return static_cast<std::uint32_t>(s_ % n);
  }
  bool chance(std::uint32_t percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& xs) { return xs[below(static_cast<std::uint32_t>(xs.size()))]; }

  std::string name() {
    static const std::vector<std::string> names = {"a", "b", "x1", "count", "target_unit", "lv-2", "i", "n", "\xe9t\xe9",
                                                   "Player", "k2"};
    return pick(names);
  }
  std::string type() {
    static const std::vector<std::string> types = {"int", "fixed", "string", "bool", "unit", "point"};
    return pick(types);
  }
  std::string stringText() {
    static const std::vector<std::string> parts = {"abc", "a b", "\\", "\\n", "\n", "\t", "\xe9", "\xff", "1",
                                                   "'", "x\\", "\x01", "\x80" "9", "{", ";"};
    std::string s;
    for (std::uint32_t k = 0, n = below(4); k < n; ++k) s += pick(parts);
    return "\"" + s + "\"";
  }
  // An operand; a negative number brings the blank in front of its minus sign.
  std::string constant() {
    switch (below(7)) {
      case 0: return std::to_string(below(100000));
      case 1: return " -" + std::to_string(below(1000));
      case 2: return std::to_string(below(100)) + "." + std::to_string(below(100));
      case 3: return " -" + std::to_string(below(10)) + ".5";
      case 4: return chance(50) ? "true" : "false";
      case 5: return "2147483648";
      default: return stringText();
    }
  }
  std::string operand(int depth) {
    switch (below(depth > 3 ? 2 : 5)) {
      case 0: return name();
      case 1: return constant();
      case 2: return "(" + expr(depth + 1, bangCallsInOperands) + ")";
      case 3: {
        std::string call = name() + "(";
        for (std::uint32_t k = 0, n = below(4); k < n; ++k) call += (k ? ", " : "") + expr(depth + 1, true);
        return call + ")";
      }
      default: return "!" + (chance(50) ? name() : "(" + expr(depth + 1, true) + ")");
    }
  }
  // An expression; `whole` where the grammar reads a whole expression (not the rest of a chain).
  std::string expr(int depth = 0, bool whole = true) {
    static const std::vector<std::string> ops = {"*", "/", "%", "+", "-", "<", ">", ">=", "<=", "==", "!=", "&&", "||", "="};
    // A call of "!" stands only as a whole expression: as an operand after an operator, "!" is
    // read as the unary operator and its parenthesised operand fails at the ",".
    if (whole && depth < 4 && chance(8)) return "!(" + expr(depth + 1) + ", " + expr(depth + 1) + ")";
    std::string e = operand(depth);
    for (std::uint32_t k = 0, n = below(depth > 2 ? 2 : 4); k < n; ++k) e += " " + pick(ops) + " " + operand(depth);
    return e;
  }
  std::string decl() {
    std::string d = type();
    if (chance(25)) d += "[" + (chance(20) ? std::string(" -3") : std::to_string(below(20))) + "]";
    d += " " + name();
    if (chance(60)) d += " = " + expr();
    return d + ";";
  }
  std::string body(int depth) {
    std::string out = "{\n";
    for (std::uint32_t k = 0, n = below(depth > 2 ? 2 : 5); k < n; ++k) out += statement(depth + 1) + "\n";
    return out + "}";
  }
  std::string statement(int depth) {
    switch (below(depth > 3 ? 4 : 7)) {
      case 0: return decl();
      case 1: return name() + " = " + expr(0, false) + ";";
      case 2: return name() + "(" + expr() + ");";
      case 3: return chance(30) ? "return;" : "return " + expr() + ";";
      case 4: return "while (" + expr() + ") " + body(depth);
      default: {
        std::string s = "if (" + expr() + ") " + body(depth);
        while (chance(30)) s += " else if (" + expr() + ") " + body(depth);
        if (chance(50)) s += " else " + body(depth);
        return s;
      }
    }
  }
  std::string entry() {
    switch (below(5)) {
      case 0: return "include " + stringText() + "\n";
      case 1: return std::string(chance(30) ? "static " : "") + (chance(30) ? "const " : "") + decl() + "\n";
      default: {
        std::string f = std::string(chance(20) ? "static " : "") + type() + " " + name() + "(";
        for (std::uint32_t k = 0, n = below(4); k < n; ++k) f += (k ? ", " : "") + type() + " " + name();
        return f + ") " + body(0) + "\n";
      }
    }
  }
  std::string program() {
    std::string out = chance(20) ? "// a comment\n" : "";
    for (std::uint32_t k = 0, n = below(6); k < n; ++k) out += entry();
    return out;
  }

  // Fragments that lex on their own, joined by blanks.
  std::string soup(std::uint32_t length) {
    static const std::vector<std::string> fragments = {
        "(", ")", "{", "}", "[", "]", ";", ",", "!", "=", "+", "-", "*", "==", "&&", "<", "a", "b", "f", "int",
        "if", "else", "while", "return", "static", "const", "include", "\"s\"", "1", "-2", "2.5", "true"};
    std::string out;
    for (std::uint32_t k = 0; k < length; ++k) out += " " + pick(fragments);
    return out;
  }

 private:
  std::uint64_t s_;
};

}  // namespace corvane::test
