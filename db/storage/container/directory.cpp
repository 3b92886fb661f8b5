// Directory items in memory and on their pages, path lookup, folders,
// renaming and enumeration. Every change writes the one directory page that
// holds the item; a new item or page becomes visible only with the file
// header that counts it, so a stop in between leaves at most a leaked page.
#include "db/storage/container/directory.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "db/storage/container/usfs_names.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/container/system_reason.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

// The name field covers bytes 224 to 483 of a stored item. Serialize and Parse must agree on these
// two numbers and on the literal offsets they use, since those offsets are the page format.
constexpr int kNameOffset = 224;
constexpr int kNameField = 260;

// Starts at the highest byte and shifts down, so the bytes 34 12 give 0x1234. The result is not
// sign-extended: callers cast it to the field's width, which turns four FF bytes back into -1. n
// may be at most 8.
std::uint64_t LoadLE(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Writes the low n bytes of v and drops the rest. Signed fields are cast to unsigned first, so
// that -1 goes out as FF bytes. Fixing the byte order here keeps the format independent of the
// processor.
void StoreLE(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// FindPath cuts its lookup key just as creation and renaming cut the stored name, so an overlong
// name still finds the item made under it.
std::string CutName(std::string_view name) {
  return std::string(name.substr(0, std::min<std::size_t>(name.size(), kMaxItemName)));
}

// A name a new item may get.
bool ValidNewName(std::string_view name) {
  // "." and ".." would clash with their meaning in paths, and a zero byte would end the name early
  // when Parse reads it back.
  return !name.empty() && name != "." && name != ".." && name.find('\0') == std::string_view::npos;
}

// Components between separators; empty ones are kept.
std::vector<std::string_view> Components(std::string_view path) {
  // "/a/b" gives "", "a", "b", and "a/" gives "a", "". The loop runs one step past the last
  // character to emit the final part, so an empty path yields one empty part. The views point into
  // path and live no longer than it does.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string PageError(const char* where, const char* what, std::int32_t pageNo) {
  return std::string(where) + what + rtl::IntToStr(pageNo);
}

}  // namespace

// ---- items ----

void TDirItem::Serialize(std::uint8_t* out) const {
  // Clearing the whole record first gives the gaps, such as bytes 44 to 47, and the tail of the
  // name a fixed content. The byte comparison in WriteItem relies on this: two equal items must
  // serialize to equal bytes.
  std::memset(out, 0, kDirItemSize);
  StoreLE(out, static_cast<std::uint32_t>(FirstMapPageNo), 4);
  StoreLE(out + 4, static_cast<std::uint64_t>(Size), 8);
  StoreLE(out + 12, static_cast<std::uint64_t>(CreationTime), 8);
  StoreLE(out + 20, static_cast<std::uint64_t>(LastWriteTime), 8);
  StoreLE(out + 28, static_cast<std::uint64_t>(LastAccessTime), 8);
  StoreLE(out + 36, static_cast<std::uint32_t>(Attributes), 4);
  StoreLE(out + 40, static_cast<std::uint32_t>(ParentID), 4);
  std::memcpy(out + 48, PasswordBlock.data(), PasswordBlock.size());
  out[220] = IsDirectory;
  out[221] = Deleted;
  out[222] = HasPassword;
  const std::size_t n = std::min<std::size_t>(Name.size(), kMaxItemName);
  std::memcpy(out + kNameOffset, Name.data(), n);
}

TDirItem TDirItem::Parse(const std::uint8_t* in) {
  TDirItem item;
  item.FirstMapPageNo = static_cast<std::int32_t>(LoadLE(in, 4));
  item.Size = static_cast<std::int64_t>(LoadLE(in + 4, 8));
  item.CreationTime = static_cast<std::int64_t>(LoadLE(in + 12, 8));
  item.LastWriteTime = static_cast<std::int64_t>(LoadLE(in + 20, 8));
  item.LastAccessTime = static_cast<std::int64_t>(LoadLE(in + 28, 8));
  item.Attributes = static_cast<std::int32_t>(LoadLE(in + 36, 4));
  item.ParentID = static_cast<std::int32_t>(LoadLE(in + 40, 4));
  std::memcpy(item.PasswordBlock.data(), in + 48, item.PasswordBlock.size());
  item.IsDirectory = in[220];
  item.Deleted = in[221];
  item.HasPassword = in[222];
  const std::uint8_t* name = in + kNameOffset;
  // The search for the terminating zero stays inside the field. A field without one is read as a
  // name of the maximum length, so damaged bytes cannot lead the read past the record.
  const void* zero = std::memchr(name, 0, kNameField);
  const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - name) : kMaxItemName;
  item.Name.assign(reinterpret_cast<const char*>(name), std::min<std::size_t>(n, kMaxItemName));
  return item;
}

