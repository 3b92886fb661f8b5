// Command-line parsing: a table of options, each with the setter of its field.
#include "tools/devsim/options.h"

#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "tools/devsim/fault.h"
#include "tools/devsim/numbers.h"

namespace devsim {
namespace {

// Longest time option in ms: one hour.
constexpr std::int64_t kLongestMs = 3600000;

struct OptionSetter {
  std::string_view name;
  std::function<void(Options&, const std::string&)> set;
};

double Number(const std::string& name, const std::string& value, double min, double max) {
  const auto v = ParseNumber(value);
  if (!v || *v < min || *v > max) throw std::invalid_argument("bad value '" + value + "' of --" + name);
  return *v;
}

std::int64_t Integer(const std::string& name, const std::string& value, std::int64_t min, std::int64_t max) {
  const auto v = ParseInteger(value, min, max);
  if (!v) throw std::invalid_argument("bad value '" + value + "' of --" + name);
  return *v;
}

const std::vector<OptionSetter>& Setters() {
  constexpr double kBig = std::numeric_limits<double>::max();
  static const std::vector<OptionSetter> setters{
      {"prefix", [](Options& o, const std::string& v) { o.config.prefix = v; }},
      {"seed",
       [](Options& o, const std::string& v) {
         o.config.seed = static_cast<std::uint64_t>(Integer("seed", v, 0, std::numeric_limits<std::int64_t>::max()));
       }},
      {"threshold", [](Options& o, const std::string& v) { o.config.threshold = ParseThresholdLaw(v); }},
      {"stimulus", [](Options& o, const std::string& v) { o.config.stimulus = ParseStimulus(v); }},
      {"r0", [](Options& o, const std::string& v) { o.config.r0 = Number("r0", v, 0, 2147483647.0); }},
      {"r-sd", [](Options& o, const std::string& v) { o.config.rSd = Number("r-sd", v, 0, 2147483647.0); }},
      {"open-rate", [](Options& o, const std::string& v) { o.config.openRate = Number("open-rate", v, 0, 1); }},
      {"after-fire-open-rate",
       [](Options& o, const std::string& v) { o.config.afterFireOpenRate = Number("after-fire-open-rate", v, 0, 1); }},
      {"capacitance",
       [](Options& o, const std::string& v) { o.config.capacitance = Number("capacitance", v, 0, kBig); }},
      {"delay-base", [](Options& o, const std::string& v) { o.config.delayBase = Number("delay-base", v, 0, kBig); }},
      {"delay-exp", [](Options& o, const std::string& v) { o.config.delayExp = Number("delay-exp", v, 0, 100); }},
      {"reply-delay",
       [](Options& o, const std::string& v) {
         o.config.replyDelay = static_cast<int>(Integer("reply-delay", v, 0, kLongestMs));
       }},
      {"z-extra",
       [](Options& o, const std::string& v) { o.config.zExtra = static_cast<int>(Integer("z-extra", v, 0, kLongestMs)); }},
      {"not-ready-polls",
       [](Options& o, const std::string& v) {
         o.config.notReadyPolls = static_cast<int>(Integer("not-ready-polls", v, 0, 1000000000));
       }},
      {"busy-after-fire",
       [](Options& o, const std::string& v) {
         o.config.busyAfterFire = static_cast<int>(Integer("busy-after-fire", v, 0, kLongestMs));
       }},
      {"line-end",
       [](Options& o, const std::string& v) {
         if (v != "crlf" && v != "lfcr") throw std::invalid_argument("bad value '" + v + "' of --line-end");
         o.config.lineEndLfCr = v == "lfcr";
       }},
      {"transcript", [](Options& o, const std::string& v) { o.config.transcriptPath = v; }},
      {"link", [](Options& o, const std::string& v) { o.config.linkPath = v; }},
      {"fault",
       [](Options& o, const std::string& v) {
         ParseFaultRule(v);
         o.faults.push_back(v);
       }},
  };
  return setters;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--selftest") {
      options.selftest = true;
      continue;
    }
    if (!arg.starts_with("--")) throw std::invalid_argument("unexpected argument '" + arg + "'");
    const auto eq = arg.find('=');
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSetter* setter = nullptr;
    for (const OptionSetter& s : Setters())
      if (s.name == name) setter = &s;
    if (!setter) throw std::invalid_argument("unknown option '--" + name + "'");
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      throw std::invalid_argument("option '--" + name + "' needs a value");
    }
    setter->set(options, value);
  }
  return options;
}

}  // namespace devsim
