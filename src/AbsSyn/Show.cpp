/*
 * Writes syntax tree values as one line of debug text by mutual recursion over the node kinds.
 * Each public `showsPrec` overload appends its own labels and hands nested values to the overload
 * for their type, either directly or through the `list` and `optional` helpers. The precedence
 * passed down decides whether a nested form gets parentheses. `show` and `showList` are thin
 * entries over the same overloads. Nodes refer to one another by index, so the Ast that owns them
 * is passed through every call.
 */
#include "AbsSyn/Show.h"

#include <string_view>

#include "AbsSyn/TextForm.h"

namespace corvane {

namespace {

// Acts both as the threshold for parentheses and as the value passed for constructor arguments.
// Record fields and list elements pass 0 instead, since "{", "," and "]" already delimit them.
constexpr int kArgPrec = 11;

// Writes "(" on construction and ")" on destruction when the precedence calls for it.
class Enclosed {
 public:
  // The decision is stored because the destructor needs the same answer: at 0 nothing is written,
  // at 11 both parentheses are.
  Enclosed(std::string& out, int prec) : out_(out), on_(prec >= kArgPrec) {
    if (on_) out_.push_back('(');
  }
  // Runs on each way out of the enclosing scope, so the early returns in the `switch` statements
  // below still close the parenthesis. The guard has to be a named local; an unnamed temporary
  // would write ")" before the content.
  ~Enclosed() {
    if (on_) out_.push_back(')');
  }
  // A copy would write a second ")" when destroyed.
  Enclosed(const Enclosed&) = delete;
  Enclosed& operator=(const Enclosed&) = delete;

 private:
  std::string& out_;
  bool on_;
};

void text(std::string& out, const Ast& a, TextRef t) { showQuoted(out, a.view(t)); }
void truth(std::string& out, bool b) { out.append(b ? "True" : "False"); }

// The element type selects the `showsPrec` overload. An empty span gives "[]".
template <class T>
void list(std::string& out, const Ast& a, std::span<const T> xs) {
  out.push_back('[');
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i != 0) out.push_back(',');
    showsPrec(out, 0, a, xs[i]);
  }
  out.push_back(']');
}

// Separate from `list` because a TextRef is written quoted through `text` and has no `showsPrec`
// overload.
void textList(std::string& out, const Ast& a, std::span<const TextRef> xs) {
  out.push_back('[');
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i != 0) out.push_back(',');
    text(out, a, xs[i]);
  }
  out.push_back(']');
}

// An optional expression: "Nothing", or "Just " and the expression as an argument.
void optional(std::string& out, int prec, const Ast& a, std::uint32_t e) {
  // Tested before the guard is created, so "Nothing" stays without parentheses even at precedence
  // 11.
  if (e == kNoExpr) {
    out.append("Nothing");
    return;
  }
  Enclosed en(out, prec);
  out.append("Just ");
  showsPrec(out, kArgPrec, a, ExprId{e});
}

// The guard inside `showsPrec` is gone by the time the call returns, so the string already holds
// any closing text.
template <class T>
std::string showOne(const Ast& a, const T& x) {
  std::string s;
  showsPrec(s, 0, a, x);
  return s;
}

}  // namespace

void showsPrec(std::string& out, int prec, const Ast& a, const Galaxy& g) {
  Enclosed en(out, prec);
  out.append("Galaxy {includes = ");
  textList(out, a, a.includes(g));
  out.append(", globals = ");
  list(out, a, a.globals(g));
  out.append(", funcs = ");
  list(out, a, a.funcs(g));
  out.push_back('}');
}

void showsPrec(std::string& out, int prec, const Ast& a, const TopDecl& t) {
  Enclosed en(out, prec);
  out.append("TopDecl {static = ");
  truth(out, t.static_);
  out.append(", const = ");
  truth(out, t.const_);
  out.append(", decl = ");
  showsPrec(out, 0, a, t.decl);
  out.push_back('}');
}

void showsPrec(std::string& out, int prec, const Ast& a, const Func& f) {
  Enclosed en(out, prec);
  out.append("Func {fStatic = ");
  truth(out, f.fStatic);
  out.append(", fTyp = ");
  text(out, a, f.fTyp);
  out.append(", fName = ");
  text(out, a, f.fName);
  out.append(", params = ");
  list(out, a, a.paramList(f.params));
  out.append(", fBody = ");
  list(out, a, a.stmtList(f.fBody));
  out.push_back('}');
}

