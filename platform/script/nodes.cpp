// Evaluation of expression nodes. Nodes that can fail (operators, calls,
// indexes, members) catch what their own work throws and rethrow it as a
// script exception at their position; a failure inside an inner node is
// already positioned and passes through unchanged.
#include "script/nodes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/stack_bound.h"

namespace script {

namespace {

// Runs the expression tree of a script: each node evaluates its children through Eval, combines
// their Values and returns a new one, while Store and Address serve assignments and var
// parameters. Interp carries the shared state, above all the current frame, whose slots hold the
// result, arguments and locals of the running routine. Calls build a new frame, switch to it and
// restore the caller's on every exit. Binary operators have typed shortcuts chosen once by
// Specialize, and fall back to the general rules in Binary for what the shortcuts do not settle.
[[noreturn]] void SyntaxNodeRun() { throw rtl::Exception("Internal error: unresolved expression"); }

int Height(const ExprPtr& e) { return e ? e->height : 0; }

}  // namespace

// The default for nodes that are not assignable; those that are override it.
void Expr::Store(Interp&, Value) const { throw rtl::Exception("Left side cannot be assigned to"); }

bool Expr::EvalBool(Interp& in) const {
  // Evaluated outside the try, as errors of the node's own evaluation need no second positioning.
  const Value v = Eval(in);
  if (v.Kind() == ValueKind::Boolean) return v.RawBool();
  try {
    if (v.IsNull()) throw rtl::InvalidVarCast();
    return v.ToBool();
  } catch (...) {
    in.Rethrow(pos);
  }
}
// By default a node is not a constant expression, and out stays untouched.
bool Expr::Fold(const std::function<bool(const std::string&, Value&)>&, Value&) const { return false; }

// These four nodes hold syntax only and must have been replaced by bound nodes before the tree
// runs.
Value NameExpr::Eval(Interp&) const { SyntaxNodeRun(); }
Value MemberExpr::Eval(Interp&) const { SyntaxNodeRun(); }
Value CallSyntax::Eval(Interp&) const { SyntaxNodeRun(); }
Value IndexSyntax::Eval(Interp&) const { SyntaxNodeRun(); }

MemberExpr::MemberExpr(Pos p, ExprPtr b, std::string n, bool q)
    : Expr(p, ExprKind::Member), base(std::move(b)), name(std::move(n)), quoted(q) {
  // The height is one more than that of the tallest child, and is kept up to date by each
  // constructor, so it can be read without walking the tree.
  height = base->height + 1;
}
CallSyntax::CallSyntax(Pos p, ExprPtr c, std::vector<ExprPtr> a)
    : Expr(p, ExprKind::Call), callee(std::move(c)), args(std::move(a)) {
  height = callee->height + 1;
  for (const ExprPtr& e : args) height = std::max(height, e->height + 1);
}
IndexSyntax::IndexSyntax(Pos p, ExprPtr b, std::vector<ExprPtr> i)
    : Expr(p, ExprKind::Index), base(std::move(b)), indexes(std::move(i)) {
  height = base->height + 1;
  for (const ExprPtr& e : indexes) height = std::max(height, e->height + 1);
}

// ---- sets and open arrays ----

Value SetLitExpr::Eval(Interp& in) const {
  auto body = std::make_shared<ArrayBody>();
  try {
    // lows and highs run in parallel; an empty highs entry marks a single item rather than a
    // range.
    for (std::size_t k = 0; k < lows.size(); ++k) {
      Value lo = lows[k]->Eval(in);
      if (!highs[k]) {
        body->Items.push_back(std::move(lo));
        continue;
      }
      const std::int64_t a = lo.ToInt(), b = highs[k]->Eval(in).ToInt();
      // Limits one range to 2^24 items: 0..16777215 passes, 0..16777216 does not. A reversed range
      // such as 5..3 adds nothing.
      if (b >= a && b - a >= (1 << 24)) throw rtl::RangeError();
      for (std::int64_t v = a; v <= b; ++v) body->Items.push_back(Value(v));
    }
  } catch (...) {
    in.Rethrow(pos);
  }
  return Value::Array(std::move(body));
}

// Tests membership without building the array and stops at the first match, so later items are not
// evaluated. There is no try here because InExpr::Eval, which calls it, positions the errors.
bool SetLitExpr::Contains(Interp& in, const Value& v) const {
  for (std::size_t k = 0; k < lows.size(); ++k) {
    const Value lo = lows[k]->Eval(in);
    if (!highs[k]) {
      if (ValuesEqual(v, lo)) return true;
      continue;
    }
    const Value hi = highs[k]->Eval(in);
    // Bounds are compared by the operator rules, not by listing integers: 2.5 lies in 2..3,
    // although Eval would list just 2 and 3.
    if (Binary(BinOp::Ge, v, lo).RawBool() && Binary(BinOp::Le, v, hi).RawBool()) return true;
  }
  return false;
}

InExpr::InExpr(Pos p, ExprPtr a, ExprPtr s) : Expr(p), l(std::move(a)), set(std::move(s)) {
  height = std::max(Height(l), Height(set)) + 1;
}

Value InExpr::Eval(Interp& in) const {
  const Value v = l->Eval(in);
  try {
    // Null on the left is an error rather than simply not found.
    if (v.IsNull()) throw rtl::InvalidVarCast();
    // A set written in place takes the shortcut that builds no array.
    if (set->kind == ExprKind::SetLit) return Value(static_cast<const SetLitExpr&>(*set).Contains(in, v));
    const Value s = set->Eval(in);
    if (s.Kind() != ValueKind::Array) throw rtl::InvalidVarCast();
    for (const Value& item : s.RawArray().Items) {
      if (ValuesEqual(v, item)) return Value(true);
    }
    return Value(false);
  } catch (...) {
    in.Rethrow(pos);
  }
}

ExprPtr MakeIn(Pos p, ExprPtr l, ExprPtr set) { return std::make_unique<InExpr>(p, std::move(l), std::move(set)); }

// ---- operators ----

BinaryExpr::BinaryExpr(Pos p, BinOp o, ExprPtr a, ExprPtr b) : Expr(p), op(o), l(std::move(a)), r(std::move(b)) {
  height = std::max(l->height, r->height) + 1;
}

// Records which operands are plain variables or constants, so they can be read in place, and picks
// the matching evaluator. It looks at the child nodes' types, so the children must be final by
// then.
void BinaryExpr::Specialize(bool rightIsFreeOfScriptCalls) {
  auto shape = [](const Expr& e, Shape& sh, int& slot, const Value*& constant) {
    if (auto* loc = dynamic_cast<const LocalExpr*>(&e)) {
      sh = Shape::Local;
      slot = loc->slot;
    } else if (auto* ref = dynamic_cast<const RefExpr*>(&e)) {
      sh = Shape::Ref;
      slot = ref->slot;
    } else if (auto* c = dynamic_cast<const ConstExpr*>(&e)) {
      sh = Shape::Const;
      // Points into the child node, which this node owns, so it stays valid as long as the node
      // does.
      constant = &c->value;
    }
  };
  if (op == BinOp::And || op == BinOp::Or) return;  // short-circuit keeps the general path
  shape(*r, rShape_, rSlot_, rConst_);
  shape(*l, lShape_, lSlot_, lConst_);
  // A left variable is read in place only if the right side cannot change it. In x + F(), where F
  // assigns x, reading through a pointer would add the new x; Shape::Other makes a copy of x
  // before F runs.
  if ((lShape_ == Shape::Local || lShape_ == Shape::Ref) && !rightIsFreeOfScriptCalls) lShape_ = Shape::Other;
  FastPair f;
  switch (op) {
    case BinOp::Add: f = PickL<BinOp::Add>(lShape_, rShape_); break;
    case BinOp::Sub: f = PickL<BinOp::Sub>(lShape_, rShape_); break;
    case BinOp::Mul: f = PickL<BinOp::Mul>(lShape_, rShape_); break;
    case BinOp::Div: f = PickL<BinOp::Div>(lShape_, rShape_); break;
    case BinOp::IntDiv: f = PickL<BinOp::IntDiv>(lShape_, rShape_); break;
    case BinOp::Mod: f = PickL<BinOp::Mod>(lShape_, rShape_); break;
    case BinOp::Lt: f = PickL<BinOp::Lt>(lShape_, rShape_); break;
    case BinOp::Le: f = PickL<BinOp::Le>(lShape_, rShape_); break;
    case BinOp::Gt: f = PickL<BinOp::Gt>(lShape_, rShape_); break;
    case BinOp::Ge: f = PickL<BinOp::Ge>(lShape_, rShape_); break;
    case BinOp::Eq: f = PickL<BinOp::Eq>(lShape_, rShape_); break;
    case BinOp::Ne: f = PickL<BinOp::Ne>(lShape_, rShape_); break;
    // Other operators leave both pointers null, and Eval then takes the general path.
    default: break;
  }
  fast_ = f.value;
  fastBool_ = f.boolean;
}

namespace {

constexpr bool IsComparison(BinOp op) {
  return op == BinOp::Lt || op == BinOp::Le || op == BinOp::Gt || op == BinOp::Ge || op == BinOp::Eq ||
         op == BinOp::Ne;
}

template <BinOp Op, class T>
bool CompareAs(T x, T y) {
  if constexpr (Op == BinOp::Lt) return x < y;
  if constexpr (Op == BinOp::Le) return x <= y;
  if constexpr (Op == BinOp::Gt) return x > y;
  if constexpr (Op == BinOp::Ge) return x >= y;
  if constexpr (Op == BinOp::Eq) return x == y;
  if constexpr (Op == BinOp::Ne) return x != y;
  // Reached for operators that are no comparison; it only serves to give the template a return
  // value.
  return false;
}

bool IsIntOrDouble(ValueKind k) { return k == ValueKind::Integer || k == ValueKind::Double; }
// The kind must be Integer or Double, as IsIntOrDouble tests. Integers beyond 2^53 may be rounded.
double AsDouble(const Value& v) {
  return v.Kind() == ValueKind::Double ? v.RawDouble() : static_cast<double>(v.RawInt());
}

}  // namespace

template <BinOp Op, BinaryExpr::Shape L>
BinaryExpr::FastPair BinaryExpr::PickR(Shape r) {
  // Passing both through generic parameters lets a function address and nullptr fill the same pair
  // type. Operators other than comparisons have no boolean form.
  auto pair = [](auto fn, auto boolFn) { return FastPair{fn, boolFn}; };
  switch (r) {
    case Shape::Other:
      if constexpr (IsComparison(Op)) return pair(&EvalT<Op, L, Shape::Other>, &EvalBoolT<Op, L, Shape::Other>);
      return pair(&EvalT<Op, L, Shape::Other>, nullptr);
    case Shape::Local:
      if constexpr (IsComparison(Op)) return pair(&EvalT<Op, L, Shape::Local>, &EvalBoolT<Op, L, Shape::Local>);
      return pair(&EvalT<Op, L, Shape::Local>, nullptr);
    case Shape::Const:
      if constexpr (IsComparison(Op)) return pair(&EvalT<Op, L, Shape::Const>, &EvalBoolT<Op, L, Shape::Const>);
      return pair(&EvalT<Op, L, Shape::Const>, nullptr);
    // A var parameter has no shortcut of its own; the empty pair sends the node to EvalGeneric,
    // which still reads it in place.
    default: return FastPair{};
  }
}

template <BinOp Op>
BinaryExpr::FastPair BinaryExpr::PickL(Shape l, Shape r) {
  switch (l) {
    case Shape::Other: return PickR<Op, Shape::Other>(r);
    case Shape::Local: return PickR<Op, Shape::Local>(r);
    case Shape::Const: return PickR<Op, Shape::Const>(r);
    default: return FastPair{};
  }
}

template <BinaryExpr::Shape L, BinaryExpr::Shape R>
std::pair<const Value*, const Value*> BinaryExpr::FastOperands(const BinaryExpr& e, Interp& in, Value& ta,
                                                               Value& tb) {
  // The result may point to ta and tb, so they belong to the caller and must live as long as the
  // pointers are used. The left side is finished before the right side starts, which keeps the
  // script's order of evaluation.
  const Value* pa = &ta;
  if constexpr (L == Shape::Other) {
    ta = e.l->Eval(in);
  } else {
    pa = Operand(in, L, e.lSlot_, e.lConst_, nullptr);
  }
  const Value* pb = &tb;
  if constexpr (R == Shape::Other) {
    tb = e.r->Eval(in);
  } else {
    pb = Operand(in, R, e.rSlot_, e.rConst_, nullptr);
  }
  return {pa, pb};
}

template <BinOp Op, BinaryExpr::Shape L, BinaryExpr::Shape R>
Value BinaryExpr::EvalT(const BinaryExpr& e, Interp& in) {
  // These hold operands that had to be evaluated; for variables and constants they stay empty and
  // the pointers lead to the stored values.
  Value ta, tb;
  const auto [pa, pb] = FastOperands<L, R>(e, in, ta, tb);
  const Value& a = *pa;
  const Value& b = *pb;
  const ValueKind ka = a.Kind(), kb = b.Kind();
  if (ka == ValueKind::Integer && kb == ValueKind::Integer) {
    const std::int64_t x = a.RawInt(), y = b.RawInt();
    std::int64_t res;
    if constexpr (Op == BinOp::Add) {
      // On overflow nothing is returned here, and the operands go on to Tail and from there to
      // Binary. A plain "/" of two integers has no branch in this chain and takes the same way.
      if (!__builtin_add_overflow(x, y, &res)) return Value(res);
    } else if constexpr (Op == BinOp::Sub) {
      if (!__builtin_sub_overflow(x, y, &res)) return Value(res);
    } else if constexpr (Op == BinOp::Mul) {
      if (!__builtin_mul_overflow(x, y, &res)) return Value(res);
    } else if constexpr (Op == BinOp::IntDiv) {
      // Only positive divisors are handled here. Zero goes to the general rules, and so does -1,
      // with which the smallest 64-bit integer would overflow.
      if (y > 0) return Value(x / y);
    } else if constexpr (Op == BinOp::Mod) {
      if (y > 0) return Value(x % y);
    } else if constexpr (IsComparison(Op)) {
      return Value(CompareAs<Op>(x, y));
    }
  } else if constexpr (Op == BinOp::IntDiv || Op == BinOp::Mod) {
    // floats are rounded first: the general rules
  } else if (IsIntOrDouble(ka) && IsIntOrDouble(kb)) {
    const double x = AsDouble(a), y = AsDouble(b);
    double res = 0.0;
    if constexpr (Op == BinOp::Add) {
      res = x + y;
    } else if constexpr (Op == BinOp::Sub) {
      res = x - y;
    } else if constexpr (Op == BinOp::Mul) {
      res = x * y;
    } else if constexpr (Op == BinOp::Div) {
      // NaN serves as the mark for "not settled here": it fails the isfinite test below, so a
      // division by zero reaches the general rules.
      res = y != 0.0 ? x / y : std::numeric_limits<double>::quiet_NaN();
    } else if constexpr (Op == BinOp::Eq || Op == BinOp::Ne) {
      res = std::numeric_limits<double>::quiet_NaN();  // the general rules decide
    } else {
      return Value(CompareAs<Op>(x, y));
    }
    // An infinite result, as from 1e308 * 10, is not returned either but left to Binary.
    if (std::isfinite(res)) return Value(res);
  }
  return e.Tail(in, a, b, ta);
}

template <BinOp Op, BinaryExpr::Shape L, BinaryExpr::Shape R>
bool BinaryExpr::EvalBoolT(const BinaryExpr& e, Interp& in) {
  // The boolean twin of EvalT: conditions get a plain bool without a Value being built for the
  // result.
  Value ta, tb;
  const auto [pa, pb] = FastOperands<L, R>(e, in, ta, tb);
  const Value& a = *pa;
  const Value& b = *pb;
  const ValueKind ka = a.Kind(), kb = b.Kind();
  if (ka == ValueKind::Integer && kb == ValueKind::Integer) return CompareAs<Op>(a.RawInt(), b.RawInt());
  if (IsIntOrDouble(ka) && IsIntOrDouble(kb)) return CompareAs<Op>(AsDouble(a), AsDouble(b));
  return e.TailBool(in, a, b);
}

Value BinaryExpr::Eval(Interp& in) const {
  if (fast_ != nullptr) return fast_(*this, in);
  return EvalGeneric(in);
}

Value BinaryExpr::EvalGeneric(Interp& in) const {
  // And and Or arrive here, as do operators or operand shapes without a shortcut. An operand read
  // in place leaves its temporary empty.
  Value ta = lShape_ == Shape::Other ? l->Eval(in) : Value();
  // The right side is skipped only when the left is a Boolean and the engine's setting allows it;
  // with integers on the left both sides are needed for the bitwise result.
  if (lShape_ == Shape::Other && (op == BinOp::And || op == BinOp::Or) && in.shortBoolEval &&
      ta.Kind() == ValueKind::Boolean) {
    // Short-circuit on booleans; bitwise operations on integers evaluate both sides.
    if (op == BinOp::And && !ta.RawBool()) return ta;
    if (op == BinOp::Or && ta.RawBool()) return ta;
  }
  const Value* pa = Operand(in, lShape_, lSlot_, lConst_, &ta);
  Value tb = rShape_ == Shape::Other ? r->Eval(in) : Value();
  const Value* pb = Operand(in, rShape_, rSlot_, rConst_, &tb);
  return Tail(in, *pa, *pb, ta);
}

// Common end of the fast and general paths. ta is the left operand itself only when the left shape
// is Other; otherwise a refers to storage that must not be changed.
Value BinaryExpr::Tail(Interp& in, const Value& a, const Value& b, Value& ta) const {
  if (a.Kind() == ValueKind::Integer && b.Kind() == ValueKind::Integer) {
    const std::int64_t x = a.RawInt(), y = b.RawInt();
    std::int64_t res;
    switch (op) {
      case BinOp::Add:
        if (!__builtin_add_overflow(x, y, &res)) return Value(res);
        break;
      case BinOp::Sub:
        if (!__builtin_sub_overflow(x, y, &res)) return Value(res);
        break;
      case BinOp::Mul:
        if (!__builtin_mul_overflow(x, y, &res)) return Value(res);
        break;
      case BinOp::IntDiv:
        // Same limit as in EvalT: zero and negative divisors go to Binary.
        if (y > 0) return Value(x / y);
        break;
      case BinOp::Mod:
        if (y > 0) return Value(x % y);
        break;
      case BinOp::Lt: return Value(x < y);
      case BinOp::Le: return Value(x <= y);
      case BinOp::Gt: return Value(x > y);
      case BinOp::Ge: return Value(x >= y);
      case BinOp::Eq: return Value(x == y);
      case BinOp::Ne: return Value(x != y);
      default: break;
    }
  } else if ((a.Kind() == ValueKind::Double || a.Kind() == ValueKind::Integer) &&
             (b.Kind() == ValueKind::Double || b.Kind() == ValueKind::Integer)) {
    // At least one double: floating point unless the operator needs integers.
    const double x = AsDouble(a);
    const double y = AsDouble(b);
    double res;
    switch (op) {
      case BinOp::Lt: return Value(x < y);
      case BinOp::Le: return Value(x <= y);
      case BinOp::Gt: return Value(x > y);
      case BinOp::Ge: return Value(x >= y);
      case BinOp::Add: res = x + y; break;
      case BinOp::Sub: res = x - y; break;
      case BinOp::Mul: res = x * y; break;
      case BinOp::Div: res = y != 0.0 ? x / y : std::numeric_limits<double>::quiet_NaN(); break;
      // Operators not listed, such as equality and integer division, get NaN and so end in Binary.
      default: res = std::numeric_limits<double>::quiet_NaN(); break;
    }
    if (std::isfinite(res)) return Value(res);
  } else if (op == BinOp::Add && a.Kind() == ValueKind::String && b.Kind() == ValueKind::String &&
             lShape_ == Shape::Other) {
    try {
      // The joined length is checked before the left text grows.
      CheckTextLength(ta.RawString().size() + b.RawString().size());
    } catch (...) {
      in.Rethrow(pos);
    }
    // ta is a temporary of this evaluation, so the right text can be appended to it directly. For
    // a variable on the left this would alter the variable, hence the test for Shape::Other above.
    ta.MutableString() += b.RawString();
    return ta;
  }
  try {
    return Binary(op, a, b);
  } catch (...) {
    in.Rethrow(pos);
  }
}

bool BinaryExpr::EvalBool(Interp& in) const {
  if (fastBool_ != nullptr) return fastBool_(*this, in);
  return EvalBoolGeneric(in);
}

bool BinaryExpr::EvalBoolGeneric(Interp& in) const {
  switch (op) {
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge:
    case BinOp::Eq:
    case BinOp::Ne: break;
    // The qualified call runs the base version, which evaluates through Eval and converts the
    // result; an unqualified one would end up here again without end.
    default: return Expr::EvalBool(in);
  }
  Value ta = lShape_ == Shape::Other ? l->Eval(in) : Value();
  const Value& a = *Operand(in, lShape_, lSlot_, lConst_, &ta);
  Value tb = rShape_ == Shape::Other ? r->Eval(in) : Value();
  const Value& b = *Operand(in, rShape_, rSlot_, rConst_, &tb);
  const ValueKind ka = a.Kind(), kb = b.Kind();
  if (IsIntOrDouble(ka) && IsIntOrDouble(kb)) {
    // Two integers are compared as integers, since as doubles 2^53 and 2^53 + 1 would count as
    // equal.
    if (ka == ValueKind::Integer && kb == ValueKind::Integer) return CompareInts(a.RawInt(), b.RawInt());
    const double x = AsDouble(a), y = AsDouble(b);
    switch (op) {
      case BinOp::Lt: return x < y;
      case BinOp::Le: return x <= y;
      case BinOp::Gt: return x > y;
      case BinOp::Ge: return x >= y;
      case BinOp::Eq: return x == y;
      default: return x != y;
    }
  }
  return TailBool(in, a, b);
}

bool BinaryExpr::TailBool(Interp& in, const Value& a, const Value& b) const {
  try {
    // RawBool needs a Boolean result, so this may be called for comparison operators only, as both
    // callers ensure.
    return Binary(op, a, b).RawBool();
  } catch (...) {
    in.Rethrow(pos);
  }
}

bool BinaryExpr::Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const {
  Value a, b;
  // Both sides must be constant; otherwise out is left alone. Errors from Binary reach the caller
  // without a position, as no interpreter is at hand here.
  if (!l->Fold(lookup, a) || !r->Fold(lookup, b)) return false;
  out = Binary(op, a, b);
  return true;
}

ExprPtr MakeBinary(Pos p, BinOp op, ExprPtr l, ExprPtr r) {
  return std::make_unique<BinaryExpr>(p, op, std::move(l), std::move(r));
}

UnaryExpr::UnaryExpr(Pos p, bool n, ExprPtr a) : Expr(p), isNot(n), e(std::move(a)) { height = e->height + 1; }

Value UnaryExpr::Eval(Interp& in) const {
  const Value v = e->Eval(in);
  try {
    return isNot ? LogicalNot(v) : Negate(v);
  } catch (...) {
    in.Rethrow(pos);
  }
}

bool UnaryExpr::Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const {
  Value v;
  if (!e->Fold(lookup, v)) return false;
  out = isNot ? LogicalNot(v) : Negate(v);
  return true;
}

ExprPtr MakeNegate(Pos p, ExprPtr e) { return std::make_unique<UnaryExpr>(p, false, std::move(e)); }
ExprPtr MakeNot(Pos p, ExprPtr e) { return std::make_unique<UnaryExpr>(p, true, std::move(e)); }

// ---- names bound at compile time ----

Value NamedObjectExpr::Eval(Interp& in) const { return in.engine.NamedObjects()[static_cast<std::size_t>(index)].second; }

Value HostNameExpr::Eval(Interp& in) const {
  Value v;
  try {
    if (!resolver->Resolve(name, v)) throw rtl::Exception("Unknown name '" + name + "'");
  } catch (...) {
    in.Rethrow(pos);
  }
  return v;
}

Value LibVarExpr::Eval(Interp& in) const {
  try {
    // A library variable is read by a call without arguments and without an object.
    CallContext ctx(in.engine, {}, ObjectRef{});
    def->getter(ctx);
    return std::move(ctx.Result());
  } catch (...) {
    in.Rethrow(pos);
  }
}

void LibVarExpr::Store(Interp& in, Value v) const {
  try {
    // The span covers the local copy v, so the setter finds the new value as argument 0.
    CallContext ctx(in.engine, std::span<Value>(&v, 1), ObjectRef{});
    def->setter(ctx);
  } catch (...) {
    in.Rethrow(pos);
  }
}

// ---- calls ----

Value CallScriptExpr::Eval(Interp& in) const {
  const Routine& r = *routine;
  if (r.fastCall) {
    // No var parameters and a small frame: slots on the C++ stack, nothing else.
    constexpr std::size_t kFast = 8;
    // Raw storage avoids constructing eight Values for each call. count says how many exist, so
    // the destructor ends exactly those, even if an argument fails halfway.
    struct Slots {
      alignas(Value) unsigned char raw[kFast * sizeof(Value)];
      std::size_t count = 0;
      Value* data() { return std::launder(reinterpret_cast<Value*>(raw)); }
      ~Slots() {
        for (std::size_t k = 0; k < count; ++k) data()[k].~Value();
      }
    } slots;
    const std::size_t slotCount = r.slotInit.size();
    const std::size_t argCount = args.size();
    Value* base = reinterpret_cast<Value*>(slots.raw);
    // Result, then the arguments (evaluated in the caller's frame), then the locals.
    new (base) Value(r.slotInit[0]);
    slots.count = 1;
    // in.frame is still the caller's, so arguments see the caller's variables. With two parameters
    // and one local, slot 0 is the result, 1 and 2 the arguments, 3 the local.
    for (std::size_t k = 0; k < argCount; ++k) {
      new (base + k + 1) Value(args[k]->Eval(in));
      // Raised only after the constructor has succeeded, so a slot that failed is not destroyed.
      slots.count = k + 2;
    }
    for (std::size_t k = argCount + 1; k < slotCount; ++k) {
      new (base + k) Value(r.slotInit[k]);
      slots.count = k + 1;
    }
    return Enter(in, slots.data(), nullptr);
  }
  return SlowCall(in);
}

inline Value CallScriptExpr::Enter(Interp& in, Value* slots, Value** refs) const {
  const Routine& r = *routine;
  // The frame lives on the C++ stack and only points to the slots and refs, which the calling
  // function must keep until Enter returns.
  Frame f;
  f.slots = slots;
  f.refs = refs;
  f.routine = &r;
  Frame* caller = in.frame;
  // A nested routine needs the frame of the routine that encloses it in the source, which need not
  // be its caller. hops counts the steps up from the caller: 0 takes the caller itself, 1 the
  // caller's parent, as when a nested routine calls its sibling.
  if (r.level > 1) {
    Frame* p = caller;
    for (int k = 0; k < hops; ++k) p = p->parent;
    f.parent = p;
  }
  f.depth = (caller ? caller->depth : 0) + 1;
  in.Tick(pos);
  // Two limits apply, the number of nested calls and the C++ stack really used, because deep
  // expressions take more stack per call. The stack grows downwards, so a lower position means
  // more use.
  if (f.depth > kMaxCallDepth || StackPosition() < in.stackLimit) {
    // Thrown and caught on the spot because Rethrow works on the exception being handled and adds
    // the position of the call.
    try {
      throw rtl::StackOverflow();
    } catch (...) {
      in.Rethrow(pos);
    }
  }
  in.frame = &f;
  // Puts the caller's frame back on normal return and on exceptions alike; otherwise in.frame
  // would point to a frame that is gone.
  struct Restore {
    Interp& in;
    Frame* caller;
    ~Restore() { in.frame = caller; }
  } restore{in, caller};
  // Only running out of memory is positioned here; other exceptions from the body pass through.
  try {
    r.body->Run(in);
  } catch (const std::bad_alloc&) {
    in.Rethrow(r.pos);  // no finer place is known: the routine's own
  }
  // The result is moved out before the calling function destroys the slots.
  return std::move(slots[0]);
}

Value CallScriptExpr::SlowCall(Interp& in) const {
  const Routine& r = *routine;
  // Small frames live on the C++ stack; larger ones on the heap.
  constexpr std::size_t kInline = 8;
  const std::size_t slotCount = r.slotInit.size();
  // Exactly slotCount values constructed in raw storage, destroyed on any exit.
  struct InlineSlots {
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];
    std::size_t count = 0;
    Value* data() { return std::launder(reinterpret_cast<Value*>(raw)); }
    ~InlineSlots() {
      for (std::size_t k = 0; k < count; ++k) data()[k].~Value();
    }
  } inlineSlots;
  Value* inlineRefs[kInline];
  std::vector<Value> heapSlots;
  std::vector<Value*> heapRefs;
  Value* slots;
  Value** refs = nullptr;
  if (slotCount <= kInline) {
    Value* base = reinterpret_cast<Value*>(inlineSlots.raw);
    for (std::size_t k = 0; k < slotCount; ++k) {
      new (base + k) Value(r.slotInit[k]);
      inlineSlots.count = k + 1;
    }
    slots = inlineSlots.data();
  } else {
    // Copies the initial values of all slots at once; the arguments then overwrite theirs. The
    // vector is not resized afterwards, so slots stays valid.
    heapSlots = r.slotInit;
    slots = heapSlots.data();
  }
  std::vector<std::pair<std::size_t, Value>> temps;  // by-ref arguments without storage
  const std::size_t n = args.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t slot = k + 1;
    if (r.params[k].byRef) {
      // The table is set up at the first var parameter. It is indexed by slot number like slots,
      // and null entries mark slots that are not references.
      if (refs == nullptr) {
        if (slotCount <= kInline) {
          std::fill(inlineRefs, inlineRefs + kInline, nullptr);
          refs = inlineRefs;
        } else {
          heapRefs.assign(slotCount, nullptr);
          refs = heapRefs.data();
        }
      }
      // Array elements go by copy-in/copy-out: the callee may resize the array.
      Value* a = dynamic_cast<const IndexExpr*>(args[k].get()) ? nullptr : args[k]->Address(in);
      // Without an address the callee works on a temporary copy, which is written back after the
      // call.
      if (a == nullptr) temps.emplace_back(k, args[k]->Eval(in));
      refs[slot] = a;
    } else {
      slots[slot] = args[k]->Eval(in);
    }
  }
  // Temporaries get stable addresses only once the vector is complete.
  for (auto& t : temps) refs[t.first + 1] = &t.second;
  Value result = Enter(in, slots, refs);
  // Runs only if the call returned normally; an exception skips the write-back. Temporaries for
  // arguments that cannot be assigned, such as a computed value, are dropped.
  for (auto& t : temps) {
    if (args[t.first]->Assignable()) args[t.first]->Store(in, std::move(t.second));
  }
  return result;
}

