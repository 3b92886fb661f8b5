// Window state over the report's settings file.
#include "report/ui/window_state_qt.h"

#include <charconv>

namespace report {

WindowState::WindowState(Report& report) {
  if (report.IniFile().empty() || !report.IniFileProvider) return;
  try {
    ini_ = report.IniFileProvider(report.IniFile());
  } catch (const std::exception&) {
    ini_.reset();
  }
}

int WindowState::ReadInt(const std::string& section, const std::string& key, int def) {
  if (!ini_) return def;
  try {
    const std::string text = ini_->ReadString(section, key, "");
    int value = def;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() ? value : def;
  } catch (const std::exception&) {
    return def;
  }
}

void WindowState::WriteInt(const std::string& section, const std::string& key, int value) {
  if (!ini_) return;
  try {
    ini_->WriteString(section, key, std::to_string(value));
    ini_->UpdateFile();
  } catch (const std::exception&) {
    // Keeping the window state is a convenience; a read-only folder costs nothing else.
  }
}

}  // namespace report
