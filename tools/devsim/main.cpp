// devsim: the firing and measuring device simulated on a pseudo-terminal.
// Prints "READY <slave>" once serving; SIGUSR1 ends an unplug; SIGTERM and
// SIGINT end the program with exit code 0. The signals are taken with
// sigwait on the main thread, blocked in every other, so no handler runs.
#include <pthread.h>
#include <signal.h>

#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/devsim/options.h"
#include "tools/devsim/selftest.h"
#include "tools/devsim/simulator.h"

int main(int argc, char** argv) {
  devsim::Options options;
  try {
    options = devsim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    std::cout << devsim::Usage();
    return 0;
  }
  if (options.selftest) return devsim::RunSelfTest(std::cerr);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  devsim::Simulator sim(options.config);
  try {
    for (const std::string& rule : options.faults) sim.addFault(rule);
    sim.start();
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  std::cout << "READY " << sim.slavePath() << std::endl;
  for (;;) {
    int signal = 0;
    if (sigwait(&signals, &signal) != 0) continue;
    if (signal == SIGUSR1) {
      sim.replug();
      continue;
    }
    sim.stop();
    return 0;
  }
}
