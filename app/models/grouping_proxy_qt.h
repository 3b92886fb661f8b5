// GroupingProxyModel: a tree over a flat table model, its rows gathered
// under one group row per distinct text of the group column, groups in
// ascending order (numbers by value when both texts are numbers, otherwise
// by text), the rows in their source order inside a group. A group row
// shows "<column header>: <text>" in its first column. Without a group
// column the rows stand at the top level. Any change of rows or of the
// group column's texts rebuilds the tree; other changes pass through.
#pragma once

#include <QAbstractItemModel>
#include <QPointer>
#include <vector>

namespace station {

class GroupingProxyModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  explicit GroupingProxyModel(QObject* parent = nullptr);
  // The flat model grouped (not owned).
  void SetSourceModel(QAbstractItemModel* source);
  QAbstractItemModel* SourceModel() const { return source_; }
  // The source column the rows are grouped by; -1 for none.
  void SetGroupColumn(int column);
  int GroupColumn() const { return groupColumn_; }
  // The source index of a record row; invalid for a group row.
  QModelIndex MapToSource(const QModelIndex& proxyIndex) const;
  // The row's place in the tree; invalid for an invalid index.
  QModelIndex MapFromSource(const QModelIndex& sourceIndex) const;
  // The index of group `group` (0-based) in column 0.
  QModelIndex GroupIndex(int group) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  struct Group {
    QString text;
    std::vector<int> sourceRows;
  };
  bool Grouped() const { return groupColumn_ >= 0 && source_ != nullptr; }
  void Rebuild();
  void SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

  QPointer<QAbstractItemModel> source_;
  int groupColumn_ = -1;
  std::vector<Group> groups_;
  std::vector<std::pair<int, int>> placeOfSourceRow_;  // group and position per source row
};

}  // namespace station
