// The container's file API: handles, reading and writing through the page
// maps, sizes, deleting, renaming, replacing and enumeration.
#include "db/storage/container/single_file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "db/storage/container/usfs_cipher.h"
#include "db/storage/container/usfs_names.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/exceptions.h"

namespace usfs {

namespace {

// Serves files kept inside one container. A handle leads to a directory item, the page maps turn a
// byte range into page numbers, and the page manager moves those pages. Calls that change files or
// folders hold a TChangeGuard, so their nested calls share one update lock. Pages are written
// first, then the item that makes them count, and replaced pages are freed last, so a stop midway
// leaves the stored item with pages it can still use. Errors go to LastError or the return value,
// while broken structures raise.
bool DiskFileExists(const std::string& path) {
  struct stat st {};
  return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0;
}

}  // namespace

TUSingleFileSystem::TUSingleFileSystem(const std::string& fileName, std::uint16_t mode, bool inMemory,
                                       std::string_view password, std::string_view question,
                                       std::string_view answer, int pageSize, int extentPageCount,
                                       std::int64_t maxPartSize)
    : fileName_(fileName), mode_(mode), inMemory_(inMemory), password_(password) {
  // An in-memory create over an existing disk file turns into opening it, so the password check
  // below applies to it as well.
  if (inMemory && mode == kCreateMode && DiskFileExists(fileName)) mode_ = 2;
  if (mode_ != kCreateMode && !CheckSingleFilePassword(fileName, password))
    throw rtl::Exception("TUSingleFileSystem.Create - invalid password specified, file name = \"" + fileName + "\"");
  pageManager_ = std::make_unique<TPageFileManager>(fileName, mode_, password, question, answer, inMemory, pageSize,
                                                    extentPageCount, maxPartSize);
  // The order matters: each manager is built on the ones before it, and the rebuild below needs
  // the directory and the page maps together.
  freeSpace_ = std::make_unique<TFreeSpaceManager>(*pageManager_, true);
  directory_ = std::make_unique<TDIRManager>(*pageManager_, *freeSpace_);
  pageMaps_ = std::make_unique<TUserFilePageMapManager>(*pageManager_, *freeSpace_);
  if (freeSpace_->Damaged() && !pageManager_->ReadOnly()) RebuildSpaceMaps();
  readOnly_ = pageManager_->ReadOnly();
  exclusive_ = pageManager_->Exclusive();
  // An unenciphered container has no use for the password, so it is not kept.
  if (pageManager_->Encrypted() == 0) password_.clear();
  // Comes last because the directory must be loaded, and damaged space maps rebuilt, before others
  // may change the container.
  pageManager_->File().UnlockUpdates();
}

// Guards nest. FileOpen in create mode calls FileCreate, which may call DeleteFile, so the depth
// goes 1, 2, 3 and the outermost guard alone takes the lock. A read-only container is not locked.
TUSingleFileSystem::TChangeGuard::TChangeGuard(TUSingleFileSystem& fs) : fs_(fs) {
  if (fs_.changeDepth_++ == 0 && !fs_.readOnly_) fs_.pageManager_->File().LockUpdates(true, State().WriterWaitMs);
}

// Runs on early returns and exceptions too; the lock goes when the depth is back at 0.
TUSingleFileSystem::TChangeGuard::~TChangeGuard() {
  if (--fs_.changeDepth_ == 0 && !fs_.readOnly_) fs_.pageManager_->File().UnlockUpdates();
}

TUSingleFileSystem::~TUSingleFileSystem() {
  // The keys are wiped before the handles go, since freeing a string leaves its bytes in memory.
  for (auto& [number, h] : handles_) WipeSecret(h.FileKey);
  handles_.clear();
  WipeSecret(password_);
  // An exception that left a destructor would end the program, so a failed flush is swallowed.
  try {
    pageManager_->Flush();
  } catch (const rtl::Exception&) {
    // Nothing is pending: every change was written through already.
  }
}

// Works out the used pages afresh from what the directory names: page 0, the directory's own
// pages, and the map and data pages of live items. The new maps replace the damaged ones only if
// all lists could be read, because a page missed here would be handed out while a file still uses
// it.
void TUSingleFileSystem::RebuildSpaceMaps() {
  std::vector<bool> inUse(static_cast<std::size_t>(std::max(0, pageManager_->PageCount())), false);
  auto mark = [&](std::int64_t p) {
    // Page numbers outside the container are passed over, which keeps the index within the vector.
    if (p >= 0 && p < static_cast<std::int64_t>(inUse.size())) inUse[static_cast<std::size_t>(p)] = true;
  };
  mark(0);
  for (std::int32_t p : directory_->DIRPageMap()) mark(p);
  const TDIRArray& items = directory_->Items();
  try {
    for (int n = 0; n < items.ItemTotal(); ++n) {
      const TDirItem& it = items.ReadItem(n);
      // Deleted items must not count. ReplaceFile leaves the page number in the source it marks
      // deleted, though those pages belong to the target by then.
      if (it.Deleted || it.FirstMapPageNo == -1) continue;
      auto maps = pageMaps_->GetMaps(it);
      for (std::int32_t p : maps.MapPages) mark(p);
      for (std::int32_t p : maps.DataPages) mark(p);
    }
  } catch (const rtl::Exception&) {
    return;  // a damaged map: the damaged space maps stay loaded as all in use
  }
  freeSpace_->Rebuild(inUse);
}

const TUserFileHandle* TUSingleFileSystem::Handle(int handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

// Only a lack of pages reaches the event; other codes stay in LastError for the caller.
void TUSingleFileSystem::FireDiskFull(int code) {
  if (code == kErrNoPage && OnDiskFull) OnDiskFull(*this);
}

// A file with its own password is enciphered with the key its handle got on opening, which takes
// precedence over the container's key. An empty key goes with plain pages.
std::string TUSingleFileSystem::DataKey(const TUserFileHandle& h, const TDirItem& item) const {
  if (item.HasPassword) return h.FileKey;
  return pageManager_->Encrypted() ? pageManager_->FileKey() : std::string();
}

int TUSingleFileSystem::FileCreate(std::string_view fileName, std::string_view password, std::string_view question,
                                   std::string_view answer) {
  const TChangeGuard change(*this);
  LastError = 0;
  if (readOnly_) {
    LastError = kErrWriteData;
    return -1;
  }
  // An existing file must be deleted first. That fails for an open file or a folder that holds
  // items, and the code then comes back as the result while LastError stays 0.
  if (FileExists(fileName) && !DeleteFile(fileName)) return kErrFileInUse;
  // The result is what CreateItem returns, not a handle; FileOpen is what adds to handles_.
  const int n = directory_->CreateItem(fileName, password, question, answer);
  if (n < 0) {
    LastError = directory_->LastError;
    FireDiskFull(LastError);
  }
  return n;
}

// The object's own event comes before the prompt in State(). With neither set it cancels, or the
// loop in FileOpen would go on forever with the same wrong password.
void TUSingleFileSystem::PromptPassword(const std::string& fileName, std::string& password, bool& cancel) {
  cancel = false;
  if (OnFilePassword) {
    OnFilePassword(*this, fileName, password, cancel);
    return;
  }
  if (State().PasswordPrompt) {
    cancel = !State().PasswordPrompt(fileName, password);
    return;
  }
  cancel = true;
}

int TUSingleFileSystem::FileOpen(std::string_view fileName, std::uint16_t mode, std::string_view password,
                                 std::string_view question, std::string_view answer) {
  const TChangeGuard change(*this);
  LastError = 0;
  if (readOnly_ && (mode == kCreateMode || (mode & 3) != 0)) {
    // Like a write-protected disk file: neither created nor opened for writing.
    LastError = kErrWriteData;
    return -1;
  }
  std::string pw(password);
  if (mode == kCreateMode) {
    FileCreate(fileName, password, question, answer);
  } else if (FileExists(fileName) && !directory_->CheckItemPassword(fileName, pw)) {
    const std::string name(fileName);
    // Ends when a password fits or the prompt is cancelled. The last try stays in pw, so the
    // prompt receives it again.
    for (;;) {
      bool cancel = false;
      PromptPassword(name, pw, cancel);
      if (cancel) {
        WipeSecret(pw);
        return -1;
      }
      if (directory_->CheckItemPassword(fileName, pw)) break;
    }
  }
  TUserFileHandle h;
  const int itemNo = directory_->OpenItem(fileName, pw, h.FileKey);
  WipeSecret(pw);
  if (itemNo < 0) return -1;
  // Handle numbers count up and are not used again after closing, so a stale number cannot reach a
  // newer file. When they run out, the item just opened is closed again.
  if (lastHandle_ == INT32_MAX) {
    directory_->CloseItem(itemNo);
    return -1;
  }
  h.ItemNo = itemNo;
  h.Mode = mode;
  const int number = ++lastHandle_;
  handles_.emplace(number, std::move(h));
  return number;
}

void TUSingleFileSystem::FileClose(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  // Balances the OpenItem of FileOpen; DeleteFile and ReplaceFile refuse an item whose open count
  // is not 0.
  directory_->CloseItem(it->second.ItemNo);
  WipeSecret(it->second.FileKey);
  handles_.erase(it);
}

// Copies up to count bytes from the handle's position and moves it by what was delivered. The
// result is short at the end of the file or where a page fails to read, and LastError tells the
// two apart.
int TUSingleFileSystem::FileRead(int handle, void* buffer, int count) {
  LastError = 0;
  auto it = handles_.find(handle);
  if (it == handles_.end() || count <= 0) return 0;
  TUserFileHandle& h = it->second;
  if (h.Position < 0) {
    LastError = kErrReadData;
    return 0;
  }
  TDirItem item = directory_->Items().ReadItem(h.ItemNo);
  if (item.Size <= h.Position) return 0;
  // With Size 1000, Position 900 and count 500 this gives 100. The result never exceeds count, so
  // it fits an int.
  const int n = static_cast<int>(std::min<std::int64_t>(count, item.Size - h.Position));
  TIntegerArray pages;
  pageMaps_->GetPagesForRange(item, false, h.Position, n, pages);
  if (pages.Count() == 0) throw rtl::Exception("TUSingleFileSystem.FileRead - no pages were found by UFM.");
  const std::string key = DataKey(h, item);
  const int d = pageManager_->PageDataSize();
  // Pages that follow each other in the container are read together.
  const int maxRun = std::max(1, kMaxRunBytes / pageManager_->PageSize());
  auto* out = static_cast<std::uint8_t*>(buffer);
  int done = 0;
  // Applies to the first page alone. If a page held 100 data bytes, 200 bytes from position 250
  // would come as 50 from offset 50, then 100 and 50 from offset 0.
  int offset = static_cast<int>(h.Position % d);
  for (int k = 0; k < pages.Count() && done < n;) {
    int run = 1;
    // Pages 7, 8, 9, 20 give a run of three and then one of one. The sum is 64-bit so that it
    // cannot overflow.
    while (k + run < pages.Count() && run < maxRun &&
           std::int64_t{pages[k + run]} == std::int64_t{pages[k]} + run)
      ++run;
    const std::size_t runBytes = static_cast<std::size_t>(run) * static_cast<std::size_t>(d);
    if (pageBuffer_.size() < runBytes) pageBuffer_.resize(runBytes);
    const int got = pageManager_->ReadPageRun(pages[k], run, pageBuffer_.data(), key);
    // Uses got and not run, so the pages before a failed one still reach the caller.
    for (int i = 0; i < got && done < n; ++i) {
      const int chunk = std::min(d - offset, n - done);
      std::memcpy(out + done, pageBuffer_.data() + static_cast<std::size_t>(i) * d + offset,
                  static_cast<std::size_t>(chunk));
      done += chunk;
      offset = 0;
    }
    if (got < run) {
      LastError = pageManager_->LastError;
      break;
    }
    k += run;
  }
  h.Position += done;
  return done;
}

// Clears what the last page holds beyond the file's end, since shrinking leaves old bytes there
// and growth would bring them into view. With 100 data bytes a page and Size 250, that is bytes 50
// to 99 of page index 2. A file that ends on a page boundary needs nothing.
bool TUSingleFileSystem::ZeroTail(const TUserFileHandle& h, TDirItem& item) {
  const int d = pageManager_->PageDataSize();
  const int used = static_cast<int>(item.Size % d);
  if (used == 0 || item.FirstMapPageNo == -1) return true;
  const TIntegerArray& data = pageMaps_->GetMaps(item).DataPages;
  const std::int64_t index = item.Size / d;
  if (index >= data.Count()) return true;
  // Copied out at once, because the list is valid only until the next call into the page maps.
  const std::int32_t pageNo = data[static_cast<int>(index)];
  const std::string key = DataKey(h, item);
  TPage page = pageManager_->AllocPageBuffer();
  if (!pageManager_->ReadPage(pageNo, page, key)) {
    LastError = pageManager_->LastError;
    return false;
  }
  if (std::all_of(page.Data.begin() + used, page.Data.end(), [](std::uint8_t b) { return b == 0; })) return true;
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(d - used), 0);
  const std::uint8_t encryption = item.HasPassword ? 1 : pageManager_->Encrypted();
  // Must be asked before the fill below, as it compares the stored bytes with the zeros about to
  // replace them.
  const bool move = MustMovePage(pageNo, page, used, zeros.data(), d - used, encryption != 0);
  std::fill(page.Data.begin() + used, page.Data.end(), 0);
  page.PageType = ptUserData;
  page.EncryptionType = encryption;
  page.ChecksumType = 0;
  if (move) return MovePage(item, static_cast<int>(index), page, key);
  if (!pageManager_->WritePage(pageNo, page, key)) {
    LastError = pageManager_->LastError;
    return false;
  }
  return true;
}

// Writes count bytes at the handle's position, adding pages as needed. On failure it returns 0
// with position and stored item unchanged, although pages inside the old size may already hold new
// bytes.
int TUSingleFileSystem::FileWrite(int handle, const void* buffer, int count) {
  const TChangeGuard change(*this);
  LastError = 0;
  auto it = handles_.find(handle);
  if (it == handles_.end() || count <= 0) return 0;
  TUserFileHandle& h = it->second;
  if (readOnly_ || h.Position < 0) {
    LastError = kErrWriteData;
    return 0;
  }
  // Must come before anything below replaces a page: leftovers of a change that was not stored may
  // still be named by an item, and FreeReplaced at the end would free them.
  pageMaps_->ForgetReplaced();
  TDirItem item = directory_->Items().ReadItem(h.ItemNo);
  // Bytes between the old end and a later start must read as zeros.
  if (h.Position > item.Size && !ZeroTail(h, item)) return 0;
  TIntegerArray pages;
  // Works on a copy of the item. Pages added here, and a new first map page, count once WriteItem
  // stores that copy.
  if (!pageMaps_->GetPagesForRange(item, true, h.Position, count, pages)) {
    LastError = pageMaps_->LastError;
    FireDiskFull(LastError);
    return 0;
  }
  if (pages.Count() == 0) return 0;
  const std::string key = DataKey(h, item);
  const int d = pageManager_->PageDataSize();
  const int pageSize = pageManager_->PageSize();
  // Pages that follow each other in the container are written together.
  const int maxRun = std::max(1, kMaxRunBytes / pageSize);
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  TPage page = pageManager_->AllocPageBuffer();
  int done = 0;
  int offset = static_cast<int>(h.Position % d);
  // MovePage wants the page's index within the file, while k counts from the start of this range.
  const int firstIndex = static_cast<int>(h.Position / d);
  const std::uint8_t encryption = item.HasPassword ? 1 : pageManager_->Encrypted();
  // Say a page holds 100 data bytes and 300 bytes go to position 250, on container pages 40 to 43.
  // The first page takes 50 bytes and, if it need not move, is gathered with the next two full
  // ones into one write. The last 50 bytes fill their page only in part, so page 43 waits for the
  // next round.
  for (int k = 0; k < pages.Count() && done < count;) {
    int run = 1;
    while (k + run < pages.Count() && run < maxRun &&
           std::int64_t{pages[k + run]} == std::int64_t{pages[k]} + run)
      ++run;
    // Sized by pageSize, as the buffer holds whole encoded pages here; in FileRead it holds plain
    // data of d bytes a page.
    const std::size_t runBytes = static_cast<std::size_t>(run) * static_cast<std::size_t>(pageSize);
    if (pageBuffer_.size() < runBytes) pageBuffer_.resize(runBytes);
    int used = 0;
    bool moved = false;
    for (; used < run && done < count; ++used) {
      const int chunk = std::min(d - offset, count - done);
      const bool partial = offset != 0 || chunk < d;
      // A page that keeps bytes of its own is written alone: it may move.
      if (partial && used > 0) break;
      // The bytes around the chunk must survive, so the page is read first. A page that is
      // overwritten in full needs no read. Here used is 0, so pages[k] is the right page.
      if (partial) {
        if (!pageManager_->ReadPage(pages[k], page, key)) {
          LastError = pageManager_->LastError;
          return 0;
        }
        // Must run before the copy below, while page still holds the stored bytes.
        moved = MustMovePage(pages[k], page, offset, in + done, chunk, encryption != 0);
      }
      std::memcpy(page.Data.data() + offset, in + done, static_cast<std::size_t>(chunk));
      page.PageType = ptUserData;
      page.EncryptionType = encryption;
      page.ChecksumType = 0;
      // MovePage writes the page itself, so the raw write below is skipped; used = 1 makes k step
      // past it.
      if (moved) {
        if (!MovePage(item, firstIndex + k, page, key)) return 0;
        done += chunk;
        offset = 0;
        used = 1;
        break;
      }
      if (!pageManager_->EncodePage(page, key, pageBuffer_.data() + static_cast<std::size_t>(used) * pageSize)) {
        LastError = pageManager_->LastError;
        return 0;
      }
      done += chunk;
      offset = 0;
    }
    if (!moved && !pageManager_->WriteRaw(pages[k], pageBuffer_.data(), std::int64_t{used} * pageSize)) {
      // The item keeps its old size: the file reads as before.
      LastError = pageManager_->LastError;
      return 0;
    }
    k += used;
  }
  h.Position += done;
  // Overwriting inside the file keeps its size, while a write past the end extends it.
  item.Size = std::max(item.Size, h.Position);
  item.LastWriteTime = NowFileTime();
  directory_->WriteItem(h.ItemNo, item);
  // Must follow WriteItem. Freed earlier, these pages could be handed out while the stored item
  // still names them.
  pageMaps_->FreeReplaced();
  return done;
}

// Decides whether new bytes may go over the stored page in place. A plain page may stay if its
// bytes from the torn tail on do not change; for an enciphered page, old or new, any changed byte
// forces a move. The page must still hold its stored bytes when this is called.
bool TUSingleFileSystem::MustMovePage(std::int32_t pageNo, const TPage& page, int offset, const std::uint8_t* src,
                                      int chunk, bool enciphered) const {
  // Enciphered bytes may change anywhere in the page.
  const int from = enciphered || page.EncryptionType != 0 ? offset
                                                          : std::max(offset, pageManager_->TornTailStart(pageNo));
  // With the tail starting at 60, offset 50 and chunk 30, bytes 60 to 79 are compared with src[10]
  // to src[29]. Equal bytes read the same whether the write finished or not.
  for (int i = from; i < offset + chunk; ++i)
    if (page.Data[static_cast<std::size_t>(i)] != src[i - offset]) return true;
  return false;
}

// Puts the changed page into a fresh one and makes the map name it. This may change
// item.FirstMapPageNo, so the caller has to store the item afterwards and then call FreeReplaced
// for the old page.
bool TUSingleFileSystem::MovePage(TDirItem& item, int index, TPage& page, const std::string& key) {
  const std::int32_t old = pageMaps_->GetMaps(item).DataPages[index];
  TIntegerArray fresh;
  if (!freeSpace_->GetPages(1, old, fresh, false) || fresh.Count() < 1) {
    LastError = kErrNoPage;
    FireDiskFull(LastError);
    return false;
  }
  // The new copy is whole before the map names it; the old page is given
  // back only after the item is written.
  if (!pageManager_->WritePage(fresh[0], page, key)) {
    LastError = pageManager_->LastError;
    freeSpace_->FreePages(fresh);
    return false;
  }
  if (!pageMaps_->ReplaceDataPage(item, index, fresh[0])) {
    LastError = pageMaps_->LastError;
    FireDiskFull(LastError);
    // The map still names the old page, so the fresh one can go back at once.
    freeSpace_->FreePages(fresh);
    return false;
  }
  return true;
}

// Returns the resulting position; an unknown origin leaves it as it was. A position past the end
// is accepted: FileRead then gives 0 bytes and FileWrite fills the gap with zeros.
std::int64_t TUSingleFileSystem::FileSeek(int handle, int origin, std::int64_t offset) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return 0;
  TUserFileHandle& h = it->second;
  std::int64_t base = 0, target = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = h.Position; break;
    case 2: base = directory_->Items().ReadItem(h.ItemNo).Size; break;
    default: return h.Position;
  }
  // A sum that overflows leaves the position alone. A negative one is stored, as when offset -20
  // is added to position 10, and FileRead and FileWrite then refuse it.
  if (!__builtin_add_overflow(base, offset, &target)) h.Position = target;
  return h.Position;
}

