// Record order of TUlvoDataset: key comparison under an index (both date
// modes), the searches over index orders and the visible records, finding
// a physical record's position, and fetching at the ends and under a filter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// Re-declares the fetch-level members as public, so a test can call GetRecord with a chosen mode
// from a chosen position instead of going through First and Next. The inherited constructors let
// Open build it just like a TUlvoDataset.
class TOrderProbe : public TUlvoDataset {
 public:
  using TUlvoDataset::TUlvoDataset;
  using TUlvoDataset::AllocRecordBuffer;
  using TUlvoDataset::GetRecord;
  using TUlvoDataset::InternalFirst;
  using TUlvoDataset::InternalLast;
};

// The record id is not a cell of a row: rows for K have four cells (S, D, DT, N), and FieldOffsets
// is numbered the same way, so DT is 2 and N is 3. EncodeRow takes the id as a separate argument.
class RecordOrder : public DatasetTest {
 protected:
  // K: Nr (AutoInc, the record id), S String 10, D Date, DT DateTime, N Integer.
  void MakeKeys() {
    // One index per comparison rule: the fourth Idx argument names the descending fields, the
    // fifth the case-insensitive ones. ByNDescNr reverses N only, so equal N values still run by
    // ascending id.
    CreateTable("K", {Fld("Nr", ftAutoInc), Fld("S", ftString, 10), Fld("D", ftDate), Fld("DT", ftDateTime),
                      Fld("N", ftInteger)},
                {Idx("ByS", "S"), Idx("BySDesc", "S", 0, "S"), Idx("BySCI", "S", 0, "", "S"), Idx("ByD", "D"),
                 Idx("ByDT", "DT"), Idx("ByNDescNr", "N;Nr", 0, "N"), Idx("ByN", "N")});
  }
  static std::int32_t IndexNo(TUlvoDataset& ds, const std::string& name) { return ds.IndexDefs().IndexOf(name); }
  // Takes a physical record number, not a visible position. The id is a 4-byte value directly
  // behind the record data, which is why the offset is RecordDataSize and not a field offset.
  static std::int32_t IdAt(TUlvoDataset& ds, std::int32_t physRecNo) {
    std::int32_t id = 0;
    std::memcpy(&id, ds.DataManager()->GetRecordBuffer(physRecNo) + ds.DataManager()->Geometry().RecordDataSize, 4);
    return id;
  }
  // Makes the record at that visible position current (CursorPosChanged: no re-finding by the window's record).
  static void StandAt(TOrderProbe& ds, std::int32_t position) {
    // Positions outside the list select the two places next to it: below 0 is before the first
    // record, VisibleCount or more is after the last. With three records, -1 and 3 are those
    // places.
    if (position < 0) {
      ds.InternalFirst();
    } else if (position >= ds.VisibleCount()) {
      ds.InternalLast();
    } else {
      // The dataset is positioned by physical number, so the visible position is first translated
      // through the list; under an index or after a delete the two differ.
      ds.SetTablePositionByPhysRecNo(ds.VisibleRecords()[static_cast<std::size_t>(position)]);
    }
    ds.CursorPosChanged();
  }
};

