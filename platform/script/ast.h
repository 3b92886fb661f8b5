// The compiled form of a script: a tree of typed nodes that evaluate
// themselves. The parser builds syntax nodes (names still unresolved); the
// resolver replaces them by run-time nodes bound to frame slots, globals,
// routines and library definitions, so running a script does no name
// lookups except for members of objects (which are late-bound).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/library.h"
#include "script/operators.h"
#include "script/value.h"

namespace script {

class Interp;
struct Routine;

struct Pos {
  int line = 0;
  int col = 0;
};

// ---- expressions ----

enum class ExprKind : std::uint8_t {
  // syntax only (resolved away)
  Name, Member, Call, Index, SetLit, ResultName,
  // run-time
  Runtime,
};

struct Expr {
  explicit Expr(Pos p, ExprKind k = ExprKind::Runtime) : pos(p), kind(k) {}
  virtual ~Expr() = default;
  virtual Value Eval(Interp& in) const = 0;
  // The value as a condition: booleans, else converted; Null fails.
  virtual bool EvalBool(Interp& in) const;
  // Storage of a plain variable (nullptr for anything else).
  virtual Value* Address(Interp&) const { return nullptr; }
  virtual bool Assignable() const { return false; }
  virtual void Store(Interp& in, Value v) const;
  // The value when it is known without running (constants and operators on them).
  virtual bool Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const;
  Pos pos;
  ExprKind kind;
  int height = 1;  // longest path to a leaf, bounded by the parser
};
using ExprPtr = std::unique_ptr<Expr>;

// Syntax nodes.
struct NameExpr : Expr {
  NameExpr(Pos p, std::string n) : Expr(p, ExprKind::Name), name(std::move(n)) {}
  Value Eval(Interp&) const override;
  bool Fold(const std::function<bool(const std::string&, Value&)>& lookup, Value& out) const override {
    return lookup(name, out);
  }
  std::string name;
};
struct MemberExpr : Expr {
  MemberExpr(Pos p, ExprPtr b, std::string n, bool q = false);
  Value Eval(Interp&) const override;
  ExprPtr base;
  std::string name;
  bool quoted;  // written as "name"
};
struct CallSyntax : Expr {
  CallSyntax(Pos p, ExprPtr c, std::vector<ExprPtr> a);
  Value Eval(Interp&) const override;
  ExprPtr callee;
  std::vector<ExprPtr> args;
};
struct IndexSyntax : Expr {
  IndexSyntax(Pos p, ExprPtr b, std::vector<ExprPtr> i);
  Value Eval(Interp&) const override;
  ExprPtr base;
  std::vector<ExprPtr> indexes;
};
// [a, b..c]: a set constructor for `in`, or an open array argument.
struct SetLitExpr : Expr {
  explicit SetLitExpr(Pos p) : Expr(p, ExprKind::SetLit) {}
  Value Eval(Interp& in) const override;  // the elements as an array (ranges expanded)
  bool Contains(Interp& in, const Value& v) const;
  std::vector<ExprPtr> lows;
  std::vector<ExprPtr> highs;  // nullptr for a single element
};

struct ConstExpr : Expr {
  ConstExpr(Pos p, Value v) : Expr(p), value(std::move(v)) {}
  Value Eval(Interp&) const override { return value; }
  bool Fold(const std::function<bool(const std::string&, Value&)>&, Value& out) const override {
    out = value;
    return true;
  }
  Value value;
};

ExprPtr MakeBinary(Pos p, BinOp op, ExprPtr l, ExprPtr r);
ExprPtr MakeNegate(Pos p, ExprPtr e);
ExprPtr MakeNot(Pos p, ExprPtr e);
ExprPtr MakeIn(Pos p, ExprPtr l, ExprPtr set);

// ---- statements ----

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt {
  explicit Stmt(Pos p) : pos(p) {}
  virtual ~Stmt() = default;
  // Runs the statement, giving the debugger its turn first.
  Flow Run(Interp& in) const;
  virtual Flow Exec(Interp& in) const = 0;
  Pos pos;
  bool hooked = true;  // a statement the debugger stops on
};
using StmtPtr = std::unique_ptr<Stmt>;

struct BlockStmt : Stmt {
  explicit BlockStmt(Pos p) : Stmt(p) { hooked = false; }
  Flow Exec(Interp& in) const override;
  std::vector<StmtPtr> body;
};
struct AssignStmt : Stmt {
  AssignStmt(Pos p, ExprPtr t, ExprPtr v) : Stmt(p), target(std::move(t)), value(std::move(v)) {}
  Flow Exec(Interp& in) const override;
  ExprPtr target, value;
  // `v := v + x` with x free of script calls: texts are appended in place.
  bool append = false;
  int localSlot = -1;  // target is a plain local of the running routine: stored directly

