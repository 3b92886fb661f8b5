// The container's directory: 512-byte items (files and folders) kept whole
// in memory with two sorted indexes, by folded name and by parent folder,
// and written through to a chain of directory pages on every change.
//
// Directory item (512 bytes, little-endian; its number is its slot):
//    0   4  FirstMapPageNo  int32, first page-map page; -1 = no pages
//    4   8  Size            int64
//   12   8  CreationTime    FILETIME (UTC)    20  8  LastWriteTime   28  8  LastAccessTime
//   36   4  Attributes      0x10 for folders  40  4  ParentID (-1 = root)
//   44   4  reserved        48 172 PasswordBlock (zeros without a password)
//  220   1  IsDirectory    221  1  Deleted    222  1  HasPassword    223 1 reserved
//  224 260  Name, zero-terminated, at most 259 characters        484 28 reserved
// A directory page holds ItemsPerPage = PageDataSize div 512 items as its
// data (page type 1, the header's encryption, checksum type 0); page k holds
// items k * ItemsPerPage onward. The file header's DIRPageCount and
// DIRItemCount say how much of the chain counts, so the header is the commit
// point of every new item or page.
//
// A directory page is rewritten in place only when every byte that changes
// lies before the page's first cut (TPageFileManager::FirstCut), so that a
// stop inside the write leaves it whole. Otherwise the page goes to a fresh
// copy, which the previous page's NextPageNo (or the header's
// FirstDIRPageNo) then names, and the old page is freed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/container/free_space.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/password_block.h"
#include "db/storage/container/usfs_arrays.h"

namespace usfs {

// Bytes of an item; characters of a name (its 260-byte field less the zero).
inline constexpr int kDirItemSize = 512;
inline constexpr int kMaxItemName = 259;
// The Attributes bit of a folder.
inline constexpr std::int32_t kDirectoryAttr = 0x10;
inline constexpr int kErrNoPage = -17;  // no page could be obtained

// One directory item; the fields as in the layout above.
struct TDirItem {
  std::int32_t FirstMapPageNo = -1;
  std::int64_t Size = 0;
  std::int64_t CreationTime = 0;
  std::int64_t LastWriteTime = 0;
  std::int64_t LastAccessTime = 0;
  std::int32_t Attributes = 0;
  std::int32_t ParentID = -1;
  TPasswordBlock PasswordBlock{};
  std::uint8_t IsDirectory = 0;
  std::uint8_t Deleted = 0;
  std::uint8_t HasPassword = 0;
  std::string Name;

  // The stored form: Name cut to 259 bytes, reserved bytes zero.
  void Serialize(std::uint8_t* out) const;  // 512 bytes
  // From 512 stored bytes; Name up to its zero byte, at most 259 bytes.
  static TDirItem Parse(const std::uint8_t* in);
};

// What an enumeration returns for an item.
struct TFindData {
  std::int32_t Attributes = 0;
  std::int64_t CreationTime = 0, LastAccessTime = 0, LastWriteTime = 0;
  std::uint32_t SizeHigh = 0, SizeLow = 0;
  std::string Name;
};

// An enumeration's handle and its current item (FindFirst, FindNext).
struct TSearchRec {
  std::int32_t Time = 0;  // DOS date and time of the local LastWriteTime
  std::int32_t Size = 0;  // low 32 bits of the size
  std::int32_t Attr = 0;
  std::string Name;
  // Attribute bits of 0x1E not asked for; items with one of them are skipped.
  std::int32_t ExcludeAttr = 0;
  int FindHandle = -1;  // slot of the enumeration, -1 = none
  TFindData FindData;
};

// Splits at the last separator: folder part ("\" for a leading one) and
// name; a trailing separator is dropped. False without a separator (name
// is then the whole path, folder "").
bool SplitPath(std::string_view path, std::string& folder, std::string& name);
// Wildcards * and ?; "*.*" matches everything, names without a dot too.
// ignoreCase pairs letters 32 apart (ASCII and the 1252 accented ones).
bool MatchMask(std::string_view name, std::string_view mask, bool ignoreCase);

// The items in memory by slot, two indexes over the live (not deleted) ones,
// and the open enumerations.
class TDIRArray {
 public:
  // itemsPerPage (at least 1) sets the growth step.
  explicit TDIRArray(int itemsPerPage);

  // Slots (deleted items included), live items, and slots reserved.
  int ItemTotal() const { return static_cast<int>(items_.size()); }
  int LiveCount() const { return liveCount_; }
  int Capacity() const { return capacity_; }
  // Live item numbers sorted by folded name, and by ParentID.
  const TIntegerArray& NameIndex() const { return nameIndex_; }
  const TIntegerArray& ParentIndex() const { return parentIndex_; }

  // Reserves n slots; 0 empties everything, enumerations too; n below
  // ItemTotal raises.
  void SetSize(int n);
  // Appends item in a new slot, indexed unless it is deleted.
  void Add(const TDirItem& item);
  // Replaces slot itemNo and its index entries; a bad number raises.
  void UpdateItem(const TDirItem& item, int itemNo);
  // The item in slot itemNo; a bad number raises.
  const TDirItem& ReadItem(int itemNo) const;
  // Lookup: first index position with the key's name (or parent), -1 when
  // none. ForInsert: a position that keeps the index sorted.
  int Find(const TDirItem& key, bool byName, bool forInsert) const;
  // Item number of a path from folder base: -1 root, -2 / -3 not found.
  // "\" and "/" separate; a leading one starts at the root, a trailing one
  // is allowed, ".." goes up; names compare folded.
  int FindPath(std::string_view path, int base) const;

