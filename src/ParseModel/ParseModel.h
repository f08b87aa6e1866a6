#pragma once
// The parse model: parsers over an input of items (characters or positioned tokens), their four
// outcomes, and the operations that combine them. Ordered choice commits once an alternative has
// consumed input; only `attempt` backtracks; labels name what was expected; errors carry a position
// and merged messages.
//
// A parser is any callable `p(c, s)` taking a parse context `c` (a ParseContext or a class derived
// from it) and a state `s` (the position in the input, `C::Pos`), and returning a Reply. Parsers are
// plain values (mostly lambdas) built by the functions below and composed at compile time: there is
// no virtual call and no allocation on the way through a parse. Recursive grammars name their
// recursive productions as functions.
//
// Errors are lazy: a Reply's error is a position and a handle to messages in the context's pool
// (Messages.h), so nothing is formatted until `toParseError` makes the report.
//
// Two modes. Messages never decide an outcome: whether a parser succeeds, whether it consumed,
// where it stops and what value it gives are the same whatever the errors hold. So a grammar can
// run in a context without messages (ParseContext<In, false>: its errors are empty and every
// message operation vanishes at compile time) and, only when that run fails, again in an exact
// context to make the report. Combinators reach errors through the context's operations below.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ParseModel/Messages.h"
#include "ParseModel/ParseError.h"

namespace corvane {

// The value of a parser that gives nothing of interest.
struct Unit {
  friend bool operator==(Unit, Unit) { return true; }
};

// The error of an outcome: a position and its messages.
template <class P>
struct Err {
  using Pos = P;
  P pos{};
  MsgRef msgs = kNoMessages;
};

// The error of an outcome in a context without messages.
template <class P>
struct NoErr {
  using Pos = P;
};

// The outcome of running a parser: consumed or empty, success (value, new state, error) or failure
// (error).
template <class E, class V>
struct Reply {
  using Value = V;
  using Error = E;
  using Pos = typename E::Pos;
  V value{};
  Pos next{};
  E err{};
  bool ok = false;
  bool consumed = false;
};

template <class V, class E>
inline Reply<E, V> success(bool consumed, V value, typename E::Pos next, E err) {
  Reply<E, V> r;
  r.value = std::move(value);
  r.next = next;
  r.err = err;
  r.ok = true;
  r.consumed = consumed;
  return r;
}

template <class V, class E>
inline Reply<E, V> failure(bool consumed, E err) {
  Reply<E, V> r;
  r.err = err;
  r.consumed = consumed;
  return r;
}

// The same outcome with another value type (for failures, and for successes given a new value).
template <class W, class E, class V>
inline Reply<E, W> retype(const Reply<E, V>& r) {
  Reply<E, W> out;
  out.next = r.next;
  out.err = r.err;
  out.ok = r.ok;
  out.consumed = r.consumed;
  return out;
}

// Thrown when a repeated parser succeeds without consuming input (the repetition would not end).
// No parser of the system does so; it marks a fault in a grammar, not in an input.
struct RepeatedEmptySuccess : std::logic_error {
  using std::logic_error::logic_error;
};

// The state every parse needs: the input and the message pool, and the operations on errors. A
// grammar may derive from it to add its own state and to refine the hooks:
//   Mark mark(); void restore(const Mark&)   around `attempt`: undo what a failed attempt left behind
//   cutBegin(Pos) / cutEnd(mark)              around each item of `manyCut`
template <class In, bool Exact = true>
struct ParseContext {
  using Input = In;
  using Pos = typename In::Pos;
  static constexpr bool kExact = Exact;
  using Error = std::conditional_t<Exact, Err<Pos>, NoErr<Pos>>;

  explicit ParseContext(In in) : input(std::move(in)) {}

  In input;
  MsgPool pool;
  int attemptDepth = 0;  // how many attempts enclose the current step

