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

template <class P>
struct Err {
  P pos{};
  MsgRef msgs = kNoMessages;
};

// The outcome of running a parser: consumed or empty, success (value, new state, error) or failure
// (error).
template <class P, class V>
struct Reply {
  using Value = V;
  V value{};
  P next{};
  Err<P> err{};
  bool ok = false;
  bool consumed = false;
};

template <class V, class P>
inline Reply<P, V> success(bool consumed, V value, P next, Err<P> err) {
  Reply<P, V> r;
  r.value = std::move(value);
  r.next = next;
  r.err = err;
  r.ok = true;
  r.consumed = consumed;
  return r;
}

template <class V, class P>
inline Reply<P, V> failure(bool consumed, Err<P> err) {
  Reply<P, V> r;
  r.err = err;
  r.consumed = consumed;
  return r;
}

// The same outcome with another value type (for failures, and for successes given a new value).
template <class W, class P, class V>
inline Reply<P, W> retype(const Reply<P, V>& r) {
  Reply<P, W> out;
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

// The state every parse needs: the input and the message pool. A grammar may derive from it to add
// its own state and to refine the hooks:
//   Mark mark(); void restore(const Mark&)   around `attempt`: undo what a failed attempt left behind
//   cutBegin(Pos) / cutEnd(mark)              around each item of `manyCut`
template <class In>
struct ParseContext {
  using Input = In;
  using Pos = typename In::Pos;

  explicit ParseContext(In in) : input(std::move(in)) {}

  In input;
  MsgPool pool;
  int attemptDepth = 0;  // how many attempts enclose the current step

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

template <class C, class P>
inline Err<typename C::Pos> merge(C& c, Err<P> a, Err<P> b) {
  return {a.pos, c.pool.join(a.msgs, b.msgs)};
}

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
template <class C, class P, class V1, class V2>
inline Reply<P, V2> then2(C& c, const Reply<P, V1>& r1, Reply<P, V2> r2) {
  if (r2.consumed) return r2;
  if (r2.ok) {
    r2.consumed = r1.consumed;
    return r2;
  }
  r2.err = merge(c, r1.err, r2.err);
  r2.consumed = r1.consumed;
  return r2;
}

namespace pm_detail {

template <class C, class P0, class... Ps>
auto seqRun(C& c, typename C::Pos s, const P0& p0, const Ps&... ps)
    -> Reply<typename C::Pos, std::tuple<ValueOf<P0, C>, ValueOf<Ps, C>...>> {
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

}  // namespace pm_detail

// p1, p2, ..., pn in sequence; the value is the tuple of their values.
template <class... Ps>
constexpr auto seq(Ps... ps) {
  static_assert(sizeof...(Ps) > 0);
  return [=](auto& c, auto s) { return pm_detail::seqRun(c, s, ps...); };
}

// p1, ..., pn in sequence; the value is f(v1, ..., vn), or f(c, v1, ..., vn) when f takes the
// context first.
template <class F, class... Ps>
constexpr auto seqMap(F f, Ps... ps) {
  return [=](auto& c, auto s) {
    auto r = pm_detail::seqRun(c, s, ps...);
    using W = std::decay_t<decltype(pm_detail::applyTuple(f, c, std::move(r.value)))>;
    auto out = retype<W>(r);
    if (r.ok) out.value = pm_detail::applyTuple(f, c, std::move(r.value));
    return out;
  };
}

// p then the parser k(v) made from p's value v.
template <class Pp, class K>
constexpr auto bind(Pp p, K k) {
  return [=](auto& c, auto s) {
    auto r1 = p(c, s);
    using Q = decltype(k(std::move(r1.value)));
    using W = ValueOf<Q, std::remove_reference_t<decltype(c)>>;
    if (!r1.ok) return retype<W>(r1);
    auto q = k(std::move(r1.value));
    return then2(c, r1, q(c, r1.next));
  };
}

// p then q; the value is q's.
template <class Pp, class Qq>
constexpr auto then(Pp p, Qq q) {
  return [=](auto& c, auto s) {
    auto r1 = p(c, s);
    using W = ValueOf<Qq, std::remove_reference_t<decltype(c)>>;
    if (!r1.ok) return retype<W>(r1);
    return then2(c, r1, q(c, r1.next));
  };
}

// ---- Values ----------------------------------------------------------------------------------------

// Empty success with v, the state unchanged, an unknown error at the current position.
template <class V>
constexpr auto pure(V v) {
  return [v](auto&, auto s) { return success(false, v, s, Err<decltype(s)>{s}); };
}

// p with f applied to its value (f(v) or f(c, v)); the outcome and the error are p's.
template <class Pp, class F>
constexpr auto map(Pp p, F f) {
  return [=](auto& c, auto s) {
    auto r = p(c, s);
    using W = std::decay_t<decltype(pm_detail::applyValue(f, c, std::move(r.value)))>;
    auto out = retype<W>(r);
    if (r.ok) out.value = pm_detail::applyValue(f, c, std::move(r.value));
    return out;
  };
}

// ---- Choice and backtracking -----------------------------------------------------------------------

// Ordered choice: q runs only after an empty failure of p. If q consumes, its outcome stands;
// otherwise p's error is merged with q's.
template <class Pp, class Qq>
constexpr auto orElse(Pp p, Qq q) {
  return [=](auto& c, auto s) {
    auto r1 = p(c, s);
    if (r1.ok || r1.consumed) return r1;
    auto r2 = q(c, s);
    static_assert(std::is_same_v<decltype(r1), decltype(r2)>, "orElse: alternatives of different value types");
    if (r2.consumed) return r2;
    r2.err = merge(c, r1.err, r2.err);
    return r2;
  };
}

// A consumed failure of p becomes an empty failure at the position where p began, its messages
// kept. Every other outcome is p's.
template <class Pp>
constexpr auto attempt(Pp p) {
  return [=](auto& c, auto s) {
    auto m = c.mark();
    ++c.attemptDepth;
    auto r = p(c, s);
    --c.attemptDepth;
    if (!r.ok) {
      c.restore(m);
      if (r.consumed) {
        r.consumed = false;
        r.err.pos = s;
      }
    }
    return r;
  };
}

// On an empty failure, and on an empty success whose error has messages, the error is relabelled:
// its Expecting messages are removed and Expecting `label` is put in front. Consumed outcomes and
// an empty success with an unknown error are unchanged.
template <class Pp>
constexpr auto labelled(Pp p, LazyText label) {
  return [=](auto& c, auto s) {
    auto r = p(c, s);
    if (!r.consumed && (!r.ok || r.err.msgs != kNoMessages)) r.err.msgs = c.pool.relabel(r.err.msgs, label);
    return r;
  };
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
  return [=](auto& c, auto s) {
    using V = ValueOf<Pp, std::remove_reference_t<decltype(c)>>;
    return option(std::optional<V>(), map(p, [](V v) { return std::optional<V>(std::move(v)); }))(c, s);
  };
}

// An empty failure with an unknown error at the current position.
template <class V>
constexpr auto zero() {
  return [](auto&, auto s) { return failure<V>(false, Err<decltype(s)>{s}); };
}

// p1 `orElse` (p2 `orElse` (... (pn `orElse` zero))).
template <class P0, class... Ps>
constexpr auto choice(P0 p0, Ps... ps) {
  return [=](auto& c, auto s) {
    using V = ValueOf<P0, std::remove_reference_t<decltype(c)>>;
    if constexpr (sizeof...(Ps) == 0) return orElse(p0, zero<V>())(c, s);
    else return orElse(p0, choice(ps...))(c, s);
  };
}

// choice over a list of parsers of one type, in order.
template <class Pp>
auto choiceOf(std::vector<Pp> ps) {
  return [ps = std::move(ps)](auto& c, auto s) {
    using V = ValueOf<Pp, std::remove_reference_t<decltype(c)>>;
    Err<decltype(s)> err{s};
    bool first = true;
    for (const Pp& p : ps) {
      auto r = p(c, s);
      if (r.ok || r.consumed) return r;
      err = first ? r.err : merge(c, err, r.err);
      first = false;
    }
    // ... `orElse` zero: the last merge is with an unknown error.
    return failure<V>(false, err);
  };
}

// An empty failure at the current position with the one message Plain `text`.
template <class V>
constexpr auto failWith(std::string_view text) {
  return [=](auto& c, auto s) {
    return failure<V>(false, Err<decltype(s)>{s, c.pool.leaf(MessageKind::Plain, LazyText::literal(text))});
  };
}

// Empty success with the current position and an unknown error.
constexpr auto getPosition() {
  return [](auto&, auto s) { return success(false, s, s, Err<decltype(s)>{s}); };
}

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
    -> Reply<typename C::Pos, decltype(coll.end(c, acc))> {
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
constexpr auto manyWith(Pp p, Coll coll) {
  return [=](auto& c, auto s) {
    using C = std::remove_reference_t<decltype(c)>;
    auto acc = coll.template begin<ValueOf<Pp, C>>(c);
    return manyLoop<Cut>(c, s, s, false, p, coll, acc);
  };
}

}  // namespace pm_detail

// Zero or more p; the value is the list of p's values (see ToVector for other collectors).
template <class Pp, class Coll = ToVector>
constexpr auto many(Pp p, Coll coll = {}) {
  return pm_detail::manyWith<false>(p, coll);
}

// `many` whose items are never read again once read (no attempt encloses it in the grammar): the
// messages made while reading each item are released after it (ParseContext::cutEnd).
template <class Pp, class Coll = ToVector>
constexpr auto manyCut(Pp p, Coll coll = {}) {
  return pm_detail::manyWith<true>(p, coll);
}

// p, then `many` p; the value is p's first value followed by the others.
template <class Pp, class Coll = ToVector>
constexpr auto many1(Pp p, Coll coll = {}) {
  return [=](auto& c, auto s) {
    using C = std::remove_reference_t<decltype(c)>;
    auto acc = coll.template begin<ValueOf<Pp, C>>(c);
    using L = decltype(coll.end(c, acc));
    auto r1 = p(c, s);
    if (!r1.ok) return retype<L>(r1);
    coll.add(c, acc, std::move(r1.value));
    if (!r1.consumed) throw RepeatedEmptySuccess("many1: the repeated parser succeeded without consuming input");
    return pm_detail::manyLoop<false>(c, s, r1.next, true, p, coll, acc);
  };
}

// (p, then `many` of (sep, then p)) `orElse` (the empty list). After a separator an item is
// required: its empty failure is then a consumed failure.
template <class Pp, class Sep, class Coll = ToVector>
constexpr auto sepBy(Pp p, Sep sep, Coll coll = {}) {
  return [=](auto& c, auto s) {
    using C = std::remove_reference_t<decltype(c)>;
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
    return pm_detail::manyLoop<false>(c, s, r1.next, true, then(sep, p), coll, acc);
  };
}

// open, p, close in sequence; the value is p's.
template <class Open, class Close, class Pp>
constexpr auto between(Open open, Close close, Pp p) {
  return seqMap([](auto&&, auto&& v, auto&&) { return std::move(v); }, open, p, close);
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

template <class Pp, class Op, class Folder = FoldRight>
constexpr auto chainr1(Pp p, Op op, Folder folder = {}) {
  return [=](auto& c, auto s) {
    using C = std::remove_reference_t<decltype(c)>;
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
        return failure<V>(true, x.consumed ? x.err : merge(c, o.err, x.err));
      }
      folder.operand(c, acc, std::move(x.value));
      cur = x.next;
      consumed = true;
    }
  };
}

// ---- Look-ahead ------------------------------------------------------------------------------------

// Succeeds without consuming input when p fails, and fails without consuming input when p succeeds.
// p runs under `attempt`; its value v is reported as Unexpected of `unexpected(c, v)`, a LazyText.
// A success of p (consumed or not) is an empty failure at the position of s holding the messages of
// p's success error followed by that Unexpected message.
template <class Pp, class Unexpected>
constexpr auto notFollowedBy(Pp p, Unexpected unexpected) {
  return [=](auto& c, auto s) {
    auto r = attempt(p)(c, s);
    if (r.ok) {
      MsgRef u = c.pool.leaf(MessageKind::Unexpected, unexpected(c, r.value));
      return failure<Unit>(false, Err<decltype(s)>{s, c.pool.join(r.err.msgs, u)});
    }
    // p's error merged with an unknown error at s.
    return success(false, Unit{}, s, Err<decltype(s)>{r.err.pos, r.err.msgs});
  };
}

// ---- Running -----------------------------------------------------------------------------------------

// The ParseError of a lazy error: the input gives the position and the texts of items.
template <class C>
ParseError toParseError(const C& c, Err<typename C::Pos> e) {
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