// K stays empty here: both comparisons work on the two encoded buffers alone and take only the key
// definition from the index. The results are checked as exactly -1, 0 or 1, not just by sign.
TEST_F(RecordOrder, KeyComparisonUnderAnIndex) {
  MakeKeys();
  TUlvoDataset& ds = Open("K");
  const TUlvoDataManager& m = *ds.DataManager();
  struct Case {
    const char* name;
    const char* index;
    // Only CompareKeys has this limit. With N 5 against 5 and ids 1 and 2 under ByNDescNr, one
    // field gives 0, while the tolerant comparison goes on to Nr and gives -1.
    std::int32_t n;  // fields compared by CompareKeys
    TRow a;
    std::int32_t idA;
    TRow b;
    std::int32_t idB;
    std::int32_t exact;     // CompareKeys
    std::int32_t tolerant;  // CompareKeysTolerant, every field of the index
  };
  const auto row = [](TCell s, TCell d, TCell dt, TCell n) { return TRow{s, d, dt, n}; };
  // Null ranks below every value, so a descending field puts it last. Lower case sorts before
  // upper case, the reverse of byte order. The exact date-time comparison behaves like rounding to
  // the nearest millisecond: 1000.4 and 1000.9 become 1000 and 1001 and differ, 1000.1 and 1000.4
  // both become 1000. Truncation would make the first pair equal. The tolerant comparison accepts
  // both pairs but still separates values 1 ms apart.
  const std::vector<Case> cases = {
      {"null before a value", "ByS", 1, row(Null(), Null(), Null(), Null()), 1, row(Str("a"), Null(), Null(), Null()), 2, -1, -1},
      {"value after null", "ByS", 1, row(Str("a"), Null(), Null(), Null()), 1, row(Null(), Null(), Null(), Null()), 2, 1, 1},
      {"two nulls equal", "ByS", 1, row(Null(), Null(), Null(), Null()), 1, row(Null(), Null(), Null(), Null()), 2, 0, 0},
      {"descending: null after a value", "BySDesc", 1, row(Null(), Null(), Null(), Null()), 1, row(Str("a"), Null(), Null(), Null()), 2, 1, 1},
      {"descending: values reversed", "BySDesc", 1, row(Str("a"), Null(), Null(), Null()), 1, row(Str("b"), Null(), Null(), Null()), 2, 1, 1},
      {"case counts: lower case first", "ByS", 1, row(Str("a"), Null(), Null(), Null()), 1, row(Str("A"), Null(), Null(), Null()), 2, -1, -1},
      {"case-insensitive field", "BySCI", 1, row(Str("a"), Null(), Null(), Null()), 1, row(Str("A"), Null(), Null(), Null()), 2, 0, 0},
      {"descending N, equal: id ascending", "ByNDescNr", 2, row(Null(), Null(), Null(), I32(5)), 1, row(Null(), Null(), Null(), I32(5)), 2, -1, -1},
      {"descending N decides first", "ByNDescNr", 2, row(Null(), Null(), Null(), I32(5)), 1, row(Null(), Null(), Null(), I32(3)), 2, -1, -1},
      {"first field only", "ByNDescNr", 1, row(Null(), Null(), Null(), I32(5)), 1, row(Null(), Null(), Null(), I32(5)), 2, 0, -1},
      {"date 0 counts as day 1", "ByD", 1, row(Null(), I32(0), Null(), Null()), 1, row(Null(), I32(1), Null(), Null()), 2, 0, 0},
      {"negative date counts as day 1", "ByD", 1, row(Null(), I32(-5), Null(), Null()), 1, row(Null(), I32(1), Null(), Null()), 2, 0, 0},
      {"later date", "ByD", 1, row(Null(), I32(2), Null(), Null()), 1, row(Null(), I32(1), Null(), Null()), 2, 1, 1},
      {"0.5 ms apart, other millisecond", "ByDT", 1, row(Null(), Null(), F64(1000.4), Null()), 1, row(Null(), Null(), F64(1000.9), Null()), 2, -1, 0},
      {"0.3 ms apart, same millisecond", "ByDT", 1, row(Null(), Null(), F64(1000.1), Null()), 1, row(Null(), Null(), F64(1000.4), Null()), 2, 0, 0},
      {"1 ms apart", "ByDT", 1, row(Null(), Null(), F64(1000.0), Null()), 1, row(Null(), Null(), F64(1001.0), Null()), 2, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t index = IndexNo(ds, c.index);
    // Stops the test if a case names an index K does not have, before a negative number is used to
    // select one.
    ASSERT_GE(index, 0);
    // The ids matter as well as the cells, because Nr is the second field of ByNDescNr.
    const auto a = EncodeRow(m, c.a, c.idA);
    const auto b = EncodeRow(m, c.b, c.idB);
    EXPECT_EQ(ds.CompareKeys(a.data(), b.data(), c.n, index), c.exact);
    EXPECT_EQ(ds.CompareKeysTolerant(a.data(), b.data(), index), c.tolerant);
  }
}

TEST_F(RecordOrder, SearchesFindRunsOfEqualKeysAndInsertionPoints) {
  MakeKeys();
  // N: 1, 5, 5, 5, 9 (appended out of order).
  for (std::int32_t n : {5, 9, 5, 1, 5}) AppendRows("K", {{Null(), Null(), Null(), I32(n)}});
  TUlvoDataset& ds = Open("K");
  const std::int32_t byN = IndexNo(ds, "ByN");
  const TUlvoDataManager& m = *ds.DataManager();
  // With last set the search returns the end of a run of equal keys, otherwise its start. With
  // exact set a missing key gives -1; without it the result is the nearest position.
  struct Case {
    std::int32_t n;
    bool last;
    bool exact;
    std::int32_t expected;
  };
  // The order by N is 1, 5, 5, 5, 9 at positions 0 to 4. A nearest search never returns the count:
  // 10 gives 4, the same as 7, which belongs in front of the 9. A caller must compare the record
  // found there to tell the two apart.
  const std::vector<Case> cases = {
      {5, false, true, 1}, {5, true, true, 3},    // the run 1 .. 3
      {10, false, true, -1}, {10, false, false, 4},  // after every record: count - 1
      {0, false, true, -1}, {0, false, false, 0},  // before every record
      {7, false, false, 4}, {7, true, true, -1},   // insertion point between 5 and 9
      {1, true, true, 0}, {9, false, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + (c.last ? " last" : " first") + (c.exact ? " exact" : " nearest"));
    // The null cells and id 0 do not affect the result, since the search compares one index field
    // and that field is N.
    const auto key = EncodeRow(m, {Null(), Null(), Null(), I32(c.n)}, 0);
    EXPECT_EQ(ds.SearchIndexOrder(key.data(), byN, 1, c.last, c.exact), c.expected);
  }
  // The same searches over the visible records once ByN is current.
  ds.OpenIndex("ByN");
  // SearchVisible takes no index number and compares by the current index, so OpenIndex has to
  // come first. With no filter, its positions match those of the index order.
  const auto five = EncodeRow(m, {Null(), Null(), Null(), I32(5)}, 0);
  EXPECT_EQ(ds.SearchVisible(five.data(), 1, false, true), 1);
  EXPECT_EQ(ds.SearchVisible(five.data(), 1, true, true), 3);
}

TEST_F(RecordOrder, EmptyTableSearchesAndFetches) {
  MakeKeys();
  TOrderProbe& ds = Open<TOrderProbe>("K");
  const auto key = EncodeRow(*ds.DataManager(), {Null(), Null(), Null(), I32(1)}, 0);
  EXPECT_EQ(ds.SearchVisible(key.data(), 1, false, true), -1);
  // Even a nearest search gives -1 when there is no record, so its result must be checked before
  // it is used as a position.
  EXPECT_EQ(ds.SearchVisible(key.data(), 1, false, false), -1);
  EXPECT_EQ(ds.SearchIndexOrder(key.data(), IndexNo(ds, "ByN"), 1, false, false), -1);
  auto buffer = ds.AllocRecordBuffer();
  // An empty table answers grEOF for every one of these modes, gmPrior included, and raises
  // nothing although the last argument is true.
  for (ds::TGetMode mode : {ds::gmCurrent, ds::gmNext, ds::gmPrior}) {
    EXPECT_EQ(ds.GetRecord(buffer.data(), mode, true), ds::grEOF) << mode;
  }
}

// All seven keys are equal, so a key search can only find the run; the position must then be
// settled by the physical number within it. Every record is tried, to cover the start, the middle
// and the end of the run.
TEST_F(RecordOrder, PositionOfEveryRecordInOneRunOfEqualKeys) {
  MakeKeys();
  std::vector<TRow> rows(7, TRow{Null(), Null(), Null(), I32(5)});
  AppendRows("K", rows);
  TUlvoDataset& ds = Open("K");
  ds.OpenIndex("ByN");
  ASSERT_EQ(ds.VisibleCount(), 7);
  for (std::int32_t recNo = 0; recNo < 7; ++recNo) {
    const std::int32_t position = ds.PhysRecNoToPosition(recNo);
    ASSERT_GE(position, 0) << recNo;
    EXPECT_EQ(ds.VisibleRecords()[static_cast<std::size_t>(position)], recNo);
  }
  // Physical numbers run from 0 to 6, so 7 is the first one without a record and gives -1 rather
  // than an error.
  EXPECT_EQ(ds.PhysRecNoToPosition(7), -1);
}

TEST_F(RecordOrder, DateTimesBeforeTheEpochDayAreFoundInTheStoredOrder) {
  MakeKeys();
  // 1899-12-29 06:00 and 18:00 have the date-time values -1.25 and -1.75:
  // by raw value the later one would sort first. Ids 1 .. 5 in this order.
  const std::vector<rtl::TDateTime> values = {-1.75, -1.25, -0.5, 0.25, -2.5};
  for (rtl::TDateTime v : values) AppendRows("K", {{Null(), Null(), DateTime(v), Null()}});
  TUlvoDataset& ds = Open("K");
  const std::int32_t byDT = IndexNo(ds, "ByDT");
  const TUlvoDataManager& m = *ds.DataManager();
  const std::int32_t dtOffset = m.Geometry().FieldOffsets[2];
  for (rtl::TDateTime v : values) {
    SCOPED_TRACE(v);
    const auto key = EncodeRow(m, {Null(), Null(), DateTime(v), Null()}, 0);
    // An exact search over the index is a test of consistency: if it ordered negative date-times
    // differently from the stored order, it would turn the wrong way and miss records that exist.
    const std::int32_t position = ds.SearchIndexOrder(key.data(), byDT, 1, false, true);
    ASSERT_GE(position, 0);
    const std::uint8_t* found = ds.DataManager()->GetRecordBuffer(ds.DataManager()->Indexes().Order(byDT).Item(position));
    // Compares the eight stored bytes, so a neighbouring record with a nearly equal time does not
    // count as found.
    EXPECT_EQ(std::memcmp(found + dtOffset, key.data() + dtOffset, 8), 0);
  }
  // Walking the index shows them in time order: 12-28 12:00, 12-29 06:00,
  // 12-29 18:00, 12-30 06:00, 12-30 12:00.
  ds.OpenIndex("ByDT");
  std::vector<std::int32_t> ids;
  for (std::int32_t recNo : ds.VisibleRecords()) ids.push_back(IdAt(ds, recNo));
  // In a date-time the whole part selects the day and the fraction, without its sign, the time. So
  // -0.5 (id 3) is noon of the same day as 0.25 (id 4) and follows it. Sorting by raw value would
  // give 5, 1, 2, 3, 4.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 2, 1, 4, 3}));
}

TEST_F(RecordOrder, FetchingAtTheEnds) {
  MakeKeys();
  for (std::int32_t n : {1, 2, 3}) AppendRows("K", {{Null(), Null(), Null(), I32(n)}});
  TOrderProbe& ds = Open<TOrderProbe>("K");
  struct Case {
    const char* name;
    std::int32_t start;  // -1: InternalFirst, 3: InternalLast
    ds::TGetMode mode;
    ds::TGetResult result;
    std::int32_t currentPos;
  };
  // The two ends differ: a failed gmPrior moves the position to -1, before the first record, while
  // a failed gmNext leaves it on the last record, at 2.
  const std::vector<Case> cases = {
      {"prior on the first", 0, ds::gmPrior, ds::grBOF, -1},
      {"next on the last", 2, ds::gmNext, ds::grEOF, 2},
      {"next after First", -1, ds::gmNext, ds::grOK, 0},
      {"prior after Last", 3, ds::gmPrior, ds::grOK, 2},
      {"current in the middle", 1, ds::gmCurrent, ds::grOK, 1},
      {"current before the first", -1, ds::gmCurrent, ds::grError, -1},
  };
  auto buffer = ds.AllocRecordBuffer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandAt(ds, c.start);
    // With the last argument false, a gmCurrent without a current record is reported as grError;
    // the same fetch with true, further down, raises an exception instead.
    EXPECT_EQ(ds.GetRecord(buffer.data(), c.mode, false), c.result);
    EXPECT_EQ(ds.CurrentPos(), c.currentPos);
  }
  StandAt(ds, -1);
  EXPECT_EQ(Raised([&] { ds.GetRecord(buffer.data(), ds::gmCurrent, true); }), "TUlvoDataSet.GetRecord - No records");
  EXPECT_EQ(Raised([&] { ds.SetTablePositionByPhysRecNo(99); }),
            "TUlvoDataSet.SetTablePositionByPhysRecNo - record not found, physRecNo = 99, result = 0, recCount = 3");
  ds.Close();
  // A closed dataset raises even with the last argument false, unlike the missing current record
  // above.
  EXPECT_EQ(Raised([&] { ds.GetRecord(buffer.data(), ds::gmNext, false); }),
            "Error in TUlvoDataSet.GetRecord - no table was opened.");
}

