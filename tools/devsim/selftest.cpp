// Loopback check: known settings (fixed threshold, no resistance spread) make
// every reply exactly predictable.
#include "tools/devsim/selftest.h"

#include <chrono>
#include <exception>
#include <optional>
#include <string>

#include "tools/devsim/client.h"
#include "tools/devsim/simulator.h"

namespace devsim {

int RunSelfTest(std::ostream& err) {
  using namespace std::chrono_literals;
  try {
    Config config;
    // With prefix K1 the "X1M;" of the first step must go unanswered, so the reply read there
    // belongs to "K1M;" alone.
    config.prefix = "K1";
    config.threshold = ParseThresholdLaw("fixed:1000");
    config.rSd = 0;
    config.afterFireOpenRate = 0;
    Simulator sim(config);
    sim.start();
    // An optional, so that the client can be closed and reopened while the simulator keeps
    // running.
    std::optional<LoopbackClient> client(sim.slavePath());
    // Command, expected reply; 12000 mV over a 1000 mV threshold: delay round(300 * (1/12)^2) = 2 µs.
    const std::pair<const char*, const char*> steps[] = {
        {"X1M;K1M;", "M;2000\r\n"},
        {"K1P250,12000,2000,1500,2500,10000,0;", "P;\r\n"},
        {"K1Z;", "Z;2,2000\r\n"},
        {"K1V;", "V;\r\n"},
        {"K1Z;", "Z;E4\r\n"},
    };
    // The steps share one device and their order matters: the same "K1Z;" gives the shot's result
    // after the P command and E4 after the V command. A failed Send leaves got empty, which
    // matches no expected reply.
    for (const auto& [command, expected] : steps) {
      const std::string got = client->Send(command) ? client->ReadUntil("\r\n", 5s) : "";
      if (got != expected) {
        err << "selftest failed: " << command << " gave '" << got << "'\n";
        return 1;
      }
    }
    client.reset();
    // Opens the same path again: the pty must have outlived its first client.
    client.emplace(sim.slavePath());
    if (!client->Send("K1R1;") || client->ReadUntil("\r\n", 5s) != "R;\r\n") {
      err << "selftest failed: no reply after reopening " << sim.slavePath() << "\n";
      return 1;
    }
    const auto events = sim.transcript();
    // "X1M;" was the very first frame sent, so its Ignored event must lead the transcript.
    if (events.empty() || events.front().kind != Event::Kind::Ignored) {
      err << "selftest failed: the frame without prefix was not ignored\n";
      return 1;
    }
    return 0;
  } catch (const std::exception& e) {
    // Failures thrown by start(), such as no free pty, also end as a plain result of 1.
    err << "selftest failed: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace devsim