// Evaluates the arguments, runs the wrapper and stores by-reference arguments back. It adds no
// position to errors; the calling nodes do that in their own catch.
Value CallNative(Interp& in, const MethodDef& def, const std::vector<ExprPtr>& argExprs, ObjectRef self,
                 const ClassDef* called) {
  constexpr std::size_t kInline = 4;
  // Up to kInline arguments constructed in place on the C++ stack.
  struct InlineArgs {
    alignas(Value) unsigned char raw[kInline * sizeof(Value)];
    std::size_t count = 0;
    Value* data() { return std::launder(reinterpret_cast<Value*>(raw)); }
    ~InlineArgs() {
      for (std::size_t k = 0; k < count; ++k) data()[k].~Value();
    }
  } inlineArgs;
  std::vector<Value> heapArgs;
  Value* args;
  const std::size_t n = argExprs.size();
  if (n > kInline) {
    // Sized once before filling, so the pointer taken from it stays valid.
    heapArgs.resize(n);
    args = heapArgs.data();
    for (std::size_t k = 0; k < n; ++k) args[k] = argExprs[k]->Eval(in);
  } else {
    Value* base = reinterpret_cast<Value*>(inlineArgs.raw);
    for (std::size_t k = 0; k < n; ++k) {
      new (base + k) Value(argExprs[k]->Eval(in));
      inlineArgs.count = k + 1;
    }
    args = inlineArgs.data();
  }
  CallContext ctx(in.engine, std::span<Value>(args, argExprs.size()), self, called);
  def.fn(ctx);
  for (int pos : def.byRef) {
    const auto k = static_cast<std::size_t>(pos);
    // Optional by-reference arguments may have been left out, hence the range test. A write-back
    // happens even if the wrapper did not set the argument; it then stores the value passed in.
    if (k < argExprs.size() && argExprs[k]->Assignable()) argExprs[k]->Store(in, std::move(args[k]));
  }
  return std::move(ctx.Result());
}

