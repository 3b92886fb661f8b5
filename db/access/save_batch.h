// TSaveBatch: the saves of a long run of posts (import, restructure) taken
// in groups. The storage's saving stays off for kRowsPerSave posts and is
// resumed with a save after each group and at Finish, so a large copy
// writes and syncs once per group instead of once per row, while the
// storage's write log never holds more than one group. Without Finish (an
// error under way) saving resumes at destruction, any failure dropped in
// favour of the error in flight. The batch must end before its table closes.
#pragma once

#include <cstdint>
#include <utility>

#include "db/storage/table/data_manager.h"

namespace db {

class TSaveBatch {
 public:
  static constexpr std::int32_t kRowsPerSave = 1000;

  explicit TSaveBatch(TUlvoDataManager& dataManager) : dataManager_(&dataManager) { dataManager.DisableAutoSave(); }
  ~TSaveBatch() {
    if (dataManager_ == nullptr) return;
    try {
      dataManager_->EnableAutoSave(true);
    } catch (...) {
    }
  }
  TSaveBatch(const TSaveBatch&) = delete;
  TSaveBatch& operator=(const TSaveBatch&) = delete;

  // Counts a posted row; saves after every kRowsPerSave rows.
  void RowDone() {
    if (++rows_ % kRowsPerSave != 0) return;
    // Saving is resumed (the count dropped) even when the save fails.
    TUlvoDataManager* dataManager = std::exchange(dataManager_, nullptr);
    dataManager->EnableAutoSave(true);
    dataManager->DisableAutoSave();
    dataManager_ = dataManager;
  }

  // Resumes saving with a save of what is left.
  void Finish() { std::exchange(dataManager_, nullptr)->EnableAutoSave(true); }

 private:
  TUlvoDataManager* dataManager_;
  std::int32_t rows_ = 0;
};

}  // namespace db
