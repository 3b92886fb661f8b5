// WindowState: what the report windows keep between sessions (outline shown,
// window size), in the settings file the report names, opened through the
// report's ini-file provider. Without either nothing is kept.
#pragma once

#include <memory>
#include <string>

#include "report/report.h"

namespace report {

class WindowState {
 public:
  explicit WindowState(Report& report);
  // The integer under section/key; def when missing, unreadable or without a file.
  int ReadInt(const std::string& section, const std::string& key, int def);
  // Stores an integer and writes the file; errors are ignored (the state is a convenience).
  void WriteInt(const std::string& section, const std::string& key, int value);

 private:
  std::unique_ptr<script::IniFileAccess> ini_;
};

}  // namespace report
