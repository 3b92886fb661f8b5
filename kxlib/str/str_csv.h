// KXLIB_STR: fields of CSV lines and separated texts, comma lists as the
// settings file stores them, and the selected entries of a list box.
#pragma once

#include <string>
#include <string_view>

#include "kxlib/base/list_box_view.h"

namespace kx {

std::string GetCSVField(std::string_view line, int n);
int GetCSVIntField(std::string_view line, int n);
double GetCSVFloatField(std::string_view line, int n);
std::string CSVsub(std::string_view line, int n);
int Parametercount(std::string_view line);
std::string substring(char separator, int n, std::string_view text);
int substringcount(char separator, std::string_view text);
std::string Ksub(std::string_view text, int n);
int KsubInt(std::string_view text, int n);
std::string nextstring(std::string& text);
// Result: lines joined by CR LF, none after the last line.
std::string KommaStr2List(std::string_view text);
// Input: lines separated by CR LF, a lone CR or a lone LF.
std::string List2KommaStr(std::string_view lines);
std::string lbSelectedText(const ListBoxView& listBox, std::string_view separator);

}  // namespace kx