void showsPrec(std::string& out, int prec, const Ast& a, const Param& p) {
  Enclosed en(out, prec);
  out.append("Param {pTyp = ");
  text(out, a, p.pTyp);
  out.append(", pName = ");
  text(out, a, p.pName);
  out.push_back('}');
}

void showsPrec(std::string& out, int prec, const Ast& a, StmtId s) {
  const StmtNode& n = a.stmt(s);
  Enclosed en(out, prec);
  switch (n.kind) {
    case StmtKind::If:
      out.append("If {pred = ");
      showsPrec(out, 0, a, ExprId{n.expr});
      out.append(", true = ");
      list(out, a, a.stmtList(n.body));
      out.append(", false = ");
      list(out, a, a.stmtList(n.other));
      out.push_back('}');
      return;
    case StmtKind::While:
      out.append("While {wPred = ");
      showsPrec(out, 0, a, ExprId{n.expr});
      out.append(", wBody = ");
      list(out, a, a.stmtList(n.body));
      out.push_back('}');
      return;
    case StmtKind::Expr:
      out.append("Expr ");
      showsPrec(out, kArgPrec, a, ExprId{n.expr});
      return;
    // Here `expr` is an index into `a.decls`, not an expression. The record is an argument, hence
    // "StmtDecl (Decl {...})".
    case StmtKind::StmtDecl:
      out.append("StmtDecl ");
      showsPrec(out, kArgPrec, a, a.decls[n.expr]);
      return;
    case StmtKind::Return:
      out.append("Return ");
      // Passing 11 gives "Return Nothing" without a value, but "Return (Just (Const 5))" with one.
      optional(out, kArgPrec, a, n.expr);
      return;
  }
}

void showsPrec(std::string& out, int prec, const Ast& a, const Decl& d) {
  Enclosed en(out, prec);
  out.append("Decl {dSTyp = ");
  text(out, a, d.dSTyp);
  out.append(", dName = ");
  text(out, a, d.dName);
  out.append(", dLength = ");
  showInt(out, d.dLength);
  out.append(", mbInitial = ");
  // As a record field the value is shown at 0, so "Just" itself has no parentheses while its
  // argument does.
  optional(out, 0, a, d.initial);
  out.push_back('}');
}

void showsPrec(std::string& out, int prec, const Ast& a, ExprId e) {
  const ExprNode& n = a.expr(e);
  Enclosed en(out, prec);
  switch (n.kind) {
    case ExprKind::Id:
      out.append("Id ");
      text(out, a, n.text);
      return;
    case ExprKind::Call:
      out.append("Call {cName = ");
      text(out, a, n.text);
      out.append(", args = ");
      // For this kind, `left` and `right` together form the list reference of the arguments rather
      // than two operands.
      list(out, a, a.exprList(ListRef{n.left, n.right}));
      out.push_back('}');
      return;
    case ExprKind::Const:
      out.append("Const ");
      // The constant's text ignores precedence, so a negative number gets no parentheses of its
      // own; in "(Const -1)" they come from the guard above.
      showConstant(out, a.text, nodeConstant(n));
      return;
    case ExprKind::PrimOp:
      out.append("PrimOp ");
      // Both operands are arguments, so nested operations keep their grouping visible: PrimOp
      // (PrimOp (Id "a") "+" (Id "b")) "*" (Id "c").
      showsPrec(out, kArgPrec, a, ExprId{n.left});
      out.push_back(' ');
      text(out, a, n.text);
      out.push_back(' ');
      showsPrec(out, kArgPrec, a, ExprId{n.right});
      return;
    case ExprKind::Operators:
      out.append("Operators ");
      // The brackets already delimit the single argument, so its elements are shown at 0, without
      // parentheses.
      list(out, a, a.exprList(ListRef{n.left, n.right}));
      return;
  }
}

std::string show(const Ast& a, const Galaxy& g) { return showOne(a, g); }
std::string show(const Ast& a, const TopDecl& t) { return showOne(a, t); }
std::string show(const Ast& a, const Func& f) { return showOne(a, f); }
std::string show(const Ast& a, const Param& p) { return showOne(a, p); }
std::string show(const Ast& a, StmtId s) { return showOne(a, s); }
std::string show(const Ast& a, const Decl& d) { return showOne(a, d); }
std::string show(const Ast& a, ExprId e) { return showOne(a, e); }

void showList(std::string& out, const Ast& a, std::span<const Galaxy> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const TopDecl> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const Func> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const Param> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const StmtId> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const Decl> xs) { list(out, a, xs); }
void showList(std::string& out, const Ast& a, std::span<const ExprId> xs) { list(out, a, xs); }

}  // namespace corvane
