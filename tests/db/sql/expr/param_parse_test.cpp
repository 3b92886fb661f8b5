// Parameters in parsed expressions: a value becomes a constant of its own
// type, never a column, a name or a keyword; dates compare as dates against
// a Date column; a parameter in a name's place gets that place's error.
#include <gtest/gtest.h>

#include <string>

#include "dataset/params.h"
#include "db/sql/support/expr_eval.h"
#include "db/sql/support/parameters_fixture.h"
#include "rtl/datetime.h"
#include "rtl/variant.h"

namespace db::testing {
namespace {

TEST_F(Parameters, AnUntypedNameReadsNoColumn) {
  Add("p", ds::ftUnknown, rtl::Variant(std::string("s")));
  EXPECT_EQ(Parsed("s = :p", true), "1(s,'s') = Boolean false");
  EXPECT_EQ(Parsed(":p", false), "'s' = String s");
}

// d is 2024-09-01; 31.12.2023 sorts after it as text but before it as a date.
TEST_F(Parameters, DatesCompareAsDates) {
  Add("p", ds::ftDate, rtl::Variant::FromDateTime(rtl::EncodeDate(2023, 12, 31)));
  Add("q", ds::ftDate, rtl::Variant::FromDateTime(rtl::EncodeDate(2024, 12, 31)));
  rtl::GlobalFormatSettings().ShortDateFormat = "dd.mm.yyyy";
  rtl::GlobalFormatSettings().DateSeparator = '.';
  EXPECT_EQ(ValueOf("d < :p", true), "Boolean false");
  EXPECT_EQ(ValueOf("d > :p", true), "Boolean true");
  EXPECT_EQ(ValueOf("d BETWEEN :p AND :q", true), "Boolean true");
}

TEST_F(Parameters, NumbersKeepTheirValue) {
  Add("p", ds::ftLargeint, rtl::Variant(std::int64_t{1} << 40));
  Add("q", ds::ftFloat, rtl::Variant(0.1 + 0.2));
  EXPECT_EQ(Parsed(":p + 1", false), "21(1099511627776,1) = LargeInt 1099511627777");
  EXPECT_EQ(ValueOf(":q = 0.1 + 0.2", true), "Boolean true");
}

TEST_F(Parameters, AParameterInANamesPlaceGetsThatPlacesError) {
  Add("p", ds::ftString, rtl::Variant(std::string("s")));
  EXPECT_EQ(Parsed("T.:p = 1", true), "#1041 Boolean expression expected, but 'T' found at line 1, column 1");
  EXPECT_EQ(Parsed("LASTAUTOINC(:p)", false), "#2152 Table name expected, but 's' found at line 1, column 13");
  EXPECT_EQ(Parsed("LASTAUTOINC(MEMORY :p)", false),
            "#2152 Table name expected, but 's' found at line 1, column 20");
  EXPECT_EQ(Parsed("CAST(i AS :p)", false), "#2115 Cannot convert an expression to specified type: 'unknown'");
  EXPECT_EQ(Parsed("UPPER(:p)", false), "27('s') = String S");
  EXPECT_EQ(Parsed("i = 7 :p", true), "1(i,7) = Boolean true");
}

TEST_F(Parameters, AFormatMayBeAParameter) {
  Add("p", ds::ftString, rtl::Variant(std::string("YYYY")));
  EXPECT_EQ(Parsed("TOSTRING(d, :p)", false), "45(d) = String 2024");
}

}  // namespace
}  // namespace db::testing
