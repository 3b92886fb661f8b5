// Line breaks in texts: the system's line break, word wrapping (WrapText)
// and converting every break to one style (AdjustLineBreaks).
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The line break of this system (sLineBreak).
inline constexpr std::string_view kLineBreak = "\n";
// Characters WrapText breaks after when none are given.
inline constexpr std::string_view kWrapBreakChars = " -\t";
// MaxCol of WrapText when none is given.
inline constexpr int kWrapMaxCol = 45;

// Inserts breakStr after the last of `breakChars` on a line once the line
// grows past maxCol characters; the break character stays at the line's end.
// Text inside single or double quotes is never broken; CR or LF in `line`
// start a new line. A line without a break character stays long.
std::string WrapText(std::string_view line, std::string_view breakStr, std::string_view breakChars, int maxCol);

enum class TextLineBreakStyle { tlbsLF, tlbsCRLF };
// Every CR LF pair, lone CR and lone LF becomes the style's break
// (so LF CR is two breaks).
std::string AdjustLineBreaks(std::string_view s, TextLineBreakStyle style);

}  // namespace rtl
