// The program's command line: every Config field as a kebab-case option
// ("--r-sd 40", "--line-end lfcr"; "--name=value" also works), plus the
// repeatable "--fault RULE", "--transcript FILE", "--link PATH", "--selftest"
// and "--help" ("-h").
#pragma once

#include <string>
#include <vector>

#include "tools/devsim/config.h"

namespace devsim {

// What the command line asks for.
struct Options {
  // The device's settings.
  Config config;
  // Fault rules in the order given.
  std::vector<std::string> faults;
  // Run the loopback check instead of serving.
  bool selftest = false;
  // Print the usage instead of serving.
  bool help = false;
};

// The usage text: every option and the fault-rule grammar.
std::string Usage();
// The names of the options that take a value (without "--").
std::vector<std::string> ValueOptionNames();

// Parses the arguments after the program name; throws std::invalid_argument with the reason.
Options ParseOptions(const std::vector<std::string>& args);

}  // namespace devsim
