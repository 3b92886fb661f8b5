// The device link: sending, receiving, the time-out and the waiting operations.
#include "app/device/device_link.h"

#include <utility>

#include "app/device/device_commands.h"
#include "app/device/reply_interpreter.h"
#include "app/device/reply_splitter.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/str/str_padding.h"

namespace station::device {

namespace {

constexpr std::uint16_t kPortSettleMs = 200;  // after opening and after closing

bool ProgramEnding() { return kx::State().Start.programmende; }

// Marks an operation as waiting for as long as it runs.
class WaitingGuard {
 public:
  explicit WaitingGuard(bool& waiting) : waiting_(waiting) { waiting_ = true; }
  ~WaitingGuard() { waiting_ = false; }
  WaitingGuard(const WaitingGuard&) = delete;
  WaitingGuard& operator=(const WaitingGuard&) = delete;

 private:
  bool& waiting_;
};

}  // namespace

DeviceLink::DeviceLink(DeviceLine& line, LinkTimer& timer, LinkClock& clock, std::string mgKennung,
                       DeviceTexts texts, TrafficView* view)
    : line_(line),
      timer_(timer),
      clock_(clock),
      view_(view),
      mgKennung_(std::move(mgKennung)),
      texts_(std::move(texts)) {}

bool DeviceLink::WiderstandMessen(std::int32_t& widerstand) {
  if (waiting_) return false;
  WaitingGuard guard(waiting_);
  SetTimeoutInterval(kReplyTimeoutMs);
  KommandoSenden("M");
  if (!Await(&LinkState::WartetM)) return false;
  widerstand = state_.Widerstand;
  return !state_.MessFehler;
}

bool DeviceLink::ZuendungAusloesen(std::int32_t strom, std::int32_t spannung, std::int32_t modus,
                                   std::int32_t impuls, std::int32_t minWiderstand,
                                   std::int32_t maxWiderstand, std::int32_t maxImpuls,
                                   std::int32_t& verzoegerung, std::int32_t& widerstandNachher,
                                   std::int32_t& status) {
  if (waiting_) return false;
  WaitingGuard guard(waiting_);
  zGesendet_ = false;
  SetTimeoutInterval(kReplyTimeoutMs);
  KommandoSenden(ParameterCommand(strom, spannung, impuls, minWiderstand, maxWiderstand, maxImpuls, modus));
  if (!Await(&LinkState::WartetP)) return false;
  SetTimeoutInterval(FireTimeoutMs(maxImpuls));
  zGesendet_ = true;
  KommandoSenden("Z");
  if (!Await(&LinkState::WartetZ)) return false;
  status = state_.ZuendStatus;
  verzoegerung = state_.Verzoegerung;
  widerstandNachher = state_.WiderstandNachher;
  return true;
}

bool DeviceLink::GeraetBereit() {
  if (waiting_) return false;
  WaitingGuard guard(waiting_);
  SetTimeoutInterval(kReplyTimeoutMs);
  KommandoSenden("V");
  return Await(&LinkState::WartetV);
}

void DeviceLink::MessgeraetAbbrechen() {
  state_.Abbruch = true;
  timer_.Stop();
}

void DeviceLink::KommandoSenden(std::string_view command) {
  if (kx::State().Prog.Debugmodus && view_ != nullptr) view_->ShowTraffic();
  state_.Abbruch = false;
  notReadyShown_ = false;
  if (ProgramEnding()) return;
  const std::string frame = CommandFrame(mgKennung_, command);
  switch (command.empty() ? '\0' : command.front()) {
    case 'M': state_.WartetM = true; break;
    case 'P': state_.WartetP = true; break;
    case 'R': state_.WartetR = true; break;
    case 'V': state_.WartetV = true; break;
    case 'Z': state_.WartetZ = true; break;
    default: break;
  }
  if (!PortOeffnen()) {
    ReportNotReady();
    EndCommand();
    return;
  }
  Log("-> " + kx::SichtbareZeichen(frame));
  if (!line_.Write(frame)) {
    LineFailed();
    return;
  }
  timer_.Start(timeoutInterval_);
}

bool DeviceLink::PortOeffnen() {
  if (ProgramEnding()) return false;
  if (line_.IsOpen()) return true;
  try {
    line_.Open();
    if (line_.IsOpen()) clock_.Delay(kPortSettleMs);
  } catch (...) {
  }
  return line_.IsOpen();
}

bool DeviceLink::PortSchliessen() {
  if (line_.IsOpen()) {
    try {
      line_.Close();
    } catch (...) {
    }
    clock_.Delay(kPortSettleMs);
  }
  return !line_.IsOpen();
}

void DeviceLink::AntwortAuswerten(std::string_view line) {
  if (InterpretReply(state_, texts_, line)) timer_.Stop();
}

void DeviceLink::OnBytesAvailable() {
  if (ProgramEnding() || state_.Abbruch) return;
  state_.Empfangspuffer += line_.ReadAll();
  while (auto reply = TakeReplyLine(state_.Empfangspuffer)) {
    Log("<- " + *reply);
    AntwortAuswerten(*reply);
  }
}

void DeviceLink::TimeoutFired() { EndCommand(); }

void DeviceLink::LineFailed() {
  ReportNotReady();
  try {
    line_.Close();
  } catch (...) {
  }
  EndCommand();
}

bool DeviceLink::Await(bool LinkState::*flag) {
  clock_.WaitUntil([this, flag] { return !(state_.*flag) || state_.Abbruch || ProgramEnding(); });
  return !state_.Abbruch && !ProgramEnding();
}

void DeviceLink::EndCommand() {
  timer_.Stop();
  state_.ClearPending();
  state_.Abbruch = true;
}

void DeviceLink::ReportNotReady() {
  if (notReadyShown_ || ProgramEnding()) return;
  notReadyShown_ = true;
  try {
    kx::Ui().error(line_.PortName() + " nicht bereit");
  } catch (...) {
  }
}

void DeviceLink::Log(const std::string& line) {
  if (!ProgramEnding() && view_ != nullptr) view_->Log(line);
}

}  // namespace station::device
