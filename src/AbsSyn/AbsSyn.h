#pragma once
// The syntax tree of one galaxy program: the records Galaxy, TopDecl, Func, Param and Decl, the
// variants Stmt, Expression and Constant, their constructors, field accessors and structural
// equality.
//
// Representation. A tree of tens of millions of nodes is built from a 100 MB input, so every node
// lives in one arena, `Ast`, and refers to its children by 32-bit index:
//   - texts are (offset, length) ranges of the arena's byte store; the store starts out as the input
//     file itself, so identifiers and string literals are never copied;
//   - expressions and statements are small fixed-size structs in one vector each, told apart by a
//     kind byte (no per-node heap allocation, no virtual dispatch);
//   - every list (call arguments, operator lists, blocks, parameters, the sections of a program) is
//     a contiguous range of a side array, written once when the list is complete.
// Nodes are never changed after construction, so a subtree may be referred to from any number of
// parents. Freeing the arena frees the whole tree at once, whatever its depth.
//
// Limits: the byte store and every arena hold at most 2^32 - 1 entries; `Ast` throws
// `std::length_error` beyond that (an input of several GiB).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The storage of the tree's arrays. Blocks of kTreeMappedBytes or more are mapped straight from the
// system, page-aligned and made present page by page as they are written, so that room reserved
// and never used costs address space only (and so that whole pages of such a block may be replaced
// by pages moved in from elsewhere, see Parser/TokenPages.h); smaller blocks come from the heap.
inline constexpr std::size_t kTreeMappedBytes = std::size_t{1} << 20;
void* allocateTreeBlock(std::size_t bytes);
void freeTreeBlock(void* p, std::size_t bytes) noexcept;

template <class T>
struct TreeAllocator {
  using value_type = T;
  TreeAllocator() = default;
  template <class U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateTreeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { freeTreeBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const TreeAllocator<U>&) const noexcept { return true; }
};

// One array of the tree.
template <class T>
using TreeArray = std::vector<T, TreeAllocator<T>>;

// A text: a range of bytes (codes 0 to 255) of a TextStore.
struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

// The bytes that texts refer to. It starts as the input file and grows when texts are added in code.
class TextStore {
 public:
  TextStore() = default;
  explicit TextStore(std::string bytes);

  std::string_view view(TextRef t) const { return std::string_view(bytes_).substr(t.offset, t.length); }
  // Appends a copy of `s` and returns its range.
  TextRef add(std::string_view s);
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Constant: Bool, Int, String or Fixed. A String's payload is a range of some TextStore (the one of
// the tree or token list that holds the constant).
struct Constant {
  enum class Kind : std::uint8_t { Bool, Int, String, Fixed };

  static Constant Bool(bool v);
  static Constant Int(std::int32_t v);
  static Constant String(TextRef v);
  static Constant Fixed(double v);

  Kind kind = Kind::Int;
  union {
    bool b;
    std::int32_t i;
    TextRef s;
    double x;
  } u{.x = 0};  // all eight bytes zero, whichever member is then set
};
static_assert(sizeof(Constant) == 16);

// getString / getInt: the payload of one kind of constant, absent for the other kinds.
std::optional<TextRef> getString(const Constant& c);
std::optional<std::int32_t> getInt(const Constant& c);

// Structural equality of constants; the two stores resolve String payloads (they may be the same).
bool equal(const TextStore& sa, const Constant& a, const TextStore& sb, const Constant& b);

enum class ExprId : std::uint32_t {};
enum class StmtId : std::uint32_t {};

// A list: `count` consecutive entries of one of the arena's side arrays, from `first`.
struct ListRef {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

enum class ExprKind : std::uint8_t { Id, Call, Const, PrimOp, Operators };

// One expression node (20 bytes).
//   Id:        text
//   Call:      text = cName, list = args (in Ast::exprItems)
//   Const:     left = the Constant::Kind, text = the payload bytes of Constant::u (see nodeConstant)
//   PrimOp:    left, text = the operator, right
//   Operators: list = the items (in Ast::exprItems)
struct ExprNode {
  ExprKind kind = ExprKind::Id;
  TextRef text;
  std::uint32_t left = 0;   // Const: the Constant::Kind; PrimOp: left operand; Call/Operators: list.first
  std::uint32_t right = 0;  // PrimOp: right operand; Call/Operators: list.count
};
static_assert(sizeof(ExprNode) == 20);

// The constant of a Const node, kept in the node itself.
inline Constant nodeConstant(const ExprNode& n) {
  Constant c;
  c.kind = static_cast<Constant::Kind>(n.left);
  static_assert(sizeof(c.u) == sizeof(n.text));
  std::memcpy(static_cast<void*>(&c.u), &n.text, sizeof c.u);
  return c;
}
// The Const node of a constant.
inline ExprNode constNode(const Constant& c) {
  ExprNode n;
  n.kind = ExprKind::Const;
  n.left = static_cast<std::uint32_t>(c.kind);
  std::memcpy(static_cast<void*>(&n.text), static_cast<const void*>(&c.u), sizeof n.text);
  return n;
}

inline constexpr std::uint32_t kNoExpr = 0xFFFFFFFFu;

// Decl: type, name, array length (0 for none) and optional initial value.
struct Decl {
  TextRef dSTyp;
  TextRef dName;
  std::int32_t dLength = 0;
  std::uint32_t initial = kNoExpr;  // an ExprId, or kNoExpr when absent

