// The device model without a line: thresholds by law and seed, firing
// exactly when the stimulus reaches the threshold, the stimulus of each mode,
// the firing delay, the specimen's life, reply timing and readiness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/tools/devsim/devsim_helpers.h"
#include "tools/devsim/model.h"

namespace {

using devsim::DeviceModel;
using devsim::ModelReply;
using namespace devsim_test;

// Drives a DeviceModel directly with command strings and a time in milliseconds, and checks the
// replies, firings and mounted specimens it reports. DevsimThresholds draws specimens by number
// without mounting them; the other tests mostly send P to set parameters and then Z to fire, since
// a Z without parameters is answered with an error. Most configurations start from
// DevsimQuietConfig, so a test varies just the options it names. Each test builds its own models,
// and no model state passes between tests.
std::vector<double> DevsimThresholds(const devsim::Config& config, int count) {
  DeviceModel model(config);
  std::vector<double> t;
  for (int k = 1; k <= count; ++k) t.push_back(model.Draw(k).threshold);
  return t;
}

TEST(DevsimModel, ThresholdsAreReproduciblePerSeed) {
  devsim::Config a = DevsimQuietConfig("--threshold lognormal:5000:0.2 --r-sd 40 --seed 11");
  devsim::Config b = a;
  b.seed = 12;
  const auto ta = DevsimThresholds(a, 50);
  EXPECT_EQ(DevsimThresholds(a, 50), ta);
  EXPECT_NE(DevsimThresholds(b, 50), ta);
  EXPECT_EQ(DeviceModel(a).Draw(7).resistance, DeviceModel(a).Draw(7).resistance);

  // A specimen's draw does not depend on the traffic before it.
  DeviceModel quiet(a), busy(a);
  // The first M mounts specimen 1; the four repeats find it mounted and must not use up further
  // draws.
  for (int n = 0; n < 5; ++n) busy.Handle("M", 0);
  quiet.Handle("P1,1,1,0,0,10,0", 0);
  quiet.Handle("Z", 0);
  quiet.Handle("M", 0);
  busy.Handle("P1,1,1,0,0,10,0", 0);
  busy.Handle("Z", 0);
  busy.Handle("M", 0);
  EXPECT_EQ(quiet.Mounted()->threshold, busy.Mounted()->threshold);
  // ta counts from 0 and specimens from 1, so ta[1] belongs to specimen 2. The Z used up specimen
  // 1, although a stimulus of 1 is far below a threshold near 5000, and the M after it mounted the
  // next.
  EXPECT_EQ(quiet.Mounted()->threshold, ta[1]);
}

TEST(DevsimModel, ThresholdLawsHaveTheirParameters) {
  auto lognormal = DevsimThresholds(DevsimQuietConfig("--threshold lognormal:5000:0.2"), 4001);
  // With 4001 values index 2000 is the exact middle, and the median of a lognormal law is its
  // first parameter. The sample median scatters by about 20, so a tolerance of 100 leaves ample
  // room.
  std::nth_element(lognormal.begin(), lognormal.begin() + 2000, lognormal.end());
  EXPECT_NEAR(lognormal[2000], 5000, 100);
  double logSq = 0;
  // The second parameter is the standard deviation of the logarithm, measured here around ln 5000.
  for (double t : lognormal) logSq += std::pow(std::log(t / 5000), 2);
  EXPECT_NEAR(std::sqrt(logSq / 4001), 0.2, 0.01);

  const auto normal = DevsimThresholds(DevsimQuietConfig("--threshold normal:300:20"), 4000);
  double sum = 0, sq = 0;
  for (double t : normal) sum += t;
  for (double t : normal) sq += (t - sum / 4000) * (t - sum / 4000);
  EXPECT_NEAR(sum / 4000, 300, 2);
  EXPECT_NEAR(std::sqrt(sq / 4000), 20, 1);

  // A fixed list starts over when it is used up: the fourth draw is 5 again.
  EXPECT_EQ(DevsimThresholds(DevsimQuietConfig("--threshold fixed:5,7.5,9"), 4), (std::vector<double>{5, 7.5, 9, 5}));

  const auto resistance = [](int k) { return DeviceModel(DevsimQuietConfig("--r0 1500 --r-sd 0")).Draw(k).resistance; };
  EXPECT_EQ(resistance(3), 1500);
}

TEST(DevsimModel, BadLawsAreRefused) {
  // In order: a median of zero, a missing parameter, a negative deviation, an empty list, a
  // non-number, an outcome other than 0 or 1, an unknown law, and one parameter too many.
  for (const char* law : {"lognormal:0:1", "lognormal:5", "normal:1:-1", "fixed:", "fixed:1,x", "outcomes:1,2",
                          "uniform:1:2", "lognormal:1:2:3"})
    EXPECT_THROW(devsim::ParseThresholdLaw(law), std::invalid_argument) << law;
}

// The stimulus of each kind and mode; the threshold is put exactly at it and just above it.
struct DevsimStimulusCase {
  const char* stimulus;
  const char* params;  // current, voltage, pulse, rlo, rhi, tmax, mode
  // Compared for exact equality, so the expression has to give the same double as the model's own
  // calculation.
  double s;
};

TEST(DevsimModel, FiresExactlyWhenStimulusReachesThreshold) {
  // The energy rows share their parameters and differ by mode: 250 in mode 0, 144000 in mode 1,
  // 720 in mode 3 and 0 in mode 2.
  const DevsimStimulusCase cases[] = {
      {"voltage", "250,12000,2000,0,0,10000,0", 12000},
      {"current", "250,12000,2000,0,0,10000,0", 250},
      {"pulse", "250,12000,2000,0,0,10000,0", 2000},
      {"energy", "250,12000,2000,0,0,10000,0", 250.0 * 250 * 2000 * 2000 * 1e-9},  // I²·R·t
      {"energy", "250,12000,2000,0,0,10000,1", 12000.0 * 12000 * 2000 / (1000.0 * 2000)},  // U²·t/R
      {"energy", "250,12000,2000,0,0,10000,3", 0.5 * 10 * 12000.0 * 12000 * 1e-6},  // ½·C·U²
      {"energy", "250,12000,2000,0,0,10000,2", 0},
  };
  for (const DevsimStimulusCase& c : cases) {
    SCOPED_TRACE(std::string(c.stimulus) + " " + c.params);
    // nextafter gives the smallest double above the stimulus, so the pair tells "reaches" from
    // "exceeds": equality fires, the next value does not.
    for (double t : {c.s, std::nextafter(c.s, 1e300)}) {
      devsim::Config config = DevsimQuietConfig(std::string("--stimulus ") + c.stimulus);
      // Set directly rather than through the option text, so that the exact double arrives without
      // a round trip through decimal digits.
      config.threshold.values = {t};
      DeviceModel model(config);
      model.Handle(std::string("P") + c.params, 0);
      const ModelReply r = model.Handle("Z", 0);
      ASSERT_TRUE(r.firing);
      EXPECT_EQ(r.firing->stimulus, c.s);
      EXPECT_EQ(r.firing->fired, t == c.s);
      EXPECT_EQ(r.body->starts_with("Z;F1,"), t != c.s) << *r.body;
    }
  }
}

TEST(DevsimModel, OutcomesDictateFiring) {
  DeviceModel model(DevsimQuietConfig("--threshold outcomes:1,0,0"));
  std::string fired;
  for (int n = 0; n < 4; ++n) {
    // Firing uses up the parameters as well as the specimen, so P is sent anew in each round. The
    // fourth round starts the outcome list over.
    model.Handle("P1,1,1,0,0,1,0", 0);
    fired += model.Handle("Z", 0).firing->fired ? '1' : '0';
  }
  EXPECT_EQ(fired, "1001");
}

// Options added to the quiet configuration, the parameters of one P, and the whole reply expected
// to Z.
struct DevsimDelayCase {
  const char* options;
  const char* params;
  const char* reply;
};

TEST(DevsimModel, FiringDelayFollowsThresholdOverStimulus) {
  // The delay is 300·(threshold/stimulus)^exponent, held to the pulse and to at least 1; the lower
  // limit wins when the pulse is 0. A threshold of 1000 against 2000 gives 300·0.25 = 75. The
  // second number in the reply is the quiet resistance, 2000.
  const DevsimDelayCase cases[] = {
      {"", "1,2000,2000,0,0,10000,0", "Z;75,2000"},                      // 300·(1/2)²
      {"--delay-exp 1", "1,3000,2000,0,0,10000,0", "Z;100,2000"},        // 300·(1/3)
      {"", "1,1000,50,0,0,10000,0", "Z;50,2000"},                        // at most the pulse
      {"", "1,1000000,50,0,0,10000,0", "Z;1,2000"},                      // at least 1
      {"", "1,1000,0,0,0,10000,0", "Z;1,2000"},                          // pulse 0: max(t, 1)
      {"--threshold fixed:-5", "1,0,2000,0,0,10000,0", "Z;300,2000"},    // stimulus 0: ratio 1
  };
  for (const DevsimDelayCase& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.params);
    DeviceModel model(DevsimQuietConfig(c.options));
    model.Handle(std::string("P") + c.params, 0);
    EXPECT_EQ(model.Handle("Z", 0).body, c.reply);
  }
}