Value CallHostExpr::Eval(Interp& in) const {
  try {
    return CallNative(in, *def, args, ObjectRef{}, cls.get());
  } catch (...) {
    in.Rethrow(pos);
  }
}

// ---- members ----

MemberCallExpr::MemberCallExpr(Pos p, ExprPtr b, std::string n, std::vector<ExprPtr> a, bool idx)
    : Expr(p), base(std::move(b)), name(std::move(n)), key(NameKey(name)), args(std::move(a)), indexed(idx) {
  height = base->height + 1;
  for (const ExprPtr& e : args) height = std::max(height, e->height + 1);
}

// Finds the object and its member. When this fails, a node with a fallback gets false and the
// caller uses the fallback; a node without one raises the error.
bool MemberCallExpr::Lookup(Interp& in, const Value& obj, Found& f) const {
  if (obj.Kind() != ValueKind::Object) {
    if (fallback) return false;
    throw rtl::Exception("'" + name + "' needs an object");
  }
  f.entry = in.engine.Objects().Get(obj.RawObject());
  if (f.entry == nullptr) {
    if (fallback) return false;
    throw rtl::Exception("Access to '" + name + "' of a nil object");
  }
  // The last class seen is remembered with its member, so a call in a loop over objects of one
  // class searches the tables only once.
  if (cacheCls_ != f.entry->cls) {
    cacheCls_ = f.entry->cls;
    cacheMethod_ = cacheCls_ ? cacheCls_->FindMethod(key) : nullptr;
    // A property is searched only if no method was found. FindMethod also gives null when a nearer
    // class has a property of that name, which is then found here.
    cacheProp_ = cacheCls_ && !cacheMethod_ ? cacheCls_->FindProperty(key) : nullptr;
  }
  f.method = cacheMethod_;
  f.prop = cacheProp_;
  if (!f.method && !f.prop) {
    if (fallback) return false;
    throw rtl::Exception("Unknown member '" + name + "' of class '" +
                         (cacheCls_ ? cacheCls_->Name() : std::string("?")) + "'");
  }
  return true;
}

