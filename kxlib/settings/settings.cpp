// Typed settings reads and writes on the main settings file and on a caller's
// IniFile. Both share one pattern through Store: find the stored text, turn
// it into a value, write the default's text back when the type's test asks
// for it. The main file's store writes back under the settings lock, and only
// when the key still holds what was read (another process may have changed
// it since).
#include "kxlib/settings/settings.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/base/loc_const.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings_update.h"
#include "kxlib/settings/settings_values.h"
#include "kxlib/str/str_bool_date.h"
#include "kxlib/str/str_csv.h"
#include "kxlib/str/str_names.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/encoding.h"
#include "rtl/file_system.h"
#include "rtl/float_format.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// Text of the all-zero rectangle; it is the default of the rectangle reads, so a missing key is
// stored with it.
constexpr const char* kNoRect = "0,0,0,0";

// Where a read finds its text and writes back.
class Store {
 public:
  virtual ~Store() = default;
  virtual std::optional<std::string> Find(const std::string& section, std::string_view key) = 0;
  // Writes text when the key still holds `read` (nullopt: still missing).
  virtual void WriteBack(const std::string& section, std::string_view key,
                         const std::optional<std::string>& read, const std::string& text) = 0;
};

// The main settings file (nothing open: every key missing, nothing written).
class MainStore : public Store {
 public:
  MainStore() {
    openKXSIni();
    auto& file = State().Settings.File;
    if (file) {
      file->RefreshIfChanged();
      // Points into the optional held by State(), so a store is valid only until CloseKXSIni
      // resets it; the reads make a new one for each call.
      file_ = &*file;
    }
  }
  std::optional<std::string> Find(const std::string& section, std::string_view key) override {
    return file_ != nullptr ? file_->Ini().Find(section, key) : std::nullopt;
  }
  void WriteBack(const std::string& section, std::string_view key,
                 const std::optional<std::string>& read, const std::string& text) override {
    if (file_ == nullptr) return;
    file_->Change([&](IniFile& ini) {
      // Two empty optionals are equal, so a key missing before and now is created; a key that held
      // 5 when read and holds 7 now is left at 7.
      if (ini.Find(section, key) == read) ini.WriteString(section, key, text);
    });
  }

 private:
  SettingsFile* file_ = nullptr;
};

// A caller's object; a write-back writes its file (errors swallowed).
class ObjectStore : public Store {
 public:
  explicit ObjectStore(IniFile& ini) : ini_(ini) {}
  std::optional<std::string> Find(const std::string& section, std::string_view key) override {
    return ini_.Find(section, key);
  }
  void WriteBack(const std::string& section, std::string_view key,
                 const std::optional<std::string>&, const std::string& text) override {
    // The text read is not compared here. The caller's object keeps the change even when writing
    // its file fails.
    ini_.WriteString(section, key, text);
    try {
      ini_.UpdateFile();
    } catch (const std::exception&) {
    }
  }

 private:
  IniFile& ini_;
};

// Texts and paths: write back a non-empty text equal to the default (case ignored).
std::string ReadText(Store& store, const std::string& section, std::string_view key,
                     std::string_view defaultValue) {
  const std::optional<std::string> read = store.Find(section, key);
  std::string text = read.value_or(std::string(defaultValue));
  // A missing key takes the default, matches it and is thereby created, unless the default is
  // empty. With default Arial a stored ARIAL is written back as ARIAL, while Courier causes no
  // write.
  if (!text.empty() && rtl::SameText(text, defaultValue))
    store.WriteBack(section, key, read, text);
  return text;
}

// A path from the settings resolved on its native (UTF-8) form, back in Windows-1252.
std::string ResolvedPath(std::string_view text) {
  return rtl::utf8ToCp1252(rtl::ResolveTextPath(text));
}

