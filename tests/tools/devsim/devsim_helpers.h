// Helpers of the simulator's tests: a quiet, predictable configuration and
// reading a running simulator's transcript.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/options.h"
#include "tools/devsim/simulator.h"

namespace devsim_test {

using namespace std::chrono_literals;

// Generous for a loaded machine; a passing test never waits this long.
inline constexpr auto kDevsimWait = 10s;

// Fixed threshold 1000, resistance exactly 2000 mΩ, bridges stay whole, fast
// replies; `options` (space-separated command-line options) changes it.
inline devsim::Config DevsimQuietConfig(const std::string& options = "") {
  std::vector<std::string> args{"--threshold", "fixed:1000", "--r-sd", "0", "--after-fire-open-rate", "0",
                                "--reply-delay", "1", "--z-extra", "1"};
  std::istringstream in(options);
  for (std::string word; in >> word;) args.push_back(word);
  return devsim::ParseOptions(args).config;
}

// The events of one kind.
inline std::vector<devsim::Event> DevsimEventsOf(const devsim::Simulator& sim, devsim::Event::Kind kind) {
  std::vector<devsim::Event> out;
  for (const devsim::Event& e : sim.transcript())
    if (e.kind == kind) out.push_back(e);
  return out;
}

}  // namespace devsim_test