TEST_F(RecordOrder, FilterEventSkipsRejectedRecords) {
  MakeKeys();
  for (std::int32_t n : {1, 2, 3}) AppendRows("K", {{Null(), Null(), Null(), I32(n)}});
  TOrderProbe& ds = Open<TOrderProbe>("K");
  const std::int32_t nOffset = ds.DataManager()->Geometry().FieldOffsets[3];
  const auto nOf = [&](const std::uint8_t* buffer) {
    std::int32_t n = 0;
    std::memcpy(&n, buffer + nOffset, 4);
    return n;
  };
  // The event reads the record through GetActiveRecordBuffer, so the fetch must make each
  // candidate the active record before asking; otherwise the decision would be made on a different
  // record.
  ds.OnFilterRecord = [&](ds::TDataSet& set, bool& accept) {
    accept = nOf(static_cast<TUlvoDataset&>(set).GetActiveRecordBuffer()) != 2;
  };
  ds.Filtered(true);
  std::vector<std::int32_t> seen;
  for (ds.First(); !ds.Eof(); ds.Next()) seen.push_back(nOf(ds.GetActiveRecordBuffer()));
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 3}));
  // The walk ended with N = 3 as the last record, so going back must pass over the rejected 2 and
  // land on 1.
  ds.Prior();
  EXPECT_EQ(nOf(ds.GetActiveRecordBuffer()), 1);
  EXPECT_EQ(ds.RecordCount(), 3);  // the event does not shrink the visible records

  auto buffer = ds.AllocRecordBuffer();
  StandAt(ds, 1);
  // Position 1 holds the rejected N = 2, which is still in the visible list. gmCurrent has no
  // direction in which to skip, so it reports an error instead of moving to a neighbour.
  EXPECT_EQ(ds.GetRecord(buffer.data(), ds::gmCurrent, false), ds::grError);
}