TEST(DevsimModel, SpecimenLivesFromMountToFiring) {
  DeviceModel model(DevsimQuietConfig());
  EXPECT_FALSE(model.Mounted());
  EXPECT_TRUE(model.Handle("M", 0).mounted);
  EXPECT_FALSE(model.Handle("M", 0).mounted);
  EXPECT_EQ(model.Handle("Z", 0).body, "Z;E4");  // no parameters: not carried out
  // The resistance of 2000 lies outside the window 2100 to 2500, so Z is refused and the specimen
  // is kept.
  model.Handle("P1,12000,1,2100,2500,10,0", 0);
  EXPECT_EQ(model.Handle("Z", 0).body, "Z;B");  // blocked: still mounted
  EXPECT_EQ(model.Mounted()->number, 1);
  // Limits of 0 and 0 set no window; the same specimen now fires.
  model.Handle("P1,12000,1,0,0,10,0", 0);
  const ModelReply fired = model.Handle("Z", 0);
  ASSERT_TRUE(fired.firing);
  EXPECT_EQ(fired.firing->specimen.number, 1);
  EXPECT_FALSE(model.Mounted());
  const ModelReply next = model.Handle("Z", 0);  // mounts the next one, no parameters
  // Z mounts a specimen itself when there is none, even if it then cannot be carried out for lack
  // of parameters.
  ASSERT_TRUE(next.mounted);
  EXPECT_EQ(next.mounted->number, 2);
}

