// Resolver. Scopes mirror the routine nesting (level 0 holds the globals);
// `on E:` handlers add a block scope, `with` adds an object whose members
// are tried before the static meaning of a bare name. Hidden variables
// (the with objects, handler variables) get slots like declared ones.
#include "script/resolver.h"

#include <typeinfo>

#include "script/engine.h"
#include "script/errors.h"
#include "script/nodes.h"

namespace script {

namespace {

// Rewrites a parsed tree so that bare names become slots, constants, routines or host methods,
// raising a compile error where a name or a use of it does not fit. Resolve walks a whole program:
// it declares the globals, then resolves the routines and last the main body. ResolveExpression
// instead rebuilds the scopes of a stopped frame from earlier results and resolves one expression
// against them. Both meet in R, which consumes a node and returns its replacement. A bare name is
// tried against the open with objects, then the scopes from the innermost outwards, then the
// engine's objects and library symbols.
struct Sym {
  enum class Kind { Var, Const, Routine, ResultAlias } kind = Kind::Var;
  int slot = 0;
  bool isRef = false;
  Value value;
  const Routine* routine = nullptr;
};

// Several scopes can share one level. An exception handler opens its own scope with the routine
// and level of the code around it, so its variable still lives in that routine's frame.
struct Scope {
  Routine* routine = nullptr;
  int level = 0;
  std::unordered_map<std::string, Sym> names;
};

// Serves a single run and keeps references to the program, the engine and the output, so all three
// must outlive it.
class Resolver {
 public:
  Resolver(Program& p, PascalEngine& e, ResolvedProgram& out) : prog_(p), engine_(e), out_(out) {}

  // All global names are declared before any body is resolved, so routines can call each other
  // whatever their order in the source.
  void Run() {
    Routine& g = prog_.globalScope;
    scopes_.push_back(Scope{&g, 0, {}});
    for (VarDecl& v : g.locals) {
      // The slot is the size of globalInit before the push below, so the first global gets slot 0.
      // Declaring first means a duplicate name fails before any table is changed.
      Declare(v.name, v.pos, Sym{Sym::Kind::Var, static_cast<int>(out_.globalInit.size()), false, {}, nullptr});
      out_.globalIndex[NameKey(v.name)] = static_cast<int>(out_.globalInit.size());
      // The cast is unchecked: an initializer must already be a ConstExpr when it gets here.
      out_.globalInit.push_back(v.initExpr ? static_cast<ConstExpr&>(*v.initExpr).value : v.type.init);
    }
    DeclareCommon(g);
    // Only top-level routines are listed; nested ones are reached through the scope of their
    // parent.
    for (auto& r : g.nested) out_.routines[NameKey(r->name)] = r.get();
    for (auto& r : g.nested) ResolveRoutine(*r);
    ResolveStmt(g.body);
    scopes_.pop_back();
  }

