// Process-wide values of the single-file container, gathered in one state
// object so tests can reset them: the extent size the file systems choose,
// the key text of the password question, the write-fault hook that the
// failure and crash tests use to break disk writes at a chosen moment, and
// the password-prompt hook the application installs, and how long an open
// waits for another program's writer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace usfs {

// What the write-fault hook does at the chosen write.
enum class TWriteFaultAction {
  Fail,  // the write fails: EIO, or ENOSPC when it would grow the file
  Kill,  // the process stops with SIGKILL before the write
};

// Counts disk writes (pwrite and ftruncate) of the container's files; can
// also fail every sync to disk.
struct TWriteFaultHook {
  std::int64_t FailAt = 0;                   // 1-based write to break; 0 = never
  TWriteFaultAction Action = TWriteFaultAction::Fail;
  std::int64_t WriteCount = 0;               // writes seen so far
  bool DenyWriteOpen = false;                // opens for writing fail with EACCES
  int SyncError = 0;                         // every sync to disk fails with this errno; 0 = none
  std::int64_t SyncCount = 0;                // syncs to disk asked for so far (files and folders)
};

// The container's process-wide values.
struct TContainerState {
  int CurrentExtentPageCount = 8;            // pages per extent of new containers
  // How long an open for writing waits for another writer to close, and a
  // reader's load or a writer's change for the other's update lock (ms).
  int WriterWaitMs = 3000;
  std::string PasswordQuestionKey = "Tq7!mRw%2Lp#9xZ=k";  // key text of the question field
  // The write-fault hook of the failure and crash tests.
  TWriteFaultHook WriteFault;
  // Called at each counted write with its number (WriteFault.WriteCount)
  // before the hook may break it; it must not write through hooked files.
  std::function<void(std::int64_t)> BeforeWrite;
  // Asks for the password of a file inside a container (file name, password
  // to edit); false = cancelled. Unset: every prompt counts as cancelled.
  std::function<bool(const std::string& fileName, std::string& password)> PasswordPrompt;
};

// The process's one container state.
TContainerState& State();
// Back to the start-up values.
void ResetState();

}  // namespace usfs
