// Frame building and the Z time-out.
#include "app/device/device_commands.h"

namespace station::device {

// Builds the command text sent to the device and works out how long to wait for a firing;
// ParameterCommand leaves out the closing semicolon because CommandFrame adds it.
std::string CommandFrame(std::string_view prefix, std::string_view command) {
  std::string frame(prefix);
  frame += command;
  frame += ';';
  return frame;
}

std::string ParameterCommand(std::int32_t strom, std::int32_t spannung, std::int32_t impuls,
                             std::int32_t minWiderstand, std::int32_t maxWiderstand,
                             std::int32_t maxImpuls, std::int32_t modus) {
  std::string c = "P";
  bool first = true;
  for (const std::int32_t value : {strom, spannung, impuls, minWiderstand, maxWiderstand, maxImpuls, modus}) {
    if (!first) c += ',';
    first = false;
    c += std::to_string(value);
  }
  return c;
}

int FireTimeoutMs(std::int32_t maxImpuls) {
  if (maxImpuls < 0) return kReplyTimeoutMs;
  std::int32_t ms = maxImpuls / 1000;
  const std::int32_t rest = maxImpuls % 1000;
  // Rounds in integers, a half going to the even neighbour: 1500 gives 2 and 2500 also gives 2,
  // while 2501 gives 3.
  if (rest > 500 || (rest == 500 && ms % 2 != 0)) ++ms;
  return ms + kReplyTimeoutMs;  // at most 2147484 + 1000
}

}  // namespace station::device
