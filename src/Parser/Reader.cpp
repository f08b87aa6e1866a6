#include "Parser/Reader.h"

#include "Parser/TokenPages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace corvane {
namespace {

// An outcome as the productions give it without messages (see Reply), with both flags in one
// word: a result of a few words then travels in registers.
template <class V>
struct Got {
  V value{};
  TokPos next = 0;
  std::uint32_t flags = 0;  // kOk | kConsumed
  static constexpr std::uint32_t kOk = 1, kConsumed = 2;

  bool ok() const { return (flags & kOk) != 0; }
  bool consumed() const { return (flags & kConsumed) != 0; }

  TokReply<GalaxyParseFast, V> reply() const {
    return ok() ? success(consumed(), value, next, NoErr<TokPos>{}) : failure<V>(consumed(), NoErr<TokPos>{});
  }
};

template <class V>
Got<V> ok(V v, TokPos next) {
  return {std::move(v), next, Got<V>::kOk | Got<V>::kConsumed};
}
template <class V>
Got<V> fail(bool consumed) {
  return {V{}, 0, consumed ? Got<V>::kConsumed : 0u};
}

// One more level of nesting for as long as it lives.
class Level {
 public:
  explicit Level(GalaxyParseFast& c) : c_(c) { c_.enterNesting(); }
  ~Level() { --c_.depth; }
  Level(const Level&) = delete;
  Level& operator=(const Level&) = delete;

 private:
  GalaxyParseFast& c_;
};

class Reader {
 public:
  explicit Reader(GalaxyParseFast& c)
      : c_(c),
        t_(c.input.items),
        n_(c.input.count),
        chars_(reinterpret_cast<const unsigned char*>(c.ast.text.bytes().data())),
        // Every list item on the scratch stands for tokens of its own, read in order: the live
        // items never outnumber the tokens, so the scratch never needs to grow. Its pages are
        // touched only as deep as lists nest.
        scratch_(new ExprId[std::size_t{n_} + 8]),
        sp_(scratch_.get()),
        items_(new ExprId[kBuffered + 4]),
        itemBase_(static_cast<std::uint32_t>(c.ast.exprItems.size())) {
  }

  // parseTopEntry.
  Got<TopEntry> entry(TokPos s) {
    sp_ = scratch_.get();
    stmtStart_ = s;
    if (word(s, "include")) {
      if (kind(s + 1, TokenKind::TConst) && t_[s + 1].sub == static_cast<std::uint8_t>(Constant::Kind::String)) {
        TopEntry e;
        e.kind = TopEntry::Kind::Include;
        e.include = t_[s + 1].u.text;
        return ok(e, s + 2);
      }
      return fail<TopEntry>(true);
    }
    // attempt of the global declaration, else the function.
    Got<TopEntry> g = global(s);
    if (g.ok()) return g;
    return func(s);
  }

  Got<ExprId> expression(TokPos s) {
    stmtStart_ = s;
    return exprValue(s);
  }
  Got<StmtId> statement(TokPos s) {
    stmtStart_ = s;
    return stmt(s);
  }

 private:
  GalaxyParseFast& c_;
  const PosToken* t_;
  std::uint32_t n_;
  const unsigned char* chars_;  // the source text, which identifiers refer to
  // The items of the lists in progress (operator lists, arguments), innermost last; sp_ is the top.
  std::unique_ptr<ExprId[]> scratch_;
  ExprId* sp_;
  // Where the statement or entry being read began, and where the remembered outcomes were last
  // started afresh (see exprRemembered); no token is at kNoToken.
  static constexpr TokPos kNoToken = std::numeric_limits<TokPos>::max();
  TokPos stmtStart_ = 0;
  TokPos memoFor_ = kNoToken;
  // The one Id node of each operator text, made at its first use (see opId).
  std::array<std::uint32_t, 256> operatorIds_ = [] {
    std::array<std::uint32_t, 256> a{};
    a.fill(kNoExpr);
    return a;
  }();

  bool kind(TokPos i, TokenKind k) const { return i < n_ && t_[i].kind == k; }
  bool opening(TokPos i, TokenKind k) const { return kind(i, k) && t_[i].sub != 0; }
  bool closing(TokPos i, TokenKind k) const { return kind(i, k) && t_[i].sub == 0; }
  // Whether token i is the identifier w (a keyword, short: compared character by character).
  template <std::size_t N>
  bool word(TokPos i, const char (&w)[N]) const {
    if (!kind(i, TokenKind::TId) || t_[i].u.text.length != N - 1) return false;
    const unsigned char* p = chars_ + t_[i].u.text.offset;
    for (std::size_t k = 0; k + 1 < N; ++k)
      if (p[k] != static_cast<unsigned char>(w[k])) return false;
    return true;
  }

