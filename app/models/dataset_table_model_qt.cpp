// DatasetTableModel: the cache and how the dataset's events update it.
#include "app/models/dataset_table_model_qt.h"

#include "dataset/data_link.h"
#include "dataset/dataset.h"
#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

// Folds only a to z, byte by byte: "ort" matches "ORT", but any byte outside ASCII must be
// identical, so a Windows-1252 ä and Ä count as different.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

// Turns the link's virtual notifications into calls of the model's handlers. The model owns the
// link through link_, so owner_ outlives it.
class DatasetTableModel::Link : public ds::TDataLink {
 public:
  explicit Link(DatasetTableModel& owner) : owner_(owner) {}

 protected:
  void ActiveChanged() override { owner_.OnDataSetChanged(); }
  // A state change comes while Post or Cancel is still under way (the cursor
  // not yet back on the record): the data event that ends them rereads.
  void EditingChanged() override { owner_.OnRecordChanged(); }
  void DataSetChanged() override { owner_.OnDataSetChanged(); }
  void LayoutChanged() override { owner_.OnDataSetChanged(); }
  void DataSetScrolled(int) override { owner_.OnScrolled(); }
  void RecordChanged(ds::TField*) override { owner_.OnRecordChanged(); }

 private:
  DatasetTableModel& owner_;
};

DatasetTableModel::DatasetTableModel(QObject* parent)
    : QAbstractTableModel(parent), link_(std::make_unique<Link>(*this)) {}

// Defaulted here and not in the header because unique_ptr needs the complete Link to delete it.
DatasetTableModel::~DatasetTableModel() = default;

void DatasetTableModel::SetDataSource(ds::TDataSource* source) {
  link_->SetDataSource(source);
  Reload();
}

ds::TDataSource* DatasetTableModel::DataSource() const { return link_->DataSource(); }

ds::TDataSet* DatasetTableModel::ActiveDataSet() const {
  ds::TDataSet* dataSet = link_->DataSet();
  // Callers get nullptr for no source, no dataset and a closed one alike, so they test one case
  // only.
  return link_->Active() && dataSet != nullptr && dataSet->Active() ? dataSet : nullptr;
}

std::string DatasetTableModel::FieldName(int column) const {
  return column >= 0 && column < static_cast<int>(fieldNames_.size()) ? fieldNames_[static_cast<std::size_t>(column)]
                                                                       : std::string();
}

int DatasetTableModel::ColumnOf(std::string_view fieldName) const {
  for (std::size_t i = 0; i < fieldNames_.size(); ++i)
    if (SameNameIgnoringCase(fieldNames_[i], fieldName)) return static_cast<int>(i);
  return -1;
}

// One text per field in field order, the order Reload gives fieldNames_, so a position in texts is
// also the column. A null field gives an empty text in both modes.
std::vector<std::string> DatasetTableModel::ReadTexts(ds::TDataSet& dataSet, bool editing) const {
  std::vector<std::string> texts;
  texts.reserve(fieldNames_.size());
  for (int i = 0; i < dataSet.Fields().Count(); ++i) {
    const ds::TField& field = dataSet.Fields()[i];
    texts.push_back(field.IsNull() ? std::string() : editing ? field.Text() : field.DisplayText());
  }
  return texts;
}

// Rebuilds columns and rows inside one model reset. Rows are read in browse state only; in any
// other state the columns are filled, rows_ stays empty and currentRow_ stays -1.
void DatasetTableModel::Reload() {
  beginResetModel();
  fieldNames_.clear();
  labels_.clear();
  rows_.clear();
  currentRow_ = pendingRow_ = -1;
  if (ds::TDataSet* dataSet = ActiveDataSet()) {
    for (int i = 0; i < dataSet->Fields().Count(); ++i) {
      fieldNames_.push_back(dataSet->Fields()[i].FieldName());
      labels_.push_back(dataSet->Fields()[i].DisplayLabel());
    }
    const ds::TDataSetState state = dataSet->State();
    if (state == ds::dsBrowse) {
      // The pass moves through the dataset; while the flag is set the handlers return at once, so
      // an event raised by it cannot start a second Reload inside the open reset.
      reading_ = true;
      try {
        ds::ForEachRecord(*dataSet, [this](ds::TDataSet& d) { rows_.push_back({d.GetBookmark(), ReadTexts(d, false)}); });
      } catch (...) {
        // A flag left set would make the handlers ignore every later event, and the reset must be
        // closed before the exception leaves.
        reading_ = false;
        endResetModel();
        throw;
      }
      reading_ = false;
      if (!dataSet->IsEmpty()) currentRow_ = FindRow(dataSet->GetBookmark());
    }
  }
  endResetModel();
  // Sent after the reset is closed, so receivers can already query the new rows, and sent even
  // when the row number is the same as before.
  emit CurrentRowChanged(currentRow_);
}

