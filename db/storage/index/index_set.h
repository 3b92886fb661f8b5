// TTableIndexes: the indexes of one open table — definitions, record
// orders, built flags and the `.idx` header — with adding, deleting,
// preparing and the `.idx` load and save. The data manager owns one and
// supplies the table through IIndexedTable and the file through
// TIndexFileAccess. Orders are sorted with the record id as last tie-break,
// so each is a total order; a saved order is used only after a one-pass
// check that it is a sorted permutation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/files/database_files.h"
#include "db/storage/index/index_build.h"
#include "db/storage/index/index_order.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/format/table_format.h"

namespace db {

// The table's `.idx` file as the data manager holds it.
struct TIndexFileAccess {
  IDatabaseFiles& Files;
  TFileStoreMode StoreMode = 0;
  std::string FileName;  // "<table>.idx"
  TFileRef& File;        // the open `.idx`; closed and reopened by SaveIndexes
};

// How LoadIndexes ended.
enum class TIndexLoadResult {
  Loaded,    // definitions and orders as stored
  Rebuilt,   // definitions as stored, orders sorted again
  Defaults,  // definitions unreadable: default indexes
};

class TTableIndexes {
 public:
  explicit TTableIndexes(IIndexedTable& table) : table_(&table) {}

  std::int32_t IndexCount() const { return static_cast<std::int32_t>(headers_.size()); }
  const IndexHeaderType& Header(std::int32_t indexNo) const { return headers_.at(static_cast<std::size_t>(indexNo)); }
  // The order (sorted once PrepareIndex ran).
  const TIndexOrder& Order(std::int32_t indexNo) const { return orders_.at(static_cast<std::size_t>(indexNo)); }
  TIndexOrder& Order(std::int32_t indexNo) { return orders_.at(static_cast<std::size_t>(indexNo)); }
  bool Built(std::int32_t indexNo) const { return built_.at(static_cast<std::size_t>(indexNo)); }
  // The index's key comparison over whole records, prepared once per
  // definition (dropped when definitions are deleted or cleared); the
  // reference holds until definitions are added, deleted or cleared.
  const TKeyComparator& Comparator(std::int32_t indexNo);
  void SetBuilt(std::int32_t indexNo, bool value) { built_.at(static_cast<std::size_t>(indexNo)) = value; }
  // Whether two records have equal keys under the index (built first when needed).
  bool HasDuplicateKeys(std::int32_t indexNo);
  // The `.idx` header in memory; IndexCount counts every index ("$" too).
  TIndexFileHeader IndexFileHeader() const {
    TIndexFileHeader h = fileHeader_;
    h.IndexCount = IndexCount();
    return h;
  }

  // True by default: builds send no progress reports.
  bool SilentIndexBuild() const { return silent_; }
  void SetSilentIndexBuild(bool value) { silent_ = value; }
  // Sorts run so far (BuildIndex calls).
  std::int64_t SortCount() const { return sortCount_; }

  // Field-name lists separated by ";" or ","; options are TIndexOptions.
  void AddIndex(std::string_view name, std::string_view fields, bool noSave, std::string_view caseInsFields,
                std::string_view descFields, std::uint8_t options, TIndexFileAccess* file);
  // caseTexts "yes"/"no" and orderTexts "up"/"down" per key field.
  void InternalAddIndex(std::string_view name, const std::vector<std::string>& fieldNames, bool descendingAll,
                        bool caseInsensitiveAll, std::uint8_t options, const std::vector<std::string>& caseTexts,
                        const std::vector<std::string>& orderTexts);
  bool IndexExists(std::string_view name) const;
  // Adds an unsaved index under a fresh "$_IDX_" name; the name.
  std::string CreateAutoIndex(std::string_view fields, std::string_view descFields, std::string_view caseInsFields);
  // The position the index had.
  std::int32_t DeleteIndex(std::string_view name, bool noSave, TIndexFileAccess* file);
  // report = 1 allows progress reports.
  void PrepareIndex(std::int32_t indexNo, std::int32_t report);
  void PrepareAllIndexes();
  void RebuildAllIndexes();
  void CreateDefaultIndexes(bool autoIndexes);
  // Whether a record change must keep every built index up to date: always
  // above kSmallTableLimit records; on smaller tables not within a burst of
  // more than kChangeBurstLimit changes less than kChangeBurstInterval ms apart.
  bool MaintainAllIndexes();
  static constexpr std::int32_t kSmallTableLimit = 10;
  static constexpr std::int64_t kChangeBurstInterval = 1000;
  static constexpr std::int32_t kChangeBurstLimit = 100;

  // Reads `.idx` at open; never fails on a damaged or stale file. A fall-back
  // to the default indexes goes to NotifyError with the indexes it lost.
  TIndexLoadResult LoadIndexes(TIndexFileAccess& file);
  // Writes `<table>.idx.new` and puts it in place of `.idx`.
  void SaveIndexes(TIndexFileAccess& file);
  void SaveIndexesIfChanged(TIndexFileAccess& file);

  // Every definition, order and flag gone.
  void Clear();

 private:
  std::int32_t FindIndex(std::string_view name) const;
  // The `.idx` image SaveIndexes writes.
  std::vector<std::uint8_t> EncodeIndexFile();

  IIndexedTable* table_;
  std::vector<IndexHeaderType> headers_;
  std::vector<TIndexOrder> orders_;
  std::vector<bool> built_;
  std::vector<std::optional<TKeyComparator>> comparators_;  // by index; filled on first use
  TIndexFileHeader fileHeader_;
  bool silent_ = true;
  std::int64_t sortCount_ = 0;
  std::int64_t lastChangeTick_ = 0;
  std::int32_t changeBurstCount_ = 0;
};

}  // namespace db
