// What firing sends and refuses: the seven parameters in base units, the
// mode and the "Auto" label by the regulated quantity, invalid factors and
// parameters (nothing sent, the phase unchanged), and the pause before the
// resistance after firing as read from the settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/device/firing_parameters.h"
#include "tests/app/device/measuring_fixture.h"

namespace {

using station::device::AutoLabelOver;
using station::device::MeasuringOrder;

// Checks the conversion on its own, without a sequence or device. With the units of this order, 1
// A becomes 1000, 5 V becomes 5000, 1.5 Ω becomes 1500 and 10 ms becomes 10000, the integers that
// go on the line.
TEST(FiringParameterValues, BaseUnitsRoundHalvesToEven) {
  MeasuringOrder o = devtest::MeasuringVoltageOrder();  // V, A, ms; 1 A, 5 V, 1 ms, 1.5..2.5 Ω, 10 ms
  station::device::ZuendParameter p;
  std::string fehler;
  ASSERT_TRUE(station::device::ZuendParameterBerechnen(o, p, fehler));
  EXPECT_EQ(std::vector<std::int32_t>({p.Strom, p.Spannung, p.Impuls, p.MinWiderstand, p.MaxWiderstand,
                                       p.MaxImpuls, p.Modus}),
            std::vector<std::int32_t>({1000, 5000, 1000, 1500, 2500, 10000, 1}));
  o.RegelungZeitEinheit = 1;  // µs: halves to even
  // The two halves catch different wrong roundings: away from zero would turn 2.5 into 3, and
  // cutting off would turn 3.5 into 3. Only halves to even gives 2 and 4.
  o.Impulsdauer = 2.5;
  o.MaxImpulsdauer = 3.5;
  o.RegelungStromEinheit = 1;
  // A half below zero: to even gives 0, while rounding down or away from zero would give -1.
  o.Zuendstrom = -0.5;
  ASSERT_TRUE(station::device::ZuendParameterBerechnen(o, p, fehler));
  EXPECT_EQ(p.Impuls, 2);
  EXPECT_EQ(p.MaxImpuls, 4);
  EXPECT_EQ(p.Strom, 0);
  o.RegelungSpannungEinheit = 1000000;  // the largest factor still fits up to 2147 of that unit
  // 2147 times 1000000 is 2147000000, just under the 32-bit limit of 2147483647; 2148 of that unit
  // would already be beyond it.
  o.Zuendspannung = 2147;
  EXPECT_TRUE(station::device::ZuendParameterBerechnen(o, p, fehler));
  EXPECT_EQ(p.Spannung, 2147000000);
  EXPECT_TRUE(fehler.empty());
}

// The first five values go into the order; modus is what must be sent and label what the dialog
// must show for them.
struct RegulationCase {
  const char* name;
  int zeit, strom, spannung;
  bool stromBeiZeit, kondensator;
  int modus;
  AutoLabelOver label;
};

// Mode 0 goes with current, 1 with voltage and 3 with voltage plus capacitor. The row "current"
// sets the capacitor and still expects 0, so it counts for voltage only. With time regulated,
// stromBeiZeit picks the side; "none" has it false and yet expects no voltage mode, so it must be
// ignored unless time is regulated.
const RegulationCase kRegulationCases[] = {
    {"current", 0, 1, 0, true, true, 0, AutoLabelOver::Spannung},
    {"voltage", 0, 0, 1, true, false, 1, AutoLabelOver::Strom},
    {"voltageCapacitor", 0, 0, 1, true, true, 3, AutoLabelOver::Strom},
    {"timeByCurrent", 1, 0, 0, true, false, 0, AutoLabelOver::Spannung},
    {"timeByVoltage", 1, 0, 0, false, true, 3, AutoLabelOver::Strom},
    {"none", 0, 0, 0, false, true, 0, AutoLabelOver::Keine},
};

class FiringRegulation : public devtest::MeasuringTest, public ::testing::WithParamInterface<RegulationCase> {};

TEST_P(FiringRegulation, ModeSentAndAutoLabel) {
  const RegulationCase& c = GetParam();
  MeasuringOrder o = devtest::MeasuringVoltageOrder();
  o.RegelungZeit = c.zeit;
  o.RegelungStrom = c.strom;
  o.RegelungSpannung = c.spannung;
  o.StromSteuerung_Bei_ZeitParameter = c.stromBeiZeit;
  o.Kondensator = c.kondensator;
  // Without the resistance step the first "ready" enables firing at once; otherwise Zuendung()
  // would do nothing here and device.sent would stay empty.
  o.Widerstanderfassen = 0;
  auto& s = MakeReady(o);
  EXPECT_EQ(s.Anzeige().AutoLabel, c.label);
  EXPECT_EQ(s.Anzeige().editdefaultwertstrom, "1");
  EXPECT_EQ(s.Anzeige().editdefaultertspannung, "5");
  s.Zuendung();
  ASSERT_EQ(device.sent.size(), 1u);
  EXPECT_EQ(device.sent[0].Modus, c.modus);
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, FiringRegulation, ::testing::ValuesIn(kRegulationCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each case spoils one field of an otherwise valid order, so the message, compared as a whole
// after its common prefix, must name that field and its value.
struct InvalidFiringCase {
  const char* name;
  std::function<void(MeasuringOrder&)> change;
  const char* message;
};

// The range rows lie beyond 32 bits only after scaling by 1000: 3000000 V gives 3000000000, and
// 2147484 ms gives 2147484000, 353 above the limit. A check on the unscaled value would let them
// through.
const InvalidFiringCase kInvalidFiringCases[] = {
    {"currentFactorZero", [](MeasuringOrder& o) { o.RegelungStromEinheit = 0; }, "RegelungStromEinheit = 0"},
    {"voltageFactorOdd", [](MeasuringOrder& o) { o.RegelungSpannungEinheit = 100; }, "RegelungSpannungEinheit = 100"},
    {"timeFactorNegative", [](MeasuringOrder& o) { o.RegelungZeitEinheit = -1000; }, "RegelungZeitEinheit = -1000"},
    {"currentNaN", [](MeasuringOrder& o) { o.Zuendstrom = std::numeric_limits<double>::quiet_NaN(); },
     "Zuendstrom = NAN"},
    {"voltageBeyond32Bits", [](MeasuringOrder& o) { o.Zuendspannung = 3000000; }, "Zuendspannung = 3000000"},
    {"pulseInfinite", [](MeasuringOrder& o) { o.Impulsdauer = std::numeric_limits<double>::infinity(); },
     "Impulsdauer = INF"},
    {"minimumBelow32Bits", [](MeasuringOrder& o) { o.MinWiderstand = -2147484; }, "MinWiderstand = -2147484"},
    {"longestPulseBeyond", [](MeasuringOrder& o) { o.MaxImpulsdauer = 2147484; }, "MaxImpulsdauer = 2147484"},
};

class FiringRefused : public devtest::MeasuringTest, public ::testing::WithParamInterface<InvalidFiringCase> {};

TEST_P(FiringRefused, MessageNothingSentPhaseUnchanged) {
  const InvalidFiringCase& c = GetParam();
  MeasuringOrder o = devtest::MeasuringVoltageOrder();
  o.Widerstanderfassen = 0;  // firing only, so the window plays no part
  // Scaled to mΩ these are -2000000000 and 2000000000, still within 32 bits, so the wide window is
  // not itself a reason to refuse.
  o.MinWiderstand = -2e6;
  o.MaxWiderstand = 2e6;
  // Runs after the window is set, because "minimumBelow32Bits" has to replace MinWiderstand, and
  // before the sequence is made from the order.
  c.change(o);
  auto& s = MakeReady(o);
  // Firing has to be enabled first: a disabled button sends nothing either, and the checks below
  // could not tell the two apart.
  ASSERT_TRUE(s.Anzeige().btnzuendung);
  // A copy, not a reference, so it keeps the display as it was before the refused firing.
  const auto before = s.Anzeige();
  s.Zuendung();
  EXPECT_EQ(mui->lines, std::vector<std::string>{std::string("error: Z\xFCndparameter ung\xFCltig: ") + c.message});
  // The single "V" is the poll that made the dialog ready; a refusal adds no call to the device.
  EXPECT_EQ(device.calls, std::vector<std::string>{"V"});
  EXPECT_TRUE(s.ZuendungFrei() && s.Anzeige().btnzuendung);
  EXPECT_EQ(s.Anzeige().LedZLaeuft, before.LedZLaeuft);
  EXPECT_EQ(s.Anzeige().okbtn, before.okbtn);
  // Unlike a firing that failed on the device, a refusal does not restart the poll: the device was
  // never addressed and is still ready.
  EXPECT_FALSE(s.PollArmed());
  EXPECT_FALSE(s.Busy());
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, FiringRefused, ::testing::ValuesIn(kInvalidFiringCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PauseSettingCase {
  const char* name;
  const char* ini;
  std::uint16_t pause;
};

// Values out of range are limited, not wrapped: 70000 cut to 16 bits would be 4464, and -1 would
// be 65535. "zero" and "missing" differ on purpose, since a written 0 must not be replaced by the
// default of 500.
const PauseSettingCase kPauseSettingCases[] = {
    {"beyond16Bits", "Zeitverzoegerung_widerstandmessennachher=70000\r\n", 65535},
    {"negative", "Zeitverzoegerung_widerstandmessennachher=-1\r\n", 0},
    {"zero", "Zeitverzoegerung_widerstandmessennachher=0\r\n", 0},
    {"missing", "", 500},
};

class MeasuringPause : public devtest::MeasuringTest, public ::testing::WithParamInterface<PauseSettingCase> {};

TEST_P(MeasuringPause, SettingReachesAppdelayWithin16Bits) {
  const PauseSettingCase& c = GetParam();
  // The case's line is appended last so that it falls into the section opened here. The settings
  // are read right after, so the ini has to be in place first.
  SetIni(std::string("[SYSTEMPARAMETER]\r\nZuendverzoegerung_Keine_Zuendung=12.5\r\n") + c.ini);
  const auto settings = station::device::ReadMeasuringSettings();
  EXPECT_EQ(settings.WartezeitNachher, c.pause);
  EXPECT_DOUBLE_EQ(settings.Zuendverzoegerung_Keine_Zuendung, 12.5);
  MeasuringOrder o = devtest::MeasuringVoltageOrder();
  o.Widerstanderfassen = 0;
  // Built directly, not through Make(), so that the settings just read from the ini are the ones
  // in use.
  seq = std::make_unique<station::device::MeasuringSequence>(device, output, o, settings);
  seq->Opened();
  seq->PollTick();
  EXPECT_EQ(seq->Anzeige().Editzuendverzoegerung, "12.5");
  seq->Zuendung();
  // Comparing the whole list also shows that there is exactly one pause, and that a pause of 0 is
  // still requested.
  EXPECT_EQ(output.delays, std::vector<std::uint16_t>{c.pause});
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, MeasuringPause, ::testing::ValuesIn(kPauseSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
