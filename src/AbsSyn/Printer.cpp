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

// One printing run over one tree. The fixed one-line documents are made on first use and then
// shared, so a program of n statements costs a few nodes per statement and no text copies beyond
// the decimal forms of numbers.
class Printer {
 public:
  Printer(DocBuilder& b, const Ast& a) : b_(b), a_(a) {}

  Doc expr(ExprId e);
  Doc decl(const Decl& d);
  Doc topDecl(const TopDecl& t);
  Doc param(const Param& p) { return b_.besideSpaced(ref(p.pTyp), ref(p.pName)); }
  Doc stmt(StmtId s);
  Doc func(const Func& f);
  Doc galaxy(const Galaxy& g);

 private:
  enum Fixed { kComma, kSemi, kAssign, kStatic, kConst, kOpenBrace, kCloseBrace, kIf, kElse, kWhile,
               kReturn, kQuote, kInclude, kEmptyLine, kTrue, kFalse, kFixedCount };

  Doc fixed(Fixed f) {
    static constexpr std::string_view kTexts[kFixedCount] = {
        ",", ";", " = ", "static ", "const ", "{", "}", "if", "else", "while",
        "return", "\"", "include ", "", "true", "false"};
    if (b_.isEmpty(fixed_[f])) fixed_[f] = b_.textRef(kTexts[f]);
    return fixed_[f];
  }
  Doc ref(TextRef t) { return b_.textRef(a_.view(t)); }

  Doc constant(const Constant& c);
  Doc operators(const ExprNode& n);
  Doc parenthesizedOperators(ExprId e);
  Doc condition(ExprId e);
  Doc body(ListRef list);
  bool leadsWithNegative(ExprId e) const;
  Doc blankIfNegative(ExprId e, Doc d) {
    return leadsWithNegative(e) ? b_.besideSpaced(b_.empty(), d) : d;
  }