int DatasetTableModel::FindRow(const ds::TBookmark& bookmark) const {
  // A pending row has an empty bookmark too; without this test an empty argument would match it.
  if (bookmark.empty()) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].bookmark == bookmark) return static_cast<int>(i);
  return -1;
}

void DatasetTableModel::OnDataSetChanged() {
  if (reading_) return;
  ds::TDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || dataSet->State() == ds::dsBrowse) {
    Reload();
    return;
  }
  // pendingRow_ still negative means this insert has no row yet. Later events of the same insert
  // fall through to OnRecordChanged and update that row.
  if (dataSet->State() == ds::dsInsert && pendingRow_ < 0) {
    // A new record: a pending row where it will stand, until posted or cancelled.
    const int row = currentRow_ >= 0 ? currentRow_ : static_cast<int>(rows_.size());
    // With currentRow_ 2 the pending row becomes 2 and the old row 2 moves to 3.
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(rows_.begin() + row, Row{{}, ReadTexts(*dataSet, true)});
    endInsertRows();
    // Set before SetCurrent, so a receiver of its signal that calls SetCurrentRow with this row is
    // turned away.
    pendingRow_ = row;
    SetCurrent(row);
    return;
  }
  OnRecordChanged();
}

void DatasetTableModel::OnRecordChanged() {
  if (reading_) return;
  ds::TDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || currentRow_ < 0 || currentRow_ >= static_cast<int>(rows_.size())) return;
  // Only the record being edited or inserted changes in place; in browse
  // state the data event that follows rereads.
  const ds::TDataSetState state = dataSet->State();
  // A change to the insert state can arrive before the pending row exists, say with currentRow_ 2
  // and pendingRow_ -1. Writing then would put the new record's texts over the cached row 2.
  if (state != ds::dsEdit && !(state == ds::dsInsert && currentRow_ == pendingRow_)) return;
  rows_[static_cast<std::size_t>(currentRow_)].texts = ReadTexts(*dataSet, true);
  // Without columns the last index would be column -1, so there is no range to report.
  if (!fieldNames_.empty())
    emit dataChanged(index(currentRow_, 0), index(currentRow_, static_cast<int>(fieldNames_.size()) - 1));
}

void DatasetTableModel::OnScrolled() {
  if (reading_) return;
  ds::TDataSet* dataSet = ActiveDataSet();
  // During an edit or insert the current row stays where it is; returning to browse state brings a
  // reread.
  if (dataSet == nullptr || dataSet->State() != ds::dsBrowse) return;
  const int row = dataSet->IsEmpty() ? -1 : FindRow(dataSet->GetBookmark());
  if (row < 0 && !dataSet->IsEmpty()) {
    Reload();  // a record the cache does not know yet
    return;
  }
  SetCurrent(row);
}

void DatasetTableModel::SetCurrent(int row) {
  if (row == currentRow_) return;
  currentRow_ = row;
  emit CurrentRowChanged(row);
}

// Only asks the dataset to move; currentRow_ follows through the events that the move raises.
void DatasetTableModel::SetCurrentRow(int row) {
  ds::TDataSet* dataSet = ActiveDataSet();
  if (dataSet == nullptr || row < 0 || row >= static_cast<int>(rows_.size()) || row == pendingRow_) return;
  // A copy, because the move can lead to Reload, which clears rows_ while the bookmark is still in
  // use.
  const ds::TBookmark bookmark = rows_[static_cast<std::size_t>(row)].bookmark;
  dataSet->GotoBookmark(bookmark);
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(fieldNames_.size());
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
  const auto row = static_cast<std::size_t>(index.row());
  const auto column = static_cast<std::size_t>(index.column());
  // Checked against the row's own texts, the vector that is indexed next.
  if (row >= rows_.size() || column >= rows_[row].texts.size()) return {};
  return kx::ToQ(rows_[row].texts[column]);
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Everything else goes to the base class, which numbers the vertical header from 1.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= static_cast<int>(labels_.size()))
    return QAbstractTableModel::headerData(section, orientation, role);
  return kx::ToQ(labels_[static_cast<std::size_t>(section)]);
}

}  // namespace station
