// AnzeigeformateSetzen: the float fields of the order and its shots take
// "0" when their unit factor is 1 and "0.000" otherwise, chosen by the
// order's regulated quantity; every move of the order applies it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/station_fixture.h"

namespace {

// The fields that follow the time unit on a time-regulated order.
const std::vector<std::pair<bool, const char*>>& FormatTimeFields() {
  static const std::vector<std::pair<bool, const char*>> fields = {
      {true, "Startwert"},  {true, "Schrittweite"},       {true, "DefaultwertZeit"}, {true, "MaximaleImpulsdauer"},
      {false, "Impulsdauer"}, {false, "Zuendverzoegerung"}, {false, "Regelparameter"}};
  return fields;
}

class DisplayFormats : public apptest::StationTest {
 protected:
  station::Tkxdm& WithOrders() {
    MakeBoth();
    station::Tkxdm& m = Start();
    // Time-regulated in µs, in ms; voltage-regulated in V with the time in µs.
    AddOrder(m, "US", "1", {{"RegelungZeit", 1}, {"RegelungZeitEinheit", 1}, {"RegelungSpannungEinheit", 1000}});
    AddOrder(m, "MS", "1", {{"RegelungZeit", 1}, {"RegelungZeitEinheit", 1000}, {"RegelungSpannungEinheit", 1000}});
    AddOrder(m, "MV", "1",
             {{"RegelungSpannung", 1}, {"RegelungSpannungEinheit", 1}, {"RegelungZeitEinheit", 1},
              {"RegelungStromEinheit", 1000}});
    return m;
  }
  static std::string Format(station::Tkxdm& m, bool order, const char* field) {
    return (order ? static_cast<ds::TDataSet&>(m.Auftraege) : m.Messwerte).FieldByName(field).DisplayFormat;
  }
};

TEST_F(DisplayFormats, TimeUnitOfTheOrderDecides) {
  station::Tkxdm& m = WithOrders();
  ASSERT_TRUE(GotoOrder(m, "US", "1"));
  for (const auto& [order, field] : FormatTimeFields()) EXPECT_EQ(Format(m, order, field), "0") << field;
  EXPECT_EQ(Format(m, true, "DefaultwertSpannung"), "0.000");
  EXPECT_EQ(Format(m, false, "Zuendspannung"), "0.000");
  ASSERT_TRUE(GotoOrder(m, "MS", "1"));
  for (const auto& [order, field] : FormatTimeFields()) EXPECT_EQ(Format(m, order, field), "0.000") << field;
}

TEST_F(DisplayFormats, VoltageRegulatedOrderGivesStartAndStepTheVoltageFormat) {
  station::Tkxdm& m = WithOrders();
  ASSERT_TRUE(GotoOrder(m, "MS", "1"));
  EXPECT_EQ(Format(m, true, "Startwert"), "0.000");
  ASSERT_TRUE(GotoOrder(m, "MV", "1"));
  EXPECT_EQ(Format(m, true, "Startwert"), "0");
  EXPECT_EQ(Format(m, true, "Schrittweite"), "0");
  EXPECT_EQ(Format(m, false, "Regelparameter"), "0");
  EXPECT_EQ(Format(m, true, "DefaultwertStrom"), "0.000");
  EXPECT_EQ(Format(m, false, "Zuendstrom"), "0.000");
  // Fields of no rule keep what they had.
  EXPECT_EQ(Format(m, true, "Kapazitaet"), "");
  EXPECT_EQ(Format(m, false, "Zuenderwiderstand"), "");
}

TEST_F(DisplayFormats, ClosedShotsAreLeftAlone) {
  station::Tkxdm& m = WithOrders();
  ASSERT_TRUE(GotoOrder(m, "MS", "1"));
  m.Messwerte.Close();
  m.Messwerte.FieldByName("Impulsdauer").DisplayFormat = "#";
  ASSERT_TRUE(GotoOrder(m, "US", "1"));
  EXPECT_EQ(Format(m, true, "DefaultwertZeit"), "0");
  EXPECT_EQ(m.Messwerte.FieldByName("Impulsdauer").DisplayFormat, "#");
  // A null or odd factor never divides: "0.000".
  m.Auftraege.Edit();
  m.Auftraege.FieldByName("RegelungZeitEinheit").Clear();
  m.Auftraege.Post();
  m.AnzeigeformateSetzen();
  EXPECT_EQ(Format(m, true, "DefaultwertZeit"), "0.000");
}

}  // namespace
