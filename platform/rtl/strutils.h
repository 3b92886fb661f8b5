// Basic text routines on Windows-1252 byte strings, with the platform's rules:
// positions count from 1, case folding touches ASCII letters only, trimming
// removes the characters with codes 0 to 32.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

inline bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
inline bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsAsciiLetter(char c) { return IsAsciiLower(c) || IsAsciiUpper(c); }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char UpCase(char c) { return IsAsciiLower(c) ? static_cast<char>(c - 32) : c; }
inline char LoCase(char c) { return IsAsciiUpper(c) ? static_cast<char>(c + 32) : c; }
// A character trimming removes: codes 0 to 32.
inline bool IsTrimChar(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// <0, 0, >0 like strcmp; CompareText folds ASCII letters to upper case.
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);

// 1-based position of sub in s, 0 when not found or sub is empty.
std::size_t Pos(std::string_view sub, std::string_view s, std::size_t offset = 1);
// 1-based position ignoring ASCII case, 0 when not found or sub is empty.
std::size_t PosText(std::string_view sub, std::string_view s, std::size_t offset = 1);
// Pascal Copy: count characters from 1-based index; out-of-range parts are empty.
std::string Copy(std::string_view s, long long index, long long count);

std::string IntToStr(long long value);
// Upper-case hexadecimal, at least `digits` digits (two's complement for negatives).
std::string IntToHex(long long value, int digits);

}  // namespace rtl
