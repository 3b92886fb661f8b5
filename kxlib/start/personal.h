// TPersonal: the one current user of the program (kx::State().User). Its
// fields are published as USER.Name, USER.Fullname and USER.Profil at the
// library's initialisation; later changes are not published again.
#pragma once

#include <string>
#include <string_view>

#include "rtl/string_list.h"

namespace kx {

struct TPersonal {
  std::string Username;            // set by changing the user
  std::string Fullname;
  std::string Profil = "STANDARD";
  rtl::TStringList Rechte;         // rights as "name=value" lines
};

// Publishes the user record's fields as the program variables USER.*.
void PublishUser(const TPersonal& user);
// Sets the current user's Username.
void changeuser(std::string_view name);
// Configpath + "/" + checkname(Profil) ("/Standard" when Profil is empty),
// created with its missing parents.
std::string Userprofilpath();

}  // namespace kx
