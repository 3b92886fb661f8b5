// DatasetTableModel and GroupingProxyModel over a TMemDataSet: the cache
// follows open, insert, post, cancel, delete, edits and moves; rows move the
// dataset by bookmark; groups stand in ascending order, the rows in theirs.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <algorithm>
#include <string>
#include <vector>

#include "app/models/dataset_table_model_qt.h"
#include "app/models/grouping_proxy_qt.h"
#include "dataset/data_link.h"
#include "dataset/field.h"
#include "dataset/mem_dataset.h"

namespace {

// Orders: a key and a closed flag; three open, two closed, interleaved.
struct ModelOrders {
  // The members stand in order of dependence: the model is destroyed first, then the source, then
  // the dataset they read from.
  ds::TMemDataSet data;
  ds::TDataSource source;
  station::DatasetTableModel model;
  ModelOrders() {
    data.FieldDefs().Add("Nummer", ds::ftString, 10);
    data.FieldDefs().Add("Abgeschlossen", ds::ftInteger);
    data.Open();
    const std::vector<std::pair<std::string, int>> rows = {{"A1", 1}, {"A2", 0}, {"A3", 1}, {"A4", 0}, {"A5", 0}};
    for (const auto& [key, closed] : rows) data.AppendRecord({rtl::Variant(key), rtl::Variant(closed)});
    // The model is attached with the dataset on A1, so model row 0 is the current row at the start
    // of each test.
    data.First();
    source.SetDataSet(&data);
    model.SetDataSource(&source);
  }
  QString Cell(int row, int column = 0) { return model.index(row, column).data().toString(); }
  // Reads the keys through the model only, while Current() asks the dataset. Comparing the two
  // shows whether the model has kept up.
  std::vector<std::string> Keys() {
    std::vector<std::string> keys;
    for (int r = 0; r < model.rowCount(); ++r) keys.push_back(Cell(r).toStdString());
    return keys;
  }
  std::string Current() { return data.FieldByName("Nummer").AsString(); }
};

using ModelKeys = std::vector<std::string>;

TEST(DatasetModelQt, ReadsRowsColumnsAndHeaders) {
  ModelOrders t;
  // The tester listens to the model's signals during the whole test and ends the run at the first
  // inconsistent row count, index or signal.
  QAbstractItemModelTester tester(&t.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(t.Keys(), (ModelKeys{"A1", "A2", "A3", "A4", "A5"}));
  EXPECT_EQ(t.model.columnCount(), 2);
  EXPECT_EQ(t.model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Abgeschlossen"));
  // The lookup ignores case: the field is defined as "Abgeschlossen".
  EXPECT_EQ(t.model.ColumnOf("abgeschlossen"), 1);
  EXPECT_EQ(t.model.FieldName(0), "Nummer");
  EXPECT_EQ(t.model.CurrentRow(), 0);
  EXPECT_EQ(t.Current(), "A1") << "reading leaves the dataset where it was";
  EXPECT_EQ(t.data.State(), ds::dsBrowse);
  // Closing must take away the columns as well as the rows.
  t.data.Close();
  EXPECT_EQ(t.model.rowCount(), 0);
  EXPECT_EQ(t.model.columnCount(), 0);
}

TEST(DatasetModelQt, FollowsInsertPostCancelDeleteAndEdit) {
  ModelOrders t;
  QAbstractItemModelTester tester(&t.model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  // Moves to A2, so that the insert falls between A1 and A2 and the pending row stands at index 1.
  t.data.Next();
  t.data.Insert();
  t.data.FieldByName("Nummer").SetAsString("N1");
  EXPECT_EQ(t.Keys(), (ModelKeys{"A1", "N1", "A2", "A3", "A4", "A5"})) << "pending before the current record";
  EXPECT_EQ(t.model.CurrentRow(), 1);
  t.data.Post();
  EXPECT_EQ(t.model.rowCount(), 6);
  // The posted record is found through the current row, so the check does not depend on the place
  // the dataset gives it.
  EXPECT_EQ(t.Cell(t.model.CurrentRow()), QStringLiteral("N1"));

  // The pending record counts as a seventh row until Cancel() takes it away again.
  t.data.Append();
  EXPECT_EQ(t.model.rowCount(), 7);
  t.data.Cancel();
  EXPECT_EQ(t.model.rowCount(), 6);

  t.data.First();
  t.data.Delete();
  EXPECT_EQ(t.model.rowCount(), 5);
  // Which record is current after a delete is left to the dataset; the model only has to agree
  // with it.
  EXPECT_EQ(t.Cell(t.model.CurrentRow()), QString::fromStdString(t.Current()));
  const ModelKeys left = t.Keys();
  EXPECT_EQ(std::count(left.begin(), left.end(), "A1"), 0) << "deleted";

  // The row is noted before the edit, since the changed text must appear in that same row and
  // vanish from it on Cancel().
  const int row = t.model.CurrentRow();
  t.data.Edit();
  t.data.FieldByName("Nummer").SetAsString("E1");
  EXPECT_EQ(t.Cell(row), QStringLiteral("E1")) << "an edit shows in place";
  t.data.Cancel();
  EXPECT_NE(t.Cell(row), QStringLiteral("E1"));
}

TEST(DatasetModelQt, RowsMoveTheDatasetAndFollowIt) {
  ModelOrders t;
  QSignalSpy moved(&t.model, &station::DatasetTableModel::CurrentRowChanged);
  // Rows count from 0, so row 3 is A4. The signal must carry the same number.
  t.model.SetCurrentRow(3);
  EXPECT_EQ(t.Current(), "A4");
  EXPECT_EQ(t.model.CurrentRow(), 3);
  ASSERT_FALSE(moved.isEmpty());
  EXPECT_EQ(moved.last().at(0).toInt(), 3);
  // Now the move comes from the dataset, and the model's current row must follow to 4.
  t.data.Last();
  EXPECT_EQ(t.model.CurrentRow(), 4);
  // Row 99 lies beyond the five rows and must leave the dataset on A5.
  t.model.SetCurrentRow(99);
  EXPECT_EQ(t.Current(), "A5");

  // Moving away from an edit posts it.
  t.data.Edit();
  t.data.FieldByName("Nummer").SetAsString("Z5");
  t.model.SetCurrentRow(0);
  EXPECT_EQ(t.Current(), "A1");
  EXPECT_EQ(t.Cell(4), QStringLiteral("Z5"));
}

TEST(DatasetModelQt, DisplayTextsOfTheFields) {
  ModelOrders t;
  t.data.FieldByName("Abgeschlossen").DisplayFormat = "0 'x'";
  // The format is set after the model has read its rows, so they are read again before the check.
  // The quoted x is literal text: 1 becomes "1 x".
  t.model.Reload();
  EXPECT_EQ(t.Cell(0, 1), QStringLiteral("1 x"));
}

TEST(GroupingProxyQt, GroupsAscendingRowsInOrder) {
  ModelOrders t;
  station::GroupingProxyModel proxy;
  QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
  proxy.SetSourceModel(&t.model);
  proxy.SetGroupColumn(t.model.ColumnOf("Abgeschlossen"));
  // The flags 1, 0, 1, 0, 0 give two groups: 0 with A2, A4, A5 and 1 with A1, A3.
  ASSERT_EQ(proxy.rowCount(), 2);
  EXPECT_EQ(proxy.GroupIndex(0).data().toString(), QStringLiteral("Abgeschlossen: 0"));
  EXPECT_EQ(proxy.GroupIndex(1).data().toString(), QStringLiteral("Abgeschlossen: 1"));
  // Collects the keys below one group heading; the rows are children of the heading's index.
  auto keysOf = [&proxy](int group) {
    ModelKeys keys;
    const QModelIndex parent = proxy.GroupIndex(group);
    for (int r = 0; r < proxy.rowCount(parent); ++r) keys.push_back(proxy.index(r, 0, parent).data().toString().toStdString());
    return keys;
  };
  EXPECT_EQ(keysOf(0), (ModelKeys{"A2", "A4", "A5"}));
  EXPECT_EQ(keysOf(1), (ModelKeys{"A1", "A3"}));

  // A3 is the second row of group 1 but the third row of the source, so the mapping must give 2
  // and lead back to the same index.
  const QModelIndex a3 = proxy.index(1, 0, proxy.GroupIndex(1));
  EXPECT_EQ(proxy.MapToSource(a3).row(), 2);
  EXPECT_EQ(proxy.MapFromSource(t.model.index(2, 0)), a3);
  // A heading stands for no record, so it has no source index.
  EXPECT_FALSE(proxy.MapToSource(proxy.GroupIndex(0)).isValid());

  // A record closing moves to its group; numbers sort by value (10 after 2).
  t.data.Locate("Nummer", {rtl::Variant(std::string("A4"))}, {});
  t.data.Edit();
  t.data.FieldByName("Abgeschlossen").SetAsInteger(10);
  t.data.Post();
  t.data.Locate("Nummer", {rtl::Variant(std::string("A5"))}, {});
  t.data.Edit();
  t.data.FieldByName("Abgeschlossen").SetAsInteger(2);
  t.data.Post();
  // A4 now has 10 and A5 has 2, so the values are 0, 1, 2, 10 and each makes a group. Sorted as
  // text, 10 would stand before 2.
  ASSERT_EQ(proxy.rowCount(), 4);
  EXPECT_EQ(proxy.GroupIndex(2).data().toString(), QStringLiteral("Abgeschlossen: 2"));
  EXPECT_EQ(proxy.GroupIndex(3).data().toString(), QStringLiteral("Abgeschlossen: 10"));
  EXPECT_EQ(keysOf(0), (ModelKeys{"A2"}));

  // Column -1 turns grouping off: the five records stand at the top level in source order, with A4
  // back at row 3.
  proxy.SetGroupColumn(-1);
  EXPECT_EQ(proxy.rowCount(), 5);
  EXPECT_EQ(proxy.index(3, 0).data().toString(), QStringLiteral("A4"));
}

}  // namespace