Value MemberCallExpr::Eval(Interp& in) const {
  // The object is evaluated once, before the arguments.
  const Value obj = base->Eval(in);
  try {
    Found f;
    if (!Lookup(in, obj, f)) return fallback->Eval(in);
    if (f.method) {
      // Only method calls are refused in this mode; property getters still run.
      if (in.noCalls) throw rtl::Exception("Calls are not allowed in this evaluation");
      return CallNative(in, *f.method, args, obj.RawObject(), nullptr);
    }
    if (static_cast<int>(args.size()) < f.prop->indexCount) {
      throw rtl::Exception("Property '" + name + "' needs " + std::to_string(f.prop->indexCount) + " index(es)");
    }
    const std::size_t own = static_cast<std::size_t>(f.prop->indexCount);
    std::vector<Value> idx;
    for (std::size_t k = 0; k < own; ++k) idx.push_back(args[k]->Eval(in));
    CallContext ctx(in.engine, std::span<Value>(idx), obj.RawObject());
    f.prop->getter(ctx);
    Value v = std::move(ctx.Result());
    // Indexes beyond the property's own apply to its result. With one index of its own,
    // Items[1][2] passes 1 to the getter and uses 2 to index what it returned.
    for (std::size_t k = own; k < args.size(); ++k) v = IndexValue(in, v, args[k]->Eval(in));
    return v;
  } catch (...) {
    in.Rethrow(pos);
  }
}

