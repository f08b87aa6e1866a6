#pragma once
// The printer: turns a syntax tree into the layout document of the canonical galaxy text, behind a
// generated header comment, in the three sections "Includes", "Globals" and "Functions".

#include "AbsSyn/AbsSyn.h"
#include "Layout/Doc.h"

namespace corvane {

// The whole program's document; the driver renders it at page width 120.
Doc pp(DocBuilder& b, const Ast& a, const Galaxy& g);

}  // namespace corvane
