// Test frame of the device link: a fake line that records what is written
// and holds what arrived, a fake clock with scheduled events (bytes from the
// device, actions) that also drives the fake one-shot timer, a recording
// traffic view, UI hooks that record errors and notices, and a fresh
// settings folder. Time only moves when the link delays or waits.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/device_line.h"
#include "app/device/device_link.h"
#include "app/device/device_texts.h"
#include "kxlib/support/settings_fixture.h"

namespace devtest {

using station::device::DeviceLink;

// Records notices too ("info: " + text).
class DeviceUi : public kxtest::RecordingUi {
 public:
  void info(const std::string& text) override { lines.push_back("info: " + text); }
};

class FakeLinkClock;

// One write on the line and when it happened.
struct WrittenFrame {
  std::int64_t at = 0;
  std::string bytes;
};

class FakeDeviceLine : public station::device::DeviceLine {
 public:
  std::string PortName() const override { return name; }
  bool IsOpen() const override { return open; }
  void Open() override {
    ++opens;
    if (throwOnOpen) throw std::runtime_error("no such device");
    open = !refuseOpen;
  }
  void Close() override { open = false; }
  bool Write(std::string_view bytes) override;
  std::string ReadAll() override { return std::exchange(incoming, {}); }

  std::string name = "COM1";
  bool open = false;
  bool refuseOpen = false;
  bool throwOnOpen = false;
  bool failWrite = false;
  int opens = 0;
  std::vector<WrittenFrame> writes;
  std::string incoming;  // arrived, not read yet
  // Called with each frame written: the device's behaviour.
  std::function<void(const std::string&)> device;
  FakeLinkClock* clock = nullptr;
};

class FakeLinkTimer : public station::device::LinkTimer {
 public:
  void Start(int ms) override;
  void Stop() override { armed = false; }

  bool armed = false;
  int interval = 0;          // of the last Start
  std::int64_t due = 0;      // when the armed shot fires
  FakeLinkClock* clock = nullptr;
};

// Events in time order; the timer's shot and a scheduled event due at the
// same moment: the event first.
class FakeLinkClock : public station::device::LinkClock {
 public:
  void Delay(std::uint16_t ms) override {
    const std::int64_t until = now + ms;
    while (RunNext(until)) {
    }
    now = until;
  }
  void WaitUntil(const std::function<bool()>& done) override {
    while (!done()) {
      if (!RunNext(std::numeric_limits<std::int64_t>::max())) {
        ADD_FAILURE() << "the wait would never end";
        return;
      }
    }
  }
  // Runs action at now + ms.
  void At(std::int64_t ms, std::function<void()> action) { events.emplace(now + ms, std::move(action)); }
  // The device's bytes arrive ms from now.
  void Arrive(std::int64_t ms, std::string bytes) {
    At(ms, [this, bytes = std::move(bytes)] {
      line->incoming += bytes;
      link->OnBytesAvailable();
    });
  }

  std::int64_t now = 0;
  std::multimap<std::int64_t, std::function<void()>> events;
  FakeDeviceLine* line = nullptr;
  FakeLinkTimer* timer = nullptr;
  DeviceLink* link = nullptr;

 private:
  // Runs the next event due at or before limit; false when there is none.
  bool RunNext(std::int64_t limit) {
    const bool hasEvent = !events.empty() && events.begin()->first <= limit;
    const bool shotDue = timer->armed && timer->due <= limit;
    if (hasEvent && (!shotDue || events.begin()->first <= timer->due)) {
      auto it = events.begin();
      now = std::max(now, it->first);
      auto action = std::move(it->second);
      events.erase(it);
      action();
      return true;
    }
    if (shotDue) {
      now = std::max(now, timer->due);
      timer->armed = false;
      link->TimeoutFired();
      return true;
    }
    return false;
  }
};

inline bool FakeDeviceLine::Write(std::string_view bytes) {
  if (failWrite) return false;
  writes.push_back({clock->now, std::string(bytes)});
  if (device) device(std::string(bytes));
  return true;
}

inline void FakeLinkTimer::Start(int ms) {
  armed = true;
  interval = ms;
  due = clock->now + ms;
}

class RecordingTraffic : public station::device::TrafficView {
 public:
  void ShowTraffic() override { ++shown; }
  void Log(const std::string& line) override { log.push_back(line); }
  int shown = 0;
  std::vector<std::string> log;
};

// A link over the fakes, in a fresh settings folder.
class DeviceLinkTest : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    deviceUi = std::make_shared<DeviceUi>();
    kx::SetUi(deviceUi);
    MakeLink("");
  }

  // A new link with this prefix and the built-in texts (or texts).
  void MakeLink(std::string prefix,
                station::device::DeviceTexts texts = station::device::DefaultDeviceTexts()) {
    link.reset();
    link = std::make_unique<DeviceLink>(line, timer, clock, std::move(prefix), std::move(texts), &traffic);
    line.clock = &clock;
    timer.clock = &clock;
    clock.line = &line;
    clock.timer = &timer;
    clock.link = link.get();
  }

  // The device answers each frame of the table after replyMs; other frames
  // get no answer.
  void Answer(std::map<std::string, std::string> replies, std::int64_t replyMs = 5) {
    line.device = [this, replies = std::move(replies), replyMs](const std::string& frame) {
      const auto it = replies.find(frame);
      if (it != replies.end()) clock.Arrive(replyMs, it->second);
    };
  }

  // The frames written, in order.
  std::vector<std::string> Frames() const {
    std::vector<std::string> frames;
    for (const auto& w : line.writes) frames.push_back(w.bytes);
    return frames;
  }

  FakeDeviceLine line;
  FakeLinkTimer timer;
  FakeLinkClock clock;
  RecordingTraffic traffic;
  std::unique_ptr<DeviceLink> link;
  std::shared_ptr<DeviceUi> deviceUi;
};

}  // namespace devtest
