// Run-time expression nodes, made by the resolver: variables bound to
// slots, operators, calls of script routines and library definitions, and
// the late-bound member and index accesses on objects, arrays and texts.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/ast.h"
#include "script/interp.h"

namespace script {

class NameResolver;

struct LocalExpr : Expr {
  LocalExpr(Pos p, int s) : Expr(p), slot(s) {}
  Value Eval(Interp& in) const override { return in.frame->slots[slot]; }
  Value* Address(Interp& in) const override { return &in.frame->slots[slot]; }
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override { in.frame->slots[slot] = std::move(v); }
  int slot;
};

struct RefExpr : Expr {
  RefExpr(Pos p, int s) : Expr(p), slot(s) {}
  Value Eval(Interp& in) const override { return *in.frame->refs[slot]; }
  Value* Address(Interp& in) const override { return in.frame->refs[slot]; }
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override { *in.frame->refs[slot] = std::move(v); }
  int slot;
};

// A variable of an enclosing routine, `hops` frames up.
struct OuterExpr : Expr {
  OuterExpr(Pos p, int h, int s, bool r) : Expr(p), hops(h), slot(s), isRef(r) {}
  Value* Target(Interp& in) const {
    Frame* f = in.frame;
    for (int k = 0; k < hops; ++k) f = f->parent;
    return isRef ? f->refs[slot] : &f->slots[slot];
  }
  Value Eval(Interp& in) const override { return *Target(in); }
  Value* Address(Interp& in) const override { return Target(in); }
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override { *Target(in) = std::move(v); }
  int hops, slot;
  bool isRef;
};

struct GlobalExpr : Expr {
  GlobalExpr(Pos p, int s) : Expr(p), slot(s) {}
  Value Eval(Interp& in) const override { return in.globals[slot]; }
  Value* Address(Interp& in) const override { return &in.globals[slot]; }
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override { in.globals[slot] = std::move(v); }
  int slot;
};

// An object the host named (AddObject); read through the engine so it
// survives recompiles.
struct NamedObjectExpr : Expr {
  NamedObjectExpr(Pos p, int i) : Expr(p), index(i) {}
  Value Eval(Interp& in) const override;
  int index;
};

// A name the host's NameResolver answers, asked at each evaluation.
struct HostNameExpr : Expr {
  HostNameExpr(Pos p, NameResolver* r, std::string n) : Expr(p), resolver(r), name(std::move(n)) {}
  Value Eval(Interp& in) const override;
  NameResolver* resolver;
  std::string name;
};

struct LibVarExpr : Expr {
  LibVarExpr(Pos p, std::shared_ptr<const VarDef> d) : Expr(p), def(std::move(d)) {}
  Value Eval(Interp& in) const override;
  bool Assignable() const override { return static_cast<bool>(def->setter); }
  void Store(Interp& in, Value v) const override;
  std::shared_ptr<const VarDef> def;
};

struct BinaryExpr : Expr {
  BinaryExpr(Pos p, BinOp o, ExprPtr a, ExprPtr b);
  Value Eval(Interp& in) const override;
  bool EvalBool(Interp& in) const override;
  bool Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const override;
  // After resolving: operands that are locals or constants are read in
  // place instead of through a call (the left one only when the right one
  // cannot run script code that changes it).
  void Specialize(bool rightIsFreeOfScriptCalls);
  BinOp op;
  ExprPtr l, r;

 private:
  enum class Shape : std::uint8_t { Other, Local, Ref, Const };
  bool CompareInts(std::int64_t x, std::int64_t y) const {
    switch (op) {
      case BinOp::Lt: return x < y;
      case BinOp::Le: return x <= y;
      case BinOp::Gt: return x > y;
      case BinOp::Ge: return x >= y;
      case BinOp::Eq: return x == y;
      default: return x != y;
    }
  }
  // The operand in place; evaluated stands for Shape::Other.
  static const Value* Operand(Interp& in, Shape sh, int slot, const Value* constant, const Value* evaluated) {
    switch (sh) {
      case Shape::Local: return &in.frame->slots[slot];
      case Shape::Ref: return in.frame->refs[slot];
      case Shape::Const: return constant;
      default: return evaluated;
    }
  }
  // Fast paths chosen by Specialize for the common operators and operand
  // shapes: numbers are handled inline, anything else goes on to Tail.
  using FastFn = Value (*)(const BinaryExpr&, Interp&);
  using FastBoolFn = bool (*)(const BinaryExpr&, Interp&);
  struct FastPair {
    FastFn value = nullptr;
    FastBoolFn boolean = nullptr;
  };
  // Both operands of a fast path: evaluated into ta / tb for Shape::Other,
  // else in place.
  template <Shape L, Shape R>
  static std::pair<const Value*, const Value*> FastOperands(const BinaryExpr& e, Interp& in, Value& ta, Value& tb);
  template <BinOp Op, Shape L, Shape R>
  static Value EvalT(const BinaryExpr& e, Interp& in);
  template <BinOp Op, Shape L, Shape R>
  static bool EvalBoolT(const BinaryExpr& e, Interp& in);
  template <BinOp Op, Shape L>
  static FastPair PickR(Shape r);
  template <BinOp Op>
  static FastPair PickL(Shape l, Shape r);
  // The rest of an evaluation once both operands are known; ta holds the
  // left operand when it was evaluated (lShape_ Other) and may be reused.
  [[gnu::noinline]] Value EvalGeneric(Interp& in) const;
  [[gnu::noinline]] bool EvalBoolGeneric(Interp& in) const;
  Value Tail(Interp& in, const Value& a, const Value& b, Value& ta) const;
  bool TailBool(Interp& in, const Value& a, const Value& b) const;

