// The simulator's transcript as the end-to-end tests read it: the truth of
// every firing carried out, in order, and the faults it applied.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2etest {

// One "fire" event.
struct E2eFiring {
  int Specimen = 0;
  int ResistanceMilliohm = 0;  // the igniter's bridge resistance
  bool Fired = false;
};

// What the transcript holds.
struct E2eTranscript {
  std::vector<E2eFiring> Firings;   // in order
  std::vector<std::string> Faults;  // "<command> <rule>" per applied fault, in order
};

// Reads the JSON-lines file; a line it cannot read fails the read (raises).
E2eTranscript ReadTranscript(const std::filesystem::path& file);

}  // namespace e2etest
