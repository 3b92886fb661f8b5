// The report-name completion over the shared file look-up.
#include "kxlib/report/report_file.h"

#include <exception>

#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/program_vars.h"
#include "rtl/file_names.h"
#include "rtl/file_system.h"

namespace kx {

// Turns a script's report name into a path on disk, so "/a" is looked up as "a.fr3" in "/" and a
// bare name in "".
bool CheckReportFile(std::string& Name) {
  try {
    const std::string name = rtl::ChangeFileExt(rtl::ToSlashes(Alias2Pfad(Name)), ".fr3");
    const std::size_t slash = name.rfind('/');
    const std::string found = slash == std::string::npos
                                  ? FindFileIgnoringCase("", name)
                                  : FindFileIgnoringCase(name.substr(0, slash == 0 ? 1 : slash), name.substr(slash + 1));
    // Name is completed even when nothing is found; an error before this leaves it unchanged.
    Name = found.empty() ? name : found;
    return !found.empty();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace kx
