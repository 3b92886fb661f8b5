// The state of the device link: what is awaited and what the last replies
// said. A plain value; the link and the reply interpreter change it.
#pragma once

#include <cstdint>
#include <string>

namespace station::device {

// Fields of the link, all false, zero or empty when it is created.
struct LinkState {
  std::string Empfangspuffer;  // received characters not yet taken as reply lines
  bool Abbruch = false;        // the awaited reply will not come; cleared by every command sent
  bool WartetM = false;        // an "M" command was sent and its reply is awaited
  bool WartetP = false;        // likewise "P"
  bool WartetZ = false;        // likewise "Z"
  bool WartetV = false;        // likewise "V"
  bool WartetR = false;        // likewise "R" (typed in the traffic window only)
  bool MessFehler = false;     // the last "M;" reply carried an E or F code
  std::int32_t Widerstand = 0;         // mΩ, value of the last "M;" reply
  std::int32_t ZuendStatus = 0;        // outcome of the last "Z;" reply: 0..3 by F codes, 4 "B", 8 "E"
  std::int32_t Verzoegerung = 0;       // µs, firing delay of the last "Z;" reply
  std::int32_t WiderstandNachher = 0;  // mΩ, resistance after firing of the last "Z;" reply

  // Clears the five pending flags.
  void ClearPending() { WartetM = WartetP = WartetZ = WartetV = WartetR = false; }
  // Whether any pending flag is set.
  bool AnyPending() const { return WartetM || WartetP || WartetZ || WartetV || WartetR; }
};

}  // namespace station::device