// "/docs/a.txt" splits into "/docs" and "a.txt", and "/a.txt" into the root "\" and "a.txt". False
// means there was no separator, and the callers then take their current folder. One trailing
// separator is dropped first, so "docs/" gives the name "docs" and false.
bool SplitPath(std::string_view path, std::string& folder, std::string& name) {
  folder.clear();
  if (!path.empty() && IsSeparator(path.back()) && path.size() > 1) path.remove_suffix(1);
  std::size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  if (i == 0) {
    name = std::string(path);
    return false;
  }
  name = std::string(path.substr(i));
  folder = i == 1 ? std::string(1, '\\') : std::string(path.substr(0, i - 1));
  return true;
}

bool MatchMask(std::string_view name, std::string_view mask, bool ignoreCase) {
  // This mask also matches names without a dot, which the general matching below would refuse.
  if (mask == "*.*") return true;
  const std::size_t n = name.size(), m = mask.size();
  // memo[(ni * (m + 1)) + mi]: 0 unknown, 1 match, 2 no match.
  std::vector<std::uint8_t> memo((n + 1) * (m + 1), 0);
  auto charMatches = [&](char nc, char mc) {
    if (nc == mc || mc == '?') return true;
    // Letter cases differ by 32. 'A' (65) and 'a' (97) have 65 in common and match, while '@' (64)
    // and '`' (96) have just 64 and do not. The bytes are taken as unsigned so that accented
    // letters above 127 compare the same way.
    const int a = static_cast<unsigned char>(nc), b = static_cast<unsigned char>(mc);
    return ignoreCase && (a - b == 32 || b - a == 32) && (a & b) > 64;
  };
  // Memoised over (name, mask) positions: many stars stay polynomial.
  auto match = [&](auto&& self, std::size_t ni, std::size_t mi) -> bool {
    // The slot belongs to the positions the call started from, although ni and mi move on below.
    // memo keeps its size, so the reference stays valid through the recursive calls.
    std::uint8_t& slot = memo[ni * (m + 1) + mi];
    if (slot != 0) return slot == 1;
    bool result;
    for (;;) {
      // A star at the end of the mask matches whatever is left, even nothing. It has to be tested
      // before the end of the name, or "a*" would refuse "a".
      if (mi + 1 == m && mask[mi] == '*') { result = true; break; }
      if (ni == n) { result = mi == m; break; }
      if (mi == m) { result = false; break; }
      if (mask[mi] == '*') {
        result = false;
        // Lets the star swallow 0, 1, 2 and more characters until the rest of the mask fits. Each
        // recursion moves past one star, so the depth is bounded by the number of stars.
        for (std::size_t k = ni; k < n && !result; ++k) result = self(self, k, mi + 1);
        break;
      }
      if (!charMatches(name[ni], mask[mi])) { result = false; break; }
      ++ni;
      ++mi;
    }
    slot = result ? 1 : 2;
    return result;
  };
  return match(match, 0, 0);
}

// ---- TDIRArray ----

TDIRArray::TDIRArray(int itemsPerPage) : itemsPerPage_(std::max(1, itemsPerPage)), step_(itemsPerPage_) {}

// Zero is a full reset, which also drops both indexes and the open searches. Other values reserve
// room without adding items. The step doubles up to ten pages' worth of items: with 8 items per
// page, successive growths by single items take the capacity to 16, 48, 112 and 192.
void TDIRArray::SetSize(int n) {
  if (n == 0) {
    items_.clear();
    items_.shrink_to_fit();
    capacity_ = 0;
    step_ = itemsPerPage_;
    liveCount_ = 0;
    nameIndex_.Clear();
    parentIndex_.Clear();
    findLists_.clear();
    return;
  }
  if (n < ItemTotal())
    throw rtl::Exception("TDIRArray.SetSize - newSize < itemCount error.  newSize = " + rtl::IntToStr(n) +
                         " itemCount = " + rtl::IntToStr(ItemTotal()));
  if (n > capacity_) {
    step_ = std::min(step_ * 2, 10 * itemsPerPage_);
    capacity_ = std::max(n, capacity_ + step_);
    items_.reserve(static_cast<std::size_t>(capacity_));
  }
}

// The reference points into items_ and becomes invalid when the array grows. Code that changes an
// item works on a copy and hands it to UpdateItem.
const TDirItem& TDIRArray::ReadItem(int itemNo) const {
  if (itemNo < 0 || itemNo >= ItemTotal())
    throw rtl::Exception("TDIRArray.ReadItem - invalid itemNo = " + rtl::IntToStr(itemNo));
  return items_[static_cast<std::size_t>(itemNo)];
}

// Binary search for the first entry not below the key. With parents 3, 3, 5 in the index, key 3
// gives 0; key 4 gives the insert position 2 with forInsert and -1 without. The index must be
// sorted by the same comparison, so a key may not change while its item is listed.
int TDIRArray::FindInIndex(const TIntegerArray& index, const TDirItem& key, bool byName, bool forInsert) const {
  auto cmp = [&](int itemNo) {
    const TDirItem& it = items_[static_cast<std::size_t>(itemNo)];
    if (byName) return CompareNames(it.Name, key.Name);
    return it.ParentID < key.ParentID ? -1 : it.ParentID > key.ParentID ? 1 : 0;
  };
  int lo = 0, hi = index.Count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (cmp(index[mid]) < 0) lo = mid + 1; else hi = mid;
  }
  if (forInsert) return lo;
  return lo < index.Count() && cmp(index[lo]) == 0 ? lo : -1;
}

