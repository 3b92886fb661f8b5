// Page allocation over the PFS, GAM and SGAM bitmaps.
#include "db/storage/container/free_space.h"

#include <cerrno>
#include <algorithm>
#include <string>

#include "db/storage/container/system_reason.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

// A bit the map does not reach gives beyond, so each caller picks the answer for undescribed pages
// or extents; a negative bit, such as a page in front of the first extent, gives false.
bool GetBit(const std::vector<std::uint8_t>& map, std::int64_t bit, bool beyond) {
  if (bit < 0) return false;
  auto byte = static_cast<std::uint64_t>(bit >> 3);
  if (byte >= map.size()) return beyond;
  return (map[byte] >> (bit & 7)) & 1;
}

std::string PageNoText(std::int64_t pageNo) { return rtl::IntToStr(pageNo); }

}  // namespace

// Sizes the maps so that one PFS page describes whole extents. With pageDataSize 101 and 16 pages
// an extent, b is 808 bits and u 800, so a PFS page uses 100 bytes for 50 extents; v is 800 too,
// so a GAM page uses 100 bytes for 800 extents. Where no layout fits, ExtentsPerPFSPage stays
// below 1, which the constructor tests for.
TMapGeometry ComputeMapGeometry(int pageDataSize, int extentPageCount) {
  const std::int64_t b = 8LL * pageDataSize, e = extentPageCount;
  TMapGeometry g{};
  if (e < 1 || e > b) return g;
  const std::int64_t u = b - b % e;
  g.PFSBytesPerPage = static_cast<int>(u / 8);
  g.ExtentsPerPFSPage = static_cast<int>((u & ~INT64_C(7)) / e);
  if (g.ExtentsPerPFSPage < 1) return g;
  // Cutting to a multiple of ExtentsPerPFSPage makes a GAM page come due at an extent that also
  // starts a new PFS page, which is why GAM and SGAM pages sit one and two pages after a PFS page.
  const std::int64_t v = b - b % g.ExtentsPerPFSPage;
  g.GAMBytesPerPage = static_cast<int>(v / 8);
  g.ExtentsPerGAMPage = static_cast<int>(v & ~INT64_C(7));
  return g;
}

// Changed-page lists and what is needed to take a request back.
struct TFreeSpaceManager::TRequest {
  // One entry per map page, 1 when that page has to be written; AddExtents appends an entry with
  // each map page it adds, so the lists keep matching the page maps that the save methods check
  // them against.
  TIntegerArray pfsChanged, gamChanged;
  std::vector<TUndoEntry> undo;
  int extentCount, freeExtents, mixedExtents, pfsPages, gamPages;
  std::size_t pfsBytes, gamBytes;

  // Takes the sizes and counts before the request changes anything; Rollback returns to exactly
  // these, so a request must be built ahead of the first SetBit or AddExtents.
  explicit TRequest(const TFreeSpaceManager& m)
      : pfsChanged(m.pfsPageMap_.Count()),
        gamChanged(m.gamPageMap_.Count()),
        extentCount(m.extentCount_),
        freeExtents(m.freeExtentCount_),
        mixedExtents(m.mixedExtentCount_),
        pfsPages(m.pfsPageMap_.Count()),
        gamPages(m.gamPageMap_.Count()),
        pfsBytes(m.pfs_.size()),
        gamBytes(m.gam_.size()) {}
};

