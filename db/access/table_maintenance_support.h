// Helpers of the table-maintenance sources (table_maintenance.cpp,
// table_indexes.cpp, table_import.cpp, table_restructure.cpp): scope holds
// of a database flag, of the data manager an operation uses and of
// AutoIncWriteEnabled, and the index options in the storage's bits.
// Internal to db/access.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>

#include "dataset/db_common.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/format/table_format.h"

namespace db {

// Holds one database flag of a dataset for a scope; a flag that was already
// held by the caller stays held.
class TDBFlagHold {
 public:
  TDBFlagHold(TUlvoDataset& dataset, std::int32_t flag) : dataset_(dataset), flag_(flag) {
    if (dataset_.HasDBFlag(flag_)) return;
    dataset_.SetDBFlag(flag_, true);
    held_ = true;
  }
  ~TDBFlagHold() {
    if (!held_) return;
    try {
      dataset_.SetDBFlag(flag_, false);
    } catch (const std::exception& e) {
      NotifyError(e.what());
    }
  }
  TDBFlagHold(const TDBFlagHold&) = delete;
  TDBFlagHold& operator=(const TDBFlagHold&) = delete;

  // Releases the flag where a failure may still reach the caller.
  void Release() {
    if (!held_) return;
    held_ = false;
    dataset_.SetDBFlag(flag_, false);
  }

 private:
  TUlvoDataset& dataset_;
  std::int32_t flag_;
  bool held_ = false;
};

inline std::uint8_t IndexOptionBits(const ds::TIndexOptions& options) {
  std::uint8_t bits = 0;
  if (options.Contains(ds::ixPrimary)) bits |= ixPrimary;
  if (options.Contains(ds::ixUnique)) bits |= ixUnique;
  if (options.Contains(ds::ixDescending)) bits |= ixDescending;
  if (options.Contains(ds::ixCaseInsensitive)) bits |= ixCaseInsensitive;
  return bits;
}

// Drops the data manager an operation used when the operation ends.
class TDataManagerRelease {
 public:
  explicit TDataManagerRelease(std::shared_ptr<TUlvoDataManager>& manager) : manager_(manager) {}
  ~TDataManagerRelease() { manager_.reset(); }
  TDataManagerRelease(const TDataManagerRelease&) = delete;
  TDataManagerRelease& operator=(const TDataManagerRelease&) = delete;

 private:
  std::shared_ptr<TUlvoDataManager>& manager_;
};

// Sets AutoIncWriteEnabled for one assignment.
class TAutoIncWrite {
 public:
  explicit TAutoIncWrite(TUlvoDataset& dataset) : dataset_(dataset) { dataset_.SetAutoIncWriteEnabled(true); }
  ~TAutoIncWrite() { dataset_.SetAutoIncWriteEnabled(false); }
  TAutoIncWrite(const TAutoIncWrite&) = delete;
  TAutoIncWrite& operator=(const TAutoIncWrite&) = delete;

 private:
  TUlvoDataset& dataset_;
};

}  // namespace db
