// The simulated firing and measuring device on a pseudo-terminal. One thread
// polls the master: it splits the input into frames at ";", ignores frames
// without the prefix, lets the device model answer, applies the fault rules
// and writes each reply when it is due. Every other member runs on the
// caller's thread and meets the polling thread under one mutex; operations
// that replace the pty (unplug, replug) run on the polling thread only, so a
// descriptor it polls is never closed under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/devsim/config.h"
#include "tools/devsim/fault.h"
#include "tools/devsim/model.h"
#include "tools/devsim/pty.h"
#include "tools/devsim/random.h"
#include "tools/devsim/transcript.h"

namespace devsim {

// The device simulator.
class Simulator {
 public:
  // A stopped simulator with these settings.
  explicit Simulator(Config config);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;
  // Stops it.
  ~Simulator();

  // Opens the pty, the link and the transcript file and starts serving; throws std::system_error.
  void start();
  // Stops serving, closes the pty and removes the link while it is ours; unsent replies are dropped.
  void stop();
  // The current slave device; empty while unplugged or stopped.
  std::string slavePath() const;
  // Adds a fault rule "CMD@WHEN:KIND[=ARG]"; throws std::invalid_argument.
  void addFault(const std::string& rule);
  // While false, ready queries go unanswered.
  void setReady(bool ready);
  // Ends an unplug: opens a new pty and points the link at it; returns once done. Nothing while plugged.
  void replug();
  // Every event so far.
  std::vector<Event> transcript() const;
  // Waits until n frames (with or without the prefix) have been received; false after timeout.
  bool waitForFrames(std::size_t n, std::chrono::milliseconds timeout) const;

 private:
  using Clock = std::chrono::steady_clock;

  // The polling thread.
  void Run();
  // Everything below runs on the polling thread with mutex_ held.
  void Record(Event::Kind kind, std::string text = {}, char command = 0, std::optional<Specimen> specimen = {},
              std::optional<Firing> firing = {});
  void ReadInput();
  void HandleFrame(const std::string& frame);
  void WriteDue();
  void Unplug(const FaultRule& rule);
  void Replug();
  bool Matches(const FaultRule& rule, char letter, int specimen);
  double NowMs() const;

  const Config config_;
  const Clock::time_point created_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::thread thread_;
  // Guarded by mutex_:
  DeviceModel model_;
  Rng faultRng_;
  std::vector<FaultRule> faults_;
  std::vector<Event> events_;
  std::ofstream transcriptFile_;
  std::optional<Pty> pty_;
  std::string slave_;
  bool running_ = false;
  bool stopping_ = false;
  bool replugRequested_ = false;
  std::optional<Clock::time_point> replugAt_;
  std::size_t frames_ = 0;
  std::string input_;
  std::string output_;
  std::multimap<Clock::time_point, std::string> pending_;
  Clock::time_point lastDue_{};
  std::map<char, int> counts_;
  std::map<char, std::string> lastReply_;
  Fd wakeRead_;
  Fd wakeWrite_;
};

}  // namespace devsim
