#pragma once
// The debug text form of the syntax tree: one line that spells a value out completely, naming
// every alternative and every record field, e.g.
//   PrimOp (Id "a") "+" (Const -1)
//   Decl {dSTyp = "int", dName = "x", dLength = 0, mbInitial = Just (Const 5)}
// Record alternatives show their fields by name inside "{" and "}"; the other alternatives show
// their name followed by each argument at precedence 11. At precedence 11 or more a whole form is
// enclosed in parentheses. Texts are quoted and escaped, constants take their own text form.
//
// Every function appends to `out`, so a nested value is written once, in place. The form recurses
// once per level of nesting (the tree's depth is bounded by the front end and the run has a large
// stack); lists are walked in loops.

#include <span>
#include <string>

#include "AbsSyn/AbsSyn.h"

namespace corvane {

void showsPrec(std::string& out, int prec, const Ast& a, const Galaxy& g);
void showsPrec(std::string& out, int prec, const Ast& a, const TopDecl& t);
void showsPrec(std::string& out, int prec, const Ast& a, const Func& f);
void showsPrec(std::string& out, int prec, const Ast& a, const Param& p);
void showsPrec(std::string& out, int prec, const Ast& a, StmtId s);
void showsPrec(std::string& out, int prec, const Ast& a, const Decl& d);
void showsPrec(std::string& out, int prec, const Ast& a, ExprId e);

// showsPrec at precedence 0, into a new string.
std::string show(const Ast& a, const Galaxy& g);
std::string show(const Ast& a, const TopDecl& t);
std::string show(const Ast& a, const Func& f);
std::string show(const Ast& a, const Param& p);
std::string show(const Ast& a, StmtId s);
std::string show(const Ast& a, const Decl& d);
std::string show(const Ast& a, ExprId e);

// "[", the elements at precedence 0 separated by ",", "]".
void showList(std::string& out, const Ast& a, std::span<const Galaxy> xs);
void showList(std::string& out, const Ast& a, std::span<const TopDecl> xs);
void showList(std::string& out, const Ast& a, std::span<const Func> xs);
void showList(std::string& out, const Ast& a, std::span<const Param> xs);
void showList(std::string& out, const Ast& a, std::span<const StmtId> xs);
void showList(std::string& out, const Ast& a, std::span<const Decl> xs);
void showList(std::string& out, const Ast& a, std::span<const ExprId> xs);

}  // namespace corvane
