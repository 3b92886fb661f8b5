// The device link: sending, receiving, the time-out and the waiting operations.
#include "app/device/device_link.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/device/device_commands.h"
#include "app/device/reply_interpreter.h"
#include "app/device/reply_splitter.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/str/str_padding.h"
#include "rtl/station_assert.h"

namespace station::device {

namespace {

// Carries one command at a time over the serial line. An operation sets the time-out interval and
// calls KommandoSenden, which raises a pending flag; Await then keeps events running until that
// flag clears. Arriving bytes pass through OnBytesAvailable and AntwortAuswerten, where the
// interpreter clears the flag and stores the values in state_. Time-out, protocol fault and line
// failure meet in EndCommand, which clears the flags and sets Abbruch, so the wait ends as a
// failure.
constexpr std::uint16_t kPortSettleMs = 200;  // after opening and after closing

bool ProgramEnding() { return kx::State().Start.programmende; }

// The pending flags of state as bits.
unsigned PendingBits(const LinkState& state) {
  // M and V pending give 1 + 8 = 9; once V is answered 1 remains, and 9 & ~1 = 8 shows that a flag
  // was cleared.
  return (state.WartetM ? 1u : 0u) | (state.WartetP ? 2u : 0u) | (state.WartetZ ? 4u : 0u) |
         (state.WartetV ? 8u : 0u) | (state.WartetR ? 16u : 0u);
}

// Without a '#' find gives npos and substr keeps the whole line.
std::string_view BeforeComment(std::string_view line) { return line.substr(0, line.find('#')); }

// The later line of one read that holds a value reply of the same kind as
// line i but says something else; none when there is none.
std::optional<std::size_t> Contradiction(const std::vector<std::string>& lines, std::size_t i) {
  const char kind = ValueReplyKind(lines[i]);
  if (kind == 0) return std::nullopt;
  // Looks at later lines only, which is enough because the caller asks for each line in turn.
  for (std::size_t j = i + 1; j < lines.size(); ++j)
    if (ValueReplyKind(lines[j]) == kind && BeforeComment(lines[j]) != BeforeComment(lines[i])) return j;
  return std::nullopt;
}

// Marks an operation as waiting for as long as it runs.
class WaitingGuard {
 public:
  explicit WaitingGuard(bool& waiting) : waiting_(waiting) { waiting_ = true; }
  ~WaitingGuard() { waiting_ = false; }
  // A copy's destructor would clear the flag while the operation still runs.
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
  // Events handled during a wait can call in here again. The test stands before the guard, whose
  // destructor would otherwise clear the outer operation's flag.
  if (waiting_) return false;
  WaitingGuard guard(waiting_);
  SetTimeoutInterval(kReplyTimeoutMs);
  KommandoSenden("M");
  if (!Await(&LinkState::WartetM)) return false;
  // Written even when the reply carried a code, so only the return value tells whether it counts.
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
  // Cleared before "P" goes out, so ZOhneAntwort stays false when the parameters are not
  // acknowledged.
  zGesendet_ = false;
  zBeantwortet_ = false;
  SetTimeoutInterval(kReplyTimeoutMs);
  KommandoSenden(ParameterCommand(strom, spannung, impuls, minWiderstand, maxWiderstand, maxImpuls, modus));
  if (!Await(&LinkState::WartetP)) return false;
  // Must precede the send, which arms the timer with this interval.
  SetTimeoutInterval(FireTimeoutMs(maxImpuls));
  // Set before the send, so a write that fails still counts as a possible firing.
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
  // A shot left armed could end a later command.
  timer_.Stop();
}

void DeviceLink::KommandoSenden(std::string_view command) {
  if (kx::State().Prog.Debugmodus && view_ != nullptr) view_->ShowTraffic();
  // A leftover Abbruch would end the next wait at once and keep OnBytesAvailable from reading.
  state_.Abbruch = false;
  notReadyShown_ = false;
  if (ProgramEnding()) return;
  const std::string frame = CommandFrame(mgKennung_, command);
  // front() on an empty command is undefined, hence the '\0'. Other letters set no flag but are
  // still sent and timed.
  switch (command.empty() ? '\0' : command.front()) {
    case 'M': state_.WartetM = true; break;
    case 'P': state_.WartetP = true; break;
    case 'R': state_.WartetR = true; break;
    case 'V': state_.WartetV = true; break;
    case 'Z': state_.WartetZ = true; break;
    default: break;
  }
  // EndCommand leaves Abbruch set, so the Await that follows returns false without waiting.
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
  // Armed after the write, so the settling delay in PortOeffnen does not use up reply time.
  timer_.Start(timeoutInterval_);  // L1: the one place that arms it
}

bool DeviceLink::PortOeffnen() {
  if (ProgramEnding()) return false;
  if (line_.IsOpen()) return true;
  try {
    line_.Open();
    // Only a line opened just now needs to settle; one already open returned above.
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
  // Taken before InterpretReply changes state_; comparing before and after shows what this line
  // answered.
  const bool awaitedZ = state_.WartetZ;
  const unsigned pendingBefore = PendingBits(state_);
  switch (InterpretReply(state_, texts_, line)) {
    case ReplyEffect::Taken:
      STATION_ASSERT((pendingBefore & ~PendingBits(state_)) != 0);  // L1: a set flag was cleared
      timer_.Stop();
      // Any accepted line that clears WartetZ counts as an answer, not only one with values.
      if (awaitedZ && !state_.WartetZ) zBeantwortet_ = true;
      if (notices_ != nullptr) notices_->PortBereit();
      break;
    case ReplyEffect::Ignored:
      if (!line.empty()) NotAwaited(line);
      break;
    case ReplyEffect::Fault: ProtocolFault(line); break;
  }
}

void DeviceLink::OnBytesAvailable() {
  if (ProgramEnding() || state_.Abbruch) return;
  STATION_ASSERT(!state_.Abbruch);  // L2
  // An incomplete line stays in the buffer until a later read completes it.
  state_.Empfangspuffer += line_.ReadAll();
  std::vector<std::string> replies;
  while (auto reply = TakeReplyLine(state_.Empfangspuffer)) replies.push_back(std::move(*reply));
  for (std::size_t i = 0; i < replies.size(); ++i) {
    Log("<- " + replies[i]);
    // Worked out anew for each line, since the line before may have cleared the flag.
    const bool awaited = (state_.WartetZ && ValueReplyKind(replies[i]) == 'Z') ||
                         (state_.WartetM && ValueReplyKind(replies[i]) == 'M');
    // Two different replies to one command in one read: neither is believed.
    if (const auto other = awaited ? Contradiction(replies, i) : std::nullopt) {
      // The fault clears the pending flags, so the second of the two lines is no longer awaited
      // and raises no second fault.
      ProtocolFault(replies[i] + "\r\n" + replies[*other]);
      continue;
    }
    AntwortAuswerten(replies[i]);
  }
}

void DeviceLink::TimeoutFired() { EndCommand(); }

void DeviceLink::LineFailed() {
  ReportNotReady();
  // An exception from Close must not skip EndCommand, or Await would go on waiting.
  try {
    line_.Close();
  } catch (...) {
  }
  EndCommand();
}

bool DeviceLink::Await(bool LinkState::*flag) {
  // The condition is checked first, so a command that already failed in KommandoSenden returns
  // without handling events.
  clock_.WaitUntil([this, flag] { return !(state_.*flag) || state_.Abbruch || ProgramEnding(); });
  // A cleared flag alone is no success, because EndCommand clears it too; Abbruch tells the two
  // apart.
  return !state_.Abbruch && !ProgramEnding();
}

void DeviceLink::EndCommand() {
  timer_.Stop();
  state_.ClearPending();
  state_.Abbruch = true;
}

void DeviceLink::ReportNotReady() {
  if (ProgramEnding()) return;
  const std::string text = line_.PortName() + " nicht bereit";
  if (notices_ != nullptr) {
    notices_->PortNichtBereit(text);
    return;
  }
  if (notReadyShown_) return;
  STATION_ASSERT(notices_ == nullptr);  // L3
  // Set before the window opens, so a failure reported while it stands shows no second one.
  notReadyShown_ = true;
  try {
    kx::Ui().error(text);
  } catch (...) {
  }
}

void DeviceLink::ProtocolFault(std::string_view reply) {
  // Ended before the text is shown, so the time-out cannot fire while the error window is open.
  EndCommand();
  const std::string text = UngueltigeAntwort(reply);
  if (notices_ != nullptr) {
    notices_->UngueltigeAntwort(text);
    return;
  }
  try {
    kx::Ui().error(text);
  } catch (...) {
  }
}

void DeviceLink::NotAwaited(std::string_view reply) {
  Log("   nicht erwartet, ignoriert");
  kx::LogSchreiben("Messgeraet", "Nicht erwartete Antwort ignoriert: " + kx::SichtbareZeichen(reply));
}

void DeviceLink::Log(const std::string& line) {
  if (!ProgramEnding() && view_ != nullptr) view_->Log(line);
}

}  // namespace station::device
