#include "Layout/Doc.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace corvane {

namespace {

enum class Kind : std::uint8_t { Empty, Text, Beside, Beside3, Above, Indent, Lines };

// 16 bytes. Text: a = the length, p. Beside: a = left, b = right. Beside3: a, b and c side by side.
// Above: a = upper, b = lower. Indent: a = blanks, b = the document. Lines: a = the number of
// lines, p = the first of their records in the line store.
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

// A line of the line store: its blanks and its length, each 32 bits, then its characters.
constexpr std::size_t kLineHeader = 8;
// The line store grows in chunks that double from the first size up to the last.
constexpr std::size_t kFirstLineChunk = std::size_t{1} << 12;
constexpr std::size_t kLastLineChunk = std::size_t{1} << 23;

// Memory for the large chunks of the line store, mapped on its own and, on Linux, in huge pages
// where the system grants them: a large document is written once and read once, and touching
// it page by page costs more than writing it.
constexpr std::size_t kHugePage = std::size_t{1} << 21;

class BigChunk {
 public:
  explicit BigChunk(std::size_t bytes) : bytes_((bytes + kHugePage - 1) / kHugePage * kHugePage) {
#ifdef __linux__
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    ::madvise(p, bytes_, MADV_HUGEPAGE);  // only a hint: without it the pages are small ones
    p_ = static_cast<char*>(p);
#else
    p_ = new char[bytes_];
#endif
  }
  ~BigChunk() {
#ifdef __linux__
    ::munmap(p_, bytes_);
#else
    delete[] p_;
#endif
  }
  BigChunk(const BigChunk&) = delete;
  BigChunk& operator=(const BigChunk&) = delete;
  char* data() const { return p_; }
  std::size_t size() const { return bytes_; }

 private:
  std::size_t bytes_;
  char* p_;
};

}  // namespace

struct DocBuilder::Impl {
  std::vector<Node> nodes;
  std::vector<std::unique_ptr<char[]>> chunks;
  std::vector<std::unique_ptr<BigChunk>> bigChunks;
  char* free = nullptr;
  std::size_t freeBytes = 0;
  // The rendered size of a document made of every node once: texts, and a line feed per `above`.
  std::size_t expectedBytes = 0;

  // The line store: the run of closed lines not yet in a node starts at runStart and holds
  // runLines lines; earlier runs of the same take are already nodes, stacked in runsBefore. The
  // open line's record starts at openStart (null when no line is open).
  char* runStart = nullptr;
  std::uint32_t runLines = 0;
  std::uint32_t runsBefore = 0;
  char* openStart = nullptr;
  // Where the next line's record goes: after the last closed line of the current chunk.
  char* closedEnd = nullptr;
  std::size_t nextLineChunk = kFirstLineChunk;

