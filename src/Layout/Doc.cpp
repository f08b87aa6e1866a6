#include "Layout/Doc.h"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace corvane {

namespace {

enum class Kind : std::uint8_t { Empty, Text, Beside, Beside3, Above, Indent };

// 16 bytes. Text: a = the length, p. Beside: a = left, b = right. Beside3: a, b and c side by side.
// Above: a = upper, b = lower. Indent: a = blanks, b = the document.
struct Node {
  Kind kind = Kind::Empty;
  std::uint32_t a = 0;
  union {
    const char* p;
    struct {
      std::uint32_t b;
      std::uint32_t c;
    } k;
  } u{.p = nullptr};
};
static_assert(sizeof(Node) == 16);

constexpr std::uint32_t kBlank = 1;
constexpr std::uint32_t kOpen = 2;
constexpr std::uint32_t kClose = 3;

// Copied texts go into chunks of this size; a text of more than a quarter of it gets a chunk of
// its own, so at most a quarter of a chunk is left unused when a new one starts.
constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

}  // namespace

struct DocBuilder::Impl {
  std::vector<Node> nodes;
  std::vector<std::unique_ptr<char[]>> chunks;
  char* free = nullptr;
  std::size_t freeBytes = 0;

  std::uint32_t add(const Node& n) {
    if (nodes.size() >= std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("layout document of more than 2^32 nodes");
    nodes.push_back(n);
    return static_cast<std::uint32_t>(nodes.size() - 1);
  }
  std::uint32_t addText(const char* p, std::uint32_t len) {
    Node n;
    n.kind = Kind::Text;
    n.a = len;
    n.u.p = p;
    return add(n);
  }
  std::uint32_t addInner(Kind k, std::uint32_t a, std::uint32_t b, std::uint32_t c = 0) {
    Node n;
    n.kind = k;
    n.a = a;
    n.u.k.b = b;
    n.u.k.c = c;
    return add(n);
  }
  char* store(std::size_t len) {
    if (len > kChunkBytes / 4) {
      chunks.push_back(std::make_unique_for_overwrite<char[]>(len));
      return chunks.back().get();
    }
    if (len > freeBytes) {
      chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
      free = chunks.back().get();
      freeBytes = kChunkBytes;
    }
    char* p = free;
    free += len;
    freeBytes -= len;
    return p;
  }
};

DocBuilder::DocBuilder() : impl_(new Impl) {
  impl_->nodes.reserve(1024);
  impl_->nodes.push_back(Node{});
  impl_->addText(" ", 1);
  impl_->addText("(", 1);
  impl_->addText(")", 1);
}

DocBuilder::~DocBuilder() { delete impl_; }

std::size_t DocBuilder::nodeCount() const { return impl_->nodes.size(); }

Doc DocBuilder::textRef(std::string_view s) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (s.size() <= kMax) return Doc{impl_->addText(s.data(), static_cast<std::uint32_t>(s.size()))};
  // A line of more than 4 GiB: pieces side by side make the same line.
  Doc d{impl_->addText(s.data(), static_cast<std::uint32_t>(kMax))};
  return beside(d, textRef(s.substr(kMax)));
}

Doc DocBuilder::text(std::string_view s) {
  if (s.empty()) return textRef(std::string_view("", 0));
  char* p = impl_->store(s.size());
  std::memcpy(p, s.data(), s.size());
  return textRef(std::string_view(p, s.size()));
}

Doc DocBuilder::beside(Doc l, Doc r) {
  if (l.node == 0) return r;
  if (r.node == 0) return l;
  return Doc{impl_->addInner(Kind::Beside, l.node, r.node)};
}

Doc DocBuilder::beside(Doc l, Doc m, Doc r) {
  if (l.node == 0) return beside(m, r);
  if (m.node == 0) return beside(l, r);
  if (r.node == 0) return beside(l, m);
  return Doc{impl_->addInner(Kind::Beside3, l.node, m.node, r.node)};
}

Doc DocBuilder::above(Doc u, Doc l) {
  if (u.node == 0) return l;
  if (l.node == 0) return u;
  return Doc{impl_->addInner(Kind::Above, u.node, l.node)};
}

Doc DocBuilder::besideSpaced(Doc l, Doc r) { return beside(l, Doc{kBlank}, r); }

Doc DocBuilder::parenthesized(Doc d) { return beside(Doc{kOpen}, d, Doc{kClose}); }

Doc DocBuilder::indent(int n, Doc d) {
  if (n <= 0 || d.node == 0) return d;
  return Doc{impl_->addInner(Kind::Indent, static_cast<std::uint32_t>(n), d.node)};
}

void DocBuilder::reserve(std::size_t nodes) { impl_->nodes.reserve(nodes); }

// Renders while tracking the current column. Every document starts being written in the column
// that its later lines are to start in as well: the right operand of `beside` where the left one
// ended, the lower operand of `above` where the upper one started, the document of `indent` after
// its blanks. So the only state a pending step needs is a node, or for the line break between the
// two operands of `above`, the column that the next line starts in.
void DocBuilder::render(Doc d, int /*pageWidth*/, std::string& out) const {
  if (d.node == 0) return;
  const Node* nodes = impl_->nodes.data();
  struct Step {
    std::uint32_t node;       // 0: a line break, then `column` blanks
    std::uint64_t column;
  };
  std::vector<Step> pending;
  std::uint64_t column = 0;
  std::uint32_t cur = d.node;
  for (;;) {
    const Node& n = nodes[cur];
    switch (n.kind) {
      case Kind::Text:
        out.append(n.u.p, n.a);
        column += n.a;
        break;
      case Kind::Beside:
        pending.push_back(Step{n.u.k.b, 0});
        cur = n.a;
        continue;
      case Kind::Beside3:
        pending.push_back(Step{n.u.k.c, 0});
        pending.push_back(Step{n.u.k.b, 0});
        cur = n.a;
        continue;
      case Kind::Above:
        pending.push_back(Step{n.u.k.b, 0});
        pending.push_back(Step{0, column});
        cur = n.a;
        continue;
      case Kind::Indent:
        out.append(n.a, ' ');
        column += n.a;
        cur = n.u.k.b;
        continue;
      case Kind::Empty:
        break;
    }
    // The node is written: go on with the next pending step.
    for (;;) {
      if (pending.empty()) return;
      Step s = pending.back();
      pending.pop_back();
      if (s.node != 0) {
        cur = s.node;
        break;
      }
      out.push_back('\n');
      out.append(s.column, ' ');
      column = s.column;
    }
  }
}

std::string renderDoc(const DocBuilder& b, Doc d, int pageWidth) {
  std::string out;
  b.render(d, pageWidth, out);
  return out;
}

}  // namespace corvane
