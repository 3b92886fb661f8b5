// The container check: every page gets at most one owner (file header,
// space maps, directory or one item's map and data pages), owned pages must
// be in use and inside the container, every page of every item must pass
// its checksum and decipher, the space maps must agree with each other, and
// the folder tree must be a tree with unique names.
#include "db/storage/container/check_container.h"

#include <algorithm>
#include <map>
#include <memory>

#include "db/storage/container/directory.h"
#include "db/storage/container/free_space.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/page_map.h"
#include "db/storage/container/usfs_names.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

constexpr int kOwnerNone = -10;
constexpr int kOwnerSystem = -11;   // file header and space maps
constexpr int kOwnerDirectory = -12;

std::string ItemPath(const TDIRArray& items, int itemNo) {
  std::string path;
  for (int n = itemNo, steps = 0; n >= 0 && n < items.ItemTotal() && steps <= items.ItemTotal(); ++steps) {
    const TDirItem& it = items.ReadItem(n);
    path = path.empty() ? it.Name : it.Name + "\\" + path;
    n = it.ParentID;
  }
  return path;
}

// Pages of the list that fail their checksum or do not decipher. Pages of
// an item with its own password are deciphered with the container's key,
// which cannot fail for them: their checksums alone are checked.
std::vector<std::int32_t> DamagedPages(TPageFileManager& pm, const TIntegerArray& pages, bool ownPassword) {
  std::vector<std::int32_t> damaged;
  TPage page = pm.AllocPageBuffer();
  for (std::int32_t p : pages)
    if (!pm.ReadPage(p, page) && !(ownPassword && pm.LastError == kErrDecrypt)) damaged.push_back(p);
  return damaged;
}

// The first page of the item's map chain that does not read, if any.
std::vector<std::int32_t> DamagedMapPage(TPageFileManager& pm, std::int32_t first) {
  TPage page = pm.AllocPageBuffer();
  std::int32_t p = first;
  for (int steps = 0; p >= 1 && p < pm.PageCount() && steps < pm.PageCount(); ++steps) {
    if (!pm.ReadPage(p, page)) return {p};
    p = page.NextPageNo;
  }
  return {};
}

std::string PageList(const std::vector<std::int32_t>& pages) {
  std::string text;
  for (std::int32_t p : pages) text += (text.empty() ? "" : ", ") + rtl::IntToStr(p);
  return text;
}

}  // namespace

