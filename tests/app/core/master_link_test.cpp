// Messwerte and the five queries follow the current order: after every
// move they hold exactly that order's shots, grouped and counted as the
// evaluation needs them, with the persistent fields' types, widths and
// formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/station_fixture.h"
#include "app/core/station_layout.h"

namespace {

// One order of the fixture: key, its shots (number, stimulus, fired, level).
struct LinkShot {
  // The number also gives the shot its measured values: Filled passes 2.0 + Nr and 0.1 * Nr to
  // AddShot, so shot 3 gets the resistance 5.0 and the delay 0.3. The averages and limits expected
  // from Bewertung rest on this.
  int Nr;
  double Stimulus;
  // A value above 0 puts the shot in Zuendungen and in the count NX; 0 puts it in KeineZuendung
  // and in N0.
  int Fired;
  int Level;
};
struct LinkOrder {
  const char* Nr;
  const char* Suffix;
  std::vector<LinkShot> Shots;
};

// The keys are picked to catch a loose link: "47" is a prefix of "4711" with the same suffix, and
// "O'Brien" carries a quote that would break a filter built by plain text joining. That order also
// has no shots, which covers the empty result. Changing a shot here changes the numbers that the
// counting test expects.
const std::vector<LinkOrder>& LinkOrders() {
  static const std::vector<LinkOrder> orders = {
      {"47", "A", {{1, 1.5, 1, 1}, {2, 2.5, 1, 2}, {3, 1.5, 0, 1}, {4, 1.5, 1, 1}}},
      {"4711", "A", {{1, 7.0, 0, 3}, {2, 6.0, 1, 2}}},
      {"O'Brien", "1", {}},
  };
  return orders;
}

class MasterLink : public apptest::StationTest {
 protected:
  station::Tkxdm& Filled() {
    MakeBoth();
    station::Tkxdm& m = Start();
    for (const LinkOrder& o : LinkOrders()) {
      AddOrder(m, o.Nr, o.Suffix);
      // AddShot is given no order key, so the shots have to be added directly after the AddOrder
      // they belong to.
      for (const LinkShot& s : o.Shots) AddShot(m, s.Nr, s.Stimulus, s.Fired, s.Level, 2.0 + s.Nr, 0.1 * s.Nr);
    }
    // The start of the data module leaves MWSortiert closed, unlike the other queries, so it is
    // opened by hand before any test reads it.
    m.MWSortiert.Open();
    return m;
  }
  // The values of one field over every row of a dataset, as text.
  static std::vector<std::string> Column(ds::TDataSet& d, const char* field) {
    std::vector<std::string> values;
    // The walk starts at the first row wherever the cursor stood, and leaves it at the end. A
    // caller that wants to read a single row afterwards has to position the dataset again.
    d.First();
    while (!d.Eof()) {
      values.push_back(d.FieldByName(field).AsString());
      d.Next();
    }
    return values;
  }
};

TEST_F(MasterLink, EveryMoveShowsExactlyTheOrdersShots) {
  station::Tkxdm& m = Filled();
  // The second round adds the way back: from the last order, which has no shots, to the first,
  // which has four. Rows left over from an earlier order would show up there.
  for (int round = 0; round < 2; ++round) {
    for (const LinkOrder& o : LinkOrders()) {
      SCOPED_TRACE(std::string(o.Nr) + "/" + o.Suffix);
      ASSERT_TRUE(GotoOrder(m, o.Nr, o.Suffix));
      std::vector<std::string> all, fired, notFired, sorted;
      std::vector<std::pair<double, int>> byStimulus;
      for (const LinkShot& s : o.Shots) {
        // Entry order is the expected order. Order 47 gives 1, 2, 3, 4 for all shots, 1, 2, 4 for
        // the fired ones and 3 for the rest.
        all.push_back(std::to_string(s.Nr));
        (s.Fired > 0 ? fired : notFired).push_back(std::to_string(s.Nr));
        byStimulus.emplace_back(s.Stimulus, s.Nr);
      }
      std::stable_sort(byStimulus.begin(), byStimulus.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [stimulus, nr] : byStimulus) sorted.push_back(std::to_string(nr));
      EXPECT_EQ(Column(m.Messwerte, "Messwertnr"), all);
      EXPECT_EQ(Column(m.Zuendungen, "Messwertnr"), fired);
      EXPECT_EQ(Column(m.KeineZuendung, "Messwertnr"), notFired);
      std::vector<std::string> mw = Column(m.MWSortiert, "Messwertnr");
      EXPECT_EQ(mw.size(), sorted.size());
      // Shot numbers repeat between orders, since both 47 and 4711 have a shot 1, so each row's
      // own order key is compared as well.
      for (ds::TDataSet* d : std::initializer_list<ds::TDataSet*>{&m.Messwerte, &m.Zuendungen, &m.KeineZuendung,
                                                                   &m.MWSortiert}) {
        for (const std::string& nr : Column(*d, "Auftragsnr")) EXPECT_EQ(nr, o.Nr) << d->Name();
        for (const std::string& suffix : Column(*d, "AuftragSuffix")) EXPECT_EQ(suffix, o.Suffix) << d->Name();
      }
      // Both queries return groups, so an order without shots has no row at all, not one row with
      // zero counts.
      if (o.Shots.empty()) {
        EXPECT_TRUE(m.Bewertung.IsEmpty());
        EXPECT_TRUE(m.Regelstufen.IsEmpty());
      }
    }
  }
}

// Bewertung groups the current order's shots by stimulus. In order 47 the shots 1, 3 and 4 share
// 1.5 and shot 2 stands alone at 2.5, which makes two rows.
TEST_F(MasterLink, BewertungAndRegelstufenCountPerValueAndLevel) {
  station::Tkxdm& m = Filled();
  ASSERT_TRUE(GotoOrder(m, "47", "A"));
  ASSERT_EQ(m.Bewertung.RecordCount(), 2);
  m.Bewertung.First();
  EXPECT_DOUBLE_EQ(m.Bewertung.FieldByName("Regelparameter").AsFloat(), 1.5);
  // Of the three shots at 1.5, numbers 1 and 4 fired and number 3 did not: NX is 2, N0 is 1 and
  // Anzahl is their sum.
  EXPECT_EQ(m.Bewertung.FieldByName("NX").AsLargeInt(), 2);
  EXPECT_EQ(m.Bewertung.FieldByName("N0").AsLargeInt(), 1);
  EXPECT_EQ(m.Bewertung.FieldByName("Anzahl").AsInteger(), 3);
  EXPECT_EQ(m.Bewertung.FieldByName("NX").DataType(), ds::ftLargeint);
  // The resistances are 2.0 + Nr, so shots 1, 3 and 4 give 3, 5 and 6 and a mean of about 4.667.
  // Shot 3 counts here although it did not fire.
  EXPECT_DOUBLE_EQ(m.Bewertung.FieldByName("Xq_Widerstand").AsFloat(), (3.0 + 5.0 + 6.0) / 3);
  // The delays are 0.1 * Nr, so shot 1 supplies the minimum and shot 4 the maximum of the group.
  EXPECT_DOUBLE_EQ(m.Bewertung.FieldByName("Min_Verzoegerung").AsFloat(), 0.1);
  EXPECT_DOUBLE_EQ(m.Bewertung.FieldByName("Max_Verzoegerung").AsFloat(), 0.4);
  m.Bewertung.Next();
  EXPECT_DOUBLE_EQ(m.Bewertung.FieldByName("Regelparameter").AsFloat(), 2.5);
  EXPECT_EQ(m.Bewertung.FieldByName("Anzahl").AsInteger(), 1);

  ASSERT_TRUE(GotoOrder(m, "4711", "A"));
  ASSERT_EQ(m.Regelstufen.RecordCount(), 2);
  // Order 4711 was entered with level 3 before level 2, so level 2 in the first row shows that the
  // rows are sorted by level and not by entry.
  m.Regelstufen.First();
  EXPECT_EQ(m.Regelstufen.FieldByName("Regelstufe").AsInteger(), 2);
  EXPECT_DOUBLE_EQ(m.Regelstufen.FieldByName("Regelparameter").AsFloat(), 6.0);
  EXPECT_EQ(m.Regelstufen.FieldByName("NX").AsLargeInt(), 1);
  m.Regelstufen.Next();
  EXPECT_EQ(m.Regelstufen.FieldByName("Regelstufe").AsInteger(), 3);
  EXPECT_EQ(m.Regelstufen.FieldByName("N0").AsLargeInt(), 1);

  // Going back to the first order checks that the groups are formed anew: level 1 again holds
  // shots 1, 3 and 4.
  ASSERT_TRUE(GotoOrder(m, "47", "A"));
  m.Regelstufen.First();
  EXPECT_EQ(m.Regelstufen.FieldByName("Regelstufe").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(m.Regelstufen.FieldByName("Regelparameter").AsFloat(), 1.5);
  EXPECT_EQ(m.Regelstufen.FieldByName("Anzahl").AsInteger(), 3);
}

// Expected persistent field: name, type, display width, display format.
struct LinkFieldCase {
  const char* Name;
  ds::TFieldType Type;
  int Width;
  const char* Format;
};

TEST_F(MasterLink, PersistentFieldsHaveTheirTypesWidthsAndFormats) {
  station::Tkxdm& m = Filled();
  std::vector<LinkFieldCase> shots;
  for (const station::StationField& f : station::kShotFields) {
    const bool isFloat = f.Type == ds::ftFloat;
    // Strings are as wide as their size, date-times take 18 and everything else 10.
    const int width = f.Type == ds::ftString ? f.Size : f.Type == ds::ftDateTime ? 18 : 10;
    // Messunglfdnr is made an Integer field and binds to the AutoInc column.
    shots.push_back({f.Name, f.Type, width, isFloat ? "0.000" : ""});
  }
  const std::vector<LinkFieldCase> bewertung = {
      {"Regelparameter", ds::ftFloat, 10, ""},   {"NX", ds::ftLargeint, 10, ""},
      {"N0", ds::ftLargeint, 10, ""},            {"Anzahl", ds::ftInteger, 10, ""},
      {"Xq_Widerstand", ds::ftFloat, 10, ""},    {"Xq_Verzoegerung", ds::ftFloat, 10, ""},
      {"Min_Widerstand", ds::ftFloat, 10, ""},   {"Min_Verzoegerung", ds::ftFloat, 10, ""},
      {"Max_Widerstand", ds::ftFloat, 10, ""},   {"Max_Verzoegerung", ds::ftFloat, 10, ""}};
  const std::vector<LinkFieldCase> regelstufen = {{"Regelstufe", ds::ftInteger, 10, ""},
                                                  {"NX", ds::ftLargeint, 10, ""},
                                                  {"N0", ds::ftLargeint, 10, ""},
                                                  {"Anzahl", ds::ftInteger, 10, ""},
                                                  {"Regelparameter", ds::ftFloat, 10, ""}};
  // The three queries that return single shots share one expected list; the two grouping queries
  // have their own columns.
  const std::vector<std::pair<ds::TDataSet*, const std::vector<LinkFieldCase>*>> sets = {
      {&m.Zuendungen, &shots}, {&m.KeineZuendung, &shots}, {&m.MWSortiert, &shots},
      {&m.Bewertung, &bewertung}, {&m.Regelstufen, &regelstufen}};
  for (const auto& [dataSet, cases] : sets) {
    ASSERT_TRUE(dataSet->Active()) << dataSet->Name();
    // The loop below uses the field's position as index into the expected list, so a differing
    // count has to end the test before it reads past the vector.
    ASSERT_EQ(dataSet->Fields().Count(), static_cast<int>(cases->size())) << dataSet->Name();
    for (int i = 0; i < dataSet->Fields().Count(); ++i) {
      const ds::TField& f = dataSet->Fields()[i];
      const LinkFieldCase& c = (*cases)[static_cast<std::size_t>(i)];
      SCOPED_TRACE(dataSet->Name() + "." + c.Name);
      EXPECT_EQ(f.FieldName(), c.Name);
      EXPECT_EQ(f.DataType(), c.Type);
      EXPECT_EQ(f.DisplayWidth, c.Width);
      EXPECT_EQ(f.DisplayFormat, c.Format);
    }
  }
  // The tables: the layout's fields in order, sizes and required flags.
  ASSERT_EQ(m.Auftraege.Fields().Count(), 63);
  for (int i = 0; i < 63; ++i) {
    const station::StationField& f = station::kOrderFields[static_cast<std::size_t>(i)];
    EXPECT_EQ(m.Auftraege.Fields()[i].FieldName(), f.Name);
    EXPECT_EQ(m.Auftraege.Fields()[i].DataType(), f.Type);
    EXPECT_EQ(m.Auftraege.Fields()[i].Required, f.Required);
    if (f.Type == ds::ftString) {
      EXPECT_EQ(m.Auftraege.Fields()[i].Size(), f.Size);
    }
  }
  // Filled ends on the order without shots. The record id below can only be read from a row, so an
  // order with shots is made current first.
  ASSERT_TRUE(GotoOrder(m, "47", "A"));
  ASSERT_EQ(m.Messwerte.Fields().Count(), 16);
  // The dataset's own field list keeps Messunglfdnr in third place, although the engine lists an
  // AutoInc column last among the field definitions.
  EXPECT_EQ(m.Messwerte.FieldByName("Messunglfdnr").Index(), 2);
  EXPECT_GT(m.Messwerte.FieldByName("Messunglfdnr").AsInteger(), 0);
}

}  // namespace