void MemberCallExpr::Store(Interp& in, Value v) const {
  const Value obj = base->Eval(in);
  try {
    Found f;
    if (!Lookup(in, obj, f)) return fallback->Store(in, std::move(v));
    if (!f.prop || !f.prop->setter) throw rtl::Exception("'" + name + "' cannot be assigned to");
    // Unlike reading, assigning needs exactly the property's own indexes, as the setter takes no
    // further ones.
    if (static_cast<int>(args.size()) != f.prop->indexCount) {
      throw rtl::Exception("Property '" + name + "' needs " + std::to_string(f.prop->indexCount) + " index(es)");
    }
    std::vector<Value> a;
    for (const ExprPtr& e : args) a.push_back(e->Eval(in));
    // The setter expects the new value after the indexes.
    a.push_back(std::move(v));
    CallContext ctx(in.engine, std::span<Value>(a), obj.RawObject());
    f.prop->setter(ctx);
  } catch (...) {
    in.Rethrow(pos);
  }
}

// ---- indexes ----

IndexExpr::IndexExpr(Pos p, ExprPtr b, std::vector<ExprPtr> i) : Expr(p), base(std::move(b)), indexes(std::move(i)) {
  // Notes at build time whether the base is a plain variable and in which slot, so that running
  // the node needs no type tests on it.
  baseIsVariable = dynamic_cast<const LocalExpr*>(base.get()) || dynamic_cast<const RefExpr*>(base.get()) ||
                   dynamic_cast<const GlobalExpr*>(base.get()) || dynamic_cast<const OuterExpr*>(base.get());
  if (auto* loc = dynamic_cast<const LocalExpr*>(base.get())) baseLocal_ = loc->slot;
  if (auto* ref = dynamic_cast<const RefExpr*>(base.get())) baseRef_ = ref->slot;
  if (indexes.size() == 1) {
    if (auto* loc = dynamic_cast<const LocalExpr*>(indexes[0].get())) indexLocal_ = loc->slot;
  }
  height = base->height + 1;
  for (const ExprPtr& e : indexes) height = std::max(height, e->height + 1);
}

