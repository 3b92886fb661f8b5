// Evaluation of expression nodes. Nodes that can fail (operators, calls,
// indexes, members) catch what their own work throws and rethrow it as a
// script exception at their position; a failure inside an inner node is
// already positioned and passes through unchanged.
#include "script/nodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rtl/exceptions.h"
#include "script/engine.h"

namespace script {

namespace {

[[noreturn]] void SyntaxNodeRun() { throw rtl::Exception("Internal error: unresolved expression"); }

int Height(const ExprPtr& e) { return e ? e->height : 0; }

}  // namespace

void Expr::Store(Interp&, Value) const { throw rtl::Exception("Left side cannot be assigned to"); }
bool Expr::Fold(const std::function<bool(const std::string&, Value&)>&, Value&) const { return false; }

Value NameExpr::Eval(Interp&) const { SyntaxNodeRun(); }
Value MemberExpr::Eval(Interp&) const { SyntaxNodeRun(); }
Value CallSyntax::Eval(Interp&) const { SyntaxNodeRun(); }
Value IndexSyntax::Eval(Interp&) const { SyntaxNodeRun(); }

MemberExpr::MemberExpr(Pos p, ExprPtr b, std::string n, bool q)
    : Expr(p, ExprKind::Member), base(std::move(b)), name(std::move(n)), quoted(q) {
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
    for (std::size_t k = 0; k < lows.size(); ++k) {
      Value lo = lows[k]->Eval(in);
      if (!highs[k]) {
        body->Items.push_back(std::move(lo));
        continue;
      }
      const std::int64_t a = lo.ToInt(), b = highs[k]->Eval(in).ToInt();
      if (b >= a && b - a >= (1 << 24)) throw rtl::RangeError();
      for (std::int64_t v = a; v <= b; ++v) body->Items.push_back(Value(v));
    }
  } catch (...) {
    in.Rethrow(pos);
  }
  return Value::Array(std::move(body));
}

bool SetLitExpr::Contains(Interp& in, const Value& v) const {
  for (std::size_t k = 0; k < lows.size(); ++k) {
    const Value lo = lows[k]->Eval(in);
    if (!highs[k]) {
      if (ValuesEqual(v, lo)) return true;
      continue;
    }
    const Value hi = highs[k]->Eval(in);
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
    if (v.IsNull()) throw rtl::InvalidVarCast();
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

Value BinaryExpr::Eval(Interp& in) const {
  Value a = l->Eval(in);
  if ((op == BinOp::And || op == BinOp::Or) && in.shortBoolEval && a.Kind() == ValueKind::Boolean) {
    // Short-circuit on booleans; bitwise operations on integers evaluate both sides.
    if (op == BinOp::And && !a.RawBool()) return a;
    if (op == BinOp::Or && a.RawBool()) return a;
  }
  const Value b = r->Eval(in);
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
    const double x = a.Kind() == ValueKind::Double ? a.RawDouble() : static_cast<double>(a.RawInt());
    const double y = b.Kind() == ValueKind::Double ? b.RawDouble() : static_cast<double>(b.RawInt());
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
      default: res = std::numeric_limits<double>::quiet_NaN(); break;
    }
    if (std::isfinite(res)) return Value(res);
  } else if (op == BinOp::Add && a.Kind() == ValueKind::String && b.Kind() == ValueKind::String) {
    a.MutableString() += b.RawString();
    return a;
  }
  try {
    return Binary(op, a, b);
  } catch (...) {
    in.Rethrow(pos);
  }
}

bool BinaryExpr::Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const {
  Value a, b;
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
    CallContext ctx(in.engine, {}, ObjectRef{});
    def->getter(ctx);
    return std::move(ctx.Result());
  } catch (...) {
    in.Rethrow(pos);
  }
}

void LibVarExpr::Store(Interp& in, Value v) const {
  try {
    CallContext ctx(in.engine, std::span<Value>(&v, 1), ObjectRef{});
    def->setter(ctx);
  } catch (...) {
    in.Rethrow(pos);
  }
}

// ---- calls ----

Value CallScriptExpr::Eval(Interp& in) const {
  const Routine& r = *routine;
  // Small frames live on the C++ stack; larger ones on the heap.
  constexpr std::size_t kInline = 8;
  const std::size_t slotCount = r.slotInit.size();
  Value inlineSlots[kInline];
  Value* inlineRefs[kInline] = {};
  std::vector<Value> heapSlots;
  std::vector<Value*> heapRefs;
  Value* slots = inlineSlots;
  Value** refs = nullptr;
  if (slotCount <= kInline) {
    for (std::size_t k = 0; k < slotCount; ++k) inlineSlots[k] = r.slotInit[k];
  } else {
    heapSlots = r.slotInit;
    slots = heapSlots.data();
  }
  std::vector<std::pair<std::size_t, Value>> temps;  // by-ref arguments without storage
  const std::size_t n = args.size();
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t slot = k + 1;
    if (r.params[k].byRef) {
      if (refs == nullptr) {
        if (slotCount <= kInline) {
          refs = inlineRefs;
        } else {
          heapRefs.assign(slotCount, nullptr);
          refs = heapRefs.data();
        }
      }
      // Array elements go by copy-in/copy-out: the callee may resize the array.
      Value* a = dynamic_cast<const IndexExpr*>(args[k].get()) ? nullptr : args[k]->Address(in);
      if (a == nullptr) temps.emplace_back(k, args[k]->Eval(in));
      refs[slot] = a;
    } else {
      slots[slot] = args[k]->Eval(in);
    }
  }
  // Temporaries get stable addresses only once the vector is complete.
  for (auto& t : temps) refs[t.first + 1] = &t.second;
  Frame f;
  f.slots = slots;
  f.refs = refs;
  f.routine = &r;
  Frame* caller = in.frame;
  if (r.level > 1) {
    Frame* p = caller;
    for (int k = 0; k < hops; ++k) p = p->parent;
    f.parent = p;
  }
  f.depth = (caller ? caller->depth : 0) + 1;
  if (f.depth > kMaxCallDepth) {
    try {
      throw rtl::StackOverflow();
    } catch (...) {
      in.Rethrow(pos);
    }
  }
  in.frame = &f;
  struct Restore {
    Interp& in;
    Frame* caller;
    ~Restore() { in.frame = caller; }
  } restore{in, caller};
  r.body->Exec(in);
  in.frame = caller;
  for (auto& t : temps) {
    if (args[t.first]->Assignable()) args[t.first]->Store(in, std::move(t.second));
  }
  return std::move(slots[0]);
}