  // Names are assigned straight into the maps without Declare, because duplicates were already
  // refused when the program itself was resolved. The scopes end up stacked as they were around
  // the routine's body.
  ExprPtr RunExpression(ExprPtr e, const ExpressionScope& scope) {
    noCalls_ = scope.noCalls;
    names_ = scope.names;
    scopes_.push_back(Scope{&prog_.globalScope, 0, {}});
    for (const auto& [key, slot] : out_.globalIndex) {
      scopes_.back().names[key] = Sym{Sym::Kind::Var, slot, false, {}, nullptr};
    }
    for (const auto& [key, r] : out_.routines) {
      scopes_.back().names[key] = Sym{Sym::Kind::Routine, 0, false, {}, r};
    }
    for (const auto& [name, c] : prog_.globalScope.consts) {
      scopes_.back().names[NameKey(name)] = Sym{Sym::Kind::Const, 0, false, static_cast<ConstExpr&>(*c).value, nullptr};
    }
    // The routine chain of the frame, outermost first, with the slots the
    // resolver gave them.
    std::vector<const Routine*> chain;
    // Inserting at the front turns the inner-to-outer walk around: for Inner inside Outer the
    // chain is Outer, Inner. Without a routine the chain is empty and only global names are
    // visible.
    for (const Routine* r = scope.routine; r != nullptr && r->level > 0; r = r->parent) chain.insert(chain.begin(), r);
    for (const Routine* r : chain) {
      // The const_cast only satisfies the field type. Routines are changed while resolving
      // statements, and this path resolves none.
      Scope sc{const_cast<Routine*>(r), r->level, {}};
      if (r->isFunction) {
        sc.names["result"] = Sym{Sym::Kind::Var, 0, false, {}, nullptr};
        sc.names[NameKey(r->name)] = Sym{Sym::Kind::ResultAlias, 0, false, {}, r};
      }
      // This numbering must match ResolveRoutine: slot 0 is the result, then parameters, then
      // locals. With two parameters and one local, the parameters are 1 and 2 and the local is 3.
      int slot = 1;
      for (const Param& p : r->params) sc.names[NameKey(p.name)] = Sym{Sym::Kind::Var, slot++, p.byRef, {}, nullptr};
      for (const VarDecl& v : r->locals) sc.names[NameKey(v.name)] = Sym{Sym::Kind::Var, slot++, false, {}, nullptr};
      for (const auto& [name, c] : r->consts) {
        sc.names[NameKey(name)] = Sym{Sym::Kind::Const, 0, false, static_cast<ConstExpr&>(*c).value, nullptr};
      }
      for (const auto& n : r->nested) sc.names[NameKey(n->name)] = Sym{Sym::Kind::Routine, 0, false, {}, n.get()};
      scopes_.push_back(std::move(sc));
    }
    return R(std::move(e));
  }

 private:
  [[noreturn]] static void Fail(const std::string& msg, Pos p) { throw EScriptCompileError(msg, p.line, p.col); }

  int Level() const { return scopes_.back().level; }
  Routine* CurRoutine() const { return scopes_.back().routine; }

  // Checks the innermost scope only, so an inner declaration may hide an outer one of the same
  // name.
  void Declare(const std::string& name, Pos p, Sym s) {
    auto [it, fresh] = scopes_.back().names.emplace(NameKey(name), std::move(s));
    if (!fresh) Fail("Identifier redeclared: '" + name + "'", p);
  }

  // Enters names only. The nested bodies come later, when every name they may use is known.
  void DeclareCommon(Routine& r) {
    for (auto& [name, c] : r.consts) {
      Declare(name, c->pos, Sym{Sym::Kind::Const, 0, false, static_cast<ConstExpr&>(*c).value, nullptr});
    }
    for (auto& n : r.nested) Declare(n->name, n->pos, Sym{Sym::Kind::Routine, 0, false, {}, n.get()});
  }

  // Lays out the frame first, then resolves the nested routines and the body. slotInit and
  // slotIsRef grow together, one entry per slot, and the slot numbers given here are fixed into
  // the nodes.
  void ResolveRoutine(Routine& r) {
    scopes_.push_back(Scope{&r, r.level, {}});
    // Slot 0 is reserved for the result in procedures too, so parameters start at slot 1 in every
    // routine.
    r.slotInit.assign(1, Value());
    r.slotIsRef.assign(1, false);
    if (r.isFunction) {
      // Entered before the parameters and locals, so one of those named like the function or its
      // result fails as a redeclaration.
      scopes_.back().names["result"] = Sym{Sym::Kind::Var, 0, false, {}, nullptr};
      scopes_.back().names[NameKey(r.name)] = Sym{Sym::Kind::ResultAlias, 0, false, {}, &r};
    }
    for (Param& p : r.params) {
      const int slot = static_cast<int>(r.slotInit.size());
      r.slotInit.push_back(p.type.init);
      r.slotIsRef.push_back(p.byRef);
      Declare(p.name, p.pos, Sym{Sym::Kind::Var, slot, p.byRef, {}, nullptr});
    }
    for (VarDecl& v : r.locals) {
      const int slot = static_cast<int>(r.slotInit.size());
      r.slotInit.push_back(v.type.init);
      r.slotIsRef.push_back(false);
      Declare(v.name, v.pos, Sym{Sym::Kind::Var, slot, false, {}, nullptr});
    }
    DeclareCommon(r);
    // Nested routines run while this scope is on the stack, so they see its names. They also come
    // before the body, so no with statement is open when a routine starts; WithSlotRef depends on
    // that.
    for (auto& n : r.nested) ResolveRoutine(*n);
    ResolveStmt(r.body);
    // A body of one statement runs that statement directly.
    if (auto* b = dynamic_cast<BlockStmt*>(r.body.get()); b != nullptr && b->body.size() == 1) {
      // The child is moved into a local first, so the block destroyed by the next assignment no
      // longer owns it.
      StmtPtr only = std::move(b->body.front());
      r.body = std::move(only);
    }
    scopes_.pop_back();
    // Worked out after the body, because with statements and handlers in it add hidden slots that
    // count towards the limit. Three parameters and four locals make 8 slots with the result and
    // still qualify; one hidden slot more makes 9 and does not.
    bool byRef = false;
    for (const Param& p : r.params) byRef = byRef || p.byRef;
    r.fastCall = !byRef && r.slotInit.size() <= 8;
  }