TCheckResult CheckContainer(const std::string& fileName, std::string_view password, bool inMemory) {
  TCheckResult result;
  auto fault = [&](std::string text) { result.Faults.push_back(std::move(text)); };
  std::unique_ptr<TPageFileManager> pm;
  std::unique_ptr<TFreeSpaceManager> fs;
  std::unique_ptr<TDIRManager> dir;
  try {
    pm = std::make_unique<TPageFileManager>(fileName, 0, password, "", "", inMemory, 0, 0, -1);
  } catch (const rtl::Exception& e) {
    fault("header: " + e.Message());
    return result;
  }
  try {
    // As the file API opens it: a map page cut by a stop reads as all in use.
    fs = std::make_unique<TFreeSpaceManager>(*pm, true);
  } catch (const rtl::Exception& e) {
    fault("space maps: " + e.Message());
    return result;
  }
  try {
    dir = std::make_unique<TDIRManager>(*pm, *fs);
  } catch (const rtl::Exception& e) {
    fault("directory: " + e.Message());
    return result;
  }
  const TDIRArray& items = dir->Items();
  const int pageCount = pm->PageCount();
  std::vector<int> owner(static_cast<std::size_t>(pageCount), kOwnerNone);
  auto ownerName = [&](int o) -> std::string {
    if (o == kOwnerSystem) return "the space maps";
    if (o == kOwnerDirectory) return "the directory";
    return "\"" + ItemPath(items, o) + "\"";
  };
  auto claim = [&](std::int64_t page, int who, const char* what) {
    if (page < 0 || page >= pageCount) {
      fault("page " + rtl::IntToStr(page) + ": " + what + " of " + ownerName(who) + " lies beyond PageCount " +
            rtl::IntToStr(pageCount));
      return;
    }
    int& slot = owner[static_cast<std::size_t>(page)];
    if (slot != kOwnerNone) {
      fault("page " + rtl::IntToStr(page) + ": owned by " + ownerName(slot) + " and by " + ownerName(who) +
            " (cross-linked)");
      return;
    }
    slot = who;
    if (who != kOwnerSystem && fs->PageFree(page))
      fault("page " + rtl::IntToStr(page) + ": " + what + " of " + ownerName(who) + " is marked free");
  };

  claim(0, kOwnerSystem, "file header");
  for (std::int32_t p : fs->PFSPageMap()) claim(p, kOwnerSystem, "PFS page");
  for (std::int32_t p : fs->GAMPageMap()) {
    claim(p, kOwnerSystem, "GAM page");
    claim(static_cast<std::int64_t>(p) + 1, kOwnerSystem, "SGAM page");
  }
  for (std::int32_t p : dir->DIRPageMap()) claim(p, kOwnerDirectory, "directory page");
  if (items.ItemTotal() != pm->DIRItemCount() || dir->DIRPageMap().Count() != pm->DIRPageCount())
    fault("directory: " + rtl::IntToStr(items.ItemTotal()) + " items on " + rtl::IntToStr(dir->DIRPageMap().Count()) +
          " pages, the header counts " + rtl::IntToStr(pm->DIRItemCount()) + " on " +
          rtl::IntToStr(pm->DIRPageCount()));

  TUserFilePageMapManager maps(*pm, *fs);
  std::map<std::pair<int, std::string>, int> names;
  for (int n = 0; n < items.ItemTotal(); ++n) {
    const TDirItem& it = items.ReadItem(n);
    if (it.Deleted) continue;
    const std::string path = "\"" + ItemPath(items, n) + "\"";
    // The folder tree.
    if (it.ParentID != -1) {
      if (it.ParentID < -1 || it.ParentID >= items.ItemTotal()) {
        fault("item " + rtl::IntToStr(n) + " " + path + ": parent " + rtl::IntToStr(it.ParentID) + " is missing");
      } else {
        const TDirItem& parent = items.ReadItem(it.ParentID);
        if (parent.Deleted || !parent.IsDirectory)
          fault("item " + rtl::IntToStr(n) + " " + path + ": parent " + rtl::IntToStr(it.ParentID) +
                " is not a folder");
      }
    }
    int steps = 0;
    for (int p = it.ParentID; p >= 0 && p < items.ItemTotal(); p = items.ReadItem(p).ParentID) {
      if (p == n || ++steps > items.ItemTotal()) {
        fault("item " + rtl::IntToStr(n) + " " + path + ": its folders form a cycle");
        break;
      }
    }
    auto [pos, fresh] = names.emplace(std::make_pair(it.ParentID, FoldName(it.Name)), n);
    if (!fresh)
      fault("item " + rtl::IntToStr(n) + " " + path + ": same name as item " + rtl::IntToStr(pos->second) +
            " in one folder");
    // The pages.
    const std::int64_t needed = maps.PagesForSize(it.Size);
    if (it.FirstMapPageNo == -1) {
      if (needed > 0) fault("item " + rtl::IntToStr(n) + " " + path + ": size needs pages but it has no map");
      continue;
    }
    std::vector<std::int32_t> damaged;
    try {
      auto lists = maps.GetMaps(it);
      if (lists.DataPages.Count() < needed)
        fault("item " + rtl::IntToStr(n) + " " + path + ": map chain shorter than its size needs");
      for (std::int32_t p : lists.MapPages) claim(p, n, "map page");
      for (std::int32_t p : lists.DataPages) claim(p, n, "data page");
      damaged = DamagedPages(*pm, lists.DataPages, it.HasPassword != 0);
    } catch (const rtl::Exception& e) {
      fault("item " + rtl::IntToStr(n) + " " + path + ": " + e.Message());
      damaged = DamagedMapPage(*pm, it.FirstMapPageNo);
    }
    if (!damaged.empty()) fault("item " + rtl::IntToStr(n) + " " + path + ": damaged pages " + PageList(damaged));
  }

  // Space maps among themselves: a free extent has no page in use and is not mixed.
  const int extentPages = pm->ExtentPageCount();
  for (int e = 0; e < fs->ExtentCount(); ++e) {
    if (!fs->ExtentFree(e)) continue;
    if (fs->ExtentMixed(e)) fault("extent " + rtl::IntToStr(e) + ": marked free in GAM and mixed in SGAM");
    const std::int64_t first = pm->FirstExtentPageNo() + static_cast<std::int64_t>(e) * extentPages;
    for (int k = 0; k < extentPages; ++k) {
      if (!fs->PageFree(first + k)) {
        fault("extent " + rtl::IntToStr(e) + ": marked free in GAM but page " + rtl::IntToStr(first + k) +
              " is in use in PFS");
        break;
      }
    }
  }
  for (int p = 1; p < pageCount; ++p)
    if (owner[static_cast<std::size_t>(p)] == kOwnerNone && !fs->PageFree(p)) ++result.LeakedPages;
  return result;
}

}  // namespace usfs
