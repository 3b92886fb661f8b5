// The simulated device's behaviour without any input or output: a command
// text (the frame without prefix and ";") goes in, the reply body, its delay
// and the ground truth of the specimens come out. Faults and the line are
// the simulator's business, so this stays a plain deterministic function of
// the configuration, the seed and the commands with their times.
//
// Life of a specimen: none mounted -> M or Z mounts specimen k (threshold T,
// resistance R, open bridge drawn from stream k) -> a Z carried out
// (fired or not) consumes it -> the next M or Z mounts k + 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/devsim/config.h"

namespace devsim {

// One specimen's drawn properties.
struct Specimen {
  // Number of the specimen, from 1.
  int number = 0;
  // Firing threshold in stimulus units; NaN under a dictated outcome.
  double threshold = 0;
  // Under the outcomes law: whether it fires.
  bool dictatedFire = false;
  // Bridge resistance in mΩ.
  int resistance = 0;
  // Whether the bridge is open.
  bool open = false;
};

// A firing carried out on a specimen (statuses 0 to 3).
struct Firing {
  // The specimen fired at.
  Specimen specimen;
  // The stimulus of the last parameters.
  double stimulus = 0;
  // Whether it fired.
  bool fired = false;
  // Firing delay in µs when it fired.
  int delay = 0;
  // Whether the bridge read open after firing.
  bool openAfter = false;
};

// What the device does on one command.
struct ModelReply {
  // The command's first letter; 0 for an empty command.
  char command = 0;
  // Reply without line end; none when the device stays silent.
  std::optional<std::string> body;
  // Time in ms from the command to the reply.
  int delayMs = 0;
  // The specimen mounted by this command, if it mounted one.
  std::optional<Specimen> mounted;
  // The firing, if this command carried one out.
  std::optional<Firing> firing;
};

// The device.
class DeviceModel {
 public:
  // A device in the state after power-on.
  explicit DeviceModel(const Config& config);
  // Carries out one command received at nowMs (ms since start).
  ModelReply Handle(std::string_view command, double nowMs);
  // While false, ready queries go unanswered.
  void SetReady(bool ready) { ready_ = ready; }
  // The mounted specimen, if any.
  const std::optional<Specimen>& Mounted() const { return mounted_; }
  // The specimen that is drawn as number k (from 1).
  Specimen Draw(int k) const;
  // The stimulus of parameters p (current, voltage, pulse, rlo, rhi, tmax, mode) on resistance r mΩ.
  double StimulusOf(const std::array<std::int64_t, 7>& p, int r) const;

 private:
  ModelReply Fire(ModelReply reply, double nowMs);

  Config config_;
  bool ready_ = true;
  int pollsLeft_ = 0;
  double busyUntilMs_ = -1;
  int lastNumber_ = 0;
  std::optional<Specimen> mounted_;
  std::optional<std::array<std::int64_t, 7>> params_;
};

}  // namespace devsim
