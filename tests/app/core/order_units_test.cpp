// The order editor's unit rules: factors of unit texts, the conversion
// through the base unit to three decimals, and the data steps of choosing
// the regulated quantity and changing a unit, on a new order of the data
// module filled with the default settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/order_defaults.h"
#include "app/core/order_units.h"
#include "app/core/station_fixture.h"

namespace {

using station::Quantity;

// One row: Factor is the size of the unit Text in the quantity's base unit, so µs, mA and mV have
// 1, and one second has 1000000.
struct UnitFactorCase {
  Quantity Q;
  const char* Text;
  std::int32_t Factor;
};

// Letter case is folded for ASCII letters alone: "\xB5S" still matches µs because just the S is
// folded, while the byte 0xB5 has to match as it is.
TEST(OrderUnits, FactorsFoldAsciiLettersOnly) {
  // A text that names no smaller unit of its quantity gets the factor of the large unit. "us" is
  // written without the micro sign, so it counts as seconds (1000000) for a time and gives 1000
  // for a current or a voltage; the empty text does the same for a time.
  const std::vector<UnitFactorCase> cases = {
      {Quantity::Zeit, "\xB5s", 1},        {Quantity::Zeit, "\xB5S", 1},       {Quantity::Zeit, "ms", 1000},
      {Quantity::Zeit, "MS", 1000},        {Quantity::Zeit, "s", 1000000},     {Quantity::Zeit, "us", 1000000},
      {Quantity::Zeit, "", 1000000},       {Quantity::Strom, "mA", 1},         {Quantity::Strom, "MA", 1},
      {Quantity::Strom, "A", 1000},        {Quantity::Strom, "us", 1000},      {Quantity::Spannung, "mV", 1},
      {Quantity::Spannung, "mv", 1},       {Quantity::Spannung, "V", 1000},    {Quantity::Spannung, "us", 1000},
  };
  for (const UnitFactorCase& c : cases)
    EXPECT_EQ(station::UnitFactor(c.Q, c.Text), c.Factor) << static_cast<int>(c.Q) << " " << c.Text;
}

// The inputs are exact binary fractions, so they are true ties: 62.5 thousandths go to the even
// 62, 187.5 to the even 188, and -62.5 to -62. A decimal such as 0.0005 has no exact double and
// would not test the tie rule.
TEST(OrderUnits, ThreeDecimalsInTheBaseUnitHalvesToEven) {
  EXPECT_DOUBLE_EQ(station::AufDreiStellen(0.0625), 0.062);
  EXPECT_DOUBLE_EQ(station::AufDreiStellen(0.1875), 0.188);
  EXPECT_DOUBLE_EQ(station::AufDreiStellen(-0.0625), -0.062);
  // 250 µs in s stays 0.00025 (the base unit keeps the decimals), and back.
  EXPECT_DOUBLE_EQ(station::Umrechnen(250, 1, 1000000), 0.00025);
  // The target factor is 1, so the rounding applies to 0.00025 × 1000000 = 250 itself. Rounding
  // the seconds to three decimals first would have given 0.
  EXPECT_DOUBLE_EQ(station::Umrechnen(0.00025, 1000000, 1), 250);
  EXPECT_DOUBLE_EQ(station::Umrechnen(0.0000000004, 1000000, 1), 0);  // below 0.001 µs
}

class OrderUnitSteps : public apptest::StationTest {
 protected:
  // A new order in insert mode with the defaults (voltage regulated in V).
  ds::TDataSet& NewOrder() {
    // The database files are made before the module starts on them, and the defaults are written
    // after Append because a dataset takes field values only while it is editing or inserting. The
    // order is handed out unposted, so the tests read and change its record buffer.
    MakeBoth();
    station::Tkxdm& m = Start();
    m.Auftraege.Append();
    station::NeuerAuftragVorbelegen(m.Auftraege);
    return m.Auftraege;
  }
  static double F(ds::TDataSet& d, const char* name) { return d.FieldByName(name).AsFloat(); }
  static std::int32_t I(ds::TDataSet& d, const char* name) { return d.FieldByName(name).AsInteger(); }
  static std::string S(ds::TDataSet& d, const char* name) { return d.FieldByName(name).AsString(); }

