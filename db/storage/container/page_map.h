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
//
// A map page that the stored item names is rewritten in place only when
// every byte that changes lies before the page's first cut (a memory-page
// boundary of the disk file, see TPageFileManager::FirstCut): a process
// stopped inside the write then leaves the page whole, old or new. Any other
// change goes to a fresh copy, which its predecessor's NextPageNo (a change
// in front of the cut, else that page is copied too) or, for the first map
// page, the caller's FileRec.FirstMapPageNo then names. The pages so given
// up, and data pages replaced through ReplaceDataPage, may still be named by
// the stored item until the caller writes it: FreeReplaced frees them after
// that commit; ForgetReplaced, at the start of the next change, leaks those
// of a change that never committed. Entries past the file's data pages keep
// whatever the page held, so appending changes only the entries it adds.
//
// Invariants (asserted in debug and sanitizer builds):
//   M1. A page that a map is made to name is in use in the free-space maps:
//       the new map and data pages AppendPages writes, and the page
//       ReplaceDataPage puts in.
//   M2. A page is freed only once the file's lists no longer name it:
//       DeletePagesFromEOF frees only the pages it cut from the lists (for a
//       map that names each page once, as every map this manager writes does).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "db/storage/container/directory.h"
#include "db/storage/container/free_space.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/usfs_arrays.h"

namespace usfs {

class TUserFilePageMapManager {
 public:
  // Writes the item after a change of its pages (new size, FirstMapPageNo).
  using TCommit = std::function<void(TDirItem&)>;

  // Over the container's page and free-space managers; both must outlive it.
  TUserFilePageMapManager(TPageFileManager& pageManager, TFreeSpaceManager& freeSpace);

  // A file's page lists, as GetMaps hands them out.
  struct TMaps {
    TIntegerArray& MapPages;   // map pages in chain order
    TIntegerArray& DataPages;  // data pages in file order
  };
  // A file's lists, read from disk once and cached; raises for a file
  // without pages (FirstMapPageNo -1) and for a broken chain.
  // The lists stay valid until the next call into the manager.
  TMaps GetMaps(const TDirItem& fileRec);
  // Adds count data pages (count <= 0 raises) and the map pages they need,
  // zeroing the data pages first when initPages; a file without pages gets
  // its FirstMapPageNo. Size stays. False (LastError kErrNoPage) without pages.
  bool AppendPages(TDirItem& fileRec, int count, bool initPages);
  // Drops the last count data pages and the map pages no longer needed
  // (all: FirstMapPageNo -1); commit runs before any page is freed. Raises
  // for a file without pages.
  void DeletePagesFromEOF(TDirItem& fileRec, int count, const TCommit& commit = {});
  // Pages for NewSize; commit (when given) runs once on success, before any
  // page is freed.
  // Size itself is the caller's; pages go only when newSize < fileRec.Size.
  // False with LastError kErrWriteData (newSize < 0) or kErrNoPage.
  bool SetFileSize(TDirItem& fileRec, bool initPages, std::int64_t newSize, const TCommit& commit = {});
  // Points data page `index` of the file at pageNo; the old data page joins
  // the replaced pages. False (LastError -17, nothing changed) when a copy of
  // a map page found no page.
  bool ReplaceDataPage(TDirItem& fileRec, int index, std::int32_t pageNo);
  // Gives the replaced pages back once the item is written.
  void FreeReplaced();
  // Drops the replaced pages of a change whose item was not written: they
  // stay in use (leaked) as the stored item may name them.
  void ForgetReplaced() { replaced_.Clear(); }
  // Fills pages with the data pages that hold bytes pos .. pos + count - 1,
  // those the file has; grow first gives the file the pages up to the end
  // (zeroed, no commit). False with LastError for a bad range or no pages.
  bool GetPagesForRange(TDirItem& fileRec, bool grow, std::int64_t pos, std::int64_t count, TIntegerArray& pages);
  // Data pages a file of size bytes has: ceil(size / D), 0 for size <= 0.
  std::int64_t PagesForSize(std::int64_t size) const;
  // Drops the cached lists of a file whose pages were given away.
  void Forget(std::int32_t firstMapPageNo);

  // N, the entries of one map page.
  int EntriesPerMapPage() const { return entriesPerMapPage_; }
  // Error code of the last call (0, kErrNoPage, kErrWriteData).
  int LastError = 0;

 private:
  // Writes new map pages whole (entries past the file's end zero).
  void SaveMaps(int first, int count, const TIntegerArray& dataPages, const TIntegerArray& mapPages);
  // Writes map page m, which the stored item may name, from the lists: in
  // place, or to a copy linked in as described above; with mayCopy false a
  // change that needs a copy is left out. False when no page was found for
  // a copy (the file's cached lists are dropped then).
  bool RewriteMapPage(TDirItem& fileRec, int m, bool mayCopy);
  // Moves the cached lists of a file to a new first map page.
  void Rekey(std::int32_t from, std::int32_t to);

  TIntegerArray replaced_;
  std::vector<std::uint8_t> oldData_;  // a map page's data as stored, kept for reuse

  TPageFileManager& pm_;
  TFreeSpaceManager& fs_;
  int entriesPerMapPage_;
  std::map<std::int32_t, TIntegerArray> mapPageLists_;
  std::map<std::int32_t, TIntegerArray> dataPageLists_;
  TIntegerArray newPages_;
};

}  // namespace usfs
