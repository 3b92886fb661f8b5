// The simulator's record of what happened: every frame in, every write out,
// every specimen mounted and fired, every fault applied. Kept in memory for
// in-process tests and written as JSON lines (one object per event) for runs
// of the program.
#pragma once

#include <optional>
#include <string>

#include "tools/devsim/model.h"

namespace devsim {

// One event of the transcript.
struct Event {
  // What happened.
  enum class Kind { In, Ignored, Out, Mount, Fire, Fault, Unplug, Replug };
  // The kind of event.
  Kind kind = Kind::In;
  // Time in ms since the simulator started.
  double ms = 0;
  // In and Ignored: the frame with its ";"; Out: the bytes written at once; Fault: the rule; Replug: the new slave.
  std::string text;
  // Fault: the letter of the command it changed.
  char command = 0;
  // Mount: the specimen mounted.
  std::optional<Specimen> specimen;
  // Fire: the firing carried out.
  std::optional<Firing> firing;
};

// The event as one JSON object without line end; each byte of a text is the code point of its value.
std::string ToJson(const Event& event);

}  // namespace devsim
