// The program-variable store and the "$" alias replacement.
#include "kxlib/settings/program_vars.h"

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/settings.h"
#include "kxlib/str/str_bool_date.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// A value as text; values without a text form (Null, objects) give "".
std::string ValueText(const rtl::Variant& value) {
  try {
    return value.AsString();
  } catch (const rtl::Exception&) {
    return {};
  }
}

// Replaces every occurrence of alias (ASCII case ignored) in one pass from
// left to right; inserted text is not searched again.
std::string ReplaceAlias(const std::string& text, std::string_view alias,
                         const std::string& value) {
  std::string result;
  // from and at count from 1, with 0 for no match. For x$TMP/y, alias $TMP and value /t: at is 2,
  // x and /t are appended, from becomes 6 and the tail /y completes x/t/y. The alias must not be
  // empty, or from would never advance.
  std::size_t from = 1;
  while (true) {
    const std::size_t at = rtl::PosText(alias, text, from);
    if (at == 0) break;
    result.append(text, from - 1, at - from);
    result += value;
    from = at + alias.size();
  }
  if (from - 1 < text.size()) result.append(text, from - 1, std::string::npos);
  return result;
}

}  // namespace

// Needs entries_ sorted by CompareText and gives Count() when every name is less. With a, c, e and
// the name d: mid 1 moves lo to 2, mid 2 moves hi to 2, result 2.
std::size_t ProgramVars::LowerBound(std::string_view name) const {
  std::size_t lo = 0;
  std::size_t hi = entries_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (rtl::CompareText(entries_[mid].name, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

int ProgramVars::IndexOf(std::string_view name) const {
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && rtl::CompareText(entries_[at].name, name) == 0)
    return static_cast<int>(at);
  return -1;
}

TVarObject& ProgramVars::Ensure(std::string_view name) {
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && rtl::CompareText(entries_[at].name, name) == 0)
    return entries_[at].var;
  // Inserting at the lower bound keeps the order the searches rely on. It may move other entries,
  // so a reference returned earlier is invalid after a later insertion.
  const auto it = entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                                  Item{std::string(name), TVarObject{}});
  return it->var;
}

void SetzeWert(std::string_view name, const rtl::Variant& value, std::uint8_t settings,
               std::uint16_t typ) {
  ProgramVars& vars = State().Vars;
  // Has to be asked before Ensure, which inserts the name and would make every entry look old.
  const bool isNew = vars.IndexOf(name) < 0;
  TVarObject& var = vars.Ensure(name);
  var.Value = value;
  var.Typ = typ;
  if (isNew) var.Settings = settings;
}

bool WertVon(std::string_view name, rtl::Variant& value) {
  const ProgramVars& vars = State().Vars;
  const int index = vars.IndexOf(name);
  if (index < 0) return false;
  const TVarObject& var = vars.Entry(index);
  if (var.Typ == 1)
    value = istrue(ValueText(var.Value));
  else
    value = var.Value;
  return true;
}

void SetzeIniVariable(std::string_view section, std::string_view key, const rtl::Variant& value,
                      std::uint16_t typ) {
  TVarObject& var = State().Vars.Ensure(std::string(section) + "." + std::string(key));
  var.Value = value;
  var.Typ = typ;
  var.Settings = 1;
}

bool SubstKXAliasse(std::string& text) {
  if (text.find('$') == std::string::npos) return false;
  const std::string original = text;
  const ProgramVars& vars = State().Vars;
  const int count = vars.Count();
  // Entries are applied in name order, so an alias inside an inserted value is replaced only when
  // its own entry comes later.
  for (int i = 0; i < count; ++i) {
    const std::string upperName = rtl::UpperCase(vars.Name(i));
    const std::size_t at = upperName.find("PATH.");
    if (at != std::string::npos) {
      // The alias is what follows PATH. anywhere in the name: in SYSTEMPATH.WIN it is found at 6,
      // so the text from 11 gives $WIN.
      const std::string alias = "$" + upperName.substr(at + 5, 256);
      text = ReplaceAlias(text, alias, ValueText(vars.Entry(i).Value));
    }
    if (text.find('$') == std::string::npos) break;
  }
  return text != original;
}

std::string Alias2Pfad(std::string_view text) {
  std::string result(text);
  SubstKXAliasse(result);
  return result;
}

bool AliasZuPfadErsetzen(std::string& name) {
  // The empty default makes a missing key leave name unchanged. The read also publishes the key as
  // a variable of type 0.
  const std::string value = ReadKXSIniString("Path", name, "", 0);
  if (value.empty() || value == name) return false;
  name = value;
  return true;
}

}  // namespace kx
