// Fuzz target: bytes from the device. The first input byte chooses how the
// rest arrives (0: in one read, n: reads of n bytes); every read goes
// through the link's splitter and interpreter with every pending flag set
// and Abbruch clear, and each read is also interpreted whole as one line.
// The buffer must stay bounded, the lines handed on carry no CR or LF at
// their ends, and a line that is ignored or a fault changes no field. A
// crash, a hang or a broken bound is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/device/device_line.h"
#include "app/device/device_link.h"
#include "app/device/device_texts.h"
#include "app/device/reply_interpreter.h"
#include "app/device/reply_splitter.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"

namespace {

using namespace station::device;

void Check(bool ok) {
  if (!ok) std::abort();
}

class FuzzLine : public DeviceLine {
 public:
  std::string PortName() const override { return "COM1"; }
  bool IsOpen() const override { return true; }
  void Open() override {}
  void Close() override {}
  bool Write(std::string_view) override { return true; }
  std::string ReadAll() override { return std::exchange(pending, {}); }
  std::string pending;
};

class FuzzTimer : public LinkTimer {
 public:
  void Start(int) override {}
  void Stop() override {}
};

class FuzzClock : public LinkClock {
 public:
  void Delay(std::uint16_t) override {}
  void WaitUntil(const std::function<bool()>&) override {}
};

// The longest protocol-fault text: the quoted reply is cut, each byte shown as at most "<255>".
constexpr std::size_t kFaultTextLimit = 64 + 5 * kShownReplyLength;

// Texts shown are checked for plain size only: an error quotes at most the
// line it reports, which the splitter bounds but a direct call does not.
class FuzzUi : public kx::UiHooks {
 public:
  void messageBox(kx::BoxKind, const std::string&) override {}
  void notice(const std::string&) override {}
  void error(const std::string& text) override {
    Check(text.size() <= std::max(longestLine + 16, kFaultTextLimit));
  }
  void info(const std::string& text) override { Check(text.size() <= 1024); }
  void processMessages() override {}
  void busyCursor(bool) override {}
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
  std::size_t longestLine = kMaxReplyLength;
};

class LineEndCheck : public TrafficView {
 public:
  void Log(const std::string& line) override {
    if (line.size() > 3 && line.compare(0, 3, "<- ") == 0) {
      Check(line[3] != '\r' && line[3] != '\n');
      Check(line.back() != '\r' && line.back() != '\n');
    }
  }
};

void SetAllFlags(LinkState& s) {
  s.Abbruch = false;
  s.WartetM = s.WartetP = s.WartetZ = s.WartetV = s.WartetR = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::shared_ptr<FuzzUi> ui = [] {
    auto hooks = std::make_shared<FuzzUi>();
    kx::SetUi(hooks);
    return hooks;
  }();
  const std::size_t step = data[0] == 0 ? size : data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  FuzzLine line;
  FuzzTimer timer;
  FuzzClock clock;
  LineEndCheck view;
  DeviceLink link(line, timer, clock, "K1", DefaultDeviceTexts(), &view);
  LinkState direct;
  const DeviceTexts texts = DefaultDeviceTexts();
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::string_view chunk = bytes.substr(at, step);
    ui->longestLine = kMaxReplyLength;
    SetAllFlags(link.State());
    line.pending.append(chunk);
    link.OnBytesAvailable();
    Check(line.pending.empty());
    Check(link.State().Empfangspuffer.size() <= kMaxReplyLength + 1);
    SetAllFlags(direct);
    direct.ZuendStatus = 0;
    const LinkState before = direct;
    ui->longestLine = std::max(kMaxReplyLength, chunk.size());
    const ReplyEffect effect = InterpretReply(direct, texts, chunk);
    Check(direct.ZuendStatus >= 0 && direct.ZuendStatus <= 8);
    if (effect != ReplyEffect::Taken) {
      Check(direct.Widerstand == before.Widerstand && direct.MessFehler == before.MessFehler);
      Check(direct.ZuendStatus == before.ZuendStatus && direct.Verzoegerung == before.Verzoegerung);
      Check(direct.WiderstandNachher == before.WiderstandNachher && direct.Abbruch == before.Abbruch);
      Check(direct.WartetM && direct.WartetP && direct.WartetZ && direct.WartetV && direct.WartetR);
    }
  }
  return 0;
}