  Shape lShape_ = Shape::Other, rShape_ = Shape::Other;
  int lSlot_ = 0, rSlot_ = 0;
  const Value* lConst_ = nullptr;
  const Value* rConst_ = nullptr;
  FastFn fast_ = nullptr;
  FastBoolFn fastBool_ = nullptr;
};

struct UnaryExpr : Expr {
  UnaryExpr(Pos p, bool n, ExprPtr a);
  Value Eval(Interp& in) const override;
  bool Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const override;
  bool isNot;
  ExprPtr e;
};

struct InExpr : Expr {
  InExpr(Pos p, ExprPtr a, ExprPtr s);
  Value Eval(Interp& in) const override;
  ExprPtr l, set;
};

struct CallScriptExpr : Expr {
  CallScriptExpr(Pos p, const Routine* r, std::vector<ExprPtr> a, int h)
      : Expr(p), routine(r), args(std::move(a)), hops(h) {}
  Value Eval(Interp& in) const override;
  const Routine* routine;
  std::vector<ExprPtr> args;
  int hops;  // frames from the caller's up to the callee's parent

 private:
  Value SlowCall(Interp& in) const;
  // Runs the body in a new frame over slots; returns Result.
  [[gnu::always_inline]] Value Enter(Interp& in, Value* slots, Value** refs) const;
};

// Calls a native routine; self is nil except for class methods.
struct CallHostExpr : Expr {
  CallHostExpr(Pos p, std::shared_ptr<const MethodDef> d, std::vector<ExprPtr> a,
               std::shared_ptr<const ClassDef> c = nullptr)
      : Expr(p), def(std::move(d)), args(std::move(a)), cls(std::move(c)) {}
  Value Eval(Interp& in) const override;
  std::shared_ptr<const MethodDef> def;
  std::vector<ExprPtr> args;
  std::shared_ptr<const ClassDef> cls;  // the class a class method was called on
};

// obj.Name, obj.Name(args), obj.Name[args]: a method or property found at
// run time. Inside `with`, a bare name becomes one of these with the
// statically resolved meaning as fallback.
struct MemberCallExpr : Expr {
  MemberCallExpr(Pos p, ExprPtr b, std::string n, std::vector<ExprPtr> a, bool indexed);
  Value Eval(Interp& in) const override;
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override;
  ExprPtr base;
  std::string name, key;
  std::vector<ExprPtr> args;
  bool indexed;  // args came in brackets
  ExprPtr fallback;

 private:
  struct Found {
    const ObjectEntry* entry = nullptr;
    std::shared_ptr<const MethodDef> method;
    std::shared_ptr<const PropDef> prop;
  };
  bool Lookup(Interp& in, const Value& obj, Found& f) const;
  mutable std::shared_ptr<const ClassDef> cacheCls_;
  mutable std::shared_ptr<const MethodDef> cacheMethod_;
  mutable std::shared_ptr<const PropDef> cacheProp_;
};

// base[i, j]: array elements, characters of a text, or an object's default property.
struct IndexExpr : Expr {
  IndexExpr(Pos p, ExprPtr b, std::vector<ExprPtr> i);
  Value Eval(Interp& in) const override;
  // Any base may be an object whose default property takes the value
  // (ds['F'] := x on a named object); Store decides at run time.
  bool Assignable() const override { return true; }
  void Store(Interp& in, Value v) const override;
  Value* Address(Interp& in) const override;  // array elements only
  ExprPtr base;
  std::vector<ExprPtr> indexes;
  bool baseIsVariable = false;  // base has storage: read elements in place

 private:
  // Direct reads for the common a[i] with local or var-parameter a and local i.
  int baseLocal_ = -1, baseRef_ = -1, indexLocal_ = -1;
};

// Reads and writes of value parts go through these helpers.
Value IndexValue(Interp& in, const Value& base, const Value& index);
Value* ElementAddress(Value& array, const Value& index);

// Calls a native definition with evaluated arguments, writing by-reference
// arguments back to their variables.
Value CallNative(Interp& in, const MethodDef& def, const std::vector<ExprPtr>& argExprs,
                 ObjectRef self, const ClassDef* called);

}  // namespace script
