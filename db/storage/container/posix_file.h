// A file on disk through POSIX calls, shaped after what the container and
// the disk file systems need from the platform's file API: 64-bit positions
// without shared seek state (pread/pwrite), sizes, data sync, and the
// platform's share modes. Share modes are emulated with open-file-description
// locks on four bytes far beyond any file size: a shared lock on byte
// kShareBase + n says "open for reading" (0), "open for writing" (1),
// "denies reading" (2), "denies writing" (3). An open takes a short exclusive
// gate lock (byte 4), checks the other holders' bytes and is refused where
// the platform would refuse it, between processes and within one process.
// Every write and truncation passes the container's write-fault hook.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace usfs {

struct TPosixOpenMode {
  bool Write = false;      // open for reading and writing, else reading only
  bool DenyRead = false;   // others may not open it for reading
  bool DenyWrite = false;  // others may not open it for writing
  bool Create = false;     // create, or truncate an existing file
};

class TPosixFile {
 public:
  TPosixFile() = default;
  TPosixFile(const TPosixFile&) = delete;
  TPosixFile& operator=(const TPosixFile&) = delete;
  TPosixFile(TPosixFile&& other) noexcept;
  TPosixFile& operator=(TPosixFile&& other) noexcept;
  ~TPosixFile();

  // 0 on success, else an errno value (EBUSY for a share conflict).
  int Open(const std::string& path, const TPosixOpenMode& mode);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Bytes transferred (short at the end of the file), or -1 with errno set.
  std::int64_t ReadAt(void* buffer, std::int64_t count, std::int64_t offset);
  std::int64_t WriteAt(const void* buffer, std::int64_t count, std::int64_t offset);
  // -1 when the size cannot be read.
  std::int64_t Size() const;
  // 0 or an errno value.
  int Truncate(std::int64_t size);
  int DataSync();

 private:
  int fd_ = -1;
};

// Highest byte offset a share lock uses; files never reach it.
inline constexpr std::int64_t kShareBase = INT64_C(0x7FFFFFFFFFFFFF00);

// Largest file the volume holding path accepts (0 when it cannot be asked).
std::int64_t GetMaxFileSizeForVolume(const std::string& path);

}  // namespace usfs