int TDIRArray::Find(const TDirItem& key, bool byName, bool forInsert) const {
  return FindInIndex(byName ? nameIndex_ : parentIndex_, key, byName, forInsert);
}

// Names repeat across folders and many items share a parent, so the key alone does not identify an
// entry. The walk starts at the first equal entry and stops when the key changes; -1 means the
// item is not indexed under this key.
int TDIRArray::PositionOf(const TIntegerArray& index, const TDirItem& key, bool byName, int itemNo) const {
  int pos = FindInIndex(index, key, byName, false);
  if (pos < 0) return -1;
  for (; pos < index.Count(); ++pos) {
    if (index[pos] == itemNo) return pos;
    const TDirItem& it = items_[static_cast<std::size_t>(index[pos])];
    if (byName ? !SameName(it.Name, key.Name) : it.ParentID != key.ParentID) return -1;
  }
  return -1;
}

void TDIRArray::Add(const TDirItem& item) {
  SetSize(ItemTotal() + 1);
  items_.push_back(item);
  // A deleted item keeps its slot, because item numbers serve as ParentID and as positions on the
  // pages, but it stays out of both indexes and so out of lookups and listings.
  if (item.Deleted) return;
  const int n = ItemTotal() - 1;
  nameIndex_.Insert(Find(item, true, true), n);
  parentIndex_.Insert(Find(item, false, true), n);
  ++liveCount_;
}

void TDIRArray::UpdateItem(const TDirItem& item, int itemNo) {
  if (itemNo < 0 || itemNo >= ItemTotal())
    throw rtl::Exception("TDIRArray.UpdateItem - invalid itemNo = " + rtl::IntToStr(itemNo));
  TDirItem& slot = items_[static_cast<std::size_t>(itemNo)];
  // The old values are needed to find the item's index entries, and the searches read items_
  // itself, so the slot may not be overwritten until both entries are gone. Both positions are
  // looked up before either is deleted: if one is missing, the throw leaves the indexes as they
  // were.
  const TDirItem old = slot;
  if (old.Deleted && item.Deleted) {
    slot = item;
    return;
  }
  if (!old.Deleted) {
    const int namePos = PositionOf(nameIndex_, old, true, itemNo);
    if (namePos < 0)
      throw rtl::Exception("TDIRArray.UpdateItem - old name position not found. Position = " + rtl::IntToStr(itemNo) +
                           ", ItemCount = " + rtl::IntToStr(ItemTotal()) + ", FileName = \"" + old.Name + "\"");
    const int parentPos = PositionOf(parentIndex_, old, false, itemNo);
    if (parentPos < 0)
      throw rtl::Exception("TDIRArray.UpdateItem - old parentID position not found. Position = " +
                           rtl::IntToStr(itemNo) + ", ItemCount = " + rtl::IntToStr(ItemTotal()) +
                           ", ParentID = " + rtl::IntToStr(old.ParentID));
    nameIndex_.Delete(namePos);
    parentIndex_.Delete(parentPos);
    --liveCount_;
  }
  // From here the item is in neither index, so its key can change without upsetting their order.
  // An item that was deleted and becomes live again arrives here directly and is just inserted.
  slot = item;
  if (!item.Deleted) {
    nameIndex_.Insert(Find(item, true, true), itemNo);
    parentIndex_.Insert(Find(item, false, true), itemNo);
    ++liveCount_;
  }
}

// Returns the item number, -1 for the root, -2 for a malformed path or a name that no live item
// bears, and -3 when the name exists but not in the folder reached. "/docs/a.txt" starts at the
// root, moves to the item "docs", then to the "a.txt" whose ParentID is that item. base is the
// folder a relative path starts from.
int TDIRArray::FindPath(std::string_view path, int base) const {
  if (path.empty() || base < -1 || base >= ItemTotal()) return -2;
  if (path.size() == 1 && IsSeparator(path[0])) return -1;
  const std::vector<std::string_view> parts = Components(path);
  int cur = base;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty()) {
      // An empty first part comes from a leading separator and restarts at the root, whatever base
      // was. An empty part in the middle, as in "a//b", is an error.
      if (i == 0) { cur = -1; continue; }
      if (i + 1 == parts.size()) break;  // trailing separator
      return -2;
    }
    if (cur >= ItemTotal()) return -3;
    if (part == "..") {
      // Above the root there is nothing to climb to, so ".." leaves -1 unchanged.
      if (cur >= 0) cur = items_[static_cast<std::size_t>(cur)].ParentID;
      continue;
    }
    TDirItem key;
    key.Name = CutName(part);
    int pos = Find(key, true, false);
    if (pos < 0) return -2;
    int found = -3;
    // Find gave the first item of this name in the whole container. The equal names that follow it
    // are tried until one lies in the current folder.
    for (; pos < nameIndex_.Count(); ++pos) {
      const TDirItem& it = items_[static_cast<std::size_t>(nameIndex_[pos])];
      if (!SameName(it.Name, key.Name)) break;
      if (it.ParentID == cur) {
        found = nameIndex_[pos];
        break;
      }
    }
    if (found < 0) return found;
    cur = found;
  }
  return cur;
}