  // ---- Errors (without messages, all of them are nothing) ----
  // An error at s holding m (by default the unknown error).
  Error err(Pos s, MsgRef m = kNoMessages) const {
    if constexpr (Exact) return {s, m};
    else return (void)s, (void)m, Error{};
  }
  MsgRef msgs(const Error& e) const {
    if constexpr (Exact) return e.msgs;
    else return (void)e, kNoMessages;
  }
  // Merging: a's position, a's messages followed by b's.
  Error merge(const Error& a, const Error& b) {
    if constexpr (Exact) return {a.pos, pool.join(a.msgs, b.msgs)};
    else return (void)a, (void)b, Error{};
  }
  // The same messages at another position.
  Error at(const Error& e, Pos s) const {
    if constexpr (Exact) return {s, e.msgs};
    else return (void)e, (void)s, Error{};
  }
  // The rule of `labelled` for an empty outcome: an empty failure, or an empty success whose error
  // has messages, is relabelled.
  void relabelEmpty(Error& e, bool ok, LazyText label) {
    if constexpr (Exact) {
      if (!ok || e.msgs != kNoMessages) e.msgs = pool.relabel(e.msgs, label);
    } else {
      (void)e, (void)ok, (void)label;
    }
  }
  MsgRef leaf(MessageKind kind, LazyText text) {
    if constexpr (Exact) return pool.leaf(kind, text);
    else return (void)kind, (void)text, kNoMessages;
  }
  MsgRef unexpectedItem(std::uint32_t item) {
    if constexpr (Exact) return pool.unexpectedItem(item);
    else return (void)item, kNoMessages;
  }
  MsgRef join(MsgRef a, MsgRef b) {
    if constexpr (Exact) return pool.join(a, b);
    else return (void)a, (void)b, kNoMessages;
  }

  // ---- Hooks ----
  struct Mark {};
  Mark mark() const { return {}; }
  void restore(const Mark&) {}

  // An item of `manyCut` is never read again once it has succeeded, and the error it carries is
  // dropped; so the messages made while reading it can be released, unless an attempt encloses the
  // repetition (then its items could be read again).
  std::uint32_t cutBegin(Pos) { return pool.mark(); }
  void cutEnd(std::uint32_t poolMark) {
    if (attemptDepth == 0) pool.cutBack(poolMark);
  }
};

template <class Pp, class C>
using ValueOf = typename std::invoke_result_t<const Pp&, C&, typename C::Pos>::Value;

namespace pm_detail {

template <class F, class C, class V>
decltype(auto) applyValue(const F& f, C& c, V&& v) {
  if constexpr (std::is_invocable_v<const F&, C&, V&&>) return f(c, std::forward<V>(v));
  else return f(std::forward<V>(v));
}

template <class F, class C, class Tuple>
decltype(auto) applyTuple(const F& f, C& c, Tuple&& t) {
  return std::apply(
      [&](auto&&... xs) -> decltype(auto) {
        if constexpr (std::is_invocable_v<const F&, C&, decltype(xs)...>) return f(c, std::forward<decltype(xs)>(xs)...);
        else return f(std::forward<decltype(xs)>(xs)...);
      },
      std::forward<Tuple>(t));
}

}  // namespace pm_detail

// ---- Sequencing ----------------------------------------------------------------------------------
//
//  p                     q (from p's new state)       result
//  empty failure e       not run                      empty failure e
//  consumed failure e    not run                      consumed failure e
//  success, error e1     consumed (either)            q's outcome
//  success, error e1     empty success, error e2      success with q's value and e2, consumed as p
//  success, error e1     empty failure e2             failure, e1 merged with e2, consumed as p
//
// `then2` is that rule: the state after a successful first step, and the outcome of the rest.
//
// Every combinator is a class template holding its parts, and the functions below build them. (A
// lambda's type would name its parts twice, through the function that made it, so the names of
// nested types, and with them the compiler's work on debugging information, would double with
// every level of a grammar.)
template <class C, class E, class V1, class V2>
inline Reply<E, V2> then2(C& c, const Reply<E, V1>& r1, Reply<E, V2> r2) {
  if (r2.consumed) return r2;
  if (r2.ok) {
    r2.consumed = r1.consumed;
    return r2;
  }
  r2.err = c.merge(r1.err, r2.err);
  r2.consumed = r1.consumed;
  return r2;
}

namespace pm_detail {

template <class C, class P0, class... Ps>
auto seqRun(C& c, typename C::Pos s, const P0& p0, const Ps&... ps)
    -> Reply<typename C::Error, std::tuple<ValueOf<P0, C>, ValueOf<Ps, C>...>> {
  using T = std::tuple<ValueOf<P0, C>, ValueOf<Ps, C>...>;
  auto r1 = p0(c, s);
  if (!r1.ok) return retype<T>(r1);
  if constexpr (sizeof...(Ps) == 0) {
    auto out = retype<T>(r1);
    out.value = T(std::move(r1.value));
    return out;
  } else {
    // The steps nest to the right: p0 then (p1 then (... then pn)).
    auto rest = seqRun(c, r1.next, ps...);
    auto out = then2(c, r1, retype<T>(rest));
    if (out.ok) out.value = std::tuple_cat(std::tuple<ValueOf<P0, C>>(std::move(r1.value)), std::move(rest.value));
    return out;
  }
}

template <class... Ps>
struct Seq {
  std::tuple<Ps...> ps;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    return std::apply([&](const Ps&... p) { return seqRun(c, s, p...); }, ps);
  }
};

template <class F, class... Ps>
struct SeqMap {
  F f;
  std::tuple<Ps...> ps;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r = std::apply([&](const Ps&... p) { return seqRun(c, s, p...); }, ps);
    using W = std::decay_t<decltype(applyTuple(f, c, std::move(r.value)))>;
    auto out = retype<W>(r);
    if (r.ok) out.value = applyTuple(f, c, std::move(r.value));
    return out;
  }
};

