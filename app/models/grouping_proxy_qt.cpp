// GroupingProxyModel: group rows carry internal id 0; a record row under a
// group carries its group's number plus one. Ungrouped, every row has id 0.
#include "app/models/grouping_proxy_qt.h"

#include <algorithm>

namespace station {

namespace {

// Ascending: numbers by value before any other comparison, texts otherwise.
bool GroupTextLess(const QString& a, const QString& b) {
  bool aNumber = false;
  bool bNumber = false;
  const double x = a.toDouble(&aNumber);
  const double y = b.toDouble(&bNumber);
  // By value "9" comes before "12"; a text comparison would put "12" first. An empty text is not a
  // number and is compared as text.
  if (aNumber && bNumber) return x < y;
  return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

}  // namespace

GroupingProxyModel::GroupingProxyModel(QObject* parent) : QAbstractItemModel(parent) {}

void GroupingProxyModel::SetSourceModel(QAbstractItemModel* source) {
  // Cuts every connection from the former source, which could otherwise go on rebuilding this
  // model.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    // Groups store source row numbers, which go stale as soon as rows are inserted, removed or
    // reordered, so each such change rebuilds everything.
    auto rebuild = [this] { Rebuild(); };
    connect(source_, &QAbstractItemModel::modelReset, this, rebuild);
    connect(source_, &QAbstractItemModel::layoutChanged, this, rebuild);
    connect(source_, &QAbstractItemModel::rowsInserted, this, rebuild);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, rebuild);
    connect(source_, &QAbstractItemModel::rowsMoved, this, rebuild);
    connect(source_, &QAbstractItemModel::columnsInserted, this, rebuild);
    connect(source_, &QAbstractItemModel::columnsRemoved, this, rebuild);
    connect(source_, &QAbstractItemModel::dataChanged, this, &GroupingProxyModel::SourceDataChanged);
    // Group rows contain the column's header text, so a new header changes them too.
    connect(source_, &QAbstractItemModel::headerDataChanged, this, rebuild);
  }
  Rebuild();
}

void GroupingProxyModel::SetGroupColumn(int column) {
  groupColumn_ = column < 0 ? -1 : column;
  Rebuild();
}

// Recomputes both directions of the mapping: groups_ leads from group and position to source row,
// placeOfSourceRow_ from source row to group and position. It runs as a model reset, so views drop
// their old indexes, whose ids may now mean another group.
void GroupingProxyModel::Rebuild() {
  beginResetModel();
  groups_.clear();
  placeOfSourceRow_.clear();
  if (source_) {
    const int rows = source_->rowCount();
    // A group of -1 marks a row without a place, which MapFromSource answers with an invalid
    // index.
    placeOfSourceRow_.assign(static_cast<std::size_t>(rows), {-1, 0});
    if (Grouped()) {
      for (int row = 0; row < rows; ++row) {
        const QString text = source_->index(row, groupColumn_).data().toString();
        // A linear search per row, so the cost grows with rows times distinct texts. Rows are
        // visited in ascending order, which keeps source order inside each group.
        auto it = std::find_if(groups_.begin(), groups_.end(), [&text](const Group& g) { return g.text == text; });
        if (it == groups_.end()) it = groups_.insert(groups_.end(), Group{text, {}});
        it->sourceRows.push_back(row);
      }
      // Texts such as "1" and "1.0" are separate groups of equal value; the stable sort leaves
      // them in order of first appearance.
      std::stable_sort(groups_.begin(), groups_.end(),
                       [](const Group& a, const Group& b) { return GroupTextLess(a.text, b.text); });
      // Done after sorting, when group numbers are final. Source texts B, A, B give group 0 = A
      // with row 1 and group 1 = B with rows 0 and 2, so row 0 maps to {1, 0}, row 1 to {0, 0} and
      // row 2 to {1, 1}.
      for (std::size_t g = 0; g < groups_.size(); ++g)
        for (std::size_t i = 0; i < groups_[g].sourceRows.size(); ++i)
          placeOfSourceRow_[static_cast<std::size_t>(groups_[g].sourceRows[i])] = {static_cast<int>(g),
                                                                                    static_cast<int>(i)};
    }
  }
  endResetModel();
}