// Returns the new size, or an error code. An unknown handle is reported through the result alone,
// with LastError left at 0.
std::int64_t TUSingleFileSystem::FileSetSize(int handle, std::int64_t newSize) {
  const TChangeGuard change(*this);
  LastError = 0;
  auto it = handles_.find(handle);
  if (it == handles_.end()) return kErrUnknownHandle;
  TUserFileHandle& h = it->second;
  if (readOnly_ || newSize < 0) {
    LastError = kErrWriteData;
    return LastError;
  }
  pageMaps_->ForgetReplaced();
  TDirItem item = directory_->Items().ReadItem(h.ItemNo);
  // Must run while item.Size is still the old size, which tells where the tail begins.
  if (newSize > item.Size && !ZeroTail(h, item)) return LastError;
  const int itemNo = h.ItemNo;
  // SetFileSize calls this when the pages are ready and before it frees any. The record it passes
  // carries the first map page, so size and pages are stored together.
  auto commit = [&](TDirItem& rec) {
    rec.Size = newSize;
    rec.LastWriteTime = NowFileTime();
    directory_->WriteItem(itemNo, rec);
  };
  if (!pageMaps_->SetFileSize(item, true, newSize, commit)) {
    LastError = pageMaps_->LastError;
    FireDiskFull(LastError);
    return LastError;
  }
  pageMaps_->FreeReplaced();
  // The position moves to the new end, whether the file grew or shrank.
  h.Position = newSize;
  return newSize;
}

