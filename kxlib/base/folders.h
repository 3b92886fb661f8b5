// The program's name and folders: set by the start-up (program name, AppPath,
// DORuzePath, Configpath, settings file name) and by the folder catalogue
// (the rest). Plain values in kx::State().Path; paths use "/".
#pragma once

#include <string>

namespace kx {

struct Folders {
  std::string KXAppName;          // program name (checkname of the executable's name)
  std::string AppPath;            // program folder, no trailing "/"
  std::string DORuzePath;         // parent folder of AppPath
  std::string Configpath;         // AppPath + "/Config"
  std::string DORUZEIniFilename;  // Configpath + "/VELMORAN.INI"

  // Folder catalogue (section PATH of the settings file).
  std::string Datapath;
  std::string Exportpath;
  std::string CommonfilePath;
  std::string CommonAppPath;
  std::string Helppath;
  std::string Reportspath;
  std::string Scriptspath;
  std::string Temppath;
  std::string Defaultspath;
  std::string ResourcePath;
  std::string Ramdiskpath;
  std::string Archivpath;
};

}  // namespace kx