  // The operator texts by their characters: of one character, whether it is a binary operator;
  // of two, the second character that makes the first one a binary operator (0 for none).
  static constexpr std::array<std::uint8_t, 256> kBinary1 = [] {
    std::array<std::uint8_t, 256> a{};
    for (unsigned char ch : std::string_view("*/%+-<>=")) a[ch] = 1;
    return a;
  }();
  static constexpr std::array<std::uint8_t, 256> kBinary2 = [] {
    std::array<std::uint8_t, 256> a{};
    for (unsigned char ch : std::string_view("><=!")) a[ch] = '=';
    a['&'] = '&';
    a['|'] = '|';
    return a;
  }();
  static_assert([] {
    for (std::string_view op : operatorsLongestFirst) {
      bool byTable = op.size() == 1 ? kBinary1[static_cast<unsigned char>(op[0])] != 0
                                    : op.size() == 2 && kBinary2[static_cast<unsigned char>(op[0])] == op[1];
      if (byTable != isBinaryOperatorText(op)) return false;
    }
    return true;
  }());

  // Whether token i is a binary operator.
  bool binaryOperator(TokPos i) const {
    if (i >= n_ || t_[i].kind != TokenKind::TId) return false;
    const TextRef t = t_[i].u.text;
    const unsigned char* p = chars_ + t.offset;
    if (t.length == 1) return kBinary1[p[0]] != 0;
    return t.length == 2 && kBinary2[p[0]] != 0 && p[1] == kBinary2[p[0]];
  }
  bool unaryOperator(TokPos i) const {
    return kind(i, TokenKind::TId) && t_[i].u.text.length == 1 && chars_[t_[i].u.text.offset] == '!';
  }

  // The one expression that the reader can be asked for twice at the same token is the one after
  // "!(": read first as the parenthesised operand of "!", then as the first argument of a call of
  // "!". Only there does it remember outcomes; as everywhere it is the same outcome.
  bool remembered(TokPos s) const { return s >= 2 && opening(s - 1, TokenKind::Parens) && unaryOperator(s - 2); }

  // ---- Nodes ----
  //
  // The arena's constructors (AbsSyn.h) written out here, where they run for nearly every token:
  // the same nodes, lists and limits.

  // Nodes (and the statements without lists) go straight into the tree's arrays, each array's
  // limit of 2^32 - 1 entries checked when it is full and must grow (see append): the reader grows
  // an array only up to the limit. (An array that the grammar grew past it, some tens of
  // gigabytes, is caught by the check at the end of each read, see finish.)
  //
  // List items are written into a small buffer of the reader's own, which is appended to the
  // tree's array when full and when a read ends (see finish): writing a short list is then a copy
  // and a count, and the limit of that array is checked once per buffer. A list's first index is
  // the one that it gets in the tree: nothing else adds to that array while the reader reads.
  // (Beyond the limit the indexes handed out wrap, but the append that follows throws, so they
  // are never used.)
  static constexpr std::size_t kMaxEntries = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kBuffered = 1024;

  std::unique_ptr<ExprId[]> items_;
  std::uint32_t itemCount_ = 0;
  std::uint32_t itemBase_;  // the tree's index of items_[0]

  void flushItems() {
    auto& v = c_.ast.exprItems;
    if (itemCount_ > kMaxEntries - v.size()) throw std::length_error("syntax tree list beyond 2^32 - 1 entries");
    v.insert(v.end(), items_.get(), items_.get() + itemCount_);
    itemBase_ = static_cast<std::uint32_t>(v.size());
    itemCount_ = 0;
  }

