// A new order takes its defaults from the settings file: the shipped
// defaults on a fresh file (which gains every key), the operator's values
// where set, cut to the field's width, and a number that does not parse
// keeps its default.
#include <gtest/gtest.h>

#include <string>

#include "app/core/order_defaults.h"
#include "app/core/station_fixture.h"
#include "kxlib/settings/settings.h"

namespace {

class OrderDefaults : public apptest::StationTest {
 protected:
  // The defaults are read from the settings during this call, so a test that wants other values
  // has to write them beforehand. The returned order is still in insert mode and is not posted.
  ds::TDataSet& Filled() {
    MakeBoth();
    station::Tkxdm& m = Start();
    m.Auftraege.Append();
    station::NeuerAuftragVorbelegen(m.Auftraege);
    return m.Auftraege;
  }
};

TEST_F(OrderDefaults, FreshSettingsGiveTheShippedDefaultsAndGainTheirKeys) {
  ds::TDataSet& a = Filled();
  // The expectations come from the same table that lists the defaults, so a new entry is checked
  // without a change here.
  for (const station::NeuerAuftragDefault& d : station::kNeuerAuftragDefaults) {
    const ds::TField& f = a.FieldByName(d.Field);
    // The kind decides which member holds the expected value: Text for strings, Number for both
    // numeric kinds.
    switch (d.Kind) {
      case station::DefaultKind::Text: EXPECT_EQ(f.AsString(), d.Text) << d.Key; break;
      case station::DefaultKind::Integer: EXPECT_EQ(f.AsInteger(), static_cast<int>(d.Number)) << d.Key; break;
      case station::DefaultKind::Float: EXPECT_DOUBLE_EQ(f.AsFloat(), d.Number) << d.Key; break;
    }
  }
  // In the field the umlaut is the single byte FC, while the settings file checked below holds it
  // as UTF-8, the two bytes C3 BC.
  EXPECT_EQ(a.FieldByName("RegelungText").AsString(), "Z\xFCndspannung (V)");
  EXPECT_EQ(a.FieldByName("RegelungSpannung").AsInteger(), 1);
  const std::string ini = ReadBytes(kx::State().Path.DORUZEIniFilename);
  for (const char* key : {"Defaultwert_Suffix=1", "Defaultwert_AnzahlPrueflinge=20", "Defaultwert_RegelungText=Z\xC3\xBC"
                          "ndspannung (V)"})
    EXPECT_NE(ini.find(key), std::string::npos) << key;
}

TEST_F(OrderDefaults, OperatorValuesAreCutToTheFieldAndBadNumbersKeepTheDefault) {
  kx::openKXSIni();
  // Five characters more than the field holds; 40 of them are left. The suffix below is cut from
  // seven characters to five in the same way.
  const std::string longNr(45, 'N');
  ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Defaultwert_Auftragsnr", longNr));
  ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Defaultwert_Suffix", "ABCDEFG"));
  ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Defaultwert_Methode", "Logit"));
  // Neither this word nor "viele" parses as a number, so the shipped 10 and 20 stay.
  ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Defaultwert_MaximaleImpulsdauer", "zehn"));
  ASSERT_TRUE(kx::WriteKXSIniSTring("SYSTEMPARAMETER", "Defaultwert_AnzahlPrueflinge", "viele"));
  ds::TDataSet& a = Filled();
  EXPECT_EQ(a.FieldByName("Auftragsnr").AsString(), std::string(40, 'N'));
  EXPECT_EQ(a.FieldByName("AuftragSuffix").AsString(), "ABCDE");
  EXPECT_EQ(a.FieldByName("Methode").AsString(), "Logit");
  EXPECT_DOUBLE_EQ(a.FieldByName("MaximaleImpulsdauer").AsFloat(), 10);
  EXPECT_EQ(a.FieldByName("AnzahlPrueflinge").AsInteger(), 20);
}

}  // namespace
