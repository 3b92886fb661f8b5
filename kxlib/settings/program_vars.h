// The program-variable store: one table of named values shared by library,
// application, scripts and reports, kept sorted by name (ASCII case ignored)
// so look-up and insertion are binary searches. The "$" path aliases are
// replaced from its PATH./SystemPath. entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/variant.h"

namespace kx {

// One entry of the store.
class TVarObject : public rtl::TObject {
 public:
  std::string ClassName() const override { return "TVarObject"; }

  rtl::Variant Value;        // the value as stored
  std::uint8_t Settings = 0;  // 1: published from the settings file or fixed
  std::uint16_t Typ = 0;      // 1: boolean (WertVon converts through istrue)
};

// The store itself (kx::State().Vars). Entries are never removed.
class ProgramVars {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Name(int index) const { return entries_.at(static_cast<std::size_t>(index)).name; }
  const TVarObject& Entry(int index) const { return entries_.at(static_cast<std::size_t>(index)).var; }
  // Index of the name, or -1.
  int IndexOf(std::string_view name) const;
  // The entry of the name, inserting an empty one (flag 0, type 0) when absent.
  TVarObject& Ensure(std::string_view name);

 private:
  struct Item {
    std::string name;
    TVarObject var;
  };
  // First index whose name is not less than `name`.
  std::size_t LowerBound(std::string_view name) const;
  std::vector<Item> entries_;
};

// Existing name: new value and type, flag kept. New name: inserted with all three.
void SetzeWert(std::string_view name, const rtl::Variant& value, std::uint8_t settings,
               std::uint16_t typ);
// True when the name exists; value then receives it (type 1: istrue of its text).
bool WertVon(std::string_view name, rtl::Variant& value);
// section + "." + key like SetzeWert, but the flag is always set to 1.
void SetzeIniVariable(std::string_view section, std::string_view key, const rtl::Variant& value,
                      std::uint16_t typ);

// Replaces the "$" aliases of the PATH. and SystemPath. entries in text
// (alias found ignoring case, the rest of the text kept). True when changed.
bool SubstKXAliasse(std::string& text);
// The text with its aliases replaced.
std::string Alias2Pfad(std::string_view text);
// Looks name up as a key of section Path of the settings file; a non-empty
// value replaces it. True when name changed.
bool AliasZuPfadErsetzen(std::string& name);

}  // namespace kx
