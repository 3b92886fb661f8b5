// Rights request and the stored rights passwords. The hash is PBKDF2 with
// HMAC-SHA-256 (OpenSSL libcrypto); its text carries the iteration count, so
// a stored hash is checked with the count it was made with.
#include "kxlib/start/rights.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <charconv>
#include <climits>
#include <exception>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/settings.h"
#include "kxlib/str/str_names.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// ParseHash demands this prefix and HashPassword writes it, so a stored text that starts
// differently counts as no hash at all.
constexpr std::string_view kHashPrefix = "pbkdf2-sha256$";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;          // SHA-256 output
// HashPassword applies the same limit, so every hash it makes can be read back by ParseHash.
constexpr long kMaxIterations = 100000000;     // bounds the work a settings file can ask for

constexpr const char* kSection = "PROGRAMM";
constexpr const char* kPasswordCaption = "Eingabe des Passwortes";
constexpr const char* kInvalidEntry = "Unzul\xE4" "ssige Eingabe.";
constexpr const char* kNoRight = "Keine Berechtigung.";

using Salt = std::array<unsigned char, kSaltBytes>;
using Digest = std::array<unsigned char, kHashBytes>;

// Binary form of a hash text. ParseHash hands it out only after all checks, so iterations then
// lies in 1..kMaxIterations.
struct ParsedHash {
  int iterations = 0;
  Salt salt{};
  Digest hash{};
};

const char* HashKey(PasswordRight right) {
  return right == PasswordRight::Admin ? "AdminPasswortHash" : "LoeschenPasswortHash";
}
const char* OldKey(PasswordRight right) {
  return right == PasswordRight::Admin ? "AdminPasswort" : "LoeschenPasswort";
}
// Returns a reference into the global state, so what SetPassword assigns through it is in force at
// once.
StoredPassword& Stored(PasswordRight right) {
  PasswordState& p = State().Passwords;
  return right == PasswordRight::Admin ? p.Admin : p.Loeschen;
}

