// Reading a whole table back: a database component creates its missing
// container, a table with one field of each of the engine's 19 creatable
// types gets 1,000 rows through the storage, and datasets read every value
// back through the framework's fields, GetFieldValue and BLOB streams, in
// the record-id order and in the order of a String index with duplicate
// keys; bookmarks keep finding their records after rows were deleted
// through the storage while the dataset was open.
// The test station's orders and shots: the two tables made through table
// components, shots entered through the master-detail link, and the
// station's own edits (a refused duplicate order, a cancelled insert, a
// deleted and renumbered shot, an order deleted with its shots) checked
// before and after the database is opened again.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dataset/data_link.h"
#include "db/access/dataset_fixture.h"
#include "db/access/station_tables.h"
#include "db/access/ulvo_table.h"
#include "db/storage/values/collation.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/typed_value.h"
#include "rtl/encoding.h"

namespace db::testing {
namespace {

constexpr int kRows = 1000;

std::string FieldName(const TFieldTypeInfo& type) { return std::string("F_") + type.SQLName; }

std::int32_t DeclaredSize(TFieldType type) {
  switch (type) {
    case ftString: return 20;
    case ftWideString: return 20;  // bytes: 10 characters
    case ftBytes: return 6;
    default: return 0;
  }
}

// Names with duplicates, case variants and letters whose collation order
// differs from their byte order; a few rows have none.
const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "M\xFC" "ller", "Muller", "Mueller", "muller", "\xC4" "rger", "Arger", "Zander", "zander", "\xD6" "sterreich",
      "Oster", "Stra\xDF" "e", "Strasse", "bravo", "Bravo", "alpha", "Alpha", "\xE9" "clair", "eclair",
      "Echo", "x-ray", "X ray", "10", "9", "delta"};
  return names;
}

// The stored form of the value of field `type` in row i (the AutoInc
// column is the record id and has no cell).
TCell CellOf(TFieldType type, int i) {
  switch (type) {
    case ftInteger: return i % 17 == 5 ? Null() : I32(i * 7 - 3000);
    case ftString: return i % 50 == 7 ? Null() : Str(Names()[static_cast<std::size_t>(i) % Names().size()]);
    case ftWideString: return Wide(u"W\u00FC" + rtl::cp1252ToUtf16(std::to_string(i)));
    case ftDate: return Date(40000 + i % 3000);
    case ftTime: return Time((i % 86400) / 86400.0);
    case ftDateTime: return i % 23 == 4 ? Null() : DateTime(40000.25 + i * 1.5);
    case ftCurrency: return F64(i * 1.25);
    case ftBoolean: return Bool(i % 3 == 0);
    case ftMemo: return db::testing::Blob(i % 11 == 2 ? "" : "memo " + std::to_string(i));
    case ftFmtMemo: return db::testing::Blob("{\\rtf1 " + std::to_string(i) + "}");
    case ftGraphic: {
      std::string picture("\x01\x00\x00\x01\x00\x00\x00\x00" "BM", 10);
      picture += std::string(static_cast<std::size_t>(i % 40), static_cast<char>(i));
      return db::testing::Blob(picture);
    }
    case ftBlob: {
      std::string bytes;
      for (int k = 0; k < i % 300; ++k) bytes.push_back(static_cast<char>((k * 31 + i) & 0xFF));
      return db::testing::Blob(bytes);
    }
    case ftSmallint: return I16(static_cast<std::int16_t>(i - 500));
    case ftWord: return U16(static_cast<std::uint16_t>(60000 + i));
    case ftFloat: return F64(i / 7.0);
    case ftBCD: return F64(i * 0.5);
    case ftBytes: {
      const char b[6] = {static_cast<char>(i & 0xFF), 0, static_cast<char>(i >> 8), '\xAB', 0, '\xFF'};
      return {TCell::kBytes, std::string(b, 6)};
    }
    case ftLargeint: return I64(static_cast<std::int64_t>(i) * 10'000'000'000LL);
    default: return Null();
  }
}

// The value as the record holds it: the cell in a zero-filled field of the
// stored size (a String and a WideString keep their terminating zero).
std::string StoredImage(const TCell& cell, const TFieldHeader& header) {
  std::string image(static_cast<std::size_t>(header.Size), '\0');
  std::size_t room = image.size();
  if (header.FieldType == ftString) room -= 1;
  if (header.FieldType == ftWideString) room -= 2;
  std::copy_n(cell.Bytes.begin(), std::min(room, cell.Bytes.size()), image.begin());
  return image;
}

bool IsNullCell(const TCell& cell) { return cell.Kind == TCell::kNull || cell.Bytes.empty(); }

std::string Text(const TTypedValue& v) {
  return v.Data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(v.Data),
                                                         static_cast<std::size_t>(v.Size));
}

