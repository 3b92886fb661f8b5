// A detail TUlvoDataset following a master through its master link: the
// detail shows exactly the records of the master's key (no prefix matches,
// quotes and filter syntax in key values taken literally, null keys), new
// detail records take the master's keys, pending detail edits are posted
// before the master moves, the link's error cases, and a seeded random
// sequence of master moves and changes after which the detail's list must
// equal a fresh rebuild and a plain model.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dataset/data_link.h"
#include "db/access/dataset_fixture.h"
#include "db/storage/table/data_manager.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

using TText = std::optional<std::string>;  // a String value, nullopt for null
using TKey = std::pair<TText, TText>;      // Auftragsnr, AuftragSuffix

TCell Cell(const TText& text) { return text ? Str(*text) : Null(); }

TText Read(ds::TField& field) { return field.IsNull() ? TText() : TText(field.AsString()); }

std::string Show(const TText& text) { return text ? "'" + *text + "'" : "null"; }
std::string Show(const TKey& key) { return Show(key.first) + "/" + Show(key.second); }

TKey KeyOf(TUlvoDataset& ds) { return {Read(ds.FieldByName("Auftragsnr")), Read(ds.FieldByName("AuftragSuffix"))}; }

std::int32_t IdAt(TUlvoDataset& ds, std::int32_t recNo) {
  std::int32_t id = 0;
  TUlvoDataManager& dm = *ds.DataManager();
  std::memcpy(&id, dm.GetRecordBuffer(recNo) + dm.Geometry().RecordDataSize, 4);
  return id;
}

// Walks the master to the first record with that key.
void GotoKey(TUlvoDataset& master, const TKey& key) {
  for (master.First(); !master.Eof(); master.Next()) {
    if (KeyOf(master) == key) return;
  }
  FAIL() << "no master record " << Show(key);
}

class MasterDetail : public DatasetTest {
 protected:
  // The sources go first: their links detach without events.
  void TearDown() override {
    sources_.clear();
    DatasetTest::TearDown();
  }

  // "Auftraege" (Auftragsnr, AuftragSuffix) and "Messwerte" (the same key,
  // Messwertnr, Wert) with "ByOrder" on the key and Messwertnr, and indexes
  // that cannot serve the link: "ByNr" (Messwertnr), "ByAuftrag" (Auftragsnr only).
  void MakeTables() {
    CreateTable("Auftraege", {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10)},
                {Idx("ByKey", "Auftragsnr;AuftragSuffix")});
    CreateTable("Messwerte",
                {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10), Fld("Messwertnr", ftInteger),
                 Fld("Wert", ftFloat)},
                {Idx("ByOrder", "Auftragsnr;AuftragSuffix;Messwertnr"), Idx("ByNr", "Messwertnr"),
                 Idx("ByAuftrag", "Auftragsnr")});
  }

  void AddOrders(const std::vector<TKey>& keys) {
    std::vector<TRow> rows;
    for (const TKey& k : keys) rows.push_back({Cell(k.first), Cell(k.second)});
    AppendRows("Auftraege", rows);
  }

  // Appends shots 1..count of an order (in descending order, so the index
  // order is not the physical one) and notes them in the model.
  void AddShots(const TKey& key, int count) {
    std::vector<TRow> rows;
    for (int n = count; n >= 1; --n) rows.push_back({Cell(key.first), Cell(key.second), I32(n), F64(n * 0.5)});
    const std::vector<std::int32_t> ids = AppendRows("Messwerte", rows);
    for (std::size_t i = 0; i < ids.size(); ++i) shots_[ids[i]] = {key, count - static_cast<int>(i)};
  }

  ds::TDataSource& Source(TUlvoDataset& master) {
    sources_.push_back(std::make_unique<ds::TDataSource>());
    sources_.back()->SetDataSet(&master);
    return *sources_.back();
  }

  TUlvoDataset& OpenMaster() {
    TUlvoDataset& master = Dataset("Auftraege");
    master.SetIndexName("ByKey");
    master.Open();
    return master;
  }

  // A detail on "Messwerte" following source on both key fields.
  TUlvoDataset& OpenDetail(ds::TDataSource& source, const std::string& index = "ByOrder") {
    TUlvoDataset& detail = Dataset("Messwerte");
    detail.SetIndexName(index);
    detail.SetMasterFields("Auftragsnr;AuftragSuffix");
    detail.SetMasterSource(&source);
    detail.Open();
    return detail;
  }

  // The detail's records as "key #Messwertnr", walked in its order.
  static std::vector<std::string> Rows(TUlvoDataset& detail) {
    std::vector<std::string> rows;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      rows.push_back(Show(KeyOf(detail)) + " #" + detail.FieldByName("Messwertnr").AsString());
    }
    return rows;
  }

  // The model's shots of one key in Messwertnr order, as Rows shows them.
  std::vector<std::string> Expected(const TKey& key) const {
    std::vector<std::pair<int, std::string>> found;
    for (const auto& [id, shot] : shots_) {
      if (shot.first == key) found.emplace_back(shot.second, Show(key) + " #" + std::to_string(shot.second));
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> rows;
    for (auto& f : found) rows.push_back(std::move(f.second));
    return rows;
  }

  std::map<std::int32_t, std::pair<TKey, int>> shots_;  // the model: id -> key, Messwertnr
  std::vector<std::unique_ptr<ds::TDataSource>> sources_;  // made by Source
};

