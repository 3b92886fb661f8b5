// The device's replies and the specimen model.
#include "tools/devsim/model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/devsim/numbers.h"
#include "tools/devsim/random.h"

namespace devsim {
namespace {

// Each simulated igniter draws its random numbers from two generators seeded
// from the configured seed: one for its properties, one for its firing.
constexpr std::uint64_t kSpecimenStream = 1;
constexpr std::uint64_t kFiringStream = 2;

std::string Letter(char c, std::string_view rest) { return std::string(1, c) + ";" + std::string(rest); }

}  // namespace

DeviceModel::DeviceModel(const Config& config) : config_(config), pollsLeft_(config.notReadyPolls) {}

// The result depends on the configuration and k alone, so specimens can be drawn in any order and
// repeatedly. The order of draws inside matters: moving one changes the specimens a given seed
// produces. Fixed and Outcomes take no draw for the threshold, so their resistance uses the
// stream's first one.
Specimen DeviceModel::Draw(int k) const {
  Rng rng(config_.seed, kSpecimenStream, static_cast<std::uint64_t>(k));
  Specimen s;
  s.number = k;
  const ThresholdLaw& law = config_.threshold;
  // Needs k of at least 1 and a non-empty list. With three values, k = 4 gives index 3 % 3 = 0,
  // the first value again.
  const auto nth = [&](const std::vector<double>& v) { return v[static_cast<std::size_t>(k - 1) % v.size()]; };
  switch (law.kind) {
    case ThresholdLaw::Kind::LogNormal: s.threshold = law.a * std::exp(law.b * rng.Normal()); break;
    case ThresholdLaw::Kind::Normal: s.threshold = law.a + law.b * rng.Normal(); break;
    case ThresholdLaw::Kind::Fixed: s.threshold = nth(law.values); break;
    case ThresholdLaw::Kind::Outcomes:
      // NaN tells Fire to use dictatedFire; an ordinary comparison with NaN would be false every
      // time.
      s.threshold = std::numeric_limits<double>::quiet_NaN();
      s.dictatedFire = nth(law.values) != 0;
      break;
  }
  // Clamped before the cast, because converting a double outside int's range is undefined.
  const double r = std::clamp(std::round(config_.r0 + config_.rSd * rng.Normal()), 0.0, 2147483647.0);
  s.resistance = static_cast<int>(r);
  s.open = rng.Chance(config_.openRate);
  return s;
}

// The factors are doubles, so the products cannot overflow an integer. In mode 0, 1000 mA through
// 2000 mΩ for 1000 µs gives 1e6 * 2000 * 1000 * 1e-9 = 2000 µJ.
double DeviceModel::StimulusOf(const std::array<std::int64_t, 7>& p, int r) const {
  const double i = static_cast<double>(p[0]), u = static_cast<double>(p[1]), t = static_cast<double>(p[2]);
  switch (config_.stimulus) {
    case Stimulus::Current: return i;
    case Stimulus::Voltage: return u;
    case Stimulus::Pulse: return t;
    case Stimulus::Energy:
      // µJ from mA, mV, µs, mΩ and µF.
      if (p[6] == 0) return i * i * r * t * 1e-9;
      // The test for r avoids a division by zero for a specimen of 0 mΩ.
      if (p[6] == 1) return r > 0 ? u * u * t / (1000.0 * r) : 0.0;
      if (p[6] == 3) return 0.5 * config_.capacitance * u * u * 1e-6;
      return 0.0;
  }
  return 0.0;
}

ModelReply DeviceModel::Handle(std::string_view command, double nowMs) {
  ModelReply reply;
  reply.delayMs = config_.replyDelay;
  if (command.empty()) return reply;
  reply.command = command[0];
  // Draws the next specimen just when none is mounted, so repeated M commands measure the same
  // one.
  const auto mount = [&] {
    if (mounted_) return;
    mounted_ = Draw(++lastNumber_);
    reply.mounted = mounted_;
  };
  switch (command[0]) {
    case 'M':
      mount();
      reply.body = mounted_->open ? Letter('M', "F3") : Letter('M', std::to_string(mounted_->resistance));
      break;
    case 'P': {
      const auto fields = SplitAt(command.substr(1), ',');
      std::array<std::int64_t, 7> p{};
      bool ok = fields.size() == p.size();
      for (std::size_t n = 0; ok && n < p.size(); ++n) {
        // The 32-bit limits matter later: Fire turns the pulse time into an int delay.
        const auto v = ParseInteger(fields[n], std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
        ok = v.has_value();
        if (ok) p[n] = *v;
      }
      // A malformed P leaves the previous valid parameters in force.
      if (ok) params_ = p;
      reply.body = Letter('P', ok ? "" : "E4");
      break;
    }
    case 'Z':
      mount();
      return Fire(std::move(reply), nowMs);
    case 'V':
      // Each V during the countdown uses up one silent poll, even if the device is not ready for
      // other reasons.
      if (pollsLeft_ > 0) {
        --pollsLeft_;
      } else if (ready_ && nowMs >= busyUntilMs_) {
        reply.body = Letter('V', "");
      }
      break;
    case 'R': reply.body = Letter('R', ""); break;
    default: break;
  }
  return reply;
}

// Expects a mounted specimen, which Handle ensures. The E4 and B exits keep it mounted, fill in no
// firing and start no busy time.
ModelReply DeviceModel::Fire(ModelReply reply, double nowMs) {
  if (!params_) {
    reply.body = Letter('Z', "E4");
    return reply;
  }
  const auto p = *params_;
  // Parameters serve one Z, even one answered with B; the next Z needs a new P or gets E4.
  params_.reset();
  const Specimen s = *mounted_;
  const std::int64_t t = p[2], rlo = p[3], rhi = p[4], tmax = p[5];
  // The window counts just when both limits are above 0. With 1800 and 2200, a bridge of 2300 mΩ
  // or an open one is refused.
  const bool outside = rlo > 0 && rhi > 0 && (s.open || s.resistance < rlo || s.resistance > rhi);
  if (outside || t > tmax) {
    reply.body = Letter('Z', "B");
    return reply;
  }
  Firing f;
  f.specimen = s;
  f.stimulus = StimulusOf(p, s.resistance);
  if (!s.open) f.fired = std::isnan(s.threshold) ? s.dictatedFire : f.stimulus >= s.threshold;
  Rng rng(config_.seed, kFiringStream, static_cast<std::uint64_t>(s.number));
  if (f.fired) {
    double ratio = 1.0;
    if (!std::isnan(s.threshold)) ratio = f.stimulus > 0 ? std::clamp(s.threshold / f.stimulus, 0.0, 1.0) : 1.0;
    // At least 1, so that the clamp below has a valid range when the pulse is 0 or negative.
    const double upper = static_cast<double>(std::max<std::int64_t>(t, 1));
    // With threshold 10000, stimulus 20000 and the default settings, the ratio is 0.5 and the
    // delay 300 * 0.25 = 75 µs; a 50 µs pulse would then cap it at 50.
    double d = std::round(config_.delayBase * std::pow(ratio, config_.delayExp));
    if (!std::isfinite(d)) d = upper;
    f.delay = static_cast<int>(std::clamp(d, 1.0, upper));
    f.openAfter = rng.Chance(config_.afterFireOpenRate);
    reply.body = Letter('Z', std::to_string(f.delay) + "," + (f.openAfter ? "F2" : std::to_string(s.resistance)));
  } else {
    reply.body = Letter('Z', "F1," + (s.open ? std::string("F3") : std::to_string(s.resistance)));
  }
  // t/1000 ms of pulse, within an int for every 32-bit t.
  reply.delayMs = config_.replyDelay + static_cast<int>(std::max<std::int64_t>(t, 0) / 1000) + config_.zExtra;
  // The busy time starts when the reply is due, not when the command came: a Z at 1000 ms with a
  // 35 ms reply delay and 200 ms busy blocks V until 1235 ms.
  if (config_.busyAfterFire > 0) busyUntilMs_ = nowMs + reply.delayMs + config_.busyAfterFire;
  reply.firing = f;
  mounted_.reset();
  return reply;
}

}  // namespace devsim
