// KXLIB_STR: fields of CSV lines and separated texts, comma lists as the
// settings file stores them, and the selected entries of a list box.
#pragma once

#include <string>
#include <string_view>

#include "kxlib/base/list_box_view.h"

namespace kx {

// Field n (from 1) of line at State().Str.CsvSeparator, quotes taking no
// part; "" for n < 1 and past the last field.
std::string GetCSVField(std::string_view line, int n);
// ZahlAus of GetCSVField: 0 for a field that holds no integer.
int GetCSVIntField(std::string_view line, int n);
// Str2float of GetCSVField: 0 for an empty or missing field,
// rtl::EConvertError for one without a number.
double GetCSVFloatField(std::string_view line, int n);
// Field n (from 1) at the CSV separator with one leading and one trailing
// '"' removed; "" for n < 1 and past the last field.
std::string CSVsub(std::string_view line, int n);
// The number of CSV separators in line: one less than its fields, 0 for "".
int Parametercount(std::string_view line);
// Field n (from 1) of text at separator; "" for n < 1 and past the last field.
std::string substring(char separator, int n, std::string_view text);
// The number of fields of text at separator, a trailing separator opening
// none; 0 for "".
int substringcount(char separator, std::string_view text);
// Field n (from 1) of a comma-separated text, as substring(',', n, text).
std::string Ksub(std::string_view text, int n);
// Ksub read as a 32-bit integer (decimal, "$" or "0x" hex); 0 when it is none.
int KsubInt(std::string_view text, int n);
// Cuts the part before the first ',' and the comma off text and returns
// that part; without a comma, the whole text, leaving text empty.
std::string nextstring(std::string& text);
// A comma list as lines. A list that starts with '"' is quoted: quotes go,
// commas inside them stay; else every comma ends an entry. "" for a blank text.
// Result: lines joined by CR LF, none after the last line.
std::string KommaStr2List(std::string_view text);
// Lines as a quoted comma list: "a","b"; a final line break adds no entry.
// Input: lines separated by CR LF, a lone CR or a lone LF.
std::string List2KommaStr(std::string_view lines);
// Single selection: the item at ItemIndex, "" for none. Multiple selection:
// the selected items joined by separator.
std::string lbSelectedText(const ListBoxView& listBox, std::string_view separator);

}  // namespace kx
