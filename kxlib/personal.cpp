// Publication of the user record as program variables.
#include "kxlib/personal.h"

#include "kxlib/program_vars.h"

namespace kx {

void PublishUser(const TPersonal& user) {
  SetzeWert("USER.Name", rtl::Variant(user.Username), 1, 0);
  SetzeWert("USER.Fullname", rtl::Variant(user.Fullname), 1, 0);
  SetzeWert("USER.Profil", rtl::Variant(user.Profil), 1, 0);
}

}  // namespace kx
