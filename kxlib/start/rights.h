// Rights of the current user and the two stored rights passwords.
//
// A password is kept as "pbkdf2-sha256$<iterations>$<16-byte salt, hex>$<32-byte
// hash, hex>" in PROGRAMM/AdminPasswortHash or LoeschenPasswortHash, computed
// over the normalised text (trimmed of codes 0..32, ASCII upper case). An
// older installation may still hold the crypt checksum under AdminPasswort or
// LoeschenPasswort; it counts while no valid hash is stored. With neither the
// password is not set and no entry matches it. Setting a password writes the
// hash key and removes the old key in one settings write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The two rights guarded by a password.
enum class PasswordRight { Loeschen, Admin };

// What is known of one stored password.
struct StoredPassword {
  std::string Hash;                     // a valid hash text, or empty
  std::optional<std::int32_t> Checksum;  // old crypt checksum, when its key is present
  bool IsSet() const { return !Hash.empty() || Checksum.has_value(); }
};

// The passwords in force (kx::State().Passwords).
struct PasswordState {
  StoredPassword Admin;
  StoredPassword Loeschen;
};

// Iterations of a newly made hash.
inline constexpr int kPasswordIterations = 600000;

// Trimmed (codes 0..32) and ASCII upper case: what crypt and the hash see.
std::string NormalizePassword(std::string_view text);
// A new hash text of the normalised text with a random salt.
std::string HashPassword(std::string_view text, int iterations = kPasswordIterations);
// True when stored is a well-formed hash text.
bool IsPasswordHash(std::string_view stored);
// True when stored is a valid hash text of the normalised text.
bool VerifyPasswordHash(std::string_view stored, std::string_view text);
// True when the entered text matches the password (false when it is not set).
bool PasswordMatches(const StoredPassword& password, std::string_view text);

// Reads the four keys of PROGRAMM once (nothing written back, nothing published).
void LoadPasswords();
// Makes text the password of the right: in force in memory at once; writes
// the hash key and removes the old integer key. True when the file holds it.
bool SetPassword(PasswordRight right, std::string_view text,
                 int iterations = kPasswordIterations);

// True when Rechte grants Admin or every name (empty list: true); false on any error.
bool HatRechte(const std::vector<std::string>& names);
// True when the right is held or granted by a password entered at the
// askPassword hook; otherwise "Keine Berechtigung." and false.
bool RechteAnfordern(std::string_view right);
// True when neither rights password is set (a new installation).
bool KeinePasswoerterGesetzt();
// The request before the password management: true without a prompt while
// no administration password is set (nobody could enter one), otherwise
// RechteAnfordern("Admin").
bool PasswortverwaltungAnfordern();

}  // namespace kx