  // Left at its default values, on which the expected bounds rest: at least 20 µs for a pulse, at
  // most 10 mA for a current, and 0.001 mV as the lowest voltage.
  station::EditorLimits limits;
};

// Voltage is regulated here, so changing the time unit touches just the time fields. The 1 ms
// default becomes 1000 µs and the 10 ms maximum 10000 µs, and the way back restores both.
TEST_F(OrderUnitSteps, TimeUnitOfAQuantityNotRegulatedConvertsItsValuesBothWays) {
  ds::TDataSet& a = NewOrder();
  // The returned bounds are already in the new unit, ready for an editor that now shows µs.
  const station::EditBounds b = station::EinheitWechseln(a, Quantity::Zeit, "\xB5s", limits);
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertZeit"), 1000);
  EXPECT_DOUBLE_EQ(F(a, "MaximaleImpulsdauer"), 10000);
  EXPECT_EQ(I(a, "RegelungZeitEinheit"), 1);
  EXPECT_EQ(S(a, "RegelungZeitEinheitT"), "\xB5s");
  EXPECT_DOUBLE_EQ(b.Min, 20);
  EXPECT_DOUBLE_EQ(b.Step, 1);  // the time step is not divided
  station::EinheitWechseln(a, Quantity::Zeit, "ms", limits);
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertZeit"), 1);
  EXPECT_DOUBLE_EQ(F(a, "MaximaleImpulsdauer"), 10);
  EXPECT_EQ(I(a, "RegelungSpannung"), 1);  // the regulation is untouched
}

TEST_F(OrderUnitSteps, RegulatedCurrentFromAToMaIsConvertedNotClamped) {
  ds::TDataSet& a = NewOrder();
  // This first call changes the regulated quantity from voltage to current. The call with "mA"
  // below finds current already regulated, so it converts the stored values by 1000 instead of
  // resetting them to the lower bound.
  station::RegelungWaehlen(a, Quantity::Strom, "A", limits);
  a.FieldByName("Startwert").SetAsFloat(0.25);
  a.FieldByName("Schrittweite").SetAsFloat(0.05);
  a.FieldByName("XMin_Test").SetAsFloat(0.1);
  a.FieldByName("XMax_Test").SetAsFloat(0.5);
  const station::EditBounds b = station::RegelungWaehlen(a, Quantity::Strom, "mA", limits);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 250);  // above the 10 mA bound: kept
  EXPECT_DOUBLE_EQ(F(a, "Schrittweite"), 50);
  // The test does not write this field itself: the default of the regulated quantity follows the
  // start value, 0.25 A × 1000 = 250 mA.
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertStrom"), 250);
  EXPECT_DOUBLE_EQ(F(a, "XMin_Test"), 100);
  EXPECT_DOUBLE_EQ(F(a, "XMax_Test"), 500);
  EXPECT_EQ(I(a, "RegelungStromEinheit"), 1);
  EXPECT_EQ(S(a, "RegelungText"), "Z\xFCndstrom (mA)");
  // The returned bounds belong to the input fields. A converted value of 250 may lie above the
  // maximum of 10, since limiting it here would silently change the order.
  EXPECT_DOUBLE_EQ(b.Max, 10);
  EXPECT_DOUBLE_EQ(b.Step, 0.001);
}

// A step of 5 µs is 0.000005 s, which three decimals in seconds would turn into 0. Because
// rounding is done in µs, the round trip through seconds returns 250, 5 and 10000 unchanged.
TEST_F(OrderUnitSteps, RegulatedPulseKeepsSmallValuesThroughSeconds) {
  ds::TDataSet& a = NewOrder();
  station::RegelungWaehlen(a, Quantity::Zeit, "\xB5s", limits);
  a.FieldByName("Startwert").SetAsFloat(250);
  a.FieldByName("Schrittweite").SetAsFloat(5);
  a.FieldByName("MaximaleImpulsdauer").SetAsFloat(10000);
  station::RegelungWaehlen(a, Quantity::Zeit, "s", limits);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 0.00025);
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertZeit"), 0.00025);
  EXPECT_DOUBLE_EQ(F(a, "MaximaleImpulsdauer"), 0.01);
  EXPECT_TRUE(a.FieldByName("XMin_Test").IsNull());  // null stays null
  station::RegelungWaehlen(a, Quantity::Zeit, "\xB5s", limits);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 250);
  EXPECT_DOUBLE_EQ(F(a, "Schrittweite"), 5);
  EXPECT_DOUBLE_EQ(F(a, "MaximaleImpulsdauer"), 10000);
}

