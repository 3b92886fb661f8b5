// Fuzz target: every text-to-number and text-to-date reader, the format-text
// interpreters and the Windows-1252 <-> UTF-8/UTF-16 round trip get arbitrary
// bytes. Conversion errors (rtl::Exception) are expected; anything else, a
// crash, a sanitizer report or a broken round trip is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "kxlib/str/KXLIB_STR.h"
#include "kxlib/base/kx_state.h"
#include "rtl/date_format.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace {

// Only rtl::Exception is swallowed here. Any other exception type leaves the target uncaught and
// ends the run, which the fuzzer reports.
template <class F>
void Expect(F&& f) {
  try {
    f();
  } catch (const rtl::Exception&) {
  }
}

// Bit 1 counts only together with bit 0, and bit 2 is applied last so it overrides the German date
// format. Selector 5, for example, gives a decimal comma and "." as date separator but the short
// date format yyyy-MM-dd.
rtl::FormatSettings SettingsFrom(std::uint8_t selector) {
  rtl::FormatSettings fs;
  if (selector & 1) {  // German-style
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = (selector & 2) ? '.' : '\0';
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.ListSeparator = ';';
  }
  if (selector & 4) fs.ShortDateFormat = "yyyy-MM-dd";
  return fs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const rtl::FormatSettings fs = SettingsFrom(data[0]);
  rtl::State().Settings = fs;
  // A fixed clock, at noon since the fraction is .5, keeps results that depend on the current time
  // the same when an input is replayed.
  rtl::State().Clock = [] { return 45356.5; };
  // Must follow the assignment to Settings, because the reset copies the CSV separator from the
  // rtl's global format settings.
  kx::ResetState();
  // Built with an explicit length, so NUL bytes in the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  // Round trips that must hold for every byte string.
  if (rtl::utf8ToCp1252(rtl::cp1252ToUtf8(text)) != text) std::abort();
  if (rtl::utf16ToCp1252(rtl::cp1252ToUtf16(text)) != text) std::abort();
  // A mismatch throws nothing by itself, so abort turns it into a crash the fuzzer can see.
  if (kx::decrypt(kx::encrypt(text)) != text) std::abort();
  (void)rtl::utf8ToCp1252(text);

  // rtl readers.
  double d = 0;
  std::int32_t i32 = 0;
  std::int64_t i64 = 0;
  rtl::TDateTime dt = 0;
  (void)rtl::TryStrToFloat(text, d, fs);
  (void)rtl::TryStrToInt(text, i32);
  (void)rtl::TryStrToInt64(text, i64);
  (void)rtl::TryStrToDate(text, dt, fs);
  (void)rtl::TryStrToTime(text, dt, fs);
  (void)rtl::TryStrToDateTime(text, dt, fs);
  // Unlike the Try forms above, these report bad text by throwing, hence the wrapper.
  Expect([&] { (void)rtl::StrToFloat(text, fs); });
  Expect([&] { (void)rtl::StrToInt64(text); });

  // Format texts.
  static constexpr double kValues[] = {0.0, -0.0, 1.5, -2.675, 1e20, -1e-7, 123456789.0125,
                                       1e300, NAN, INFINITY};
  for (double v : kValues) {
    Expect([&] { (void)rtl::FormatFloat(text, v, fs); });
  }
  // By the TDateTime convention the fraction is a time of day even for negative values, so -1.25
  // means 06:00 on day -1.
  static constexpr double kDates[] = {45356.5891, 0.0, -1.25, 2958465.5, -693593.0};
  for (double v : kDates) {
    Expect([&] { (void)rtl::FormatDateTime(text, v, fs); });
  }

  // Library readers.
  (void)kx::ZahlAus(text);
  // Calls in this block without Expect must not throw at all; even an rtl::Exception from them
  // counts as a finding.
  Expect([&] { (void)kx::Str2float(text); });
  (void)kx::strtodouble(text);
  (void)kx::isnumeric(text);
  (void)kx::Istnum(text);
  (void)kx::hextoint(text);
  (void)kx::hextosmallint(text);
  (void)kx::HextoStr(text);
  (void)kx::flf(text);
  (void)kx::istrue(text);
  (void)kx::strtodate(text);
  (void)kx::strtotime(text);
  (void)kx::str2datetime(text);
  (void)kx::KommaStr2List(text);
  (void)kx::KsubInt(text, 2);
  (void)kx::GetCSVIntField(text, 1);
  Expect([&] { (void)kx::GetCSVFloatField(text, 1); });

  // Writers with numbers decoded from the input.
  if (text.size() >= 8) {
    double v;
    // Copying the bytes allows any bit pattern, NaN and infinities included, without an unaligned
    // read.
    std::memcpy(&v, text.data(), sizeof v);
    // The signed cast gives n the range -128 to 127, so a last byte of 0xFF passes -1 as a digit
    // count or bit number.
    const int n = static_cast<std::int8_t>(text.back());
    (void)kx::Real2strNK(v, n);
    (void)kx::DOUBLEtostring(v, n, n);
    (void)kx::DOUBLEtostring(v, 0, n);
    (void)kx::Get_Bit_aus_Word(v, n);
    Expect([&] { (void)rtl::FloatToStr(v, fs); });
  }
  return 0;
}
