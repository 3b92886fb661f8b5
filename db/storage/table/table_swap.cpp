// Crash-safe whole-table renames (see table_swap.h).
#include "db/storage/table/table_swap.h"

#include <exception>

#include "db/storage/container/crc32.h"
#include "db/storage/format/le_codec.h"
#include "db/storage/table/table_journal.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {
namespace {

constexpr std::uint8_t kSwapMagic[4] = {'T', 'M', 'N', 'T'};
constexpr std::uint32_t kSwapVersion = 1;
constexpr std::uint32_t kMaxName = 4096;
// The order files move and go in: the journal first (it must never complete
// another table's files), `.dat` last (its presence tells a phase's end).
constexpr const char* kTableExts[] = {kJournalExt, ".bdf", ".bif", ".idx", ".dat"};

// Stored as a u32 byte count followed by the raw bytes, so "AB" takes 6 bytes and an empty name
// takes 4.
void Text(TLeWriter& out, const std::string& text) {
  out.U32(static_cast<std::uint32_t>(text.size()));
  out.Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::string Text(TLeReader& in) {
  const std::uint32_t n = in.U32();
  if (in.Failed() || n > kMaxName || n > in.Remaining()) {
    // Skipping one byte past the end makes the reader fail, so the decoder can read all three
    // names and test Failed() once. The length is checked before any bytes are read, so a damaged
    // count cannot ask for a huge buffer.
    in.Skip(in.Remaining() + 1);
    return {};
  }
  const std::vector<std::uint8_t> bytes = in.Bytes(n);
  return std::string(bytes.begin(), bytes.end());
}

std::string MarkerName(const std::string& table) { return table + kMarkerExt; }
std::string SwapDatName(const std::string& table) { return table + ".dat"; }

}  // namespace

std::vector<std::uint8_t> EncodeMaintenanceMarker(const TMaintenanceMarker& marker) {
  TLeWriter out;
  out.Bytes(kSwapMagic);
  out.U32(kSwapVersion);
  out.U32(static_cast<std::uint32_t>(marker.Step));
  Text(out, marker.Table);
  Text(out, marker.Target);
  Text(out, marker.Temp);
  std::vector<std::uint8_t> bytes = out.Take();
  // The checksum covers everything from the magic to the last name, so it is computed over the
  // finished bytes and appended after them.
  TLeWriter crc;
  crc.U32(usfs::Crc32(bytes.data(), bytes.size()));
  const std::vector<std::uint8_t> tail = crc.Take();
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

std::optional<TMaintenanceMarker> DecodeMaintenanceMarker(std::span<const std::uint8_t> bytes) {
  // The smallest frame is 28 bytes: magic, version and step (12), three empty names (12) and the
  // checksum (4). The test also keeps the subtraction below from wrapping.
  if (bytes.size() < 4 + 4 + 4 + 12 + 4) return std::nullopt;
  const std::size_t body = bytes.size() - 4;
  TLeReader tail(bytes, body);
  if (tail.U32() != usfs::Crc32(bytes.data(), body)) return std::nullopt;
  // Limited to the body, so Remaining() reaching 0 means the names end exactly where the checksum
  // starts.
  TLeReader in(bytes.first(body));
  for (const std::uint8_t m : kSwapMagic) {
    if (in.U8() != m) return std::nullopt;
  }
  if (in.U32() != kSwapVersion) return std::nullopt;
  TMaintenanceMarker marker;
  const std::uint32_t step = in.U32();
  // Checked before the cast, so the enum only ever holds a declared step.
  if (step != static_cast<std::uint32_t>(TMaintenanceStep::Swap) &&
      step != static_cast<std::uint32_t>(TMaintenanceStep::Rename))
    return std::nullopt;
  marker.Step = static_cast<TMaintenanceStep>(step);
  marker.Table = Text(in);
  marker.Target = Text(in);
  marker.Temp = Text(in);
  if (in.Failed() || in.Remaining() != 0 || marker.Table.empty() || marker.Target.empty()) return std::nullopt;
  // Finish looks for the temporary `.dat` to tell a swap's phase, so a swap needs that name; a
  // rename may leave it empty.
  if (marker.Step == TMaintenanceStep::Swap && marker.Temp.empty()) return std::nullopt;
  return marker;
}

// Recover finds a leftover structure without a marker by this name alone, so whatever fills one
// must use it too.
std::string TempTableName(const std::string& table) { return table + ".~new"; }

void TTableFileSteps::WriteMarker(const TMaintenanceMarker& marker) {
  const std::vector<std::uint8_t> bytes = EncodeMaintenanceMarker(marker);
  const std::string name = MarkerName(marker.Table);
  TFileRef file = files_.OpenFile(name, storeMode_, {.Create = true});
  try {
    file->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file->Flush();
  } catch (...) {
    // The file is closed and its reference dropped before the delete, and the original error is
    // then rethrown.
    files_.CloseFile(*file);
    file.reset();
    files_.DeleteFile(name, storeMode_);
    throw;
  }
  files_.CloseFile(*file);
}

// Only files still under `from` are collected, which makes a repeat after a stop work: if `.bdf`
// and `.bif` have moved, the next run sees `.idx` and `.dat` and leaves the moved ones alone.
void TTableFileSteps::MoveFiles(const std::string& from, const std::string& to) {
  std::vector<const char*> exts;
  for (const char* ext : kTableExts) {
    if (Exists(from + ext)) exts.push_back(ext);
  }
  // Every target is cleared before anything is renamed.
  for (const char* ext : exts) {
    const std::string target = to + ext;
    // Names differing only in case may be one file, and clearing the target would then delete the
    // source.
    if (rtl::SameText(from + ext, target)) continue;
    if (Exists(target) && !files_.DeleteFile(target, storeMode_)) {
      throw rtl::Exception("Error in TUlvoDataManager.RenameTable - " + from + ext + " file cannot be overwritten");
    }
  }
  for (const char* ext : exts) {
    if (!files_.RenameFile(from + ext, to + ext, storeMode_)) {
      throw rtl::Exception("Error in TUlvoDataManager.RenameTable - " + from + ext + " file cannot be renamed.");
    }
  }
}

void TTableFileSteps::DeleteFiles(const std::string& table) {
  for (const char* ext : kTableExts) {
    const std::string name = table + ext;
    if (Exists(name) && !files_.DeleteFile(name, storeMode_)) {
      throw rtl::Exception("Error in TUlvoDataManager.DeleteTable - " + name + " file cannot be deleted.");
    }
  }
}

// A swap with the temporary `.dat` present and no backup `.dat` makes both moves; with both
// present, only the second; with the temporary `.dat` gone, only the cleanup is left. The marker
// goes last, so a stop or an exception before that lets Recover run this again.
void TTableFileSteps::Finish(const TMaintenanceMarker& marker) {
  if (marker.Step == TMaintenanceStep::Rename) {
    MoveFiles(marker.Table, marker.Target);
  } else if (Exists(SwapDatName(marker.Temp))) {
    // The old files go to the backup name unless they all went already.
    if (!Exists(SwapDatName(marker.Target))) MoveFiles(marker.Table, marker.Target);
    MoveFiles(marker.Temp, marker.Table);
  }
  if (marker.Step == TMaintenanceStep::Swap) DeleteFiles(marker.Target);
  const std::string name = MarkerName(marker.Table);
  if (Exists(name) && !files_.DeleteFile(name, storeMode_)) {
    throw rtl::Exception("Error in TUlvoDataManager.DeleteTable - " + name + " file cannot be deleted.");
  }
}

bool TTableFileSteps::Recover(const std::string& table, bool readOnly) {
  const std::string name = MarkerName(table);
  if (!Exists(name)) {
    // A new structure whose fill a stop cut short never committed; one
    // still open (filled by another program) cannot be deleted and stays.
    const std::string temp = TempTableName(table);
    // `.dat` is deleted ahead of the others here, unlike in DeleteFiles, so a refusal leaves the
    // whole temporary table untouched.
    if (readOnly || (Exists(SwapDatName(temp)) && !files_.DeleteFile(SwapDatName(temp), storeMode_))) return false;
    try {
      DeleteFiles(temp);
    } catch (const std::exception&) {
      // the rest goes with the next open
    }
    return false;
  }
  const std::vector<std::uint8_t> bytes = ReadDatabaseFile(files_, name, storeMode_);
  std::optional<TMaintenanceMarker> marker = DecodeMaintenanceMarker(bytes);
  // Finish takes its file names from the marker, so one naming another table would move that
  // table's files; it is handled as torn.
  if (marker && !rtl::SameText(marker->Table, table)) marker.reset();
  // Tested before the torn case, so a read-only open raises for a torn marker as well.
  if (readOnly) {
    throw rtl::Exception("TUlvoDataManager.Open - table \"" + table +
                         "\" holds a maintenance step that was not completed; open it once for writing to complete it.");
  }
  if (!marker) {
    // Torn while written: nothing was renamed yet.
    DeleteFiles(TempTableName(table));
    files_.DeleteFile(name, storeMode_);
    return true;
  }
  Finish(*marker);
  return true;
}

}  // namespace db
