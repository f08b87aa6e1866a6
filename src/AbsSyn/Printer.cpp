#include "AbsSyn/Printer.h"

#include <cmath>
#include <string>
#include <vector>

#include "AbsSyn/TextForm.h"

namespace corvane {

namespace {

constexpr std::string_view kRule =
    "// ---------------------------------------------------------------------------";
static_assert(kRule.size() == 3 + 75);

// One printing run over one tree. Every line of the output is known as it comes: a statement's
// head, a declaration, a brace. So the printer writes the characters of each line straight into
// the builder's line store, with the line's indentation, and the whole program becomes a few
// nodes however large it is. Expressions and declarations are written into the open line.
class Printer {
 public:
  Printer(DocBuilder& b, const Ast& a) : b_(b), a_(a) {}

  void expr(ExprId e);
  void decl(const Decl& d);
  void topDecl(const TopDecl& t);
  void param(const Param& p) {
    text(p.pTyp);
    b_.put(' ');
    text(p.pName);
  }
  // A statement and a function as whole lines, the statement's first line after `blanks` blanks.
  void stmt(StmtId s, std::uint32_t blanks);
  void func(const Func& f);
  void galaxy(const Galaxy& g);

 private:
  void text(TextRef t) { b_.put(a_.view(t)); }
  void line(std::uint32_t blanks, std::string_view s) {
    b_.openLine(blanks);
    b_.put(s);
    b_.closeLine();
  }
  void constant(const Constant& c);
  void operators(const ExprNode& n);
  void parenthesizedOperators(ExprId e);
  void condition(ExprId e);
  void body(ListRef list, std::uint32_t blanks);
  bool leadsWithNegative(ExprId e) const;
  void blankIfNegative(ExprId e) {
    if (leadsWithNegative(e)) b_.put(' ');
  }