bool TUSingleFileSystem::Flush() { return pageManager_->Flush(); }

bool TUSingleFileSystem::DeleteFile(std::string_view fileName) {
  const TChangeGuard change(*this);
  if (readOnly_) return false;
  const int n = directory_->FindPath(fileName);
  // An open item is refused, since its handles would go on using pages that had been given back.
  if (n < 0 || directory_->OpenCount(n) != 0) return false;
  const TDirItem old = directory_->Items().ReadItem(n);
  TDirItem key;
  key.ParentID = n;
  if (directory_->Items().Find(key, false, false) >= 0) return false;  // a folder that holds items
  // The item is marked first; only then are its pages given back.
  TDirItem item = old;
  item.Deleted = 1;
  item.LastWriteTime = NowFileTime();
  item.LastAccessTime = item.LastWriteTime;
  item.FirstMapPageNo = -1;
  item.Size = 0;
  // A stop right after this write merely leaks the pages; the reverse order could leave a live
  // item naming freed ones. The page number survives in old.
  directory_->WriteItem(n, item);
  ReleasePages(old);
  return true;
}

// Frees the pages an item used to name, so the caller must have stored the item without them
// first. The numbers are copied because Forget drops the lists they come from.
void TUSingleFileSystem::ReleasePages(const TDirItem& old) {
  if (old.FirstMapPageNo == -1) return;
  TIntegerArray pages;
  try {
    auto maps = pageMaps_->GetMaps(old);
    for (std::int32_t p : maps.MapPages) pages.Add(p);
    for (std::int32_t p : maps.DataPages) pages.Add(p);
  } catch (const rtl::Exception&) {
    // A damaged map: its pages stay leaked rather than risk freeing others.
    pageMaps_->Forget(old.FirstMapPageNo);
    return;
  }
  // The cache is keyed by the first map page. Once freed, that page may start another file's
  // chain, which must not find the old lists.
  pageMaps_->Forget(old.FirstMapPageNo);
  freeSpace_->FreePages(pages);
}

