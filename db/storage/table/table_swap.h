// Crash-safe whole-table renames: the marker `<table>.mnt` of a maintenance
// step that renames table files, and the steps themselves.
//
// A step that replaces a table (restructure, import into an existing table)
// first fills the new structure under the temporary name TempTableName(T)
// and flushes it; then the marker {Swap, T, backup, temp} is written and
// flushed, T's files are renamed to the backup name, the temporary files to
// T, the backup is deleted and the marker goes. A table rename writes
// {Rename, T, target} and moves T's files one by one.
//
// Each step is finished from its marker alone, whatever part of it ran
// (every phase can be told from which `.dat` files exist, `.dat` moving
// last), so an open that finds a marker completes the step. A marker torn
// by a stop while it was written never committed: nothing was renamed, and
// the temporary table is dropped, as it is when an open finds one without
// a marker (its fill was cut short).
//
// File (little-endian): "TMNT", version u32 (1), step u32, then the table,
// target and temporary names (u32 length, bytes), CRC-32 of all before it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/storage/files/database_files.h"

namespace db {

inline constexpr const char* kMarkerExt = ".mnt";

// What an interrupted step was doing.
enum class TMaintenanceStep : std::uint32_t { Swap = 1, Rename = 2 };

struct TMaintenanceMarker {
  TMaintenanceStep Step = TMaintenanceStep::Swap;
  std::string Table;   // the table the marker belongs to
  std::string Target;  // Swap: the backup name; Rename: the new name
  std::string Temp;    // Swap: the filled new structure
};

std::vector<std::uint8_t> EncodeMaintenanceMarker(const TMaintenanceMarker& marker);
// The marker, or nothing when the bytes are torn or damaged.
std::optional<TMaintenanceMarker> DecodeMaintenanceMarker(std::span<const std::uint8_t> bytes);

// The name a new structure of `table` is filled under.
std::string TempTableName(const std::string& table);

// The table files of one store and the steps that rename them.
class TTableFileSteps {
 public:
  TTableFileSteps(IDatabaseFiles& files, TFileStoreMode storeMode) : files_(files), storeMode_(storeMode) {}

  // Writes the marker of `marker.Table` and flushes it (synced when the database syncs).
  void WriteMarker(const TMaintenanceMarker& marker);
  // Runs (or finishes) the step and removes the marker.
  void Finish(const TMaintenanceMarker& marker);
  // At open of `table`, before anything reads its files: finishes a step
  // its marker names, or drops a temporary table left without one. A
  // read-only open cannot finish a step: it raises. True when a marker was
  // found.
  bool Recover(const std::string& table, bool readOnly);
  // Moves every file of `from` that exists to `to`, replacing the target's
  // file of that extension; `.dat` goes last. Raises with the file that
  // could not be moved.
  void MoveFiles(const std::string& from, const std::string& to);
  // Deletes every file of `table` (the journal first, `.dat` last).
  void DeleteFiles(const std::string& table);

 private:
  bool Exists(const std::string& name) { return files_.FileExists(name, storeMode_); }

  IDatabaseFiles& files_;
  TFileStoreMode storeMode_;
};

}  // namespace db
