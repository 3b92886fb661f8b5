// Parsing of the threshold law and the stimulus kind from their option texts.
#include "tools/devsim/config.h"

#include <stdexcept>

#include "tools/devsim/numbers.h"

namespace devsim {

// Turns option texts into the values the device model works with. A threshold law is cut at its
// first colon into a kind and a remainder, which is then read as two numbers or as a comma list; a
// stimulus must match one of four words exactly. Text that fits no form throws with the text
// quoted.
ThresholdLaw ParseThresholdLaw(const std::string& text) {
  const auto colon = text.find(':');
  const std::string kind = text.substr(0, colon);
  const std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  ThresholdLaw law;
  if (kind == "lognormal" || kind == "normal") {
    const auto parts = SplitAt(rest, ':');
    const auto a = parts.size() == 2 ? ParseNumber(parts[0]) : std::nullopt;
    const auto b = parts.size() == 2 ? ParseNumber(parts[1]) : std::nullopt;
    // A zero spread is accepted, but a log-normal median must be above 0.
    if (!a || !b || *b < 0 || (kind == "lognormal" && *a <= 0))
      throw std::invalid_argument("bad threshold law '" + text + "'");
    law.kind = kind == "lognormal" ? ThresholdLaw::Kind::LogNormal : ThresholdLaw::Kind::Normal;
    law.a = *a;
    law.b = *b;
    return law;
  }
  if (kind == "fixed" || kind == "outcomes") {
    law.kind = kind == "fixed" ? ThresholdLaw::Kind::Fixed : ThresholdLaw::Kind::Outcomes;
    // SplitAt returns at least one part, so "fixed:" fails on its empty part and values is not
    // left empty.
    for (std::string_view part : SplitAt(rest, ',')) {
      const auto v = ParseNumber(part);
      if (!v || (law.kind == ThresholdLaw::Kind::Outcomes && *v != 0 && *v != 1))
        throw std::invalid_argument("bad threshold law '" + text + "'");
      law.values.push_back(*v);
    }
    return law;
  }
  throw std::invalid_argument("bad threshold law '" + text + "'");
}

Stimulus ParseStimulus(const std::string& text) {
  if (text == "current") return Stimulus::Current;
  if (text == "voltage") return Stimulus::Voltage;
  if (text == "pulse") return Stimulus::Pulse;
  if (text == "energy") return Stimulus::Energy;
  throw std::invalid_argument("bad stimulus '" + text + "'");
}

}  // namespace devsim