namespace {

std::int64_t IndexInt(const Value& index) {
  if (index.Kind() == ValueKind::Integer) return index.RawInt();
  // Null is refused as an index, although ArgInt64 would read it as 0.
  if (index.IsNull()) throw rtl::InvalidVarCast();
  return index.ToInt();
}

Value DefaultPropGet(Interp& in, ObjectRef ref, std::vector<Value>& idx) {
  const ObjectEntry* e = in.engine.Objects().Get(ref);
  if (e == nullptr) throw rtl::Exception("Index of a nil object");
  auto prop = e->cls ? e->cls->DefaultProperty() : nullptr;
  if (!prop) throw rtl::Exception("Class '" + (e->cls ? e->cls->Name() : std::string("?")) + "' has no default property");
  CallContext ctx(in.engine, std::span<Value>(idx), ref);
  prop->getter(ctx);
  return std::move(ctx.Result());
}

}  // namespace

Value IndexValue(Interp& in, const Value& base, const Value& index) {
  switch (base.Kind()) {
    case ValueKind::String: {
      const std::int64_t i = IndexInt(index);
      const std::string& s = base.RawString();
      // Texts count from 1: 'abc'[1] is 'a', and 0 or 4 is a range error.
      if (i < 1 || i > static_cast<std::int64_t>(s.size())) throw rtl::RangeError();
      return Value(std::string(1, s[static_cast<std::size_t>(i - 1)]));
    }
    case ValueKind::Array: {
      const ArrayBody& a = base.RawArray();
      const std::int64_t i = IndexInt(index);
      std::int64_t off;
      // Arrays count from their own low bound. With Low 5 and three items, index 7 gives offset 2
      // and index 8 is out of range. The subtraction is checked because extreme bounds could
      // overflow it.
      if (__builtin_sub_overflow(i, a.Low, &off) || off < 0 || off >= static_cast<std::int64_t>(a.Items.size())) {
        throw rtl::RangeError();
      }
      return a.Items[static_cast<std::size_t>(off)];
    }
    case ValueKind::Object: {
      std::vector<Value> idx{index};
      return DefaultPropGet(in, base.RawObject(), idx);
    }
    default: throw rtl::InvalidVarCast();
  }
}

