// Load and save of `.idx` for TTableIndexes. Load trusts nothing it reads:
// definitions are decoded with bounds and field-number checks, and a stored
// order is used only when it is a sorted permutation of the record numbers;
// otherwise orders are rebuilt (definitions kept) or the default indexes
// made, which the error-notice hook is told of with the indexes lost. Save
// writes the whole image to `<table>.idx.new` and replaces `.idx` with it,
// so a stop mid-save leaves the previous file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/engine_state.h"
#include "db/storage/index/index_set.h"
#include "db/storage/format/le_codec.h"
#include "rtl/exceptions.h"

namespace db {
namespace {

bool IsTemporaryName(const std::string& name) { return !name.empty() && name[0] == '$'; }

// The notice of a fall-back to the default indexes: the table, the indexes
// read from the file that no default replaces (unique ones marked) and how
// many definitions could not be read (-1: the file's header was unreadable).
std::string DefaultIndexesNotice(const std::string& fileName, const std::vector<IndexHeaderType>& lost,
                                 std::int32_t unread) {
  const std::size_t dot = fileName.rfind('.');
  const std::string table = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  std::string text = "Index file \"" + fileName + "\" of table \"" + table +
                     "\" is damaged or missing: the default indexes replace its indexes";
  bool unique = false;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    const bool isUnique = (lost[i].Options & (ixUnique | ixPrimary)) != 0;
    unique = unique || isUnique;
    text += (i == 0 ? "; lost: \"" : ", \"") + lost[i].Name + "\"" + (isUnique ? " (unique)" : "");
  }
  if (unique) text += "; uniqueness is no longer enforced";
  if (unread < 0) text += "; its index definitions could not be read";
  if (unread > 0) text += "; " + std::to_string(unread) + " more could not be read";
  return text;
}

}  // namespace

TIndexLoadResult TTableIndexes::LoadIndexes(TIndexFileAccess& file) {
  const TTableHeader& table = table_->TableHeader();
  Clear();
  fileHeader_ = TIndexFileHeader{table.ChangeCounter, 0, table.Version};
  const std::string newName = file.FileName + ".new";  // left by a stopped save
  if (!table_->ReadOnly() && file.Files.FileExists(newName, file.StoreMode)) {
    file.Files.DeleteFile(newName, file.StoreMode);
  }
  const std::vector<std::uint8_t> bytes = ReadWholeFile(*file.File);
  TLeReader in(bytes);
  bool readable = bytes.size() >= static_cast<std::size_t>(kIndexFileHeaderSize);
  std::int32_t atIndexes = 0;
  TIndexFileHeader stored;
  if (readable) {
    stored = DecodeIndexFileHeader(in);
    readable = stored.IndexCount > 0;
  }
  for (std::int32_t i = 0; readable && i < stored.IndexCount; ++i) {
    std::optional<IndexHeaderType> index = DecodeIndexDefinition(in, table.Version, table.FieldCount);
    if (!index) {
      readable = false;
      break;
    }
    if (index->Name[0] == '@') ++atIndexes;
    headers_.push_back(std::move(*index));
    orders_.emplace_back();
    built_.push_back(true);
  }
  if (!readable) {
    // A file saved with no definitions loses nothing.
    const bool noneSaved = bytes.size() == static_cast<std::size_t>(kIndexFileHeaderSize) && stored.IndexCount == 0;
    const std::int32_t unread =
        stored.IndexCount > 0 ? stored.IndexCount - static_cast<std::int32_t>(headers_.size()) : -1;
    std::vector<IndexHeaderType> read = std::move(headers_);
    Clear();
    fileHeader_ = TIndexFileHeader{table.ChangeCounter, 0, table.Version};
    CreateDefaultIndexes(atIndexes > 1);
    RebuildAllIndexes();
    if (!table_->ReadOnly()) SaveIndexes(file);
    if (!noneSaved) {
      std::erase_if(read, [this](const IndexHeaderType& h) { return IndexExists(h.Name); });
      NotifyError(DefaultIndexesNotice(file.FileName, read, unread));
    }
    return TIndexLoadResult::Defaults;
  }
  fileHeader_ = stored;
  fileHeader_.IndexCount = IndexCount();
  if (table.RecordCount <= 0) return TIndexLoadResult::Loaded;
  bool usable = stored.ChangeCounter == table.ChangeCounter;
  const auto count = static_cast<std::size_t>(table.RecordCount);
  std::vector<std::int32_t> numbers(count);
  for (std::size_t i = 0; usable && i < headers_.size(); ++i) {
    if (in.Remaining() < count * 4) {
      usable = false;
      break;
    }
    for (auto& n : numbers) n = in.I32();
    orders_[i].Assign(numbers);
    usable = IsSortedPermutation(headers_[i], *table_, orders_[i]);
  }
  if (usable) return TIndexLoadResult::Loaded;
  RebuildAllIndexes();
  return TIndexLoadResult::Rebuilt;
}