  // A variable only the compiler knows about, in the current routine.
  ExprPtr HiddenVar(Pos p) {
    // Each call takes a new slot and none is reused, so nested with statements and handlers cannot
    // overwrite each other's values. The slot gets no name here; a handler enters its own.
    if (Level() == 0) {
      const int slot = static_cast<int>(out_.globalInit.size());
      out_.globalInit.emplace_back();
      return std::make_unique<GlobalExpr>(p, slot);
    }
    Routine* r = CurRoutine();
    const int slot = static_cast<int>(r->slotInit.size());
    r->slotInit.emplace_back();
    r->slotIsRef.push_back(false);
    return std::make_unique<LocalExpr>(p, slot);
  }

  // Picks the node by distance between use and declaration. Globals need no frame, the current
  // routine's variables are read directly, and others climb enclosing frames: a level 1 variable
  // used at level 3 takes 2 hops.
  ExprPtr VarExpr(const Sym& s, int symLevel, Pos p) {
    if (symLevel == 0) return std::make_unique<GlobalExpr>(p, s.slot);
    if (symLevel == Level()) {
      if (s.isRef) return std::make_unique<RefExpr>(p, s.slot);
      return std::make_unique<LocalExpr>(p, s.slot);
    }
    return std::make_unique<OuterExpr>(p, Level() - symLevel, s.slot, s.isRef);
  }

