// Typed reads and writes of the settings file (Configpath/VELMORAN.INI) and
// of any IniFile given by the caller.
//
// A read of the main file names section, key and default; it writes the
// default's text back when the text read equals it (strings, file names,
// paths: ignoring case and not empty; the other types: exactly), replaces an
// integer or colour text that does not parse by the default's text, and
// publishes the value as the program variable SECTION.key. Every write goes
// to disk at once under the settings lock (settings_store.h). Section names
// are upper-cased; nothing here raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kxlib/settings/ini_file.h"

namespace kx {

using TColor = std::int32_t;

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TRect&) const = default;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Merges a pending UPDATE.INI; creates the settings object when none is open.
void openKXSIni();
// Writes what the disk lacks, frees the object. Failure or nothing open:
// "Fehler beim Schliessen von " + file in the confirmation box, false.
bool CloseKXSIni();
void UpdateKXSIni();

std::string ReadKXSIniString(std::string_view section, std::string_view key,
                             std::string_view defaultValue, std::uint16_t typ);
// Aliases replaced, "\" turned into "/".
std::string ReadKXSIniFName(std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::uint16_t typ);
// As ReadKXSIniFName; createFolder: the folder and its parents are created.
std::string ReadKXSIniPath(std::string_view section, std::string_view key,
                           std::string_view defaultValue, bool createFolder, std::uint16_t typ);
std::int32_t ReadKXSIniInteger(std::string_view section, std::string_view key,
                               std::int32_t defaultValue, std::uint16_t typ);
TColor ReadKXSIniColor(std::string_view section, std::string_view key, TColor defaultValue,
                       std::uint16_t typ);
bool ReadKXSIniBoolean(std::string_view section, std::string_view key, bool defaultValue,
                       std::uint16_t typ);
double ReadKXSIniFloat(std::string_view section, std::string_view key, double defaultValue,
                       std::uint16_t typ);
// The entries as lines joined by CR LF (KommaStr2List).
std::string ReadKXSIniList(std::string_view section, std::string_view key,
                           std::string_view defaultValue, std::uint16_t typ);
// Decoded text; publishes nothing.
std::string ReadKXSIniPassword(std::string_view section, std::string_view key,
                               std::string_view defaultValue);

// Writes: true exactly when the file on disk holds the value.
bool WriteKXSIniSTring(std::string_view section, std::string_view key, std::string_view value);
bool WriteKXSIniInteger(std::string_view section, std::string_view key, std::int32_t value);
bool WriteKXSIniColor(std::string_view section, std::string_view key, TColor value);
bool WriteKXSIniBoolean(std::string_view section, std::string_view key, bool value);
// Fixed point with n decimals and the process decimal separator.
bool WriteKXSIniFloat(std::string_view section, std::string_view key, double value, int n);
bool WriteKXSIniPassword(std::string_view section, std::string_view key, std::string_view value);

// Section FORMS, key checkname(formName) + ".bounds"; default rect and type unused.
TRect ReadKXSINIBounds(std::string_view formName, const TRect& defaultRect, std::uint16_t typ);
bool WriteKXSINIBounds(std::string_view formName, const TRect& rect);
TRect ReadKXSINIRect(std::string_view section, std::string_view key, const TRect& defaultRect,
                     std::uint16_t typ);
bool WriteKXSINIRect(std::string_view section, std::string_view key, const TRect& rect);
TPoint ReadKXSINIPoint(std::string_view section, std::string_view key, int defaultX, int defaultY,
                       std::uint16_t typ);

// On a caller's object (nullptr: default, or "" for the texts); no program
// variables. A write-back writes the object's file (IniFile::UpdateFile).
std::string ReadIniString(IniFile* ini, std::string_view section, std::string_view key,
                          std::string_view defaultValue);
std::int32_t ReadIniInteger(IniFile* ini, std::string_view section, std::string_view key,
                            std::int32_t defaultValue);
bool ReadIniBoolean(IniFile* ini, std::string_view section, std::string_view key,
                    bool defaultValue);
double ReadIniFloat(IniFile* ini, std::string_view section, std::string_view key,
                    double defaultValue);
std::string ReadIniList(IniFile* ini, std::string_view section, std::string_view key,
                        std::string_view defaultValue);

}  // namespace kx
