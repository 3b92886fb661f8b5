// The run-time library's process-wide state: the program's FormatSettings
// and the clock behind Now(). Built explicitly at start; tests reset it.
#pragma once

#include <functional>

#include "rtl/format_settings.h"

namespace rtl {

using TDateTime = double;

struct RtlState {
  FormatSettings Settings;                 // the program's number and date formats
  std::function<TDateTime()> Clock;        // empty: the system clock (local time)
};

RtlState& State();
// Back to built-in defaults: "C" settings, system clock.
void ResetState();
// Start-up: the process-wide settings from the environment's locale.
void InitFormatSettingsFromLocale();
// Shorthand for State().Settings.
inline FormatSettings& GlobalFormatSettings() { return State().Settings; }

}  // namespace rtl
