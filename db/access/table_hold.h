// TTableHold: the table of a dataset opened without a cursor for the span
// of a scope (field and index definitions of a closed dataset), with the
// database held through flag 0 meanwhile; what it opened it closes again.
// Internal to the dataset's sources.
#pragma once

#include <exception>

#include "db/access/ulvo_dataset.h"
#include "db/storage/engine_state.h"

namespace db {

class TTableHold {
 public:
  explicit TTableHold(TUlvoDataset& dataset) : dataset_(dataset) {
    if (dataset_.TableOpen()) return;
    if (!dataset_.HasDBFlag(TUlvoDataset::kDBFlagOpen)) {
      dataset_.SetDBFlag(TUlvoDataset::kDBFlagOpen, true);
      tookFlag_ = true;
    }
    try {
      dataset_.OpenTable();
    } catch (...) {
      if (tookFlag_) dataset_.SetDBFlag(TUlvoDataset::kDBFlagOpen, false);
      throw;
    }
    opened_ = true;
  }
  ~TTableHold() {
    try {
      if (opened_) dataset_.CloseTable();
      if (tookFlag_) dataset_.SetDBFlag(TUlvoDataset::kDBFlagOpen, false);
    } catch (const std::exception& e) {
      NotifyError(e.what());  // a close failure here has no caller left to take it
    }
  }
  TTableHold(const TTableHold&) = delete;
  TTableHold& operator=(const TTableHold&) = delete;

 private:
  TUlvoDataset& dataset_;
  bool tookFlag_ = false;
  bool opened_ = false;
};

}  // namespace db
