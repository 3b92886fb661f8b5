// TUSingleFileSystem: the container seen as a small file system with
// handles. It owns the page, free-space, directory and page-map managers
// and reads and writes files through their page maps with the right key
// (the file's own key, else the container key). Layer errors come back as
// results and LastError; only damaged structures raise.
//
// Every change is ordered so that a stop at any disk write leaves the old
// or the new state: pages are obtained and written before the item that
// names them, and freed only after the item no longer names them.
//
// Between programs: one writer at a time (see TPageFileManager); a change
// holds the update lock exclusively, so a reader's open, which loads the
// header and directory under the shared lock, never sees half of one.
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

// FileSetSize on a handle that is not open; FileCreate over a file that
// cannot be deleted (open, or a folder with items).
inline constexpr int kErrUnknownHandle = -6;
inline constexpr int kErrFileInUse = -16;
inline constexpr int kMaxRunBytes = 64 << 10;  // most bytes FileRead or FileWrite moves with one file access

// An open file: its directory item, byte position and open mode.
struct TUserFileHandle {
  std::int32_t ItemNo = -1;
  std::int64_t Position = 0;
  std::uint16_t Mode = 0;
  std::string FileKey;  // key of a file with its own password, else empty
};

class TUSingleFileSystem {
 public:
  // Mode kCreateMode creates a container; other values open one.
  // Opening checks password first and raises for a wrong one. In memory,
  // creating over an existing disk file opens it instead (Mode 2). Space
  // maps cut by a stop are rebuilt unless the container is read-only.
  TUSingleFileSystem(const std::string& fileName, std::uint16_t mode, bool inMemory, std::string_view password,
                     std::string_view question, std::string_view answer, int pageSize, int extentPageCount,
                     std::int64_t maxPartSize);
  ~TUSingleFileSystem();
  TUSingleFileSystem(const TUSingleFileSystem&) = delete;
  TUSingleFileSystem& operator=(const TUSingleFileSystem&) = delete;

  // Creates an empty file, deleting one of that name first: its item number
  // (not a handle); -1 with LastError (kErrWriteData when read-only), or
  // kErrFileInUse.
  int FileCreate(std::string_view fileName, std::string_view password = {}, std::string_view question = {},
                 std::string_view answer = {});
  // Mode kCreateMode creates (or empties) the file first. A read-only
  // container refuses creating and write access (mode and 3 not 0): -1 with
  // LastError kErrWriteData.
  // A file with its own password asks OnFilePassword, else
  // State().PasswordPrompt, until it is right; a cancel gives -1. The
  // handle (0, 1, ...), or -1 for no such file or a folder.
  int FileOpen(std::string_view fileName, std::uint16_t mode, std::string_view password = {},
               std::string_view question = {}, std::string_view answer = {});
  // Closes the handle; an unknown one is ignored.
  void FileClose(int handle);
  // Up to count bytes from the position, not past the size: the bytes read,
  // fewer with LastError when a page fails its check; 0 for an unknown handle
  // or a negative position (kErrReadData).
  int FileRead(int handle, void* buffer, int count);
  // count bytes at the position, growing the file (a gap reads as zeros),
  // then the item (size, LastWriteTime): the bytes written. 0 for an unknown
  // handle; 0 with LastError when read-only or a page fails (the item then
  // keeps its old size).
  int FileWrite(int handle, const void* buffer, int count);
  // Moves the position from origin 0 start, 1 position, 2 size: the new
  // position. A negative one is taken (reads and writes then fail); an
  // overflow or another origin leaves it. 0 for an unknown handle.
  std::int64_t FileSeek(int handle, int origin, std::int64_t offset);
  // Cuts or extends the file (new bytes zero) and moves the position there:
  // newSize, or a negative error code: kErrUnknownHandle, kErrWriteData
  // (read-only, newSize < 0), kErrNoPage.
  std::int64_t FileSetSize(int handle, std::int64_t newSize);
  // Syncs the container to disk (TPageFileManager::Flush); false when that
  // failed, errno telling why.
  bool Flush();
  // Deletes a closed file or an empty folder, then frees its pages; false
  // for anything else and when read-only.
  bool DeleteFile(std::string_view fileName);
  // TDIRManager::RenameItem; false when read-only.
  bool RenameFile(std::string_view oldName, std::string_view newName);
  // Gives target the content of source (both closed); source disappears.
  // target keeps name and attributes, takes source's times and password.
  // False for a folder, one item twice, or when read-only.
  bool ReplaceFile(std::string_view source, std::string_view target);
  // Whether the path names an item, a folder too (the root not).
  bool FileExists(std::string_view fileName) const;
  // The directory's folder operations; creating gives false when read-only.
  bool CreateDirectory(std::string_view path);
  bool ForceDirectories(std::string_view path);
  bool DirectoryExists(std::string_view path);
  // The directory's enumeration from the root.
  int FindFirst(std::string_view mask, std::int32_t attr, TSearchRec& rec);
  int FindNext(TSearchRec& rec);
  void FindClose(TSearchRec& rec);
  // 1 for a container with a password, else 0.
  std::uint8_t IsEncrypted() const { return pageManager_->Encrypted(); }

  // The owned managers, for checks and tools.
  TPageFileManager& PageManager() { return *pageManager_; }
  TFreeSpaceManager& FreeSpace() { return *freeSpace_; }
  TDIRManager& Directory() { return *directory_; }
  TUserFilePageMapManager& PageMaps() { return *pageMaps_; }
  // An open handle's state; nullptr for an unknown one.
  const TUserFileHandle* Handle(int handle) const;

  // As opened (Mode as the constructor settled it).
  const std::string& FileName() const { return fileName_; }
  std::uint16_t Mode() const { return mode_; }
  bool InMemory() const { return inMemory_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }

  // Error code of the last file operation, 0 for none.
  int LastError = 0;
  // Called when an operation found no free page (kErrNoPage).
  std::function<void(TUSingleFileSystem& sender)> OnDiskFull;
  // Asks for a file's password, before State().PasswordPrompt.
  // (sender, file name, password to edit, cancel)
  std::function<void(TUSingleFileSystem& sender, const std::string& fileName, std::string& password, bool& cancel)>
      OnFilePassword;

 private:
  // Holds the update lock exclusively for a change (once for nested ones).
  // A reader that keeps it past State().WriterWaitMs no longer holds the
  // change back.
  class TChangeGuard {
   public:
    explicit TChangeGuard(TUSingleFileSystem& fs);
    ~TChangeGuard();
    TChangeGuard(const TChangeGuard&) = delete;
    TChangeGuard& operator=(const TChangeGuard&) = delete;

   private:
    TUSingleFileSystem& fs_;
  };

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
  int changeDepth_ = 0;  // TChangeGuards alive
  std::vector<std::uint8_t> pageBuffer_;  // pages of one FileRead or FileWrite run, kept for reuse
};

// Whether password opens the container (true when it is not encrypted).
bool CheckSingleFilePassword(const std::string& fileName, std::string_view password);
// Whether the container has a password. This and CheckSingleFilePassword
// raise when the file cannot be opened.
bool IsSingleFileEncrypted(const std::string& fileName);

}  // namespace usfs