TFreeSpaceManager::TFreeSpaceManager(TPageFileManager& pageManager, bool tolerant)
    : pm_(pageManager),
      geo_(ComputeMapGeometry(pageManager.PageDataSize(), pageManager.ExtentPageCount())),
      extentPages_(pageManager.ExtentPageCount()),
      firstExtentPageNo_(pageManager.FirstExtentPageNo()),
      pfsPageMap_(0, 10, 1000),
      gamPageMap_(0, 10, 1000),
      tolerant_(tolerant) {
  if (geo_.ExtentsPerPFSPage < 1 || firstExtentPageNo_ < 1)
    throw rtl::Exception("TUSingleFileSystem.LoadHeader - Invalid USFS file, header is corrupted.");
  // Rounds down, so pages after the last whole extent belong to none: with the first extent at
  // page 1, 8 pages an extent and a PageCount of 21, there are 2 extents and 4 pages over.
  extentCount_ = std::max(0, (pm_.PageCount() - firstExtentPageNo_) / extentPages_);
  // The map pages must cover each extent, because PageFree and ExtentFree answer true for whatever
  // lies past the end of the maps. The product is taken in 64 bits so that a large count from the
  // header cannot overflow it.
  if (static_cast<std::int64_t>(pm_.PFSPageCount()) * geo_.ExtentsPerPFSPage < extentCount_)
    throw rtl::Exception("TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!");
  if (static_cast<std::int64_t>(pm_.GAMPageCount()) * geo_.ExtentsPerGAMPage < extentCount_)
    throw rtl::Exception("TFreeSpaceManager.Create - GAMPageCount * FPageSize < FExtentCount!");
  LoadPFS();
  LoadGAM();
  // The totals are counted once here, after both loads, and from then on follow the bits through
  // SetExtentState.
  for (int j = 0; j < extentCount_; ++j) {
    freeExtentCount_ += ExtentFree(j) ? 1 : 0;
    mixedExtentCount_ += ExtentMixed(j) ? 1 : 0;
  }
}

void TFreeSpaceManager::LoadPFS() {
  pfs_.clear();
  pfsPageMap_.Clear();
  TPage page;
  page.Data.resize(static_cast<std::size_t>(geo_.PFSBytesPerPage));
  // Map pages are found by position, not from a stored list: one stands at the start of each run
  // of ExtentsPerPFSPage extents. With 50 extents of 16 pages the step is 800, so PFS pages are
  // the first extent page, that page plus 800, and so on.
  const std::int64_t step = static_cast<std::int64_t>(geo_.ExtentsPerPFSPage) * extentPages_;
  for (int i = 0; i < pm_.PFSPageCount(); ++i) {
    const std::int64_t pageNo = firstExtentPageNo_ + i * step;
    // The bitmap grows only with pages actually read, so a damaged count
    // cannot ask for more memory than the file holds.
    if (pageNo > INT32_MAX || !LoadMapPage(static_cast<std::int32_t>(pageNo), page, geo_.PFSBytesPerPage))
      throw rtl::Exception("TFreeSpaceManager.LoadPFS - can not load page, pageNo = " + PageNoText(pageNo));
    pfs_.insert(pfs_.end(), page.Data.begin(), page.Data.end());
    pfsPageMap_.Add(static_cast<std::int32_t>(pageNo));
  }
}

void TFreeSpaceManager::LoadGAM() {
  gam_.clear();
  sgam_.clear();
  gamPageMap_.Clear();
  TPage page;
  page.Data.resize(static_cast<std::size_t>(geo_.GAMBytesPerPage));
  const std::int64_t step = static_cast<std::int64_t>(geo_.ExtentsPerGAMPage) * extentPages_;
  for (int i = 0; i < pm_.GAMPageCount(); ++i) {
    const std::int64_t pageNo = firstExtentPageNo_ + 1 + i * step;
    // The limit is one tighter than for PFS pages because the SGAM page at pageNo + 1 must fit an
    // int32 as well. gamPageMap_ keeps the GAM number alone; the SGAM page is reached from it by
    // adding 1.
    if (pageNo >= INT32_MAX || !LoadMapPage(static_cast<std::int32_t>(pageNo), page, geo_.GAMBytesPerPage))
      throw rtl::Exception("TFreeSpaceManager.LoadGAM - can not load page, pageNo = " + PageNoText(pageNo));
    gam_.insert(gam_.end(), page.Data.begin(), page.Data.end());
    if (!LoadMapPage(static_cast<std::int32_t>(pageNo + 1), page, geo_.GAMBytesPerPage))
      throw rtl::Exception("TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = " + PageNoText(pageNo + 1));
    sgam_.insert(sgam_.end(), page.Data.begin(), page.Data.end());
    gamPageMap_.Add(static_cast<std::int32_t>(pageNo));
  }
}

