// RegisterPlatformImports: the platform's automatic import libraries in
// their order. Names this engine has no routines for stay placeholders, so
// the list keeps its length and order.
#include "script/imports.h"

namespace script {

namespace {

// Registers one automatic import library for each unit name in a fixed list, in list order. Each
// name is looked up in a small second table that pairs names with factory functions. A match
// supplies the factory, and a name without one is registered with a default-constructed factory.
// The list alone decides what is registered and in which order; the second table only fills in
// factories.
struct ImportName {
  const char* unit;
  LibraryFactory factory;
};

}  // namespace

void RegisterPlatformImports() {
  static const char* const kUnits[] = {
      // run-time library
      "System", "SysInit", "SysUtils", "SysConst", "Classes", "Contnrs", "Types", "TypInfo", "ObjAuto", "Math",
      "StrUtils", "DateUtils", "ConvUtils", "StdConvs", "VarConv", "VarCmplx", "Variants", "VarUtils", "FMTBcd",
      "SqlTimSt", "RTLConsts", "SyncObjs", "IniFiles", "Registry", "RegStr", "Masks", "MaskUtils",
      // Windows interfaces
      "Windows", "Messages", "AccCtrl", "ShellAPI", "SHFolder", "CommCtrl", "CommDlg", "Dlgs", "RichEdit",
      "MultiMon", "UxTheme", "WinInet", "WinSock", "WinSpool", "WinSvc", "TlHelp32", "PsAPI", "ImageHlp",
      "LZExpand", "Mapi", "Nb30", "OpenGL", "DDEml", "Cpl", "msxml",
      // forms and controls
      "Forms", "Controls", "Graphics", "GraphUtil", "StdCtrls", "ExtCtrls", "ComCtrls", "Buttons", "CheckLst",
      "Clipbrd", "Dialogs", "ExtDlgs", "FileCtrl", "FlatSB", "Grids", "ValEdit", "ImgList", "Mask", "Menus",
      "Outline", "Printers", "Tabs", "TabNotBk", "ToolWin", "Themes", "XPMan", "ShadowWnd", "AppEvnts",
      "CtlPanel", "MPlayer", "DdeMan", "Consts", "CtlConsts", "HelpIntfs", "WinHelpViewer", "SvcMgr",
      // actions
      "ActnList", "ActnMan", "ActnCtrls", "ActnMenus", "ActnPopup", "ActnRes", "ActnColorMaps", "BandActn",
      "ExtActns", "ListActns", "StdActns", "StdActnMenus", "StdStyleActnCtrls", "XPActnCtrls",
      "XPStyleActnCtrls", "CustomizeDlg", "DBActns", "DBClientActns", "DBClientActnRes",
      // data access
      "DB", "DBConsts", "DbExcept", "DBCommon", "DBCtrls", "DBGrids", "dbcgrids", "dblookup", "DBLogDlg",
      "DBPWDlg", "DBTables", "bdeconst", "DrTable", "DBClient", "DBLocal", "DSIntf", "Midas", "MidConst",
      "Provider", "SimpleDS", "DBXpress", "SqlConst", "DBConnAdmin", "ADODB", "ADOInt", "ADOConst", "recerror",
      "VDBConsts", "DataBkr", "DBOleCtl",
      // COM, OLE and server units
      "ComServ", "ComConst", "ComStrs", "ComSvcs", "COMAdmin", "CmAdmCtl", "Mtx", "Mtsobj", "ObjComAuto",
      "OleConst", "OleCtnrs", "OleCtrls", "OleDB", "OleDlg", "OleServer", "AxCtrls", "StdVCL", "VCLCom",
      "AspTlb", "SMINTF", "Isapi", "Isapi2", "ScktComp", "ScktCnst",
  };
  // Adding or dropping a name stops the build until this count is changed too. Swapping or
  // reordering names goes unnoticed here.
  static_assert(sizeof(kUnits) / sizeof(kUnits[0]) == 161);
  // Row order has no effect, because the whole table is searched for every unit. A row whose name
  // is absent from kUnits would never be used.
  const ImportName built[] = {
      {"StrUtils", MakeStrUtilsLibrary},
      {"System", MakeSystemLibrary},       {"SysUtils", MakeSysUtilsLibrary}, {"Math", MakeMathLibrary},
      {"DateUtils", MakeDateUtilsLibrary}, {"Variants", MakeVariantsLibrary}, {"Classes", MakeClassesLibrary},
      {"IniFiles", MakeIniFilesLibrary},   {"Forms", MakeFormsLibrary},       {"Graphics", MakeGraphicsLibrary},
      {"Dialogs", MakeDialogsLibrary},
      {"Masks", MakeMasksLibrary},
  };
  for (const char* unit : kUnits) {
    // Declared inside the loop so that each unit starts without a factory and cannot inherit the
    // one before it.
    LibraryFactory factory;
    for (const ImportName& b : built) {
      // Going through string_view compares the characters; two plain char pointers would compare
      // addresses. Upper and lower case must match exactly.
      if (std::string_view(b.unit) == unit) factory = b.factory;
    }
    // The unit name is wrapped as it is spelled in the list: "SysUtils" registers as
    // "TatSysUtilsLibrary".
    RegisterScripterLibrary(std::move(factory), std::string("Tat") + unit + "Library", LibraryLoadMode::Automatic);
  }
}

}  // namespace script