Value CallNative(Interp& in, const MethodDef& def, const std::vector<ExprPtr>& argExprs, ObjectRef self,
                 const ClassDef* called) {
  std::vector<Value> args;
  args.reserve(argExprs.size());
  for (const ExprPtr& e : argExprs) args.push_back(e->Eval(in));
  CallContext ctx(in.engine, std::span<Value>(args), self, called);
  def.fn(ctx);
  for (int pos : def.byRef) {
    const auto k = static_cast<std::size_t>(pos);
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
  if (cacheCls_ != f.entry->cls) {
    cacheCls_ = f.entry->cls;
    cacheMethod_ = cacheCls_ ? cacheCls_->FindMethod(key) : nullptr;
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
  const Value obj = base->Eval(in);
  try {
    Found f;
    if (!Lookup(in, obj, f)) return fallback->Eval(in);
    if (f.method) {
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
    if (static_cast<int>(args.size()) != f.prop->indexCount) {
      throw rtl::Exception("Property '" + name + "' needs " + std::to_string(f.prop->indexCount) + " index(es)");
    }
    std::vector<Value> a;
    for (const ExprPtr& e : args) a.push_back(e->Eval(in));
    a.push_back(std::move(v));
    CallContext ctx(in.engine, std::span<Value>(a), obj.RawObject());
    f.prop->setter(ctx);
  } catch (...) {
    in.Rethrow(pos);
  }
}

// ---- indexes ----

IndexExpr::IndexExpr(Pos p, ExprPtr b, std::vector<ExprPtr> i) : Expr(p), base(std::move(b)), indexes(std::move(i)) {
  baseIsVariable = dynamic_cast<const LocalExpr*>(base.get()) || dynamic_cast<const RefExpr*>(base.get()) ||
                   dynamic_cast<const GlobalExpr*>(base.get()) || dynamic_cast<const OuterExpr*>(base.get());
  height = base->height + 1;
  for (const ExprPtr& e : indexes) height = std::max(height, e->height + 1);
}

namespace {

std::int64_t IndexInt(const Value& index) {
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
      if (i < 1 || i > static_cast<std::int64_t>(s.size())) throw rtl::RangeError();
      return Value(std::string(1, s[static_cast<std::size_t>(i - 1)]));
    }
    case ValueKind::Array: {
      const ArrayBody& a = base.RawArray();
      const std::int64_t i = IndexInt(index);
      std::int64_t off;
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
    const Value idx = indexes[0]->Eval(in);
    try {
      return IndexValue(in, *base->Address(in), idx);
    } catch (...) {
      in.Rethrow(pos);
    }
  }
  Value v = base->Eval(in);
  try {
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
    for (std::size_t k = 0; k < indexes.size(); ++k) idx[k] = indexes[k]->Eval(in);
    Value holder;
    Value* target = base->Address(in);
    if (target == nullptr) {
      // An object's default property (L[i] := x) on a value without storage.
      holder = base->Eval(in);
      target = &holder;
    }
    for (std::size_t k = 0; k < indexes.size(); ++k) {
      const bool last = k + 1 == indexes.size();
      if (target->Kind() == ValueKind::Array && target != &holder) {
        target = ElementAddress(*target, idx[k]);
        if (last) *target = std::move(v);
        continue;
      }
      if (target->Kind() == ValueKind::String && last && target != &holder) {
        const std::int64_t i = IndexInt(idx[k]);
        std::string& s = target->MutableString();
        if (i < 1 || i > static_cast<std::int64_t>(s.size())) throw rtl::RangeError();
        const std::string c = v.ToText();
        if (c.empty()) throw rtl::InvalidVarCast();
        s[static_cast<std::size_t>(i - 1)] = c[0];
        return;
      }
      if (target->Kind() == ValueKind::Object) {
        const ObjectRef ref = target->RawObject();
        const ObjectEntry* e = in.engine.Objects().Get(ref);
        if (e == nullptr) throw rtl::Exception("Index of a nil object");
        auto prop = e->cls ? e->cls->DefaultProperty() : nullptr;
        if (!prop || !prop->setter) throw rtl::Exception("Left side cannot be assigned to");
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
