// The two sides the measuring sequence talks to: the device link below it
// and the dialog above it. Device calls return when the operation has ended;
// the Qt link runs its nested event loop meanwhile, so keys, the poll timer
// and the cancel button may call back into the sequence before they return.
#pragma once

#include <cstdint>

#include "app/device/device_line.h"
#include "app/device/firing_parameters.h"
#include "kxlib/base/delays.h"

namespace station::device {

// The device link's operations as the measuring sequence uses them.
class MeasuringDevice {
 public:
  virtual ~MeasuringDevice() = default;
  // Asks whether the device is ready ("V"); true when it answered.
  virtual bool GeraetBereit() = 0;
  // Measures the bridge resistance ("M"); true with widerstand (mΩ) on a
  // value reply; false on a code, a time-out, an abort or program end.
  virtual bool WiderstandMessen(std::int32_t& widerstand) = 0;
  // Sends the parameters and fires ("P", then "Z"); true with ergebnis on a
  // "Z;" reply of status 0 to 4, false otherwise (ergebnis untouched).
  virtual bool ZuendungAusloesen(const ZuendParameter& parameter, ZuendErgebnis& ergebnis) = 0;
  // Whether the running or the last firing sent "Z".
  virtual bool ZGesendet() const = 0;
  // Whether the last firing sent "Z" and got no well-formed reply: the
  // specimen may have fired.
  virtual bool ZOhneAntwort() const = 0;
  // Where port failures and malformed replies are reported instead of the
  // error window (nullptr: the window again).
  virtual void SetLinkNotices(LinkNotices* /*notices*/) {}
  // Back to the error window, when notices are the ones set.
  virtual void ReleaseLinkNotices(LinkNotices* /*notices*/) {}
  // Ends whatever is awaited.
  virtual void MessgeraetAbbrechen() = 0;
};

// What the dialog does for the sequence.
class MeasuringOutput {
 public:
  virtual ~MeasuringOutput() = default;
  // The display state changed (buttons, lamps, texts): show it.
  virtual void Changed() {}
  // Arms the readiness poll: PollTick 500 ms from now (timer1).
  virtual void StartPoll() = 0;
  // Disarms the readiness poll.
  virtual void StopPoll() = 0;
  // Waits ms milliseconds while handling events.
  virtual void Delay(std::uint16_t ms) { kx::Appdelay(ms); }
  // Closes the dialog with accept (true) or abort (false).
  virtual void Close(bool accept) = 0;
};

}  // namespace station::device