  std::uint32_t above(std::uint32_t u, std::uint32_t l) {
    if (u == 0) return l;
    if (l == 0) return u;
    expectedBytes += 1;
    return addInner(Kind::Above, u, l);
  }
  // Makes the current run a node, stacked below the earlier runs.
  void endRun() {
    if (runLines == 0) return;
    Node n;
    n.kind = Kind::Lines;
    n.a = runLines;
    n.u.p = runStart;
    std::uint32_t run = add(n);
    expectedBytes += 1;  // the line feed that joins it to what stands above it
    runsBefore = above(runsBefore, run);
    runLines = 0;
  }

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
    expectedBytes += len;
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

Doc DocBuilder::above(Doc u, Doc l) { return Doc{impl_->above(u.node, l.node)}; }

Doc DocBuilder::besideSpaced(Doc l, Doc r) { return beside(l, Doc{kBlank}, r); }

Doc DocBuilder::parenthesized(Doc d) { return beside(Doc{kOpen}, d, Doc{kClose}); }

Doc DocBuilder::indent(int n, Doc d) {
  if (n <= 0 || d.node == 0) return d;
  impl_->expectedBytes += static_cast<std::size_t>(n);
  return Doc{impl_->addInner(Kind::Indent, static_cast<std::uint32_t>(n), d.node)};
}

void DocBuilder::reserve(std::size_t nodes) { impl_->nodes.reserve(nodes); }

void DocBuilder::openLine(std::uint32_t blanks) {
  if (impl_->openStart != nullptr) closeLine();
  lineAt_ = impl_->closedEnd;  // characters put while no line was open are dropped
  if (static_cast<std::size_t>(lineEnd_ - lineAt_) < kLineHeader) moreLineRoom(kLineHeader);
  impl_->openStart = lineAt_;
  std::memcpy(lineAt_, &blanks, 4);
  lineAt_ += kLineHeader;
}

void DocBuilder::closeLine() {
  Impl& m = *impl_;
  if (m.openStart == nullptr) return;
  std::size_t length = static_cast<std::size_t>(lineAt_ - m.openStart) - kLineHeader;
  if (length > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("layout document line of more than 2^32 characters");
  auto length32 = static_cast<std::uint32_t>(length);
  std::memcpy(m.openStart + 4, &length32, 4);
  std::uint32_t blanks;
  std::memcpy(&blanks, m.openStart, 4);
  m.expectedBytes += length + blanks + 1;
  if (m.runLines == 0) m.runStart = m.openStart;
  m.openStart = nullptr;
  m.closedEnd = lineAt_;
  if (++m.runLines == std::numeric_limits<std::uint32_t>::max()) m.endRun();
}

Doc DocBuilder::takeLines() {
  Impl& m = *impl_;
  closeLine();
  m.endRun();
  Doc d{m.runsBefore};
  m.runsBefore = 0;
  return d;
}

// Moves to a new chunk of the line store with room for n more characters of the open line, or
// for n characters of a line yet to be opened. The lines closed so far stay where they are, as a
// node; the open line moves along.
void DocBuilder::moreLineRoom(std::size_t n) {
  Impl& m = *impl_;
  m.endRun();
  std::size_t partial = m.openStart == nullptr ? 0 : static_cast<std::size_t>(lineAt_ - m.openStart);
  std::size_t size = std::max(m.nextLineChunk, 2 * (partial + n) + kLineHeader);
  m.nextLineChunk = std::min(2 * m.nextLineChunk, kLastLineChunk);
  char* chunk;
  if (size >= kHugePage) {
    m.bigChunks.push_back(std::make_unique<BigChunk>(size));
    chunk = m.bigChunks.back()->data();
    size = m.bigChunks.back()->size();
  } else {
    m.chunks.push_back(std::make_unique_for_overwrite<char[]>(size));
    chunk = m.chunks.back().get();
  }
  if (partial != 0) std::memcpy(chunk, m.openStart, partial);
  if (m.openStart != nullptr) m.openStart = chunk;
  m.closedEnd = chunk;
  lineAt_ = chunk + partial;
  lineEnd_ = chunk + size;
}

namespace {

constexpr std::size_t kBlankRun = 64;
constexpr char kBlanks[kBlankRun + 1] = "                                                                ";
static_assert(sizeof(kBlanks) == kBlankRun + 1 && kBlanks[kBlankRun - 1] == ' ');

// Writes into a string through a raw cursor: the string is sized ahead, grown by doubling, and
// cut to what was written at the end, so a piece costs one room check and one copy.
class Writer {
 public:
  Writer(std::string& out, std::size_t expected) : out_(out), base_(out.size()) {
    out_.reserve(base_ + std::max<std::size_t>(expected, 256));
    preferHugePages(out_.data() + base_, out_.capacity() - base_);
    out_.resize(out_.capacity());
    at_ = out_.data() + base_;
    end_ = out_.data() + out_.size();
  }
  ~Writer() { out_.resize(static_cast<std::size_t>(at_ - out_.data())); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Room for n more characters and kBlankRun of slack, which `blanks` may overwrite.
  void room(std::uint64_t n) {
    if (static_cast<std::uint64_t>(end_ - at_) < n + kBlankRun) grow(n + kBlankRun);
  }
  void put(const char* p, std::size_t n) {
    room(n);
    std::memcpy(at_, p, n);
    at_ += n;
  }
  void blanks(std::uint64_t n) {
    room(n);
    if (n <= kBlankRun) {
      std::memcpy(at_, kBlanks, kBlankRun);  // the slack makes the whole run fit
      at_ += n;
      return;
    }
    std::memset(at_, ' ', n);
    at_ += n;
  }
  // A line feed followed by n blanks.
  void lineBreak(std::uint64_t n) {
    room(n + 1);
    *at_++ = '\n';
    blanks(n);
  }

 private:
  // Asks for huge pages for the part of a large buffer not yet touched, as for the line store.
  static void preferHugePages([[maybe_unused]] char* p, [[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
    if (bytes < 2 * kHugePage) return;
    auto first = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
  }
  void grow(std::uint64_t n) {
    std::size_t used = static_cast<std::size_t>(at_ - out_.data());
    out_.reserve(std::max<std::size_t>(2 * out_.size(), used + n));
    preferHugePages(out_.data() + used, out_.capacity() - used);
    out_.resize(out_.capacity());
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  std::string& out_;
  std::size_t base_;
  char* at_;
  char* end_;
};

}  // namespace

// Renders while tracking the current column. Every document starts being written in the column
// that its later lines are to start in as well: the right operand of `beside` where the left one
// ended, the lower operand of `above` where the upper one started, the document of `indent` after
// its blanks. So the only state a pending step needs is a node, or for the line break between the
// two operands of `above`, the column that the next line starts in.
void DocBuilder::render(Doc d, int /*pageWidth*/, std::string& out) const {
  if (d.node == 0) return;
  const Node* nodes = impl_->nodes.data();
  // A pending step: a node to write, or with node 0 a line break followed by `column` blanks.
  struct Step {
    std::uint32_t node;
    std::uint64_t column;
  };
  std::vector<Step> stack;
  stack.reserve(64);
  // The rendered size is known ahead for the document made last, the usual one to render.
  Writer w(out, d.node + 1 == impl_->nodes.size() ? impl_->expectedBytes : 0);
  std::uint64_t column = 0;
  std::uint32_t cur = d.node;
  for (;;) {
    const Node& n = nodes[cur];
    switch (n.kind) {
      case Kind::Text:
        w.put(n.u.p, n.a);
        column += n.a;
        break;
      case Kind::Beside:
        stack.push_back(Step{n.u.k.b, 0});
        cur = n.a;
        continue;
      case Kind::Beside3:
        stack.push_back(Step{n.u.k.c, 0});
        stack.push_back(Step{n.u.k.b, 0});
        cur = n.a;
        continue;
      case Kind::Above:
        stack.push_back(Step{n.u.k.b, 0});
        stack.push_back(Step{0, column});
        cur = n.a;
        continue;
      case Kind::Indent:
        w.blanks(n.a);
        column += n.a;
        cur = n.u.k.b;
        continue;
      case Kind::Lines: {
        // Every line after the first starts on a new line at the column the first one started.
        const char* p = n.u.p;
        std::uint64_t start = column;
        std::uint32_t blanks = 0;
        std::uint32_t length = 0;
        for (std::uint32_t i = 0; i < n.a; ++i) {
          std::memcpy(&blanks, p, 4);
          std::memcpy(&length, p + 4, 4);
          p += kLineHeader;
          if (i != 0) w.lineBreak(start);
          w.blanks(blanks);
          w.put(p, length);
          p += length;
        }
        column = start + blanks + length;
        break;
      }
      case Kind::Empty:
        break;
    }
    // The node is written: go on with the next pending step.
    for (;;) {
      if (stack.empty()) return;
      Step s = stack.back();
      stack.pop_back();
      if (s.node != 0) {
        cur = s.node;
        break;
      }
      w.lineBreak(s.column);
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
