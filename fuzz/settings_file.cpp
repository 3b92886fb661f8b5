// Fuzz target: a settings file and an update file as arbitrary bytes. The
// input is the settings file, optionally followed by "\n=====\n" and the
// update file. Both are decoded as text files are, parsed, merged and
// written; the written form must parse back to the same object, survive the
// UTF-8 round trip of the disk, and every value must go through the value
// readers without a crash. Anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kxlib/settings/ini_file.h"
#include "kxlib/settings/settings_update.h"
#include "kxlib/settings/settings_values.h"
#include "rtl/encoding.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// parse(write(x)) == x, and the file form decodes to the written text.
void CheckStable(const kx::IniFile& ini) {
  const std::string text = ini.ToText();
  const kx::IniFile again = kx::IniFile::FromText(text);
  Check(again == ini);
  Check(again.ToText() == text);
  Check(kx::IniFile::DecodeFileBytes(rtl::cp1252ToUtf8(text)) == text);
}

void ReadValues(const kx::IniFile& ini) {
  int budget = 64;
  for (const std::string& section : ini.SectionNames()) {
    for (const std::string& line : ini.ReadSectionValues(section)) {
      if (--budget < 0) return;
      const std::size_t eq = line.find('=');
      const std::string_view value =
          eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1);
      if (const auto i = kx::ParseIniInteger(value)) Check(kx::ParseIniInteger(std::to_string(*i)) == i);
      if (const auto c = kx::StringToColor(value)) Check(kx::StringToColor(kx::ColorToString(*c)) == c);
      kx::ParseIniColor(value);
      kx::ParseIniFloat(value);
      const std::string plain = kx::DecodeIniPassword(value);
      Check(kx::DecodeIniPassword(kx::EncodeIniPassword(plain)) == plain);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kSplit = "\n=====\n";
  const std::size_t split = input.find(kSplit);
  const std::string_view settings = input.substr(0, split);
  const std::string_view update =
      split == std::string_view::npos ? std::string_view() : input.substr(split + kSplit.size());

  kx::IniFile ini = kx::IniFile::FromText(kx::IniFile::DecodeFileBytes(settings));
  CheckStable(ini);
  ReadValues(ini);

  kx::MergeUpdateText(ini, kx::IniFile::DecodeFileBytes(update));
  CheckStable(kx::IniFile::FromText(ini.ToText()));
  return 0;
}