bool TUSingleFileSystem::RenameFile(std::string_view oldName, std::string_view newName) {
  const TChangeGuard change(*this);
  if (readOnly_) return false;
  return directory_->RenameItem(oldName, newName);
}

// Hands the source's pages to the target without copying data; the target's item keeps its place.
// Both files must be closed, and a file cannot replace itself, because the source ends up deleted.
bool TUSingleFileSystem::ReplaceFile(std::string_view source, std::string_view target) {
  const TChangeGuard change(*this);
  if (readOnly_) return false;
  const int s = directory_->FindPath(source);
  const int t = directory_->FindPath(target);
  if (s < 0 || t < 0 || s == t || directory_->OpenCount(s) != 0 || directory_->OpenCount(t) != 0) return false;
  const TDirItem src = directory_->Items().ReadItem(s);
  const TDirItem old = directory_->Items().ReadItem(t);
  if (src.IsDirectory || old.IsDirectory) return false;
  // (1) The source disappears, its pages kept.
  TDirItem gone = src;
  gone.Deleted = 1;
  // A stop after this write leaves the target with its old content and leaks the source's pages.
  // In the other order two live items would name the same pages, and deleting one would free those
  // of the other.
  directory_->WriteItem(s, gone);
  // (2) The commit: the target names the source's pages.
  TDirItem item = old;
  item.FirstMapPageNo = src.FirstMapPageNo;
  item.Size = src.Size;
  item.CreationTime = src.CreationTime;
  item.LastWriteTime = src.LastWriteTime;
  item.LastAccessTime = src.LastAccessTime;
  item.HasPassword = src.HasPassword;  // the pages were written with the source's key
  // Travels with HasPassword, so from now on the source's password opens the target.
  item.PasswordBlock = src.PasswordBlock;
  directory_->WriteItem(t, item);
  // (3) The target's old pages go back.
  ReleasePages(old);
  return true;
}

