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

// One row of the option table. The name is held without its leading dashes and views a string
// literal, so it stays valid for the whole run.
struct OptionSetter {
  std::string_view name;
  // Checks the text and stores it in the options; throws std::invalid_argument for a value it
  // refuses.
  std::function<void(Options&, const std::string&)> set;
};

// Both bounds are inclusive, so a rate of exactly 0 or 1 passes. The name serves just the error
// message and has to be kept equal to the table's name by hand.
double Number(const std::string& name, const std::string& value, double min, double max) {
  const auto v = ParseNumber(value);
  if (!v || *v < min || *v > max) throw std::invalid_argument("bad value '" + value + "' of --" + name);
  return *v;
}

// ParseInteger checks form and range together, so "5x" and a number beyond max give the same
// message.
std::int64_t Integer(const std::string& name, const std::string& value, std::int64_t min, std::int64_t max) {
  const auto v = ParseInteger(value, min, max);
  if (!v) throw std::invalid_argument("bad value '" + value + "' of --" + name);
  return *v;
}

// Built once, on the first call, and shared afterwards, so pointers to its entries stay valid. A
// new option that takes a value needs a row here, and both ParseOptions and ValueOptionNames pick
// it up; the text in Usage is separate.
const std::vector<OptionSetter>& Setters() {
  // ParseNumber already refuses infinity, so this bound sets no practical upper limit.
  constexpr double kBig = std::numeric_limits<double>::max();
  static const std::vector<OptionSetter> setters{
      {"prefix", [](Options& o, const std::string& v) { o.config.prefix = v; }},
      {"seed",
       [](Options& o, const std::string& v) {
         // Parsed as a signed number, so the largest seed accepted is 2^63 - 1, although the field
         // could hold more; the cast loses nothing because negative values are refused.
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
         // The one-hour limit keeps the cast to int lossless, and keeps the sums of delays in the
         // model small.
         o.config.replyDelay = static_cast<int>(Integer("reply-delay", v, 0, kLongestMs));
       }},
      {"z-extra",
       [](Options& o, const std::string& v) { o.config.zExtra = static_cast<int>(Integer("z-extra", v, 0, kLongestMs)); }},
      {"not-ready-polls",
       [](Options& o, const std::string& v) {
         // A count, not a time, so it has its own limit, which still fits an int.
         o.config.notReadyPolls = static_cast<int>(Integer("not-ready-polls", v, 0, 1000000000));
       }},
      {"busy-after-fire",
       [](Options& o, const std::string& v) {
         o.config.busyAfterFire = static_cast<int>(Integer("busy-after-fire", v, 0, kLongestMs));
       }},
      {"line-end",
       [](Options& o, const std::string& v) {
         // Checked by hand because the comparison below would silently take a misspelt value for
         // crlf.
         if (v != "crlf" && v != "lfcr") throw std::invalid_argument("bad value '" + v + "' of --line-end");
         o.config.lineEndLfCr = v == "lfcr";
       }},
      {"transcript", [](Options& o, const std::string& v) { o.config.transcriptPath = v; }},
      {"link", [](Options& o, const std::string& v) { o.config.linkPath = v; }},
      {"fault",
       [](Options& o, const std::string& v) {
         // Parsed just to have a bad rule throw here, where main reports it as a usage error with
         // exit code 2; the result is dropped and the text is kept.
         ParseFaultRule(v);
         // Appended where the other setters overwrite: a repeated --fault adds a rule, while a
         // repeated --seed replaces the earlier value.
         o.faults.push_back(v);
       }},
  };
  return setters;
}

}  // namespace

