// A file on disk through POSIX calls, shaped after what the container and
// the disk file systems need from the platform's file API: 64-bit positions
// without shared seek state (pread/pwrite), sizes, data sync, and the
// platform's share modes. Share modes are emulated with open-file-description
// locks on four bytes far beyond any file size: a shared lock on byte
// kShareBase + n says "open for reading" (0), "open for writing" (1),
// "denies reading" (2), "denies writing" (3). An open takes a short exclusive
// gate lock (byte 4), checks the other holders' bytes and is refused where
// the platform would refuse it, between processes and within one process.
// A share conflict may be retried for a while (WaitMs). Byte kUpdateLock is
// the container's update lock: exclusive while a writer changes it, shared
// while a reader loads its header and directory.
// Every write and truncation passes the container's write-fault hook.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace usfs {

// How TPosixFile::Open opens a file.
struct TPosixOpenMode {
  bool Write = false;      // open for reading and writing, else reading only
  bool DenyRead = false;   // others may not open it for reading
  bool DenyWrite = false;  // others may not open it for writing
  bool Create = false;     // create, or truncate an existing file
  int WaitMs = 0;          // a share conflict is retried this long before EBUSY
};

// An open file with its share locks; closing it (or destroying it) drops them.
class TPosixFile {
 public:
  TPosixFile() = default;
  TPosixFile(const TPosixFile&) = delete;
  TPosixFile& operator=(const TPosixFile&) = delete;
  TPosixFile(TPosixFile&& other) noexcept;
  TPosixFile& operator=(TPosixFile&& other) noexcept;
  ~TPosixFile();

  // Closes a file already open first. A path that is no regular file gives
  // EISDIR; Create truncates only once the share check has passed.
  // 0 on success, else an errno value (EBUSY for a share conflict).
  int Open(const std::string& path, const TPosixOpenMode& mode);
  // Closes the file, if open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Read or write count bytes at offset; a write passes the write-fault hook.
  // Bytes transferred (short at the end of the file), or -1 with errno set.
  std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset);
  std::int64_t WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
  // The file size in bytes; -1 when it cannot be read.
  std::int64_t Size() const;
  // Truncate sets the file size (through the write-fault hook); DataSync
  // puts the written data on disk (fdatasync; the hook's SyncError fails
  // it). 0 or an errno value.
  int Truncate(std::int64_t size);
  int DataSync();
  // Locks byte offset (shared or exclusive), waiting up to waitMs for other
  // holders to let go: 0, or EBUSY when they did not. Unlock drops it.
  int LockByte(std::int64_t offset, bool exclusive, int waitMs);
  void UnlockByte(std::int64_t offset);

 private:
  int fd_ = -1;
};

// First byte of the share locks (kShareBase + 0..4, the gate included);
// files never reach it.
inline constexpr std::int64_t kShareBase = INT64_C(0x7FFFFFFFFFFFFF00);
// The container's update lock.
inline constexpr std::int64_t kUpdateLock = kShareBase + 5;

// Largest file the volume holding path accepts (0 when it cannot be asked):
// 2^32 - 1 on FAT volumes, else 2^63 - 2. A missing file's folder is asked.
std::int64_t GetMaxFileSizeForVolume(const std::string& path);

}  // namespace usfs
