// The measuring dialogs' input read from the data module: each order field
// and the current shot's stimulus in its place, null fields as 0, the
// program setting taken over; the accepted values as the protocol stores them.
#include <gtest/gtest.h>

#include "app/core/station_fixture.h"
#include "app/widgets/shot_dialog_input.h"

namespace {

// Adds nothing to StationTest; the class gives these tests a suite name of their own.
class ShotDialogInput : public apptest::StationTest {};

TEST_F(ShotDialogInput, OrderAndCurrentShotNullsAsZero) {
  MakeBoth();
  station::Tkxdm& dm = Start();
  // RegelungStrom, RegelungSpannung and RegelungSpannungEinheit are left out on purpose: they stay
  // null and must be read as 0 below.
  AddOrder(dm, "47", "A",
           {{"MaximaleImpulsdauer", rtl::Variant(10.0)},
            {"MinWiderstand", rtl::Variant(1.5)},
            {"MaxWiderstand", rtl::Variant(2.5)},
            {"RegelungKondensator", rtl::Variant(1)},
            {"Widerstanderfassen", rtl::Variant(1)},
            {"RegelungZeit", rtl::Variant(1)},
            {"RegelungZeitEinheit", rtl::Variant(1000)},
            {"RegelungStromEinheit", rtl::Variant(1000)},
            {"RegelungZeitEinheitT", rtl::Variant("ms")},
            {"RegelungStromEinheitT", rtl::Variant("A")},
            {"RegelungSpannungEinheitT", rtl::Variant("V")}});
  AddShot(dm, 1, 1.0, 1, 1);
  // The second shot is appended field by field because it needs a stimulus. Auftragsnr and
  // AuftragSuffix tie it to order 47 A, and after Post it is the current record, the one
  // MeasuringOrderOf reads.
  dm.Messwerte.Append();
  dm.Messwerte.FieldByName("Auftragsnr").SetAsString("47");
  dm.Messwerte.FieldByName("AuftragSuffix").SetAsString("A");
  dm.Messwerte.FieldByName("Messwertnr").SetAsInteger(2);
  dm.Messwerte.FieldByName("Zuendstrom").SetAsFloat(1.0);
  dm.Messwerte.FieldByName("Zuendspannung").SetAsFloat(5.0);
  dm.Messwerte.FieldByName("Impulsdauer").SetAsFloat(1.25);
  dm.Messwerte.Post();
  // A program setting on the data module, not a field of the order; it has to arrive in the result
  // unchanged.
  dm.StromSteuerung_Bei_ZeitParameter = false;

  const station::device::MeasuringOrder o = station::MeasuringOrderOf(dm);
  // Exact comparison works for these doubles: values such as 1.25 and 2.5 have an exact binary
  // form, and they are passed on without arithmetic.
  EXPECT_EQ(o.Zuendstrom, 1.0);
  EXPECT_EQ(o.Zuendspannung, 5.0);
  EXPECT_EQ(o.Impulsdauer, 1.25);
  EXPECT_EQ(o.MaxImpulsdauer, 10.0);
  EXPECT_EQ(o.MinWiderstand, 1.5);
  EXPECT_EQ(o.MaxWiderstand, 2.5);
  EXPECT_TRUE(o.Kondensator);
  EXPECT_EQ(o.Widerstanderfassen, 1);
  EXPECT_EQ(o.RegelungZeit, 1);
  EXPECT_EQ(o.RegelungStrom, 0);     // null
  EXPECT_EQ(o.RegelungSpannung, 0);  // null
  EXPECT_EQ(o.RegelungZeitEinheit, 1000);
  EXPECT_EQ(o.RegelungStromEinheit, 1000);
  EXPECT_EQ(o.RegelungSpannungEinheit, 0);  // null
  EXPECT_FALSE(o.StromSteuerung_Bei_ZeitParameter);

  // The first shot has no stimulus fields: 0.
  dm.Messwerte.First();
  // Moving the cursor is enough to change the stimulus: the order stays the same, but shot 1 has
  // null in those fields.
  const station::device::MeasuringOrder first = station::MeasuringOrderOf(dm);
  EXPECT_EQ(first.Zuendstrom, 0.0);
  EXPECT_EQ(first.Impulsdauer, 0.0);

  const station::MeasuringUnits units = station::MeasuringUnitsOf(dm);
  EXPECT_EQ(units.RegelungStromEinheitT, "A");
  EXPECT_EQ(units.RegelungSpannungEinheitT, "V");
  EXPECT_EQ(units.RegelungZeitEinheitT, "ms");

  // Both outcomes are run, because the bool is stored as a number, 1 or 0, while the three
  // measured values must not depend on it.
  for (const bool fired : {true, false}) {
    const station::ShotResult r = station::ShotResultOf({2.013, 0.34, 1.5, fired});
    EXPECT_EQ(r.Gezuendet, fired ? 1 : 0);
    // 2.013 has no exact binary form, but the same literal gives the same double, so equality
    // holds as long as the value is only copied.
    EXPECT_EQ(r.Zuenderwiderstand, 2.013);
    EXPECT_EQ(r.Zuendverzoegerung, 0.34);
    EXPECT_EQ(r.Zuenderwiderstandnachher, 1.5);
  }
}

}  // namespace