template <class Pp, class K>
struct Bind {
  Pp p;
  K k;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r1 = p(c, s);
    using Q = decltype(k(std::move(r1.value)));
    using W = ValueOf<Q, C>;
    if (!r1.ok) return retype<W>(r1);
    auto q = k(std::move(r1.value));
    return then2(c, r1, q(c, r1.next));
  }
};

template <class Pp, class Qq>
struct Then {
  Pp p;
  Qq q;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r1 = p(c, s);
    using W = ValueOf<Qq, C>;
    if (!r1.ok) return retype<W>(r1);
    return then2(c, r1, q(c, r1.next));
  }
};

template <class V>
struct Pure {
  V v;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const { return success(false, v, s, c.err(s)); }
};

template <class Pp, class F>
struct Map {
  Pp p;
  F f;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r = p(c, s);
    using W = std::decay_t<decltype(applyValue(f, c, std::move(r.value)))>;
    auto out = retype<W>(r);
    if (r.ok) out.value = applyValue(f, c, std::move(r.value));
    return out;
  }
};

template <class Pp, class Qq>
struct OrElse {
  Pp p;
  Qq q;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r1 = p(c, s);
    if (r1.ok || r1.consumed) return r1;
    auto r2 = q(c, s);
    static_assert(std::is_same_v<decltype(r1), decltype(r2)>, "orElse: alternatives of different value types");
    if (r2.consumed) return r2;
    r2.err = c.merge(r1.err, r2.err);
    return r2;
  }
};

template <class Pp>
struct Attempt {
  Pp p;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto m = c.mark();
    ++c.attemptDepth;
    auto r = p(c, s);
    --c.attemptDepth;
    if (!r.ok) {
      c.restore(m);
      if (r.consumed) {
        r.consumed = false;
        r.err = c.at(r.err, s);
      }
    }
    return r;
  }
};

