// The automatic measuring dialog's logic: wait until the device is ready,
// measure the bridge resistance, fire, measure the resistance after firing.
// The dialog forwards its events here (opened, poll tick, the three action
// buttons or F2..F4, Esc or cancel or the close box, accept) and shows
// Anzeige() whenever MeasuringOutput::Changed() is called; notices, errors
// and the abort question go through kx::Ui().
//
// Phases, by (MessungFrei, ZuendungFrei, NachherFrei); okbtn only in FIRED:
//
//                      +--------- M outside, 0 mΩ or failed ---------+
//                      v                                             |
//   opened ---> RESISTANCE_FIRST (1,0,0) ---M inside---> READY_TO_FIRE (1,1,0)
//   (Widerstanderfassen > 0)                                    | F3
//                                                               v
//   opened ---> FIRING_ONLY (0,1,0) ---------F3---------> [firing] ---status 0..2---> FIRED (0,0,1)
//   (Widerstanderfassen <= 0)                               |   ^                      | pause, M after;
//                                                           |   | F3 when ready        | F4 repeats it
//                                    status 3, 4 or failed  v   |                      v
//                                        FIRING_REPEATED (flags unchanged)      CLOSED(accept) by okbtn
//
//   [firing] --"Z" sent, no well-formed reply--> OUTCOME_UNKNOWN
//   (flags (m,0,0)): the specimen may have fired. The dialog says so in
//   HinweisZuendung, the message log records the shot; F3 stays available
//   once the device is ready but fires only after DeletePrompt "Erneut
//   zünden? ..." answered "&Ja"; an answered firing leaves this state.
//
//   any phase --Esc, cancel, close box--> CLOSED(abort); once "Z" was sent
//   only after DeletePrompt answered "&Ja" ("&Nein" changes nothing).
//
// A port that fails while the dialog is open is shown in HinweisPort (the
// link reports it here, not in a window) until the device answers again; a
// malformed reply in HinweisAntwort until the next F2, F3 or F4.
//
// Transitions of the activity beside the phase:
//   IDLE --Opened (first), failed M, firing without result--> POLL_ARMED
//   POLL_ARMED --PollTick--> ASKING ("V"; all three action buttons off)
//   ASKING --ready--> IDLE (buttons by the flags, LedBereit on)
//   ASKING --not ready--> POLL_ARMED
//   IDLE --F2--> MEASURING --> IDLE;  IDLE --F3--> FIRING --> IDLE or
//   PAUSE --> MEASURING_AFTER --> IDLE;  IDLE --F4--> MEASURING_AFTER
//   PollTick while not IDLE: POLL_ARMED again (asks after the operation).
//
// Invariants (asserted in debug and sanitizer builds):
//   S1. At most one handler talks to the device; while one runs (Busy), the
//       action handlers and accept do nothing and a poll tick arms the poll
//       again.
//   S2. Once closing, nothing reaches the device but the
//       MessgeraetAbbrechen of the close, and a handler returning from a
//       wait does nothing more.
//   S3. "P" is sent only with valid parameters, and no resistance before
//       firing of 0 mΩ or outside [MinWiderstand, MaxWiderstand] enables
//       firing.
//   S4. After an unanswered "Z" no "P" is sent for the shot before the
//       operator confirmed firing again.
#pragma once

#include <optional>
#include <string>

#include "app/device/measuring_display.h"
#include "app/device/measuring_order.h"
#include "app/device/measuring_ports.h"

namespace station::device {

class MeasuringSequence : private LinkNotices {
 public:
  // The sequence of one shot over device and output (both must outlive it);
  // the displays start as the opener fills them: the three substitutes,
  // all buttons disabled, all lamps off.
  MeasuringSequence(MeasuringDevice& device, MeasuringOutput& output, const MeasuringOrder& order,
                    const MeasuringSettings& settings);
  ~MeasuringSequence() override;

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
  // Whether Btnmessung is enabled once the device is ready.
  bool MessungFrei() const { return messungFrei_; }
  // Whether btnzuendung is enabled once the device is ready.
  bool ZuendungFrei() const { return zuendungFrei_; }
  // Whether Btnmessennachher is enabled once the device is ready.
  bool NachherFrei() const { return nachherFrei_; }
  // Whether a handler is talking to the device or pausing after a firing.
  bool Busy() const { return busy_; }
  // Whether the poll timer is armed.
  bool PollArmed() const { return pollArmed_; }
  // Whether the dialog is closing (after accept or abort).
  bool Closing() const { return closing_; }
  // Whether the last firing of this shot got no well-formed reply (then F3
  // asks before it fires again).
  bool ZuendungUngewiss() const { return zuendungUngewiss_; }

 private:
  // Arms the poll timer.
  void ArmPoll();
  // Hands the changed display state to the dialog.
  void Show() { output_.Changed(); }
  // The resistance after firing: the body of MessungNachher.
  void MeasureAfter();
  // One resistance reading with its lamps lit, into `stored` and `shown`:
  // the value in ohm, or nullopt after a contact fault (its lamp lit,
  // `notMeasurable` stored and shown, the poll armed) or when the dialog
  // closed meanwhile (then nothing more changed).
  std::optional<double> ReadResistance(double& stored, std::string& shown, double notMeasurable);
  // The lamps after a reading: not running, ready.
  void EndReading();
  // Whether "Z" went out during this dialog (then abort asks first).
  bool ZGesendet() const;
  // A firing whose "Z" got no well-formed reply: firing disabled, the
  // notice shown.
  void OutcomeUnknown();
  // Its entry in the message log (order, shot, stimulus, time), in every mode.
  void LogUnanswered(const ZuendParameter& parameter) const;
  // Whether btnzuendung is enabled once the device is ready.
  // A confirmed re-firing also needs the last reading before firing in tolerance.
  bool FiringKey() const { return zuendungFrei_ || (zuendungUngewiss_ && widerstandGueltig_); }
  // LinkNotices.
  void PortNichtBereit(const std::string& text) override;
  void PortBereit() override;
  void UngueltigeAntwort(const std::string& text) override;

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
  bool zuendungUngewiss_ = false;
  bool widerstandGueltig_ = false;  // the last reading before firing was in tolerance (or none is taken)
  bool asking_ = false;
  bool closing_ = false;
};

}  // namespace station::device
