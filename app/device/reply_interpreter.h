// Interpreting one reply line of the device (AntwortAuswerten without the
// timer). The line is cut at its first "#"; "Z;", "R;", "V;", "P" (the
// letter anywhere) and "M;" are looked for anywhere in it and handled in
// that order; a "Z;" line while no Z is awaited only resets the Z values.
// Error codes show their text with kx::Ui().error, notice codes with
// kx::Ui().info; numbers that are no 32-bit integer count as 0.
#pragma once

#include <string_view>

#include "app/device/device_texts.h"
#include "app/device/link_state.h"

namespace station::device {

// Applies the line to state; true when it cleared a pending flag that was
// set (the caller then stops the time-out). Nothing while the program ends.
bool InterpretReply(LinkState& state, const DeviceTexts& texts, std::string_view line);

}  // namespace station::device