  // ---- statements ----
  void ResolveStmt(StmtPtr& sp) {
    // Optional parts such as a missing else branch arrive here as null.
    if (!sp) return;
    Stmt* s = sp.get();
    // Recorded before descending, so a statement stands ahead of the ones inside it.
    if (s->hooked) out_.statements.push_back(s);
    if (auto* b = dynamic_cast<BlockStmt*>(s)) {
      for (auto& x : b->body) ResolveStmt(x);
    } else if (auto* a = dynamic_cast<AssignStmt*>(s)) {
      a->target = R(std::move(a->target));
      // Can only be asked after resolving, since a bare name does not yet show whether it is a
      // variable or a constant.
      if (!a->target->Assignable()) Fail("Left side cannot be assigned to", a->target->pos);
      a->value = R(std::move(a->value));
      // Marks assignments that extend their own target. s := s + 'x' qualifies, s := 'x' + s does
      // not, and neither does (s + a) + b, whose left operand is a sum. The right side must not
      // run script code, as that could change the target before the append.
      if (auto* sum = dynamic_cast<BinaryExpr*>(a->value.get())) {
        a->append = sum->op == BinOp::Add && SameVariable(*a->target, *sum->l) && FreeOfScriptCalls(*sum->r);
      }
      if (auto* loc = dynamic_cast<LocalExpr*>(a->target.get())) a->localSlot = loc->slot;
    } else if (auto* e = dynamic_cast<ExprStmt*>(s)) {
      e->expr = R(std::move(e->expr));
      // A bare routine name has become a call by now, so these node kinds are plain values that do
      // nothing as a statement.
      if (dynamic_cast<ConstExpr*>(e->expr.get()) || dynamic_cast<LocalExpr*>(e->expr.get()) ||
          dynamic_cast<GlobalExpr*>(e->expr.get()) || dynamic_cast<BinaryExpr*>(e->expr.get())) {
        Fail("Statement expected", e->expr->pos);
      }
    } else if (auto* i = dynamic_cast<IfStmt*>(s)) {
      i->cond = R(std::move(i->cond));
      ResolveStmt(i->then);
      ResolveStmt(i->otherwise);
    } else if (auto* c = dynamic_cast<CaseStmt*>(s)) {
      c->selector = R(std::move(c->selector));
      for (auto& br : c->branches) {
        for (auto& x : br.lows) x = R(std::move(x));
        for (auto& x : br.highs) {
          // An upper bound may be null and is then left as it is.
          if (x) x = R(std::move(x));
        }
        ResolveStmt(br.body);
      }
      ResolveStmt(c->otherwise);
    } else if (auto* f = dynamic_cast<ForStmt*>(s)) {
      f->var = R(std::move(f->var));
      if (!f->var->Assignable()) Fail("Loop variable cannot be assigned to", f->var->pos);
      if (auto* loc = dynamic_cast<LocalExpr*>(f->var.get())) f->localSlot = loc->slot;
      f->from = R(std::move(f->from));
      f->to = R(std::move(f->to));
      ResolveStmt(f->body);
    } else if (auto* w = dynamic_cast<WhileStmt*>(s)) {
      w->cond = R(std::move(w->cond));
      ResolveStmt(w->body);
    } else if (auto* rp = dynamic_cast<RepeatStmt*>(s)) {
      for (auto& x : rp->body) ResolveStmt(x);
      rp->cond = R(std::move(rp->cond));
    } else if (auto* te = dynamic_cast<TryExceptStmt*>(s)) {
      for (auto& x : te->body) ResolveStmt(x);
      for (auto& h : te->handlers) {
        // The class is looked up now, so a misspelled name fails at compile time and not when an
        // exception is first matched.
        h.cls = engine_.FindClass(h.className);
        if (!h.cls) Fail("Unknown class '" + h.className + "'", h.pos);
        // The extra scope ends the variable's visibility with its handler. It keeps the current
        // level; otherwise VarExpr would take the variable for one in another frame.
        scopes_.push_back(Scope{CurRoutine(), Level(), {}});
        if (!h.varName.empty()) {
          h.var = HiddenVar(h.pos);
          Sym sym;
          sym.kind = Sym::Kind::Var;
          // HiddenVar returns one of these two nodes, so one cast succeeds. The name thereby
          // shares its slot with h.var.
          if (auto* ge = dynamic_cast<GlobalExpr*>(h.var.get())) sym.slot = ge->slot;
          if (auto* le = dynamic_cast<LocalExpr*>(h.var.get())) sym.slot = le->slot;
          scopes_.back().names[NameKey(h.varName)] = sym;
        }
        ResolveStmt(h.body);
        scopes_.pop_back();
      }
      for (auto& x : te->otherwise) ResolveStmt(x);
    } else if (auto* tf = dynamic_cast<TryFinallyStmt*>(s)) {
      for (auto& x : tf->body) ResolveStmt(x);
      for (auto& x : tf->final) ResolveStmt(x);
    } else if (auto* r = dynamic_cast<RaiseStmt*>(s)) {
      if (r->value) r->value = R(std::move(r->value));
    } else if (auto* w2 = dynamic_cast<WithStmt*>(s)) {
      // Resolved before its own entry is pushed, so names in the object expression can refer to
      // outer with objects but not to itself.
      w2->object = R(std::move(w2->object));
      w2->slot = HiddenVar(w2->pos);
      // The entry borrows the slot node from the statement, which stays alive while its body is
      // resolved.
      withs_.push_back(WithEntry{w2->slot.get(), Level()});
      ResolveStmt(w2->body);
      withs_.pop_back();
    }
  }