bool TUSingleFileSystem::FileExists(std::string_view fileName) const { return directory_->FindPath(fileName) >= 0; }

// On a read-only container the directory is not asked: the result is false and LastError stays as
// it was.
bool TUSingleFileSystem::CreateDirectory(std::string_view path) {
  const TChangeGuard change(*this);
  return !readOnly_ && directory_->CreateDirectory(path);
}

bool TUSingleFileSystem::ForceDirectories(std::string_view path) {
  const TChangeGuard change(*this);
  return !readOnly_ && directory_->ForceDirectories(path);
}

bool TUSingleFileSystem::DirectoryExists(std::string_view path) { return directory_->DirectoryExists(path); }

int TUSingleFileSystem::FindFirst(std::string_view mask, std::int32_t attr, TSearchRec& rec) {
  return directory_->FindFirst(mask, attr, rec);
}

int TUSingleFileSystem::FindNext(TSearchRec& rec) { return directory_->FindNext(rec); }

void TUSingleFileSystem::FindClose(TSearchRec& rec) { directory_->FindClose(rec); }

// Opens the container through a page manager of its own and lets the password block decide. An
// unenciphered container accepts any password.
bool CheckSingleFilePassword(const std::string& fileName, std::string_view password) {
  TPageFileManager pm(fileName, 0, password, "", "", false, 0, 0, -1);
  if (pm.Encrypted() == 0) return true;
  std::string key;
  const bool ok = CheckPasswordBlock(pm.PasswordBlock(), password, key);
  // Only the verdict is wanted, and the check fills key even for a wrong password.
  WipeSecret(key);
  return ok;
}

// Works without the password, since the encryption setting can be read with an empty one.
bool IsSingleFileEncrypted(const std::string& fileName) {
  TPageFileManager pm(fileName, 0, "", "", "", false, 0, 0, -1);
  return pm.Encrypted() != 0;
}

}  // namespace usfs