// The pointer is valid only until the array is resized or replaced, so the callers use it before
// running other code on that array.
Value* ElementAddress(Value& array, const Value& index) {
  const std::int64_t i = IndexInt(index);
  ArrayBody& a = array.MutableArray();
  std::int64_t off;
  if (__builtin_sub_overflow(i, a.Low, &off) || off < 0 || off >= static_cast<std::int64_t>(a.Items.size())) {
    throw rtl::RangeError();
  }
  return &a.Items[static_cast<std::size_t>(off)];
}

Value IndexExpr::Eval(Interp& in) const {
  if (indexes.size() == 1 && baseIsVariable) {
    // Read in place: no copy of the whole text or array.
    const Value idx = indexLocal_ >= 0 ? in.frame->slots[indexLocal_] : indexes[0]->Eval(in);
    const Value& b = baseRef_ >= 0 ? *in.frame->refs[baseRef_] : baseLocal_ >= 0 ? in.frame->slots[baseLocal_] : *base->Address(in);
    if (b.Kind() == ValueKind::Array && idx.Kind() == ValueKind::Integer) {
      const ArrayBody& a = b.RawArray();
      // One unsigned comparison covers both ends: with Low 1, index 0 wraps to 2^64-1 and fails
      // it. IndexValue then raises the range error.
      const std::uint64_t off = static_cast<std::uint64_t>(idx.RawInt()) - static_cast<std::uint64_t>(a.Low);
      if (off < a.Items.size()) return a.Items[off];
    }
    try {
      return IndexValue(in, b, idx);
    } catch (...) {
      in.Rethrow(pos);
    }
  }
  Value v = base->Eval(in);
  try {
    // An object gets several indexes at once, since its default property may take more than one.
    // For other values each index applies to the result of the one before.
    if (v.Kind() == ValueKind::Object && indexes.size() > 1) {
      std::vector<Value> idx;
      for (const ExprPtr& e : indexes) idx.push_back(e->Eval(in));
      return DefaultPropGet(in, v.RawObject(), idx);
    }
    for (const ExprPtr& e : indexes) v = IndexValue(in, v, e->Eval(in));
    return v;
  } catch (...) {
    in.Rethrow(pos);
  }
}