  // Recognises plain variables only; elements and members are never equal here.
  static bool SameVariable(const Expr& a, const Expr& b) {
    // Equal dynamic types are what make the unchecked casts below valid.
    if (typeid(a) != typeid(b)) return false;
    if (auto* x = dynamic_cast<const LocalExpr*>(&a)) return x->slot == static_cast<const LocalExpr&>(b).slot;
    if (auto* x = dynamic_cast<const RefExpr*>(&a)) return x->slot == static_cast<const RefExpr&>(b).slot;
    if (auto* x = dynamic_cast<const GlobalExpr*>(&a)) return x->slot == static_cast<const GlobalExpr&>(b).slot;
    if (auto* x = dynamic_cast<const OuterExpr*>(&a)) {
      const auto& y = static_cast<const OuterExpr&>(b);
      // The same slot number in a different frame is a different variable, so the hops must agree
      // as well.
      return x->slot == y.slot && x->hops == y.hops && x->isRef == y.isRef;
    }
    return false;
  }

  // True when evaluating e cannot run script code (which could change the target).
  static bool FreeOfScriptCalls(const Expr& e) {
    if (dynamic_cast<const ConstExpr*>(&e) || dynamic_cast<const LocalExpr*>(&e) || dynamic_cast<const RefExpr*>(&e) ||
        dynamic_cast<const GlobalExpr*>(&e) || dynamic_cast<const OuterExpr*>(&e)) {
      return true;
    }
    if (auto* b = dynamic_cast<const BinaryExpr*>(&e)) return FreeOfScriptCalls(*b->l) && FreeOfScriptCalls(*b->r);
    if (auto* u = dynamic_cast<const UnaryExpr*>(&e)) return FreeOfScriptCalls(*u->e);
    if (auto* ix = dynamic_cast<const IndexExpr*>(&e)) {
      if (!FreeOfScriptCalls(*ix->base)) return false;
      for (const auto& x : ix->indexes) {
        if (!FreeOfScriptCalls(*x)) return false;
      }
      return true;
    }
    if (auto* c = dynamic_cast<const CallHostExpr*>(&e)) {
      // A host routine with by-reference parameters may write to a script variable, so it counts
      // like a script call.
      if (!c->def->byRef.empty()) return false;
      for (const auto& x : c->args) {
        if (!FreeOfScriptCalls(*x)) return false;
      }
      return true;
    }
    // Unlisted node kinds, among them member calls and script calls, get the cautious answer. A
    // new node kind costs only the optimisation until it is added above.
    return false;
  }

  // ---- expressions ----
  struct WithEntry {
    // Not owned; this is the hidden slot node of the open WithStmt.
    const Expr* slot;
    int level;
  };

  // Builds a fresh node for each use, because every node has one owner. The object always sits in
  // the current routine's frame or among the globals, so no hops are needed.
  ExprPtr WithSlotRef(const WithEntry& w, Pos p) {
    if (auto* ge = dynamic_cast<const GlobalExpr*>(w.slot)) return std::make_unique<GlobalExpr>(p, ge->slot);
    const auto* le = static_cast<const LocalExpr*>(w.slot);
    return std::make_unique<LocalExpr>(p, le->slot);
  }

  // "A.B.C" of a chain of names and members ("Ds.\"Field\"" keeps its quotes).
  static bool DottedName(const Expr& e, std::string& out) {
    if (e.kind == ExprKind::Name) {
      out = static_cast<const NameExpr&>(e).name;
      return true;
    }
    // A call or index anywhere in the chain, as in A[1].B, ends the attempt with out still
    // untouched.
    if (e.kind != ExprKind::Member) return false;
    const auto& m = static_cast<const MemberExpr&>(e);
    if (!DottedName(*m.base, out)) return false;
    out += m.quoted ? ".\"" + m.name + "\"" : "." + m.name;
    return true;
  }

