// DatasetTableModel: a table model over the dataset of a data source, one
// column per field, one row per record. The rows are a cache read in one
// pass with the controls disabled (each row's bookmark and display texts),
// reread whenever the dataset reports a change of data, layout or state; a
// record being edited is updated in place, one being inserted shows as a
// pending row at the current position (the end when there is none) until
// posted or cancelled. The view moves the dataset by the row's bookmark.
#pragma once

#include <QAbstractTableModel>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/db_common.h"

namespace ds {
class TDataSource;
class TDataSet;
}  // namespace ds

namespace station {

class DatasetTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit DatasetTableModel(QObject* parent = nullptr);
  ~DatasetTableModel() override;
  // The source whose dataset is shown; nullptr shows nothing.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const;

  // Field name of a column ("" outside); the column of a field name
  // (ignoring ASCII case), -1 if none.
  std::string FieldName(int column) const;
  int ColumnOf(std::string_view fieldName) const;
  // The row of the dataset's current record, -1 without one.
  int CurrentRow() const { return currentRow_; }
  // Moves the dataset to the record of `row` by its bookmark (posting or
  // cancelling a pending edit first); a pending or unknown row does nothing.
  void SetCurrentRow(int row);
  // Rereads every row from the dataset.
  void Reload();

  // Display texts (Qt::DisplayRole), the field's Text while its record is
  // edited; Qt::EditRole gives the same text.
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  // Horizontal: the fields' display labels.
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 signals:
  // The dataset's current record is now in `row` (-1: none).
  void CurrentRowChanged(int row);

 private:
  class Link;
  friend class Link;
  struct Row {
    ds::TBookmark bookmark;          // empty for a pending insert
    std::vector<std::string> texts;  // per column, Windows-1252
  };

  ds::TDataSet* ActiveDataSet() const;
  std::vector<std::string> ReadTexts(ds::TDataSet& dataSet, bool editing) const;
  void OnDataSetChanged();
  void OnRecordChanged();
  void OnScrolled();
  void SetCurrent(int row);
  int FindRow(const ds::TBookmark& bookmark) const;

  std::unique_ptr<Link> link_;
  std::vector<std::string> fieldNames_;
  std::vector<std::string> labels_;
  std::vector<Row> rows_;
  int currentRow_ = -1;
  int pendingRow_ = -1;   // the row of a record being inserted
  bool reading_ = false;  // events from our own pass are ignored
};

}  // namespace station
