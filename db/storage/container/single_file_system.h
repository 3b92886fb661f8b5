// TUSingleFileSystem: the container seen as a small file system with
// handles. It owns the page, free-space, directory and page-map managers
// and reads and writes files through their page maps with the right key
// (the file's own key, else the container key). Layer errors come back as
// results and LastError; only damaged structures raise.
//
// Every change is ordered so that a stop at any disk write leaves the old
// or the new state: pages are obtained and written before the item that
// names them, and freed only after the item no longer names them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/container/directory.h"
#include "db/storage/container/free_space.h"
#include "db/storage/container/page_file.h"
#include "db/storage/container/page_map.h"

namespace usfs {

inline constexpr int kErrUnknownHandle = -6;
inline constexpr int kErrFileInUse = -16;
inline constexpr int kMaxRunBytes = 64 << 10;  // most bytes FileRead or FileWrite moves with one file access

struct TUserFileHandle {
  std::int32_t ItemNo = -1;
  std::int64_t Position = 0;
  std::uint16_t Mode = 0;
  std::string FileKey;  // key of a file with its own password, else empty
};

class TUSingleFileSystem {
 public:
  // Mode kCreateMode creates a container; other values open one.
  TUSingleFileSystem(const std::string& fileName, std::uint16_t mode, bool inMemory, std::string_view password,
                     std::string_view question, std::string_view answer, int pageSize, int extentPageCount,
                     std::int64_t maxPartSize);
  ~TUSingleFileSystem();
  TUSingleFileSystem(const TUSingleFileSystem&) = delete;
  TUSingleFileSystem& operator=(const TUSingleFileSystem&) = delete;

  int FileCreate(std::string_view fileName, std::string_view password = {}, std::string_view question = {},
                 std::string_view answer = {});
  // Mode kCreateMode creates (or empties) the file first. A read-only
  // container refuses creating and write access (mode and 3 not 0): -1 with
  // LastError kErrWriteData.
  int FileOpen(std::string_view fileName, std::uint16_t mode, std::string_view password = {},
               std::string_view question = {}, std::string_view answer = {});
  void FileClose(int handle);
  int FileRead(int handle, void* buffer, int count);
  int FileWrite(int handle, const void* buffer, int count);
  std::int64_t FileSeek(int handle, int origin, std::int64_t offset);
  std::int64_t FileSetSize(int handle, std::int64_t newSize);
  void Flush();
  bool DeleteFile(std::string_view fileName);
  bool RenameFile(std::string_view oldName, std::string_view newName);
  // Gives target the content of source (both closed); source disappears.
  bool ReplaceFile(std::string_view source, std::string_view target);
  bool FileExists(std::string_view fileName) const;
  bool CreateDirectory(std::string_view path);
  bool ForceDirectories(std::string_view path);
  bool DirectoryExists(std::string_view path);
  int FindFirst(std::string_view mask, std::int32_t attr, TSearchRec& rec);
  int FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);
  std::uint8_t IsEncrypted() const { return pageManager_->Encrypted(); }

  TPageFileManager& PageManager() { return *pageManager_; }
  TFreeSpaceManager& FreeSpace() { return *freeSpace_; }
  TDIRManager& Directory() { return *directory_; }
  TUserFilePageMapManager& PageMaps() { return *pageMaps_; }
  const TUserFileHandle* Handle(int handle) const;

  const std::string& FileName() const { return fileName_; }
  std::uint16_t Mode() const { return mode_; }
  bool InMemory() const { return inMemory_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }

  int LastError = 0;
  std::function<void(TUSingleFileSystem& sender)> OnDiskFull;
  // (sender, file name, password to edit, cancel)
  std::function<void(TUSingleFileSystem& sender, const std::string& fileName, std::string& password, bool& cancel)>
      OnFilePassword;

 private:
  void PromptPassword(const std::string& fileName, std::string& password, bool& cancel);
  std::string DataKey(const TUserFileHandle& h, const TDirItem& item) const;
  void FireDiskFull(int code);
  // Zeroes the old last page behind Size before the file grows; item takes
  // a new FirstMapPageNo when a map page had to be copied.
  bool ZeroTail(const TUserFileHandle& h, TDirItem& item);
  // A partial write of a page that holds other bytes goes to a fresh page
  // when the kill of an in-place write could leave the page failing its
  // checksum (bytes past TornTailStart changing), losing those other bytes.
  bool MustMovePage(std::int32_t pageNo, const TPage& page, int offset, const std::uint8_t* src, int chunk,
                    bool enciphered) const;
  // The old page is given back after the caller writes item (FreeReplaced).
  bool MovePage(TDirItem& item, int index, TPage& page, const std::string& key);
  // Sets the space maps from the pages that the directory and the page maps
  // name, after a stop cut a write of a space-map page.
  void RebuildSpaceMaps();
  // Frees the pages of an item that no stored item names any more.
  void ReleasePages(const TDirItem& old);

  std::string fileName_;
  std::uint16_t mode_;
  bool inMemory_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  std::string password_;
  std::unique_ptr<TPageFileManager> pageManager_;
  std::unique_ptr<TFreeSpaceManager> freeSpace_;
  std::unique_ptr<TDIRManager> directory_;
  std::unique_ptr<TUserFilePageMapManager> pageMaps_;
  std::map<int, TUserFileHandle> handles_;
  int lastHandle_ = -1;
  std::vector<std::uint8_t> pageBuffer_;  // pages of one FileRead or FileWrite run, kept for reuse
};

// Whether password opens the container (true when it is not encrypted).
bool CheckSingleFilePassword(const std::string& fileName, std::string_view password);
bool IsSingleFileEncrypted(const std::string& fileName);

}  // namespace usfs
