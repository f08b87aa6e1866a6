/*
 * Checks that a store started with four bytes, one of them zero, keeps them and places added texts
 * behind them.
 */
#include <gtest/gtest.h>

#include "AbsSyn/AbsSyn.h"

namespace corvane {
namespace {

TEST(TextStore, AddedTextsKeepTheirBytesAndRanges) {
  TextStore store(std::string("ab\0c", 4));
  TextRef x = store.add("xyz");
  TextRef empty = store.add("");
  EXPECT_EQ(store.view(TextRef{0, 4}), std::string_view("ab\0c", 4));
  EXPECT_EQ(store.view(x), "xyz");
  EXPECT_EQ(x.offset, 4u);
  EXPECT_EQ(store.view(empty), "");
}

}  // namespace
}  // namespace corvane
