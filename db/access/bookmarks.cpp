// Bookmarks of a TUlvoDataset. A bookmark is the record id (int32) of a
// record: ids never change, while physical record numbers do when another
// record is deleted, so a bookmark finds its record again through the
// record-id index (FindRecordByID). The framework's 8-byte bookmark holds
// the id in its first 4 bytes; every record buffer carries the id and the
// bookmark flag right after the stored record.
#include <cstring>

#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// A bookmark too short to hold an id counts as none.
bool HasId(const ds::TBookmark& bookmark) { return bookmark.size() >= 4; }

std::int32_t IdOf(const std::uint8_t* data) {
  std::int32_t id = 0;
  std::memcpy(&id, data, 4);
  return id;
}

}  // namespace

void TUlvoDataset::GetBookmarkData(ds::TRecordBuffer buffer, std::uint8_t* data) {
  if (data == nullptr) throw rtl::Exception("Error in TUlvoDataSet.GetBookmarkData - 0 pointer Data");
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.GetBookmarkData - 0 pointer Buffer");
  std::memcpy(data, buffer + StoredRecordSize(), 4);
}

void TUlvoDataset::SetBookmarkData(ds::TRecordBuffer buffer, const std::uint8_t* data) {
  if (data == nullptr) return;
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.SetBookmarkData - 0 pointer to Buffer.");
  std::memcpy(buffer + StoredRecordSize(), data, 4);
}

ds::TBookmarkFlag TUlvoDataset::GetBookmarkFlag(ds::TRecordBuffer buffer) {
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.GetBookmarkFlag - 0 pointer Buffer");
  const std::uint8_t flag = buffer[StoredRecordSize() + 4];
  return flag <= ds::bfInserted ? static_cast<ds::TBookmarkFlag>(flag) : ds::bfCurrent;
}

void TUlvoDataset::SetBookmarkFlag(ds::TRecordBuffer buffer, ds::TBookmarkFlag flag) {
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.SetBookmarkFlag - 0 pointer Buffer");
  buffer[StoredRecordSize() + 4] = static_cast<std::uint8_t>(flag);
}

void TUlvoDataset::InternalGotoBookmark(const std::uint8_t* data) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (data == nullptr) throw rtl::Exception("Error in TUlvoDataSet.InternalGoToBookmark - 0 pointer Bookmark");
  if (Bof() && Eof()) return;
  const std::int32_t id = IdOf(data);
  lastBookmark_ = id;
  const std::int32_t old = currentPos_;
  std::int32_t position = FindRecordByID(id);
  if (position > VisibleCount() - 1) position = VisibleCount() - 1;
  currentPos_ = position;
  if (currentPos_ != old && State() != ds::dsInsert) FreeBlobCache();
}

int TUlvoDataset::CompareBookmarks(const ds::TBookmark& a, const ds::TBookmark& b) {
  TSessionLock lock(GetSession());
  const bool hasA = HasId(a);
  const bool hasB = HasId(b);
  if (hasA != hasB) return hasA ? -1 : 1;
  if (!hasA) return 0;
  if (!tableOpen_) return 0;
  const std::int32_t idA = IdOf(a.data());
  const std::int32_t idB = IdOf(b.data());
  if (idA == idB) return 0;
  const std::int32_t posA = FindRecordByID(idA, true);
  const std::int32_t posB = FindRecordByID(idB, true);
  return posA > posB ? 1 : posA < posB ? -1 : 0;
}

bool TUlvoDataset::BookmarkValid(const ds::TBookmark& bookmark) {
  TSessionLock lock(GetSession());
  if (!tableOpen_) return false;
  RefreshIfChanged();
  if (!HasId(bookmark)) return false;
  const std::int32_t position = FindRecordByID(IdOf(bookmark.data()));
  return position >= 0 && position < VisibleCount();
}

}  // namespace db
