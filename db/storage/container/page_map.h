// TUserFilePageMapManager: where a file's bytes live. A file of Size S has
// ceil(S / D) data pages (D = PageDataSize); its item points to the first
// page of a chain of map pages (page type 5, no cipher) that list the data
// page numbers as little-endian int32 entries, N = D div 4 per page. Only
// the first ceil(P / N) map pages and P entries count, so stale entries
// and links beyond them are harmless. Lists read from disk are cached per
// file, keyed by its first map page.
//
// Shrinking never frees a page while a stored item still needs it: the
// caller's commit (which writes the item with its new size) runs first,
// then the new last map page is cut, then the pages are freed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "db/storage/container/directory.h"
#include "db/storage/container/free_space.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/usfs_arrays.h"

namespace usfs {

class TUserFilePageMapManager {
 public:
  // Writes the item after a change of its pages (new size, FirstMapPageNo).
  using TCommit = std::function<void(TDirItem&)>;

  TUserFilePageMapManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpace);

  struct TMaps {
    TIntegerArray& MapPages;   // map pages in chain order
    TIntegerArray& DataPages;  // data pages in file order
  };
  // The lists stay valid until the next call into the manager.
  TMaps GetMaps(const TDirItem& fileRec);
  bool AppendPages(TDirItem& fileRec, int count, bool initPages);
  void DeletePagesFromEOF(TDirItem& fileRec, int count, const TCommit& commit = {});
  // Pages for NewSize; commit (when given) runs once on success, before any
  // page is freed.
  bool SetFileSize(TDirItem& fileRec, bool initPages, std::int64_t newSize, const TCommit& commit = {});
  // Whether the map entry of data page `index` lies before the torn tail of
  // its map page, so that rewriting that map page cannot break it.
  bool EntryInFront(const TDirItem& fileRec, int index);
  // Points data page `index` of the file at pageNo and rewrites its map page.
  void ReplaceDataPage(const TDirItem& fileRec, int index, std::int32_t pageNo);
  bool GetPagesForRange(TDirItem& fileRec, bool grow, std::int64_t pos, std::int64_t count, TIntegerArray& pages);
  std::int64_t PagesForSize(std::int64_t size) const;
  // Drops the cached lists of a file whose pages were given away.
  void Forget(std::int32_t firstMapPageNo);

  int EntriesPerMapPage() const { return entriesPerMapPage_; }
  int LastError = 0;

 private:
  void SaveMaps(int first, int count, const TIntegerArray& dataPages, const TIntegerArray& mapPages);

  TPageFileManager& pm_;
  TFreeSpaceManager& fs_;
  int entriesPerMapPage_;
  std::map<std::int32_t, TIntegerArray> mapPageLists_;
  std::map<std::int32_t, TIntegerArray> dataPageLists_;
  TIntegerArray newPages_;
};

}  // namespace usfs