template <class Pp>
struct Labelled {
  Pp p;
  LazyText label;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r = p(c, s);
    if (!r.consumed) c.relabelEmpty(r.err, r.ok, label);
    return r;
  }
};

struct MakePresent {
  template <class V>
  std::optional<V> operator()(V v) const { return std::optional<V>(std::move(v)); }
};

template <class Pp>
struct OptionMaybe {
  Pp p;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    using V = ValueOf<Pp, C>;
    return OrElse<Map<Pp, MakePresent>, Pure<std::optional<V>>>{{p, {}}, {std::nullopt}}(c, s);
  }
};

// An empty failure with an unknown error, of the value type of Pp.
template <class Pp>
struct ZeroOf {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const { return failure<ValueOf<Pp, C>>(false, c.err(s)); }
};

template <class Pp>
struct ChoiceOf {
  std::vector<Pp> ps;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    using V = ValueOf<Pp, C>;
    auto err = c.err(s);
    bool first = true;
    for (const Pp& p : ps) {
      auto r = p(c, s);
      if (r.ok || r.consumed) return r;
      err = first ? r.err : c.merge(err, r.err);
      first = false;
    }
    // ... `orElse` zero: the last merge is with an unknown error.
    return failure<V>(false, err);
  }
};

template <class V>
struct FailWith {
  std::string_view text;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    return failure<V>(false, c.err(s, c.leaf(MessageKind::Plain, LazyText::literal(text))));
  }
};

struct GetPosition {
  template <class C>
  auto operator()(C& c, typename C::Pos s) const { return success(false, s, s, c.err(s)); }
};

// The middle one of three values.
struct Middle {
  template <class A, class B, class D>
  B operator()(A&&, B&& b, D&&) const { return std::move(b); }
};

}  // namespace pm_detail

// p1, p2, ..., pn in sequence; the value is the tuple of their values.
template <class... Ps>
constexpr auto seq(Ps... ps) {
  static_assert(sizeof...(Ps) > 0);
  return pm_detail::Seq<Ps...>{{ps...}};
}

// p1, ..., pn in sequence; the value is f(v1, ..., vn), or f(c, v1, ..., vn) when f takes the
// context first.
template <class F, class... Ps>
constexpr auto seqMap(F f, Ps... ps) {
  return pm_detail::SeqMap<F, Ps...>{f, {ps...}};
}

// p then the parser k(v) made from p's value v.
template <class Pp, class K>
constexpr auto bind(Pp p, K k) {
  return pm_detail::Bind<Pp, K>{p, k};
}

// p then q; the value is q's.
template <class Pp, class Qq>
constexpr auto then(Pp p, Qq q) {
  return pm_detail::Then<Pp, Qq>{p, q};
}

// ---- Values ----------------------------------------------------------------------------------------

// Empty success with v, the state unchanged, an unknown error at the current position.
template <class V>
constexpr auto pure(V v) {
  return pm_detail::Pure<V>{v};
}

// p with f applied to its value (f(v) or f(c, v)); the outcome and the error are p's.
template <class Pp, class F>
constexpr auto map(Pp p, F f) {
  return pm_detail::Map<Pp, F>{p, f};
}

// ---- Choice and backtracking -----------------------------------------------------------------------

// Ordered choice: q runs only after an empty failure of p. If q consumes, its outcome stands;
// otherwise p's error is merged with q's.
template <class Pp, class Qq>
constexpr auto orElse(Pp p, Qq q) {
  return pm_detail::OrElse<Pp, Qq>{p, q};
}

// A consumed failure of p becomes an empty failure at the position where p began, its messages
// kept. Every other outcome is p's.
template <class Pp>
constexpr auto attempt(Pp p) {
  return pm_detail::Attempt<Pp>{p};
}

