// Interp helpers: turning C++ exceptions into positioned script exceptions
// (with the script class name of each rtl exception) and the debugger hook.
#include "script/interp.h"

#include <new>

#include "rtl/exceptions.h"
#include "script/engine.h"

namespace script {

namespace {

// Most derived first, so the first match is the exception's own class.
template <class T>
bool Is(const rtl::Exception& e) {
  return dynamic_cast<const T*>(&e) != nullptr;
}

// A class missing from this list is reported under the first listed base it matches, or as
// "Exception", so a new rtl class goes in above its base.
const char* RtlClassName(const rtl::Exception& e) {
  if (Is<rtl::EVariantTypeCastError>(e)) return "EVariantTypeCastError";
  if (Is<rtl::EVariantError>(e)) return "EVariantError";
  if (Is<rtl::EConvertError>(e)) return "EConvertError";
  if (Is<rtl::EZeroDivide>(e)) return "EZeroDivide";
  if (Is<rtl::EOverflow>(e)) return "EOverflow";
  if (Is<rtl::EUnderflow>(e)) return "EUnderflow";
  if (Is<rtl::EInvalidOp>(e)) return "EInvalidOp";
  if (Is<rtl::EInvalidArgument>(e)) return "EInvalidArgument";
  if (Is<rtl::EMathError>(e)) return "EMathError";
  if (Is<rtl::EDivByZero>(e)) return "EDivByZero";
  if (Is<rtl::EIntOverflow>(e)) return "EIntOverflow";
  if (Is<rtl::ERangeError>(e)) return "ERangeError";
  if (Is<rtl::EIntError>(e)) return "EIntError";
  if (Is<rtl::EStackOverflow>(e)) return "EStackOverflow";
  if (Is<rtl::EStringListError>(e)) return "EStringListError";
  if (Is<rtl::EListError>(e)) return "EListError";
  if (Is<rtl::EInOutError>(e)) return "EInOutError";
  if (Is<rtl::EFOpenError>(e)) return "EFOpenError";
  if (Is<rtl::EFCreateError>(e)) return "EFCreateError";
  if (Is<rtl::EWriteError>(e)) return "EWriteError";
  if (Is<rtl::EReadError>(e)) return "EReadError";
  if (Is<rtl::EStreamError>(e)) return "EStreamError";
  if (Is<EAbort>(e)) return "EAbort";
  return "Exception";
}

}  // namespace

Interp::Interp(PascalEngine& e, std::vector<Value>& g, bool shortBool)
    : engine(e), globals(g), shortBoolEval(shortBool), stackLimit(e.StackLimit()) {}

// Call this only inside a catch block: the bare throw needs an active exception and ends the
// process without one. The handlers run from special to general. EScriptStopped and bad_alloc are
// std::exceptions too, and EScriptException is an rtl::Exception, so a general handler placed
// first would lose their class names or turn a stop into a catchable error.
void Interp::Rethrow(Pos pos) {
  try {
    throw;
  } catch (const ScriptThrow&) {
    throw;
  } catch (const HaltSignal&) {
    throw;
  } catch (const EScriptStopped&) {
    RaiseStop(pos);
  } catch (const EScriptException& e) {
    throw ScriptThrow{e.ClassName(), e.Message(), {}, pos, CurrentRoutineName(*this)};
  } catch (const rtl::Exception& e) {
    throw ScriptThrow{RtlClassName(e), e.Message(), {}, pos, CurrentRoutineName(*this)};
  } catch (const std::bad_alloc&) {
    throw ScriptThrow{"EOutOfMemory", OutOfScriptMemory("Script"), {}, pos, CurrentRoutineName(*this)};
  } catch (const std::exception& e) {
    throw ScriptThrow{"Exception", e.what(), {}, pos, CurrentRoutineName(*this)};
  }
}

std::string CurrentRoutineName(const Interp& in) {
  if (in.frame == nullptr || in.frame->routine == nullptr) return {};
  return in.frame->routine->name;
}

void Interp::Hook(const Stmt& s) { engine.DebugHook(*this, s); }

void Interp::Poll(Pos pos) {
  // Reset before the host runs, so the count is right even if its poll throws. Left at 0, the
  // unsigned counter would wrap at the next Tick and put off polling for about four billion calls.
  untilPoll = kPollSteps;
  // Runs before the test below, so a stop requested during the poll takes effect at once.
  engine.Poll();
  if (engine.StopRequested()) RaiseStop(pos);
}

void Interp::RaiseStop(Pos pos) {
  // Finally parts still run after a stop and may raise it again; only the first position and
  // routine are kept.
  if (!stopRaised) {
    stopRaised = true;
    stopPos = pos;
    stopRoutine = CurrentRoutineName(*this);
  }
  throw ScriptThrow{"EScriptStopped", kScriptStopped, {}, pos, CurrentRoutineName(*this), true};
}

}  // namespace script
