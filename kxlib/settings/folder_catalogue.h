// The folder catalogue (section PATH) and the program settings (PROGRAMM,
// String_Constants, ExterneProgramme) read at start into library globals,
// the program's identity, and the system folders published as SystemPath.*.
#pragma once

#include <string>
#include <vector>

namespace kx {

// Library globals filled by LoadKXSInis (kx::State().Prog).
struct ProgramSettings {
  bool Debugmodus = false;
  bool Fullscreen = true;
  bool Testmodus = false;
  bool UseExterneProgramme = false;
  std::vector<std::string> KXExterneProgramme;  // "key=value" lines of EXTERNEPROGRAMME
  bool Touchscreen = false;
  bool useWinEsc = false;  // true while an input dialog or the on-screen keyboard exists
  std::string NumKeyboardlayout;
  std::string StdKeyboardLayout;
  std::string IniVersion;
  std::string KundenInfo;
  std::string ProgVersion;
  std::string Produktname;
  std::string ProduktInfo;
  std::string Buildinfo;
  std::string ProjektInfo;
  std::string oemlogofile;
  int Hintdauer = 5000;  // hint display time in ms
};

// Reads the catalogue and program settings, creates the folders, publishes
// the identity and system folders. "Fehler Verzeichnis kann nicht erstellt
// werden" ends the program (kx::StartupAbort naming the folder).
void LoadKXSInis();
// Reads folder `key` of section PATH into path and creates it.
void ggfVerzeichnisanlegen(std::string& path, const std::string& key,
                           const std::string& defaultValue);

}  // namespace kx