// On an empty failure, and on an empty success whose error has messages, the error is relabelled:
// its Expecting messages are removed and Expecting `label` is put in front. Consumed outcomes and
// an empty success with an unknown error are unchanged.
template <class Pp>
constexpr auto labelled(Pp p, LazyText label) {
  return pm_detail::Labelled<Pp>{p, label};
}
template <class Pp>
constexpr auto labelled(Pp p, std::string_view label) {
  return labelled(p, LazyText::literal(label));
}

// p `orElse` (d as a constant).
template <class V, class Pp>
constexpr auto option(V d, Pp p) {
  return orElse(p, pure(std::move(d)));
}

// option of nothing over p with its value made present.
template <class Pp>
constexpr auto optionMaybe(Pp p) {
  return pm_detail::OptionMaybe<Pp>{p};
}

// p1 `orElse` (p2 `orElse` (... (pn `orElse` zero))), zero being an empty failure with an unknown
// error at the current position.
template <class P0, class... Ps>
constexpr auto choice(P0 p0, Ps... ps) {
  if constexpr (sizeof...(Ps) == 0) return orElse(p0, pm_detail::ZeroOf<P0>{});
  else return orElse(p0, choice(ps...));
}

// choice over a list of parsers of one type, in order.
template <class Pp>
auto choiceOf(std::vector<Pp> ps) {
  return pm_detail::ChoiceOf<Pp>{std::move(ps)};
}

// An empty failure at the current position with the one message Plain `text` (which must outlive
// the parse).
template <class V>
constexpr auto failWith(std::string_view text) {
  return pm_detail::FailWith<V>{text};
}

// Empty success with the current position and an unknown error.
constexpr auto getPosition() { return pm_detail::GetPosition{}; }

// ---- Repetition ------------------------------------------------------------------------------------
//
// The repetitions hand each value to a collector, which decides what the list value is:
//   begin<V>(c) -> acc      add(c, acc, v)      end(c, acc) -> list      drop(c, acc)
// `ToVector` gives a std::vector; grammars give collectors that build their lists in place.

struct ToVector {
  template <class V, class C>
  std::vector<V> begin(C&) const { return {}; }
  template <class C, class V, class X>
  void add(C&, std::vector<V>& acc, X&& x) const { acc.push_back(std::forward<X>(x)); }
  template <class C, class V>
  std::vector<V> end(C&, std::vector<V>& acc) const { return std::move(acc); }
  template <class C, class V>
  void drop(C&, std::vector<V>&) const {}
};

namespace pm_detail {

// The loop of `many` from state `cur`, with `any` telling whether values were collected before.
template <bool Cut, class C, class Pp, class Coll, class Acc>
auto manyLoop(C& c, typename C::Pos s, typename C::Pos cur, bool any, const Pp& p, const Coll& coll, Acc& acc)
    -> Reply<typename C::Error, decltype(coll.end(c, acc))> {
  using L = decltype(coll.end(c, acc));
  for (;;) {
    std::uint32_t cutMark = 0;
    if constexpr (Cut) cutMark = c.cutBegin(cur);
    auto r = p(c, cur);
    if (r.ok) {
      if (!r.consumed) throw RepeatedEmptySuccess("many: the repeated parser succeeded without consuming input");
      coll.add(c, acc, std::move(r.value));
      cur = r.next;
      any = true;
      // The error carried by this success is dropped.
      if constexpr (Cut) c.cutEnd(cutMark);
      continue;
    }
    if (r.consumed) {
      coll.drop(c, acc);
      return failure<L>(true, r.err);
    }
    // Empty failure: the repetition ends with the error of this final attempt alone.
    return success(any, coll.end(c, acc), any ? cur : s, r.err);
  }
}

template <bool Cut, class Pp, class Coll>
struct Many {
  Pp p;
  Coll coll;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto acc = coll.template begin<ValueOf<Pp, C>>(c);
    return manyLoop<Cut>(c, s, s, false, p, coll, acc);
  }
};

