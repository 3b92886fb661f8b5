// Test frame of the measuring sequence: a fake device that answers each
// operation at once from queues (a hook may act while an operation "waits",
// as the nested event loop lets keys and buttons do), an output that records
// polls, pauses and the close, UI hooks that record notices and errors and
// answer the abort question from a queue, and a valid voltage order in V,
// A and ms with the window 1.5..2.5 Ω. The real device link over the fake
// line (device_link_fixture.h) serves where the reply texts matter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/device/measuring_sequence.h"
#include "tests/app/device/measuring_voltage_order.h"
#include "tests/app/device/device_link_fixture.h"

namespace devtest {

using station::device::MeasuringDevice;
using station::device::MeasuringDisplay;
using station::device::MeasuringOrder;
using station::device::MeasuringOutput;
using station::device::MeasuringSequence;
using station::device::MeasuringSettings;
using station::device::ZuendErgebnis;
using station::device::ZuendParameter;

// Notices and errors recorded; the abort question answered from a queue
// ("&Nein" when it is empty) and recorded as "ask: " + text.
class MeasuringUi : public DeviceUi {
 public:
  bool deletePrompt(const std::string& question) override {
    lines.push_back("ask: " + question);
    if (onAsk) onAsk();
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  std::deque<bool> answers;
  std::function<void()> onAsk;  // runs while the question is open
};

// What a firing answers.
struct FakeFiring {
  bool ok = true;
  ZuendErgebnis ergebnis;
  bool zGesendet = true;  // whether "Z" went out
  bool ohneAntwort = false;  // "Z" got no well-formed reply (with ok false)
};

class MeasuringFakeDevice : public MeasuringDevice {
 public:
  bool GeraetBereit() override {
    calls.push_back("V");
    return Run(ready.empty() ? true : Pop(ready));
  }
  bool WiderstandMessen(std::int32_t& widerstand) override {
    calls.push_back("M");
    const std::optional<std::int32_t> reply = measurements.empty() ? std::optional<std::int32_t>(2000) : Pop(measurements);
    if (!Run(reply.has_value())) return false;
    widerstand = *reply;
    return true;
  }
  bool ZuendungAusloesen(const ZuendParameter& p, ZuendErgebnis& ergebnis) override {
    calls.push_back("PZ");
    sent.push_back(p);
    const FakeFiring f = firings.empty() ? FakeFiring{} : Pop(firings);
    zGesendet = f.zGesendet;
    ohneAntwort = f.zGesendet && f.ohneAntwort;
    if (!Run(f.ok)) {
      ohneAntwort = ohneAntwort || (f.zGesendet && f.ok);  // aborted while it waited
      return false;
    }
    ergebnis = f.ergebnis;
    return true;
  }
  bool ZGesendet() const override { return zGesendet; }
  bool ZOhneAntwort() const override { return ohneAntwort; }
  void SetLinkNotices(station::device::LinkNotices* n) override { notices = n; }
  void ReleaseLinkNotices(station::device::LinkNotices* n) override {
    if (notices == n) notices = nullptr;
  }
  void MessgeraetAbbrechen() override {
    calls.push_back("Abbrechen");
    aborted = true;
  }

  std::deque<bool> ready;                                // V answers; true when empty
  std::deque<std::optional<std::int32_t>> measurements;  // M answers in mΩ, nullopt fails; 2000 when empty
  std::deque<FakeFiring> firings;                        // firing answers; status 0 when empty
  std::function<void()> whileWaiting;  // runs inside the next operation, once
  std::vector<std::string> calls;
  std::vector<ZuendParameter> sent;
  bool zGesendet = false;
  bool ohneAntwort = false;
  station::device::LinkNotices* notices = nullptr;
  bool aborted = false;

 private:
  template <typename T>
  static T Pop(std::deque<T>& q) {
    T v = q.front();
    q.pop_front();
    return v;
  }
  // The operation's outcome after the hook ran; an abort meanwhile fails it.
  bool Run(bool outcome) {
    aborted = false;
    if (auto hook = std::exchange(whileWaiting, nullptr)) hook();
    return outcome && !aborted;
  }
};

class MeasuringFakeOutput : public MeasuringOutput {
 public:
  void StartPoll() override { ++pollStarts; }
  void StopPoll() override { ++pollStops; }
  void Delay(std::uint16_t ms) override {
    delays.push_back(ms);
    if (onDelay) onDelay();
  }
  void Close(bool accept) override { closed = accept ? 1 : 0; }

