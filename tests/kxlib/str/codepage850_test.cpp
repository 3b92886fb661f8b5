// Tests of the code page 850 <-> Windows-1252 tables: every byte is checked
// against ICU's converters, so a typo in a table entry cannot hide.
#include "kxlib/str/codepage850.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <memory>
#include <optional>

namespace {

// Compares the conversions between code page 850 and Windows-1252 with results derived from ICU.
// The fixture opens one converter per code page; an expected value for the high half goes from the
// byte to Unicode and on to the other code page, with '?' standing for a character the target
// lacks. The low half is compared with plain identity instead. The converters are reused from byte
// to byte, so the helpers reset them before each conversion.
struct CloseConverter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

// A converter that reports unmapped characters instead of substituting.
Converter Open(const char* name) {
  UErrorCode err = U_ZERO_ERROR;
  Converter c(ucnv_open(name, &err));
  EXPECT_TRUE(U_SUCCESS(err)) << name;
  // Both calls share err with ucnv_open. ICU functions return at once when err already holds a
  // failure, so the single check after them covers both.
  ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  EXPECT_TRUE(U_SUCCESS(err)) << name;
  return c;
}

std::optional<UChar> ToUnicode(UConverter* c, unsigned char b) {
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  UChar u[4];
  const char src = static_cast<char>(b);
  const int32_t n = ucnv_toUChars(c, u, 4, &src, 1, &err);
  if (U_FAILURE(err) || n != 1 || u[0] == 0xFFFD) return std::nullopt;
  return u[0];
}

std::optional<unsigned char> FromUnicode(UConverter* c, UChar u) {
  ucnv_reset(c);
  UErrorCode err = U_ZERO_ERROR;
  char dst[4];
  const int32_t n = ucnv_fromUChars(c, dst, 4, &u, 1, &err);
  if (U_FAILURE(err) || n != 1) return std::nullopt;
  return static_cast<unsigned char>(dst[0]);
}

// The five bytes Windows-1252 leaves unassigned stand for the C1 control
// characters of the same number.
bool IsUnassigned1252(unsigned i) {
  return i == 0x81 || i == 0x8D || i == 0x8F || i == 0x90 || i == 0x9D;
}

class Codepage850 : public ::testing::Test {
 protected:
  std::optional<unsigned char> In1252(UChar u) {
    // U+0081 gives byte 0x81 here without asking ICU; Of1252 makes the same exception in the other
    // direction, so the two stay consistent.
    if (IsUnassigned1252(u)) return static_cast<unsigned char>(u);
    return FromUnicode(cp1252_.get(), u);
  }
  UChar Of1252(unsigned char b) {
    if (IsUnassigned1252(b)) return b;
    const auto u = ToUnicode(cp1252_.get(), b);
    EXPECT_TRUE(u.has_value()) << int{b};
    return u.value_or(0xFFFD);
  }

  Converter cp850_ = Open("ibm-850");
  Converter cp1252_ = Open("windows-1252");
};

TEST_F(Codepage850, LowHalfMapsToItself) {
  for (unsigned i = 0; i < 128; ++i) {
    const char c = static_cast<char>(i);
    EXPECT_EQ(kx::Cp850ToCp1252(c), c) << i;
    EXPECT_EQ(kx::Cp1252ToCp850(c), c) << i;
  }
}

TEST_F(Codepage850, HighHalfAgreesWithIcu) {
  for (unsigned i = 128; i < 256; ++i) {
    const auto b = static_cast<unsigned char>(i);
    const auto u850 = ToUnicode(cp850_.get(), b);
    ASSERT_TRUE(u850.has_value()) << i;
    // A character missing from Windows-1252 must become '?': 850 byte 0xC4 is the line-drawing
    // character U+2500, so In1252 returns nothing and value_or supplies the '?'.
    const unsigned char want1252 = In1252(*u850).value_or('?');
    EXPECT_EQ(static_cast<unsigned char>(kx::Cp850ToCp1252(static_cast<char>(b))), want1252)
        << "850 byte " << i;

    const unsigned char want850 = FromUnicode(cp850_.get(), Of1252(b)).value_or('?');
    EXPECT_EQ(static_cast<unsigned char>(kx::Cp1252ToCp850(static_cast<char>(b))), want850)
        << "1252 byte " << i;
  }
}

}  // namespace