const TKey k47A{"47", "A"};
const TKey k4711A{"4711", "A"};
const TKey k47Null{"47", std::nullopt};
const TKey kNullA{std::nullopt, "A"};
const TKey kOBrien{"O'Brien", "1"};
const TKey kInjection{"x') or ([Auftragsnr] <> 'y", "1"};

// Every master record: the detail shows its shots and nobody else's, the
// range text as the filter language reads it.
TEST_F(MasterDetail, RangeSelectsOnlyTheMasterKey) {
  MakeTables();
  AddOrders({k4711A, kInjection, k47A, kNullA, kOBrien, k47Null});
  const std::map<TKey, std::string> texts = {
      {k47A, "([Auftragsnr] = '47') and ([AuftragSuffix] = 'A')"},
      {k4711A, "([Auftragsnr] = '4711') and ([AuftragSuffix] = 'A')"},
      {k47Null, "([Auftragsnr] = '47') and ([AuftragSuffix] IS NULL)"},
      {kNullA, "([Auftragsnr] IS NULL ) and ([AuftragSuffix] = 'A')"},
      {kOBrien, "([Auftragsnr] = 'O''Brien') and ([AuftragSuffix] = '1')"},
      {kInjection, "([Auftragsnr] = 'x'') or ([Auftragsnr] <> ''y') and ([AuftragSuffix] = '1')"},
      {{std::nullopt, "B"}, "([Auftragsnr] IS NULL ) and ([AuftragSuffix] = 'B')"},
  };
  int count = 1;
  for (const TKey& k : {k47A, k4711A, k47Null, kNullA, kOBrien, kInjection, TKey{"4711", "B"}, TKey{"y", "1"}}) {
    AddShots(k, count++);
  }
  AddShots({std::nullopt, "B"}, 2);
  TUlvoDataset& master = OpenMaster();
  // An empty key written through a dataset is stored as null.
  master.Append();
  master.FieldByName("Auftragsnr").SetAsString("");
  master.FieldByName("AuftragSuffix").SetAsString("B");
  master.Post();
  TUlvoDataset& detail = OpenDetail(Source(master));
  ASSERT_TRUE(detail.IsMasterLinkActive());

  int visited = 0;
  for (master.First(); !master.Eof(); master.Next()) {
    const TKey key = KeyOf(master);
    SCOPED_TRACE("master " + Show(key));
    ++visited;
    EXPECT_EQ(detail.RangeParser().Text(), texts.at(key));
    const std::vector<std::string> want = Expected(key);
    EXPECT_EQ(Rows(detail), want);
    EXPECT_EQ(detail.RecordCount(), static_cast<int>(want.size()));
  }
  EXPECT_EQ(visited, 7);
}

