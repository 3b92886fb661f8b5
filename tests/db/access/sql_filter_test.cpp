// The SQL filter of a rebuild: what its field reads see, and which records
// it is evaluated on when it reports equalities an index can serve.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/row_filter.h"

namespace db::testing {
namespace {

// An SQL filter "Nr > limit" that reads Nr (storage field 1) through
// GetFieldValue and notes, per evaluated record, the value it read.
class TSqlFilterReadsNr : public IRowFilter {
 public:
  explicit TSqlFilterReadsNr(std::int32_t limit) : limit_(limit) {}
  TTypedValue GetValue(TUlvoDataset& dataset) override {
    TTypedValue nr;
    dataset.GetFieldValue(nr, 1, false);
    TTypedValue v;
    if (nr.IsNull) {
      SetNull(v, ftBoolean);
    } else {
      Seen[dataset.EvaluatingRecNo()] = AsInteger(nr);
      SetBoolean(v, AsInteger(nr) > limit_);
    }
    return v;
  }
  std::map<std::int32_t, std::int32_t> Seen;  // physical record -> Nr read

 private:
  std::int32_t limit_;
};

class SqlFilterReads : public DatasetTest {};

TEST_F(SqlFilterReads, FieldReadsOfARebuildSeeTheEvaluatedRecord) {
  CreateTable("T", {Fld("Name", ftString, 10), Fld("Nr", ftInteger)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("d"), I32(40)}, {Str("a"), I32(10)}, {Str("c"), I32(30)}, {Null(), Null()},
                   {Str("b"), I32(20)}});
  const std::map<std::int32_t, std::int32_t> stored = {{0, 40}, {1, 10}, {2, 30}, {4, 20}};

  // While the dataset opens: no active record exists yet.
  TSqlFilterReadsNr over15(15);
  TUlvoDataset& ds = Dataset("T");
  ds.SetFilterExpression(&over15);
  ds.Open();
  EXPECT_EQ(over15.Seen, stored);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{0, 2, 4}));

  // On an open dataset standing on a record: the reads do not see it.
  ds.OpenIndex("ByName");
  ds.Last();
  ASSERT_EQ(ds.FieldByName("Nr").AsInteger(), 40);
  TSqlFilterReadsNr over25(25);
  ds.SetFilterExpression(&over25);
  ds.RebuildRecordList();
  EXPECT_EQ(over25.Seen, stored);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{2, 0}));
  // Afterwards reads show the current record again.
  TTypedValue nr;
  ds.GetFieldValue(nr, 1, true);
  EXPECT_EQ(AsInteger(nr), 40);

  // A record changed through another dataset is read afresh, not from an
  // earlier rebuild's copy.
  TUlvoDataset& other = Open("T");
  other.OpenIndex("ByName");
  other.First();
  other.Next();  // after the null Name
  other.Edit();
  other.FieldByName("Nr").SetAsInteger(50);  // "a", record 1
  other.Post();
  over25.Seen.clear();
  ds.RebuildRecordList();
  EXPECT_EQ(over25.Seen.at(1), 50);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{1, 2, 0}));
}

}  // namespace
}  // namespace db::testing
