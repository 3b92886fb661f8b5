// The automatic measuring dialog's logic: wait until the device is ready,
// measure the bridge resistance, fire, measure the resistance after firing.
// The dialog forwards its events here (opened, poll tick, the three action
// buttons or F2..F4, Esc or cancel or the close box, accept) and shows
// Anzeige() whenever MeasuringOutput::Changed() is called; notices, errors
// and the abort question go through kx::Ui().
//
// Phases, by (MessungFrei, ZuendungFrei, NachherFrei) and okbtn:
//
//   opened, Widerstanderfassen > 0        opened, Widerstanderfassen <= 0
//            |                                       |
//            v                                       v
//   RESISTANCE_FIRST (1,0,0) --M inside-->  READY_TO_FIRE (1,1,0)   FIRING_ONLY (0,1,0)
//            ^                                 |   |                     |
//            +--M outside, 0 mΩ or failed------+   +-----------+---------+
//                                                              | F3
//                          Z status 3, 4 or failure:           v
//                          flags unchanged, okbtn off <---- firing ----Z status 0..2---> FIRED (0,0,1), okbtn on
//                          (FIRING_REPEATED), poll armed                                  | pause, then M after
//                                                                                         | (F4 repeats it)
//   FIRED --accept--> CLOSED(accept)                                                      v
//   any   --Esc (once "Z" was sent: only after "&Ja")--> CLOSED(abort)
//
// Activity, beside the phase: IDLE; POLL_ARMED (timer1 runs); ASKING ("V"
// awaited: all three action buttons disabled; ready enables them by the
// flags, not ready arms the poll again); MEASURING, FIRING, PAUSE
// (WartezeitNachher after a firing) and MEASURING_AFTER, which run inside
// one handler. A failed measurement and a firing without a result arm the
// poll.
//
// Invariants: (1) at most one handler talks to the device; while one runs
// (Busy), the action handlers and accept do nothing and a poll tick arms
// the poll again; (2) once closing, nothing reaches the device but the
// MessgeraetAbbrechen of the close, and a handler returning from a wait
// does nothing more; (3) "P" is sent only with valid parameters, and no
// resistance before firing of 0 mΩ or outside [MinWiderstand,
// MaxWiderstand] enables firing.
#pragma once

#include "app/device/measuring_display.h"
#include "app/device/measuring_order.h"
#include "app/device/measuring_ports.h"

namespace station::device {

class MeasuringSequence {
 public:
  // The sequence of one shot over device and output (both must outlive it);
  // the displays start as the opener fills them: the three substitutes,
  // all buttons disabled, all lamps off.
  MeasuringSequence(MeasuringDevice& device, MeasuringOutput& output, const MeasuringOrder& order,
                    const MeasuringSettings& settings);

  MeasuringSequence(const MeasuringSequence&) = delete;
  MeasuringSequence& operator=(const MeasuringSequence&) = delete;

  // Event: the dialog was activated; the first time arms the poll.
  void Opened();
  // Event: the poll timer fired; asks the device whether it is ready.
  void PollTick();
  // Btnmessung or F2: measures the resistance before firing, when enabled.
  void Messung();
  // btnzuendung or F3: fires, when enabled.
  void Zuendung();
  // Btnmessennachher or F4: measures the resistance after firing, when enabled.
  void MessungNachher();
  // btncancel, Esc or the close box: ends any wait and closes with abort;
  // once "Z" was sent only after the operator confirms. True when closing.
  bool Abbrechen();
  // okbtn: closes with accept when it is enabled and nothing runs; true then.
  bool Uebernehmen();

  // What the dialog shows.
  const MeasuringDisplay& Anzeige() const { return display_; }
  // The values handed back on accept.
  const MeasuringResult& Ergebnis() const { return result_; }
  // The phase flags.
  bool MessungFrei() const { return messungFrei_; }
  bool ZuendungFrei() const { return zuendungFrei_; }
  bool NachherFrei() const { return nachherFrei_; }
  // Whether a handler is talking to the device or pausing after a firing.
  bool Busy() const { return busy_; }
  // Whether the poll timer is armed.
  bool PollArmed() const { return pollArmed_; }
  // Whether the dialog is closing (after accept or abort).
  bool Closing() const { return closing_; }

 private:
  void ArmPoll();
  void Show() { output_.Changed(); }
  // The resistance after firing: the body of MessungNachher.
  void MeasureAfter();
  bool ZGesendet() const;

  MeasuringDevice& device_;
  MeasuringOutput& output_;
  MeasuringOrder order_;
  MeasuringSettings settings_;
  MeasuringDisplay display_;
  MeasuringResult result_;
  bool messungFrei_ = false;
  bool zuendungFrei_ = false;
  bool nachherFrei_ = false;
  bool ersteAktivierung_ = true;
  bool pollArmed_ = false;
  bool busy_ = false;
  bool firing_ = false;
  bool zGesendet_ = false;
  bool asking_ = false;
  bool closing_ = false;
};

}  // namespace station::device
