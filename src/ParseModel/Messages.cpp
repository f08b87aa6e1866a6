/*
 * Stores parse messages as numbered nodes and turns a handle into a flat list of texts when an
 * error is reported. During a parse, leaves, joins and relabels go through `push`, which appends a
 * node and returns its index as the handle. For a report, `messages` measures the list behind the
 * handle, then either `expand` writes it out in full or `summary` builds a shorter list that gives
 * the same report. Both walk the nodes with a stack of their own, so a long chain of joins doesn't
 * deepen the call stack.
 */
#include "ParseModel/Messages.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "AbsSyn/TextForm.h"

namespace corvane {

// These two nodes must be pushed first and in this order: kNoMessages and kUnexpectedEnd are their
// indexes 0 and 1, and kFirstFree is 2. `cutBack` ignores marks below kFirstFree, so they survive
// every cut.
MsgPool::MsgPool() {
  nodes_.reserve(1024);
  nodes_.push_back({nullptr, 0, 0, Op::Leaf, MessageKind::Plain, TextForm::Literal});  // unused
  nodes_.push_back({"", 0, 0, Op::Leaf, MessageKind::SystemUnexpected, TextForm::Literal});
}

// Throws once the pool holds 2^31 nodes, because the next index would have kItemRefBit set and be
// read as an item number.
MsgRef MsgPool::push(const Node& n) {
  if (nodes_.size() >= kItemRefBit) throw std::length_error("too many parse messages");
  nodes_.push_back(n);
  return static_cast<MsgRef>(nodes_.size() - 1);
}

// The text's n goes into `a`; a Relabel node keeps its label's n in `b` instead, since its `a`
// holds the list. Callers of `text` must pass the matching field.
MsgRef MsgPool::leaf(MessageKind kind, LazyText t) {
  return push({t.text, t.n, 0, Op::Leaf, kind, t.form});
}

void MsgPool::text(std::string& out, TextForm form, std::uint32_t n, const char* p, const ItemTexts& items) const {
  switch (form) {
    case TextForm::Literal: out.append(p, n); break;
    case TextForm::Quoted: showQuoted(out, std::string_view(p, n)); break;
    case TextForm::QuotedChar: {
      char c = static_cast<char>(n);
      showQuoted(out, std::string_view(&c, 1));
      break;
    }
    case TextForm::ItemDisplay: items.display(out, n); break;
    case TextForm::ItemText: items.textForm(out, n); break;
  }
}

std::vector<ParseMessage> MsgPool::messages(MsgRef r, const ItemTexts& items) const {
  if (r == kNoMessages) return {};
  // Handles may share nodes (a remembered outcome can be merged into several errors), so the
  // expansion of a list can in principle be far longer than the pool. Measure it first.
  if ((r & kItemRefBit) == 0 && r >= kFirstFree) {
    std::vector<std::uint64_t> size(r + 1, 0);
    auto sizeOf = [&](std::uint32_t h) -> std::uint64_t {
      if (h == kNoMessages) return 0;
      if ((h & kItemRefBit) != 0 || h < kFirstFree) return 1;
      return size[h];
    };
    // Children have lower indexes than their parents, so one upward pass finds the sizes it needs
    // already computed.
    for (std::uint32_t i = kFirstFree; i <= r; ++i) {
      const Node& n = nodes_[i];
      // A relabel counts its label on top of the whole list, although `expand` drops the Expecting
      // messages, so the size is an upper bound.
      std::uint64_t s = n.op == Op::Leaf ? 1 : n.op == Op::Join ? sizeOf(n.a) + sizeOf(n.b) : sizeOf(n.a) + 1;
      // The cap keeps sums from overflowing when shared lists double. A leaf doubled by 20
      // self-joins measures 2^20 and is still expanded; one more join gives 2^21, stored as 2^20 +
      // 1, and leads to `summary`.
      size[i] = std::min(s, kExpansionLimit + 1);
    }
    if (size[r] > kExpansionLimit) return summary(r, items);
  }
  return expand(r, items);
}

std::vector<ParseMessage> MsgPool::expand(MsgRef r, const ItemTexts& items) const {
  std::vector<ParseMessage> out;
  struct Step {
    MsgRef ref;
    bool finish;        // a Relabel whose list has been expanded from `start` on
    std::size_t start;
  };
  std::vector<Step> stack{{r, false, 0}};
  while (!stack.empty()) {
    Step st = stack.back();
    stack.pop_back();
    if (st.ref == kNoMessages) continue;
    if ((st.ref & kItemRefBit) != 0) {
      ParseMessage m{MessageKind::SystemUnexpected, {}};
      items.display(m.text, st.ref & ~kItemRefBit);
      out.push_back(std::move(m));
      continue;
    }
    const Node& n = nodes_[st.ref];
    // Everything from `start` on came from this relabel's list. With Unexpected a, Expecting b and
    // the label x, the erase leaves Unexpected a, and the insert gives Expecting x, Unexpected a.
    if (st.finish) {
      auto first = out.begin() + static_cast<std::ptrdiff_t>(st.start);
      out.erase(std::remove_if(first, out.end(), [](const ParseMessage& m) { return m.kind == MessageKind::Expecting; }),
                out.end());
      ParseMessage label{MessageKind::Expecting, {}};
      text(label.text, n.form, n.b, n.text, items);
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(st.start), std::move(label));
      continue;
    }
    switch (n.op) {
      case Op::Leaf: {
        ParseMessage m{n.kind, {}};
        text(m.text, n.form, n.a, n.text, items);
        out.push_back(std::move(m));
        break;
      }
      case Op::Join:
        // The second list is pushed first, so the first is popped and written out before it.
        stack.push_back({n.b, false, 0});
        stack.push_back({n.a, false, 0});
        break;
      case Op::Relabel:
        // The finishing step lies beneath its list and is popped only when that list is complete;
        // `out.size()` records where the list begins.
        stack.push_back({st.ref, true, out.size()});
        stack.push_back({n.a, false, 0});
        break;
    }
  }
  return out;
}