 private:
  [[gnu::noinline]] Flow Append(Interp& in) const;
};
struct ExprStmt : Stmt {
  ExprStmt(Pos p, ExprPtr e) : Stmt(p), expr(std::move(e)) {}
  Flow Exec(Interp& in) const override;
  ExprPtr expr;
};
struct IfStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  ExprPtr cond;
  StmtPtr then, otherwise;
};
struct CaseStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  struct Branch {
    std::vector<ExprPtr> lows, highs;  // highs[i] nullptr for a single label
    StmtPtr body;
  };
  ExprPtr selector;
  std::vector<Branch> branches;
  StmtPtr otherwise;
};
struct ForStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  ExprPtr var, from, to;
  bool down = false;
  int localSlot = -1;  // the loop variable is a plain local: stored directly
  StmtPtr body;
};
struct WhileStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  ExprPtr cond;
  StmtPtr body;
};
struct RepeatStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  std::vector<StmtPtr> body;
  ExprPtr cond;
};
struct TryExceptStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  struct Handler {
    std::string varName;  // "" without a variable
    std::string className;
    Pos pos;
    std::shared_ptr<const ClassDef> cls;
    ExprPtr var;  // the variable bound to E (resolved)
    StmtPtr body;
  };
  std::vector<StmtPtr> body;
  std::vector<Handler> handlers;
  std::vector<StmtPtr> otherwise;  // `else` part, or the whole handler without `on`
  bool hasElse = false;
};
struct TryFinallyStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  std::vector<StmtPtr> body, final;
};
struct RaiseStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  ExprPtr value;  // nullptr: re-raise
};
struct FlowStmt : Stmt {
  FlowStmt(Pos p, Flow f) : Stmt(p), flow(f) {}
  Flow Exec(Interp&) const override { return flow; }
  Flow flow;
};
struct WithStmt : Stmt {
  using Stmt::Stmt;
  Flow Exec(Interp& in) const override;
  ExprPtr object;
  ExprPtr slot;  // hidden variable holding the object (resolved)
  StmtPtr body;
};

// ---- declarations ----

// What a declared type gives a variable to start with.
struct TypeSpec {
  Value init;
  bool isArray = false;
};

struct VarDecl {
  std::string name;
  Pos pos;
  TypeSpec type;
  ExprPtr initExpr;  // globals: `= value`
};

struct Param {
  std::string name;
  Pos pos;
  bool byRef = false;
  TypeSpec type;
};

struct Routine {
  std::string name;
  Pos pos;
  bool isFunction = false;
  int level = 1;  // 1: global routine; n + 1: nested in a level-n routine
  Routine* parent = nullptr;
  std::vector<Param> params;
  std::vector<VarDecl> locals;
  std::vector<std::pair<std::string, ExprPtr>> consts;
  std::vector<std::pair<std::string, TypeSpec>> types;
  std::vector<std::unique_ptr<Routine>> nested;
  StmtPtr body;
  // Filled by the resolver: slot 0 is Result, params from 1, then locals.
  std::vector<Value> slotInit;
  std::vector<bool> slotIsRef;
  bool fastCall = false;  // no var parameters and at most 8 slots
  int RequiredArgs() const { return static_cast<int>(params.size()); }
};

struct Program {
  Program() = default;
  // Routines point at their enclosing routine (globalScope included), so a
  // program never moves once built.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string name;
  std::vector<std::pair<std::string, Pos>> uses;
  Routine globalScope;  // level 0: globals as locals, routines as nested, main as body
  bool hasMain = false;
};

}  // namespace script
