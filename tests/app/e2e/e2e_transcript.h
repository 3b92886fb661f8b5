// The simulator's transcript as the end-to-end tests read it: the truth of
// every firing carried out, in order, and the faults it applied.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2etest {

// One "fire" event.
struct E2eFiring {
  int Specimen = 0;
  int ResistanceMilliohm = 0;  // the igniter's bridge resistance
  bool Fired = false;
};

// One firing command the device received, and what it did.
struct E2eFireCommand {
  std::optional<E2eFiring> Firing;  // none when it was not carried out (a "B" or "E" reply)
};

// What the transcript holds.
struct E2eTranscript {
  std::vector<E2eFiring> Firings;            // in order
  std::vector<E2eFireCommand> FireCommands;  // every "Z" frame received, in order
  std::vector<std::string> Faults;           // "<command> <rule>" per applied fault, in order
};

// Reads the JSON-lines file; a line it cannot read fails the read (raises).
E2eTranscript ReadTranscript(const std::filesystem::path& file);

}  // namespace e2etest