// Collects the matching item numbers once and keeps them in a slot whose index is the search
// handle. Returns 0 with the first hit in rec, -2 when the folder is not found and -5 when nothing
// matches. The slot is taken before these checks, so it stays in use on the failing returns too,
// until FindClose.
int TDIRArray::FindFirst(std::string_view mask, std::int32_t attr, int base, TSearchRec& rec) {
  std::size_t slot = 0;
  while (slot < findLists_.size() && findLists_[slot].has_value()) ++slot;
  if (slot == findLists_.size()) findLists_.emplace_back();
  findLists_[slot].emplace();
  TIntegerArray& list = *findLists_[slot];
  rec.FindHandle = static_cast<int>(slot);
  // Keeps those bits of 0x1E that the caller did not ask for; an item bearing one of them is
  // skipped below. With attr 0x10 the excluded bits are 0x0E.
  rec.ExcludeAttr = ~attr & 0x1E;

  std::string folderPart, nameMask;
  int folder = base;
  if (SplitPath(mask, folderPart, nameMask)) {
    folder = FindPath(folderPart, base);
    if (folder < -1) return -2;
  }
  TDirItem key;
  key.ParentID = folder;
  // The parent index keeps the items of one folder side by side, so the listing reads that run and
  // stops at the first item of another folder.
  int pos = Find(key, false, false);
  if (pos >= 0) {
    for (; pos < parentIndex_.Count(); ++pos) {
      const int no = parentIndex_[pos];
      const TDirItem& it = items_[static_cast<std::size_t>(no)];
      if (it.ParentID != folder) break;
      if ((it.Attributes & rec.ExcludeAttr) == 0 && MatchMask(it.Name, nameMask, true)) list.Add(no);
    }
  }
  // Item numbers in ascending order: a stable listing.
  list.Sort(true);
  if (list.Count() == 0) return -5;
  list.Position = 0;
  FillSearchRec(list[0], rec);
  return 0;
}

// Steps through the numbers FindFirst collected but reads each item anew, so an item renamed in
// between shows its new name and an item added later does not appear. Returns -5 at the end of the
// list or for a handle out of range, and -4 for a closed one.
int TDIRArray::FindNext(TSearchRec& rec) {
  if (rec.FindHandle < 0 || static_cast<std::size_t>(rec.FindHandle) >= findLists_.size()) return -5;
  auto& slot = findLists_[static_cast<std::size_t>(rec.FindHandle)];
  if (!slot.has_value()) return -4;
  TIntegerArray& list = *slot;
  if (list.Position + 1 >= list.Count()) return -5;
  ++list.Position;
  FillSearchRec(list[list.Position], rec);
  return 0;
}

void TDIRArray::FindClose(TSearchRec& rec) {
  if (rec.FindHandle < 0 || static_cast<std::size_t>(rec.FindHandle) >= findLists_.size()) return;
  // Empties the slot without removing it, so the handles of other searches keep their meaning.
  // FindFirst reuses the first empty slot, and a handle used after closing may therefore reach a
  // different search.
  findLists_[static_cast<std::size_t>(rec.FindHandle)].reset();
}

void TDIRArray::FillSearchRec(int itemNo, TSearchRec& rec) const {
  const TDirItem& it = ReadItem(itemNo);
  rec.Time = DosDateTime(FileTimeToLocal(it.LastWriteTime));
  // Size carries the low 32 bits; larger files need the two halves in FindData. A file of
  // 5368709120 bytes gives SizeHigh 1, while SizeLow and Size are both 1073741824.
  rec.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(it.Size)));
  rec.Attr = it.Attributes;
  rec.Name = it.Name;
  rec.FindData.Attributes = it.Attributes;
  rec.FindData.CreationTime = it.CreationTime;
  rec.FindData.LastAccessTime = it.LastAccessTime;
  rec.FindData.LastWriteTime = it.LastWriteTime;
  rec.FindData.SizeHigh = static_cast<std::uint32_t>(static_cast<std::uint64_t>(it.Size) >> 32);
  rec.FindData.SizeLow = static_cast<std::uint32_t>(static_cast<std::uint64_t>(it.Size));
  rec.FindData.Name = it.Name;
}

// ---- TDIRManager ----

TDIRManager::TDIRManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpace)
    : pm_(pageManager),
      fs_(freeSpace),
      itemsPerPage_(pageManager.PageDataSize() / kDirItemSize),
      pageBytes_(itemsPerPage_ * kDirItemSize),
      items_(itemsPerPage_) {
  // Load throws on a chain or an item it cannot accept, so construction fails instead of giving a
  // manager over a partly read directory.
  Load();
}