class Scenario : public DatasetTest {
 protected:
  // Row i of the table has record id i + 1.
  void CheckRow(TUlvoDataset& ds, int i) {
    SCOPED_TRACE("row " + std::to_string(i));
    const TUlvoDataManager& dm = *ds.DataManager();
    ASSERT_EQ(ds.FieldByName("F_AUTOINC").AsInteger(), i + 1);
    TTypedValue id;
    ds.GetFieldValue(id, -1, false);
    EXPECT_EQ(AsInteger(id), i + 1);
    for (std::int32_t n = 0; n < dm.TableHeader().FieldCount; ++n) {
      const TFieldHeader& header = dm.FieldHeaders()[static_cast<std::size_t>(n)];
      SCOPED_TRACE(header.Name);
      const TCell cell = CellOf(header.FieldType, i);
      const bool isNull = IsNullCell(cell);
      TTypedValue copied, pointed;
      ds.GetFieldValue(copied, n, true);
      ds.GetFieldValue(pointed, n, false);
      EXPECT_EQ(copied.FieldType, header.FieldType);
      EXPECT_EQ(copied.IsNull, isNull);
      EXPECT_EQ(pointed.IsNull, isNull);
      if (IsBLOBFieldType(header.FieldType)) {
        ds::TField& field = ds.FieldByName(header.Name);
        // The storage keeps a picture without its 8-byte graphic header.
        const std::string stored = header.FieldType == ftGraphic ? cell.Bytes.substr(8) : cell.Bytes;
        std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(field, ds::bmRead);
        EXPECT_EQ(ds::ReadWholeStream(*s), stored);
        EXPECT_EQ(field.IsNull(), isNull);
        if (!isNull) {
          EXPECT_EQ(Text(copied), stored);
        }
        continue;
      }
      if (isNull) {
        EXPECT_TRUE(ds.FieldByName(header.Name).IsNull());
        continue;
      }
      const std::string image = StoredImage(cell, header);
      EXPECT_EQ(copied.Size, header.Size);
      EXPECT_EQ(Text(copied), image);
      EXPECT_TRUE(pointed.NotOwned);
      EXPECT_EQ(Text(pointed), image);
      if (header.FieldType == ftBCD) {
        EXPECT_EQ(ds.FindField(header.Name), nullptr) << "BCD has no field";
        continue;
      }
      ds::TField& field = ds.FieldByName(header.Name);
      std::string native(static_cast<std::size_t>(field.DataSize()), '\0');
      ASSERT_TRUE(field.GetData(native.data()));
      // Date and Time keep their 32-bit native form in 8 stored bytes.
      EXPECT_EQ(native, image.substr(0, native.size()));
      switch (header.FieldType) {
        case ftString: EXPECT_EQ(field.AsString(), cell.Bytes); break;
        case ftWideString: EXPECT_EQ(field.AsString(), "W\xFC" + std::to_string(i)); break;
        case ftInteger: EXPECT_EQ(field.AsInteger(), i * 7 - 3000); break;
        case ftSmallint: EXPECT_EQ(field.AsInteger(), i - 500); break;
        case ftWord: EXPECT_EQ(field.AsInteger(), 60000 + i); break;
        case ftLargeint: EXPECT_EQ(field.AsLargeInt(), static_cast<std::int64_t>(i) * 10'000'000'000LL); break;
        case ftBoolean: EXPECT_EQ(field.AsBoolean(), i % 3 == 0); break;
        case ftFloat: EXPECT_EQ(field.AsFloat(), i / 7.0); break;
        case ftCurrency: EXPECT_EQ(field.AsFloat(), i * 1.25); break;
        case ftDate: EXPECT_EQ(field.AsDateTime(), 40000 + i % 3000); break;
        case ftBytes: EXPECT_EQ(field.AsString(), cell.Bytes); break;
        default: break;
      }
    }
  }
};

TEST_F(Scenario, ReadBackAllTypes) {
  InitCollation("de_DE.UTF-8");
  ASSERT_FALSE(std::filesystem::exists(Path("DB.udb")));
  TUlvoDatabase& database = Database();
  ASSERT_TRUE(std::filesystem::is_regular_file(Path("DB.udb"))) << "the database created its container";

  std::vector<FieldDef> fields;
  for (const TFieldTypeInfo& type : FieldTypeTable()) fields.push_back(Fld(FieldName(type), type.Code, DeclaredSize(type.Code)));
  ASSERT_EQ(fields.size(), 19u);
  CreateTable("T", fields, {Idx("ByName", "F_STRING")});
  std::vector<TRow> rows;
  for (int i = 0; i < kRows; ++i) {
    TRow row;
    for (const TFieldTypeInfo& type : FieldTypeTable()) {
      if (type.Code != ftAutoInc) row.push_back(CellOf(type.Code, i));
    }
    rows.push_back(std::move(row));
  }
  AppendRows("T", rows);
  ASSERT_TRUE(database.Connected());

  // Record-id order: every value of every row.
  TUlvoDataset& byId = Open("T");
  ASSERT_EQ(byId.RecordCount(), kRows);
  EXPECT_EQ(byId.FieldDefs().Count(), 19);
  int i = 0;
  std::map<int, ds::TBookmark> marks;
  for (byId.First(); !byId.Eof(); byId.Next(), ++i) {
    CheckRow(byId, i);
    if (i % 10 == 3) marks[i] = byId.GetBookmark();
  }
  EXPECT_EQ(i, kRows);

  // The String index: ids in the order of a copy sorted with the engine's
  // collation, nulls first, equal names by record id.
  std::vector<std::pair<std::optional<std::string>, int>> expected;
  for (int r = 0; r < kRows; ++r) {
    const TCell cell = CellOf(ftString, r);
    expected.emplace_back(IsNullCell(cell) ? std::nullopt : std::optional<std::string>(cell.Bytes), r + 1);
  }
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
    if (a.first.has_value() != b.first.has_value()) return !a.first.has_value();
    if (a.first) {
      const int c = CollatedStrComp(*a.first, *b.first);
      if (c != 0) return c < 0;
    }
    return a.second < b.second;
  });
  TUlvoDataset& byName = Dataset("T");
  byName.SetIndexName("ByName");
  byName.Open();
  std::vector<int> walked, wanted;
  for (const auto& e : expected) wanted.push_back(e.second);
  for (byName.First(); !byName.Eof(); byName.Next()) {
    walked.push_back(byName.FieldByName("F_AUTOINC").AsInteger());
    if (walked.size() % 97 == 1) CheckRow(byName, walked.back() - 1);
  }
  EXPECT_EQ(walked, wanted);
  EXPECT_NE(wanted.front(), 1) << "the order is not the id order";

  // Rows deleted through the storage while both datasets are open: the last
  // records move into the freed slots, bookmarks still find theirs.
  std::set<int> deleted;
  for (int r = 0; r < kRows; r += 9) deleted.insert(r);
  deleted.insert(kRows - 1);
  WithTable("T", "", "DB", [&](TUlvoDataManager& m) {
    m.DisableAutoSave();
    for (int r : deleted) {
      std::int32_t recNo = -1;
      for (std::int32_t p = 0; p < m.TableHeader().RecordCount && recNo < 0; ++p) {
        std::int32_t recordId = 0;
        std::memcpy(&recordId, m.GetRecordBuffer(p) + m.Geometry().RecordDataSize, 4);
        if (recordId == r + 1) recNo = p;
      }
      ASSERT_GE(recNo, 0);
      m.DeleteBLOBRecord(recNo);
      m.dnDeleteRecord(0, recNo);
    }
    m.EnableAutoSave(true);
  });
  EXPECT_EQ(byId.RecordCount(), kRows - static_cast<int>(deleted.size()));
  for (const auto& [row, mark] : marks) {
    SCOPED_TRACE("bookmark of row " + std::to_string(row));
    const bool gone = deleted.count(row) > 0;
    EXPECT_EQ(byId.BookmarkValid(mark), !gone);
    EXPECT_EQ(byName.BookmarkValid(mark), !gone);
    if (gone) continue;
    byId.GotoBookmark(mark);
    CheckRow(byId, row);
    byName.GotoBookmark(mark);
    EXPECT_EQ(byName.FieldByName("F_AUTOINC").AsInteger(), row + 1);
  }
  walked.clear();
  for (byName.First(); !byName.Eof(); byName.Next()) walked.push_back(byName.FieldByName("F_AUTOINC").AsInteger());
  std::erase_if(wanted, [&](int id) { return deleted.count(id - 1) > 0; });
  EXPECT_EQ(walked, wanted);
}

