// Per-file page maps: reading and caching the chains, growing and
// shrinking files by whole pages, and finding the pages of a byte range.
// Entries read from disk are checked against the container's page count,
// so a damaged map gives the chain error instead of wild reads.
#include "db/storage/container/page_map.h"

#include <algorithm>
#include <cerrno>

#include "db/storage/container/le32.h"
#include "db/storage/container/system_reason.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"

namespace usfs {

namespace {

// Compared with > before an insert, so a cache can hold 101 files before it is emptied as a whole.
constexpr int kMaxCachedFiles = 100;

// GetMaps calls this before it stores anything, so a chain found damaged is not cached and the
// next call reads it again.
[[noreturn]] void BrokenChain() {
  throw rtl::Exception("TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
}

// Rounds up through the remainder because a + b - 1 could overflow for a near the int64 limit.
// Zero and negative a give 0; CeilDiv(1100, 1016) is 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return a <= 0 ? 0 : a / b + (a % b != 0); }

}  // namespace

// A map page is filled with 4-byte page numbers: with 4096-byte pages, 4064 data bytes hold 1016
// entries. The page size is read once here, so the header must be loaded by then.
TUserFilePageMapManager::TUserFilePageMapManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpace)
    : pm_(pageManager), fs_(freeSpace), entriesPerMapPage_(pageManager.PageDataSize() / 4) {}

std::int64_t TUserFilePageMapManager::PagesForSize(std::int64_t size) const {
  return CeilDiv(size, pm_.PageDataSize());
}

// Ends the life of both lists, so references from an earlier GetMaps for this file must not be
// used afterwards.
void TUserFilePageMapManager::Forget(std::int32_t firstMapPageNo) {
  mapPageLists_.erase(firstMapPageNo);
  dataPageLists_.erase(firstMapPageNo);
}

// Returns the cached lists of the file, keyed by its first map page, reading the chain on the
// first call. fileRec.Size sets how many entries that read takes; a later call uses the lists as
// they are, even when they have grown past Size.
TUserFilePageMapManager::TMaps TUserFilePageMapManager::GetMaps(const TDirItem& fileRec) {
  const std::int32_t first = fileRec.FirstMapPageNo;
  if (first == -1) throw rtl::Exception("TUserFilePageMapManager.GetMaps - Invalid parameter FileRec.FirstMapPageNo");
  if (mapPageLists_.find(first) == mapPageLists_.end()) {
    // Emptied only to make room: lists handed out for a cached file stay valid.
    if (static_cast<int>(mapPageLists_.size()) > kMaxCachedFiles) mapPageLists_.clear();
    if (static_cast<int>(dataPageLists_.size()) > kMaxCachedFiles) dataPageLists_.clear();
    const std::int64_t pageCount = pm_.PageCount();
    const std::int64_t p = PagesForSize(fileRec.Size);
    // A file cannot have more data pages than the container has pages. Testing this first also
    // bounds the loop and the lists below when Size is damaged.
    if (p > pageCount) BrokenChain();
    const std::int64_t m = CeilDiv(p, entriesPerMapPage_);
    TIntegerArray maps, data;
    // An empty file can still own one map page. It is listed unread, so a later append finds it
    // and fills it.
    if (m == 0) {
      maps.Add(first);
    } else {
      TPage page = pm_.AllocPageBuffer();
      std::int32_t pageNo = first;
      // Runs by count and not until a -1 link, so a chain that loops back on itself still ends.
      // Page 0 holds the file header and is not a valid map page.
      for (std::int64_t k = 0; k < m; ++k) {
        if (pageNo < 1 || pageNo >= pageCount) BrokenChain();
        if (!pm_.ReadPage(pageNo, page))
          throw rtl::Exception("TUserFilePageMapManager.GetMaps - Error on reading map page.");
        maps.Add(pageNo);
        // The last map page is usually part full: with 1016 entries a page and p = 1500, the first
        // page gives 1016 and the second 484. What follows those entries is not looked at.
        for (int e = 0; e < entriesPerMapPage_ && data.Count() < p; ++e) {
          const std::int32_t entry = static_cast<std::int32_t>(Load32(page.Data.data() + 4 * e));
          if (entry < 1 || entry >= pageCount) BrokenChain();
          data.Add(entry);
        }
        // A missing link matters only while entries are still wanted. The link of the last page
        // needed is not checked, as a shrink may leave an old one there.
        if (data.Count() < p && page.NextPageNo == -1) BrokenChain();
        pageNo = page.NextPageNo;
      }
    }
    mapPageLists_.insert_or_assign(first, std::move(maps));
    dataPageLists_.insert_or_assign(first, std::move(data));
  }
  auto mapIt = mapPageLists_.find(first);
  if (mapIt == mapPageLists_.end()) throw rtl::Exception("TUserFilePageMapManager.GetMaps - Cannot find UFPM page map");
  auto dataIt = dataPageLists_.find(first);
  if (dataIt == dataPageLists_.end())
    throw rtl::Exception("TUserFilePageMapManager.GetMaps - Cannot find user file page map");
  if (mapIt->second.Count() == 0 || mapIt->second[0] != first)
    throw rtl::Exception("TUserFilePageMapManager.GetMaps - UFPMMap.Items[0] <> FirstMapPageNo");
  // These refer to the cached lists themselves: callers change them in place, and the next GetMaps
  // for the file sees the change.
  return {mapIt->second, dataIt->second};
}

// Writes map pages first to first + count - 1 whole from the lists, without regard to what the
// disk holds. AppendPages uses it for new pages, which no stored map names yet; count 0 writes
// nothing.
void TUserFilePageMapManager::SaveMaps(int first, int count, const TIntegerArray& dataPages,
                                       const TIntegerArray& mapPages) {
  TPage page = pm_.AllocPageBuffer();
  for (int m = first; m < first + count; ++m) {
    // One buffer serves all rounds, so entries of the previous page must not remain behind the
    // last entry of this one.
    std::fill(page.Data.begin(), page.Data.end(), 0);
    page.NextPageNo = m + 1 < mapPages.Count() ? mapPages[m + 1] : -1;
    page.PageType = ptPageMap;
    page.EncryptionType = 0;
    page.ChecksumType = 0;
    const std::int64_t start = static_cast<std::int64_t>(m) * entriesPerMapPage_;
    for (int e = 0; e < entriesPerMapPage_ && start + e < dataPages.Count(); ++e) {
      STATION_ASSERT(!fs_.PageFree(dataPages[static_cast<int>(start + e)]));  // M1
      Store32(page.Data.data() + 4 * e, static_cast<std::uint32_t>(dataPages[static_cast<int>(start + e)]));
    }
    STATION_ASSERT(!fs_.PageFree(mapPages[m]));  // M1
    // Cleared so that the reason in the message comes from this write and not from an earlier
    // failed call.
    errno = 0;
    if (!pm_.WritePage(mapPages[m], page)) {
      throw rtl::Exception(WithSystemReason(
          "TUserFilePageMapManager.SaveMaps - can not save map page, pageNo = " + std::to_string(mapPages[m]), errno));
    }
  }
}

// Adds count data pages and the map pages they need. Order matters: data pages are zeroed first if
// asked, then new map pages are written, then old ones are changed to lead to them. Size is left
// alone, but FirstMapPageNo may change, so the caller must store the record afterwards. Lack of
// space gives false with kErrNoPage; a failed write raises.
bool TUserFilePageMapManager::AppendPages(TDirItem& fileRec, int count, bool initPages) {
  LastError = 0;
  if (count <= 0) throw rtl::Exception("TUserFilePageMapManager.AppendPages - PageCount <= 0.");
  const std::int64_t n = entriesPerMapPage_;
  int firstNew = 0;      // map pages from here on are new and written whole
  int rewriteFrom = -1;  // old map pages from here to firstNew - 1 are rewritten after them
  const bool existed = fileRec.FirstMapPageNo != -1;
  if (!existed) {
    const std::int64_t mapCount = CeilDiv(count, n);
    if (!fs_.GetPages(static_cast<int>(mapCount), 1, newPages_, false) || newPages_.Count() < mapCount) {
      LastError = kErrNoPage;
      return false;
    }
    fileRec.FirstMapPageNo = newPages_[0];
    TIntegerArray maps;
    for (std::int32_t p : newPages_) maps.Add(p);
    if (static_cast<int>(mapPageLists_.size()) > kMaxCachedFiles) mapPageLists_.clear();
    if (static_cast<int>(dataPageLists_.size()) > kMaxCachedFiles) dataPageLists_.clear();
    mapPageLists_.insert_or_assign(fileRec.FirstMapPageNo, std::move(maps));
    // The empty list makes GetMaps below answer from the cache; the new map page has not been
    // written and could not be read as a map.
    dataPageLists_.insert_or_assign(fileRec.FirstMapPageNo, TIntegerArray());
  }
  TMaps maps = GetMaps(fileRec);
  const std::int64_t total = static_cast<std::int64_t>(maps.DataPages.Count()) + count;
  if (total > INT32_MAX) {
    LastError = kErrNoPage;
    return false;
  }
  if (existed) {
    const std::int64_t extra = CeilDiv(total, n) - maps.MapPages.Count();
    firstNew = maps.MapPages.Count();
    // The first old map page that changes. With 1000 data pages and 1016 entries a page, 1000 /
    // 1016 = 0: page 0 takes more entries. With exactly 1016 the quotient is 1, past the last old
    // page, so min gives 0, whose link must change.
    rewriteFrom = std::min(static_cast<int>(maps.DataPages.Count() / n), firstNew - 1);
    if (extra > 0) {
      if (!fs_.GetPages(static_cast<int>(extra), maps.MapPages.Last() + 1, newPages_, false) ||
          newPages_.Count() < extra) {
        LastError = kErrNoPage;
        return false;
      }
      for (std::int32_t p : newPages_) maps.MapPages.Add(p);
    }
  }
  const std::int32_t near = maps.DataPages.Count() > 0 ? maps.DataPages.Last() + 1 : 1;
  // The last argument becomes true once the file's total exceeds one extent: with 8 pages per
  // extent, from the ninth page on.
  if (!fs_.GetPages(count, near, newPages_, pm_.ExtentPageCount() < total) || newPages_.Count() < count) {
    LastError = kErrNoPage;
    return false;
  }
  for (std::int32_t p : newPages_) maps.DataPages.Add(p);
  if (initPages) {
    // Zeroed data pages before any map names them.
    TPage page = pm_.AllocPageBuffer();
    for (std::int32_t p : newPages_) {
      std::fill(page.Data.begin(), page.Data.end(), 0);
      page.NextPageNo = -1;
      page.PageType = ptUserData;
      page.EncryptionType = 0;
      page.ChecksumType = 0;
      errno = 0;
      if (!pm_.WritePage(p, page)) {
        throw rtl::Exception(
            WithSystemReason("TUserFilePageMapManager.AppendPages - can not init page, pageNo = " + std::to_string(p), errno));
      }
    }
  }
  SaveMaps(firstNew, maps.MapPages.Count() - firstNew, maps.DataPages, maps.MapPages);
  // Backwards, so a page is written after the one it links to. If a rewrite had to copy a page, it
  // has already gone on to the earlier ones; the loop then finds those unchanged and writes
  // nothing. For a new map the loop does not run.
  for (int m = firstNew - 1; m >= rewriteFrom && m >= 0; --m)
    if (!RewriteMapPage(fileRec, m, true)) return false;
  return true;
}

// Cuts count pages off the end; a count above the file's length removes all of them and a negative
// one removes none. The record is committed before any page is freed, so freed pages are not
// reused while the stored record still reaches them.
void TUserFilePageMapManager::DeletePagesFromEOF(TDirItem& fileRec, int count, const TCommit& commit) {
  if (fileRec.FirstMapPageNo == -1)
    throw rtl::Exception("TUserFilePageMapManager.DeletePagesFromEOF - File map not exists.");
  TMaps maps = GetMaps(fileRec);
  const int remaining = std::max(0, maps.DataPages.Count() - std::max(0, count));
  // With 1100 data pages, 1016 entries a page and count 100, 1000 pages remain and one map page is
  // kept; the second map page is freed with the 100 data pages.
  const int keepMaps = static_cast<int>(CeilDiv(remaining, entriesPerMapPage_));
  TIntegerArray toFree;
  for (int i = keepMaps; i < maps.MapPages.Count(); ++i) toFree.Add(maps.MapPages[i]);
  for (int i = remaining; i < maps.DataPages.Count(); ++i) toFree.Add(maps.DataPages[i]);
  maps.MapPages.SetCount(std::max(keepMaps, 0));
  maps.DataPages.SetCount(remaining);
  // A page may not be both kept and freed. The freed numbers are sorted for the binary search.
  if constexpr (rtl::kStationAssertsActive) {  // M2
    std::vector<std::int32_t> freed(toFree.begin(), toFree.end());
    std::sort(freed.begin(), freed.end());
    const auto named = [&](std::int32_t p) { return std::binary_search(freed.begin(), freed.end(), p); };
    for (std::int32_t p : maps.MapPages) STATION_ASSERT(!named(p));
    for (std::int32_t p : maps.DataPages) STATION_ASSERT(!named(p));
  }
  if (keepMaps == 0) {
    // Must come before the next line, which overwrites the key the lists are stored under.
    Forget(fileRec.FirstMapPageNo);
    fileRec.FirstMapPageNo = -1;
    if (commit) commit(fileRec);
  } else {
    if (commit) commit(fileRec);
    // Only the new last page's link changes; the size no longer reaches the
    // link, so a rewrite that a cut could break is left out.
    RewriteMapPage(fileRec, keepMaps - 1, false);
  }
  fs_.FreePages(toFree);
}

// Fits the number of pages to newSize and calls commit once on success. fileRec.Size is not set
// here and must still hold the old size on entry, since the shrink test compares with it.
bool TUserFilePageMapManager::SetFileSize(TDirItem& fileRec, bool initPages, std::int64_t newSize,
                                          const TCommit& commit) {
  LastError = 0;
  if (newSize < 0) {
    LastError = kErrWriteData;
    return false;
  }
  const std::int64_t needed = PagesForSize(newSize);
  if (needed > INT32_MAX) {
    LastError = kErrNoPage;
    return false;
  }
  // Without a map, size 0 allocates nothing and just commits the record.
  if (fileRec.FirstMapPageNo == -1) {
    if (needed > 0 && !AppendPages(fileRec, static_cast<int>(needed), initPages)) return false;
    if (commit) commit(fileRec);
    return true;
  }
  const int have = GetMaps(fileRec).DataPages.Count();
  // Both tests are needed: pages held beyond the recorded size are kept when the file grows into
  // them and go only when the size really drops.
  if (needed < have && newSize < fileRec.Size) {
    DeletePagesFromEOF(fileRec, static_cast<int>(have - needed), commit);
    return true;
  }
  if (needed > have && !AppendPages(fileRec, static_cast<int>(needed - have), initPages)) return false;
  if (commit) commit(fileRec);
  return true;
}

// Brings map page m on disk in line with the lists. It writes in place when a cut write cannot do
// harm; otherwise it writes a copy to a fresh page and moves the link before it, back to the first
// map page if need be. That can change fileRec.FirstMapPageNo, which the caller must then store.
bool TUserFilePageMapManager::RewriteMapPage(TDirItem& fileRec, int m, bool mayCopy) {
  TMaps maps = GetMaps(fileRec);
  const std::int32_t pageNo = maps.MapPages[m];
  TPage page = pm_.AllocPageBuffer();
  // What the page holds now; an unreadable page is replaced whole.
  const bool known = pm_.ReadPage(pageNo, page) && page.PageType == ptPageMap && page.EncryptionType == 0 &&
                     page.ChecksumType == 0;
  oldData_.assign(page.Data.begin(), page.Data.end());
  const std::int32_t oldNext = page.NextPageNo;
  // A readable page keeps its old entries behind the end of the list, so fewer bytes differ;
  // GetMaps stops before them.
  if (!known) std::fill(page.Data.begin(), page.Data.end(), 0);
  page.NextPageNo = m + 1 < maps.MapPages.Count() ? maps.MapPages[m + 1] : -1;
  page.PageType = ptPageMap;
  page.EncryptionType = 0;
  page.ChecksumType = 0;
  const std::int64_t start = static_cast<std::int64_t>(m) * entriesPerMapPage_;
  for (int e = 0; e < entriesPerMapPage_ && start + e < maps.DataPages.Count(); ++e)
    Store32(page.Data.data() + 4 * e, static_cast<std::uint32_t>(maps.DataPages[static_cast<int>(start + e)]));
  // The last page byte that changes (a changed entry changes the checksum too).
  int last = pm_.PageSize() - 1;
  if (known) {
    const int changed = LastChangedByte(oldData_.data(), page.Data.data(), oldData_.size());
    // If entry 5 changes up to its last byte, changed is 23 and last is 32 + 23 = 55. If only the
    // link changes, its last byte is 3, the end of NextPageNo; the checksum covers data alone and
    // stays the same. -1 means there is nothing to write.
    last = changed >= 0 ? kPageHeaderSize + changed : page.NextPageNo != oldNext ? 3 : -1;
  }
  if (last < 0) return true;
  // With a first cut at 4096, a last change at 55 is written in place and one at 5000 needs a
  // copy.
  if (last < pm_.FirstCut(pageNo)) {
    errno = 0;
    if (!pm_.WritePage(pageNo, page)) {
      throw rtl::Exception(WithSystemReason(
          "TUserFilePageMapManager.SaveMaps - can not save map page, pageNo = " + std::to_string(pageNo), errno));
    }
    return true;
  }
  if (!mayCopy) return true;
  TIntegerArray fresh;
  if (!fs_.GetPages(1, pageNo, fresh, false) || fresh.Count() < 1) {
    // Copies written so far are named by nothing; the lists are read again.
    LastError = kErrNoPage;
    Forget(fileRec.FirstMapPageNo);
    return false;
  }
  errno = 0;
  if (!pm_.WritePage(fresh[0], page)) {
    throw rtl::Exception(WithSystemReason(
        "TUserFilePageMapManager.SaveMaps - can not save map page, pageNo = " + std::to_string(fresh[0]), errno));
  }
  // The page before still links to the old number, so it is rewritten next. Until the chain above
  // is switched, the old page stays in use on disk; it is therefore noted in replaced_ and not
  // freed here.
  maps.MapPages[m] = fresh[0];
  replaced_.Add(pageNo);
  if (m > 0) return RewriteMapPage(fileRec, m - 1, true);
  // Done while fileRec still holds the old key. Otherwise the next GetMaps would miss the lists
  // and read the chain again by the old Size.
  Rekey(fileRec.FirstMapPageNo, fresh[0]);
  fileRec.FirstMapPageNo = fresh[0];
  return true;
}

void TUserFilePageMapManager::Rekey(std::int32_t from, std::int32_t to) {
  // Node handles keep the lists where they are, so references stay valid.
  for (auto* cache : {&mapPageLists_, &dataPageLists_}) {
    auto node = cache->extract(from);
    if (node.empty()) continue;
    node.key() = to;
    cache->insert(std::move(node));
  }
}

// Puts pageNo in place of data page index, which must lie within the list. pageNo should already
// hold its data, as an in-place map write makes it part of the file at once. The old page is
// queued for freeing only after the map was rewritten.
bool TUserFilePageMapManager::ReplaceDataPage(TDirItem& fileRec, int index, std::int32_t pageNo) {
  LastError = 0;
  STATION_ASSERT(!fs_.PageFree(pageNo));  // M1
  TMaps maps = GetMaps(fileRec);
  const std::int32_t old = maps.DataPages[index];
  maps.DataPages[index] = pageNo;
  if (!RewriteMapPage(fileRec, index / entriesPerMapPage_, true)) return false;
  replaced_.Add(old);
  return true;
}

// To be called once the record with the current FirstMapPageNo is stored; before that, the stored
// record may still lead through these pages.
void TUserFilePageMapManager::FreeReplaced() {
  if (replaced_.Count() > 0) fs_.FreePages(replaced_);
  replaced_.Clear();
}

// Lists the data pages that bytes pos to pos + count - 1 touch. With 4064 data bytes a page, pos
// 4000 and count 100 end at 4100, giving pages 0 and 1.
bool TUserFilePageMapManager::GetPagesForRange(TDirItem& fileRec, bool grow, std::int64_t pos, std::int64_t count,
                                               TIntegerArray& pages) {
  LastError = 0;
  pages.Clear();
  std::int64_t end;
  if (pos < 0 || count < 0 || __builtin_add_overflow(pos, count, &end)) {
    LastError = kErrNoPage;
    return false;
  }
  // Growth passes no commit and leaves Size as it was, so the caller has to update and store the
  // record.
  if (grow && (fileRec.FirstMapPageNo == -1 || end > fileRec.Size) && !SetFileSize(fileRec, true, end)) return false;
  // Count 0 must leave here: at pos 0 the loop bound (0 - 1) / d truncates to 0 and would add the
  // first page.
  if (fileRec.FirstMapPageNo == -1 || count == 0) return true;
  const TIntegerArray& data = GetMaps(fileRec).DataPages;
  const std::int64_t d = pm_.PageDataSize();
  // A range beyond the file's last page gives fewer pages, or none, and still returns true.
  for (std::int64_t i = pos / d; i <= (end - 1) / d && i < data.Count(); ++i) pages.Add(data[static_cast<int>(i)]);
  return true;
}

}  // namespace usfs