  // Adds x to one of the tree's arrays and gives its index; the array's limit is checked when it
  // must grow (it grows here, never beyond the limit, so it never grows unchecked).
  template <class T>
  [[gnu::noinline]] static void grow(TreeArray<T>& v) {
    if (v.size() >= kMaxEntries) throw std::length_error("syntax tree with more than 2^32 - 1 nodes");
    v.reserve(std::min(std::max(v.size() * 2, std::size_t{64}), kMaxEntries));
  }
  template <class T>
  static std::uint32_t append(TreeArray<T>& v, const T& x) {
    if (v.size() == v.capacity()) [[unlikely]]
      grow(v);
    const auto at = static_cast<std::uint32_t>(v.size());
    v.push_back(x);
    return at;
  }
  ExprId node(ExprKind kind, TextRef text, std::uint32_t left, std::uint32_t right) {
    return ExprId{append(c_.ast.exprs, ExprNode{kind, text, left, right})};
  }
  // The statements without lists (Expr, StmtDecl, Return), as the arena makes them.
  StmtId leafStmt(StmtKind kind, std::uint32_t expr) {
    return StmtId{append(c_.ast.stmts, StmtNode{kind, expr, ListRef{}, ListRef{}})};
  }
  ExprId id(TokPos i) { return node(ExprKind::Id, t_[i].u.text, 0, 0); }
  // The Id of an operator token. Nodes are never changed once made, so every occurrence of one
  // operator text refers to one node (its text that of the first occurrence, the same bytes): in
  // a typical program a fifth of the tokens are operators, and their nodes a quarter of the tree.
  // An operator text has one or two characters below 128, the first telling the two-character
  // ones apart.
  ExprId opId(TokPos i) {
    const TextRef t = t_[i].u.text;
    std::uint32_t& slot = operatorIds_[(t.length - 1) * 128 + (chars_[t.offset] & 127u)];
    if (slot == kNoExpr) slot = static_cast<std::uint32_t>(id(i));
    return ExprId{slot};
  }
  // A constant token carries its kind and its payload in the representation of Constant, which
  // the Const node keeps (see nodeConstant).
  ExprId constant(TokPos i) {
    TextRef payload;
    static_assert(sizeof(payload) == sizeof(t_[i].u));
    std::memcpy(static_cast<void*>(&payload), &t_[i].u, sizeof payload);
    return node(ExprKind::Const, payload, t_[i].sub, 0);
  }
  // A node with the list of the scratch items from `mark` on, which are popped.
  ExprId withList(ExprKind kind, TextRef text, ExprId* mark) {
    ExprId e = listOf(kind, text, mark, sp_);
    sp_ = mark;
    return e;
  }
  // A node with the list of the scratch items from `mark` to `end`.
  [[gnu::always_inline]] ExprId listOf(ExprKind kind, TextRef text, ExprId* mark, ExprId* end) {
    // Fewer items than tokens, so the count fits.
    const auto count = static_cast<std::uint32_t>(end - mark);
    if (count > kBuffered - itemCount_) [[unlikely]]
      return withLongList(kind, text, mark, end);
    const std::uint32_t first = itemBase_ + itemCount_;
    // Copied four at a time: the scratch and the buffer both have room for the few entries past
    // the end, whose values are never used.
    ExprId* out = items_.get() + itemCount_;
    std::memcpy(out, mark, 4 * sizeof(ExprId));
    for (std::uint32_t k = 4; k < count; k += 4) std::memcpy(out + k, mark + k, 4 * sizeof(ExprId));
    itemCount_ += count;
    return node(kind, text, first, count);
  }
  [[gnu::noinline]] ExprId withLongList(ExprKind kind, TextRef text, ExprId* mark, ExprId* end) {
    const auto count = static_cast<std::uint32_t>(end - mark);
    flushItems();
    const std::uint32_t first = itemBase_;
    if (count <= kBuffered) {
      std::copy(mark, end, items_.get());
      itemCount_ = count;
    } else {
      // A list longer than the buffer goes straight to the tree.
      auto& v = c_.ast.exprItems;
      if (count > kMaxEntries - v.size()) throw std::length_error("syntax tree list beyond 2^32 - 1 entries");
      v.insert(v.end(), mark, end);
      itemBase_ = static_cast<std::uint32_t>(v.size());
    }
    return node(kind, text, first, count);
  }

 public:
  // Appends the buffered list items to the tree and checks the limits of the arrays: after every
  // read, before anything else adds to the tree or uses what was read.
  void finish() {
    flushItems();
    const Ast& a = c_.ast;
    if (a.exprs.size() > kMaxEntries || a.stmts.size() > kMaxEntries || a.decls.size() > kMaxEntries)
      throw std::length_error("syntax tree with more than 2^32 - 1 nodes");
  }

 private:
  // ---- Expressions ----
  //
  // An expression read pushes its value on the scratch, where the list that it belongs to (if
  // any) collects it; a failure leaves the scratch as it was. The outcome is where it ends and
  // the flags.