void TDIRManager::Load() {
  items_.SetSize(0);
  dirPageMap_.Clear();
  openCounts_.clear();
  const int pageCount = pm_.PageCount();
  const int dirPages = pm_.DIRPageCount();
  const int itemCount = pm_.DIRItemCount();
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(std::max(0, itemCount)) * kDirItemSize);
  TPage page = pm_.AllocPageBuffer();
  // Marks the pages already read, so that a chain looping back on itself is refused instead of
  // being loaded twice.
  std::vector<bool> seen(static_cast<std::size_t>(std::max(1, pageCount)), false);
  std::int32_t pageNo = pm_.FirstDIRPageNo();
  // The header's page count ends the walk, not the links. A link to a page the header does not
  // count yet, as a stop inside AddItem can leave it, is thus ignored.
  for (int k = 0; k < dirPages; ++k) {
    const bool valid = pageNo >= 1 && pageNo < pageCount && !seen[static_cast<std::size_t>(pageNo)];
    if (!valid || !pm_.ReadPage(pageNo, page, {}, pageBytes_))
      throw rtl::Exception("TDIRManager.Load - can not load page, pageNo = " + rtl::IntToStr(pageNo));
    seen[static_cast<std::size_t>(pageNo)] = true;
    dirPageMap_.Add(pageNo);
    raw.insert(raw.end(), page.Data.begin(), page.Data.begin() + pageBytes_);
    pageNo = page.NextPageNo;
  }
  // The items are parsed into a separate list because a child may come before its parent, and the
  // checks look at the parent. They enter items_ once the last one has passed.
  std::vector<TDirItem> loaded;
  loaded.reserve(static_cast<std::size_t>(std::max(0, itemCount)));
  for (int i = 0; i < itemCount; ++i) loaded.push_back(TDirItem::Parse(raw.data() + static_cast<std::size_t>(i) * kDirItemSize));
  const std::int64_t dataSize = pm_.PageDataSize();
  for (int i = 0; i < itemCount; ++i) {
    const TDirItem& it = loaded[static_cast<std::size_t>(i)];
    bool ok = it.IsDirectory <= 1 && it.Deleted <= 1 && it.HasPassword <= 1;
    if (ok && !it.Deleted) {
      ok = it.ParentID >= -1 && it.ParentID < itemCount;
      if (ok && it.ParentID >= 0) {
        const TDirItem& parent = loaded[static_cast<std::size_t>(it.ParentID)];
        ok = parent.IsDirectory == 1 && parent.Deleted == 0;
      }
      ok = ok && (it.FirstMapPageNo == -1 || (it.FirstMapPageNo >= 1 && it.FirstMapPageNo < pageCount));
      // Counts the pages the size needs, rounded up: with 1000 data bytes per page, 2500 bytes
      // need 2 + 1 = 3. Dividing first avoids the overflow that adding to a huge stored size could
      // cause.
      ok = ok && it.Size >= 0 && (it.Size / dataSize) + (it.Size % dataSize != 0) <= pageCount;
    }
    if (!ok) throw rtl::Exception("TDIRManager.Load - invalid directory item, itemNo = " + rtl::IntToStr(i));
  }
  for (const TDirItem& it : loaded) items_.Add(it);
  openCounts_.assign(loaded.size(), 0);
}

// items_ must already hold the new state, as the page is built from it. readHeader keeps the link
// to the next page and is false just for a page newly added. lastChanged is the offset of the last
// differing byte within the page's items, or -1 when nothing differs.
void TDIRManager::WriteDirPage(int pageIndex, bool readHeader, int lastChanged, const char* where) {
  const std::int32_t pageNo = dirPageMap_[pageIndex];
  TPage page;
  if (readHeader && !pm_.ReadPage(pageNo, page, {}, 0))
    throw rtl::Exception(PageError(where, " - can not load  page, pageNo = ", pageNo));
  // Enciphered bytes may change anywhere in the page.
  if (lastChanged >= 0 && pm_.Encrypted() != 0) lastChanged = pageBytes_ - 1;
  // A change that ends before the page's first cut is written in place; one that reaches the cut
  // goes to a fresh page, so a stop in mid-write leaves the old page whole. If the header took 32
  // bytes and the cut lay at 512, lastChanged 479 would stay in place and 480 would move.
  if (readHeader && lastChanged >= 0 && kPageHeaderSize + lastChanged >= pm_.FirstCut(pageNo)) {
    CopyDirPage(pageIndex, page, where);
    return;
  }
  StoreDirPage(pageIndex, pageNo, page, where);
}