// The detail's index decides how its range is found (the key range of a
// plain ascending index, the condition over the table otherwise); the rows
// are the master key's exactly either way.
TEST_F(MasterDetail, RangeOnEveryIndexShape) {
  CreateTable("Auftraege", {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10)},
              {Idx("ByKey", "Auftragsnr;AuftragSuffix")});
  CreateTable("Messwerte",
              {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10), Fld("Messwertnr", ftInteger),
               Fld("Wert", ftFloat)},
              {Idx("Plain", "Auftragsnr;AuftragSuffix"), Idx("CaseIns", "Auftragsnr;AuftragSuffix", 0, "", "Auftragsnr"),
               Idx("AllCaseIns", "Auftragsnr;AuftragSuffix", ixCaseInsensitive),
               Idx("SuffixDesc", "Auftragsnr;AuftragSuffix", 0, "AuftragSuffix"),
               Idx("Descending", "Auftragsnr;AuftragSuffix", ixDescending)});
  const std::vector<TKey> keys = {{"ab", "1"}, {"AB", "1"}, {"Ab", "2"}, {"ab", "2"}, {"ab", std::nullopt},
                                  {"ab*", "1"}, {std::nullopt, "1"}, {"ab", "10"}};
  AddOrders(keys);
  int count = 1;
  for (const TKey& k : keys) AddShots(k, count++);
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  for (const char* index : {"Plain", "CaseIns", "AllCaseIns", "SuffixDesc", "Descending"}) {
    TUlvoDataset& detail = OpenDetail(source, index);
    ASSERT_TRUE(detail.IsMasterLinkActive()) << index;
    for (master.First(); !master.Eof(); master.Next()) {
      const TKey key = KeyOf(master);
      EXPECT_EQ(sorted(Rows(detail)), sorted(Expected(key))) << index << " " << Show(key);
    }
    detail.Close();
  }
}

TEST_F(MasterDetail, NewDetailRecordTakesTheMasterKeysBeforeOnNewRecord) {
  MakeTables();
  AddOrders({k47A, k47Null, kOBrien});
  AddShots(k47A, 2);
  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  TUlvoDataset& detail = OpenDetail(source);
  TKey seen;
  detail.OnNewRecord = [&](ds::TDataSet&) { seen = KeyOf(detail); };

  for (const TKey& key : {kOBrien, k47Null, k47A}) {
    SCOPED_TRACE("master " + Show(key));
    GotoKey(master, key);
    seen = {"unset", "unset"};
    detail.Append();
    EXPECT_EQ(seen, key);
    detail.FieldByName("Messwertnr").SetAsInteger(9);
    detail.Post();
    EXPECT_EQ(KeyOf(detail), key);
    EXPECT_EQ(detail.FieldByName("Messwertnr").AsInteger(), 9) << "the new record is current";
    EXPECT_EQ(Rows(detail).back(), Show(key) + " #9");
  }
  // Without a master nothing is copied.
  detail.SetMasterSource(nullptr);
  detail.Insert();
  EXPECT_EQ(seen, TKey());
  detail.Cancel();
}