// File names and paths: aliases replaced, backslashes turned into "/" and names
// found on disk ignoring case (the default only slashed, for the comparison).
std::string ReadPathText(Store& store, const std::string& section, std::string_view key,
                         std::string_view defaultValue) {
  const std::optional<std::string> read = store.Find(section, key);
  // Aliases go first, as the path can only be resolved without them. The resolved text is what
  // gets written back; a default holding an alias usually no longer equals it after replacement,
  // and then nothing is stored.
  const std::string text = ResolvedPath(Alias2Pfad(read.value_or(std::string(defaultValue))));
  if (!text.empty() && rtl::SameText(text, rtl::ToSlashes(defaultValue)))
    store.WriteBack(section, key, read, text);
  return text;
}

std::int32_t ReadInteger(Store& store, const std::string& section, std::string_view key,
                         std::int32_t defaultValue) {
  const std::string defaultText = rtl::IntToStr(defaultValue);
  const std::optional<std::string> read = store.Find(section, key);
  const std::string text = read.value_or(defaultText);
  const std::optional<std::int32_t> value = ParseIniInteger(text);
  // Unlike a text, a value that cannot be parsed is replaced in the file. With default 5: a
  // missing key or unreadable text stores 5 and returns 5, a stored 7 returns 7 without a write.
  if (!value || text == defaultText) store.WriteBack(section, key, read, defaultText);
  return value.value_or(defaultValue);
}

TColor ReadColor(Store& store, const std::string& section, std::string_view key,
                 TColor defaultValue) {
  const std::string defaultText = ColorToString(defaultValue);
  const std::optional<std::string> read = store.Find(section, key);
  const std::string text = read.value_or(defaultText);
  const std::optional<std::int32_t> value = ParseIniColor(text);
  // Follows ReadInteger, with the colour's own text form: unreadable text is overwritten by the
  // default, and the test for equality is exact, case included.
  if (!value || text == defaultText) store.WriteBack(section, key, read, defaultText);
  return value.value_or(defaultValue);
}

bool ReadBoolean(Store& store, const std::string& section, std::string_view key,
                 bool defaultValue) {
  const std::string defaultText = booltoStr(defaultValue);
  const std::optional<std::string> read = store.Find(section, key);
  const std::string text = read.value_or(defaultText);
  // There is no invalid case: istrue turns any text into a value, so only text equal to the
  // default's, case included, is written back.
  if (text == defaultText) store.WriteBack(section, key, read, text);
  return istrue(text);
}

double ReadFloat(Store& store, const std::string& section, std::string_view key,
                 double defaultValue) {
  const std::string defaultText = rtl::FloatToStr(defaultValue);
  const std::optional<std::string> read = store.Find(section, key);
  const std::string text = read.value_or(defaultText);
  if (text == defaultText) store.WriteBack(section, key, read, text);
  // Text that does not parse gives the default but stays in the file, unlike in ReadInteger and
  // ReadColor.
  return ParseIniFloat(text).value_or(defaultValue);
}

// A write of the main file: true when the disk then holds the text.
bool WriteMain(std::string_view section, std::string_view key, const std::string& text) {
  // Sections match ignoring case, so the upper case shows only when the section is newly created.
  // The program variable is not set here; it keeps the old value until the key is read again.
  const std::string upper = rtl::UpperCase(section);
  openKXSIni();
  auto& file = State().Settings.File;
  if (!file) return false;
  return file->Change([&](IniFile& ini) { ini.WriteString(upper, key, text); });
}

std::string RectText(const TRect& r) {
  return rtl::IntToStr(r.Left) + "," + rtl::IntToStr(r.Top) + "," + rtl::IntToStr(r.Right) +
         "," + rtl::IntToStr(r.Bottom);
}

TRect RectFrom(std::string_view text) {
  // Fields are counted from 1 in the order RectText writes them: 10,20,110,70 gives Left 10, Top
  // 20, Right 110, Bottom 70.
  return TRect{KsubInt(text, 1), KsubInt(text, 2), KsubInt(text, 3), KsubInt(text, 4)};
}

std::string BoundsKey(std::string_view formName) { return checkname(formName) + ".bounds"; }

}  // namespace

void openKXSIni() {
  // Runs on each call, also with the file already open, so a pending merge comes before the access
  // that follows.
  MergePendingUpdate();
  KxState& state = State();
  if (state.Settings.File) return;
  try {
    // When the constructor throws, File stays empty: reads then give defaults, writes return
    // false, and the next call tries again and shows the message again.
    state.Settings.File.emplace(NativePath(state.Path.DORUZEIniFilename));
  } catch (const std::exception&) {
    Ui().messageBox(BoxKind::Information, locconst::FehlerOeffnen(state.Path.DORUZEIniFilename));
  }
}

