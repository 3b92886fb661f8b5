// Program classes the in-house script libraries hand to scripts: the
// program-variable entry, the user record wrapper with its shared rights
// list, rectangle and point wrappers, and a timer that only holds its
// settings. Defined on a library by DefineSupportClasses.
#pragma once

#include <string>

#include "kxlib/settings/settings.h"
#include "rtl/string_list.h"
#include "script/library.h"

namespace kx {

struct TPersonal;

// A copy of the user record; Rechte stays the record's own list.
struct TPersonalWrapper {
  std::string Username;
  std::string Fullname;
  std::string Profil;
  rtl::TStringList* Rechte = nullptr;  // the current user's list (program-owned)

  static TPersonalWrapper From(TPersonal& user);
  // Username, Fullname and Profil into user (the list is shared already).
  void CopyTo(TPersonal& user) const;
};

struct ScriptRect {
  TRect Rect;
};
struct ScriptPoint {
  TPoint Point;
};

// Holds Enabled and Interval; it fires nothing.
struct TTimer {
  bool Enabled = true;
  std::int32_t Interval = 1000;
};

// Defines TVarObject, TRechteList, TPersonalWrapper, TRect, TPoint and TTimer.
void DefineSupportClasses(script::TatScripterLibrary& lib);
// Defines the routines Rect(l, t, r, b) and Point(x, y).
void DefineRectPointRoutines(script::TatScripterLibrary& lib);

// New script-owned wrappers.
script::ObjectRef NewRect(script::CallContext& c, const TRect& r);
script::ObjectRef NewPoint(script::CallContext& c, const TPoint& p);
// The rectangle of argument i; nil is an error.
TRect ArgRect(script::CallContext& c, int i);

}  // namespace kx