// A LargeInt detail key takes the master value as a 64-bit integer, from an
// Integer or a LargeInt master field; a null master value stays null.
TEST_F(MasterDetail, LargeIntDetailKey) {
  constexpr std::int64_t kBig = (std::int64_t{1} << 40) + 3;
  CreateTable("Kopf", {Fld("Nr", ftInteger), Fld("Big", ftLargeint)}, {Idx("ByNr", "Nr")});
  CreateTable("Pos", {Fld("Nr", ftLargeint), Fld("Pos", ftInteger)}, {Idx("ByNrPos", "Nr;Pos")});
  AppendRows("Kopf", {{I32(47), I64(kBig)}, {I32(4711), Null()}});
  AppendRows("Pos", {{I64(47), I32(1)}, {I64(4711), I32(1)}, {I64(kBig), I32(1)}, {I64(kBig), I32(2)},
                     {I64(kBig + 1), I32(1)}, {I64(3), I32(1)}, {Null(), I32(1)}});
  struct TCase {
    std::string masterField;
    int masterRecNo;
    std::string range;
    std::vector<std::string> keys;  // Nr of the visible records, "null" for null
  };
  const std::vector<TCase> cases = {
      {"Nr", 1, "([Nr] = 47)", {"47"}},
      {"Nr", 2, "([Nr] = 4711)", {"4711"}},
      {"Big", 1, "([Nr] = " + std::to_string(kBig) + ")", {std::to_string(kBig), std::to_string(kBig)}},
      {"Big", 2, "([Nr] IS NULL )", {"null"}},
  };
  TUlvoDataset& master = Open("Kopf");
  ds::TDataSource& source = Source(master);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.masterField + " of master record " + std::to_string(c.masterRecNo));
    TUlvoDataset& detail = Dataset("Pos");
    detail.SetIndexName("ByNrPos");
    detail.SetMasterFields(c.masterField);
    detail.SetMasterSource(&source);
    detail.Open();
    master.RecNo(c.masterRecNo);
    EXPECT_EQ(detail.RangeParser().Text(), c.range);
    std::vector<std::string> keys;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      ds::TField& nr = detail.FieldByName("Nr");
      keys.push_back(nr.IsNull() ? "null" : std::to_string(nr.AsLargeInt()));
    }
    EXPECT_EQ(keys, c.keys);
    detail.Append();
    ds::TField& nr = detail.FieldByName("Nr");
    EXPECT_EQ(nr.IsNull() ? "null" : std::to_string(nr.AsLargeInt()), c.keys.front());
    detail.Cancel();
    detail.Close();
  }
}

// Float master values select exactly the equal double, whatever the
// decimal separator: no exponent form, no digits lost.
TEST_F(MasterDetail, FloatMasterKey) {
  const std::vector<double> values = {1E-5, 0.1 + 0.2, 1E20, -2.5E-7, 123456.789, 5.0};
  CreateTable("FM", {Fld("Wert", ftFloat)}, {Idx("ByWert", "Wert")});
  CreateTable("FD", {Fld("Wert", ftFloat), Fld("Nr", ftInteger)}, {Idx("ByWert", "Wert;Nr")});
  std::vector<TRow> masters, details;
  for (const double v : values) {
    masters.push_back({F64(v)});
    details.push_back({F64(v), I32(1)});
    details.push_back({F64(std::nextafter(v, 1E300)), I32(2)});
    details.push_back({F64(std::nextafter(v, -1E300)), I32(3)});
  }
  AppendRows("FM", masters);
  AppendRows("FD", details);
  TUlvoDataset& master = Open("FM");
  ds::TDataSource& source = Source(master);
  TUlvoDataset& detail = Dataset("FD");
  detail.SetIndexName("ByWert");
  detail.SetMasterFields("Wert");
  detail.SetMasterSource(&source);
  detail.Open();
  for (const char separator : {',', '.'}) {
    rtl::GlobalFormatSettings().DecimalSeparator = separator;
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(std::string("separator ") + separator + ", value " + std::to_string(i));
      master.RecNo(static_cast<int>(i) + 1);
      ASSERT_EQ(detail.RecordCount(), 1) << detail.RangeParser().Text();
      detail.First();
      EXPECT_EQ(detail.FieldByName("Wert").AsFloat(), values[i]);
      EXPECT_EQ(detail.FieldByName("Nr").AsInteger(), 1);
      const std::string& range = detail.RangeParser().Text();
      EXPECT_EQ(range.find_first_of("eE", range.find('=')), std::string::npos) << range;
    }
    master.RecNo(1);
    EXPECT_EQ(detail.RangeParser().Text(), std::string("([Wert] = 0") + separator + "00001)");
  }
}