TEST_F(RecordOrder, FindRecordByIdAfterDeletes) {
  MakeKeys();
  for (std::int32_t n : {30, 10, 20, 40}) AppendRows("K", {{Null(), Null(), Null(), I32(n)}});  // ids 1 .. 4
  TUlvoDataset& ds = Open("K");
  DeleteRow("K", 0);  // id 1 goes; id 4 moves into slot 0
  ds.OpenIndex("ByN");  // visible: ids 2 (10), 3 (20), 4 (40)
  struct Case {
    std::int32_t id;
    bool viaIdIndex, physical;
    std::int32_t expected;
  };
  // After the delete the slots hold ids 4, 2, 3, while ByN shows 2, 3, 4. So id 4 is at visible
  // position 2 but in slot 0, and id 3 at visible position 1 but in slot 2. A deleted id and one
  // never given out both yield -1.
  const std::vector<Case> cases = {
      {2, false, false, 0}, {4, false, false, 2}, {4, true, false, 2},
      {4, false, true, 0},   // physical: slot 0
      {3, false, true, 2},
      {1, false, false, -1}, {1, false, true, -1}, {99, false, false, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ds.FindRecordByID(c.id, c.viaIdIndex, c.physical), c.expected)
        << c.id << (c.viaIdIndex ? " via id index" : "") << (c.physical ? " physical" : "");
  }
  ds.OpenDefaultIndex();  // the id index leads: searched in the visible records
  // By id the visible records are 2, 3, 4, so id 3 is at position 1.
  EXPECT_EQ(ds.FindRecordByID(3), 1);
  EXPECT_EQ(ds.FindRecordByID(1), -1);

  // Between Begin and End the visible list cannot be used, and a lookup raises instead of
  // returning -1, which would wrongly mean that the id does not exist. Each Begin needs its End
  // before the next lookup.
  ds.BeginRecordListUpdate();
  EXPECT_EQ(Raised([&] { ds.FindRecordByID(3); }),
            "Internal engine error. Cannot create visible records list - Native error: 01089");
  ds.EndRecordListUpdate(true);
  EXPECT_EQ(ds.FindRecordByID(3), 1);
}