  struct Step {
    TokPos next = 0;
    std::uint32_t flags = 0;
    bool ok() const { return (flags & Got<ExprId>::kOk) != 0; }
    bool consumed() const { return (flags & Got<ExprId>::kConsumed) != 0; }
  };
  static constexpr Step stepOk(TokPos next) { return {next, Got<ExprId>::kOk | Got<ExprId>::kConsumed}; }
  static constexpr Step stepFail(bool consumed) { return {0, consumed ? Got<ExprId>::kConsumed : 0u}; }

  // parseExpr, its value as a result.
  Got<ExprId> exprValue(TokPos s) {
    Step r = expr(s);
    if (!r.ok()) return {ExprId{}, 0, r.flags};
    return {*--sp_, r.next, r.flags};
  }

  // parseExpr.
  Step expr(TokPos s) {
    if (remembered(s)) return exprRemembered(s);
    TokPos end = 0;
    if (flat(s, false, end)) return stepOk(end);
    return exprAt(s);
  }

  // ---- Expressions read without recursion ----
  //
  // A valid expression is read in one loop, its open parentheses and calls on a stack of frames,
  // each token looked at once. Only the path on which every part succeeds is followed: at the
  // first part that fails (or past the nesting limit) the loop gives up, the scratch is put back,
  // and the recursive reader below reads the expression again from its start, with its
  // backtracking points, its remembered outcomes and its nesting levels; so the outcome is the
  // same either way. The nodes made before giving up stay in the tree, unused. Since the loop
  // reads each expression at most once more than the recursive reader does, the work stays
  // linear.
  //
  // On that path the backtracking points of the grammar make no difference: a call's attempt and
  // the operator chain's attempt succeed, and the outcomes remembered after "!(" are never asked
  // for again.

  enum class FrameKind : std::uint8_t { Parens, Call, Condition };
  struct Frame {
    ExprId* chain;  // where the enclosing operator chain's items begin
    ExprId* args;   // a call's: where its arguments begin
    TokPos name;    // a call's: its name's token
    FrameKind kind;
  };
  // As many frames as levels of nesting are allowed (one per level, the loop giving up past the
  // limit); only the pages of those in use are touched.
  std::unique_ptr<Frame[]> frames_;