// --- Orders and shots ------------------------------------------------------------------------

struct TOrder {
  std::string Nr, Suffix;
};
const std::vector<TOrder> kOrders = {{"47", "A"}, {"4711", "A"}, {"O'Brien", "1"}};

// The shots the detail shows as "Messwertnr:Regelparameter", in its order;
// every one must carry the current order's key.
std::vector<std::string> ShotsShown(TStation& station) {
  const std::string nr = station.auftraege.FieldByName("Auftragsnr").AsString();
  const std::string suffix = station.auftraege.FieldByName("AuftragSuffix").AsString();
  std::vector<std::string> shots;
  TUlvoTable& detail = station.messwerte;
  for (detail.First(); !detail.Eof(); detail.Next()) {
    EXPECT_EQ(detail.FieldByName("Auftragsnr").AsString(), nr);
    EXPECT_EQ(detail.FieldByName("AuftragSuffix").AsString(), suffix);
    shots.push_back(detail.FieldByName("Messwertnr").AsString() + ":" +
                    detail.FieldByName("Regelparameter").AsString());
  }
  return shots;
}

// Every order in record order with its memos, verdict and shots.
std::string Snapshot(TStation& station) {
  std::string text;
  TUlvoTable& orders = station.auftraege;
  for (orders.First(); !orders.Eof(); orders.Next()) {
    text += orders.FieldByName("Auftragsnr").AsString() + "/" + orders.FieldByName("AuftragSuffix").AsString() +
            " [" + orders.FieldByName("Bemerkung").AsString() + "|" + orders.FieldByName("BewertungText").AsString() +
            "|" + orders.FieldByName("Bewertung").AsString() + "]";
    for (const std::string& shot : ShotsShown(station)) text += " " + shot;
    text += "\n";
  }
  return text;
}

