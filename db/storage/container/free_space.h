// TFreeSpaceManager: which pages of a container are in use. Pages after
// page 0 form extents of ExtentPageCount pages; three bitmaps, all held in
// memory, describe them (bit n = bit n mod 8 of byte n div 8):
//   PFS   one bit per page (page - 1), set = free;
//   GAM   one bit per extent, set = the whole extent is free;
//   SGAM  one bit per extent, set = mixed use, may still have free pages.
// The maps are stored in system pages inside the extents: PFS page i at
// 1 + i * ExtentsPerPFSPage * E, GAM page i at 2 + i * ExtentsPerGAMPage * E
// with its SGAM page right behind; each holds its slice of the bitmap.
// A request writes only the map pages it changed, then the file header, so
// the header stays the commit point. A request that fails takes back every
// bit, map page and count it changed in memory. Taking pages writes GAM,
// SGAM, then PFS; freeing writes PFS, SGAM, then GAM: a stop in between
// can only leave pages looking used, never an extent marked free with a
// page in use.
//
// The map pages stay at their places, so a stop can cut a map page's write
// and leave it failing its checksum. Each bit, old or new, is safe by the
// order above; only the checksum is lost. A tolerant manager (the one the
// file API opens) loads such a page as "all in use, nothing free or mixed"
// and reports Damaged(); Rebuild then sets all maps from the pages that the
// directory and the page maps name.
//
// Invariant (asserted in debug and sanitizer builds):
//   F1. A page GetPages hands out is marked in use in the PFS.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/container/page_file.h"
#include "db/storage/container/usfs_arrays.h"

namespace usfs {

// Map geometry of a page data size D and extent size E (B = 8 * D bits).
struct TMapGeometry {
  int PFSBytesPerPage;    // (B - B mod E) div 8
  int ExtentsPerPFSPage;  // (B - B mod E) with the low 3 bits cleared, div E
  int GAMBytesPerPage;    // (B - B mod ExtentsPerPFSPage) div 8
  int ExtentsPerGAMPage;  // (B - B mod ExtentsPerPFSPage) with the low 3 bits cleared
};
// Needs 1 <= E <= 8 * D; all zero otherwise.
TMapGeometry ComputeMapGeometry(int pageDataSize, int extentPageCount);

class TFreeSpaceManager {
 public:
  // Loads the maps; raises when they cannot be read or the header's map
  // counts do not cover its extents.
  // tolerant: a map page failing its checksum loads as all in use instead
  // of raising the load error.
  explicit TFreeSpaceManager(TPageFileManager& pageManager, bool tolerant = false);

  // Fills pages with count pages now in use, near nearPageNo; false when the
  // file could not grow (nothing changed then).
  // First nearPageNo's extent, then the extents in order, then new ones;
  // uniform takes whole free extents only, else mixed ones too. Writes GAM,
  // PFS, then the header. A failed map write takes the request back and
  // raises (gives false when the file was to grow).
  bool GetPages(int count, std::int32_t nearPageNo, TIntegerArray& pages, bool uniform);
  // Marks the pages free (sorting the list, descending) and cuts a free tail
  // off the file; the header keeps its PageCount. Pages that are no extent
  // pages, lie past PageCount or hold maps are skipped. Writes PFS, SGAM, GAM.
  void FreePages(TIntegerArray& pages);

  // Read the map pages the header counts into memory (GAM with SGAM); a page
  // that cannot be read raises.
  void LoadPFS();
  void LoadGAM();
  // Write the map pages whose entry in changed (one per map page, else it
  // raises) is 1; SaveGAM writes each GAM page before its SGAM page.
  void SavePFS(const TIntegerArray& changed);
  void SaveGAM(const TIntegerArray& changed);
  // Whether a map page failed its checksum on load (tolerant managers only).
  bool Damaged() const { return damaged_; }
  // Sets every map from inUse (a flag per page; system pages are in use
  // whatever it says) and writes every map page, freeing order.
  void Rebuild(const std::vector<bool>& inUse);

  // The map geometry of the container's page data size and extent size.
  const TMapGeometry& Geometry() const { return geo_; }
  // Extents in the file, and those marked free in GAM and mixed in SGAM.
  int ExtentCount() const { return extentCount_; }
  int FreeExtentCount() const { return freeExtentCount_; }
  int MixedExtentCount() const { return mixedExtentCount_; }
  // The bitmaps, and the page numbers of the PFS and GAM pages (each SGAM
  // page follows its GAM page).
  const std::vector<std::uint8_t>& PFS() const { return pfs_; }
  const std::vector<std::uint8_t>& GAM() const { return gam_; }
  const std::vector<std::uint8_t>& SGAM() const { return sgam_; }
  const TIntegerArray& PFSPageMap() const { return pfsPageMap_; }
  const TIntegerArray& GAMPageMap() const { return gamPageMap_; }

  // Bits as the maps define them, also for pages and extents not yet there:
  // past the maps free and not mixed; before page 1 or extent 0, false.
  bool PageFree(std::int64_t pageNo) const;
  bool ExtentFree(std::int64_t extent) const;
  bool ExtentMixed(std::int64_t extent) const;

 private:
  enum TMap { mapPFS, mapGAM, mapSGAM };
  struct TUndoEntry {
    TMap map;
    std::size_t byte;
    std::uint8_t old;
  };
  struct TRequest;  // changed lists and undo data of one GetPages call

  // Writes the changed GAM pages with their SGAM pages; sgamFirst when
  // extents become free, GAM first when they are taken.
  void SaveGAMPages(const TIntegerArray& changed, bool sgamFirst);
  void SetBit(TMap map, std::int64_t bit, bool value, TRequest* request);
  void SetExtentState(std::int64_t extent, bool gam, bool sgam, TRequest* request);
  void AllocFromExtent(std::int64_t extent, int count, TIntegerArray& pages, bool uniform, TRequest& request);
  int AddExtents(std::int64_t needed, bool uniform, TRequest& request);
  void Rollback(TRequest& request);
  bool IsSystemPage(std::int64_t pageNo) const;
  // ReadPage of a map page's slice; a tolerant manager takes a checksum
  // failure as a page of zero bits.
  bool LoadMapPage(std::int32_t pageNo, TPage& page, int bytes);

  TPageFileManager& pm_;
  TMapGeometry geo_;
  int extentPages_;  // E
  int firstExtentPageNo_;
  std::vector<std::uint8_t> pfs_, gam_, sgam_;
  TIntegerArray pfsPageMap_, gamPageMap_;
  int extentCount_ = 0;
  int freeExtentCount_ = 0;
  int mixedExtentCount_ = 0;
  bool tolerant_;
  bool damaged_ = false;
};

}  // namespace usfs