  // Starts an enumeration of the items in mask's folder (from base) whose
  // names match its last part (ignoring case), in slot order, and fills rec
  // with the first: 0; -2 no such folder; -5 no item.
  int FindFirst(std::string_view mask, std::int32_t attr, int base, TSearchRec& rec);
  // rec takes the next item: 0; -5 at the end or for an unknown handle, -4
  // after FindClose.
  int FindNext(TSearchRec& rec);
  // Ends the enumeration; its handle may be given out again.
  void FindClose(TSearchRec& rec);
  // Sets rec's item fields from item itemNo.
  void FillSearchRec(int itemNo, TSearchRec& rec) const;

 private:
  int FindInIndex(const TIntegerArray& index, const TDirItem& key, bool byName, bool forInsert) const;
  int PositionOf(const TIntegerArray& index, const TDirItem& key, bool byName, int itemNo) const;

  int itemsPerPage_;
  int capacity_ = 0;
  int step_;
  std::vector<TDirItem> items_;
  int liveCount_ = 0;
  TIntegerArray nameIndex_;
  TIntegerArray parentIndex_;
  std::vector<std::optional<TIntegerArray>> findLists_;
};

// The directory of a container: its items in memory, written through to the
// directory pages. Paths are taken from the root.
class TDIRManager {
 public:
  // Loads the directory of the container.
  TDIRManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpace);

  // Reads the items of the chain the header counts; a bad page or an invalid
  // item raises.
  void Load();
  // Puts item into the first deleted slot, else appends it, adding a
  // directory page when the last is full; false (LastError kErrNoPage)
  // without a page.
  bool AddItem(const TDirItem& item);
  // Rewrites item n and its directory page.
  void WriteItem(int itemNo, const TDirItem& item);
  // Adds an empty file item for path (with a password block when password
  // is given): its item number, or -1 for the root, a missing folder, a bad
  // name, a name in use, or no page.
  int CreateItem(std::string_view path, std::string_view password, std::string_view question,
                 std::string_view answer);
  // Counts an open of the file at path and stamps its LastAccessTime (unless
  // read-only): its item number, -1 for none or a folder. fileKey comes from
  // password whether it is right or not ("" without one): the caller checks it.
  int OpenItem(std::string_view path, std::string_view password, std::string& fileKey);
  // Counts a close (never below 0).
  void CloseItem(int itemNo);
  // Opens counted for an item; -1 for a bad number.
  int OpenCount(int itemNo) const;
  // Whether password opens the item at path: true without a password,
  // false for no item.
  bool CheckItemPassword(std::string_view path, std::string_view password) const;

  // Renames or moves a closed item, creating newPath's missing folders;
  // false for no item, an open one, a name in use, the root, a bad name or
  // a folder into its own subtree.
  bool RenameItem(std::string_view oldPath, std::string_view newPath);
  // TDIRArray's enumeration from the root.
  int FindFirst(std::string_view mask, std::int32_t attr, TSearchRec& rec);
  int FindNext(TSearchRec& rec) { return items_.FindNext(rec); }
  void FindClose(TSearchRec& rec) { items_.FindClose(rec); }
  // Adds one folder; false when path exists (folder or file), its parent is
  // missing, the name is bad or no page is found.
  bool CreateDirectory(std::string_view path);
  // Creates every missing folder of path; whether path is a folder then.
  // Raises when a folder on the way cannot be made or a component is empty.
  bool ForceDirectories(std::string_view path);
  // Whether path is a folder; "\", "/" and "." are the root.
  bool DirectoryExists(std::string_view path);

  // TDIRArray::FindPath from the root.
  int FindPath(std::string_view path) const { return items_.FindPath(path, CurrentDir); }
  const TDIRArray& Items() const { return items_; }
  // Page numbers of the directory chain, in order.
  const TIntegerArray& DIRPageMap() const { return dirPageMap_; }
  // Items a directory page holds, and the data bytes they fill.
  int ItemsPerPage() const { return itemsPerPage_; }
  int PageBytes() const { return pageBytes_; }

  // kErrNoPage when the last change found no page, else 0.
  int LastError = 0;
  const int CurrentDir = -1;  // relative paths start at the root

 private:
  // Writes directory page pageIndex from the items; lastChanged is the last
  // data offset that may differ from the stored page (-1 none), readHeader
  // false for a new page that nothing names yet.
  void WriteDirPage(int pageIndex, bool readHeader, int lastChanged, const char* where);
  // Builds page pageIndex from the items under header and writes it at pageNo.
  void StoreDirPage(int pageIndex, std::int32_t pageNo, TPage& header, const char* where);
  // Writes page pageIndex under header to a fresh page, links that in and
  // frees the old one.
  void CopyDirPage(int pageIndex, TPage header, const char* where);
  // Makes the chain name page pageIndex at its new number.
  void LinkDirPage(int pageIndex, const char* where);
  int ParentOf(std::string_view path, std::string& name) const;

  TPageFileManager& pm_;
  TFreeSpaceManager& fs_;
  int itemsPerPage_;
  int pageBytes_;
  TDIRArray items_;
  TIntegerArray dirPageMap_;
  std::vector<int> openCounts_;
};

}  // namespace usfs
