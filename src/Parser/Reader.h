#pragma once
// The reader: the productions of the grammar (Grammar.h) transcribed by hand for speed. It reads
// top-level entries token by token, deciding by the next tokens which alternative applies instead
// of trying alternatives in turn, and gives for every entry it reads exactly the outcome and the
// tree that the grammar gives: the same backtracking points (the call inside a simple expression,
// the operator chain, the expression statement, the global declaration), the same remembered
// expressions, the same nesting levels. It keeps no messages.
//
// It stops at the first entry that it does not read; the grammar then takes that entry (and makes
// the report if it fails). Tests hold the reader and the grammar equal on generated inputs.

#include "Parser/Grammar.h"

namespace corvane {

// Reads top-level entries from `s` on into the context's lists, as parseTopEntry would one after
// the other, and gives the position of the first entry it did not read (the end of the tokens
// when it read them all).
TokPos readEntries(GalaxyParseFast& c, TokPos s);

// The reader's forms of parseExpr, parseStmt and parseTopEntry at one token, with the outcomes
// (success, consumption, position, value) of those productions.
TokReply<GalaxyParseFast, ExprId> readExpr(GalaxyParseFast& c, TokPos s);
TokReply<GalaxyParseFast, StmtId> readStmt(GalaxyParseFast& c, TokPos s);
TokReply<GalaxyParseFast, TopEntry> readTopEntry(GalaxyParseFast& c, TokPos s);

}  // namespace corvane