  // Takes the node over and returns either the same one or a replacement, so the caller must store
  // the result. Children are moved out on the way, which means a tree can be resolved only once.
  ExprPtr R(ExprPtr e) {
    // Set only when a single expression is evaluated. Names the host knows win over script names,
    // and a chain is offered whole before its parts: A.B.C comes before A.B. The probed value is
    // dropped, since the new node is given the name itself.
    if (names_ != nullptr && (e->kind == ExprKind::Name || e->kind == ExprKind::Member)) {
      std::string dotted;
      Value probe;
      if (DottedName(*e, dotted) && names_->Resolve(dotted, probe)) {
        return std::make_unique<HostNameExpr>(e->pos, names_, dotted);
      }
    }
    switch (e->kind) {
      case ExprKind::Name: {
        auto& n = static_cast<NameExpr&>(*e);
        return NameRef(n.name, n.pos, nullptr);
      }
      case ExprKind::Call: {
        auto& c = static_cast<CallSyntax&>(*e);
        if (c.callee->kind == ExprKind::Name) {
          auto& n = static_cast<NameExpr&>(*c.callee);
          return NameRef(n.name, n.pos, &c.args);
        }
        if (c.callee->kind == ExprKind::Member) {
          auto& m = static_cast<MemberExpr&>(*c.callee);
          return Member(std::move(m.base), m.name, m.pos, std::move(c.args), false, true);
        }
        // Only a name or a member can be called; the result of another call, as in F(1)(2),
        // cannot.
        Fail("Routine name expected", c.pos);
      }
      case ExprKind::Member: {
        auto& m = static_cast<MemberExpr&>(*e);
        return Member(std::move(m.base), m.name, m.pos, {}, false, false);
      }
      case ExprKind::Index: {
        auto& ix = static_cast<IndexSyntax&>(*e);
        if (ix.base->kind == ExprKind::Member) {
          auto& m = static_cast<MemberExpr&>(*ix.base);
          // X.Items[i] becomes one member access that carries the index, not an index applied to a
          // fetched value. After a class name the member is a class method call, so its result is
          // indexed below instead.
          if (!IsClassName(*m.base)) return Member(std::move(m.base), m.name, m.pos, std::move(ix.indexes), true, false);
        }
        ExprPtr base = R(std::move(ix.base));
        for (auto& x : ix.indexes) x = R(std::move(x));
        return std::make_unique<IndexExpr>(ix.pos, std::move(base), std::move(ix.indexes));
      }
      case ExprKind::SetLit: {
        auto& s = static_cast<SetLitExpr&>(*e);
        for (auto& x : s.lows) x = R(std::move(x));
        for (auto& x : s.highs) {
          if (x) x = R(std::move(x));
        }
        return e;
      }
      default: break;
    }
    if (auto* b = dynamic_cast<BinaryExpr*>(e.get())) {
      b->l = R(std::move(b->l));
      b->r = R(std::move(b->r));
      // Comes after both operands are resolved, because the test looks at resolved node kinds.
      b->Specialize(FreeOfScriptCalls(*b->r));
    } else if (auto* u = dynamic_cast<UnaryExpr*>(e.get())) {
      u->e = R(std::move(u->e));
    } else if (auto* i = dynamic_cast<InExpr*>(e.get())) {
      i->l = R(std::move(i->l));
      i->set = R(std::move(i->set));
    }
    return e;
  }

  // Any script name or named object hides a class of the same name, matching the order in
  // StaticName. The expression must still be unresolved.
  bool IsClassName(const Expr& e) const {
    if (e.kind != ExprKind::Name) return false;
    const std::string key = NameKey(static_cast<const NameExpr&>(e).name);
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      if (it->names.count(key)) return false;
    }
    if (engine_.FindNamedObject(key) >= 0) return false;
    const LibSymbol* s = engine_.FindSymbol(key);
    return s != nullptr && s->kind == LibSymbol::Kind::Class;
  }

  ExprPtr Member(ExprPtr base, const std::string& name, Pos p, std::vector<ExprPtr> args, bool indexed, bool parens) {
    // A class name is settled at compile time, with the method and argument count checked. For
    // other bases the member is only recorded by name, with no check here.
    if (IsClassName(*base)) {
      const auto& cname = static_cast<const NameExpr&>(*base).name;
      auto cls = engine_.FindClass(cname);
      auto m = cls->FindMethod(NameKey(name));
      if (!m || !m->classMethod) Fail("'" + name + "' is not a class method of '" + cls->Name() + "'", p);
      CheckCall(p);
      CheckArgs(*m, args.size(), p);
      for (auto& a : args) a = R(std::move(a));
      return std::make_unique<CallHostExpr>(p, m, std::move(args), cls);
    }
    (void)parens;
    ExprPtr b = R(std::move(base));
    for (auto& a : args) a = R(std::move(a));
    return std::make_unique<MemberCallExpr>(p, std::move(b), name, std::move(args), indexed);
  }