bool CloseKXSIni() {
  auto& file = State().Settings.File;
  // Without an open file this counts as a failure too, with the message and false. The object is
  // dropped even when Sync fails, so the next access opens the file anew.
  const bool ok = file && file->Sync();
  file.reset();
  if (!ok)
    Ui().messageBox(BoxKind::Confirmation,
                    locconst::FehlerSchliessen(State().Path.DORUZEIniFilename));
  return ok;
}

// Brings changes to disk by closing; the next read or write reopens the file. The result of the
// close is dropped, though its message still appears.
void UpdateKXSIni() { CloseKXSIni(); }

std::string ReadKXSIniString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  std::string text = ReadText(store, upper, key, defaultValue);
  // The value is published even when it is the default. Section Path and key Home become the
  // variable PATH.Home, which SubstKXAliasse then offers as $HOME.
  SetzeIniVariable(upper, key, text, typ);
  return text;
}

std::string ReadKXSIniFName(std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  std::string text = ReadPathText(store, upper, key, defaultValue);
  SetzeIniVariable(upper, key, text, typ);
  return text;
}

std::string ReadKXSIniPath(std::string_view section, std::string_view key,
                           std::string_view defaultValue, bool createFolder, std::uint16_t typ) {
  std::string text = ReadKXSIniFName(section, key, defaultValue, typ);
  if (createFolder && !text.empty()) {
    std::error_code ec;
    // Works after the read, on the native form of the path. A failure is ignored, so the caller
    // gets the path whether or not the folder exists.
    std::filesystem::create_directories(NativePath(text), ec);
  }
  return text;
}

std::int32_t ReadKXSIniInteger(std::string_view section, std::string_view key,
                               std::int32_t defaultValue, std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  const std::int32_t value = ReadInteger(store, upper, key, defaultValue);
  SetzeIniVariable(upper, key, value, typ);
  return value;
}

TColor ReadKXSIniColor(std::string_view section, std::string_view key, TColor defaultValue,
                       std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  const TColor value = ReadColor(store, upper, key, defaultValue);
  SetzeIniVariable(upper, key, value, typ);
  return value;
}

bool ReadKXSIniBoolean(std::string_view section, std::string_view key, bool defaultValue,
                       std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  const bool value = ReadBoolean(store, upper, key, defaultValue);
  // typ steers later look-ups: with 1, WertVon passes the text of the stored value through istrue;
  // with another type it returns the value as stored.
  SetzeIniVariable(upper, key, value, typ);
  return value;
}

double ReadKXSIniFloat(std::string_view section, std::string_view key, double defaultValue,
                       std::uint16_t typ) {
  const std::string upper = rtl::UpperCase(section);
  MainStore store;
  const double value = ReadFloat(store, upper, key, defaultValue);
  SetzeIniVariable(upper, key, value, typ);
  return value;
}

std::string ReadKXSIniList(std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::uint16_t typ) {
  // The variable keeps the comma text; only the returned string is converted.
  return KommaStr2List(ReadKXSIniString(section, key, defaultValue, typ));
}

std::string ReadKXSIniPassword(std::string_view section, std::string_view key,
                               std::string_view defaultValue) {
  const std::string upper = rtl::UpperCase(section);
  NoteSecretSettingsKey(upper, key);  // masked in the log's daily settings copy
  MainStore store;
  const std::optional<std::string> read = store.Find(upper, key);
  const std::string stored = read.value_or(std::string(defaultValue));
  std::string text = DecodeIniPassword(stored);
  // The decoded text is compared, but the stored form is written back, so decoding does not change
  // what the file holds. This is the one main-file read that sets no program variable, so the
  // decoded password does not reach the store shared with scripts.
  if (!text.empty() && rtl::SameText(text, defaultValue))
    store.WriteBack(upper, key, read, stored);
  return text;
}