TEST(DevsimModel, ReplyTimesAndReadiness) {
  DeviceModel model(DevsimQuietConfig("--reply-delay 5 --z-extra 20 --busy-after-fire 100 --not-ready-polls 2"));
  EXPECT_EQ(model.Handle("M", 0).delayMs, 5);
  model.Handle("P1,12000,7999,0,0,10000,0", 0);
  const ModelReply z = model.Handle("Z", 1000);
  // Reply delay 5, pulse 7999 counted as 7 whole thousands, and 20 extra for Z.
  EXPECT_EQ(z.delayMs, 5 + 7 + 20);
  EXPECT_FALSE(model.Handle("V", 0).body);  // the two polls after power-on
  EXPECT_FALSE(model.Handle("V", 0).body);
  // The Z reply is due at 1000 + 32 = 1032 and the busy time of 100 runs from there: 1131 is still
  // silent, 1132 is answered.
  EXPECT_FALSE(model.Handle("V", 1000 + 32 + 99).body);  // busy after the firing
  EXPECT_EQ(model.Handle("V", 1000 + 32 + 100).body, "V;");
  // Time 5000 is well past the busy period, so the silence comes from SetReady alone.
  model.SetReady(false);
  EXPECT_FALSE(model.Handle("V", 5000).body);
  model.SetReady(true);
  EXPECT_EQ(model.Handle("V", 5000).body, "V;");
  EXPECT_EQ(model.Handle("Z", 5000).delayMs, 5);  // not carried out: a plain reply
}

TEST(DevsimModel, FaultRulesParseOrAreRefused) {
  const devsim::FaultRule r = devsim::ParseFaultRule("Z@s3:slow=250");
  EXPECT_EQ(r.command, 'Z');
  EXPECT_EQ(r.when, devsim::FaultRule::When::Specimen);
  EXPECT_EQ(r.index, 3);
  EXPECT_EQ(r.kind, devsim::FaultRule::Kind::Slow);
  EXPECT_EQ(r.arg, 250);
  // Garbage without an argument falls back to 16.
  EXPECT_EQ(devsim::ParseFaultRule("*@p=0.25:garbage").arg, 16);
  EXPECT_FALSE(devsim::ParseFaultRule("V@2:unplug").hasArg);
  EXPECT_EQ(devsim::ParseFaultRule("M@1:garbage=1048576").arg, 1048576);
  EXPECT_EQ(devsim::ParseFaultRule("Z@*:bytewise").kind, devsim::FaultRule::Kind::Bytewise);
  // Besides malformed text this covers the limits: indexes start at 1, a probability may not
  // exceed 1, slow needs an argument, drop takes none, and garbage accepts 1 to 1048576.
  for (const char* bad : {"", "M", "M@1", "Q@1:drop", "M@0:drop", "M@x:drop", "M@p=2:drop", "M@s0:drop",
                          "M@1:slow", "M@1:drop=1", "M@1:error=10", "M@1:garbage=0", "M@1:garbage=1048577", "M@1:bytewise=2",
                          "M@1:wobble", "MM@1:drop"})
    EXPECT_THROW(devsim::ParseFaultRule(bad), std::invalid_argument) << bad;
}

}  // namespace