std::vector<std::uint8_t> TTableIndexes::EncodeIndexFile() {
  const TTableHeader& table = table_->TableHeader();
  TLeWriter out;
  std::int32_t saved = 0;
  for (const auto& h : headers_) saved += IsTemporaryName(h.Name) ? 0 : 1;
  fileHeader_.ChangeCounter = table.ChangeCounter;
  EncodeIndexFileHeader(TIndexFileHeader{table.ChangeCounter, saved, table.Version}, out);
  for (const auto& h : headers_) {
    if (!IsTemporaryName(h.Name)) EncodeIndexDefinition(h, table.Version, out);
  }
  if (table.RecordCount > 0) {
    for (std::int32_t i = 0; i < IndexCount(); ++i) {
      if (IsTemporaryName(headers_[static_cast<std::size_t>(i)].Name)) continue;
      PrepareIndex(i, 1);
      for (auto c = orders_[static_cast<std::size_t>(i)].CursorAt(0); !c.AtEnd(); c.Next()) out.I32(c.Value());
    }
  }
  return out.Take();
}

void TTableIndexes::SaveIndexes(TIndexFileAccess& file) {
  const std::vector<std::uint8_t> image = EncodeIndexFile();
  const std::string newName = file.FileName + ".new";
  {
    TFileRef staged = file.Files.OpenFile(newName, file.StoreMode, {.Create = true});
    try {
      staged->WriteBuffer(image.data(), static_cast<std::int64_t>(image.size()));
      staged->Flush();
    } catch (...) {
      file.Files.CloseFile(*staged);
      staged.reset();
      file.Files.DeleteFile(newName, file.StoreMode);
      throw;
    }
    file.Files.CloseFile(*staged);
  }
  if (file.File) {
    file.Files.CloseFile(*file.File);
    file.File.reset();
  }
  const bool replaced = file.Files.ReplaceFile(newName, file.FileName, file.StoreMode);
  file.File = file.Files.OpenFile(file.FileName, file.StoreMode, {});
  if (!replaced) {
    file.Files.DeleteFile(newName, file.StoreMode);
    throw rtl::Exception("Error in TUlvoDataManager.SaveIndexes - cannot replace file \"" + file.FileName + "\"");
  }
}

void TTableIndexes::SaveIndexesIfChanged(TIndexFileAccess& file) {
  std::int32_t storedCounter = -1;
  if (file.File && file.File->GetSize() >= kIndexFileHeaderSize) {
    std::vector<std::uint8_t> head(static_cast<std::size_t>(kIndexFileHeaderSize));
    file.File->SetPosition(0);
    file.File->ReadBuffer(head.data(), kIndexFileHeaderSize);
    TLeReader in(head);
    storedCounter = DecodeIndexFileHeader(in).ChangeCounter;
  }
  if (storedCounter != table_->TableHeader().ChangeCounter) SaveIndexes(file);
}

}  // namespace db