template <class Pp, class Coll>
struct Many1 {
  Pp p;
  Coll coll;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto acc = coll.template begin<ValueOf<Pp, C>>(c);
    using L = decltype(coll.end(c, acc));
    auto r1 = p(c, s);
    if (!r1.ok) return retype<L>(r1);
    coll.add(c, acc, std::move(r1.value));
    if (!r1.consumed) throw RepeatedEmptySuccess("many1: the repeated parser succeeded without consuming input");
    return manyLoop<false>(c, s, r1.next, true, p, coll, acc);
  }
};

template <class Pp, class Sep, class Coll>
struct SepBy {
  Pp p;
  Sep sep;
  Coll coll;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto acc = coll.template begin<ValueOf<Pp, C>>(c);
    using L = decltype(coll.end(c, acc));
    auto r1 = p(c, s);
    if (!r1.ok) {
      if (r1.consumed) {
        coll.drop(c, acc);
        return failure<L>(true, r1.err);
      }
      // `orElse` the empty list: p's error merged with the constant's unknown one.
      return success(false, coll.end(c, acc), s, r1.err);
    }
    coll.add(c, acc, std::move(r1.value));
    if (!r1.consumed) throw RepeatedEmptySuccess("sepBy: the item parser succeeded without consuming input");
    return manyLoop<false>(c, s, r1.next, true, Then<Sep, Pp>{sep, p}, coll, acc);
  }
};

}  // namespace pm_detail

// Zero or more p; the value is the list of p's values (see ToVector for other collectors).
template <class Pp, class Coll = ToVector>
constexpr auto many(Pp p, Coll coll = {}) {
  return pm_detail::Many<false, Pp, Coll>{p, coll};
}

// `many` whose items are never read again once read (no attempt encloses it in the grammar): the
// messages made while reading each item are released after it (ParseContext::cutEnd).
template <class Pp, class Coll = ToVector>
constexpr auto manyCut(Pp p, Coll coll = {}) {
  return pm_detail::Many<true, Pp, Coll>{p, coll};
}

// p, then `many` p; the value is p's first value followed by the others.
template <class Pp, class Coll = ToVector>
constexpr auto many1(Pp p, Coll coll = {}) {
  return pm_detail::Many1<Pp, Coll>{p, coll};
}

// (p, then `many` of (sep, then p)) `orElse` (the empty list). After a separator an item is
// required: its empty failure is then a consumed failure.
template <class Pp, class Sep, class Coll = ToVector>
constexpr auto sepBy(Pp p, Sep sep, Coll coll = {}) {
  return pm_detail::SepBy<Pp, Sep, Coll>{p, sep, coll};
}

// open, p, close in sequence; the value is p's.
template <class Open, class Close, class Pp>
constexpr auto between(Open open, Close close, Pp p) {
  return seqMap(pm_detail::Middle{}, open, p, close);
}

// ---- Operator chain --------------------------------------------------------------------------------
//
// chainr1 p op: p, then either (op giving f, then the chain again giving y; the value is f(x, y))
// or x as a constant. An operator that is read commits: if the chain after it fails, the whole
// fails after consuming input. The loop below gives exactly the outcome of that recursive rule for
// operators that consume whenever they succeed (as every operator of the system does).
//
// A folder receives the operands and operators in source order:
//   begin<V, F>(c) -> acc   operand(c, acc, x)   op(c, acc, f)   end(c, acc) -> value   drop(c, acc)

struct FoldRight {
  template <class V, class F>
  struct Acc {
    std::vector<V> xs;
    std::vector<F> fs;
  };
  template <class V, class F, class C>
  Acc<V, F> begin(C&) const { return {}; }
  template <class C, class A, class X>
  void operand(C&, A& a, X&& x) const { a.xs.push_back(std::forward<X>(x)); }
  template <class C, class A, class F>
  void op(C&, A& a, F&& f) const { a.fs.push_back(std::forward<F>(f)); }
  template <class C, class A>
  auto end(C&, A& a) const {
    auto y = std::move(a.xs.back());
    for (std::size_t i = a.fs.size(); i-- > 0;) y = a.fs[i](std::move(a.xs[i]), std::move(y));
    return y;
  }
  template <class C, class A>
  void drop(C&, A&) const {}
};

