// KXLIB_STR: bringing texts to a width, shortening, removing characters,
// making control characters visible, OEM (code page 850) <-> ANSI (1252).
#pragma once

#include <string>
#include <string_view>

namespace kx {

// text padded with "0" (not blanks) after it to n characters, or cut to its
// first n; "" for n <= 0.
std::string RPad(std::string_view text, int n);
// text with "0"s in front to n characters, or cut to its first n; "" for n <= 0.
std::string LPad(std::string_view text, int n);
// LPad of the trimmed text.
std::string Nullstring(std::string_view text, int n);
// text padded with blanks after it to n characters, or cut to its first n
// (-1 counts as 255).
std::string Extend(std::string_view text, int n);  // n counts modulo 256
// text with blanks in front to n characters, or cut to its first n; "" for n <= 0.
std::string LExtend(std::string_view text, int n);
// A text shorter than n gets "0"s after it when it starts with an ASCII
// letter, else in front; a longer one stays whole.
std::string fillzero(std::string& text, int n);    // also writes the result back
// c repeated n times for n 1..3 only; "" for any other n.
std::string Chars(char c, int n);
// A text over 20 characters as its first 3, "..." and its last 14.
std::string kurz(std::string_view text);
// A text longer than n as "..." and its last n - 3 characters ("..." alone
// for n < 4; every text, "" too, counts as longer than a negative n).
std::string dotfname(std::string_view text, int n);

// Every blank (" " only) removed; the same as OhneLeerzeichen.
std::string deleteblanks(std::string_view text);
// Every blank (" " only) removed; the same as deleteblanks.
std::string OhneLeerzeichen(std::string_view text);
// Each run of blanks reduced to one blank.
std::string delete2blanks(std::string_view text);
// Removes the leading blanks (" " only) in place.
void deleteleadingblanks(std::string& text);
// Removes the trailing blanks (" " only) in place.
void deleteEndingblanks(std::string& text);
// The leading "0"s removed; "" for a text of zeros.
std::string DeleteLeading0(std::string_view text);
// Every leading c removed; "" when the text holds c only.
std::string ZeichenAmAnfangLoeschen(char c, std::string_view text);
// Every trailing c removed; "" when the text holds c only.
std::string ZeichenAmEndeLoeschen(char c, std::string_view text);
// Only ASCII letters, digits, "-" and "_" kept.
std::string deleteSonder(std::string_view text);
// Every occurrence of part removed (case-sensitive), also those a removal
// forms ("aabb" without "ab" is ""); text unchanged for an empty part.
std::string deletesubstrings(std::string_view text, std::string_view part);
// Every "&" removed and one blank put in front.
std::string gereinigt(std::string_view text);
// One leading and one trailing "'" removed.
std::string cleaned(std::string_view text);
// Whether text holds only characters up to the blank (codes 0..32); true for "".
bool IstLeer(std::string_view text);
// !IstLeer(text).
bool nichtLeer(std::string_view text);

// Codes below 32 and above 128 (the euro sign) other than the micro sign,
// the German umlauts and sharp s written as "<code>" in decimal ("\r" "<13>").
std::string SichtbareZeichen(std::string_view text);
// The characters SichtbareZeichen writes as codes become blanks.
std::string OhneSteuerzeichen(std::string_view text);
// text from code page 850 to Windows-1252 (ANSI2OEM: back) up to its first
// NUL byte, the rest dropped; a character the target page lacks becomes "?".
std::string OEM2ANSI(std::string_view text);
std::string ANSI2OEM(std::string_view text);
// The trimmed text with the bytes 229, 228, 237 as "$", "#", "D", then OEM2ANSI.
std::string sonderansistring(std::string_view text);
// The same as sonderansistring.
std::string Ansistring_(std::string_view text);
// The same as sonderansistring.
std::string strkonv(std::string_view text);

}  // namespace kx
