// FormatSettings from POSIX locales: the strftime-format translation on its
// own (any locale's formats, no installation needed), the "C" locale, unknown
// names, and the German locale that tools/install-deps.sh generates.
#include "rtl/format_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <locale.h>

#include <string>

namespace rtl {
namespace {

// Drives ApplyPosixDateFormat and ApplyPosixTimeFormat with bare strftime strings, then
// FormatSettingsFromLocale with locale names, and compares the resulting FormatSettings field by
// field. The translation tables show which strings are accepted, which separator is picked and
// what stays untouched when a string is refused. The locale tests then cover the whole path from a
// name to separators, names and currency layout. The German test stops early unless de_DE.UTF-8
// can be opened on the machine.
TEST(PosixDateFormat, Translates) {
  struct Case {
    const char* posix;
    const char* format;
    char separator;
  } cases[] = {
      {"%d.%m.%Y", "dd.MM.yyyy", '.'},
      {"%m/%d/%y", "MM/dd/yy", '/'},
      {"%Y-%m-%d", "yyyy-MM-dd", '-'},
      {"%D", "MM/dd/yy", '/'},
      {"%F", "yyyy-MM-dd", '-'},
      {"%e.%m.%Y", "d.MM.yyyy", '.'},
      {"%-d.%-m.%Y", "d.M.yyyy", '.'},
      {"%Y. %m. %d.", "yyyy.MM.dd", '.'},
      {"%d/%m/%Ey", "dd/MM/yy", '/'},
      {"%%%d.%m.%Y", "dd.MM.yyyy", '.'},
      {"%Y?%m?%d?", "yyyy/MM/dd", '/'},  // '?': a character Windows-1252 lacks
      {"%d%m%Y", "dd/MM/yyyy", '/'},
      {"%dx%mx%Y", "dd/MM/yyyy", '/'},
      {"%d''%m''%Y", "dd/MM/yyyy", '/'},
      {"%d-.%m-.%Y", "dd/MM/yyyy", '/'},
      // Not a numeric short date: left as it was.
      {"%d.%m", "MM/dd/yyyy", '/'},
      {"%d.%d.%Y", "MM/dd/yyyy", '/'},
      {"%d.%m.%Y.%y", "MM/dd/yyyy", '/'},
      {"%d %b %Y", "MM/dd/yyyy", '/'},
      {"%a %d.%m.%Y", "MM/dd/yyyy", '/'},
      {"", "MM/dd/yyyy", '/'},
      {"%", "MM/dd/yyyy", '/'},
      {"%d.%m.%", "MM/dd/yyyy", '/'},
  };
  for (const auto& c : cases) {
    // Built anew for each row because refused formats expect the constructor's "MM/dd/yyyy" and
    // '/'. A shared object would still hold the previous row's result.
    FormatSettings fs;
    // Field order and padding come from the POSIX string, while text outside the fields is
    // dropped: "%Y. %m. %d." becomes yyyy.MM.dd. When the text between fields is missing, a letter
    // or two characters long, as in "%d-.%m-.%Y", the separator falls back to '/'.
    ApplyPosixDateFormat(c.posix, fs);
    EXPECT_EQ(fs.ShortDateFormat, c.format) << c.posix;
    EXPECT_EQ(fs.DateSeparator, c.separator) << c.posix;
  }
}

TEST(PosixTimeFormat, Separator) {
  struct Case {
    const char* posix;
    char separator;
  } cases[] = {
      {"%H:%M:%S", ':'}, {"%T", ':'},  {"%H.%M.%S", '.'}, {"%r", ':'}, {"%k.%M", '.'},
      {"", ':'},         {"%H", ':'},  {"%Hh%M", ':'},    {"%H %M", ':'}, {"%H::%M", ':'},
  };
  for (const auto& c : cases) {
    FormatSettings fs;
    // No row expects '#', so a row expecting ':' proves that the call wrote the fallback itself,
    // even for "" and "%H".
    fs.TimeSeparator = '#';
    ApplyPosixTimeFormat(c.posix, fs);
    EXPECT_EQ(fs.TimeSeparator, c.separator) << c.posix;
  }
}

TEST(FormatSettingsFromLocale, CLocale) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    const FormatSettings fs = FormatSettingsFromLocale(name);
    EXPECT_EQ(fs.DecimalSeparator, '.') << name;
    // NUL means no grouping character, as the "C" locale defines none.
    EXPECT_EQ(fs.ThousandSeparator, '\0') << name;
    EXPECT_EQ(fs.ListSeparator, ',') << name;
    EXPECT_EQ(fs.DateSeparator, '/') << name;
    EXPECT_EQ(fs.TimeSeparator, ':') << name;
    // The two-digit year shows that the locale was really read, since the default format has yyyy.
    EXPECT_EQ(fs.ShortDateFormat, "MM/dd/yy") << name;
    EXPECT_EQ(fs.LongTimeFormat, "hh:nn:ss") << name;
    EXPECT_EQ(fs.ShortTimeFormat, "hh:nn") << name;
    EXPECT_EQ(fs.LongMonthNames[0], "January") << name;
    EXPECT_EQ(fs.ShortMonthNames[11], "Dec") << name;
    EXPECT_EQ(fs.LongDayNames[0], "Sunday") << name;
    EXPECT_EQ(fs.ShortDayNames[6], "Sat") << name;
    EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50) << name;
  }
}