// Keys of other types, each master value against a close one: numbers
// unquoted, dates and times quoted in the program's text form, Booleans as
// their text.
TEST_F(MasterDetail, OtherKeyTypes) {
  const rtl::TDateTime when = rtl::EncodeDateTime(2026, 12, 17, 10, 30, 15, 0);
  struct TCase {
    TFieldType type;
    TCell value, other;
  };
  const std::vector<TCase> cases = {
      {ftInteger, I32(47), I32(4711)},
      {ftSmallint, I16(-5), I16(5)},
      {ftCurrency, F64(0.1 + 0.2), F64(0.3)},
      {ftBoolean, Bool(true), Bool(false)},
      {ftDate, Date(rtl::EncodeDate(2026, 12, 17)), Date(rtl::EncodeDate(2026, 12, 18))},
      {ftDateTime, DateTime(when), DateTime(when + 1.0 / 86400)},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE("type " + std::to_string(c.type));
    const std::string m = "KM" + std::to_string(i), d = "KD" + std::to_string(i);
    CreateTable(m, {Fld("K", c.type)});
    CreateTable(d, {Fld("K", c.type), Fld("Nr", ftInteger)}, {Idx("ByK", "K;Nr")});
    AppendRows(m, {{c.value}, {c.other}});
    AppendRows(d, {{c.other, I32(2)}, {c.value, I32(1)}, {c.other, I32(4)}, {c.value, I32(3)}});
    TUlvoDataset& master = Open(m);
    TUlvoDataset& detail = Dataset(d);
    detail.SetIndexName("ByK");
    detail.SetMasterFields("K");
    detail.SetMasterSource(&Source(master));
    detail.Open();
    for (const auto& [recNo, want] : {std::pair{1, "1 3"}, std::pair{2, "2 4"}}) {
      master.RecNo(recNo);
      std::string nrs;
      for (detail.First(); !detail.Eof(); detail.Next()) {
        EXPECT_EQ(detail.FieldByName("K").AsString(), master.FieldByName("K").AsString());
        nrs += (nrs.empty() ? "" : " ") + detail.FieldByName("Nr").AsString();
      }
      EXPECT_EQ(nrs, want) << detail.RangeParser().Text();
    }
  }
}

TEST_F(MasterDetail, CycleIsRefusedAndTheSourceKept) {
  MakeTables();
  TUlvoDataset& orders = OpenMaster();
  ds::TDataSource& ordersSource = Source(orders);
  TUlvoDataset& a = OpenDetail(ordersSource);
  ds::TDataSource& aSource = Source(a);
  TUlvoDataset& b = OpenDetail(aSource);
  ds::TDataSource& bSource = Source(b);
  const std::string invalid = "TUlvoDataSet.SetDataSource - Invalid DataSource";
  struct TCase {
    TUlvoDataset* dataset;
    ds::TDataSource* value;
    ds::TDataSource* kept;
  };
  const std::vector<TCase> cases = {
      {&a, &aSource, &ordersSource},  // itself
      {&a, &bSource, &ordersSource},  // its own detail
      {&orders, &bSource, nullptr},   // two steps round
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Raised([&] { c.dataset->SetMasterSource(c.value); }), invalid);
    EXPECT_EQ(c.dataset->GetMasterSource(), c.kept);
  }
  // A source that leads nowhere back is taken.
  b.SetMasterSource(&ordersSource);
  EXPECT_EQ(b.GetMasterSource(), &ordersSource);
}

// A master field name the master lacks: the framework's error, no master
// fields, the detail shows every record; a good name restricts again.
TEST_F(MasterDetail, MissingMasterFieldLeavesTheDetailUnrestricted) {
  MakeTables();
  AddOrders({k47A});
  AddShots(k47A, 2);
  AddShots(k4711A, 3);
  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  TUlvoDataset& detail = OpenDetail(source);
  ASSERT_EQ(detail.RecordCount(), 2);

  EXPECT_EQ(Raised([&] { detail.SetMasterFields("Auftragsnr;Nope"); }), "Feld 'Nope' nicht gefunden");
  EXPECT_TRUE(detail.MasterLink().Fields().empty());
  EXPECT_FALSE(detail.IsMasterLinkActive());
  EXPECT_EQ(detail.RecordCount(), 5);

  // Named before the link becomes active: raised when it does.
  TUlvoDataset& other = Dataset("Messwerte");
  other.SetIndexName("ByOrder");
  other.SetMasterFields("Nope");
  other.Open();
  EXPECT_EQ(Raised([&] { other.SetMasterSource(&source); }), "Feld 'Nope' nicht gefunden");
  EXPECT_EQ(other.RecordCount(), 5);

  detail.SetMasterFields("Auftragsnr;AuftragSuffix");
  EXPECT_EQ(detail.RecordCount(), 2);
}