  // parseExpr at s, or (with `condition`) inParens of parseExpr at the "(" at s: whether it was
  // read on the path where all succeeds, its value pushed and its end in `end`. The state of the
  // loop is kept in locals, so that writing the tree's nodes and the scratch does not make the
  // compiler read the reader's members again.
  bool flat(TokPos s, bool condition, TokPos& end) {
    const PosToken* const t = t_;
    const TokPos n = n_;
    const unsigned char* const chars = chars_;
    ExprId* const base = sp_;
    ExprId* sp = sp_;
    ExprId* chain = sp;
    if (frames_ == nullptr) frames_.reset(new Frame[kMaxNestingDepth + 1]);
    Frame* const frames = frames_.get();
    Frame* top = frames;  // past the innermost frame
    int depth = c_.depth;
    TokPos pos = s;
    auto& nodes = c_.ast.exprs;
    auto leaf = [&nodes](ExprKind kind, TextRef text, std::uint32_t left) {
      return ExprId{append(nodes, ExprNode{kind, text, left, 0})};
    };
    // The one Id node of an operator text (see opId).
    auto op = [&](TokPos i) {
      const TextRef text = t[i].u.text;
      std::uint32_t& slot = operatorIds_[(text.length - 1) * 128 + (chars[text.offset] & 127u)];
      if (slot == kNoExpr) slot = static_cast<std::uint32_t>(leaf(ExprKind::Id, text, 0));
      return ExprId{slot};
    };
    if (condition) {
      *top++ = Frame{chain, nullptr, 0, FrameKind::Condition};
      if (++depth > kMaxNestingDepth) goto giveUp;
      ++pos;
    }
  operand:  // an operand of the chain: a unary operator and a simple expression, or the latter
    if (pos >= n) goto giveUp;
    if (t[pos].kind == TokenKind::TId && t[pos].u.text.length == 1 && chars[t[pos].u.text.offset] == '!') {
      *sp++ = op(pos);
      if (++pos >= n) goto giveUp;
    }
    // a simple expression (in which "!" is a name like any other)
    switch (t[pos].kind) {
      case TokenKind::TId:
        if (pos + 1 < n && t[pos + 1].kind == TokenKind::Parens && t[pos + 1].sub != 0) {
          *top++ = Frame{chain, sp, pos, FrameKind::Call};
          if (++depth > kMaxNestingDepth) goto giveUp;
          pos += 2;
          // No arguments: the expression there fails without consuming, at the ")".
          if (pos < n && t[pos].kind == TokenKind::Parens && t[pos].sub == 0) goto closeCall;
          chain = sp;
          goto operand;
        }
        *sp++ = leaf(ExprKind::Id, t[pos].u.text, 0);
        ++pos;
        break;
      case TokenKind::TConst: {
        // The Const node keeps the token's kind and payload (see nodeConstant).
        TextRef payload;
        static_assert(sizeof(payload) == sizeof(t[pos].u));
        std::memcpy(static_cast<void*>(&payload), &t[pos].u, sizeof payload);
        *sp++ = leaf(ExprKind::Const, payload, t[pos].sub);
        ++pos;
        break;
      }
      case TokenKind::Parens:
        if (t[pos].sub == 0) goto giveUp;
        *top++ = Frame{chain, nullptr, 0, FrameKind::Parens};
        if (++depth > kMaxNestingDepth) goto giveUp;
        ++pos;
        chain = sp;
        goto operand;
      default: goto giveUp;
    }
  afterOperand:
    if (pos < n && t[pos].kind == TokenKind::TId) {
      const TextRef text = t[pos].u.text;
      const unsigned char* p = chars + text.offset;
      if (text.length == 1 ? kBinary1[p[0]] != 0 : text.length == 2 && kBinary2[p[0]] != 0 && p[1] == kBinary2[p[0]]) {
        *sp++ = op(pos);
        ++pos;
        goto operand;
      }
    }
    // The chain ends: one item stands for itself, more become one Operators node.
    if (sp - chain > 1) {
      ExprId list = listOf(ExprKind::Operators, TextRef{}, chain, sp);
      sp = chain;
      *sp++ = list;
    }
    if (top == frames) {
      sp_ = sp;
      end = pos;
      return true;
    }
    {
      const bool closes = pos < n && t[pos].kind == TokenKind::Parens && t[pos].sub == 0;
      switch (top[-1].kind) {
        case FrameKind::Call:
          if (pos < n && t[pos].kind == TokenKind::Comma) {
            ++pos;
            chain = sp;
            goto operand;
          }
          if (!closes) goto giveUp;
          goto closeCall;
        case FrameKind::Parens:
          if (!closes) goto giveUp;
          ++pos;
          --depth;
          chain = (--top)->chain;
          goto afterOperand;
        case FrameKind::Condition:
          if (!closes) goto giveUp;
          sp_ = sp;
          end = pos + 1;
          return true;
      }
    }
  closeCall:  // at the ")" of the call of the innermost frame
    {
      const Frame& f = *--top;
      ExprId call = listOf(ExprKind::Call, t[f.name].u.text, f.args, sp);
      sp = f.args;
      *sp++ = call;
      ++pos;
      --depth;
      chain = f.chain;
    }
    goto afterOperand;
  giveUp:
    sp_ = base;
    return false;
  }

  // Outcomes are remembered by token from the start of the statement (or entry) being read, the
  // latest begun, on: the first use in a statement starts them afresh there (see cutBegin).
  // Statements that use none, nearly all, cost nothing for it. An outcome is a function of its
  // token alone, so one remembered in an enclosing statement stays right where it is found.
  Step exprRemembered(TokPos s) {
    if (memoFor_ != stmtStart_) {
      c_.cutBegin(stmtStart_);
      memoFor_ = stmtStart_;
    }
    if (const auto* m = c_.memoFind(s)) {
      if (m->ok) *sp_++ = m->value;
      return {m->next, (m->ok ? Got<ExprId>::kOk : 0u) | (m->consumed ? Got<ExprId>::kConsumed : 0u)};
    }
    Step r = exprAt(s);
    Got<ExprId> g{r.ok() ? sp_[-1] : ExprId{}, r.next, r.flags};
    c_.memoStore(s, g.reply());
    return r;
  }