// Walks the arguments from left to right and throws at the first one it cannot use. An empty list
// returns the defaults.
Options ParseOptions(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The flags are matched whole, before the table is searched, so "--selftest=1" is not taken as
    // the flag and ends as an unknown option.
    if (arg == "--selftest") {
      options.selftest = true;
      continue;
    }
    // Parsing goes on after the flag, so a bad argument later on the line still throws and no help
    // is printed.
    if (arg == "--help" || arg == "-h") {
      options.help = true;
      continue;
    }
    if (!arg.starts_with("--")) throw std::invalid_argument("unexpected argument '" + arg + "'");
    const auto eq = arg.find('=');
    // For "--seed=7" eq is 6, so 4 characters from index 2 give "seed". The leading dashes are
    // already checked, so eq is at least 2 and the subtraction cannot wrap.
    const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
    const OptionSetter* setter = nullptr;
    for (const OptionSetter& s : Setters())
      if (s.name == name) setter = &s;
    // Tested before a value is looked for, so an unknown last option is reported as unknown and
    // not as lacking a value.
    if (!setter) throw std::invalid_argument("unknown option '--" + name + "'");
    std::string value;
    if (eq != std::string::npos) {
      // Split at the first '=' alone, so "--fault=Z@1:slow=50" keeps "Z@1:slow=50" as its value.
      // "--link=" gives an empty value, which the setter then judges.
      value = arg.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // Takes the next argument as it stands, even if it begins with dashes, and steps i past it
      // so that it is not read as an option.
      value = args[++i];
    } else {
      throw std::invalid_argument("option '--" + name + "' needs a value");
    }
    setter->set(options, value);
  }
  return options;
}

// Lists the table's names in table order, without dashes. --selftest, --help and -h are missing
// because they take no value and have no row.
std::vector<std::string> ValueOptionNames() {
  std::vector<std::string> names;
  for (const OptionSetter& s : Setters()) names.emplace_back(s.name);
  return names;
}

// A raw string, so line breaks and spacing are printed exactly as typed. The defaults and limits
// in it are plain text, not taken from Config or the constants, so a change there has to be
// repeated here.
std::string Usage() {
  return R"(usage: devsim [options]
Simulates the firing and measuring device on a pseudo-terminal; prints
"READY <slave>" once serving. SIGUSR1 ends an unplug; SIGTERM or SIGINT end it.

options (each also as --name=value):
  --prefix TEXT              device prefix; frames without it are ignored (default empty)
  --seed N                   seed of every random draw (default 1)
  --threshold LAW            lognormal:MEDIAN:SIGMA_LN | normal:MU:SD | fixed:T1,T2,...
                             | outcomes:1,0,... (default lognormal:10000:0.1)
  --stimulus KIND            current | voltage | pulse | energy (default voltage)
  --r0 MOHM                  mean bridge resistance in mOhm (default 2000)
  --r-sd MOHM                its standard deviation (default 40)
  --open-rate P              chance of an open bridge (default 0)
  --after-fire-open-rate P   chance a fired bridge reads open (default 0.9)
  --capacitance UF           capacitor of mode 3 in uF (default 10)
  --delay-base US            firing delay at stimulus = threshold (default 300)
  --delay-exp X              exponent of threshold/stimulus in the delay (default 2)
  --reply-delay MS           time before every reply (default 5)
  --z-extra MS               extra time of a carried-out firing (default 20)
  --not-ready-polls N        ready queries left unanswered after start (default 0)
  --busy-after-fire MS       ready queries unanswered after a firing (default 0)
  --line-end crlf|lfcr       reply line end (default crlf)
  --transcript FILE          JSON-lines transcript of every event
  --link PATH                symbolic link to the current slave device
  --fault RULE               a fault rule (repeatable, applied in order)
  --selftest                 run the loopback check and exit
  -h, --help                 print this text and exit

fault rules: CMD@WHEN:KIND[=ARG]
  CMD   M, P, Z, V, R or * (every command)
  WHEN  N (the N-th command of CMD, from 1) | sK (while specimen K is mounted)
        | * (always) | p=P (with chance P, seeded)
  KIND  drop              no reply
        slow=MS           the reply MS later
        error=D           "<CMD>;E<D>" instead
        fcode=D           "<CMD>;F<D>" instead (Z: with the resistance)
        B                 "<CMD>;B" instead
        garbage[=N]       N random bytes without line end instead (default 16, up to 1048576)
        nonint            every number of the reply gets an "x"
        corrupt           one byte of the reply changed
        split=MS          the reply in two writes, MS apart
        bytewise          the reply one byte per write, 2 ms apart
        noeol             no line end
        blankline         an empty line after the reply
        lfcr              LF CR as this reply's line end
        comment           "#devsim" after the reply
        stale             the previous reply of CMD first
        double            the reply line twice in one write
        unplug[=MS]       the line goes away instead of answering (back after MS,
                          or on SIGUSR1)
)";
}

}  // namespace devsim
