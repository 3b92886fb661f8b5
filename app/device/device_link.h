// The device link: the one connection to the firing and measuring device.
// It frames and sends commands, takes reply lines out of the received bytes,
// interprets them and ends a wait on the reply, the time-out, an abort, a
// failing line or program end. Line, timer and clock are injected, so the Qt
// link only adapts QSerialPort, QTimer and a nested event loop to them and
// forwards their events; everything else happens here.
//
// One operation at a time (one called during a wait returns false at once
// and sends nothing):
//
//   IDLE --send X--> AWAIT(WartetX) --reply clearing WartetX--> IDLE (success)
//                        |  time-out, E reply, abort, line failure
//                        |  (all flags false, Abbruch set)
//                        +------------------------------------> IDLE (failure)
//                        |  programmende
//                        +------------------------------------> IDLE (failure)
//
//   ZuendungAusloesen: AWAIT(WartetP) --success--> AWAIT(WartetZ); a failed P
//   sends no Z.
//
// Replies are believed only when they answer what is awaited: a line that
// answers nothing awaited is logged and ignored, and a malformed reply to
// "Z" or "M" (or two differing ones in one read) is a protocol fault that
// shows "Ungültige Antwort des Messgeräts: <reply>" once and ends the
// command as a time-out does (to the LinkNotices instead when they are set).
//
// Invariants (asserted in debug and sanitizer builds):
//   L1. The time-out is armed only right after a write and stopped only by
//       a reply that clears a pending flag that was set, by its own shot, by
//       an abort, a protocol fault or a line failure.
//   L2. While Abbruch is set no byte is read (they stay in the line and are
//       read after the next command).
//   L3. Without LinkNotices a line failure shows "<port> nicht bereit" at
//       most once per command; with them it goes only to them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/device/device_line.h"
#include "app/device/device_texts.h"
#include "app/device/link_state.h"

namespace station::device {

class DeviceLink {
 public:
  // A link over line, timer and clock (which must outlive it) with the device
  // prefix and the reply-code texts; view, when given, shows the traffic.
  DeviceLink(DeviceLine& line, LinkTimer& timer, LinkClock& clock, std::string mgKennung,
             DeviceTexts texts, TrafficView* view = nullptr);

  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  // Sends "M" and waits: true with widerstand (mΩ) when an "M;" reply
  // without a code came; false on a code, time-out, abort or program end.
  bool WiderstandMessen(std::int32_t& widerstand);
  // Sends the firing parameters and, once acknowledged, "Z"; true with the
  // three outputs when a "Z;" reply with values or F codes or "B" came
  // (status 0..4); false otherwise, the outputs untouched.
  bool ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus,
                         std::int32_t impuls, std::int32_t minWiderstand, std::int32_t maxWiderstand,
                         std::int32_t maxImpuls, std::int32_t& verzoegerung,
                         std::int32_t& widerstandNachher, std::int32_t& status);
  // Sends "V" and waits; true when a "V;" reply came.
  bool GeraetBereit();
  // Ends what is awaited: sets Abbruch and stops the time-out.
  void MessgeraetAbbrechen();
  // Frames and sends one command (any text; its first letter M, P, R, V or Z
  // sets that pending flag) and arms the time-out with TimeoutInterval().
  void KommandoSenden(std::string_view command);
  // Opens the line when it is closed (then waits 200 ms); false while the
  // program ends; whether the line is open.
  bool PortOeffnen();
  // Closes the line when it is open and waits 200 ms; whether it is closed.
  bool PortSchliessen();
  // Interprets one reply line and stops the time-out when the line cleared
  // a pending flag that was set.
  void AntwortAuswerten(std::string_view line);

  // Event: bytes arrived on the line. Reads and interprets complete lines,
  // unless the program ends or Abbruch is set.
  void OnBytesAvailable();
  // Event: the time-out fired. Every pending flag cleared, Abbruch set.
  void TimeoutFired();
  // Event: the line failed while open (unplugged, a write refused). Shows
  // "<port> nicht bereit" once per command, closes the line and ends the
  // command as a time-out does.
  void LineFailed();

  // The interval KommandoSenden arms the time-out with, ms.
  int TimeoutInterval() const { return timeoutInterval_; }
  // Sets that interval (the operations set it before they send).
  void SetTimeoutInterval(int ms) { timeoutInterval_ = ms; }
  // Whether an operation is waiting for a reply.
  bool Waiting() const { return waiting_; }
  // Whether the running or the last ZuendungAusloesen sent "Z" (the
  // specimen may have been fired); cleared when a firing starts.
  bool ZGesendet() const { return zGesendet_; }
  // Whether the last ZuendungAusloesen sent "Z" and its wait ended without
  // a well-formed reply (time-out, protocol fault, line failure, abort,
  // program end): the specimen may have fired. An "E" reply is an answer.
  bool ZOhneAntwort() const { return zGesendet_ && !zBeantwortet_; }
  // Where port failures and malformed replies go instead of the error
  // window; nullptr for the window.
  void SetLinkNotices(LinkNotices* notices) { notices_ = notices; }
  // Back to the error window when notices are the ones set (a later
  // dialog's stay).
  void ReleaseLinkNotices(const LinkNotices* notices) {
    if (notices_ == notices) notices_ = nullptr;
  }
  // The link's fields.
  LinkState& State() { return state_; }
  const LinkState& State() const { return state_; }
  // The device prefix.
  const std::string& MGKennung() const { return mgKennung_; }
  // The reply-code texts in use.
  const DeviceTexts& Texts() const { return texts_; }

 private:
  // Waits until *flag clears, Abbruch is set or the program ends; true when
  // it ended by the flag.
  bool Await(bool LinkState::*flag);
  // Ends the command as a time-out does.
  void EndCommand();
  // "<port> nicht bereit", once per command (to the notices every time).
  void ReportNotReady();
  // A malformed or contradictory reply: shown once, the command ended.
  void ProtocolFault(std::string_view reply);
  // A line that answers nothing awaited: logged, otherwise ignored.
  void NotAwaited(std::string_view reply);
  void Log(const std::string& line);

  DeviceLine& line_;
  LinkTimer& timer_;
  LinkClock& clock_;
  TrafficView* view_;
  std::string mgKennung_;
  DeviceTexts texts_;
  LinkState state_;
  int timeoutInterval_ = 1000;
  bool waiting_ = false;
  bool zGesendet_ = false;
  bool zBeantwortet_ = false;
  bool notReadyShown_ = false;
  LinkNotices* notices_ = nullptr;
};

}  // namespace station::device