bool WriteKXSIniSTring(std::string_view section, std::string_view key, std::string_view value) {
  return WriteMain(section, key, std::string(value));
}

bool WriteKXSIniInteger(std::string_view section, std::string_view key, std::int32_t value) {
  return WriteMain(section, key, rtl::IntToStr(value));
}

bool WriteKXSIniColor(std::string_view section, std::string_view key, TColor value) {
  return WriteMain(section, key, ColorToString(value));
}

bool WriteKXSIniBoolean(std::string_view section, std::string_view key, bool value) {
  return WriteMain(section, key, booltoStr(value));
}

bool WriteKXSIniFloat(std::string_view section, std::string_view key, double value, int n) {
  return WriteMain(section, key, rtl::Trim(Real2strNK(value, n)));
}

bool WriteKXSIniPassword(std::string_view section, std::string_view key, std::string_view value) {
  NoteSecretSettingsKey(section, key);
  return WriteMain(section, key, EncodeIniPassword(value));
}

TRect ReadKXSINIBounds(std::string_view formName, const TRect&, std::uint16_t) {
  // The caller's rectangle and type are ignored: a missing key gives 0,0,0,0, and the caller has
  // to recognise that as no stored bounds.
  return RectFrom(ReadKXSIniString("FORMS", BoundsKey(formName), kNoRect, 0));
}

bool WriteKXSINIBounds(std::string_view formName, const TRect& rect) {
  return WriteMain("FORMS", BoundsKey(formName), RectText(rect));
}

TRect ReadKXSINIRect(std::string_view section, std::string_view key, const TRect&,
                     std::uint16_t) {
  return RectFrom(ReadKXSIniString(section, key, kNoRect, 0));
}

bool WriteKXSINIRect(std::string_view section, std::string_view key, const TRect& rect) {
  return WriteMain(section, key, RectText(rect));
}

TPoint ReadKXSINIPoint(std::string_view section, std::string_view key, int defaultX, int defaultY,
                       std::uint16_t) {
  // Here the defaults do count, unlike in the rectangle reads: 12 and 34 become 12,34, which is
  // stored when the key is missing.
  const std::string text = ReadKXSIniString(
      section, key, rtl::IntToStr(defaultX) + "," + rtl::IntToStr(defaultY), 0);
  return TPoint{KsubInt(text, 1), KsubInt(text, 2)};
}

std::string ReadIniString(IniFile* ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue) {
  // Without an object the result is empty, not the default; the number and boolean reads below
  // return their default instead.
  if (ini == nullptr) return {};
  const std::string upper = rtl::UpperCase(section);
  // Trimmed before the comparison, and the trimmed text is what goes back. nullopt can stand for
  // the read text because ObjectStore ignores it.
  const std::string text = rtl::Trim(ini->ReadString(upper, key, defaultValue));
  if (!text.empty() && rtl::SameText(text, defaultValue)) {
    ObjectStore store(*ini);
    store.WriteBack(upper, key, std::nullopt, text);
  }
  return text;
}

std::int32_t ReadIniInteger(IniFile* ini, std::string_view section, std::string_view key,
                            std::int32_t defaultValue) {
  if (ini == nullptr) return defaultValue;
  // A read through ObjectStore may write the caller's file: a missing or unreadable number stores
  // the default. No program variable is set by the reads on a caller's object.
  ObjectStore store(*ini);
  return ReadInteger(store, rtl::UpperCase(section), key, defaultValue);
}

bool ReadIniBoolean(IniFile* ini, std::string_view section, std::string_view key,
                    bool defaultValue) {
  if (ini == nullptr) return defaultValue;
  ObjectStore store(*ini);
  return ReadBoolean(store, rtl::UpperCase(section), key, defaultValue);
}

double ReadIniFloat(IniFile* ini, std::string_view section, std::string_view key,
                    double defaultValue) {
  if (ini == nullptr) return defaultValue;
  ObjectStore store(*ini);
  return ReadFloat(store, rtl::UpperCase(section), key, defaultValue);
}

std::string ReadIniList(IniFile* ini, std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  if (ini == nullptr) return {};
  return KommaStr2List(ReadIniString(ini, section, key, defaultValue));
}

}  // namespace kx