namespace pm_detail {

template <class Pp, class Op, class Folder>
struct Chainr1 {
  Pp p;
  Op op;
  Folder folder;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto acc = folder.template begin<ValueOf<Pp, C>, ValueOf<Op, C>>(c);
    using V = decltype(folder.end(c, acc));
    auto r = p(c, s);
    if (!r.ok) return retype<V>(r);
    bool consumed = r.consumed;
    auto cur = r.next;
    folder.operand(c, acc, std::move(r.value));
    for (;;) {
      auto o = op(c, cur);
      if (!o.ok) {
        if (o.consumed) {
          folder.drop(c, acc);
          return failure<V>(true, o.err);
        }
        // No operator: the chain ends with the value reached; op's error merged with the
        // constant's unknown one is the error of the result.
        return success(consumed, folder.end(c, acc), cur, o.err);
      }
      if (!o.consumed) throw RepeatedEmptySuccess("chainr1: the operator succeeded without consuming input");
      folder.op(c, acc, std::move(o.value));
      auto x = p(c, o.next);
      if (!x.ok) {
        folder.drop(c, acc);
        // After the operator the failure is a consumed one; an empty failure of the operand is
        // merged with the operator's error.
        return failure<V>(true, x.consumed ? x.err : c.merge(o.err, x.err));
      }
      folder.operand(c, acc, std::move(x.value));
      cur = x.next;
      consumed = true;
    }
  }
};

template <class Pp, class Unexpected>
struct NotFollowedBy {
  Pp p;
  Unexpected unexpected;
  template <class C>
  auto operator()(C& c, typename C::Pos s) const {
    auto r = Attempt<Pp>{p}(c, s);
    if (r.ok) {
      MsgRef u = c.leaf(MessageKind::Unexpected, unexpected(c, r.value));
      return failure<Unit>(false, c.err(s, c.join(c.msgs(r.err), u)));
    }
    // p's error merged with an unknown error at s.
    return success(false, Unit{}, s, r.err);
  }
};

}  // namespace pm_detail

template <class Pp, class Op, class Folder = FoldRight>
constexpr auto chainr1(Pp p, Op op, Folder folder = {}) {
  return pm_detail::Chainr1<Pp, Op, Folder>{p, op, folder};
}

// ---- Look-ahead ------------------------------------------------------------------------------------

// Succeeds without consuming input when p fails, and fails without consuming input when p succeeds.
// p runs under `attempt`; its value v is reported as Unexpected of `unexpected(c, v)`, a LazyText.
// A success of p (consumed or not) is an empty failure at the position of s holding the messages of
// p's success error followed by that Unexpected message.
template <class Pp, class Unexpected>
constexpr auto notFollowedBy(Pp p, Unexpected unexpected) {
  return pm_detail::NotFollowedBy<Pp, Unexpected>{p, unexpected};
}

// ---- Running -----------------------------------------------------------------------------------------

// The ParseError of a lazy error: the input gives the position and the texts of items.
template <class C>
ParseError toParseError(const C& c, const Err<typename C::Pos>& e) {
  static_assert(C::kExact, "toParseError: the context keeps no messages");
  return ParseError{c.input.sourcePos(e.pos), c.pool.messages(e.msgs, c.input)};
}

// Runs p from the start of the input: its value, or the ParseError of its failure. Input left over
// is not an error.
template <class C, class Pp>
ParseResult<ValueOf<Pp, C>> runParser(C& c, const Pp& p) {
  auto r = p(c, c.input.start());
  if (!r.ok) return toParseError(c, r.err);
  return std::move(r.value);
}

}  // namespace corvane
