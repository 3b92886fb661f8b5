// What a program folder holds after a phase, read as the station reads it:
// the engine started on the folder (kx::InitProgramFolder) and a data
// module over its two databases, all of the test process's library state
// reset before and after, so the station's files are never open twice.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2etest {

// One shot as stored.
struct E2eShot {
  int Messwertnr = 0;
  int Regelstufe = 0;
  double Regelparameter = 0;
  std::optional<int> Zuendergebnis;  // null until the result is stored
  double Zuenderwiderstand = 0;
};

// One order's fields the tests check, with its shots.
struct E2eOrder {
  std::optional<double> Xq;
  std::optional<double> XMinTest;
  std::optional<double> XMaxTest;
  double Startwert = 0;
  double Schrittweite = 0;
  std::string BewertetNach;  // UTF-8
  int Abgeschlossen = 0;
  std::vector<E2eShot> Shots;  // by Messwertnr
};

// The order (key number, suffix "1") in both databases.
struct E2eStationData {
  std::optional<E2eOrder> Working;  // none when the working database lacks the order
  std::optional<E2eOrder> Archive;  // none when the archive lacks it
  int WorkingShotRows = 0;          // rows of the working shot table with the order's key
};

// Reads the folder made by station-init; raises on an engine error.
E2eStationData ReadStation(const std::filesystem::path& folder, const std::string& number);

}  // namespace e2etest