  // attempt of the operator chain, else the simple expression. The chain is read in one loop:
  // its operands and operators go on the scratch, and at the end one item stands for itself and a
  // longer list becomes one Operators node.
  Step exprAt(TokPos s) {
    ExprId* const mark = sp_;
    Step first = operand<true>(s);
    if (!first.ok()) {
      // Failing empty, the chain's operand was the simple expression at s, which fails again.
      if (!first.consumed()) return stepFail(false);
      if (unaryOperator(s)) return operand<false>(s);
      return first;
    }
    TokPos pos = first.next;
    while (binaryOperator(pos)) {
      *sp_++ = opId(pos);
      Step x = operand<true>(pos + 1);
      if (!x.ok()) {
        // The chain fails; the simple expression at s is its first operand, read already, unless
        // that began with a unary operator.
        if (unaryOperator(s)) {
          sp_ = mark;
          return operand<false>(s);
        }
        sp_ = mark + 1;
        return first;
      }
      pos = x.next;
    }
    if (sp_ - mark == 1) return stepOk(pos);
    ExprId list = withList(ExprKind::Operators, TextRef{}, mark);
    *sp_++ = list;
    return stepOk(pos);
  }

  // parseUnaryExpr (with `Unary`; its one or two items pushed) or parseSimpleExpr (without).
  template <bool Unary>
  Step operand(TokPos s) {
    if (s >= n_) return stepFail(false);
    const PosToken& t = t_[s];
    switch (t.kind) {
      case TokenKind::TId:
        if constexpr (Unary) {
          if (t.u.text.length == 1 && chars_[t.u.text.offset] == '!') {
            *sp_++ = opId(s);
            Step e = operand<false>(s + 1);
            if (!e.ok()) {
              --sp_;
              return stepFail(true);
            }
            return e;
          }
        }
        if (s + 1 < n_ && t_[s + 1].kind == TokenKind::Parens && t_[s + 1].sub != 0) {
          Step k = call(s);
          if (k.ok()) return k;
        }
        *sp_++ = id(s);
        return stepOk(s + 1);
      case TokenKind::TConst:
        *sp_++ = constant(s);
        return stepOk(s + 1);
      case TokenKind::Parens:
        if (t.sub != 0) return parens(s);
        return stepFail(false);
      default: return stepFail(false);
    }
  }

  // inParens of parseExpr, at its "(".
  Step parens(TokPos s) {
    Step e;
    {
      Level level(c_);
      e = s >= 1 && unaryOperator(s - 1) ? exprRemembered(s + 1) : exprAt(s + 1);
    }
    if (!e.ok()) return stepFail(true);
    if (!closing(e.next, TokenKind::Parens)) {
      --sp_;
      return stepFail(true);
    }
    return stepOk(e.next + 1);
  }

  // parseCall, at a name followed by "(".
  Step call(TokPos s) {
    ExprId* const mark = sp_;
    TokPos pos = s + 2;
    ExprId call{};
    {
      Level level(c_);
      Step a = unaryOperator(s) ? exprRemembered(pos) : exprAt(pos);
      if (!a.ok() && a.consumed()) return stepFail(true);
      if (a.ok()) {
        pos = a.next;
        while (kind(pos, TokenKind::Comma)) {
          Step b = exprAt(pos + 1);
          if (!b.ok()) {
            sp_ = mark;
            return stepFail(true);
          }
          pos = b.next;
        }
      }
      call = withList(ExprKind::Call, t_[s].u.text, mark);
    }
    if (!closing(pos, TokenKind::Parens)) return stepFail(true);
    *sp_++ = call;
    return stepOk(pos + 1);
  }

  // inParens of parseExpr, the condition of if and while.
  Got<ExprId> condition(TokPos s) {
    if (!opening(s, TokenKind::Parens)) return fail<ExprId>(false);
    TokPos end = 0;
    if (flat(s, true, end)) return {*--sp_, end, Got<ExprId>::kOk | Got<ExprId>::kConsumed};
    Step r = parens(s);
    if (!r.ok()) return {ExprId{}, 0, r.flags};
    return {*--sp_, r.next, r.flags};
  }

  // ---- Declarations and statements ----

  // parseDecl.
  Got<Decl> decl(TokPos s) {
    if (!kind(s, TokenKind::TId)) return fail<Decl>(false);
    Decl d;
    d.dSTyp = t_[s].u.text;
    TokPos pos = s + 1;
    if (opening(pos, TokenKind::Bracket)) {
      if (!kind(pos + 1, TokenKind::TConst) || t_[pos + 1].sub != static_cast<std::uint8_t>(Constant::Kind::Int) ||
          !closing(pos + 2, TokenKind::Bracket))
        return fail<Decl>(true);
      d.dLength = t_[pos + 1].u.i;
      pos += 3;
    }
    if (!kind(pos, TokenKind::TId)) return fail<Decl>(true);
    d.dName = t_[pos].u.text;
    ++pos;
    if (word(pos, "=")) {
      Got<ExprId> e = exprValue(pos + 1);
      if (!e.ok()) return fail<Decl>(true);
      d.initial = static_cast<std::uint32_t>(e.value);
      pos = e.next;
    }
    if (!kind(pos, TokenKind::Semi)) return fail<Decl>(true);
    return ok(d, pos + 1);
  }

