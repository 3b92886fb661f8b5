// The settings routines' share of the library state (kx::State().Settings).
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "kxlib/settings/settings_store.h"

namespace kx {

struct SettingsState {
  std::optional<SettingsFile> File;          // the open settings object, if any
  std::vector<FileIdentity> MergedUpdates;   // update files merged in this run
  std::function<void()> BeforeReplace;       // test seam: may throw to fail a write
};

}  // namespace kx