// Reads one map page. In tolerant mode a checksum error is replaced by an all-zero map and noted
// in damaged_, which Rebuild clears; other read errors still return false, and the loaders then
// raise.
bool TFreeSpaceManager::LoadMapPage(std::int32_t pageNo, TPage& page, int bytes) {
  if (pm_.ReadPage(pageNo, page, {}, bytes)) return true;
  if (!tolerant_ || pm_.LastError != kErrChecksum) return false;
  // Zero bits: every page in use, no extent free or mixed.
  std::fill(page.Data.begin(), page.Data.end(), 0);
  damaged_ = true;
  return true;
}

// Derives all three maps from inUse, which is indexed by page number; pages past its end count as
// free, map pages as used. PFS comes first because the extent bits are computed from it. The bits
// are set without a request, so nothing marks changed pages and the full set of map pages is
// written at the end.
void TFreeSpaceManager::Rebuild(const std::vector<bool>& inUse) {
  const std::int64_t pageCount = pm_.PageCount();
  for (std::int64_t p = firstExtentPageNo_; p < pageCount; ++p) {
    const bool used = IsSystemPage(p) || (p < static_cast<std::int64_t>(inUse.size()) && inUse[static_cast<std::size_t>(p)]);
    SetBit(mapPFS, p - firstExtentPageNo_, !used, nullptr);
  }
  freeExtentCount_ = 0;
  mixedExtentCount_ = 0;
  for (std::int64_t j = 0; j < extentCount_; ++j) {
    int freePages = 0;
    for (int k = 0; k < extentPages_; ++k) freePages += PageFree(firstExtentPageNo_ + j * extentPages_ + k) ? 1 : 0;
    // With 8 pages an extent, 8 free pages give GAM 1 and SGAM 0, 3 free pages give 0 and 1, and
    // none give 0 and 0. SetBit does not touch the totals, so they are counted afresh here.
    SetBit(mapGAM, j, freePages == extentPages_, nullptr);
    SetBit(mapSGAM, j, freePages > 0 && freePages < extentPages_, nullptr);
    freeExtentCount_ += ExtentFree(j) ? 1 : 0;
    mixedExtentCount_ += ExtentMixed(j) ? 1 : 0;
  }
  TIntegerArray allPFS, allGAM;
  for (int i = 0; i < pfsPageMap_.Count(); ++i) allPFS.Add(1);
  for (int i = 0; i < gamPageMap_.Count(); ++i) allGAM.Add(1);
  SavePFS(allPFS);
  SaveGAMPages(allGAM, true);
  damaged_ = false;
}

void TFreeSpaceManager::SavePFS(const TIntegerArray& changed) {
  if (changed.Count() != pfsPageMap_.Count())
    throw rtl::Exception("TFreeSpaceManager.SavePFS - pages.ItemCount <> PFSPageMap.ItemCount!");
  const auto bytes = static_cast<std::size_t>(geo_.PFSBytesPerPage);
  for (int i = 0; i < changed.Count(); ++i) {
    if (changed[i] != 1) continue;
    TPage page;
    page.PageType = ptPFS;
    auto from = pfs_.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * bytes);
    page.Data.assign(from, from + static_cast<std::ptrdiff_t>(bytes));
    // Cleared so that the reason put in the message cannot be left over from an earlier call.
    errno = 0;
    if (!pm_.WritePage(pfsPageMap_[i], page, {}, geo_.PFSBytesPerPage)) {
      throw rtl::Exception(WithSystemReason(
          "TFreeSpaceManager.SavePFS - can not save page, pageNo = " + PageNoText(pfsPageMap_[i]), errno));
    }
  }
}

void TFreeSpaceManager::SaveGAM(const TIntegerArray& changed) { SaveGAMPages(changed, false); }