  static bool TakesArgs(const MethodDef& m, std::size_t n) {
    // A negative argCount accepts any number. Otherwise trailing arguments may be left out:
    // argCount 3 with optionalCount 1 takes 2 or 3.
    if (m.argCount < 0) return true;
    const auto count = static_cast<int>(n);
    return count <= m.argCount && count >= m.argCount - m.optionalCount;
  }

  static void CheckArgs(const MethodDef& m, std::size_t n, Pos p) {
    if (!TakesArgs(m, n)) Fail("Wrong number of arguments for '" + m.name + "'", p);
  }

  // The library routine a call by name reaches: the latest definition, or
  // the latest shadowed one that takes the call's argument count.
  static const std::shared_ptr<const MethodDef>& PickRoutine(const LibSymbol& s, std::size_t n) {
    if (TakesArgs(*s.method, n)) return s.method;
    for (const auto& m : s.shadowed) {
      if (TakesArgs(*m, n)) return m;
    }
    // With no match, the latest definition is returned so that CheckArgs reports the error under
    // its name.
    return s.method;
  }

  // A bare name or a call by name; args is nullptr without parentheses.
  ExprPtr NameRef(const std::string& name, Pos p, std::vector<ExprPtr>* args) {
    // Null args mean no parentheses, while an empty list means empty ones; StaticName treats the
    // two differently.
    if (!withs_.empty()) return WithName(name, p, args, withs_.size());
    return StaticName(name, p, args);
  }

  // Inside `with`: the innermost with object's member first, then outer
  // ones, then the static meaning. A call with arguments takes its static
  // meaning when there is one, since arguments cannot be resolved twice.
  ExprPtr WithName(const std::string& name, Pos p, std::vector<ExprPtr>* args, std::size_t depth) {
    if (args != nullptr && !args->empty()) {
      try {
        return StaticName(name, p, args);
      } catch (const EScriptCompileError&) {
      }
      const WithEntry& w = withs_[depth - 1];
      for (auto& a : *args) a = R(std::move(a));
      return std::make_unique<MemberCallExpr>(p, WithSlotRef(w, p), name, std::move(*args), false);
    }
    const WithEntry& w = withs_[depth - 1];
    auto m = std::make_unique<MemberCallExpr>(p, WithSlotRef(w, p), name, std::vector<ExprPtr>{}, false);
    try {
      // Builds a chain from the inside out. With two open with statements, X is tried on the inner
      // object, then on the outer one, then as a static name.
      m->fallback = depth > 1 ? WithName(name, p, args, depth - 1) : StaticName(name, p, args);
    } catch (const EScriptCompileError&) {
      // A name without a static meaning is not an error here; the member access simply has nothing
      // to fall back on.
      m->fallback = nullptr;
    }
    return m;
  }