  DocBuilder& b_;
  const Ast& a_;
  std::string scratch_;
  std::vector<ExprId> spine_;  // left operands of nested PrimOps, shared by all levels as a stack
};

// Whether the printed expression begins with a negative number, which may then not stand right
// after "(" or ",": the lexer reads a minus as part of a number only after a blank.
bool Printer::leadsWithNegative(ExprId e) const {
  for (;;) {
    const ExprNode& n = a_.expr(e);
    switch (n.kind) {
      case ExprKind::Const: {
        const Constant c = nodeConstant(n);
        if (c.kind == Constant::Kind::Int) return c.u.i < 0;
        if (c.kind == Constant::Kind::Fixed) return !std::isnan(c.u.x) && std::signbit(c.u.x);
        return false;
      }
      case ExprKind::PrimOp:
        e = ExprId{n.left};
        continue;
      case ExprKind::Operators: {
        if (n.right == 0) return false;
        ExprId first = a_.exprItems[n.left];
        if (a_.expr(first).kind == ExprKind::Operators) return false;  // printed after "("
        e = first;
        continue;
      }
      case ExprKind::Id:
      case ExprKind::Call:
        return false;
    }
    return false;
  }
}

void Printer::constant(const Constant& c) {
  switch (c.kind) {
    case Constant::Kind::Bool:
      b_.put(c.u.b ? std::string_view("true") : std::string_view("false"));
      return;
    case Constant::Kind::Int:
      scratch_.clear();
      showInt(scratch_, c.u.i);
      b_.put(scratch_);
      return;
    case Constant::Kind::String:
      b_.put('"');
      text(c.u.s);
      b_.put('"');
      return;
    case Constant::Kind::Fixed:
      scratch_.clear();
      showFixedLiteral(scratch_, c.u.x);
      b_.put(scratch_);
      return;
  }
}

// The items with one blank between neighbours; an item that is itself an operator list goes in
// parentheses, so that it reads back as one operand. So does a call of the function "!": inside an
// operator list "!(" is read as the negation of a parenthesised expression.
void Printer::operators(const ExprNode& n) {
  for (std::uint32_t i = 0; i < n.right; ++i) {
    ExprId item = a_.exprItems[n.left + i];
    if (i != 0) b_.put(' ');
    const ExprNode& in = a_.expr(item);
    if (in.kind == ExprKind::Operators) {
      parenthesizedOperators(item);
    } else if (in.kind == ExprKind::Call && a_.view(in.text) == "!") {
      b_.put('(');
      expr(item);
      b_.put(')');
    } else {
      expr(item);
    }
  }
}

void Printer::parenthesizedOperators(ExprId e) {
  b_.put('(');
  blankIfNegative(e);
  operators(a_.expr(e));
  b_.put(')');
}

void Printer::expr(ExprId e) {
  const ExprNode& n = a_.expr(e);
  switch (n.kind) {
    case ExprKind::Id:
      text(n.text);
      return;
    case ExprKind::Call: {
      text(n.text);
      b_.put('(');
      for (std::uint32_t i = 0; i < n.right; ++i) {
        ExprId arg = a_.exprItems[n.left + i];
        if (i != 0) b_.put(',');
        blankIfNegative(arg);
        expr(arg);
      }
      b_.put(')');
      return;
    }
    case ExprKind::Const:
      constant(nodeConstant(n));
      return;
    case ExprKind::PrimOp: {
      // A chain of PrimOps down the left operands is walked in a loop, whatever its length.
      std::size_t base = spine_.size();
      ExprId left = e;
      while (a_.expr(left).kind == ExprKind::PrimOp) {
        spine_.push_back(left);
        left = ExprId{a_.expr(left).left};
      }
      expr(left);
      while (spine_.size() > base) {
        const ExprNode& op = a_.expr(spine_.back());
        spine_.pop_back();
        b_.put(' ');
        text(op.text);
        b_.put(' ');
        expr(ExprId{op.right});
      }
      return;
    }
    case ExprKind::Operators:
      operators(n);
      return;
  }
}

void Printer::decl(const Decl& d) {
  text(d.dSTyp);
  if (d.dLength > 0) {
    scratch_.assign(1, '[');
    showInt(scratch_, d.dLength);
    scratch_.push_back(']');
    b_.put(scratch_);
  }
  b_.put(' ');
  text(d.dName);
  if (d.initial != kNoExpr) {
    b_.put(" = ");
    expr(ExprId{d.initial});
  }
  b_.put(';');
}

void Printer::topDecl(const TopDecl& t) {
  if (t.static_) b_.put("static ");
  if (t.const_) b_.put("const ");
  decl(t.decl);
}

// "(", the condition, ")", with a blank before a leading negative number.
void Printer::condition(ExprId e) {
  b_.put('(');
  blankIfNegative(e);
  expr(e);
  b_.put(')');
}

void Printer::body(ListRef list, std::uint32_t blanks) {
  line(blanks, "{");
  for (StmtId s : a_.stmtList(list)) stmt(s, blanks + 2);
  line(blanks, "}");
}

void Printer::stmt(StmtId s, std::uint32_t blanks) {
  const StmtNode& n = a_.stmt(s);
  switch (n.kind) {
    case StmtKind::If:
      b_.openLine(blanks);
      b_.put("if ");
      condition(ExprId{n.expr});
      b_.closeLine();
      body(n.body, blanks);
      line(blanks, "else");
      body(n.other, blanks);
      return;
    case StmtKind::While:
      b_.openLine(blanks);
      b_.put("while ");
      condition(ExprId{n.expr});
      b_.closeLine();
      body(n.body, blanks);
      return;
    case StmtKind::Expr:
      b_.openLine(blanks);
      expr(ExprId{n.expr});
      b_.put(';');
      b_.closeLine();
      return;
    case StmtKind::StmtDecl:
      b_.openLine(blanks);
      decl(a_.decls[n.expr]);
      b_.closeLine();
      return;
    case StmtKind::Return:
      b_.openLine(blanks);
      b_.put("return ");
      if (n.expr != kNoExpr) expr(ExprId{n.expr});
      b_.put(';');
      b_.closeLine();
      return;
  }
}

void Printer::func(const Func& f) {
  b_.openLine(0);
  if (f.fStatic) b_.put("static ");
  text(f.fTyp);
  b_.put(' ');
  text(f.fName);
  b_.put(" (");
  bool first = true;
  for (const Param& p : a_.paramList(f.params)) {
    if (!first) b_.put(',');
    param(p);
    first = false;
  }
  b_.put(')');
  b_.closeLine();
  body(f.fBody, 0);
}

void Printer::galaxy(const Galaxy& g) {
  line(0, "// This file was generated by the Corvane galaxy precompiler.");
  line(0, "// The input .galaxy file has been transformed.");
  line(0, "// Block comments have been removed.");
  line(0, "// Original formatting has changed.");
  line(0, "// ");
  b_.openLine(0);
  b_.put("// Author: Tobrandt, email: ");
  b_.put(kAuthorEmail);
  b_.closeLine();
  auto heading = [&](std::string_view title) {
    line(0, "");
    line(0, kRule);
    b_.openLine(0);
    b_.put("// ");
    b_.put(title);
    b_.closeLine();
    line(0, kRule);
    line(0, "");
  };
  heading("Includes");
  for (TextRef name : a_.includes(g)) {
    b_.openLine(0);
    b_.put("include \"");
    text(name);
    b_.put('"');
    b_.closeLine();
  }
  heading("Globals");
  for (const TopDecl& t : a_.globals(g)) {
    b_.openLine(0);
    topDecl(t);
    b_.closeLine();
  }
  heading("Functions");
  bool first = true;
  for (const Func& f : a_.funcs(g)) {
    if (!first) line(0, "");
    func(f);
    first = false;
  }
}

// The document of one line written by `write`.
template <class Write>
Doc oneLine(DocBuilder& b, Write write) {
  b.openLine(0);
  write();
  return b.takeLines();
}

}  // namespace

Doc pp(DocBuilder& b, const Ast& a, const Param& p) {
  return oneLine(b, [&] { Printer(b, a).param(p); });
}
Doc pp(DocBuilder& b, const Ast& a, ExprId e) {
  // An operator list of no items is the one expression without a line.
  const ExprNode& n = a.expr(e);
  if (n.kind == ExprKind::Operators && n.right == 0) return b.empty();
  return oneLine(b, [&] { Printer(b, a).expr(e); });
}
Doc pp(DocBuilder& b, const Ast& a, const Decl& d) {
  return oneLine(b, [&] { Printer(b, a).decl(d); });
}
Doc pp(DocBuilder& b, const Ast& a, const TopDecl& t) {
  return oneLine(b, [&] { Printer(b, a).topDecl(t); });
}
Doc pp(DocBuilder& b, const Ast& a, StmtId s) {
  Printer(b, a).stmt(s, 0);
  return b.takeLines();
}
Doc pp(DocBuilder& b, const Ast& a, const Func& f) {
  Printer(b, a).func(f);
  return b.takeLines();
}
Doc pp(DocBuilder& b, const Ast& a, const Galaxy& g) {
  Printer(b, a).galaxy(g);
  return b.takeLines();
}

Doc ppStatic(DocBuilder& b, bool isStatic) { return isStatic ? b.textRef("static ") : b.empty(); }
Doc ppConst(DocBuilder& b, bool isConst) { return isConst ? b.textRef("const ") : b.empty(); }

Doc comment(DocBuilder& b, std::string_view s) { return b.beside(b.textRef("// "), b.text(s)); }

Doc heading(DocBuilder& b, std::string_view title) {
  Doc rule = b.textRef(kRule);
  return vlist(b, {rule, comment(b, title), rule, b.textRef("")});
}

}  // namespace corvane
