// The device's texts and prefix: the error texts of the codes E0..E9, the
// notice texts of F0..F9 (built-in defaults, replaced from the settings
// section "Fehlercodes") and the prefix MGKennung put before every command.
// Plain values: the link keeps its own copy for the whole run.
#pragma once

#include <array>
#include <string>

namespace station::device {

// Error and notice texts of the device's reply codes (Windows-1252).
struct DeviceTexts {
  std::array<std::string, 10> FehlerTexte;  // text of code "E" + index
  std::array<std::string, 10> InfoTexte;    // text of code "F" + index
};

// The built-in texts (E3, E5, E7..E9, F4, F6, F8, F9 empty).
DeviceTexts DefaultDeviceTexts();
// Each text replaced by ReadKXSIniString("Fehlercodes", "E"/"F" + digit,
// current text, 0), which writes a non-empty default back to the settings.
DeviceTexts ReadDeviceTexts(const DeviceTexts& current = DefaultDeviceTexts());
// The device prefix: ReadKXSIniString("Programm", "MGKennung", "", 0), so a
// missing key is never written.
std::string ReadMGKennung();

}  // namespace station::device