TEST(FormatSettingsFromLocale, UnknownNamesGiveTheDefaults) {
  const FormatSettings def;
  // The cast gives the null the same type as the string literals. With a plain nullptr the braced
  // list would have no common element type and would not compile.
  for (const char* name : {"xx_NO.WHERE", "de_DE.@@@", static_cast<const char*>(nullptr)}) {
    const FormatSettings fs = FormatSettingsFromLocale(name);
    EXPECT_EQ(fs.DecimalSeparator, def.DecimalSeparator);
    EXPECT_EQ(fs.ThousandSeparator, def.ThousandSeparator);
    EXPECT_EQ(fs.ListSeparator, def.ListSeparator);
    EXPECT_EQ(fs.DateSeparator, def.DateSeparator);
    EXPECT_EQ(fs.TimeSeparator, def.TimeSeparator);
    EXPECT_EQ(fs.ShortDateFormat, def.ShortDateFormat);
    EXPECT_EQ(fs.LongMonthNames, def.LongMonthNames);
  }
}

TEST(FormatSettingsFromLocale, LeavesTheProcessLocaleAlone) {
  // Copied into a string because later setlocale calls may overwrite the buffer it returns.
  // Passing nullptr only queries the locale.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  FormatSettingsFromLocale("");
  FormatSettingsFromLocale("C.UTF-8");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

TEST(FormatSettingsFromLocale, German) {
  // An unknown name yields the defaults without an error, so a missing locale would otherwise look
  // like a wrong translation. The probe tells the two apart.
  locale_t probe = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(probe, static_cast<locale_t>(nullptr)) << "de_DE.UTF-8 is not installed: tools/install-deps.sh generates it";
  freelocale(probe);
  const FormatSettings fs = FormatSettingsFromLocale("de_DE.UTF-8");
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  EXPECT_EQ(fs.ListSeparator, ';');
  EXPECT_EQ(fs.DateSeparator, '.');
  EXPECT_EQ(fs.TimeSeparator, ':');
  EXPECT_EQ(fs.ShortDateFormat, "dd.MM.yyyy");
  // The locale's text is UTF-8, but the settings hold one Windows-1252 byte per character: E4 is
  // the a-umlaut.
  EXPECT_EQ(fs.LongMonthNames[2], "M\xE4" "rz");
  EXPECT_EQ(fs.LongDayNames[0], "Sonntag");
  EXPECT_EQ(fs.ShortDayNames[1], "Mo");
  // Byte 80 is the euro sign in Windows-1252.
  EXPECT_EQ(fs.CurrencyString, "\x80");
  EXPECT_EQ(fs.CurrencyFormat, 3);  // "1 €"
  EXPECT_EQ(fs.NegCurrFormat, 8);   // "-1 €"
}

}  // namespace
}  // namespace rtl
