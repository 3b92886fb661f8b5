// The points a chart series shows of a dataset: one (x, y) per record, in
// the dataset's order. The dataset is read under DisableControls and put
// back on the record it stood on, so the controls that follow it see
// neither the walk nor a scroll.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ds {
class TDataSet;
}

namespace station {

// One point: x and y from the record's two fields.
struct DatasetPoint {
  double x;
  double y;
};

// The points of `dataSet`, records with a null x or y left out; empty while
// it is closed. nullopt while it edits or inserts a record (a walk would
// end the edit): the caller keeps what it has until the post or cancel.
std::optional<std::vector<DatasetPoint>> ReadDatasetPoints(ds::TDataSet& dataSet, const std::string& xField,
                                                           const std::string& yField);

}  // namespace station