// A pending detail change is posted with the keys of the master it was
// made under before the master moves on.
TEST_F(MasterDetail, PendingDetailEditIsPostedBeforeTheMasterMoves) {
  MakeTables();
  AddOrders({k47A, k4711A});
  AddShots(k47A, 2);
  AddShots(k4711A, 1);
  TUlvoDataset& master = OpenMaster();
  TUlvoDataset& detail = OpenDetail(Source(master));
  GotoKey(master, k47A);

  detail.First();
  detail.Edit();
  detail.FieldByName("Wert").SetAsFloat(7.25);
  master.Next();
  EXPECT_EQ(detail.State(), ds::dsBrowse);
  EXPECT_EQ(Rows(detail), Expected(k4711A));

  detail.Append();
  detail.FieldByName("Messwertnr").SetAsInteger(2);
  master.Prior();
  EXPECT_EQ(detail.State(), ds::dsBrowse);
  EXPECT_EQ(Rows(detail), Expected(k47A));
  detail.First();
  EXPECT_EQ(detail.FieldByName("Wert").AsFloat(), 7.25);
  master.Next();
  EXPECT_EQ(Rows(detail), (std::vector<std::string>{Show(k4711A) + " #1", Show(k4711A) + " #2"}));

  // A move without the master's own browse check (RecNo) keeps the edit too.
  detail.First();
  detail.Edit();
  detail.FieldByName("Wert").SetAsFloat(9.5);
  master.RecNo(1);
  EXPECT_EQ(detail.State(), ds::dsBrowse);
  EXPECT_EQ(Rows(detail), Expected(k47A));
  master.RecNo(2);
  detail.First();
  EXPECT_EQ(detail.FieldByName("Wert").AsFloat(), 9.5);
}

// The detail follows a master field being edited, and an inactive or
// missing master ends the restriction.
TEST_F(MasterDetail, FollowsMasterEditsAndEndsWithTheMaster) {
  MakeTables();
  AddOrders({k47A});
  AddShots(k47A, 2);
  AddShots(k4711A, 3);
  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  TUlvoDataset& detail = OpenDetail(source);
  ASSERT_EQ(Rows(detail), Expected(k47A));

  master.Edit();
  master.FieldByName("Auftragsnr").SetAsString("4711");
  EXPECT_EQ(Rows(detail), Expected(k4711A));
  master.Cancel();
  EXPECT_EQ(Rows(detail), Expected(k47A));

  master.Close();
  EXPECT_FALSE(detail.IsMasterLinkActive());
  EXPECT_EQ(detail.RecordCount(), 5);
  master.Open();
  EXPECT_EQ(Rows(detail), Expected(k47A));

  detail.SetMasterSource(nullptr);
  EXPECT_EQ(detail.RecordCount(), 5);
  detail.SetMasterSource(&source);
  EXPECT_EQ(Rows(detail), Expected(k47A));
}

// Switching the detail's index: the range applies while the index's
// leading fields can take the master fields.
TEST_F(MasterDetail, IndexChangeOnAnActiveDetail) {
  MakeTables();
  AddOrders({k47A});
  AddShots(k47A, 2);
  AddShots(k4711A, 3);
  TUlvoDataset& master = OpenMaster();
  TUlvoDataset& detail = OpenDetail(Source(master), "ByNr");
  struct TCase {
    std::string index;
    bool restricted;
  };
  const std::vector<TCase> cases = {
      {"ByNr", false},       // Integer against a String master field
      {"ByAuftrag", false},  // one field for two master fields
      {"ByOrder", true},
      {"ByNr", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.index);
    detail.OpenIndex(c.index);
    EXPECT_EQ(detail.IsMasterLinkActive(), c.restricted);
    EXPECT_EQ(detail.RecordCount(), c.restricted ? 2 : 5);
    // Moving the master on an unusable index changes nothing and raises nothing.
    master.First();
    EXPECT_EQ(detail.RecordCount(), c.restricted ? 2 : 5);
  }
}