  ExprPtr StaticName(const std::string& name, Pos p, std::vector<ExprPtr>* args) {
    const std::string key = NameKey(name);
    const bool parens = args != nullptr;
    // Kept in a lambda so that unknown names and wrong counts throw before any argument is moved.
    // WithName then still holds the arguments for its own attempt.
    auto resolveArgs = [&]() {
      std::vector<ExprPtr> out;
      if (args) {
        for (auto& a : *args) out.push_back(R(std::move(a)));
      }
      return out;
    };
    // The innermost scope wins, and any script declaration hides an engine name.
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
      auto f = it->names.find(key);
      if (f == it->names.end()) continue;
      const Sym& s = f->second;
      switch (s.kind) {
        case Sym::Kind::Var:
          if (parens) Fail("'" + name + "' is not a routine", p);
          return VarExpr(s, it->level, p);
        case Sym::Kind::Const:
          if (parens) Fail("'" + name + "' is not a routine", p);
          return std::make_unique<ConstExpr>(p, s.value);
        case Sym::Kind::ResultAlias:
          // Inside function F, a bare F is the result variable, while F(...) is a recursive call,
          // even with empty parentheses.
          if (!parens) return VarExpr(s, it->level, p);
          [[fallthrough]];
        case Sym::Kind::Routine: {
          CheckCall(p);
          const Routine& r = *s.routine;
          const std::size_t n = args ? args->size() : 0;
          // Script routines have no optional parameters, so the count must match exactly.
          if (n != r.params.size()) Fail("Wrong number of arguments for '" + r.name + "'", p);
          const int parentLevel = r.level - 1;
          // Counts the frames from the caller up to the one enclosing the callee. A level 3
          // routine calling one at level 2 climbs 3 - 1 = 2; a routine calling its own nested one
          // climbs 0. Top-level routines have no enclosing frame and also use 0.
          const int hops = parentLevel == 0 ? 0 : Level() - parentLevel;
          return std::make_unique<CallScriptExpr>(p, &r, resolveArgs(), hops);
        }
      }
    }
    // Reached only when no open scope defines the name, and tested before the engine's names so
    // the message stays specific.
    if (key == "result") Fail("'Result' is only known inside a function", p);
    const int obj = engine_.FindNamedObject(key);
    if (obj >= 0) {
      if (parens) Fail("'" + name + "' is not a routine", p);
      return std::make_unique<NamedObjectExpr>(p, obj);
    }
    if (const LibSymbol* s = engine_.FindSymbol(key)) {
      switch (s->kind) {
        case LibSymbol::Kind::Routine: {
          CheckCall(p);
          const std::size_t n = args ? args->size() : 0;
          const auto& method = PickRoutine(*s, n);
          CheckArgs(*method, n, p);
          return std::make_unique<CallHostExpr>(p, method, resolveArgs());
        }
        case LibSymbol::Kind::Variable:
          if (parens) Fail("'" + name + "' is not a routine", p);
          return std::make_unique<LibVarExpr>(p, s->var);
        case LibSymbol::Kind::Constant:
          if (parens) Fail("'" + name + "' is not a routine", p);
          // The value is copied into the tree, as for script constants.
          return std::make_unique<ConstExpr>(p, s->constant);
        case LibSymbol::Kind::Class:
          // The cast yields its resolved argument, so the class leaves no trace in the tree.
          if (parens && args->size() == 1) {  // a type cast changes nothing here
            return R(std::move((*args)[0]));
          }
          Fail("Class '" + s->cls->Name() + "' cannot be used as a value", p);
      }
    }
    Fail("Unknown identifier '" + name + "'", p);
  }

  // Called wherever a call is bound by name: script routines, library routines and class methods.
  void CheckCall(Pos p) const {
    if (noCalls_) Fail("Calls are not allowed in this evaluation", p);
  }

  // Both this and names_ keep their defaults when a whole program is resolved; only RunExpression
  // sets them.
  bool noCalls_ = false;
  NameResolver* names_ = nullptr;
  Program& prog_;
  PascalEngine& engine_;
  ResolvedProgram& out_;
  std::vector<Scope> scopes_;
  std::vector<WithEntry> withs_;
};

}  // namespace

// The program is rewritten in place, and the result holds pointers to its routines and statements,
// so it must not outlive the program. An error thrown midway leaves the program partly rewritten.
ResolvedProgram Resolve(Program& program, PascalEngine& engine) {
  ResolvedProgram out;
  Resolver(program, engine, out).Run();
  return out;
}

// Resolves against copies of the name tables, so the program's own result stays unchanged. Without
// a program an empty one stands in, leaving just engine and host names.
ExprPtr ResolveExpression(ExprPtr expr, const Program* program, const ResolvedProgram* resolved, PascalEngine& engine,
                          const ExpressionScope& scope) {
  Program empty;
  ResolvedProgram copy;
  if (resolved != nullptr) {
    // These two tables are all RunExpression reads. Initial values are not needed, as an
    // expression creates no variables.
    copy.globalIndex = resolved->globalIndex;
    copy.routines = resolved->routines;
  }
  Program& prog = program != nullptr ? const_cast<Program&>(*program) : empty;
  return Resolver(prog, engine, copy).RunExpression(std::move(expr), scope);
}

}  // namespace script
