#pragma once
// The limits of one run, and the failure that reports going past one.
//
// Galaxy nests without bound, but the printed program of n nested blocks has about n * n bytes of
// indentation, and the parser, printer and debug forms recurse once per level. So nesting (of
// parentheses, calls, blocks and else-if chains, counted together) is limited, and the whole run
// executes on a stack large enough for that depth (`runOnLargeStack`).

#include <cstddef>
#include <stdexcept>
#include <string>

namespace corvane {

inline constexpr int kMaxNestingDepth = 10000;
inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;  // reserved, touched as used

// Thrown when an input goes past a limit of the system; the program's entry reports its message.
struct LimitExceeded : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace corvane