// The order decides what a stop between the two writes leaves on disk. A free extent turning mixed
// goes from GAM 1, SGAM 0 to 0, 1: with GAM first the state between is 0, 0, an extent not
// offered, instead of 1, 1. Turning free again runs the other way and needs SGAM first.
void TFreeSpaceManager::SaveGAMPages(const TIntegerArray& changed, bool sgamFirst) {
  if (changed.Count() != gamPageMap_.Count())
    throw rtl::Exception("TFreeSpaceManager.SaveGAM - pages.ItemCount <> GAMPageMap.ItemCount!");
  const auto bytes = static_cast<std::size_t>(geo_.GAMBytesPerPage);
  for (int i = 0; i < changed.Count(); ++i) {
    if (changed[i] != 1) continue;
    const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * bytes);
    auto saveGAM = [&] {
      TPage page;
      page.PageType = ptGAM;
      page.Data.assign(gam_.begin() + at, gam_.begin() + at + static_cast<std::ptrdiff_t>(bytes));
      errno = 0;
      if (!pm_.WritePage(gamPageMap_[i], page, {}, geo_.GAMBytesPerPage)) {
        throw rtl::Exception(WithSystemReason(
            "TFreeSpaceManager.SaveGAM - can not save page, pageNo = " + PageNoText(gamPageMap_[i]), errno));
      }
    };
    auto saveSGAM = [&] {
      TPage page;
      page.PageType = ptSGAM;
      page.Data.assign(sgam_.begin() + at, sgam_.begin() + at + static_cast<std::ptrdiff_t>(bytes));
      errno = 0;
      if (!pm_.WritePage(gamPageMap_[i] + 1, page, {}, geo_.GAMBytesPerPage)) {
        throw rtl::Exception(WithSystemReason("TFreeSpaceManager.SaveGAM - can not save SGAM page, pageNo = " +
                                                  PageNoText(static_cast<std::int64_t>(gamPageMap_[i]) + 1),
                                              errno));
      }
    };
    if (sgamFirst) {
      saveSGAM();
      saveGAM();
    } else {
      saveGAM();
      saveSGAM();
    }
  }
}

bool TFreeSpaceManager::PageFree(std::int64_t pageNo) const {
  return GetBit(pfs_, pageNo - firstExtentPageNo_, true);
}
bool TFreeSpaceManager::ExtentFree(std::int64_t extent) const { return GetBit(gam_, extent, true); }
bool TFreeSpaceManager::ExtentMixed(std::int64_t extent) const { return GetBit(sgam_, extent, false); }

// Sets one bit: bit 10 is mask 0x04 of byte 1. A bit that already has the value leaves no undo
// entry and marks no page, so unchanged map pages are not written. Callers changing GAM or SGAM
// bits must see to the extent totals themselves.
void TFreeSpaceManager::SetBit(TMap map, std::int64_t bit, bool value, TRequest* request) {
  std::vector<std::uint8_t>& bits = map == mapPFS ? pfs_ : map == mapGAM ? gam_ : sgam_;
  if (bit < 0) return;
  const auto byte = static_cast<std::size_t>(bit >> 3);
  if (byte >= bits.size()) return;  // not described by any map page
  const auto mask = static_cast<std::uint8_t>(1u << (bit & 7));
  const std::uint8_t old = bits[byte];
  const auto now = static_cast<std::uint8_t>(value ? old | mask : old & ~mask);
  if (now == old) return;
  bits[byte] = now;
  if (request == nullptr) return;
  request->undo.push_back({map, byte, old});
  // Every changed bit marks the map page that stores it.
  if (map == mapPFS)
    request->pfsChanged[static_cast<int>(byte / static_cast<std::size_t>(geo_.PFSBytesPerPage))] = 1;
  else
    request->gamChanged[static_cast<int>(byte / static_cast<std::size_t>(geo_.GAMBytesPerPage))] = 1;
}

// Changes both extent bits and moves the totals by the difference. The new state is read back, not
// taken from the arguments, so a bit outside the maps does not upset the totals; extents from
// extentCount_ on are not part of them.
void TFreeSpaceManager::SetExtentState(std::int64_t extent, bool gam, bool sgam, TRequest* request) {
  const bool oldGam = ExtentFree(extent), oldSgam = ExtentMixed(extent);
  SetBit(mapGAM, extent, gam, request);
  SetBit(mapSGAM, extent, sgam, request);
  if (extent < extentCount_) {
    freeExtentCount_ += static_cast<int>(ExtentFree(extent)) - static_cast<int>(oldGam);
    mixedExtentCount_ += static_cast<int>(ExtentMixed(extent)) - static_cast<int>(oldSgam);
  }
}

