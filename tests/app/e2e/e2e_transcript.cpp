// The transcript's lines are flat JSON objects written by the simulator:
// the few values read here are taken by their keys.
#include "tests/app/e2e/e2e_transcript.h"

#include <fstream>
#include <stdexcept>

namespace e2etest {

namespace {

// The raw value after "key": up to the next "," or "}" (strings with their quotes).
std::string E2eJsonValue(const std::string& line, const std::string& key) {
  const std::string marker = "\"" + key + "\":";
  const std::size_t at = line.find(marker);
  if (at == std::string::npos) throw std::runtime_error("no " + key + " in " + line);
  const std::size_t start = at + marker.size();
  if (line[start] == '"') {
    const std::size_t close = line.find('"', start + 1);
    return line.substr(start + 1, close - start - 1);
  }
  const std::size_t end = line.find_first_of(",}", start);
  return line.substr(start, end - start);
}

}  // namespace

E2eTranscript ReadTranscript(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  E2eTranscript transcript;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const std::string event = E2eJsonValue(line, "event");
    if (event == "fire") {
      E2eFiring firing;
      firing.Specimen = std::stoi(E2eJsonValue(line, "specimen"));
      firing.ResistanceMilliohm = std::stoi(E2eJsonValue(line, "R"));
      firing.Fired = E2eJsonValue(line, "fired") == "true";
      transcript.Firings.push_back(firing);
      if (!transcript.FireCommands.empty() && !transcript.FireCommands.back().Firing)
        transcript.FireCommands.back().Firing = firing;
    } else if (event == "in") {
      if (E2eJsonValue(line, "frame").ends_with("Z;")) transcript.FireCommands.emplace_back();
    } else if (event == "fault") {
      transcript.Faults.push_back(E2eJsonValue(line, "command") + " " + E2eJsonValue(line, "rule"));
    }
  }
  return transcript;
}

}  // namespace e2etest
