#pragma once
// The operator vocabulary of galaxy, shared by the lexer and the parser: the binary operators in
// seven levels, the one unary operator, the flat lists of operator texts derived from them, and
// the order in which the lexer tries them (longest first).
//
// Every table is constant data fixed at compile time; the derived lists are computed from the
// levels by constexpr functions, so they cannot drift apart.

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace corvane {

// One binary operator: its text and whether it associates to the left (false for "=" alone).
struct BinaryOperator {
  std::string_view text;
  bool leftAssociative;
};

namespace operators_detail {
inline constexpr BinaryOperator kLevel1[] = {{"*", true}, {"/", true}, {"%", true}};
inline constexpr BinaryOperator kLevel2[] = {{"+", true}, {"-", true}};
inline constexpr BinaryOperator kLevel3[] = {{"<", true}, {">", true}, {">=", true}, {"<=", true}};
inline constexpr BinaryOperator kLevel4[] = {{"==", true}, {"!=", true}};
inline constexpr BinaryOperator kLevel5[] = {{"&&", true}};
inline constexpr BinaryOperator kLevel6[] = {{"||", true}};
inline constexpr BinaryOperator kLevel7[] = {{"=", false}};
}  // namespace operators_detail

// The seven levels, tightest binding first.
inline constexpr std::array<std::span<const BinaryOperator>, 7> binaryOperators = {
    std::span<const BinaryOperator>(operators_detail::kLevel1),
    std::span<const BinaryOperator>(operators_detail::kLevel2),
    std::span<const BinaryOperator>(operators_detail::kLevel3),
    std::span<const BinaryOperator>(operators_detail::kLevel4),
    std::span<const BinaryOperator>(operators_detail::kLevel5),
    std::span<const BinaryOperator>(operators_detail::kLevel6),
    std::span<const BinaryOperator>(operators_detail::kLevel7),
};

inline constexpr std::array<std::string_view, 1> unaryOperators = {"!"};

namespace operators_detail {
constexpr std::size_t binaryCount() {
  std::size_t n = 0;
  for (auto level : binaryOperators) n += level.size();
  return n;
}

constexpr std::array<std::string_view, binaryCount()> binaryStrings() {
  std::array<std::string_view, binaryCount()> out{};
  std::size_t k = 0;
  for (auto level : binaryOperators)
    for (const BinaryOperator& op : level) out[k++] = op.text;
  return out;
}
}  // namespace operators_detail

// The texts of binaryOperators, level after level, each level in its order (14 texts).
inline constexpr auto binaryOperatorStrings = operators_detail::binaryStrings();

namespace operators_detail {
constexpr std::array<std::string_view, binaryOperatorStrings.size() + unaryOperators.size()> allStrings() {
  std::array<std::string_view, binaryOperatorStrings.size() + unaryOperators.size()> out{};
  std::size_t k = 0;
  for (std::string_view s : binaryOperatorStrings) out[k++] = s;
  for (std::string_view s : unaryOperators) out[k++] = s;
  return out;
}
}  // namespace operators_detail

// binaryOperatorStrings followed by unaryOperators (15 texts).
inline constexpr auto operatorStrings = operators_detail::allStrings();

namespace operators_detail {
constexpr auto longestFirst() {
  auto out = operatorStrings;
  // Insertion sort: stable, so texts of equal length keep their order in operatorStrings.
  for (std::size_t i = 1; i < out.size(); ++i)
    for (std::size_t j = i; j > 0 && out[j - 1].size() < out[j].size(); --j) std::swap(out[j - 1], out[j]);
  return out;
}
}  // namespace operators_detail

// operatorStrings stably sorted by length, longer texts first: the lexer's order of trial.
inline constexpr auto operatorsLongestFirst = operators_detail::longestFirst();

// Whether a text is one of binaryOperatorStrings / unaryOperators.
constexpr bool isBinaryOperator(std::string_view s) {
  return std::find(binaryOperatorStrings.begin(), binaryOperatorStrings.end(), s) != binaryOperatorStrings.end();
}
constexpr bool isUnaryOperator(std::string_view s) {
  return std::find(unaryOperators.begin(), unaryOperators.end(), s) != unaryOperators.end();
}

}  // namespace corvane
