// The stage of an end-to-end run: a fresh program folder from station-init
// (with both rights passwords, the deletion password "weg") plus the files
// of app/install, the settings the run needs, and the device simulator on
// the folder's port for the whole test; the log files go to <folder>/Log.
// Phases are the driver program started as a child process in that folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/e2e/e2e_processes.h"
#include "tests/app/e2e/e2e_station_data.h"

namespace e2etest {

class E2eStationTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the simulator (seed 42, thresholds log-normal around 5000 mV,
  // bridges 2000 ± 30 mΩ) with these fault rules; waits for its READY line.
  void StartDevsim(const std::vector<std::string>& faults = {});
  // Ends the simulator (its transcript is then complete).
  void StopDevsim();
  // The driver running phase in the folder; its output in <root>/phase-<name>.out.
  std::unique_ptr<E2eChild> StartPhase(const std::string& phase);
  // udbtool check of both database files; an empty text when both pass.
  std::string CheckDatabases();
  // The driver's output lines that start with prefix, without it.
  static std::vector<std::string> LinesStarting(const std::string& output, const std::string& prefix);
  // Where the order's shots break the up-and-down rule (level 0 first, one
  // down after a fire, one up after a no-fire, stimulus Startwert + level ×
  // Schrittweite); empty when they keep it. Shots without a result end the check.
  static std::string UpAndDownFaults(const E2eOrder& order);

  std::filesystem::path root;
  std::filesystem::path folder;      // the program folder
  std::filesystem::path transcript;  // the simulator's transcript
  std::unique_ptr<E2eChild> devsim;
};

}  // namespace e2etest
