// The points a chart series shows of a dataset, read without moving it.
#include "app/widgets/dataset_points.h"

#include "dataset/dataset.h"

namespace station {

namespace {
// DisableControls until the end of the scope.
class PointsControlsHold {
 public:
  explicit PointsControlsHold(ds::TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
  // Runs on every way out of the scope, also when a field lookup or a read throws, so the controls
  // are not left disabled.
  ~PointsControlsHold() { dataSet_.EnableControls(); }
  PointsControlsHold(const PointsControlsHold&) = delete;
  PointsControlsHold& operator=(const PointsControlsHold&) = delete;

 private:
  ds::TDataSet& dataSet_;
};
}  // namespace

std::optional<std::vector<DatasetPoint>> ReadDatasetPoints(ds::TDataSet& dataSet, const std::string& xField,
                                                           const std::string& yField) {
  std::vector<DatasetPoint> points;
  // Asked before the state, so that a closed dataset gives an empty list and not the nullopt meant
  // for an edit in progress.
  if (!dataSet.Active()) return points;
  if (dataSet.State() != ds::dsBrowse) return std::nullopt;
  if (dataSet.IsEmpty()) return points;
  PointsControlsHold hold(dataSet);
  const ds::TBookmark bookmark = dataSet.GetBookmark();
  // Looked up once: the references read whichever record is current at each step of the walk.
  ds::TField& x = dataSet.FieldByName(xField);
  ds::TField& y = dataSet.FieldByName(yField);
  dataSet.First();
  while (!dataSet.Eof()) {
    if (!x.IsNull() && !y.IsNull()) points.push_back({x.AsFloat(), y.AsFloat()});
    dataSet.Next();
  }
  // Goes back while the hold is still in force; the controls are enabled only afterwards, on
  // return.
  if (!bookmark.empty()) dataSet.GotoBookmark(bookmark);
  return points;
}

}  // namespace station