// The report of an error depends only on the first SystemUnexpected text and on the distinct texts
// of each other kind in order of first appearance. For a list too long to expand, those are
// computed node by node (each shared node once) and given as a list with the same report.
std::vector<ParseMessage> MsgPool::summary(MsgRef r, const ItemTexts& items) const {
  std::vector<std::string> texts;
  std::unordered_map<std::string, int> ids;
  // Equal texts get the same number, an index into `texts`, so lists are merged by comparing
  // integers.
  auto intern = [&](std::string s) {
    auto [it, fresh] = ids.emplace(s, static_cast<int>(texts.size()));
    if (fresh) texts.push_back(std::move(s));
    return it->second;
  };
  struct Sum {
    int system = -1;
    std::vector<int> lists[3];  // Unexpected, Expecting, Plain
  };
  auto add = [](std::vector<int>& to, const std::vector<int>& from) {
    for (int t : from)
      if (std::find(to.begin(), to.end(), t) == to.end()) to.push_back(t);
  };
  auto leafSum = [&](MessageKind kind, std::string s) {
    Sum sum;
    int id = intern(std::move(s));
    // SystemUnexpected has rank 0 and a field of its own, hence the shift by one for the other
    // kinds.
    if (kind == MessageKind::SystemUnexpected) sum.system = id;
    else sum.lists[static_cast<int>(kind) - 1].push_back(id);
    return sum;
  };

  std::unordered_map<MsgRef, Sum> done;
  std::vector<std::pair<MsgRef, bool>> stack{{r, false}};
  while (!stack.empty()) {
    auto [ref, childrenDone] = stack.back();
    stack.pop_back();
    // A shared node can be on the stack more than once; later visits end here.
    if (done.count(ref) != 0) continue;
    if (ref == kNoMessages) {
      done.emplace(ref, Sum{});
      continue;
    }
    if ((ref & kItemRefBit) != 0) {
      std::string s;
      items.display(s, ref & ~kItemRefBit);
      done.emplace(ref, leafSum(MessageKind::SystemUnexpected, std::move(s)));
      continue;
    }
    const Node& n = nodes_[ref];
    if (n.op == Op::Leaf) {
      std::string s;
      text(s, n.form, n.a, n.text, items);
      done.emplace(ref, leafSum(n.kind, std::move(s)));
      continue;
    }
    // On the first visit the node goes back beneath its children, so their sums are in `done` when
    // it is popped again.
    if (!childrenDone) {
      stack.push_back({ref, true});
      stack.push_back({n.a, false});
      if (n.op == Op::Join) stack.push_back({n.b, false});
      continue;
    }
    // Copied, because another parent may still need the first list's sum.
    Sum sum = done.at(n.a);
    if (n.op == Op::Join) {
      const Sum& b = done.at(n.b);
      if (sum.system < 0) sum.system = b.system;
      for (int k = 0; k < 3; ++k) add(sum.lists[k], b.lists[k]);
    } else {
      std::string label;
      text(label, n.form, n.b, n.text, items);
      // The label replaces the Expecting texts gathered so far; the other kinds pass through
      // unchanged.
      sum.lists[1] = {intern(std::move(label))};
    }
    done.emplace(ref, std::move(sum));
  }

  const Sum& s = done.at(r);
  std::vector<ParseMessage> out;
  if (s.system >= 0) out.push_back({MessageKind::SystemUnexpected, texts[static_cast<std::size_t>(s.system)]});
  static constexpr MessageKind kinds[3] = {MessageKind::Unexpected, MessageKind::Expecting, MessageKind::Plain};
  for (int k = 0; k < 3; ++k)
    for (int t : s.lists[k]) out.push_back({kinds[k], texts[static_cast<std::size_t>(t)]});
  return out;
}

}  // namespace corvane
