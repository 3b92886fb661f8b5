// The simulated device's settings: one value type that the library, the
// command line and the tests share. Each field is also a command-line option
// (its name in kebab case), so the defaults below are the program's defaults.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

// How a specimen's firing threshold is drawn.
struct ThresholdLaw {
  // The law's kind: a log-normal or normal draw, a fixed list, or dictated outcomes.
  enum class Kind { LogNormal, Normal, Fixed, Outcomes };
  // The kind of this law.
  Kind kind = Kind::LogNormal;
  // LogNormal: median and sigma of the logarithm; Normal: mean and standard deviation.
  double a = 10000.0;
  // Second parameter of LogNormal and Normal.
  double b = 0.1;
  // Fixed: thresholds of specimens 1, 2, ...; Outcomes: 1 fires, 0 does not; used in turn, cyclically.
  std::vector<double> values;
};

// Parses "lognormal:MEDIAN:SIGMA_LN", "normal:MU:SD", "fixed:T1,T2,..." or
// "outcomes:1,0,..."; throws std::invalid_argument naming what is wrong.
ThresholdLaw ParseThresholdLaw(const std::string& text);

// Which quantity of the last parameter command the threshold is compared with.
enum class Stimulus { Current, Voltage, Pulse, Energy };

// Parses "current", "voltage", "pulse" or "energy"; throws std::invalid_argument.
Stimulus ParseStimulus(const std::string& text);

// Every setting of the simulated device.
struct Config {
  // Device prefix: frames that do not begin with it are ignored.
  std::string prefix;
  // Seed of every random draw (specimens and faults).
  std::uint64_t seed = 1;
  // Law of the specimens' firing thresholds.
  ThresholdLaw threshold;
  // Quantity compared with the threshold.
  Stimulus stimulus = Stimulus::Voltage;
  // Mean bridge resistance in mΩ.
  double r0 = 2000.0;
  // Standard deviation of the bridge resistance in mΩ.
  double rSd = 40.0;
  // Probability that a mounted specimen's bridge is open.
  double openRate = 0.0;
  // Probability that a fired specimen's bridge reads open afterwards.
  double afterFireOpenRate = 0.9;
  // Capacitor of the capacitor mode (3) in µF.
  double capacitance = 10.0;
  // Firing delay in µs at stimulus equal to threshold.
  double delayBase = 300.0;
  // Exponent of threshold over stimulus in the firing delay.
  double delayExp = 2.0;
  // Time in ms before every reply.
  int replyDelay = 5;
  // Extra time in ms of a carried-out firing, beyond the pulse.
  int zExtra = 20;
  // Ready queries left unanswered after start.
  int notReadyPolls = 0;
  // Time in ms after a carried-out firing's reply during which ready queries go unanswered
  // (when above 0, also while the firing runs).
  int busyAfterFire = 0;
  // Reply line end: false CR LF, true LF CR.
  bool lineEndLfCr = false;
  // JSON-lines transcript file; empty writes none.
  std::string transcriptPath;
  // Symbolic link made to the current slave device; empty makes none.
  std::string linkPath;
};

}  // namespace devsim