Value* IndexExpr::Address(Interp& in) const {
  Value* target = base->Address(in);
  // nullptr means the element has no storage of its own, as with a character of a text or an item
  // of an object. The caller then works with a copy or a setter.
  if (target == nullptr) return nullptr;
  try {
    for (const ExprPtr& e : indexes) {
      if (target->Kind() != ValueKind::Array) return nullptr;
      const Value idx = e->Eval(in);
      target = ElementAddress(*target, idx);
    }
  } catch (...) {
    in.Rethrow(pos);
  }
  return target;
}

void IndexExpr::Store(Interp& in, Value v) const {
  if (indexLocal_ >= 0 && (baseLocal_ >= 0 || baseRef_ >= 0)) {
    // a[i] := v on a local or var-parameter array with a local index.
    const Value& idx = in.frame->slots[indexLocal_];
    Value* t = baseRef_ >= 0 ? in.frame->refs[baseRef_] : &in.frame->slots[baseLocal_];
    // If the kinds or the range do not fit, v has not been moved yet and the general path below
    // handles the case or raises the error.
    if (t->Kind() == ValueKind::Array && idx.Kind() == ValueKind::Integer) {
      ArrayBody& a = t->MutableArray();
      const std::uint64_t off = static_cast<std::uint64_t>(idx.RawInt()) - static_cast<std::uint64_t>(a.Low);
      if (off < a.Items.size()) {
        a.Items[off] = std::move(v);
        return;
      }
    }
  }
  try {
    // Indexes first, then the target's storage (inner indexes run once).
    constexpr std::size_t kInline = 4;
    Value inlineIdx[kInline];
    std::vector<Value> heapIdx;
    Value* idx = inlineIdx;
    if (indexes.size() > kInline) {
      heapIdx.resize(indexes.size());
      idx = heapIdx.data();
    }
    // All indexes are evaluated before the target's address is taken, because an index may call
    // script code that resizes the array.
    for (std::size_t k = 0; k < indexes.size(); ++k) idx[k] = indexes[k]->Eval(in);
    Value holder;
    Value* target = base->Address(in);
    if (target == nullptr) {
      // An object's default property (L[i] := x) on a value without storage.
      holder = base->Eval(in);
      // target == &holder marks a value without storage. Only an object may be assigned through
      // it; a change to an array or text held there would be lost with the copy.
      target = &holder;
    }
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      const bool last = k + 1 == indexes.size();
      if (target->Kind() == ValueKind::Array && target != &holder) {
        // Each index goes one level deeper: in a[1, 2] := x, 1 selects the inner array and 2 the
        // element that receives x.
        target = ElementAddress(*target, idx[k]);
        if (last) *target = std::move(v);
        continue;
      }
      // A character can be replaced only at the last index, as it has nothing further to index.
      if (target->Kind() == ValueKind::String && last && target != &holder) {
        const std::int64_t i = IndexInt(idx[k]);
        std::string& s = target->MutableString();
        if (i < 1 || i > static_cast<std::int64_t>(s.size())) throw rtl::RangeError();
        const std::string c = v.ToText();
        if (c.empty()) throw rtl::InvalidVarCast();
        // Only the first character is used: s[2] := 'xy' puts 'x' at position 2 and keeps the
        // length.
        s[static_cast<std::size_t>(i - 1)] = c[0];
        return;
      }
      if (target->Kind() == ValueKind::Object) {
        const ObjectRef ref = target->RawObject();
        const ObjectEntry* e = in.engine.Objects().Get(ref);
        if (e == nullptr) throw rtl::Exception("Index of a nil object");
        auto prop = e->cls ? e->cls->DefaultProperty() : nullptr;
        if (!prop || !prop->setter) throw rtl::Exception("Left side cannot be assigned to");
        // The default property takes the indexes not yet used, then the value. If a[3] holds an
        // object, a[3, 7] := x calls its setter with 7 and x.
        std::vector<Value> rest(idx + k, idx + indexes.size());
        rest.push_back(std::move(v));
        CallContext ctx(in.engine, std::span<Value>(rest), ref);
        prop->setter(ctx);
        return;
      }
      if (target == &holder) throw rtl::Exception("Left side cannot be assigned to");
      throw rtl::InvalidVarCast();
    }
  } catch (...) {
    in.Rethrow(pos);
  }
}

}  // namespace script
