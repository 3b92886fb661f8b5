// Reading the serial line's settings without writing anything back.
#include "app/device/port_settings.h"

#include <optional>
#include <string_view>

#include "kxlib/settings/ini_file.h"
#include "kxlib/str/decimal_int.h"
#include "rtl/strutils.h"

namespace station::device {

namespace {

// Builds the line settings by starting from the defaults and replacing a field only when its key
// exists and its text is accepted. Numbers are parsed, and choices are looked up in name lists
// whose positions give the value. One bad entry therefore leaves the other settings unaffected.
constexpr std::string_view kSection = "Messgeraet";

// The index of text among names (ignoring case), nullopt when absent.
template <std::size_t N>
std::optional<int> IndexOf(std::string_view text, const std::string_view (&names)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (rtl::SameText(text, names[i])) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace

PortSettings ReadPortSettings(const std::string& iniFileName) {
  PortSettings s;
  kx::IniFile ini;
  try {
    ini = kx::IniFile(iniFileName);
  } catch (...) {
    // Nothing has been read yet, so these are the pure defaults.
    return s;
  }
  if (const auto port = ini.Find(kSection, "Port")) s.Port = *port;
  if (const auto baud = ini.Find(kSection, "BaudRate")) {
    int value = 0;
    // Parsed into a separate variable, so "0" or "abc" keeps 57600.
    if (kx::ReadDecimalInt(*baud, value) && value > 0) s.BaudRate = value;
  }
  if (const auto bits = ini.Find(kSection, "DataBits")) {
    static constexpr std::string_view kNames[] = {"5", "6", "7", "8"};
    // The position is an offset from 5: "7" is at index 2 and gives 7.
    if (const auto i = IndexOf(*bits, kNames)) s.DataBits = 5 + *i;
  }
  if (const auto stop = ini.Find(kSection, "StopBits")) {
    static constexpr std::string_view kNames[] = {"1", "1.5", "2"};
    // The cast needs the names in the enum's order: "1.5" at index 1 becomes OneAndHalf. Parity
    // and FlowControl depend on the same match.
    if (const auto i = IndexOf(*stop, kNames)) s.StopBits = static_cast<StopBitsKind>(*i);
  }
  if (const auto parity = ini.Find(kSection, "Parity")) {
    static constexpr std::string_view kNames[] = {"None", "Even", "Odd", "Space", "Mark"};
    if (const auto i = IndexOf(*parity, kNames)) s.Parity = static_cast<ParityKind>(*i);
  }
  if (const auto flow = ini.Find(kSection, "FlowControl")) {
    static constexpr std::string_view kNames[] = {"None", "Hardware", "Software"};
    if (const auto i = IndexOf(*flow, kNames)) s.FlowControl = static_cast<FlowKind>(*i);
  }
  return s;
}

}  // namespace station::device