// Accepts both cases and gives -1 for any other character, which ParseHex takes as failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly 2 * out.size() hex digits into out.
template <std::size_t N>
bool ParseHex(std::string_view text, std::array<unsigned char, N>& out) {
  // Checking the length first keeps both indexes below in range. The salt needs 32 digits, the
  // hash 64.
  if (text.size() != 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The digits "a7" give 10 * 16 + 7 = 167.
    out[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

template <std::size_t N>
std::string ToHex(const std::array<unsigned char, N>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    // High half first, matching ParseHex: 167 gives 'a' (167 >> 4 = 10), then '7' (167 & 15).
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Cuts the text at its '$' signs into count, salt and hash; a single bad part rejects the whole
// text.
std::optional<ParsedHash> ParseHash(std::string_view text) {
  if (text.substr(0, kHashPrefix.size()) != kHashPrefix) return std::nullopt;
  text.remove_prefix(kHashPrefix.size());
  const std::size_t d1 = text.find('$');
  if (d1 == std::string_view::npos) return std::nullopt;
  const std::string_view count = text.substr(0, d1);
  const std::string_view rest = text.substr(d1 + 1);
  const std::size_t d2 = rest.find('$');
  if (d2 == std::string_view::npos) return std::nullopt;
  ParsedHash parsed;
  long iterations = 0;
  // A first digit of 1 to 9 excludes zero, signs and leading zeros, and nine digits at most fit
  // any long.
  if (count.empty() || count.size() > 9 || count[0] < '1' || count[0] > '9') return std::nullopt;
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), iterations);
  // The number must use up the whole field, so "600x" fails. 999999999 passes the digit check but
  // is stopped by the limit here.
  if (ec != std::errc() || end != count.data() + count.size() || iterations > kMaxIterations)
    return std::nullopt;
  parsed.iterations = static_cast<int>(iterations);
  // A further '$' would stay in the last part and fail there as a non-hex character.
  if (!ParseHex(rest.substr(0, d2), parsed.salt) || !ParseHex(rest.substr(d2 + 1), parsed.hash))
    return std::nullopt;
  return parsed;
}

// PBKDF2-HMAC-SHA256 of the normalised text; false when it cannot be made.
bool Derive(std::string_view text, const Salt& salt, int iterations, Digest& out) {
  // Normalising here serves both making and checking, so " abc " and "ABC" derive the same hash.
  const std::string normalized = NormalizePassword(text);
  // OpenSSL takes the length as an int, so a longer text is refused before the cast.
  if (normalized.size() > static_cast<std::size_t>(INT_MAX)) return false;
  return PKCS5_PBKDF2_HMAC(normalized.data(), static_cast<int>(normalized.size()), salt.data(),
                           static_cast<int>(salt.size()), iterations, EVP_sha256(),
                           static_cast<int>(out.size()), out.data()) == 1;
}

// The password of right as the settings hold it.
StoredPassword ReadStored(const IniFile& ini, PasswordRight right) {
  StoredPassword stored;
  // A malformed hash is treated as absent, which lets an old checksum still count.
  if (const auto hash = ini.Find(kSection, HashKey(right)); hash && IsPasswordHash(*hash))
    stored.Hash = *hash;
  if (const auto old = ini.Find(kSection, OldKey(right))) {
    std::int32_t value = 0;
    // Text that is no 32-bit integer leaves Checksum empty, so the password is not taken as set by
    // it.
    if (rtl::TryStrToInt(rtl::Trim(*old), value)) stored.Checksum = value;
  }
  return stored;
}

// The settings text without any line of key in a section named section.
IniFile WithoutKey(const IniFile& ini, std::string_view section, std::string_view key) {
  std::string kept;
  bool inSection = false;
  const std::string text = ini.ToText();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // For a last line without a line end this moves start past the text and ends the loop.
    start = end + 2;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // Each header switches the flag anew, so repeated sections of the same name are all
      // searched.
      inSection = rtl::SameText(rtl::Trim(line.substr(1, line.size() - 2)), section);
    } else if (inSection) {
      const std::size_t eq = line.find('=');
      // The whole key is compared, ignoring case: removing AdminPasswort leaves AdminPasswortHash
      // in place. Repeated lines of the key all go.
      if (eq != std::string::npos && rtl::SameText(rtl::Trim(line.substr(0, eq)), key)) continue;
    }
    kept += line;
    kept += "\r\n";
  }
  IniFile result = IniFile::FromText(kept);
  // The object is rebuilt from text alone, so the file name has to be carried over.
  result.SetFileName(ini.FileName());
  return result;
}

bool IsRightsWord(const std::string& value) {
  const std::string upper = rtl::UpperCase(value);
  return upper == "TRUE" || upper == "JA" || upper == "WAHR" || upper == "YES" || upper == "1";
}

}  // namespace

std::string NormalizePassword(std::string_view text) { return rtl::UpperCase(rtl::Trim(text)); }

std::string HashPassword(std::string_view text, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations)
    throw rtl::Exception("Ung\xFC" "ltige Anzahl von Iterationen");
  Salt salt{};
  Digest hash{};
  // Derive runs only once the random salt exists. Failure of either throws, so no caller receives
  // an incomplete hash text.
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1 ||
      !Derive(text, salt, iterations, hash))
    throw rtl::Exception("Passwort-Hash kann nicht erzeugt werden");
  return std::string(kHashPrefix) + std::to_string(iterations) + "$" + ToHex(salt) + "$" +
         ToHex(hash);
}

bool IsPasswordHash(std::string_view stored) { return ParseHash(stored).has_value(); }

bool VerifyPasswordHash(std::string_view stored, std::string_view text) {
  const std::optional<ParsedHash> parsed = ParseHash(stored);
  if (!parsed) return false;
  Digest hash{};
  if (!Derive(text, parsed->salt, parsed->iterations, hash)) return false;
  // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike an ordinary comparison.
  return CRYPTO_memcmp(hash.data(), parsed->hash.data(), hash.size()) == 0;
}

