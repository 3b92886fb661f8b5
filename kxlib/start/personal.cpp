// The current user: publication as program variables, changing the user
// name and the user's profile folder.
#include "kxlib/start/personal.h"

#include <filesystem>
#include <system_error>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/str/str_names.h"

namespace kx {

void PublishUser(const TPersonal& user) {
  SetzeWert("USER.Name", rtl::Variant(user.Username), 1, 0);
  SetzeWert("USER.Fullname", rtl::Variant(user.Fullname), 1, 0);
  SetzeWert("USER.Profil", rtl::Variant(user.Profil), 1, 0);
}

void changeuser(std::string_view name) { State().User.Username = std::string(name); }

std::string Userprofilpath() {
  const KxState& state = State();
  const std::string& profil = state.User.Profil;
  std::string path = state.Path.Configpath + "/" + (profil.empty() ? std::string("Standard") : checkname(profil));
  if (!state.Path.Configpath.empty()) {
    std::error_code ec;  // a folder that cannot be made shows up when it is used
    std::filesystem::create_directories(NativePath(path), ec);
  }
  return path;
}

}  // namespace kx
