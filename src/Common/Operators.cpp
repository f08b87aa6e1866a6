#include "Common/Operators.h"

namespace corvane {
namespace {

// The lexer's longest-first trial relies on every two-character operator being tried before any
// one-character operator, and on no operator being longer than two characters.
constexpr bool twoCharactersFirst() {
  bool seenShort = false;
  for (std::string_view op : operatorsLongestFirst) {
    if (op.size() > 2 || op.empty()) return false;
    if (op.size() == 1) seenShort = true;
    else if (seenShort) return false;
  }
  return true;
}
static_assert(twoCharactersFirst());

}  // namespace
}  // namespace corvane