bool PasswordMatches(const StoredPassword& password, std::string_view text) {
  // Once a hash is present it alone decides; a mismatch does not fall back to the checksum.
  if (!password.Hash.empty()) return VerifyPasswordHash(password.Hash, text);
  if (password.Checksum) return crypt(text) == *password.Checksum;
  return false;
}

void LoadPasswords() {
  openKXSIni();
  KxState& state = State();
  // Cleared first, so without a settings file both passwords count as not set.
  state.Passwords = PasswordState{};
  if (!state.Settings.File) return;
  state.Settings.File->RefreshIfChanged();
  const IniFile& ini = state.Settings.File->Ini();
  state.Passwords.Admin = ReadStored(ini, PasswordRight::Admin);
  state.Passwords.Loeschen = ReadStored(ini, PasswordRight::Loeschen);
}

bool SetPassword(PasswordRight right, std::string_view text, int iterations) {
  // The hash is made before anything is changed: if this throws, the old password stays in force.
  const std::string hash = HashPassword(text, iterations);
  StoredPassword& stored = Stored(right);
  stored.Hash = hash;
  stored.Checksum.reset();
  openKXSIni();
  auto& file = State().Settings.File;
  if (!file) return false;
  try {
    // Removal and writing share one Change call, so the file does not get one without the other.
    return file->Change([&](IniFile& ini) {
      ini = WithoutKey(ini, kSection, OldKey(right));
      ini.WriteString(kSection, HashKey(right), hash);
    });
  } catch (const std::exception&) {
    // The new password stays in force in memory even though the file was not written.
    return false;
  }
}

bool HatRechte(const std::vector<std::string>& names) {
  try {
    const rtl::TStringList& rechte = State().User.Rechte;
    // Admin stands for every right, including names that Rechte does not list.
    if (IsRightsWord(rechte.Values("Admin"))) return true;
    for (const std::string& name : names)
      if (!IsRightsWord(rechte.Values(name))) return false;
    return true;
  } catch (...) {
    return false;
  }
}

bool RechteAnfordern(std::string_view right) {
  const std::string name(right);
  if (name.empty() || HatRechte({name})) return true;
  KxState& state = State();
  // Happens before the first prompt and is not undone when the entry is cancelled.
  state.User.Profil = "Standard";
  rtl::TStringList& rechte = state.User.Rechte;
  // A cancelled prompt gives no value and ends the loop with Rechte unchanged.
  while (const std::optional<std::string> entry = Ui().askPassword(kPasswordCaption)) {
    if (PasswordMatches(state.Passwords.Admin, *entry)) {
      rechte.Clear();
      rechte.Add("Loeschen=1");
      rechte.Add("Admin=1");
      break;
    }
    // An empty entry gives up the rights held so far, unlike cancelling. It is tested after the
    // Admin password, which therefore takes precedence.
    if (NormalizePassword(*entry).empty()) {
      rechte.Clear();
      break;
    }
    if (PasswordMatches(state.Passwords.Loeschen, *entry)) {
      rechte.Clear();
      rechte.Add("Loeschen=1");
      break;
    }
    Ui().error(kInvalidEntry);
  }
  // A matching password need not grant the requested right: the Loeschen password ends the loop,
  // but a request for "Admin" still fails here.
  if (HatRechte({name})) return true;
  Ui().error(kNoRight);
  return false;
}

bool KeinePasswoerterGesetzt() {
  const PasswordState& passwords = State().Passwords;
  return !passwords.Admin.IsSet() && !passwords.Loeschen.IsSet();
}

bool PasswortverwaltungAnfordern() {
  if (!State().Passwords.Admin.IsSet()) return true;
  return RechteAnfordern("Admin");
}

}  // namespace kx
