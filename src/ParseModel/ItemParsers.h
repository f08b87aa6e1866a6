#pragma once
// The parse model over a list of items (the parser's positioned tokens): the item input, whose
// state is the number of the next item, and the primitive test `token`.
//
// Positions. Before the first item the position is line 1, column 1 of the source name; after an
// item it is the position of the next item, or the consumed item's own position when it was the
// last. So the position is a function of the item number alone, and it is computed (through the
// input's position function) only when an error is reported.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ParseModel/ParseModel.h"

namespace corvane {

// The item at a number of the input: the value of a test that accepts any item.
struct ItemAt {
  std::uint32_t index = 0;
};

template <class Item>
class ItemInput final : public ItemTexts {
 public:
  using Pos = std::uint32_t;
  // The text form of an item, used wherever an error names it.
  using Display = std::function<void(std::string&, const Item&)>;
  // The position of an item, with the source name.
  using Position = std::function<SourcePos(const Item&)>;

  ItemInput(std::string sourceName, std::span<const Item> list, Display display, Position position)
      : name(std::move(sourceName)),
        items(list.data()),
        count(static_cast<std::uint32_t>(list.size())),
        display_(std::move(display)),
        position_(std::move(position)) {}

  std::string name;
  const Item* items;
  std::uint32_t count;

  Pos start() const { return 0; }
  SourcePos sourcePos(Pos i) const {
    if (i == 0 || count == 0) return {name, 1, 1};
    return position_(items[std::min(i, count - 1)]);
  }
  void display(std::string& out, std::uint32_t i) const override { display_(out, items[i]); }
  void textForm(std::string& out, std::uint32_t i) const override { display_(out, items[i]); }

 private:
  Display display_;
  Position position_;
};

namespace pm_detail {

template <class Test, class C, class Item>
auto testItem(const Test& test, C& c, const Item& item) {
  if constexpr (std::is_invocable_v<const Test&, C&, const Item&>) return test(c, item);
  else return test(item);
}

template <class Test>
struct TokenIs {
  Test test;
  template <class C>
  auto operator()(C& c, std::uint32_t i) const {
    using V = typename decltype(testItem(test, c, *c.input.items))::value_type;
    if (i >= c.input.count) return failure<V>(false, c.err(i, kUnexpectedEnd));
    auto v = testItem(test, c, c.input.items[i]);
    if (!v) return failure<V>(false, c.err(i, c.unexpectedItem(i)));
    return success(true, std::move(*v), i + 1, c.err(i + 1));
  }
};

struct AnyItem {
  template <class C>
  auto operator()(C& c, std::uint32_t i) const {
    if (i >= c.input.count) return failure<ItemAt>(false, c.err(i, kUnexpectedEnd));
    return success(true, ItemAt{i}, i + 1, c.err(i + 1));
  }
};

struct ItemTextForm {
  template <class C>
  LazyText operator()(C&, ItemAt t) const { return LazyText::itemText(t.index); }
};

}  // namespace pm_detail

// One item for which `test` (item -> std::optional<V>, or (context, item) -> std::optional<V>)
// gives a value. No item left: empty failure with SystemUnexpected of the empty text; rejected:
// empty failure with SystemUnexpected of the item's display; accepted: consumed success with the
// value, at the next item, with an unknown error there. It carries no label.
template <class Test>
constexpr auto token(Test test) {
  return pm_detail::TokenIs<Test>{test};
}

// Any one item; its value is its number.
constexpr auto anyItem() { return pm_detail::AnyItem{}; }

// notFollowedBy of an item parser: the item met is reported by its text form.
template <class Pp>
constexpr auto notFollowedByItem(Pp p) {
  return notFollowedBy(p, pm_detail::ItemTextForm{});
}

}  // namespace corvane
