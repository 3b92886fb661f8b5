// Windows-1252 <-> UTF-8 / UTF-16 at the program's edges, and text files.
// Every byte string survives cp1252 -> UTF-8 -> cp1252: the five bytes 1252
// leaves unassigned (0x81 0x8D 0x8F 0x90 0x9D) map to U+0081..U+009D. A
// character 1252 lacks becomes "?".
//
// Invalid UTF-8 is replaced unit by unit: a lead byte C0..F7 together with
// the continuation bytes that follow it (at most as many as it announces)
// is one unit and gives one "?" when it is cut short, overlong, a surrogate
// or beyond U+10FFFF; every other stray byte (80..BF without a lead, F8..FF)
// gives one "?". In UTF-16 an unpaired surrogate gives one "?".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rtl {

std::string cp1252ToUtf8(std::string_view text);
std::string utf8ToCp1252(std::string_view text);
std::u16string cp1252ToUtf16(std::string_view text);
std::string utf16ToCp1252(std::u16string_view text);
// Unicode code point of a Windows-1252 byte, and back ('?' when 1252 lacks it).
char32_t cp1252ToCodePoint(unsigned char byte);
char codePointToCp1252(char32_t codePoint);

// Strict: shortest forms only, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Reads a text file as Windows-1252: UTF-8 (a BOM is dropped) when the bytes
// are valid UTF-8, else the bytes as they stand. EFOpenError when unreadable.
std::string readTextFile(const std::filesystem::path& path);
// Writes Windows-1252 text as UTF-8 without BOM into a temporary file beside
// the target and renames it over the target, so the target is always either
// the old or the new whole file. EFCreateError on failure.
void writeTextFile(const std::filesystem::path& path, std::string_view text);

}  // namespace rtl