// A detail index on the link key alone holds equal keys: a post keeps them
// in id order, the order a rebuild (a reopen) gives, so a reopen never
// reorders the shots of an order.
TEST_F(MasterDetail, EqualKeysStayInIdOrderAsARebuildGivesThem) {
  CreateTable("Auftraege", {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10)},
              {Idx("ByKey", "Auftragsnr;AuftragSuffix")});
  CreateTable("Messwerte",
              {Fld("Auftragsnr", ftString, 40), Fld("AuftragSuffix", ftString, 10), Fld("Messwertnr", ftInteger)},
              {Idx("ByLink", "Auftragsnr;AuftragSuffix")});
  AddOrders({k47A, k4711A});
  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  GotoKey(master, k47A);
  TUlvoDataset& detail = OpenDetail(source, "ByLink");
  TUlvoDataset& ref = OpenDetail(source, "ByLink");
  const auto numbers = [](TUlvoDataset& ds) {
    std::vector<int> out;
    for (const std::int32_t recNo : ds.VisibleRecords()) out.push_back(IdAt(ds, recNo));
    return out;
  };
  const auto append = [&](int nr) {
    detail.Append();
    detail.FieldByName("Messwertnr").SetAsInteger(nr);
    detail.Post();
  };
  const auto check = [&](const char* where) {
    detail.RecordCount();
    ref.RebuildRecordList();
    const std::vector<int> got = numbers(detail);
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << where;
    EXPECT_EQ(got, numbers(ref)) << where;
  };
  for (int nr = 1; nr <= 4; ++nr) append(nr);
  check("appended");
  ASSERT_TRUE(detail.Locate("Messwertnr", {rtl::Variant(2)}, {}));
  detail.Delete();  // moves the last record into the freed number
  check("deleted");
  append(5);
  check("appended after the delete");
  ASSERT_TRUE(detail.Locate("Messwertnr", {rtl::Variant(3)}, {}));
  detail.Edit();
  detail.FieldByName("Messwertnr").SetAsInteger(30);
  detail.Post();
  check("edited");
}

