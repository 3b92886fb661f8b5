// Fault rules: "CMD@WHEN:KIND[=ARG]" picks commands (by letter, by count, by
// mounted specimen or by seeded chance) and says how their reply goes wrong.
// A rule only changes what is sent; the device's own state moves on as if it
// had answered (a dropped firing reply still fired).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/devsim/random.h"

namespace devsim {

// One parsed fault rule.
struct FaultRule {
  // When the rule applies to a command of its letter.
  enum class When { Nth, Specimen, Always, Chance };
  // How the reply goes wrong.
  enum class Kind {
    Drop, Slow, Error, Fcode, B, Garbage, Nonint, Corrupt, Split, Noeol, Blankline, Lfcr, Comment, Stale, Double,
    Unplug, Bytewise
  };
  // The rule as written.
  std::string text;
  // Command letter M, P, Z, V or R; '*' for every command.
  char command = '*';
  // The selector.
  When when = When::Always;
  // Nth: the count from 1 among commands of the letter; Specimen: the specimen number.
  int index = 0;
  // Chance: the probability.
  double probability = 0;
  // The fault.
  Kind kind = Kind::Drop;
  // Slow, Split, Unplug: ms; Error, Fcode: the digit; Garbage: the byte count (up to kLongestGarbage).
  int arg = 0;
  // Whether an argument was given (Unplug without one waits for a replug).
  bool hasArg = false;
};

// The most bytes a garbage reply may have: 1 MiB.
inline constexpr int kLongestGarbage = 1 << 20;
// The gap between the writes of a bytewise reply, ms.
inline constexpr int kBytewiseGapMs = 2;

// Parses one rule; throws std::invalid_argument naming it.
FaultRule ParseFaultRule(const std::string& text);

// One reply on its way out, as the rules leave it.
struct ReplyPlan {
  // Reply without line end; none sends no reply line.
  std::optional<std::string> body;
  // Line end after the body.
  std::string lineEnd;
  // Time in ms from the command to the first write.
  int delayMs = 0;
  // An empty line after the reply.
  bool blankLine = false;
  // The reply line twice in one write.
  bool twice = false;
  // The write cut in two, the second part this many ms later.
  std::optional<int> splitMs;
  // One byte per write, kBytewiseGapMs apart.
  bool bytewise = false;
  // A previous reply line sent first.
  std::optional<std::string> stale;
  // The line is unplugged instead of answering.
  bool unplug = false;
};

// Changes plan by rule for a command of the letter; resistance (mΩ) goes into
// a firing reply's F code; rng draws garbage and corrupted bytes.
void ApplyFault(const FaultRule& rule, char letter, int resistance, Rng& rng, ReplyPlan& plan);

// The writes of a plan: (ms after the command, bytes); lineEnd is the device's own.
std::vector<std::pair<int, std::string>> PlanWrites(const ReplyPlan& plan, const std::string& lineEnd);

}  // namespace devsim