// Appends free pages of one extent in ascending order until pages holds count. A uniform request
// for 3 pages from a free extent of 8 takes the first 3 and leaves the extent neither free nor
// mixed; the other 5 are then reached through nearPageNo in GetPages.
void TFreeSpaceManager::AllocFromExtent(std::int64_t extent, int count, TIntegerArray& pages, bool uniform,
                                        TRequest& request) {
  const std::int64_t first = firstExtentPageNo_ + extent * extentPages_;
  for (int k = 0; k < extentPages_ && pages.Count() < count; ++k) {
    const std::int64_t pageNo = first + k;
    if (pageNo > INT32_MAX) break;
    if (!PageFree(pageNo)) continue;
    SetBit(mapPFS, pageNo - firstExtentPageNo_, false, &request);
    pages.Add(static_cast<std::int32_t>(pageNo));
    // The first page given decides the extent's kind: mixed, or whole to a
    // uniform requester; the last page makes it full.
    if (k == 0) SetExtentState(extent, false, !uniform, &request);
    if (k == extentPages_ - 1) SetExtentState(extent, false, false, &request);
  }
}

// Appends extents until they offer needed pages, and returns how many were added, map-only ones
// included. For a uniform request, only wholly free extents count. From an empty container with 8
// pages an extent, 3 pages asked for need one extent (3 map pages, 5 free); a uniform request
// needs a second one.
int TFreeSpaceManager::AddExtents(std::int64_t needed, bool uniform, TRequest& request) {
  const std::int64_t e = extentPages_;
  int added = 0;
  std::int64_t counted = 0;
  while (counted < needed) {
    const std::int64_t x = extentCount_;
    const std::int64_t firstPage = firstExtentPageNo_ + x * e;
    if (firstPage + 3 * e > INT32_MAX) break;  // page numbers are int32
    // A map page is due when the existing ones are exactly full; with no extents and no map pages,
    // 0 equals 0 and both kinds are due.
    const bool pfsDue = x == static_cast<std::int64_t>(geo_.ExtentsPerPFSPage) * pfsPageMap_.Count();
    const bool gamDue = x == static_cast<std::int64_t>(geo_.ExtentsPerGAMPage) * gamPageMap_.Count();
    if (pfsDue) {
      pm_.SetPFSPageCount(pm_.PFSPageCount() + 1);
      // New PFS and GAM bytes start as all free and SGAM bytes as not mixed; the loops in GetPages
      // stop at extentCount_, so bits beyond it are not offered.
      pfs_.resize(pfs_.size() + static_cast<std::size_t>(geo_.PFSBytesPerPage), 0xFF);
      pfsPageMap_.Add(static_cast<std::int32_t>(firstPage));
      request.pfsChanged.Add(1);
    }
    if (gamDue) {
      pm_.SetGAMPageCount(pm_.GAMPageCount() + 1);
      gam_.resize(gam_.size() + static_cast<std::size_t>(geo_.GAMBytesPerPage), 0xFF);
      sgam_.resize(sgam_.size() + static_cast<std::size_t>(geo_.GAMBytesPerPage), 0);
      gamPageMap_.Add(static_cast<std::int32_t>(firstPage + 1));
      request.gamChanged.Add(1);
    }
    auto isSystem = [&](std::int64_t p) {
      return (pfsDue && p == firstPage) || (gamDue && (p == firstPage + 1 || p == firstPage + 2));
    };
    const std::int64_t lastSystem = gamDue ? firstPage + 2 : pfsDue ? firstPage : firstPage - 1;
    // Map pages can spill into the next extent. With 2 pages an extent and both kinds due, the
    // first extent is filled by the PFS and GAM pages and the second holds the SGAM page and one
    // free page, so two extents are added together.
    const std::int64_t lastExtent = lastSystem < firstPage ? x : (lastSystem - firstExtentPageNo_) / e;
    for (std::int64_t y = x; y <= lastExtent; ++y) {
      // The extent joins the count and its present bits join the totals before SetExtentState
      // runs, since that adjusts totals by differences and ignores extents outside extentCount_.
      extentCount_ = static_cast<int>(y + 1);
      freeExtentCount_ += ExtentFree(y) ? 1 : 0;
      mixedExtentCount_ += ExtentMixed(y) ? 1 : 0;
      int freePages = 0;
      for (std::int64_t p = firstExtentPageNo_ + y * e; p < firstExtentPageNo_ + (y + 1) * e; ++p) {
        const bool system = isSystem(p);
        SetBit(mapPFS, p - firstExtentPageNo_, !system, &request);
        freePages += system ? 0 : 1;
      }
      if (freePages == e) {
        SetExtentState(y, true, false, &request);
        counted += e;
      } else if (freePages == 0) {
        SetExtentState(y, false, false, &request);
      } else {
        SetExtentState(y, false, true, &request);
        if (!uniform) counted += freePages;
      }
      ++added;
    }
  }
  return added;
}

