// Parsing of fault rules.
#include "tools/devsim/fault.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tools/devsim/numbers.h"

namespace devsim {
namespace {

// Kinds by name, and which argument each takes: 0 none, 1 optional, 2 required.
struct FaultKindName {
  std::string_view name;
  FaultRule::Kind kind;
  int arg;
};

// The parser looks names up here, with case significant. The array size must match the entries: a
// surplus slot would hold an empty name, which would match a rule with no kind.
constexpr std::array<FaultKindName, 17> kFaultKindNames{{
    {"drop", FaultRule::Kind::Drop, 0},       {"slow", FaultRule::Kind::Slow, 2},
    {"error", FaultRule::Kind::Error, 2},     {"fcode", FaultRule::Kind::Fcode, 2},
    {"B", FaultRule::Kind::B, 0},             {"garbage", FaultRule::Kind::Garbage, 1},
    {"nonint", FaultRule::Kind::Nonint, 0},   {"corrupt", FaultRule::Kind::Corrupt, 0},
    {"split", FaultRule::Kind::Split, 2},     {"noeol", FaultRule::Kind::Noeol, 0},
    {"blankline", FaultRule::Kind::Blankline, 0}, {"lfcr", FaultRule::Kind::Lfcr, 0},
    {"comment", FaultRule::Kind::Comment, 0}, {"stale", FaultRule::Kind::Stale, 0},
    {"double", FaultRule::Kind::Double, 0},   {"unplug", FaultRule::Kind::Unplug, 1},
    {"bytewise", FaultRule::Kind::Bytewise, 0},
}};

constexpr int kGarbageDefault = 16;
constexpr int kLongestWait = 3600000;  // ms: one hour

}  // namespace

FaultRule ParseFaultRule(const std::string& text) {
  const auto bad = [&] { return std::invalid_argument("bad fault rule '" + text + "'"); };
  FaultRule rule;
  rule.text = text;
  const auto at = text.find('@');
  // The search for the colon starts at the '@', and the first one found ends the selector.
  const auto colon = text.find(':', at == std::string::npos ? 0 : at);
  // Requiring '@' at index 1 forces a command of exactly one character and makes text[0] below
  // valid.
  if (at != 1 || colon == std::string::npos) throw bad();
  rule.command = text[0];
  if (std::string_view("MPZVR*").find(rule.command) == std::string_view::npos) throw bad();

  // For "Z@s2:slow=50" at is 1 and colon is 4, so this takes 2 characters from index 2: "s2".
  const std::string_view when = std::string_view(text).substr(at + 1, colon - at - 1);
  if (when == "*") {
    rule.when = FaultRule::When::Always;
  } else if (when.starts_with("p=")) {
    const auto p = ParseNumber(when.substr(2));
    if (!p || *p < 0 || *p > 1) throw bad();
    rule.when = FaultRule::When::Chance;
    rule.probability = *p;
  } else if (when.starts_with("s")) {
    const auto k = ParseInteger(when.substr(1), 1, 1000000000);
    if (!k) throw bad();
    rule.when = FaultRule::When::Specimen;
    rule.index = static_cast<int>(*k);
  } else {
    // Counts start at 1, so "M@0:drop" is refused; the upper bound keeps the cast to int lossless.
    const auto n = ParseInteger(when, 1, 1000000000);
    if (!n) throw bad();
    rule.when = FaultRule::When::Nth;
    rule.index = static_cast<int>(*n);
  }

  const std::string_view what = std::string_view(text).substr(colon + 1);
  const auto eq = what.find('=');
  // Without '=' eq is npos and the whole remainder is the name.
  const std::string_view name = what.substr(0, eq);
  for (const FaultKindName& k : kFaultKindNames) {
    if (k.name != name) continue;
    rule.kind = k.kind;
    rule.hasArg = eq != std::string_view::npos;
    // Refuses an argument on a kind that takes none, as in "drop=5", and a missing one on a kind
    // that needs it, as in "slow".
    if ((rule.hasArg && k.arg == 0) || (!rule.hasArg && k.arg == 2)) throw bad();
    if (rule.kind == FaultRule::Kind::Garbage) rule.arg = kGarbageDefault;
    if (rule.hasArg) {
      const bool digit = rule.kind == FaultRule::Kind::Error || rule.kind == FaultRule::Kind::Fcode;
      const bool count = rule.kind == FaultRule::Kind::Garbage;
      // The range depends on the kind: 0 to 9 for error and fcode, 1 to kLongestGarbage for
      // garbage, 0 to one hour for the kinds measured in ms.
      const auto v = ParseInteger(what.substr(eq + 1), count ? 1 : 0, digit ? 9 : count ? kLongestGarbage : kLongestWait);
      if (!v) throw bad();
      rule.arg = static_cast<int>(*v);
    }
    return rule;
  }
  // Reached when the name matched no table entry.
  throw bad();
}

namespace {

// A byte for garbage and corruption: anything but a line end.
char NoiseByte(Rng& rng) {
  for (;;) {
    const auto c = static_cast<char>(rng.Below(256));
    if (c != '\r' && c != '\n') return c;
  }
}

// "1234" -> "1x234": every number of the reply stops being an integer.
std::string NonInteger(const std::string& body) {
  std::string out;
  for (std::size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    const bool digit = body[i] >= '0' && body[i] <= '9';
    // Looks at the original text, not at the output, so just the first digit of each run gets the
    // 'x': "12,345" becomes "1x2,3x45".
    const bool first = i == 0 || body[i - 1] < '0' || body[i - 1] > '9';
    if (digit && first) out += 'x';
  }
  return out;
}

}  // namespace

// Works on the plan as earlier rules left it, so order matters: an error after a drop gives the
// reply a body again, while a drop after an error removes it. Kinds that edit the body do nothing
// when there is none.
void ApplyFault(const FaultRule& rule, char letter, int resistance, Rng& rng, ReplyPlan& plan) {
  const std::string head = std::string(1, letter) + ";";
  const std::string digit = std::to_string(rule.arg);
  switch (rule.kind) {
    case FaultRule::Kind::Drop: plan.body.reset(); break;
    case FaultRule::Kind::Slow:
      // Added in 64 bits and capped at 1000000000, so several slow rules cannot overflow the int.
      // The cap also leaves room for the split and bytewise offsets that PlanWrites adds.
      plan.delayMs = static_cast<int>(std::min<std::int64_t>(std::int64_t{plan.delayMs} + rule.arg, 1000000000));
      break;
    case FaultRule::Kind::Error: plan.body = head + "E" + digit; break;
    case FaultRule::Kind::Fcode:
      // With arg 2 and resistance 2000, a Z gets "Z;F2,2000" and an M gets "M;F2".
      plan.body = head + "F" + digit + (letter == 'Z' ? "," + std::to_string(resistance) : std::string());
      break;
    case FaultRule::Kind::B: plan.body = head + "B"; break;
    case FaultRule::Kind::Garbage: {
      std::string noise;
      for (int n = 0; n < rule.arg; ++n) noise += NoiseByte(rng);
      plan.body = noise;
      break;
    }
    case FaultRule::Kind::Nonint:
      if (plan.body) plan.body = NonInteger(*plan.body);
      break;
    case FaultRule::Kind::Corrupt:
      if (plan.body && !plan.body->empty()) {
        std::string& b = *plan.body;
        // The index needs a non-empty body, which the test above ensures.
        const std::size_t at = rng.Below(b.size());
        // Drawn again while it equals the old byte, so the reply really changes.
        char c = NoiseByte(rng);
        while (c == b[at]) c = NoiseByte(rng);
        b[at] = c;
      }
      break;
    case FaultRule::Kind::Split: plan.splitMs = rule.arg; break;
    case FaultRule::Kind::Noeol: plan.lineEnd.clear(); break;
    case FaultRule::Kind::Blankline: plan.blankLine = true; break;
    case FaultRule::Kind::Lfcr: plan.lineEnd = "\n\r"; break;
    case FaultRule::Kind::Comment:
      if (plan.body) *plan.body += "#devsim";
      break;
    case FaultRule::Kind::Stale: break;  // the simulator knows the previous reply
    case FaultRule::Kind::Double: plan.twice = true; break;
    // Just the flag enters the plan; the time before the line returns stays in the rule's arg and
    // hasArg.
    case FaultRule::Kind::Unplug: plan.unplug = true; break;
    case FaultRule::Kind::Bytewise: plan.bytewise = true; break;
  }
}

// First joins all bytes in sending order, then cuts them into timed writes. The unplug flag is not
// looked at here, so the caller has to act on it.
std::vector<std::pair<int, std::string>> PlanWrites(const ReplyPlan& plan, const std::string& lineEnd) {
  std::string bytes;
  // The earlier reply ends with the device's own line end, so noeol and lfcr affect the current
  // reply alone.
  if (plan.stale) bytes += *plan.stale + lineEnd;
  if (plan.body) {
    std::string line = *plan.body + plan.lineEnd;
    if (plan.blankLine) line += lineEnd;
    bytes += line;
    // The blank line is already part of line, so it is repeated too.
    if (plan.twice) bytes += line;
  }
  std::vector<std::pair<int, std::string>> writes;
  // A dropped reply with no stale line gives no writes at all, rather than one empty write.
  if (bytes.empty()) return writes;
  if (plan.bytewise) {
    // Bytewise wins over split. With a delay of 5 ms, three bytes go out at 5, 7 and 9 ms; capping
    // the index bounds the added time so that it fits an int.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      writes.emplace_back(plan.delayMs + static_cast<int>(std::min<std::size_t>(i, kLongestGarbage)) * kBytewiseGapMs,
                          bytes.substr(i, 1));
  } else if (plan.splitMs && bytes.size() >= 2) {
    // An odd length puts the extra byte in the second part: 5 bytes become 2 and 3. A single byte
    // cannot be cut and takes the branch below.
    const std::size_t half = bytes.size() / 2;
    writes.emplace_back(plan.delayMs, bytes.substr(0, half));
    writes.emplace_back(plan.delayMs + *plan.splitMs, bytes.substr(half));
  } else {
    writes.emplace_back(plan.delayMs, bytes);
  }
  return writes;
}

}  // namespace devsim