  DocBuilder& b_;
  const Ast& a_;
  Doc fixed_[kFixedCount] = {};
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
        const Constant& c = a_.constants[n.left];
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

Doc Printer::constant(const Constant& c) {
  switch (c.kind) {
    case Constant::Kind::Bool:
      return fixed(c.u.b ? kTrue : kFalse);
    case Constant::Kind::Int:
      scratch_.clear();
      showInt(scratch_, c.u.i);
      return b_.text(scratch_);
    case Constant::Kind::String:
      return b_.beside(fixed(kQuote), ref(c.u.s), fixed(kQuote));
    case Constant::Kind::Fixed:
      scratch_.clear();
      showDoublePositional(scratch_, c.u.x);
      return b_.text(scratch_);
  }
  return b_.empty();
}

// The items with one blank between neighbours; an item that is itself an operator list goes in
// parentheses, so that it reads back as one operand.
Doc Printer::operators(const ExprNode& n) {
  Doc out = b_.empty();
  for (std::uint32_t i = 0; i < n.right; ++i) {
    ExprId item = a_.exprItems[n.left + i];
    Doc d = a_.expr(item).kind == ExprKind::Operators ? parenthesizedOperators(item) : expr(item);
    out = i == 0 ? d : b_.besideSpaced(out, d);
  }
  return out;
}

Doc Printer::parenthesizedOperators(ExprId e) {
  return b_.parenthesized(blankIfNegative(e, operators(a_.expr(e))));
}

Doc Printer::expr(ExprId e) {
  const ExprNode& n = a_.expr(e);
  switch (n.kind) {
    case ExprKind::Id:
      return ref(n.text);
    case ExprKind::Call: {
      Doc args = b_.empty();
      for (std::uint32_t i = 0; i < n.right; ++i) {
        ExprId arg = a_.exprItems[n.left + i];
        Doc d = blankIfNegative(arg, expr(arg));
        args = i == 0 ? d : b_.beside(args, fixed(kComma), d);
      }
      return b_.beside(ref(n.text), b_.parenthesized(args));
    }
    case ExprKind::Const:
      return constant(a_.constants[n.left]);
    case ExprKind::PrimOp: {
      // A chain of PrimOps down the left operands is walked in a loop, whatever its length.
      std::size_t base = spine_.size();
      ExprId left = e;
      while (a_.expr(left).kind == ExprKind::PrimOp) {
        spine_.push_back(left);
        left = ExprId{a_.expr(left).left};
      }
      Doc out = expr(left);
      while (spine_.size() > base) {
        const ExprNode& op = a_.expr(spine_.back());
        spine_.pop_back();
        out = b_.besideSpaced(out, b_.besideSpaced(ref(op.text), expr(ExprId{op.right})));
      }
      return out;
    }
    case ExprKind::Operators:
      return operators(n);
  }
  return b_.empty();
}

Doc Printer::decl(const Decl& d) {
  Doc type = ref(d.dSTyp);
  if (d.dLength > 0) {
    scratch_.assign(1, '[');
    showInt(scratch_, d.dLength);
    scratch_.push_back(']');
    type = b_.beside(type, b_.text(scratch_));
  }
  Doc initial = d.initial == kNoExpr ? b_.empty() : b_.beside(fixed(kAssign), expr(ExprId{d.initial}));
  return b_.beside(b_.besideSpaced(type, ref(d.dName)), initial, fixed(kSemi));
}

Doc Printer::topDecl(const TopDecl& t) {
  return b_.beside(t.static_ ? fixed(kStatic) : b_.empty(), t.const_ ? fixed(kConst) : b_.empty(),
                   decl(t.decl));
}

// "(", the condition, ")", with a blank before a leading negative number.
Doc Printer::condition(ExprId e) { return b_.parenthesized(blankIfNegative(e, expr(e))); }

Doc Printer::body(ListRef list) {
  Doc items = b_.empty();
  for (StmtId s : a_.stmtList(list)) items = b_.above(items, stmt(s));
  return b_.above(fixed(kOpenBrace), b_.above(b_.indent(2, items), fixed(kCloseBrace)));
}

Doc Printer::stmt(StmtId s) {
  const StmtNode& n = a_.stmt(s);
  switch (n.kind) {
    case StmtKind::If: {
      Doc head = b_.besideSpaced(fixed(kIf), condition(ExprId{n.expr}));
      return b_.above(head, b_.above(body(n.body), b_.above(fixed(kElse), body(n.other))));
    }
    case StmtKind::While:
      return b_.above(b_.besideSpaced(fixed(kWhile), condition(ExprId{n.expr})), body(n.body));
    case StmtKind::Expr:
      return b_.beside(expr(ExprId{n.expr}), fixed(kSemi));
    case StmtKind::StmtDecl:
      return decl(a_.decls[n.expr]);
    case StmtKind::Return: {
      Doc value = n.expr == kNoExpr ? b_.empty() : expr(ExprId{n.expr});
      return b_.besideSpaced(fixed(kReturn), b_.beside(value, fixed(kSemi)));
    }
  }
  return b_.empty();
}

Doc Printer::func(const Func& f) {
  Doc params = b_.empty();
  bool first = true;
  for (const Param& p : a_.paramList(f.params)) {
    params = first ? param(p) : b_.beside(params, fixed(kComma), param(p));
    first = false;
  }
  Doc head = b_.besideSpaced(ref(f.fTyp), b_.besideSpaced(ref(f.fName), b_.parenthesized(params)));
  return b_.above(b_.beside(f.fStatic ? fixed(kStatic) : b_.empty(), head), body(f.fBody));
}

Doc Printer::galaxy(const Galaxy& g) {
  // About two nodes per expression or list item and four per statement; room that stays unused
  // costs address space only.
  b_.reserve(b_.nodeCount() + 2 * (a_.exprs.size() + a_.exprItems.size()) + 4 * a_.stmts.size() +
             4 * (a_.globalItems.size() + a_.includeItems.size()) + 8 * a_.funcItems.size() + 64);
  Doc out = vlist(b_, {comment(b_, "This file was generated by the Corvane galaxy precompiler."),
                       comment(b_, "The input .galaxy file has been transformed."),
                       comment(b_, "Block comments have been removed."),
                       comment(b_, "Original formatting has changed."),
                       comment(b_, ""),
                       b_.beside(comment(b_, "Author: Tobrandt, email: "), b_.textRef(kAuthorEmail)),
                       fixed(kEmptyLine), heading(b_, "Includes")});
  for (TextRef name : a_.includes(g))
    out = b_.above(out, b_.beside(b_.beside(fixed(kInclude), fixed(kQuote), ref(name)), fixed(kQuote)));
  out = b_.above(out, b_.above(fixed(kEmptyLine), heading(b_, "Globals")));
  for (const TopDecl& t : a_.globals(g)) out = b_.above(out, topDecl(t));
  out = b_.above(out, b_.above(fixed(kEmptyLine), heading(b_, "Functions")));
  bool first = true;
  for (const Func& f : a_.funcs(g)) {
    out = b_.above(out, first ? func(f) : b_.above(fixed(kEmptyLine), func(f)));
    first = false;
  }
  return out;
}

}  // namespace

Doc pp(DocBuilder& b, const Ast& a, const Param& p) { return Printer(b, a).param(p); }
Doc pp(DocBuilder& b, const Ast& a, ExprId e) { return Printer(b, a).expr(e); }
Doc pp(DocBuilder& b, const Ast& a, const Decl& d) { return Printer(b, a).decl(d); }
Doc pp(DocBuilder& b, const Ast& a, const TopDecl& t) { return Printer(b, a).topDecl(t); }
Doc pp(DocBuilder& b, const Ast& a, StmtId s) { return Printer(b, a).stmt(s); }
Doc pp(DocBuilder& b, const Ast& a, const Func& f) { return Printer(b, a).func(f); }
Doc pp(DocBuilder& b, const Ast& a, const Galaxy& g) { return Printer(b, a).galaxy(g); }

Doc ppStatic(DocBuilder& b, bool isStatic) { return isStatic ? b.textRef("static ") : b.empty(); }
Doc ppConst(DocBuilder& b, bool isConst) { return isConst ? b.textRef("const ") : b.empty(); }

Doc comment(DocBuilder& b, std::string_view s) { return b.beside(b.textRef("// "), b.text(s)); }

Doc heading(DocBuilder& b, std::string_view title) {
  Doc rule = b.textRef(kRule);
  return vlist(b, {rule, comment(b, title), rule, b.textRef("")});
}

}  // namespace corvane