// Random master moves and changes through the detail and through another
// dataset: after every step the detail's list equals a fresh rebuild and
// the model's records of the master's key, in Messwertnr order.
TEST_F(MasterDetail, VisibleListMatchesRebuild) {
  const std::uint32_t seed = AccessSeed();
  SCOPED_TRACE("ACCESS_SEED=" + std::to_string(seed));
  std::mt19937 rng(seed);
  const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
  MakeTables();
  const std::vector<TKey> orders = {k47A, k4711A, k47Null, kOBrien};
  AddOrders(orders);
  std::vector<TKey> keys = orders;
  keys.push_back({"4711", "B"});  // shots of no order
  for (const TKey& k : keys) AddShots(k, 1 + pick(3));

  TUlvoDataset& master = OpenMaster();
  ds::TDataSource& source = Source(master);
  TUlvoDataset& detail = OpenDetail(source);
  TUlvoDataset& ref = OpenDetail(source);
  TUlvoDataset& other = Open("Messwerte");

  const auto nextId = [&] { return detail.DataManager()->TableHeader().LastAutoInc + 1; };
  // First fetches the window again: another dataset's post can make a
  // record visible in a detail whose window is empty.
  const auto gotoRandom = [&] {
    detail.First();
    detail.MoveBy(pick(std::max(detail.RecordCount(), 1)));
  };
  for (int step = 0; step < 2000; ++step) {
    const int kind = pick(10);
    const std::string where = "step " + std::to_string(step) + " kind " + std::to_string(kind);
    switch (kind) {
      case 0:
        master.RecNo(1 + pick(master.RecordCount()));
        break;
      case 1:
        master.Next();
        if (master.Eof()) master.First();
        break;
      case 2: {
        const std::int32_t id = nextId();
        const int nr = pick(6);
        detail.Append();
        detail.FieldByName("Messwertnr").SetAsInteger(nr);
        detail.Post();
        shots_[id] = {KeyOf(master), nr};
        break;
      }
      case 3:
      case 4:
        if (detail.RecordCount() == 0) break;
        gotoRandom();
        {
          const std::int32_t id = CurrentId(detail);
          detail.Edit();
          if (kind == 3) {
            const int nr = pick(6);
            detail.FieldByName("Messwertnr").SetAsInteger(nr);
            shots_[id].second = nr;
          } else {  // the record leaves the range (or stays, for its own key)
            const TKey& k = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
            if (k.first) {
              detail.FieldByName("Auftragsnr").SetAsString(*k.first);
            } else {
              detail.FieldByName("Auftragsnr").Clear();
            }
            shots_[id].first.first = k.first;
          }
          detail.Post();
        }
        break;
      case 5:
        if (detail.RecordCount() == 0) break;
        gotoRandom();
        shots_.erase(CurrentId(detail));
        detail.Delete();
        break;
      case 6:
        detail.Insert();
        detail.FieldByName("Messwertnr").SetAsInteger(99);
        detail.Cancel();
        break;
      case 7: {
        const TKey& k = keys[static_cast<std::size_t>(pick(static_cast<int>(keys.size())))];
        const std::int32_t id = nextId();
        const int nr = pick(6);
        other.Append();
        if (k.first) other.FieldByName("Auftragsnr").SetAsString(*k.first);
        if (k.second) other.FieldByName("AuftragSuffix").SetAsString(*k.second);
        other.FieldByName("Messwertnr").SetAsInteger(nr);
        other.Post();
        shots_[id] = {k, nr};
        break;
      }
      case 8:
        if (other.RecordCount() == 0) break;
        other.Last();
        shots_.erase(CurrentId(other));
        other.Delete();
        break;
      default: {  // an edit left pending while the master moves
        if (detail.RecordCount() == 0) break;
        gotoRandom();
        const std::int32_t id = CurrentId(detail);
        const int nr = pick(6);
        detail.Edit();
        detail.FieldByName("Messwertnr").SetAsInteger(nr);
        shots_[id].second = nr;
        if (pick(2) == 0) {
          master.Prior();
        } else {
          master.Next();
        }
        EXPECT_EQ(detail.State(), ds::dsBrowse) << where;
        break;
      }
    }
    detail.RecordCount();  // another dataset's change is seen here
    ref.RebuildRecordList();
    const TKey key = KeyOf(master);
    // (Messwertnr, id) of the visible records; equal Messwertnr in any order.
    const auto listed = [&](TUlvoDataset& ds) {
      std::vector<std::pair<int, std::int32_t>> out;
      for (const std::int32_t recNo : ds.VisibleRecords()) {
        const std::int32_t id = IdAt(ds, recNo);
        const auto it = shots_.find(id);
        out.emplace_back(it != shots_.end() ? it->second.second : -1, id);
      }
      return out;
    };
    std::vector<std::pair<int, std::int32_t>> got = listed(detail);
    ASSERT_TRUE(std::is_sorted(got.begin(), got.end(), [](auto& a, auto& b) { return a.first < b.first; }))
        << where;
    std::sort(got.begin(), got.end());
    std::vector<std::pair<int, std::int32_t>> rebuilt = listed(ref);
    std::sort(rebuilt.begin(), rebuilt.end());
    std::vector<std::pair<int, std::int32_t>> model;
    for (const auto& [id, shot] : shots_) {
      if (shot.first == key) model.emplace_back(shot.second, id);
    }
    std::sort(model.begin(), model.end());
    ASSERT_EQ(got, rebuilt) << where << ", master " << Show(key);
    ASSERT_EQ(got, model) << where << ", master " << Show(key);
  }
}

}  // namespace
}  // namespace db::testing
