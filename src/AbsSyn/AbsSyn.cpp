/*
 * Builds, stores and compares syntax trees whose nodes lie in flat arrays and refer to each other,
 * to their lists and to their texts by 32-bit positions instead of pointers. A tree is made from
 * the leaves up: a constructor takes the ids of finished children, copies its lists to side arrays
 * and appends one node, whose position is the new id. Positions stay valid when an array grows and
 * moves, but they mean something only together with the tree that issued them, so accessors and
 * comparisons take that tree as well. Equality compares contents, never positions.
 */
#include "AbsSyn/AbsSyn.h"

#include <sys/mman.h>

#include <functional>
#include <limits>

namespace corvane {

// The test reads the member because the parameter has already been moved from. The limit lets
// offsets and lengths fit the 32-bit fields of TextRef.
TextStore::TextStore(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("text of more than 4 GiB");
}

// Appends the text and returns where it lies: adding "abc" to a store of 10 bytes gives offset 10
// and length 3. The limit is tested first, so a refused text leaves the store unchanged. Equal
// texts are not merged; adding one twice gives two different refs, which is why texts are compared
// through their views.
TextRef TextStore::add(std::string_view s) {
  if (bytes_.size() + s.size() > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("text of more than 4 GiB");
  TextRef r{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(s.size())};
  bytes_.append(s);
  return r;
}

// ---------------------------------------------------------------------------------------------
// Storage of the arrays

namespace {

// Rounds up to whole pages: 4096 stays 4096 and 4097 becomes 8192. The mask works because the page
// size is a power of two. Mapping and unmapping both go through this function, so their lengths
// agree.
std::size_t mappedLength(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  return (bytes + kPage - 1) & ~(kPage - 1);
}

}  // namespace

// Small blocks come from the heap, large ones are mappings of their own. A mapped page takes
// memory only once it is touched, and MAP_NORESERVE asks for no swap to be set aside, so a
// generous capacity costs mostly address space.
void* allocateTreeBlock(std::size_t bytes) {
  if (bytes < kTreeMappedBytes) return ::operator new(bytes);
  void* p = mmap(nullptr, mappedLength(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  // mmap reports failure by MAP_FAILED, not by null. Throwing bad_alloc gives callers the same
  // failure as operator new does for small blocks.
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

// bytes must be the count given at allocation: it alone decides whether the block goes back to the
// heap or is unmapped, and how many pages are unmapped.
void freeTreeBlock(void* p, std::size_t bytes) noexcept {
  if (bytes < kTreeMappedBytes) {
    ::operator delete(p);
    return;
  }
  munmap(p, mappedLength(bytes));
}

// ---------------------------------------------------------------------------------------------
// Constants

Constant Constant::Bool(bool v) {
  // Each of the four makers sets the kind together with the value member that belongs to it.
  // Readers must look at the kind first, as getString, getInt and equal do.
  Constant c;
  c.kind = Kind::Bool;
  c.u.b = v;
  return c;
}

Constant Constant::Int(std::int32_t v) {
  Constant c;
  c.kind = Kind::Int;
  c.u.i = v;
  return c;
}

Constant Constant::String(TextRef v) {
  Constant c;
  c.kind = Kind::String;
  c.u.s = v;
  return c;
}

Constant Constant::Fixed(double v) {
  Constant c;
  c.kind = Kind::Fixed;
  c.u.x = v;
  return c;
}

// Returns the position of the text, not its characters, so the caller still needs the store it was
// added to.
std::optional<TextRef> getString(const Constant& c) {
  if (c.kind == Constant::Kind::String) return c.u.s;
  return std::nullopt;
}

// There is no conversion between kinds: a Fixed 2.0 gives an empty result.
std::optional<std::int32_t> getInt(const Constant& c) {
  if (c.kind == Constant::Kind::Int) return c.u.i;
  return std::nullopt;
}

// The kinds must agree first, so Int 1 and Fixed 1.0 are unequal. Strings are compared by content,
// each in its own store, since the same text usually lies at different offsets. A tree that holds
// a NaN is therefore unequal even to itself.
bool equal(const TextStore& sa, const Constant& a, const TextStore& sb, const Constant& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Constant::Kind::Bool:
      return a.u.b == b.u.b;
    case Constant::Kind::Int:
      return a.u.i == b.u.i;
    case Constant::Kind::String:
      return sa.view(a.u.s) == sb.view(b.u.s);
    case Constant::Kind::Fixed:
      return a.u.x == b.u.x;  // IEEE: NaN is unequal to itself, 0.0 equals -0.0
  }
  return false;
}

// Turns the marker for an absent expression into an empty optional, so callers cannot use it as an
// index by mistake.
std::optional<ExprId> Decl::mbInitial() const {
  if (initial == kNoExpr) return std::nullopt;
  return ExprId{initial};
}

// ---------------------------------------------------------------------------------------------
// Constructors

namespace {

// Every arena index is 32 bits wide and 0xFFFFFFFF marks an absent expression, so an arena holds
// at most 0xFFFFFFFF entries (indices 0 to 0xFFFFFFFE).
constexpr std::size_t kMaxEntries = std::numeric_limits<std::uint32_t>::max();

// Gives the position that the next push_back will fill. It must be asked for before that push, and
// nothing may be added to the same array in between.
template <class T>
std::uint32_t nextIndex(const TreeArray<T>& v) {
  if (v.size() >= kMaxEntries) throw std::length_error("syntax tree with more than 2^32 - 1 nodes");
  return static_cast<std::uint32_t>(v.size());
}

// Copies a finished list to the end of its side array. The items may lie in that same array (a
// list built from parts of another one), so they are read by offset after the array has grown.
template <class T>
ListRef appendList(TreeArray<T>& v, std::span<const T> items) {
  // Written as a subtraction so that no sum can overflow. It relies on the array never being
  // larger than kMaxEntries, since the difference would wrap otherwise.
  if (items.size() > kMaxEntries - v.size())
    throw std::length_error("syntax tree list beyond 2^32 - 1 entries");
  // An empty list also gets a start, the current end of the array, with count 0; nothing is read
  // through it.
  ListRef r{static_cast<std::uint32_t>(v.size()), static_cast<std::uint32_t>(items.size())};
  if (items.empty()) return r;
  const T* data = v.data();
  // Tests whether the items start inside the array itself. The std comparison objects are used
  // because the built-in < on pointers into unrelated arrays has no specified result.
  if (std::less_equal<const T*>()(data, items.data()) && std::less<const T*>()(items.data(), data + v.size())) {
    std::size_t from = static_cast<std::size_t>(items.data() - data);
    // Growing once up front keeps push_back from moving the array while it copies an element of
    // that same array. With 5 entries and items at positions 1 and 2, from is 1, the copies land
    // at 5 and 6, and the result is start 5, count 2.
    v.reserve(v.size() + items.size());
    for (std::size_t i = 0; i < items.size(); ++i) v.push_back(v[from + i]);
  } else {
    v.insert(v.end(), items.begin(), items.end());
  }
  return r;
}

}  // namespace

ListRef Ast::addExprList(std::span<const ExprId> items) { return appendList(exprItems, items); }
ListRef Ast::addStmtList(std::span<const StmtId> items) { return appendList(stmtItems, items); }
ListRef Ast::addParamList(std::span<const Param> items) { return appendList(params, items); }

ExprId Ast::Id(TextRef t) {
  std::uint32_t id = nextIndex(exprs);
  exprs.push_back(ExprNode{ExprKind::Id, t, 0, 0});
  return ExprId{id};
}

// The id may be taken before the list is added because arguments go to exprItems, not to exprs. In
// a call node, left and right are not children but the start and the count of the argument list.
ExprId Ast::Call(TextRef name, std::span<const ExprId> argList) {
  std::uint32_t id = nextIndex(exprs);
  ListRef r = addExprList(argList);
  exprs.push_back(ExprNode{ExprKind::Call, name, r.first, r.count});
  return ExprId{id};
}

ExprId Ast::Const(const Constant& c) {
  std::uint32_t id = nextIndex(exprs);
  exprs.push_back(constNode(c));
  return ExprId{id};
}

// Here left and right are the ids of the two operands, unlike in calls and operator lists, so the
// kind decides how the two fields are to be read.
ExprId Ast::PrimOp(ExprId l, TextRef op, ExprId r) {
  std::uint32_t id = nextIndex(exprs);
  exprs.push_back(ExprNode{ExprKind::PrimOp, op, static_cast<std::uint32_t>(l), static_cast<std::uint32_t>(r)});
  return ExprId{id};
}

// Keeps operands and operators as one flat sequence in the order given; no precedence is applied
// here. The node has no text of its own.
ExprId Ast::Operators(std::span<const ExprId> items) {
  std::uint32_t id = nextIndex(exprs);
  ListRef r = addExprList(items);
  exprs.push_back(ExprNode{ExprKind::Operators, TextRef{}, r.first, r.count});
  return ExprId{id};
}

// Both branches go to stmtItems, one list after the other. A missing else branch is a list of
// count 0, not a separate kind of node.
StmtId Ast::If(ExprId p, std::span<const StmtId> t, std::span<const StmtId> f) {
  std::uint32_t id = nextIndex(stmts);
  ListRef rt = addStmtList(t);
  ListRef rf = addStmtList(f);
  stmts.push_back(StmtNode{StmtKind::If, static_cast<std::uint32_t>(p), rt, rf});
  return StmtId{id};
}

StmtId Ast::While(ExprId p, std::span<const StmtId> body) {
  std::uint32_t id = nextIndex(stmts);
  ListRef r = addStmtList(body);
  stmts.push_back(StmtNode{StmtKind::While, static_cast<std::uint32_t>(p), r, ListRef{}});
  return StmtId{id};
}

StmtId Ast::Expr(ExprId e) {
  std::uint32_t id = nextIndex(stmts);
  stmts.push_back(StmtNode{StmtKind::Expr, static_cast<std::uint32_t>(e), ListRef{}, ListRef{}});
  return StmtId{id};
}

// The expr field of this kind of node holds an index into decls, not an expression id. Both
// indices are obtained before either array is changed, so reaching a size limit leaves no
// declaration without its statement.
StmtId Ast::StmtDecl(const Decl& d) {
  std::uint32_t id = nextIndex(stmts);
  std::uint32_t di = nextIndex(decls);
  decls.push_back(d);
  stmts.push_back(StmtNode{StmtKind::StmtDecl, di, ListRef{}, ListRef{}});
  return StmtId{id};
}

// A return without a value stores kNoExpr, which the comparison handles through OptExpr.
StmtId Ast::Return(std::optional<ExprId> e) {
  std::uint32_t id = nextIndex(stmts);
  stmts.push_back(StmtNode{StmtKind::Return, e ? static_cast<std::uint32_t>(*e) : kNoExpr, ListRef{}, ListRef{}});
  return StmtId{id};
}

// Copies the two lists into the tree, but the function record itself is only returned. It enters
// the tree's arrays when makeGalaxy copies it to funcItems.
Func Ast::makeFunc(bool isStatic, TextRef typ, TextRef name, std::span<const Param> ps,
                   std::span<const StmtId> body) {
  Func f;
  f.fStatic = isStatic;
  f.fTyp = typ;
  f.fName = name;
  f.params = addParamList(ps);
  f.fBody = addStmtList(body);
  return f;
}

// Takes finished functions and globals, so it comes last when a program is built. The result is
// returned and not recorded in the tree here.
Galaxy Ast::makeGalaxy(std::span<const TextRef> incs, std::span<const TopDecl> globs,
                       std::span<const Func> fs) {
  Galaxy g;
  g.includes = appendList(includeItems, incs);
  g.globals = appendList(globalItems, globs);
  g.funcs = appendList(funcItems, fs);
  return g;
}

// ---------------------------------------------------------------------------------------------
// Partial accessors

namespace {

[[noreturn]] void noMatch(const char* what) { throw RecordSelectorError(what); }

// The same field means different things in different kinds of node: in a declaration, expr is an
// index into decls. Checking the kind before any field is read keeps such a number from being
// taken for an expression id. The text passed in becomes the message of the exception.
const StmtNode& stmtOf(const Ast& a, StmtId s, StmtKind k, const char* what) {
  const StmtNode& n = a.stmt(s);
  if (n.kind != k) noMatch(what);
  return n;
}

const ExprNode& callOf(const Ast& a, ExprId e, const char* what) {
  const ExprNode& n = a.expr(e);
  if (n.kind != ExprKind::Call) noMatch(what);
  return n;
}

}  // namespace

ExprId pred(const Ast& a, StmtId s) {
  return ExprId{stmtOf(a, s, StmtKind::If, "No match in record selector AbsSyn.pred").expr};
}
// The underscore is needed because true and false are C++ keywords. body holds the statements of
// the first branch and other those of the else branch.
std::span<const StmtId> true_(const Ast& a, StmtId s) {
  return a.stmtList(stmtOf(a, s, StmtKind::If, "No match in record selector AbsSyn.true").body);
}
std::span<const StmtId> false_(const Ast& a, StmtId s) {
  return a.stmtList(stmtOf(a, s, StmtKind::If, "No match in record selector AbsSyn.false").other);
}
// Loops keep condition and body in the same fields as conditionals, so only the kind check tells
// pred from wPred.
ExprId wPred(const Ast& a, StmtId s) {
  return ExprId{stmtOf(a, s, StmtKind::While, "No match in record selector AbsSyn.wPred").expr};
}
std::span<const StmtId> wBody(const Ast& a, StmtId s) {
  return a.stmtList(stmtOf(a, s, StmtKind::While, "No match in record selector AbsSyn.wBody").body);
}
TextRef cName(const Ast& a, ExprId e) {
  return callOf(a, e, "No match in record selector AbsSyn.cName").text;
}
std::span<const ExprId> args(const Ast& a, ExprId e) {
  // Rebuilds the list from the two fields in which Ast::Call stored its start and count.
  const ExprNode& n = callOf(a, e, "No match in record selector AbsSyn.args");
  return a.exprList(ListRef{n.left, n.right});
}

// ---------------------------------------------------------------------------------------------
// Structural equality
//
// Trees may be thousands of levels deep and lists millions long, so the comparison runs on an
// explicit stack of pending comparisons. A list is one entry that advances through its elements;
// fields are pushed last-first so that they are compared in declaration order, and the first
// difference ends the comparison.

namespace {

// One comparison still to be done. The tag says which array x and y index: for lists they are
// positions in a side array, for Expr and Stmt they are node ids, for DeclAt positions in decls.
// With OptExpr either may be kNoExpr.
struct Pending {
  enum Tag : std::uint8_t { Expr, OptExpr, ExprList, Stmt, StmtList, DeclAt, GlobalList, FuncList, Text };
  Tag tag;
  std::uint32_t x;   // left side: node index, list start or text offset
  std::uint32_t y;   // right side: node index, list start or text offset
  std::uint32_t nx;  // lists: left length; texts: left length
  std::uint32_t ny;  // lists: right length; texts: right length
};

// Walks two trees in step, the left one in a_ and the right one in b_. decl, topDecl, func and
// galaxy compare flat fields at once and push the nested parts. Their true therefore means only
// "no difference so far", and run must follow to settle the rest.
class Comparer {
 public:
  Comparer(const Ast& a, const Ast& b) : a_(a), b_(b) {}

  bool text(TextRef x, TextRef y) const { return a_.view(x) == b_.view(y); }

  bool decl(const Decl& x, const Decl& y) {
    if (!text(x.dSTyp, y.dSTyp) || !text(x.dName, y.dName) || x.dLength != y.dLength) return false;
    // The initial values wait on the stack, so an expression of any depth adds no C++ recursion.
    push(Pending::OptExpr, x.initial, y.initial);
    return true;
  }

  bool topDecl(const TopDecl& x, const TopDecl& y) {
    return x.static_ == y.static_ && x.const_ == y.const_ && decl(x.decl, y.decl);
  }

  bool func(const Func& x, const Func& y) {
    if (x.fStatic != y.fStatic || !text(x.fTyp, y.fTyp) || !text(x.fName, y.fName)) return false;
    // Equal counts are needed before the loop, which indexes both lists with the length of the
    // left one.
    if (x.params.count != y.params.count) return false;
    auto px = a_.paramList(x.params);
    auto py = b_.paramList(y.params);
    for (std::size_t i = 0; i < px.size(); ++i)
      if (!text(px[i].pTyp, py[i].pTyp) || !text(px[i].pName, py[i].pName)) return false;
    pushList(Pending::StmtList, x.fBody, y.fBody);
    return true;
  }

  bool galaxy(const Galaxy& x, const Galaxy& y) {
    if (x.includes.count != y.includes.count) return false;
    auto ix = a_.includes(x);
    auto iy = b_.includes(y);
    for (std::size_t i = 0; i < ix.size(); ++i)
      if (!text(ix[i], iy[i])) return false;
    // Pushed before the globals so that it is popped after them: the globals are compared first.
    pushList(Pending::FuncList, x.funcs, y.funcs);
    pushList(Pending::GlobalList, x.globals, y.globals);
    return true;
  }

  void push(Pending::Tag t, std::uint32_t x, std::uint32_t y) { stack_.push_back(Pending{t, x, y, 0, 0}); }
  // Lengths are only stored here; step compares them when the entry is popped.
  void pushList(Pending::Tag t, ListRef x, ListRef y) {
    stack_.push_back(Pending{t, x.first, y.first, x.count, y.count});
  }

  // Works off the pending comparisons; false at the first difference.
  bool run();

 private:
  bool step(Pending p);

  const Ast& a_;
  const Ast& b_;
  std::vector<Pending> stack_;
};

bool Comparer::run() {
  while (!stack_.empty()) {
    // Taken by value, because step pushes new entries and may thereby move the stack's storage.
    Pending p = stack_.back();
    stack_.pop_back();
    if (!step(p)) return false;
  }
  return true;
}

bool Comparer::step(Pending p) {
  switch (p.tag) {
    case Pending::Text:
      return a_.view(TextRef{p.x, p.nx}) == b_.view(TextRef{p.y, p.ny});
    case Pending::OptExpr:
      // With at least one side absent, the two are equal only if both are absent. Past this line
      // both are real node ids.
      if (p.x == kNoExpr || p.y == kNoExpr) return p.x == p.y;
      push(Pending::Expr, p.x, p.y);
      return true;
    case Pending::ExprList:
    case Pending::StmtList:
    case Pending::GlobalList:
    case Pending::FuncList: {
      // Lists of unequal length fail here before any element is looked at. For lists of 3 starting
      // at 7 and 20, the entry left pending has starts 8 and 21 and count 2, while elements 7 and
      // 20 are compared first. A long list thus takes one stack entry at a time, not one per
      // element.
      if (p.nx != p.ny) return false;
      if (p.nx == 0) return true;
      // The rest of the list stays pending below its first element.
      stack_.push_back(Pending{p.tag, p.x + 1, p.y + 1, p.nx - 1, p.ny - 1});
      switch (p.tag) {
        case Pending::ExprList:
          push(Pending::Expr, static_cast<std::uint32_t>(a_.exprItems[p.x]),
               static_cast<std::uint32_t>(b_.exprItems[p.y]));
          return true;
        case Pending::StmtList:
          push(Pending::Stmt, static_cast<std::uint32_t>(a_.stmtItems[p.x]),
               static_cast<std::uint32_t>(b_.stmtItems[p.y]));
          return true;
        case Pending::GlobalList:
          // An initial value pushed here lies above the rest of the list, so it is settled before
          // the next global is reached.
          return topDecl(a_.globalItems[p.x], b_.globalItems[p.y]);
        default:
          return func(a_.funcItems[p.x], b_.funcItems[p.y]);
      }
    }
    case Pending::DeclAt:
      return decl(a_.decls[p.x], b_.decls[p.y]);
    case Pending::Expr: {
      const ExprNode& x = a_.exprs[p.x];
      const ExprNode& y = b_.exprs[p.y];
      if (x.kind != y.kind) return false;
      switch (x.kind) {
        case ExprKind::Id:
          return text(x.text, y.text);
        case ExprKind::Call:
          if (!text(x.text, y.text)) return false;
          pushList(Pending::ExprList, ListRef{x.left, x.right}, ListRef{y.left, y.right});
          return true;
        case ExprKind::Const:
          // Constants are decoded before they are compared. Comparing the raw fields would find
          // equal strings different by offset, and 0.0 different from -0.0.
          return equal(a_.text, nodeConstant(x), b_.text, nodeConstant(y));
        case ExprKind::PrimOp:
          // Pushed in reverse, so the order of comparison is left operand, operator, right
          // operand. The operator goes through a Text entry to keep its place between the two;
          // comparing it right here would put it before the left operand.
          push(Pending::Expr, x.right, y.right);
          stack_.push_back(Pending{Pending::Text, x.text.offset, y.text.offset, x.text.length, y.text.length});
          push(Pending::Expr, x.left, y.left);
          return true;
        case ExprKind::Operators:
          pushList(Pending::ExprList, ListRef{x.left, x.right}, ListRef{y.left, y.right});
          return true;
      }
      // Reached only with a kind outside the enumeration; such nodes count as unequal.
      return false;
    }
    case Pending::Stmt: {
      const StmtNode& x = a_.stmts[p.x];
      const StmtNode& y = b_.stmts[p.y];
      if (x.kind != y.kind) return false;
      switch (x.kind) {
        case StmtKind::If:
          // The else branch is pushed first and so compared last, after the condition and the
          // first branch.
          pushList(Pending::StmtList, x.other, y.other);
          pushList(Pending::StmtList, x.body, y.body);
          push(Pending::Expr, x.expr, y.expr);
          return true;
        case StmtKind::While:
          pushList(Pending::StmtList, x.body, y.body);
          push(Pending::Expr, x.expr, y.expr);
          return true;
        case StmtKind::Expr:
          push(Pending::Expr, x.expr, y.expr);
          return true;
        case StmtKind::StmtDecl:
          // expr is a position in decls here, so it needs its own tag; as Expr it would pick an
          // unrelated node.
          push(Pending::DeclAt, x.expr, y.expr);
          return true;
        case StmtKind::Return:
          push(Pending::OptExpr, x.expr, y.expr);
          return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

// x must belong to a and y to b. Both may be the same tree, for comparing two of its parts, since
// nothing is modified.
bool equal(const Ast& a, ExprId x, const Ast& b, ExprId y) {
  Comparer c(a, b);
  c.push(Pending::Expr, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  return c.run();
}

bool equal(const Ast& a, StmtId x, const Ast& b, StmtId y) {
  Comparer c(a, b);
  c.push(Pending::Stmt, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  return c.run();
}

// The flat fields are compared first; if they differ, the && skips the walk and the entries left
// on the stack are dropped with the comparer.
bool equal(const Ast& a, const Decl& x, const Ast& b, const Decl& y) {
  Comparer c(a, b);
  return c.decl(x, y) && c.run();
}

// A parameter consists of two texts, so no stack is needed.
bool equal(const Ast& a, const Param& x, const Ast& b, const Param& y) {
  return a.view(x.pTyp) == b.view(y.pTyp) && a.view(x.pName) == b.view(y.pName);
}

bool equal(const Ast& a, const TopDecl& x, const Ast& b, const TopDecl& y) {
  Comparer c(a, b);
  return c.topDecl(x, y) && c.run();
}

bool equal(const Ast& a, const Func& x, const Ast& b, const Func& y) {
  Comparer c(a, b);
  return c.func(x, y) && c.run();
}

// Covers includes, globals and functions of the two records given. Nodes that neither record
// reaches have no influence on the result.
bool equal(const Ast& a, const Galaxy& x, const Ast& b, const Galaxy& y) {
  Comparer c(a, b);
  return c.galaxy(x, y) && c.run();
}

}  // namespace corvane