// Rebuilds the whole page from items_ and leaves the slots after the last item zero. With 8 items
// per page and 10 items, page 1 holds items 8 and 9 and six empty slots. AddItem counts on these
// zeros when it looks for the last changed byte.
void TDIRManager::StoreDirPage(int pageIndex, std::int32_t pageNo, TPage& page, const char* where) {
  page.Data.assign(static_cast<std::size_t>(pageBytes_), 0);
  const int first = pageIndex * itemsPerPage_;
  const int last = std::min(items_.ItemTotal(), first + itemsPerPage_);
  for (int i = first; i < last; ++i)
    items_.ReadItem(i).Serialize(page.Data.data() + static_cast<std::size_t>(i - first) * kDirItemSize);
  page.PageType = ptDirectory;
  page.EncryptionType = pm_.Encrypted();
  page.ChecksumType = 0;
  // Cleared so that the reason added to the message cannot come from an earlier call.
  errno = 0;
  if (!pm_.WritePage(pageNo, page, {}, pageBytes_))
    throw rtl::Exception(WithSystemReason(PageError(where, " - can not save page, pageNo = ", pageNo), errno));
}

// Writes the new content to a fresh page, points the chain at it and then frees the old page.
// Until the link is switched, the old page remains the valid one. header brings the link to the
// next page along, so the rest of the chain stays attached.
void TDIRManager::CopyDirPage(int pageIndex, TPage header, const char* where) {
  const std::int32_t old = dirPageMap_[pageIndex];
  TIntegerArray fresh;
  if (!fs_.GetPages(1, old, fresh, false) || fresh.Count() < 1)
    throw rtl::Exception(PageError(where, " - can not save page, pageNo = ", old));
  try {
    StoreDirPage(pageIndex, fresh[0], header, where);
  } catch (const rtl::Exception&) {
    // The chain does not refer to the fresh page yet, so it can be given back, and dirPageMap_
    // still names the old one.
    fs_.FreePages(fresh);
    throw;
  }
  // LinkDirPage takes the page number from the map, so the map has to change first.
  dirPageMap_[pageIndex] = fresh[0];
  LinkDirPage(pageIndex, where);
  TIntegerArray gone;
  gone.Add(old);
  fs_.FreePages(gone);
}

// The first page is reached from the file header, each later one from the page before it. Saving
// that single link is what makes a copied page take effect.
void TDIRManager::LinkDirPage(int pageIndex, const char* where) {
  const std::int32_t pageNo = dirPageMap_[pageIndex];
  if (pageIndex == 0) {
    pm_.SetFirstDIRPageNo(pageNo);
    pm_.SaveHeader();
    return;
  }
  const std::int32_t previous = dirPageMap_[pageIndex - 1];
  TPage header;
  if (!pm_.ReadPage(previous, header, {}, 0))
    throw rtl::Exception(PageError(where, " - can not load  page, pageNo = ", previous));
  header.NextPageNo = pageNo;
  // A header-only write changes the link alone; a cut inside the link
  // moves the previous page as well.
  if (pm_.FirstCut(previous) < 4) {
    // Moving the previous page requires a new link to it in turn, so the two methods call each
    // other towards the front of the chain. This ends at page 0 at the latest, where the file
    // header holds the link.
    CopyDirPage(pageIndex - 1, header, where);
    return;
  }
  errno = 0;
  if (!pm_.WritePage(previous, header, {}, 0))
    throw rtl::Exception(WithSystemReason(PageError(where, " - can not save page, pageNo = ", previous), errno));
}

// Fills the first deleted slot if there is one, which leaves the counts alone; otherwise it
// appends and takes a new page when the last one is full. False with LastError set means that no
// page could be had, and nothing was changed.
bool TDIRManager::AddItem(const TDirItem& item) {
  LastError = 0;
  for (int i = 0; i < items_.ItemTotal(); ++i) {
    if (items_.ReadItem(i).Deleted) {
      WriteItem(i, item);
      return true;
    }
  }
  const int dirPages = pm_.DIRPageCount();
  const int itemCount = pm_.DIRItemCount();
  // True when the pages have no slot left, and also for an empty directory without pages. The
  // product is formed in 64 bits so that it cannot overflow.
  if (static_cast<std::int64_t>(dirPages) * itemsPerPage_ == itemCount) {
    TIntegerArray pages;
    const std::int32_t near = dirPageMap_.Count() > 0 ? dirPageMap_.Last() : pm_.FirstExtentPageNo();
    if (!fs_.GetPages(1, near, pages, dirPages > State().CurrentExtentPageCount) || pages.Count() < 1) {
      LastError = kErrNoPage;
      return false;
    }
    const std::int32_t newPage = pages[0];
    if (dirPageMap_.Count() > 0) {
      const std::int32_t lastPage = dirPageMap_.Last();
      TPage header;
      if (!pm_.ReadPage(lastPage, header, {}, 0))
        throw rtl::Exception("TDIRManager.AddItem - can not load last page, pageNo = " + rtl::IntToStr(lastPage));
      // The link is written before the header counts the new page. Load reads as many pages as the
      // header counts, so after a stop here the link is not followed.
      header.NextPageNo = newPage;
      if (!pm_.WritePage(lastPage, header, {}, 0))
        throw rtl::Exception("TDIRManager.AddItem - can not save last page, pageNo = " + rtl::IntToStr(lastPage));
    } else {
      pm_.SetFirstDIRPageNo(newPage);
    }
    dirPageMap_.Add(newPage);
    pm_.SetDIRPageCount(dirPages + 1);
  }
  // The item joins the array before the page is written, because StoreDirPage serializes from
  // there. openCounts_ grows with it, as both are indexed by item number.
  items_.Add(item);
  openCounts_.push_back(0);
  const int n = items_.ItemTotal() - 1;
  std::uint8_t bytes[kDirItemSize];
  item.Serialize(bytes);
  static constexpr std::uint8_t kEmptySlot[kDirItemSize] = {};
  const int last = LastChangedByte(kEmptySlot, bytes, kDirItemSize);
  // The count goes up only with the header write below, the commit.
  WriteDirPage(n / itemsPerPage_, n % itemsPerPage_ != 0, last < 0 ? -1 : (n % itemsPerPage_) * kDirItemSize + last,
               "TDIRManager.AddItem");
  pm_.SetDIRItemCount(itemCount + 1);
  pm_.SaveHeader();
  return true;
}

