// The update merge (see settings_update.h).
#include "kxlib/settings/settings_update.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/base/loc_const.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// "Update_" + n with at least three digits + ".INI".
std::string ArchiveName(unsigned n) {
  std::string digits = std::to_string(n);
  // 7 becomes "007", while 1234 keeps its four digits.
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "Update_" + digits + ".INI";
}

// Copies the update file to the first free archive name and deletes it
// when the copy succeeded. A failing search ends quietly.
void ArchiveUpdate(const std::string& configPath, const std::string& updateName) {
  const std::string folder = configPath + "/UPDATES";
  std::error_code ec;
  std::filesystem::create_directories(NativePath(folder), ec);
  // The unsigned counter wraps to 0 after its largest value, which ends the search.
  for (unsigned n = 1; n != 0; ++n) {
    const std::string target = folder + "/" + ArchiveName(n);
    const bool exists = std::filesystem::exists(NativePath(target), ec);
    if (ec) return;
    if (exists) continue;
    // The update file goes only after a successful copy. If it stays, MergedUpdates keeps this run
    // from merging it a second time.
    if (CopyFileLZ(updateName, target)) DeleteFileMitRetries(updateName);
    return;
  }
}

}  // namespace

void MergeUpdateText(IniFile& ini, std::string_view updateText) {
  // Key lines are collected per run of one section and written together.
  std::string section;
  std::vector<std::pair<std::string, std::string>> pending;
  // Emptying the list after each write keeps the keys of one section out of the next.
  const auto flush = [&] {
    if (!section.empty()) ini.WriteStrings(section, pending);
    pending.clear();
  };
  std::size_t start = 0;
  while (start < updateText.size()) {
    std::size_t end = updateText.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = updateText.size();
    const std::string line = rtl::Trim(updateText.substr(start, end - start));
    start = end;
    if (start < updateText.size()) {
      if (updateText[start] == '\r' && start + 1 < updateText.size() &&
          updateText[start + 1] == '\n')
        ++start;
      ++start;
    }
    if (line.empty()) continue;
    if (line[0] == '[') {
      flush();
      // "[A]x" gives section "A". Without "]" the section becomes empty, and the key lines below
      // it are skipped until the next header.
      const std::size_t close = line.find(']');
      section = close == std::string::npos ? std::string() : line.substr(1, close - 1);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || section.empty()) continue;
    // The split is at the first "=": "a = b=c" gives key "a " and value " b=c", inner blanks and
    // the second "=" kept.
    pending.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  // No header follows the last section, so its lines are written here.
  flush();
}

void MergePendingUpdate() {
  KxState& state = State();
  const std::string updateName = state.Path.Configpath + "/UPDATE.INI";
  const FileIdentity id = IdentityOf(NativePath(updateName));
  if (!id.exists) return;
  auto& merged = state.Settings.MergedUpdates;
  if (std::find(merged.begin(), merged.end(), id) != merged.end()) return;
  // Noted before the attempt, so an update that fails is not tried again, with another message
  // box, on each later call.
  merged.push_back(id);
  try {
    // The text must be in memory before archiving, since ArchiveUpdate may delete the file.
    const std::string text = rtl::readTextFile(NativePath(updateName));
    ArchiveUpdate(state.Path.Configpath, updateName);
    // The old object is dropped without writing; the merge starts from what the disk holds. If
    // reading fails, no settings object is open afterwards.
    state.Settings.File.reset();
    state.Settings.File.emplace(NativePath(state.Path.DORUZEIniFilename));
    // Change reports failure as false; the throw brings it to the same message box as a read
    // error.
    if (!state.Settings.File->Change([&](IniFile& ini) { MergeUpdateText(ini, text); }))
      throw rtl::EFCreateError(state.Path.DORUZEIniFilename);
  } catch (const std::exception&) {
    Ui().messageBox(BoxKind::Information, locconst::FehlerOeffnen(state.Path.DORUZEIniFilename));
  }
}

}  // namespace kx