  int pollStarts = 0;
  int pollStops = 0;
  std::vector<std::uint16_t> delays;
  std::function<void()> onDelay;  // runs inside the pause
  int closed = -1;                // -1 open, 0 abort, 1 accept
};


// Substitutes that stand out: 999 ms, 77.7 Ω before, 88.8 Ω after; no pause.
inline MeasuringSettings MeasuringTestSettings() {
  MeasuringSettings s;
  s.Zuendverzoegerung_Keine_Zuendung = 999;
  s.Zuendwiderstand_Nicht_Messbar = 77.7;
  s.ZuendwiderstandNachher_Nicht_Messbar = 88.8;
  s.WartezeitNachher = 0;
  return s;
}

// The message log's folder of a test: <root>/log.
inline void UseTestLogFolder(const std::filesystem::path& root) {
  kx::State().Path.CommonAppPath = (root / "log").string();
  std::filesystem::create_directories(root / "log");
}

// Every message log file of the folder, concatenated.
inline std::string MessageLog(const std::filesystem::path& root) {
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(root / "log"))
    if (entry.path().extension() == ".Log") {
      std::ifstream in(entry.path(), std::ios::binary);
      all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  return all;
}

class MeasuringTest : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    mui = std::make_shared<MeasuringUi>();
    kx::SetUi(mui);
    UseTestLogFolder(root);
  }

  // A sequence over the fakes for order.
  MeasuringSequence& Make(const MeasuringOrder& o = MeasuringVoltageOrder()) {
    seq = std::make_unique<MeasuringSequence>(device, output, o, MeasuringTestSettings());
    return *seq;
  }
  // Opened and the first poll answered "ready".
  MeasuringSequence& MakeReady(const MeasuringOrder& o = MeasuringVoltageOrder()) {
    Make(o);
    seq->Opened();
    seq->PollTick();
    return *seq;
  }
  // Ready, the resistance before measured inside the window, firing enabled.
  MeasuringSequence& MakeReadyToFire() {
    MakeReady();
    device.measurements.push_back(2000);
    seq->Messung();
    return *seq;
  }

  MeasuringFakeDevice device;
  MeasuringFakeOutput output;
  std::unique_ptr<MeasuringSequence> seq;
  std::shared_ptr<MeasuringUi> mui;
};

// The real device link as the sequence's device.
class LinkMeasuringDevice : public MeasuringDevice {
 public:
  explicit LinkMeasuringDevice(DeviceLink& link) : link_(link) {}
  bool GeraetBereit() override { return link_.GeraetBereit(); }
  bool WiderstandMessen(std::int32_t& widerstand) override { return link_.WiderstandMessen(widerstand); }
  bool ZuendungAusloesen(const ZuendParameter& p, ZuendErgebnis& e) override {
    return link_.ZuendungAusloesen(p.Strom, p.Spannung, p.Modus, p.Impuls, p.MinWiderstand, p.MaxWiderstand,
                                   p.MaxImpuls, e.Verzoegerung, e.WiderstandNachher, e.Status);
  }
  bool ZGesendet() const override { return link_.ZGesendet(); }
  bool ZOhneAntwort() const override { return link_.ZOhneAntwort(); }
  void SetLinkNotices(station::device::LinkNotices* n) override { link_.SetLinkNotices(n); }
  void ReleaseLinkNotices(station::device::LinkNotices* n) override { link_.ReleaseLinkNotices(n); }
  void MessgeraetAbbrechen() override { link_.MessgeraetAbbrechen(); }

 private:
  DeviceLink& link_;
};

// Pauses on the link's clock; polls are ticked by the tests.
class ClockMeasuringOutput : public MeasuringFakeOutput {
 public:
  explicit ClockMeasuringOutput(FakeLinkClock& clock) : clock_(clock) {}
  void Delay(std::uint16_t ms) override {
    MeasuringFakeOutput::Delay(ms);
    clock_.Delay(ms);
  }

 private:
  FakeLinkClock& clock_;
};

// The sequence over the real link on the fake line; the device answers V
// and P; each test adds its own replies.
class MeasuringLinkTest : public DeviceLinkTest {
 protected:
  void SetUp() override {
    DeviceLinkTest::SetUp();
    mui = std::make_shared<MeasuringUi>();
    kx::SetUi(mui);
    UseTestLogFolder(root);
    linkDevice = std::make_unique<LinkMeasuringDevice>(*link);
  }
  MeasuringSequence& Make(const MeasuringOrder& o = MeasuringVoltageOrder()) {
    seq = std::make_unique<MeasuringSequence>(*linkDevice, output, o, MeasuringTestSettings());
    return *seq;
  }

  ClockMeasuringOutput output{clock};
  std::unique_ptr<LinkMeasuringDevice> linkDevice;
  std::unique_ptr<MeasuringSequence> seq;
  std::shared_ptr<MeasuringUi> mui;
};

}  // namespace devtest