void TDIRManager::WriteItem(int itemNo, const TDirItem& item) {
  std::uint8_t before[kDirItemSize], after[kDirItemSize];
  // The stored bytes have to be taken before UpdateItem replaces them. Comparing both forms shows
  // how far the change reaches, and WriteDirPage decides from that between writing in place and
  // copying.
  items_.ReadItem(itemNo).Serialize(before);
  item.Serialize(after);
  const int last = LastChangedByte(before, after, kDirItemSize);
  items_.UpdateItem(item, itemNo);
  // The slot may be given to a new item, which must not start out as open.
  if (item.Deleted) openCounts_[static_cast<std::size_t>(itemNo)] = 0;
  WriteDirPage(itemNo / itemsPerPage_, true, last < 0 ? -1 : (itemNo % itemsPerPage_) * kDirItemSize + last,
               "TDIRManager.WriteItem");
}

// Resolves the folder a new item would go into and leaves its cut name in name. Returns the
// folder's item number, -1 for the root, or -2 when the folder is missing, is a file, or the name
// may not be given.
int TDIRManager::ParentOf(std::string_view path, std::string& name) const {
  std::string folder;
  int parent = CurrentDir;
  if (SplitPath(path, folder, name)) parent = items_.FindPath(folder, CurrentDir);
  if (parent < -1) return -2;
  if (parent >= 0 && !items_.ReadItem(parent).IsDirectory) return -2;
  name = CutName(name);
  if (!ValidNewName(name)) return -2;
  return parent;
}

int TDIRManager::CreateItem(std::string_view path, std::string_view password, std::string_view question,
                            std::string_view answer) {
  LastError = 0;
  if (path.empty() || (path.size() == 1 && IsSeparator(path[0]))) return -1;
  std::string name;
  const int parent = ParentOf(path, name);
  if (parent < -1) return -1;
  if (items_.FindPath(path, CurrentDir) >= 0) return -1;  // one live item per name and folder
  TDirItem item;
  item.Name = name;
  item.ParentID = parent;
  item.CreationTime = NowFileTime();
  item.LastWriteTime = item.LastAccessTime = item.CreationTime;
  if (!password.empty()) {
    item.HasPassword = 1;
    BuildPasswordBlock(item.PasswordBlock, password, question, answer);
  }
  // Repeats AddItem's choice, the first deleted slot or else the end, because AddItem does not
  // report the number. It has to run beforehand, while the slot is still marked deleted, and must
  // change together with AddItem.
  int slot = items_.ItemTotal();
  for (int i = 0; i < items_.ItemTotal(); ++i)
    if (items_.ReadItem(i).Deleted) {
      slot = i;
      break;
    }
  return AddItem(item) ? slot : -1;
}

int TDIRManager::OpenItem(std::string_view path, std::string_view password, std::string& fileKey) {
  const int n = items_.FindPath(path, CurrentDir);
  if (n < 0) return -1;
  TDirItem item = items_.ReadItem(n);
  if (item.IsDirectory || (item.Attributes & kDirectoryAttr)) return -1;
  // An item with a count above zero cannot be renamed, so a successful open has to be paired with
  // CloseItem.
  ++openCounts_[static_cast<std::size_t>(n)];
  fileKey.clear();
  if (item.HasPassword) CheckPasswordBlock(item.PasswordBlock, password, fileKey);
  // Opening a file rewrites its directory record to note the access time, so it can raise an
  // exception when that write fails. A container opened read-only is left untouched.
  if (!pm_.ReadOnly()) {
    item.LastAccessTime = NowFileTime();
    WriteItem(n, item);
  }
  return n;
}

void TDIRManager::CloseItem(int itemNo) {
  // An unknown number or a surplus close is ignored, so the count does not fall below zero.
  if (itemNo >= 0 && itemNo < static_cast<int>(openCounts_.size()) && openCounts_[static_cast<std::size_t>(itemNo)] > 0)
    --openCounts_[static_cast<std::size_t>(itemNo)];
}

int TDIRManager::OpenCount(int itemNo) const {
  if (itemNo < 0 || itemNo >= static_cast<int>(openCounts_.size())) return -1;
  return openCounts_[static_cast<std::size_t>(itemNo)];
}