TEST_F(Scenario, OrdersAndShots) {
  const std::string file = Path("KTVDB.UDB");
  auto station = std::make_unique<TStation>(file);
  station->database.Open();
  ASSERT_TRUE(std::filesystem::exists(file)) << "the database makes its file";
  CreateStationTable("KTVDB", "Auftraege", OrderFields(), kOrderKey, true);
  CreateStationTable("KTVDB", "Messwerte", ShotFields(), "Auftragsnr;AuftragSuffix;Messwertnr", true);
  station->Open();
  for (const TFieldSpec& f : OrderFields()) {
    SCOPED_TRACE(f.Name);
    const ds::TFieldDef* def = nullptr;
    for (int i = 0; i < station->auftraege.FieldDefs().Count(); ++i) {
      if (station->auftraege.FieldDefs()[i].Name == f.Name) def = &station->auftraege.FieldDefs()[i];
    }
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->DataType, f.Type);
    EXPECT_EQ(def->Size, f.Size);
    EXPECT_EQ(def->Required, f.Required);
  }
  EXPECT_TRUE(station->auftraege.GetAutoIndexes());
  EXPECT_EQ(station->messwerte.IndexDefs()[station->messwerte.CurrentIndex()].Name, "Key");

  // Orders, then five shots each through the detail, entered out of order.
  for (const TOrder& o : kOrders) {
    TUlvoTable& orders = station->auftraege;
    orders.Append();
    orders.FieldByName("Auftragsnr").SetAsString(o.Nr);
    orders.FieldByName("AuftragSuffix").SetAsString(o.Suffix);
    orders.FieldByName("Bemerkung").SetAsString("Bemerkung " + o.Nr);
    orders.FieldByName("BewertungText").SetAsString("Text " + o.Nr);
    orders.FieldByName("Bewertung").SetAsInteger(0);
    orders.Post();
    for (const int shot : {3, 1, 5, 2, 4}) {
      TUlvoTable& shots = station->messwerte;
      shots.Append();
      shots.FieldByName("Messwertnr").SetAsInteger(shot);
      shots.FieldByName("Regelparameter").SetAsFloat(shot * 10);
      shots.FieldByName("Zuendergebnis").SetAsInteger(shot % 2);
      shots.Post();
    }
  }
  const std::vector<std::string> fiveShots = {"1:10", "2:20", "3:30", "4:40", "5:50"};
  const std::vector<std::function<void(TUlvoTable&)>> moves = {
      [](TUlvoTable& t) { t.First(); }, [](TUlvoTable& t) { t.Next(); }, [](TUlvoTable& t) { t.Last(); },
      [](TUlvoTable& t) { t.Prior(); }, [](TUlvoTable& t) { t.First(); }};
  for (const auto& move : moves) {
    move(station->auftraege);
    SCOPED_TRACE("order " + station->auftraege.FieldByName("Auftragsnr").AsString());
    EXPECT_EQ(ShotsShown(*station), fiveShots);
  }

  // A second order with an existing key is refused.
  station->auftraege.Append();
  station->auftraege.FieldByName("Auftragsnr").SetAsString("47");
  station->auftraege.FieldByName("AuftragSuffix").SetAsString("A");
  EXPECT_NE(Raised([&] { station->auftraege.Post(); }).find("key violation"), std::string::npos);
  station->auftraege.Cancel();
  EXPECT_EQ(station->auftraege.RecordCount(), 3);

  // A cancelled insert, then the verdict of another order.
  station->auftraege.Insert();
  station->auftraege.FieldByName("Auftragsnr").SetAsString("neu");
  station->auftraege.Cancel();
  ASSERT_TRUE(station->GotoOrder("4711", "A"));
  EXPECT_EQ(station->auftraege.FieldByName("BewertungText").AsString(), "Text 4711");
  station->auftraege.Edit();
  station->auftraege.FieldByName("Bewertung").SetAsInteger(1);
  station->auftraege.Post();

  // Shot 3 of 4711/A deleted, the later ones renumbered.
  TUlvoTable& shots = station->messwerte;
  ASSERT_TRUE(shots.Locate("Messwertnr", {3}, {}));
  shots.Delete();
  for (int n = 3; !shots.Eof(); ++n) {
    shots.Edit();
    shots.FieldByName("Messwertnr").SetAsInteger(n);
    shots.Post();
    shots.Next();
  }
  EXPECT_EQ(ShotsShown(*station), (std::vector<std::string>{"1:10", "2:20", "3:40", "4:50"}));

  // O'Brien/1 deleted with its shots, as the order list does it.
  ASSERT_TRUE(station->GotoOrder("O'Brien", "1"));
  int deleted = 0;
  while (shots.Locate(kOrderKey, {std::string("O'Brien"), std::string("1")}, {})) {
    shots.Delete();
    ++deleted;
  }
  EXPECT_EQ(deleted, 5);
  station->auftraege.Delete();
  station->auftraege.Close();
  station->auftraege.Open();
  shots.Close();
  shots.Open();

  const std::string expected =
      "47/A [Bemerkung 47|Text 47|0] 1:10 2:20 3:30 4:40 5:50\n"
      "4711/A [Bemerkung 4711|Text 4711|1] 1:10 2:20 3:40 4:50\n";
  EXPECT_EQ(Snapshot(*station), expected);
  {
    TUlvoTable all;
    all.SetDatabaseName("KTVDB");
    all.SetTableName("Messwerte");
    all.Open();
    EXPECT_EQ(all.RecordCount(), 9) << "no shot of another order went";
  }

  station->Close();
  station.reset();
  station = std::make_unique<TStation>(file);
  station->Open();
  EXPECT_EQ(Snapshot(*station), expected);
  station->Close();

  // The archive's tables name their database in two spellings.
  TUlvoDatabase archive(nullptr);
  archive.SetDatabaseName("KTVARCHIV");
  archive.SetDatabaseFileName(Path("KTVArchiv.UDB"));
  archive.SetKeepConnection(true);
  archive.Open();
  CreateStationTable("KTVArchiv", "Auftraege", OrderFields(), kOrderKey, false);
  CreateStationTable("KTVARCHIV", "Messwerte", ShotFields(), "Auftragsnr;AuftragSuffix;Messwertnr", true);
  TUlvoTable archivAuftraege;
  archivAuftraege.SetDatabaseName("KTVArchiv");
  archivAuftraege.SetTableName("Auftraege");
  ds::TDataSource dsArchivAuftraege;
  dsArchivAuftraege.SetDataSet(&archivAuftraege);
  TUlvoTable archivMesswerte;
  archivMesswerte.SetDatabaseName("KTVARCHIV");
  archivMesswerte.SetTableName("Messwerte");
  archivMesswerte.SetIndexFieldNames(kOrderKey);
  archivMesswerte.SetMasterFields(kOrderKey);
  archivMesswerte.SetMasterSource(&dsArchivAuftraege);
  archivAuftraege.Open();
  archivMesswerte.Open();
  EXPECT_EQ(archivAuftraege.Database(), &archive);
  EXPECT_EQ(archivMesswerte.Database(), &archive);
  EXPECT_EQ(archive.GetDatasetCount(), 2);
  archivMesswerte.Close();
  archivAuftraege.Close();
}

}  // namespace
}  // namespace db::testing
