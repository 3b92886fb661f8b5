// Table files in a disk folder: TDiskFile and the two folder file systems,
// TDiskPlainFileSystem (a database folder) and TTemporaryPlainFileSystem
// (files that vanish when closed). Names are Windows-1252 inside and UTF-8
// on disk; a name not found as given is looked for ignoring case (fixed
// fold), and new files get the given case. Files open through the
// container's POSIX class, whose share-mode emulation refuses what the
// platform would refuse, also between processes. Deleting or renaming an
// open file, and renaming onto an existing name, are refused.
#pragma once

#include <cstdint>
#include <string>

#include "db/storage/container/posix_file.h"
#include "db/storage/files/plain_file.h"

namespace db {

class TDiskPlainFileSystem;

class TDiskFile : public TAbstractFile {
 public:
  TDiskFile(TDiskPlainFileSystem& fileSystem, bool exclusive, bool readOnly, std::string fileName);
  ~TDiskFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  void SetSize(std::int64_t size) override;
  std::int64_t GetSize() override;
  void Close() override;
  void Flush() override;
  void Open(bool create) override;
  bool IsOpen() const override { return file_.IsOpen(); }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;

  // The folder in front of FileName, ending in "/" (Windows-1252).
  const std::string& Folder() const { return folder_; }
  // Where the file is on disk (UTF-8); set by Open.
  const std::string& DiskPath() const { return diskPath_; }
  // Renames the open file on disk and takes the new name; false when the
  // name is not plain, is taken, or the rename fails. replace: an existing
  // target is replaced (the caller deals with a file open under that name).
  bool MoveTo(const std::string& newName, bool replace);

 private:
  // Reopen that keeps a temporary file on disk.
  void ReopenKeeping();

  usfs::TPosixFile file_;
  std::int64_t position_ = 0;
  bool created_ = false;  // made by this open; the first flush syncs the folder
  std::string folder_;
  std::string diskPath_;
};

class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
 public:
  explicit TDiskPlainFileSystem(std::string folderName, TFileStoreMode storeMode = fsmDisk);
  ~TDiskPlainFileSystem() override;

  TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) override;
  void CloseFile(TAbstractFile& file) override;
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override;
  void GetFileNames(const std::string& extension, rtl::TStringList& list) override;
  bool ReplaceFile(const std::string& tempName, const std::string& name) override;

  // Name with "/" appended unless empty or already ending in one.
  const std::string& Folder() const { return folder_; }
  // Disk path (UTF-8) of a plain name: the entry that exists under that
  // name, as given or ignoring case, else the name as given.
  std::string DiskPathOf(std::string_view fileName) const;
  // Whether the disk path names a regular file.
  static bool IsRegularFile(const std::string& diskPath);
  // Whether a file at the disk path is open in any process (share locks).
  static bool IsOpenAnywhere(const std::string& diskPath);
  // Syncs the folder's entries (after a rename or a new file); 0 or an errno value.
  int SyncFolder() const;

 protected:
  TFileRef OpenNew(const std::string& fileName, bool create, bool readOnly, bool exclusive, bool temporary);

 private:
  std::string folder_;
};

class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
 public:
  explicit TTemporaryPlainFileSystem(std::string folderName, TFileStoreMode storeMode = fsmTemporary);
  ~TTemporaryPlainFileSystem() override;

  // An open file of the name is reused (cut to 0 with create, at position 0).
  TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) override;
  // Does nothing: the file stays until deleted, renamed or the file system goes.
  void CloseFile(TAbstractFile& file) override;
  bool DeleteFile(const std::string& fileName) override;
  // An open file is renamed on disk and stays open and temporary.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool ReplaceFile(const std::string& tempName, const std::string& name) override;
};

}  // namespace db
