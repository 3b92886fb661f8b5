// TSaveBatch: the saves of a long run of posts (import, restructure) taken
// in groups. The storage's saving stays off for kRowsPerSave posts and is
// resumed with a save after each group and at Finish, so a large copy
// writes and syncs once per group instead of once per row, while the
// storage's write log never holds more than one group. Without Finish (an
// error under way) saving resumes at destruction, any failure dropped in
// favour of the error in flight. The batch must end before its table closes.
// A post that fails half-way makes the storage drop every unsaved change,
// the group's earlier rows too: the next save point raises instead of
// reporting them saved.
//
// A batch of one statement (TBatchCommit::Statement) commits once, at
// Finish: its group saves only write what no commit points at yet, and
// without Finish everything it posted is dropped, so the table is as
// before the statement.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/storage/table/data_manager.h"
#include "rtl/exceptions.h"

namespace db {

enum class TBatchCommit { PerGroup, Statement };

class TSaveBatch {
 public:
  static constexpr std::int32_t kRowsPerSave = 1000;

  explicit TSaveBatch(TUlvoDataManager& dataManager, TBatchCommit commit = TBatchCommit::PerGroup)
      : dataManager_(&dataManager), discards_(dataManager.DiscardCount()),
        statement_(commit == TBatchCommit::Statement) {
    if (statement_) {
      dataManager.BeginStatement();
    } else {
      dataManager.DisableAutoSave();
    }
  }
  ~TSaveBatch() {
    if (dataManager_ == nullptr) return;
    try {
      if (statement_) {
        dataManager_->EndStatement(false);
      } else {
        dataManager_->EnableAutoSave(true);
      }
    } catch (...) {
    }
  }
  TSaveBatch(const TSaveBatch&) = delete;
  TSaveBatch& operator=(const TSaveBatch&) = delete;

  // Counts a posted row; saves after every kRowsPerSave rows.
  void RowDone() {
    NoteDiscards();
    ++unsaved_;
    if (++rows_ % kRowsPerSave != 0) return;
    CheckNothingLost();
    if (statement_) {
      dataManager_->SaveStatementPart();
      return;
    }
    // Saving is resumed (the count dropped) even when the save fails.
    TUlvoDataManager* dataManager = std::exchange(dataManager_, nullptr);
    dataManager->EnableAutoSave(true);
    dataManager->DisableAutoSave();
    dataManager_ = dataManager;
    unsaved_ = 0;
  }

  // Resumes saving with a save of what is left; raises instead when a
  // failed post dropped rows of the batch.
  void Finish() {
    NoteDiscards();
    CheckNothingLost();
    TUlvoDataManager* dataManager = std::exchange(dataManager_, nullptr);
    if (statement_) {
      dataManager->EndStatement(true);
    } else {
      dataManager->EnableAutoSave(true);
    }
  }

 private:
  // A drop of unsaved changes since the last look loses the rows posted
  // since the last save.
  void NoteDiscards() {
    const std::uint32_t now = dataManager_->DiscardCount();
    if (now != discards_ && unsaved_ > 0) lost_ = true;
    discards_ = now;
  }
  void CheckNothingLost() const {
    if (!lost_) return;
    throw rtl::Exception("Error in TSaveBatch - a failed post dropped rows of table \"" + dataManager_->TableName() +
                         "\" that were not saved yet.");
  }

  TUlvoDataManager* dataManager_;
  std::uint32_t discards_;    // the storage's DiscardCount at the last look
  std::int32_t rows_ = 0;
  std::int32_t unsaved_ = 0;  // rows posted since the last save
  bool lost_ = false;         // a drop took rows posted since a save
  bool statement_;            // one commit at Finish, none without
};

}  // namespace db