// Undoes newest first, so a byte changed from 0xFF to 0xFE to 0xFC ends at 0xFF. The bytes go back
// before the maps shrink, as entries may point into map pages that this request added.
void TFreeSpaceManager::Rollback(TRequest& request) {
  for (auto it = request.undo.rbegin(); it != request.undo.rend(); ++it) {
    std::vector<std::uint8_t>& bits = it->map == mapPFS ? pfs_ : it->map == mapGAM ? gam_ : sgam_;
    bits[it->byte] = it->old;
  }
  request.undo.clear();
  pfs_.resize(request.pfsBytes);
  gam_.resize(request.gamBytes);
  sgam_.resize(request.gamBytes);
  pfsPageMap_.SetCount(request.pfsPages);
  gamPageMap_.SetCount(request.gamPages);
  pm_.SetPFSPageCount(request.pfsPages);
  pm_.SetGAMPageCount(request.gamPages);
  extentCount_ = request.extentCount;
  freeExtentCount_ = request.freeExtents;
  mixedExtentCount_ = request.mixedExtents;
}

// Tries the extent of nearPageNo first, whatever its state, then existing extents from the start,
// then new ones. When it returns false or raises, pages is empty and the maps in memory are as
// before; a count of 0 or less succeeds with no pages.
bool TFreeSpaceManager::GetPages(int count, std::int32_t nearPageNo, TIntegerArray& pages, bool uniform) {
  pages.Clear();
  if (count <= 0) return true;
  TRequest request(*this);
  std::int64_t j = (static_cast<std::int64_t>(nearPageNo) - firstExtentPageNo_) / extentPages_;
  if (j >= 0 && j < extentCount_)
    AllocFromExtent(j, count, pages, uniform, request);
  else
    j = 0;
  auto wanted = [&](std::int64_t extent) { return ExtentFree(extent) || (!uniform && ExtentMixed(extent)); };
  if ((uniform && freeExtentCount_ > 0) || (!uniform && (mixedExtentCount_ > 0 || freeExtentCount_ > 0))) {
    for (j = 0; j < extentCount_ && pages.Count() < count; ++j)
      if (wanted(j)) AllocFromExtent(j, count, pages, uniform, request);
  }
  std::int64_t newPageCount = pm_.PageCount();
  if (pages.Count() < count) {
    const int added = AddExtents(count - pages.Count(), uniform, request);
    if (added == 0) {  // page numbers would leave the int32 range
      Rollback(request);
      pages.Clear();
      return false;
    }
    newPageCount += static_cast<std::int64_t>(added) * extentPages_;
    // Goes on from where j stopped: after a full scan that is the first added extent, so the old
    // ones are not searched twice.
    for (; j < extentCount_ && pages.Count() < count; ++j)
      if (wanted(j)) AllocFromExtent(j, count, pages, uniform, request);
    if (pages.Count() < count) {
      Rollback(request);
      pages.Clear();
      throw rtl::Exception("TFreeSpaceManager.GetPages - AddExtents appends too small pages.");
    }
  }
  for (std::int32_t p : pages) newPageCount = std::max<std::int64_t>(newPageCount, static_cast<std::int64_t>(p) + 1);
  const bool grows = newPageCount > pm_.PageCount();
  // Map pages first, the header (inside AddPages) last: a failure on the
  // way leaves the stored header describing the old state.
  try {
    // GAM goes ahead of PFS, so an extent stops being listed as free before its pages are marked
    // used.
    SaveGAM(request.gamChanged);
    SavePFS(request.pfsChanged);
    if (grows && (newPageCount > INT32_MAX || !pm_.AddPages(static_cast<int>(newPageCount - pm_.PageCount())))) {
      Rollback(request);
      pages.Clear();
      return false;
    }
  } catch (const rtl::Exception&) {
    Rollback(request);
    pages.Clear();
    // A failure while growing is reported as no pages available; with no growth involved, the
    // write error is passed on to the caller.
    if (grows) return false;
    throw;
  }
  for (std::int32_t p : pages) STATION_ASSERT(!PageFree(p));  // F1
  return true;
}

