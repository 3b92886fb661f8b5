// KXLIB_STR: bringing texts to a width, shortening, removing characters,
// making control characters visible, OEM (code page 850) <-> ANSI (1252).
#pragma once

#include <string>
#include <string_view>

namespace kx {

std::string RPad(std::string_view text, int n);
std::string LPad(std::string_view text, int n);
std::string Nullstring(std::string_view text, int n);
std::string Extend(std::string_view text, int n);  // n counts modulo 256
std::string LExtend(std::string_view text, int n);
std::string fillzero(std::string& text, int n);    // also writes the result back
std::string Chars(char c, int n);
std::string kurz(std::string_view text);
std::string dotfname(std::string_view text, int n);

std::string deleteblanks(std::string_view text);
std::string OhneLeerzeichen(std::string_view text);
std::string delete2blanks(std::string_view text);
void deleteleadingblanks(std::string& text);
void deleteEndingblanks(std::string& text);
std::string DeleteLeading0(std::string_view text);
std::string ZeichenAmAnfangLoeschen(char c, std::string_view text);
std::string ZeichenAmEndeLoeschen(char c, std::string_view text);
std::string deleteSonder(std::string_view text);
std::string deletesubstrings(std::string_view text, std::string_view part);
std::string gereinigt(std::string_view text);
std::string cleaned(std::string_view text);
bool IstLeer(std::string_view text);
bool nichtLeer(std::string_view text);

std::string SichtbareZeichen(std::string_view text);
std::string OhneSteuerzeichen(std::string_view text);
std::string OEM2ANSI(std::string_view text);
std::string ANSI2OEM(std::string_view text);
std::string sonderansistring(std::string_view text);
std::string Ansistring_(std::string_view text);
std::string strkonv(std::string_view text);

}  // namespace kx
