// SysUtils file routines for scripts: file-name texts (taken apart after
// "\" became "/", as scripts written for the station use either) and the
// routines that reach the file system, whose paths all pass
// rtl::ResolveTextPath (the script's Windows-1252 text as the UTF-8 name on
// disk, "\" to "/", names found ignoring case).
#include "rtl/encoding.h"
#include "rtl/file_names.h"
#include "rtl/file_system.h"
#include "script/imports.h"
#include "script/sysutils_routines.h"

namespace script {

namespace {

// Offers file-name and file-system routines to scripts, with two treatments of the text they pass.
// Routines that only take a name apart get it through ToSlashes and never look at the disk. Those
// that reach the disk send each path through this helper first, so a new one should do the same.
std::string PathArg(const CallContext& c, int i) { return rtl::ResolveTextPath(c.ArgText(i)); }

}  // namespace

void DefineFileRoutines(TatScripterLibrary& lib) {
  lib.AddConstant("PathDelim", Value(std::string(1, rtl::kPathDelim)));

  using TextFn = std::string (*)(std::string_view);
  // These functions take a string_view and return a string of their own. The temporary made by
  // ToSlashes lives until the end of the full call expression, so the view stays valid while fn
  // runs.
  const std::pair<const char*, TextFn> names[] = {
      {"ExtractFileName", rtl::ExtractFileName},
      {"ExtractFileExt", rtl::ExtractFileExt},
      {"ExtractFilePath", rtl::ExtractFilePath},
      {"ExtractFileDir", rtl::ExtractFileDir},
      {"IncludeTrailingPathDelimiter", rtl::IncludeTrailingPathDelimiter},
      {"ExcludeTrailingPathDelimiter", rtl::ExcludeTrailingPathDelimiter},
  };
  for (const auto& [name, fn] : names) {
    lib.DefineMethod(name, 1, ResultKind::Text,
                     [fn = fn](CallContext& c) { Ret(c, Value(fn(rtl::ToSlashes(c.ArgText(0))))); });
  }
  // Only the file name has its slashes changed; the extension is passed on as the script wrote it.
  lib.DefineMethod("ChangeFileExt", 2, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::ChangeFileExt(rtl::ToSlashes(c.ArgText(0)), c.ArgText(1)))); });

  lib.DefineMethod("FileExists", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::FileExists(PathArg(c, 0)))); });
  lib.DefineMethod("DirectoryExists", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::DirectoryExists(PathArg(c, 0)))); });
  lib.DefineMethod("ForceDirectories", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::ForceDirectories(PathArg(c, 0)))); });
  lib.DefineMethod("DeleteFile", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::DeleteFile(PathArg(c, 0)))); });
  // The new name is resolved like the old one, so both reach the rtl in the form used on disk.
  lib.DefineMethod("RenameFile", 2, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::RenameFile(PathArg(c, 0), PathArg(c, 1)))); });
  // The one conversion in the other direction: the rtl's UTF-8 becomes the Windows-1252 text
  // scripts work with. An "é" is the two bytes C3 A9 on disk and the single byte E9 in the script,
  // and PathArg turns it back when the script uses the path.
  lib.DefineMethod("GetCurrentDir", 0, ResultKind::Text, [](CallContext& c) { Ret(c, Value(rtl::utf8ToCp1252(rtl::GetCurrentDir()))); });
  lib.DefineMethod("FileAge", 1, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(rtl::FileAge(PathArg(c, 0))))); });
  lib.DefineMethod("FileDateToDateTime", 1, ResultKind::Variant,
                   [](CallContext& c) { Ret(c, Value::Date(rtl::FileDateToDateTime(c.ArgInt(0)))); });
}

}  // namespace script