// A stored factor is trusted only when it is one of the known ones. For 0, 7 and null the unit
// text decides, and "A" gives 1000.
TEST_F(OrderUnitSteps, StoredFactorOutsideTheKnownOnesCountsAsItsTextsFactor) {
  ds::TDataSet& a = NewOrder();
  station::RegelungWaehlen(a, Quantity::Strom, "A", limits);
  a.FieldByName("Startwert").SetAsFloat(0.25);
  for (const int stored : {0, 7}) {
    a.FieldByName("RegelungStromEinheit").SetAsInteger(stored);
    a.FieldByName("RegelungStromEinheitT").SetAsString("A");
    EXPECT_EQ(station::StoredFactor(a, Quantity::Strom), 1000) << stored;
  }
  // The text "A" from the loop is still in place, so a null factor falls back on it as well.
  a.FieldByName("RegelungStromEinheit").Clear();
  EXPECT_EQ(station::StoredFactor(a, Quantity::Strom), 1000);
  // The conversion uses the same fallback: the factor is null at this point, yet 0.25 A becomes
  // 250 mA.
  station::RegelungWaehlen(a, Quantity::Strom, "mA", limits);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 250);
}

// Choosing another quantity clears the flags of the others, the capacitor flag included, and
// replaces the old start value of 3, which was meant in another unit. Start value and step both
// begin at the lower bound: 20 µs / 1000 = 0.02 ms.
TEST_F(OrderUnitSteps, NewSelectionIsTheOnlyRegulatedOneAtItsLowerBound) {
  ds::TDataSet& a = NewOrder();
  a.FieldByName("RegelungKondensator").SetAsInteger(1);
  a.FieldByName("Startwert").SetAsFloat(3);
  station::RegelungWaehlen(a, Quantity::Zeit, "ms", limits);
  EXPECT_EQ(I(a, "RegelungZeit"), 1);
  EXPECT_EQ(I(a, "RegelungStrom"), 0);
  EXPECT_EQ(I(a, "RegelungSpannung"), 0);
  EXPECT_EQ(I(a, "RegelungKondensator"), 0);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 0.02);  // 20 µs in ms
  EXPECT_DOUBLE_EQ(F(a, "Schrittweite"), 0.02);
  EXPECT_EQ(S(a, "RegelungText"), "Impulsdauer (ms)");

  // Voltage in V with the default limits: 0.001 mV.
  station::RegelungWaehlen(a, Quantity::Spannung, "V", limits);
  EXPECT_EQ(station::GeregelteGroesse(a), Quantity::Spannung);
  // The lower bound of 0.001 mV divided by 1000. It survives because the three decimals are
  // counted in mV, not in V.
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 0.000001);
  EXPECT_DOUBLE_EQ(F(a, "Schrittweite"), 0.000001);
  EXPECT_EQ(S(a, "RegelungText"), "Z\xFCndspannung (V)");
}

// The counterpart of the test above: with voltage already regulated and the unit still V, the call
// is no new selection. The capacitor flag therefore stays set, and the values are not reset to the
// lower bound.
TEST_F(OrderUnitSteps, TickingTheRegulatedQuantityAgainKeepsItAndItsValues) {
  ds::TDataSet& a = NewOrder();
  a.FieldByName("Startwert").SetAsFloat(1.5);
  a.FieldByName("Schrittweite").SetAsFloat(0.1);
  a.FieldByName("RegelungKondensator").SetAsInteger(1);
  station::RegelungWaehlen(a, Quantity::Spannung, "V", limits);
  EXPECT_EQ(I(a, "RegelungSpannung"), 1);
  EXPECT_EQ(I(a, "RegelungKondensator"), 1);
  EXPECT_DOUBLE_EQ(F(a, "Startwert"), 1.5);
  EXPECT_DOUBLE_EQ(F(a, "Schrittweite"), 0.1);
}

TEST_F(OrderUnitSteps, LeavingTheStartValueCopiesItIntoTheRegulatedDefault) {
  ds::TDataSet& a = NewOrder();
  // The order gets its number before it is posted. The post brings the dataset back to browse
  // mode, so the edit mode checked below must come from StartwertUebernehmen itself.
  a.FieldByName("Auftragsnr").SetAsString("4711");
  a.FieldByName("Startwert").SetAsFloat(4.5);
  a.Post();
  station::StartwertUebernehmen(a);
  EXPECT_EQ(a.State(), ds::dsEdit);
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertSpannung"), 4.5);
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertStrom"), 1);
  // The dataset is still in edit mode from the call before, so the flag can be cleared without
  // another Edit. With no quantity regulated there is no default field to receive the 7.
  a.FieldByName("RegelungSpannung").SetAsInteger(0);
  a.FieldByName("Startwert").SetAsFloat(7);
  station::StartwertUebernehmen(a);  // nothing regulated: nothing copied
  EXPECT_DOUBLE_EQ(F(a, "DefaultwertSpannung"), 4.5);
  EXPECT_EQ(station::GeregelteGroesse(a), std::nullopt);
}

}  // namespace
