// The run-time library's one state object.
#include "rtl/rtl_state.h"

namespace rtl {

namespace {
RtlState& Instance() {
  static RtlState state;
  return state;
}
}  // namespace

RtlState& State() { return Instance(); }

void ResetState() { Instance() = RtlState{}; }

void InitFormatSettingsFromLocale() { Instance().Settings = FormatSettingsFromLocale(""); }

}  // namespace rtl