  // parseStmt.
  Got<StmtId> stmt(TokPos s) {
    if (s >= n_) return fail<StmtId>(false);
    // Neither an expression nor a declaration starts here (as at the "}" that ends a body).
    if (t_[s].kind != TokenKind::TId && t_[s].kind != TokenKind::TConst && !opening(s, TokenKind::Parens))
      return fail<StmtId>(false);
    bool tryExpression = true;
    if (t_[s].kind == TokenKind::TId) {
      if (word(s, "if")) return ifStmt(s, false);
      if (word(s, "while")) return whileStmt(s);
      if (word(s, "return")) return returnStmt(s);
      // After an identifier other than "!" that is followed neither by "(" nor by a binary
      // operator, the expression is that identifier alone and no ";" follows it.
      tryExpression = unaryOperator(s) || !((kind(s + 1, TokenKind::TId) && !binaryOperator(s + 1)) ||
                                            opening(s + 1, TokenKind::Bracket));
    }
    if (tryExpression) {
      Got<ExprId> e = exprValue(s);
      if (e.ok() && kind(e.next, TokenKind::Semi)) return ok(leafStmt(StmtKind::Expr, static_cast<std::uint32_t>(e.value)), e.next + 1);
    }
    Got<Decl> d = decl(s);
    if (!d.ok()) return fail<StmtId>(d.consumed());
    return ok(leafStmt(StmtKind::StmtDecl, append(c_.ast.decls, d.value)), d.next);
  }

  Got<StmtId> returnStmt(TokPos s) {
    Got<ExprId> e = exprValue(s + 1);
    if (!e.ok() && e.consumed()) return fail<StmtId>(true);
    std::optional<ExprId> value;
    TokPos pos = s + 1;
    if (e.ok()) {
      value = e.value;
      pos = e.next;
    }
    if (!kind(pos, TokenKind::Semi)) return fail<StmtId>(true);
    return ok(leafStmt(StmtKind::Return, value ? static_cast<std::uint32_t>(*value) : kNoExpr), pos + 1);
  }

  // parseBody: "{", the statements, "}"; the statements of a function's body are the outermost
  // level, those of a statement's body one deeper.
  Got<ScratchList> body(TokPos s, bool nestedBody) {
    if (!opening(s, TokenKind::Curly)) return fail<ScratchList>(false);
    auto& scratch = c_.stmtScratch;
    const auto mark = static_cast<std::uint32_t>(scratch.size());
    TokPos pos = s + 1;
    {
      std::optional<Level> level;
      if (nestedBody) level.emplace(c_);
      for (;;) {
        stmtStart_ = pos;
        Got<StmtId> st = stmt(pos);
        if (st.ok()) {
          scratch.push_back(st.value);
          pos = st.next;
          continue;
        }
        if (st.consumed()) {
          scratch.resize(mark);
          return fail<ScratchList>(true);
        }
        break;
      }
    }
    ScratchList list{mark, static_cast<std::uint32_t>(scratch.size() - mark)};
    if (!closing(pos, TokenKind::Curly)) return fail<ScratchList>(true);
    return ok(list, pos + 1);
  }

  // parseIf at its "if"; after "else" (`chained`) the rest is one level deeper.
  Got<StmtId> ifStmt(TokPos s, bool chained) {
    std::optional<Level> level;
    if (chained) level.emplace(c_);
    Got<ExprId> pred = condition(s + 1);
    if (!pred.ok()) return fail<StmtId>(true);
    Got<ScratchList> yes = body(pred.next, true);
    if (!yes.ok()) return fail<StmtId>(true);
    TokPos pos = yes.next;
    ScratchList no{};
    if (word(pos, "else")) {
      ++pos;
      if (opening(pos, TokenKind::Curly)) {
        Got<ScratchList> b = body(pos, true);
        if (!b.ok()) return fail<StmtId>(true);
        no = b.value;
        pos = b.next;
      } else if (word(pos, "if")) {
        Got<StmtId> e = ifStmt(pos, true);
        if (!e.ok()) return fail<StmtId>(true);
        no = c_.pushStmt(e.value);
        pos = e.next;
      } else {
        return fail<StmtId>(true);
      }
    }
    return ok(makeIf(c_, pred.value, yes.value, no), pos);
  }