bool TDIRManager::CheckItemPassword(std::string_view path, std::string_view password) const {
  const int n = items_.FindPath(path, CurrentDir);
  if (n < 0) return false;
  const TDirItem& item = items_.ReadItem(n);
  // An item without a password accepts whatever is given; a path that does not exist has already
  // returned false.
  if (!item.HasPassword) return true;
  std::string key;
  const bool ok = CheckPasswordBlock(item.PasswordBlock, password, key);
  std::fill(key.begin(), key.end(), '\0');
  return ok;
}

bool TDIRManager::RenameItem(std::string_view oldPath, std::string_view newPath) {
  const int oldNo = items_.FindPath(oldPath, CurrentDir);
  // Refuses items that are open. The root has no item number and is refused as well.
  if (oldNo < 0 || OpenCount(oldNo) != 0) return false;
  const int existing = items_.FindPath(newPath, CurrentDir);
  // Finding the item itself under the new path is allowed: that is a rename that changes nothing
  // but the letter case.
  if (existing >= 0 && existing != oldNo) return false;
  if (existing == -1) return false;  // the root
  std::string folder, name;
  int parent = CurrentDir;
  if (SplitPath(newPath, folder, name)) {
    parent = items_.FindPath(folder, CurrentDir);
    if (parent < -1) {
      try {
        // Missing target folders are created on the way. The parent is then looked up again,
        // because the number exists just since their creation.
        if (!ForceDirectories(folder)) return false;
      } catch (const rtl::Exception&) {
        return false;
      }
      parent = items_.FindPath(folder, CurrentDir);
      if (parent < -1) return false;
    }
  }
  if (parent >= 0 && !items_.ReadItem(parent).IsDirectory) return false;
  name = CutName(name);
  if (!ValidNewName(name)) return false;
  // A folder may not move into its own subtree.
  for (int p = parent, steps = 0; p >= 0 && steps <= items_.ItemTotal(); p = items_.ReadItem(p).ParentID, ++steps)
    if (p == oldNo) return false;
  // Children refer to their folder by number, so moving or renaming a folder changes this one
  // record and leaves its contents alone.
  TDirItem item = items_.ReadItem(oldNo);
  item.ParentID = parent;
  item.Name = name;
  item.LastWriteTime = NowFileTime();
  item.LastAccessTime = item.LastWriteTime;
  WriteItem(oldNo, item);
  return true;
}

int TDIRManager::FindFirst(std::string_view mask, std::int32_t attr, TSearchRec& rec) {
  return items_.FindFirst(mask, attr, CurrentDir, rec);
}

bool TDIRManager::DirectoryExists(std::string_view path) {
  // The root has no directory item, so these spellings are answered without a lookup.
  if (path == "\\" || path == "/" || path == ".") return true;
  const int n = items_.FindPath(path, CurrentDir);
  return n >= 0 && (items_.ReadItem(n).Attributes & kDirectoryAttr) != 0;
}

bool TDIRManager::CreateDirectory(std::string_view path) {
  LastError = 0;
  if (path.empty() || (path.size() == 1 && IsSeparator(path[0])) || DirectoryExists(path)) return false;
  if (items_.FindPath(path, CurrentDir) >= 0) return false;  // a file of that name
  std::string name;
  const int parent = ParentOf(path, name);
  if (parent < -1) return false;
  TDirItem item;
  item.Name = name;
  item.ParentID = parent;
  item.CreationTime = NowFileTime();
  item.LastWriteTime = item.LastAccessTime = item.CreationTime;
  // The attribute and the flag must be set together: DirectoryExists tests the attribute, while
  // ParentOf and Load test IsDirectory.
  item.Attributes = kDirectoryAttr;
  item.IsDirectory = 1;
  return AddItem(item);
}

bool TDIRManager::ForceDirectories(std::string_view path) {
  if (path.empty()) return false;
  // Walks the components, creating each missing folder; iterative so that
  // a path of many components cannot exhaust the stack.
  const std::vector<std::string_view> parts = Components(path);
  std::string sofar;
  std::size_t last = parts.size();
  while (last > 0 && parts[last - 1].empty()) --last;  // trailing separators
  if (last == 0) return true;                             // the root
  for (std::size_t i = 0; i < last; ++i) {
    // For "/a/b" the path grows as "\", "\a", "\a\b". The root already ends in a separator, so
    // none is added after it.
    if (i > 0 && sofar != "\\") sofar += '\\';
    if (i == 0 && parts[i].empty()) sofar = "\\";
    sofar += parts[i];
    if (parts[i].empty()) {
      if (i == 0) continue;
      throw rtl::Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
    }
    if (DirectoryExists(sofar)) continue;
    const bool made = CreateDirectory(sofar);
    // A folder that cannot be made in the middle of the path raises, since nothing below it could
    // be created. A failure at the last component is left to the final DirectoryExists, which
    // returns false.
    if (!made && i + 1 < last) throw rtl::Exception("TDIRManager.ForceDirectories - ForceDirectories error!");
  }
  return DirectoryExists(path);
}

}  // namespace usfs
