// KXLIB_LocConst: the twelve fixed message texts of the start-up and the
// settings routines (Windows-1252), in the order in which they can occur.
// None of them passes the translation hook.
#pragma once

#include <string>
#include <string_view>

namespace kx::locconst {

inline constexpr const char* FehlerProgrammname = "Fehler in Programmname";
inline constexpr const char* FehlerApphandle = "Fehler Apphandle";
inline std::string LaeuftBereits(std::string_view appName) {
  return std::string(appName) + " l\xE4" "uft bereits auf diesem Rechner";
}
inline constexpr const char* FehlerParamcount = "Fehler Paramcount";
inline std::string FehlerAppPath(std::string_view appPath) {
  return "Fehler : AppPath=" + std::string(appPath);
}
inline constexpr const char* StartpfadDesktop = "Startpfad (Desktop) nicht erlaubt";
inline constexpr const char* FehlerConfigpath = "Fehler Configpath";
inline constexpr const char* FehlerIniFile = "Fehler in IniFile";
inline std::string FehlerOeffnen(std::string_view fileName) {
  return "Fehler beim \xD6" "ffnen von " + std::string(fileName);
}
inline constexpr const char* FehlerPathInit = "Fehler PathInit";
inline constexpr const char* FehlerVerzeichnis = "Fehler Verzeichnis kann nicht erstellt werden";
inline std::string FehlerSchliessen(std::string_view fileName) {
  return "Fehler beim Schliessen von " + std::string(fileName);
}

}  // namespace kx::locconst