void GroupingProxyModel::SourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles) {
  // A new text in the group column can move a row to another group, add a group or empty one, so a
  // range covering that column rebuilds the tree.
  if (Grouped() && topLeft.column() <= groupColumn_ && groupColumn_ <= bottomRight.column()) {
    Rebuild();
    return;
  }
  // Sent row by row, because neighbouring source rows can lie under different groups and
  // dataChanged needs both corners under one parent.
  for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
    const QModelIndex first = MapFromSource(source_->index(row, topLeft.column()));
    const QModelIndex last = MapFromSource(source_->index(row, bottomRight.column()));
    if (first.isValid() && last.isValid()) emit dataChanged(first, last, roles);
  }
}

QModelIndex GroupingProxyModel::MapToSource(const QModelIndex& proxyIndex) const {
  if (!proxyIndex.isValid() || !source_ || proxyIndex.model() != this) return {};
  if (!Grouped()) return source_->index(proxyIndex.row(), proxyIndex.column());
  // While grouped, id 0 is a group row, which has no source row.
  if (proxyIndex.internalId() == 0) return {};
  // Undoes the plus one of the id. In the B, A, B example, id 2 at row 1 is group 1, position 1,
  // hence source row 2.
  const auto group = static_cast<std::size_t>(proxyIndex.internalId() - 1);
  if (group >= groups_.size()) return {};
  const auto& rows = groups_[group].sourceRows;
  if (proxyIndex.row() < 0 || proxyIndex.row() >= static_cast<int>(rows.size())) return {};
  return source_->index(rows[static_cast<std::size_t>(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GroupingProxyModel::MapFromSource(const QModelIndex& sourceIndex) const {
  if (!sourceIndex.isValid() || sourceIndex.model() != source_) return {};
  // Ungrouped, the row numbers are the same on both sides.
  if (!Grouped()) return createIndex(sourceIndex.row(), sourceIndex.column(), quintptr{0});
  const auto row = static_cast<std::size_t>(sourceIndex.row());
  if (row >= placeOfSourceRow_.size() || placeOfSourceRow_[row].first < 0) return {};
  const auto [group, position] = placeOfSourceRow_[row];
  // The inverse of MapToSource: source row 2 of the example has the place {1, 1} and becomes row 1
  // with id 2. Adding one keeps the first group's records distinct from group rows.
  return createIndex(position, sourceIndex.column(), static_cast<quintptr>(group + 1));
}

QModelIndex GroupingProxyModel::GroupIndex(int group) const {
  if (!Grouped() || group < 0 || group >= static_cast<int>(groups_.size())) return {};
  return createIndex(group, 0, quintptr{0});
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const {
  // rowCount is 0 below a record row, so no third level can arise and the ids need to tell only
  // two levels apart.
  if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, column, quintptr{0});
  return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || !Grouped() || child.internalId() == 0) return {};
  // The id alone names the parent: id 2 belongs to group row 1. Parents are always given in column
  // 0, the only column in which rowCount reports children.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const {
  // source_ is a QPointer, so a destroyed source reads as null and the model appears empty.
  if (!source_) return 0;
  if (!Grouped()) return parent.isValid() ? 0 : source_->rowCount();
  if (!parent.isValid()) return static_cast<int>(groups_.size());
  // Record rows, and group rows outside column 0, have no children.
  if (parent.internalId() != 0 || parent.column() != 0) return 0;
  const auto group = static_cast<std::size_t>(parent.row());
  return group < groups_.size() ? static_cast<int>(groups_[group].sourceRows.size()) : 0;
}

int GroupingProxyModel::columnCount(const QModelIndex&) const { return source_ ? source_->columnCount() : 0; }

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !source_) return {};
  if (Grouped() && index.internalId() == 0) {
    if (role != Qt::DisplayRole || index.column() != 0) return {};
    const auto group = static_cast<std::size_t>(index.row());
    if (group >= groups_.size()) return {};
    return source_->headerData(groupColumn_, Qt::Horizontal).toString() + QLatin1String(": ") + groups_[group].text;
  }
  // Record rows take every role from the source; an index that cannot be mapped yields an empty
  // value.
  return MapToSource(index).data(role);
}

QVariant GroupingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const {
  return source_ ? source_->headerData(section, orientation, role) : QVariant();
}

}  // namespace station
