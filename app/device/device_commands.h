// The frames the host sends and their time-outs. A frame is the device
// prefix, the command text and ";", with no line end; numbers are decimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace station::device {

// Reply time-out of M, P and V, and the base of the Z time-out, in ms.
inline constexpr int kReplyTimeoutMs = 1000;

// prefix + command + ";".
std::string CommandFrame(std::string_view prefix, std::string_view command);
// The firing-parameter command "P" + current, voltage, pulse, lowest and
// highest resistance, longest pulse, mode joined by "," (no ";").
std::string ParameterCommand(std::int32_t strom, std::int32_t spannung, std::int32_t impuls,
                             std::int32_t minWiderstand, std::int32_t maxWiderstand,
                             std::int32_t maxImpuls, std::int32_t modus);
// Time-out of "Z" in ms: the longest pulse (µs) / 1000 to the nearest
// integer, halves to even, plus kReplyTimeoutMs; a pulse below 0 counts as 0.
int FireTimeoutMs(std::int32_t maxImpuls);

}  // namespace station::device
