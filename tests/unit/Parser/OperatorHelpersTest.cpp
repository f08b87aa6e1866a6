#include "Parser/ParserTestSupport.h"

namespace corvane::test {
namespace {

const ExprParser kId = [](GalaxyParse& c, TokPos s) { return parseId(c, s); };
// Constants as operands, so that operator texts are never read as operands.
const ExprParser kConst = map(parseConstant, [](GalaxyParse& c, const Constant& k) { return c.ast.Const(k); });

const BinaryOperator kMixed[] = {{"=", false}, {"+", true}};

// The helpers take type-erased parsers over the context with messages.
void expectHelper(const ExprParser& p, const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    TokenList list = lexed(k.input);
    EXPECT_EQ(outcome<GalaxyParse>(list, p), k.expected) << "input: " << k.input;
  }
}

TEST(OperatorHelpers, BuildPrimOpsLevelByLevel) {
  // No levels: the operand parser itself.
  expectHelper(useOpsList({}, kId), {{"a b", "Id \"a\" | b"}, {";", "eerr \"t\" (line 1, column 1):\nunexpected ;"}});
  // A left-associative chain goes on while operands are followed by operators; the operator read
  // right after the first operand is not part of the result.
  const ExprParser additive = useOps(binaryOperators[1], kConst);
  expectHelper(additive, {
      {"1 + 2 + ;", "PrimOp (Const 1) \"+\" (Const 2) | ;"},
      {"1 - 2 + 3 - ;", "PrimOp (PrimOp (Const 1) \"+\" (Const 2)) \"-\" (Const 3) | ;"},
      {"1 + ;", "Const 1 | ;"},
      {"x", "eerr \"t\" (line 1, column 1):\nunexpected x"},
      {"1 2", "cerr \"t\" (line 1, column 3):\nunexpected 2"},
  });
  // A right-associative operator takes the rest of the level as its right operand.
  expectHelper(useOps(kMixed, kConst), {{"1 = 2 + ;", "PrimOp (Const 1) \"=\" (Const 2) | ;"},
                                     {"1 = 2 = 3 + ;", "PrimOp (Const 1) \"=\" (PrimOp (Const 2) \"=\" (Const 3)) | ;"}});
  // The first level is the outermost.
  const OperatorLevel levels[] = {binaryOperators[1], binaryOperators[0]};
  expectHelper(useOpsList(levels, kConst), {{"1 * ;", "cerr \"t\" (line 1, column 5):\nunexpected ;"},
                                         {"1 * 2 * + ;", "PrimOp (Const 1) \"*\" (Const 2) | ;"}});
}

TEST(OperatorHelpers, FailAfterTheIdentifierWithTheirTexts) {
  expectHelper(useOps(binaryOperators[0], kConst),
            {{"1 x 2", "cerr \"t\" (line 1, column 5):\nidentifier was not an operator"},
             {"1 x", "cerr \"t\" (line 1, column 3):\nidentifier was not an operator"}});
  expectHelper(operatorsLeft(binaryOperators[6], kConst, ExprId{0}),
            {{"1 = 2", "cerr \"t\" (line 1, column 5):\ncannot combine left and right associative operators"}});
  expectHelper(useOps(kMixed, kConst),
            {{"1 + 2 = 3", "cerr \"t\" (line 1, column 9):\ncannot combine left and right associative operators"}});
}

}  // namespace
}  // namespace corvane::test
