// The library's one state object.
#include "kxlib/base/kx_state.h"

#include "rtl/rtl_state.h"

namespace kx {

namespace {
KxState& Instance() {
  static KxState state;
  return state;
}
}  // namespace

KxState& State() { return Instance(); }

void ResetState() {
  Instance() = KxState{};
  Instance().Str.CsvSeparator = rtl::GlobalFormatSettings().ListSeparator;
}

}  // namespace kx
