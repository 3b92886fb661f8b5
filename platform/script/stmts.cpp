// Execution of statements. Loops and blocks pass Break/Continue/Exit up as
// Flow values (no C++ exceptions for control flow); script exceptions are
// ScriptThrow, which try..except catches and try..finally lets pass after
// running its final part. A halt passes both untouched.
#include <algorithm>

#include "rtl/exceptions.h"
#include "script/engine.h"
#include "script/nodes.h"

namespace script {

namespace {

// Runs statement nodes against the interpreter state passed as in: an Exec evaluates expressions,
// stores values or runs child statements, then returns a Flow telling its caller whether to go on.
// Lists stop at the first Flow that is not Normal, while loops consume Break and hand Exit upward.
// Errors from value operations are caught on the spot and given a source position through
// in.Rethrow. The try and raise statements share in.handling, a stack of the exceptions whose
// handlers are running.
bool Condition(Interp& in, const Expr& e) { return e.EvalBool(in); }

Flow RunList(Interp& in, const std::vector<StmtPtr>& list) {
  for (const StmtPtr& s : list) {
    const Flow f = s->Run(in);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

// A loop's back-edge: every kPollSteps-th turn of this loop polls. The
// count is the loop's own, so a tight loop keeps it in a register.
inline void BackEdge(Interp& in, std::uint32_t& turns, Pos pos) {
  if (++turns % kPollSteps == 0) [[unlikely]] in.Poll(pos);
}

// Integers skip the conversion; other kinds go through ToInt, so a Double bound of 2.5 gives 2.
// Nothing is returned after the catch, so this relies on Rethrow not returning.
std::int64_t Bound(Interp& in, const Expr& e) {
  const Value v = e.Eval(in);
  if (v.Kind() == ValueKind::Integer) return v.RawInt();
  try {
    if (v.IsNull()) throw rtl::InvalidVarCast();
    return v.ToInt();
  } catch (...) {
    in.Rethrow(e.pos);
  }
}

}  // namespace

Flow BlockStmt::Exec(Interp& in) const { return RunList(in, body); }

Flow AssignStmt::Exec(Interp& in) const {
  if (append) return Append(in);
  if (localSlot >= 0) {
    // The value is complete before the slot is touched, so an error while evaluating it leaves the
    // variable unchanged.
    Value v = value->Eval(in);
    in.frame->slots[localSlot] = std::move(v);
    return Flow::Normal;
  }
  target->Store(in, value->Eval(in));
  return Flow::Normal;
}

// Requires value to be a BinaryExpr, as the cast is unchecked. Its left operand is never
// evaluated: the target's current content stands in for it. The right side is evaluated before the
// address is taken, because evaluation can run script code that moves or changes the target's
// storage.
Flow AssignStmt::Append(Interp& in) const {
  const auto& sum = static_cast<const BinaryExpr&>(*value);
  Value r = sum.r->Eval(in);
  Value* t = target->Address(in);
  if (t->IsString() && r.IsString()) {
    try {
      CheckTextLength(t->RawString().size() + r.RawString().size());
    } catch (...) {
      in.Rethrow(sum.pos);
    }
    // With s := s + s both values share one body; MutableString gives the target its own copy
    // first, so r still reads the old text and "ab" becomes "abab".
    t->MutableString() += r.RawString();
    return Flow::Normal;
  }
  // Only sums that fit 64 bits finish here; 9223372036854775807 + 1 overflows and is left to
  // Binary.
  std::int64_t total;
  if (t->Kind() == ValueKind::Integer && r.Kind() == ValueKind::Integer &&
      !__builtin_add_overflow(t->RawInt(), r.RawInt(), &total)) {
    *t = Value(total);
    return Flow::Normal;
  }
  Value res;
  try {
    res = Binary(BinOp::Add, *t, r);
  } catch (...) {
    in.Rethrow(sum.pos);
  }
  *t = std::move(res);
  return Flow::Normal;
}

Flow ExprStmt::Exec(Interp& in) const {
  expr->Eval(in);
  return Flow::Normal;
}

Flow IfStmt::Exec(Interp& in) const {
  if (Condition(in, *cond)) return then ? then->Run(in) : Flow::Normal;
  return otherwise ? otherwise->Run(in) : Flow::Normal;
}

Flow CaseStmt::Exec(Interp& in) const {
  const Value sel = selector->Eval(in);
  try {
    if (sel.IsNull()) throw rtl::InvalidVarCast();
  } catch (...) {
    in.Rethrow(selector->pos);
  }
  for (const Branch& b : branches) {
    // Labels are evaluated lazily in source order, and the first hit ends the search, so later
    // labels never run.
    for (std::size_t k = 0; k < b.lows.size(); ++k) {
      bool hit;
      const Value lo = b.lows[k]->Eval(in);
      try {
        if (!b.highs[k]) {
          hit = ValuesEqual(sel, lo);
        } else {
          const Value hi = b.highs[k]->Eval(in);
          // Both ends are inclusive: for 3..5 a selector of 5 hits, while a reversed range such as
          // 5..3 matches nothing.
          hit = Binary(BinOp::Ge, sel, lo).RawBool() && Binary(BinOp::Le, sel, hi).RawBool();
        }
      } catch (...) {
        in.Rethrow(b.lows[k]->pos);
      }
      if (hit) return b.body ? b.body->Run(in) : Flow::Normal;
    }
  }
  return otherwise ? otherwise->Run(in) : Flow::Normal;
}

Flow ForStmt::Exec(Interp& in) const {
  const std::int64_t a = Bound(in, *from);
  const std::int64_t b = Bound(in, *to);
  if (down ? a < b : a > b) return Flow::Normal;
  std::uint32_t turns = 0;
  // The count lives in i, not in the script variable, so a body that assigns to the variable
  // cannot change the number of turns.
  for (std::int64_t i = a;; down ? --i : ++i) {
    if (localSlot >= 0) {
      in.frame->slots[localSlot] = Value(i);
    } else {
      var->Store(in, Value(i));
    }
    if (body) {
      const Flow f = body->Run(in);
      if (f == Flow::Break) break;
      if (f == Flow::Exit) return f;
    }
    // Tested before stepping, so i never passes the bound; a loop up to the largest 64-bit integer
    // would otherwise overflow. The variable is left holding the last value.
    if (i == b) break;
    BackEdge(in, turns, pos);
  }
  return Flow::Normal;
}

Flow WhileStmt::Exec(Interp& in) const {
  std::uint32_t turns = 0;
  while (Condition(in, *cond)) {
    BackEdge(in, turns, pos);
    // Comes after BackEdge so that an empty loop still polls.
    if (!body) continue;
    const Flow f = body->Run(in);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
  }
  return Flow::Normal;
}

Flow RepeatStmt::Exec(Interp& in) const {
  std::uint32_t turns = 0;
  for (;;) {
    // A Continue ends the list early but still reaches the until condition below.
    const Flow f = RunList(in, body);
    if (f == Flow::Break) break;
    if (f == Flow::Exit) return f;
    if (Condition(in, *cond)) break;
    BackEdge(in, turns, pos);
  }
  return Flow::Normal;
}

Flow TryFinallyStmt::Exec(Interp& in) const {
  Flow f;
  try {
    f = RunList(in, body);
  } catch (const HaltSignal&) {
    throw;
  } catch (const ScriptThrow&) {
    const Flow g = RunList(in, final);
    if (g != Flow::Normal) return g;  // leaving the final part drops the exception
    throw;
  }
  // A Break or Exit from the final part replaces the body's own result.
  const Flow g = RunList(in, final);
  return g != Flow::Normal ? g : f;
}

Flow TryExceptStmt::Exec(Interp& in) const {
  try {
    return RunList(in, body);
  } catch (const ScriptThrow& caught) {
    if (caught.stop || in.stopRaised) throw;  // once stopping, nothing is handled
    // A private copy, since the handler phase changes its object and in.handling needs a pointer
    // to a modifiable exception.
    ScriptThrow ex = caught;
    PascalEngine& engine = in.engine;
    const auto cls = engine.FindClass(ex.className);
    const Handler* chosen = nullptr;
    for (const Handler& h : handlers) {
      // The first matching handler wins, so order matters. A class the engine cannot find matches
      // none, leaving only the else part.
      if (cls && h.cls && cls->IsA(*h.cls)) {
        chosen = &h;
        break;
      }
    }
    if (chosen == nullptr && !hasElse) throw;
    if (ex.object.IsNil()) ex.object = engine.MakeExceptionObject(ex.className, ex.message);
    in.handling.push_back(&ex);
    // The destructor pops on every way out, including an exception thrown by the handler;
    // otherwise in.handling would keep a dangling pointer to ex.
    struct Pop {
      Interp& in;
      ~Pop() { in.handling.pop_back(); }
    } pop{in};
    Flow f;
    if (chosen != nullptr) {
      if (chosen->var) chosen->var->Store(in, Value(ex.object));
      f = chosen->body ? chosen->body->Run(in) : Flow::Normal;
    } else {
      f = RunList(in, otherwise);
    }
    // The handled exception's object ends with its handler.
    try {
      engine.Objects().Free(ex.object);
    } catch (const rtl::Exception&) {
    }
    return f;
  }
}

Flow RaiseStmt::Exec(Interp& in) const {
  if (!value) {
    if (in.handling.empty()) {
      try {
        throw rtl::Exception("No exception to re-raise");
      } catch (...) {
        in.Rethrow(pos);
      }
    }
    // Throws a copy of the innermost handled exception, keeping its original position and routine.
    throw *in.handling.back();
  }
  const Value v = value->Eval(in);
  ScriptThrow t;
  try {
    t = in.engine.ExceptionFromObject(v);
  } catch (...) {
    in.Rethrow(pos);
  }
  t.pos = pos;
  t.routine = CurrentRoutineName(in);
  // A raised object belongs to the exception now, not to the handler that re-raises it.
  for (ScriptThrow* h : in.handling) {
    if (h->object == t.object) h->object = ObjectRef{};
  }
  throw t;
}

Flow WithStmt::Exec(Interp& in) const {
  // The object is evaluated once, before the body, and even when there is no body.
  slot->Store(in, object->Eval(in));
  return body ? body->Run(in) : Flow::Normal;
}

}  // namespace script
