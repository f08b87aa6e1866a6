#pragma once
// The messages of parse errors, kept lazily. A failure records a handle to a list of messages in a
// pool of nodes: a leaf (one message), the join of two lists (merging), or a list relabelled with
// an expectation. No text is formatted and no string is built until an error is reported; merging
// and relabelling cost one node each.
//
// Nodes only refer to nodes made before them, so the pool can be cut back to an earlier size once
// every handle made after that point has been dropped (see `ParseContext::cutEnd`).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ParseModel/ParseError.h"

namespace corvane {

using MsgRef = std::uint32_t;
inline constexpr MsgRef kNoMessages = 0;      // the unknown error
inline constexpr MsgRef kUnexpectedEnd = 1;   // SystemUnexpected of the empty text (end of input)
inline constexpr MsgRef kItemRefBit = 0x80000000u;  // SystemUnexpected of the display of an item,
                                                    // the item's number in the low 31 bits

// How the text of a message is made when the error is reported.
enum class TextForm : std::uint8_t {
  Literal,      // the characters [text, text + n)
  Quoted,       // the quoted text form of [text, text + n)
  QuotedChar,   // the quoted text form of the one-character text holding the code n
  ItemDisplay,  // the input's display of item n (what a primitive test met)
  ItemText,     // the input's text form of item n (what an explicit check found)
};

// A text made when needed: a literal or quoted text whose characters outlive the parse (labels are
// string literals), or a reference to an input item.
struct LazyText {
  TextForm form = TextForm::Literal;
  std::uint32_t n = 0;
  const char* text = nullptr;

  static constexpr LazyText literal(std::string_view s) {
    return {TextForm::Literal, static_cast<std::uint32_t>(s.size()), s.data()};
  }
  static constexpr LazyText quoted(std::string_view s) {
    return {TextForm::Quoted, static_cast<std::uint32_t>(s.size()), s.data()};
  }
  static constexpr LazyText quotedChar(unsigned char c) { return {TextForm::QuotedChar, c, nullptr}; }
  static constexpr LazyText itemDisplay(std::uint32_t item) { return {TextForm::ItemDisplay, item, nullptr}; }
  static constexpr LazyText itemText(std::uint32_t item) { return {TextForm::ItemText, item, nullptr}; }
};

// The input-specific texts of items, asked for only while a report is made.
class ItemTexts {
 public:
  virtual ~ItemTexts() = default;
  // The display of an item, as a failed primitive test reports it (SystemUnexpected).
  virtual void display(std::string& out, std::uint32_t item) const = 0;
  // The text form of an item, as notFollowedBy reports it (Unexpected).
  virtual void textForm(std::string& out, std::uint32_t item) const = 0;
};

class MsgPool {
 public:
  MsgPool();

  // One message.
  MsgRef leaf(MessageKind kind, LazyText text);
  // SystemUnexpected of the display of an item; needs no node for items below 2^31 - 1.
  MsgRef unexpectedItem(std::uint32_t item) {
    return item < kItemRefBit - 1 ? (kItemRefBit | item) : leaf(MessageKind::SystemUnexpected, LazyText::itemDisplay(item));
  }
  // The messages of a followed by those of b.
  MsgRef join(MsgRef a, MsgRef b) {
    if (a == kNoMessages) return b;
    if (b == kNoMessages) return a;
    return push({nullptr, a, b, Op::Join, MessageKind::Plain, TextForm::Literal});
  }
  // Every Expecting message of a removed, and Expecting `label` put in front of the others.
  MsgRef relabel(MsgRef a, LazyText label) {
    return push({label.text, a, label.n, Op::Relabel, MessageKind::Expecting, label.form});
  }

  // Stack discipline: handles made after `mark()` become invalid when the pool is cut back to it.
  std::uint32_t mark() const { return static_cast<std::uint32_t>(nodes_.size()); }
  void cutBack(std::uint32_t mark) {
    if (mark >= kFirstFree && mark < nodes_.size()) nodes_.resize(mark);
  }
  std::size_t nodeCount() const { return nodes_.size(); }

  // The messages of a handle in the order they were added, texts made with `items`.
  std::vector<ParseMessage> messages(MsgRef r, const ItemTexts& items) const;

 private:
  enum class Op : std::uint8_t { Leaf, Join, Relabel };
  struct Node {
    const char* text;  // Leaf, Relabel: the characters of a Literal or Quoted text
    std::uint32_t a;   // Leaf: n of the text; Join, Relabel: the first list
    std::uint32_t b;   // Join: the second list; Relabel: n of the label
    Op op;
    MessageKind kind;  // Leaf
    TextForm form;     // Leaf, Relabel
  };
  static constexpr std::uint32_t kFirstFree = 2;
  // A message list whose expansion is longer than this is reported by its summary (see .cpp).
  static constexpr std::uint64_t kExpansionLimit = std::uint64_t{1} << 20;

  MsgRef push(const Node& n);
  void text(std::string& out, TextForm form, std::uint32_t n, const char* p, const ItemTexts& items) const;
  std::vector<ParseMessage> expand(MsgRef r, const ItemTexts& items) const;
  std::vector<ParseMessage> summary(MsgRef r, const ItemTexts& items) const;

  std::vector<Node> nodes_;
};

}  // namespace corvane