// Recomputes the map page positions. The index is checked against the pages that exist, so a
// position whose map page has not been added yet counts as an ordinary page.
bool TFreeSpaceManager::IsSystemPage(std::int64_t pageNo) const {
  const std::int64_t e = extentPages_;
  const std::int64_t pfsStep = static_cast<std::int64_t>(geo_.ExtentsPerPFSPage) * e;
  const std::int64_t gamStep = static_cast<std::int64_t>(geo_.ExtentsPerGAMPage) * e;
  const std::int64_t r = pageNo - firstExtentPageNo_;
  if (r >= 0 && r % pfsStep == 0 && r / pfsStep < pfsPageMap_.Count()) return true;
  for (std::int64_t k = 1; k <= 2; ++k)
    if (r - k >= 0 && (r - k) % gamStep == 0 && (r - k) / gamStep < gamPageMap_.Count()) return true;
  return false;
}

void TFreeSpaceManager::FreePages(TIntegerArray& pages) {
  // L: the last page in use.
  std::int64_t last = 0;
  // Free pages are 1 bits, so the last byte other than 0xFF holds the highest page in use. If that
  // is byte 2 with value 0xF7, bit 3 is clear, and with the first extent at page 1 the page is 16
  // + 3 + 1 = 20.
  for (std::size_t i = pfs_.size(); i-- > 0;) {
    if (pfs_[i] == 0xFF) continue;
    int bit = 7;
    while ((pfs_[i] >> bit) & 1) --bit;
    last = static_cast<std::int64_t>(i) * 8 + bit + firstExtentPageNo_;
    break;
  }
  // The loop below needs the highest number first, so that keep can step down through a run at the
  // end of the file, and needs pages of one extent together for touched. The caller's own list is
  // reordered.
  pages.Sort(false);
  std::int64_t keep = last;  // N: the highest page that must stay in the file
  TRequest request(*this);
  std::vector<std::int64_t> touched;
  for (std::int32_t p : pages) {
    // Pages in front of the first extent, past PageCount or holding maps are passed over without
    // an error.
    if (p < firstExtentPageNo_ || p >= pm_.PageCount() || IsSystemPage(p)) continue;
    // With last 20 and pages 20, 19 and 17, keep goes to 19, then 18, and stays there because 17
    // is below it.
    if (p >= keep) keep = static_cast<std::int64_t>(p) - 1;
    SetBit(mapPFS, p - firstExtentPageNo_, true, &request);
    const std::int64_t extent = (p - firstExtentPageNo_) / extentPages_;
    if (touched.empty() || touched.back() != extent) touched.push_back(extent);
  }
  for (std::int64_t extent : touched) {
    if (extent >= extentCount_) continue;
    bool allFree = true;
    const std::int64_t first = firstExtentPageNo_ + extent * extentPages_;
    for (int k = 0; k < extentPages_ && allFree; ++k) allFree = PageFree(first + k);
    // An extent still holding a used page keeps its GAM and SGAM bits as they were; it becomes
    // free when its last used page goes.
    if (allFree) SetExtentState(extent, true, false, &request);
  }
  // Freeing runs the other way round from allocating: pages first, then
  // SGAM, then GAM, so that no stop leaves an extent marked free (or free
  // and mixed) while one of its pages is still in use on disk.
  SavePFS(request.pfsChanged);
  SaveGAMPages(request.gamChanged, true);
  // The header keeps its PageCount; pages past the cut are written again on demand.
  if (keep < last) pm_.File().SetSize((keep + 1) * pm_.PageSize());
}

}  // namespace usfs