  std::optional<ExprId> mbInitial() const;
};

struct Param {
  TextRef pTyp;
  TextRef pName;
};

enum class StmtKind : std::uint8_t { If, While, Expr, StmtDecl, Return };

// One statement node (24 bytes).
//   If:       expr = pred, body = true, other = false (lists in Ast::stmtItems)
//   While:    expr = wPred, body = wBody
//   Expr:     expr
//   StmtDecl: expr = index of the Decl in Ast::decls
//   Return:   expr = the value, or kNoExpr for a bare return
struct StmtNode {
  StmtKind kind = StmtKind::Expr;
  std::uint32_t expr = kNoExpr;
  ListRef body;
  ListRef other;
};
static_assert(sizeof(StmtNode) == 24);

// `static` and `const` are C++ keywords, so those two fields end in an underscore.
struct TopDecl {
  bool static_ = false;
  bool const_ = false;
  Decl decl;
};

struct Func {
  bool fStatic = false;
  TextRef fTyp;
  TextRef fName;
  ListRef params;  // in Ast::params
  ListRef fBody;   // in Ast::stmtItems
};

// The root: includes in Ast::includeItems, globals in Ast::globalItems, funcs in Ast::funcItems.
struct Galaxy {
  ListRef includes;
  ListRef globals;
  ListRef funcs;
};

// The arena that owns a tree (or several). All members are public and read-only by convention
// once the tree is built; the constructors below are the way to add nodes.
class Ast {
 public:
  Ast() = default;
  explicit Ast(TextStore store) : text(std::move(store)) {}

  TextStore text;
  TreeArray<ExprNode> exprs;
  TreeArray<StmtNode> stmts;
  TreeArray<Decl> decls;
  TreeArray<ExprId> exprItems;
  TreeArray<StmtId> stmtItems;
  TreeArray<Param> params;
  TreeArray<TextRef> includeItems;
  TreeArray<TopDecl> globalItems;
  TreeArray<Func> funcItems;
  Galaxy root;  // the program that the parser built

  std::string_view view(TextRef t) const { return text.view(t); }
  TextRef addText(std::string_view s) { return text.add(s); }

  // Constructors, one per alternative, fields in the order of the tree's tables.
  ExprId Id(TextRef t);
  ExprId Call(TextRef cName, std::span<const ExprId> args);
  ExprId Const(const Constant& c);
  ExprId PrimOp(ExprId l, TextRef op, ExprId r);
  ExprId Operators(std::span<const ExprId> items);

  StmtId If(ExprId pred, std::span<const StmtId> t, std::span<const StmtId> f);
  StmtId While(ExprId wPred, std::span<const StmtId> wBody);
  StmtId Expr(ExprId e);
  StmtId StmtDecl(const Decl& d);
  StmtId Return(std::optional<ExprId> e);

  Func makeFunc(bool fStatic, TextRef fTyp, TextRef fName, std::span<const Param> ps,
                std::span<const StmtId> body);
  Galaxy makeGalaxy(std::span<const TextRef> includes, std::span<const TopDecl> globals,
                    std::span<const Func> funcs);

  // List appenders: copy a finished list into its side array and return its range.
  ListRef addExprList(std::span<const ExprId> items);
  ListRef addStmtList(std::span<const StmtId> items);
  ListRef addParamList(std::span<const Param> items);

  // Views of lists.
  std::span<const ExprId> exprList(ListRef r) const { return {exprItems.data() + r.first, r.count}; }
  std::span<const StmtId> stmtList(ListRef r) const { return {stmtItems.data() + r.first, r.count}; }
  std::span<const Param> paramList(ListRef r) const { return {params.data() + r.first, r.count}; }
  std::span<const TextRef> includes(const Galaxy& g) const { return {includeItems.data() + g.includes.first, g.includes.count}; }
  std::span<const TopDecl> globals(const Galaxy& g) const { return {globalItems.data() + g.globals.first, g.globals.count}; }
  std::span<const Func> funcs(const Galaxy& g) const { return {funcItems.data() + g.funcs.first, g.funcs.count}; }

  const ExprNode& expr(ExprId e) const { return exprs[static_cast<std::uint32_t>(e)]; }
  // The constant of a Const expression.
  Constant constant(ExprId e) const { return nodeConstant(expr(e)); }
  const StmtNode& stmt(StmtId s) const { return stmts[static_cast<std::uint32_t>(s)]; }
};

// The partial accessors of variant alternatives. Applied to another alternative they throw
// RecordSelectorError with the text "No match in record selector AbsSyn." and the field's name.
struct RecordSelectorError : std::logic_error {
  using std::logic_error::logic_error;
};
ExprId pred(const Ast& a, StmtId s);
std::span<const StmtId> true_(const Ast& a, StmtId s);
std::span<const StmtId> false_(const Ast& a, StmtId s);
ExprId wPred(const Ast& a, StmtId s);
std::span<const StmtId> wBody(const Ast& a, StmtId s);
TextRef cName(const Ast& a, ExprId e);
std::span<const ExprId> args(const Ast& a, ExprId e);

// Structural equality of two values of one tree type, each resolved in its own arena (the two
// arenas may be the same). Compares with an explicit stack, so any depth is fine.
bool equal(const Ast& a, ExprId x, const Ast& b, ExprId y);
bool equal(const Ast& a, StmtId x, const Ast& b, StmtId y);
bool equal(const Ast& a, const Decl& x, const Ast& b, const Decl& y);
bool equal(const Ast& a, const Param& x, const Ast& b, const Param& y);
bool equal(const Ast& a, const TopDecl& x, const Ast& b, const TopDecl& y);
bool equal(const Ast& a, const Func& x, const Ast& b, const Func& y);
bool equal(const Ast& a, const Galaxy& x, const Ast& b, const Galaxy& y);

}  // namespace corvane