  Got<StmtId> whileStmt(TokPos s) {
    Got<ExprId> pred = condition(s + 1);
    if (!pred.ok()) return fail<StmtId>(true);
    Got<ScratchList> b = body(pred.next, true);
    if (!b.ok()) return fail<StmtId>(true);
    StmtId st = c_.ast.While(pred.value, c_.stmts(b.value));
    c_.stmtScratch.resize(b.value.first);
    return ok(st, b.next);
  }

  // ---- Top level ----

  Got<TopEntry> global(TokPos s) {
    TokPos pos = s;
    bool isStatic = word(pos, "static");
    if (isStatic) ++pos;
    bool isConst = word(pos, "const");
    if (isConst) ++pos;
    Got<Decl> d = decl(pos);
    if (!d.ok()) return fail<TopEntry>(d.consumed() || pos > s);
    TopEntry e;
    e.kind = TopEntry::Kind::Global;
    e.global = TopDecl{isStatic, isConst, d.value};
    return ok(e, d.next);
  }

  Got<TopEntry> func(TokPos s) {
    TokPos pos = s;
    bool isStatic = word(pos, "static");
    if (isStatic) ++pos;
    if (!kind(pos, TokenKind::TId)) return fail<TopEntry>(pos > s);
    if (!kind(pos + 1, TokenKind::TId) || !opening(pos + 2, TokenKind::Parens)) return fail<TopEntry>(true);
    TextRef typ = t_[pos].u.text;
    TextRef name = t_[pos + 1].u.text;
    pos += 3;
    auto& params = c_.paramScratch;
    const auto mark = static_cast<std::uint32_t>(params.size());
    if (kind(pos, TokenKind::TId)) {
      for (;;) {
        if (!kind(pos, TokenKind::TId) || !kind(pos + 1, TokenKind::TId)) {
          params.resize(mark);
          return fail<TopEntry>(true);
        }
        params.push_back(Param{t_[pos].u.text, t_[pos + 1].u.text});
        pos += 2;
        if (!kind(pos, TokenKind::Comma)) break;
        ++pos;
      }
    }
    if (!closing(pos, TokenKind::Parens)) {
      params.resize(mark);
      return fail<TopEntry>(true);
    }
    Got<ScratchList> b = body(pos + 1, false);
    if (!b.ok()) {
      params.resize(mark);
      return fail<TopEntry>(true);
    }
    TopEntry e;
    e.kind = TopEntry::Kind::TEFunc;
    ScratchList ps{mark, static_cast<std::uint32_t>(params.size() - mark)};
    e.func = c_.ast.makeFunc(isStatic, typ, name, c_.paramsOf(ps), c_.stmts(b.value));
    params.resize(mark);
    c_.stmtScratch.resize(b.value.first);
    return ok(e, b.next);
  }
};

}  // namespace

TokReply<GalaxyParseFast, ExprId> readExpr(GalaxyParseFast& c, TokPos s) {
  Reader reader(c);
  auto r = reader.expression(s).reply();
  reader.finish();
  return r;
}
TokReply<GalaxyParseFast, StmtId> readStmt(GalaxyParseFast& c, TokPos s) {
  Reader reader(c);
  auto r = reader.statement(s).reply();
  reader.finish();
  return r;
}
TokReply<GalaxyParseFast, TopEntry> readTopEntry(GalaxyParseFast& c, TokPos s) {
  Reader reader(c);
  auto r = reader.entry(s).reply();
  reader.finish();
  return r;
}

TokPos readEntries(GalaxyParseFast& c, TokPos s) {
  Reader reader(c);
  TokPos pos = s;
  while (pos < c.input.count) {
    auto mark = c.mark();
    std::uint32_t cut = c.cutBegin(pos);
    c.entryStart = pos;
    Got<TopEntry> e = reader.entry(pos);
    reader.finish();
    if (!e.ok()) {
      c.restore(mark);
      return pos;
    }
    ToEntries::Marks unused{};
    ToEntries{}.add(c, unused, e.value);
    pos = e.next;
    c.cutEnd(cut);
    if (c.pages != nullptr) c.pages->entryDone(c.ast, pos);
  }
  return pos;
}

}  // namespace corvane