TEST_F(RecordOrder, PrepareValueBufferStoresTextInTheFieldsForm) {
  CreateTable("V", {Fld("S", ftString, 4), Fld("I", ftInteger), Fld("SI", ftSmallint), Fld("B", ftBoolean),
                    Fld("F", ftFloat), Fld("D", ftDate), Fld("W", ftWideString, 6), Fld("L", ftLargeint),
                    Fld("M", ftMemo), Fld("R", ftBytes, 3)});
  AppendRows("V", {{Str("x"), I32(1), I16(1), Bool(true), F64(1), I32(1), Wide(u"x"), I64(1), Blob(""), Str("abc")}});
  // This setting is global, not part of the dataset; ResetState at the end of the test undoes it
  // so that later tests do not read numbers with a comma.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  TUlvoDataset& ds = Open("V");
  const TUlvoDataManager& m = *ds.DataManager();
  // Cuts the field's bytes out of the key buffer, at least four of them but never past the
  // buffer's end. The slice can run into the next field, so the caller compares only as many bytes
  // as it expects.
  const auto field = [&](std::int32_t f, const std::vector<std::uint8_t>& buffer) {
    const auto offset = static_cast<std::size_t>(m.Geometry().FieldOffsets[static_cast<std::size_t>(f)]);
    const auto size = static_cast<std::size_t>(std::max(m.FieldHeaders()[static_cast<std::size_t>(f)].Size, 4));
    return std::string(buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                       buffer.begin() + static_cast<std::ptrdiff_t>(std::min(buffer.size(), offset + size)));
  };
  const auto bytes = [](const TCell& c) { return c.Bytes; };
  struct Case {
    const char* name;
    std::int32_t fieldNo;
    std::string text;
    std::string expected;  // the field's bytes
  };
  // Text is cut to the field and still ends in a zero: four characters for S, three two-byte
  // characters for W, whose size of 6 counts bytes. The date is read month first, giving 5 March.
  // 300 does not fit in one byte, so it checks both bytes of the smallint.
  const std::vector<Case> cases = {
      {"string cut to its size", 0, "abcdef", std::string("abcd\0", 5)},
      {"integer", 1, "-12", bytes(I32(-12))},
      {"smallint", 2, "300", bytes(I16(300))},
      {"boolean", 3, "TRUE", std::string("\1\0", 2)},
      {"float with the decimal comma", 4, "2,5", bytes(F64(2.5))},
      {"date", 5, "03/05/2024", bytes(Date(rtl::EncodeDate(2024, 3, 5)))},
      {"wide string cut", 6, "ab\xE4" "cd", std::string("a\0b\0\xE4\0\0\0", 8).substr(0, 8)},
      {"largeint", 7, "-9000000000", bytes(I64(-9000000000LL))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> buffer;
    std::uint8_t op = 0;
    // The buffer goes in empty and is sized by the call. The operator is passed by reference
    // because null comparisons rewrite it; for ordinary values it must come back unchanged.
    ds.PrepareValueBuffer(c.fieldNo, op, buffer, c.text);
    EXPECT_EQ(field(c.fieldNo, buffer).substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(buffer[static_cast<std::size_t>(m.Geometry().NullBitmapOffset)], 0);  // no field null
    EXPECT_EQ(op, 0);
  }

  // Null comparisons: "is null", "is not null" and "=" / "<>" with no text.
  struct NullCase {
    std::uint8_t op, expectedOp;
    std::string text;
    std::uint8_t bitmap;
  };
  // Operators 8 and 9 become 0 and 1, so "is null" turns into equality with a null key and the
  // comparison needs no special case. For 0 and 1 an empty text means null too. Operator 2 with an
  // empty text, or any text such as "x", leaves the bitmap at 0. A null key has the whole bitmap
  // byte set, not just the bit of field 0.
  for (const NullCase& c : std::vector<NullCase>{{8, 0, "", 0xFF}, {9, 1, "", 0xFF}, {0, 0, "", 0xFF},
                                                 {1, 1, "", 0xFF}, {2, 2, "", 0x00}, {1, 1, "x", 0x00}}) {
    std::vector<std::uint8_t> buffer;
    std::uint8_t op = c.op;
    ds.PrepareValueBuffer(0, op, buffer, c.text);
    EXPECT_EQ(op, c.expectedOp) << int{c.op};
    EXPECT_EQ(buffer[static_cast<std::size_t>(m.Geometry().NullBitmapOffset)], c.bitmap) << int{c.op};
  }

  std::vector<std::uint8_t> idKey;
  std::uint8_t op = 0;
  // Field number -1 stands for the record id, which is written behind the record data, where a
  // stored record keeps it.
  ds.PrepareValueBuffer(-1, op, idKey, "77");
  std::int32_t id = 0;
  std::memcpy(&id, idKey.data() + m.Geometry().RecordDataSize, 4);
  EXPECT_EQ(id, 77);

  const std::string likeError =
      "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!";
  struct ErrorCase {
    std::int32_t fieldNo;
    std::uint8_t op;
    std::string text, expected;
  };
  // Operators 6 and 7, like and not like, are refused for the integer field and for the record id.
  // Field 9, the bytes field, is refused even for plain equality.
  for (const ErrorCase& c : std::vector<ErrorCase>{
           {1, 6, "1", likeError}, {-1, 7, "1", likeError},
           {9, 0, "abc", "Error in TUlvoDataSet.PrepareValueBuffer - unsupported field type!"}}) {
    std::vector<std::uint8_t> buffer;
    std::uint8_t o = c.op;
    EXPECT_EQ(Raised([&] { ds.PrepareValueBuffer(c.fieldNo, o, buffer, c.text); }), c.expected) << c.fieldNo;
  }
  std::vector<std::uint8_t> memo;
  op = 6;
  ds.PrepareValueBuffer(8, op, memo, "a%long pattern");  // LIKE on a memo: the whole pattern
  // The pattern is read back as a C string, so this also depends on the zero that ends it in the
  // buffer.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memo.data() + m.Geometry().FieldOffsets[8])), "a%long pattern");
  rtl::ResetState();
}

}  // namespace
}  // namespace db::testing
