// Engine error texts: table look-up, argument filling, component prefix and
// the five-digit code suffix.
#include "db/storage/values/tbl_exception.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using db::UTblException;

// The list argument decides whether a text gets filled: code 7 built without a list keeps its
// '%s', while a list is matched against the placeholders. The suffix pads the decimal text with
// zeros on the left to five characters, so -1 becomes 000-1, and 123456 keeps its six digits.
TEST(TblException, TextsOfCodesComponentsAndArguments) {
  struct Case {
    const char* name;
    // A factory rather than a finished exception, so each one is built inside the loop, where the
    // trace already names its case.
    std::function<UTblException()> make;
    std::int32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"code 0", [] { return UTblException(0, ""); }, 0, "Unknown error - Native error: 00000"},
      {"missing code", [] { return UTblException(3000, ""); }, 3000, "Unknown error - Native error: 03000"},
      {"no prefix for empty name", [] { return UTblException(25, ""); }, 25,
       "Invalid type cast. - Native error: 00025"},
      {"code 7 filled", [] { return UTblException(7, "", {std::string("Orders")}); }, 7,
       "Table is not opened, table name = 'Orders'. - Native error: 00007"},
      {"code 7 without arguments keeps the placeholder", [] { return UTblException(7, ""); }, 7,
       "Table is not opened, table name = '%s'. - Native error: 00007"},
      {"2093 for a component",
       [] {
         // Arguments fill the placeholders from left to right, and the component name is put in
         // front with a colon and a blank.
         return UTblException(2093, "Orders", {std::string("Boolean"), std::string("Currency")});
       },
       2093, "Orders: Can't convert data type from 'Boolean' to 'Currency' - Native error: 02093"},
      {"texts and integers",
       [] {
         return UTblException(1090, "Q1", {std::string("FROM"), std::int64_t{3}, std::int64_t{14}});
       },
       1090, "Q1: Expression expected, but 'FROM' found at line 3, column 14 - Native error: 01090"},
      {"range inside a row",
       [] {
         return UTblException(84, "", {std::string("ABS"), std::int64_t{1}, std::int64_t{2}});
       },
       84, "Argument expected for function 'ABS' at line 1, column 2 - Native error: 00084"},
      {"trailing blank kept", [] { return UTblException(2158, "", {std::int64_t{5}}); }, 2158,
       "AutoInc uniqueness violation. Update or insert of duplicate AutoInc value (5) failed  - Native error: 02158"},
      {"quotes inside the message",
       [] {
         return UTblException(1058, "", {std::string("x"), std::int64_t{1}, std::int64_t{2}});
       },
       1058,
       "Quoted password expected (for PASSWORD \"passwordData\"), but 'x' found at line 1, column 2 - Native error: 01058"},
      {"negative code", [] { return UTblException(-1, ""); }, -1, "Unknown error - Native error: 000-1"},
      {"six digits", [] { return UTblException(123456, ""); }, 123456,
       "Unknown error - Native error: 123456"},
      {"% in the component name", [] { return UTblException(25, "50%s", {}); }, 25,
       "50%s: Invalid type cast. - Native error: 00025"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UTblException e = c.make();
    EXPECT_EQ(e.NativeError(), c.code);
    EXPECT_EQ(e.Message(), c.text);
  }
}

// EngineErrorMessage returns the bare table text, with no code suffix and its placeholders
// unfilled.
TEST(TblException, BlankSqlCommandGroup) {
  for (const std::int32_t code : {1001, 1002, 1004, 2030, 2037, 2039, 2051, 2070, 2082}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(db::EngineErrorMessage(code), "Blank SQL command");
  }
  // 1003 lies between codes of the blank group but has a text of its own, so the group can't be
  // tested as a range.
  EXPECT_EQ(db::EngineErrorMessage(1003), "SQL token expected, but '%s' found at line %d, column %d");
}

// An explicit empty list counts as arguments: code 7 then lacks its table name and raises, whereas
// leaving the list out does not. The error comes from the constructor, so no UTblException exists
// afterwards.
TEST(TblException, ArgumentsThatDoNotFitRaiseConvertError) {
  EXPECT_THROW(UTblException(7, "", {}), rtl::EConvertError);  // too few
  EXPECT_THROW(UTblException(1, "", {std::int64_t{1}}), rtl::EConvertError);
  EXPECT_THROW(UTblException(7, "", {std::int64_t{7}}), rtl::EConvertError);  // wrong kind
  EXPECT_THROW(UTblException(1, "", {std::string("1"), std::string("2")}), rtl::EConvertError);
}

TEST(TblException, IsAnRtlExceptionWithItsCode) {
  try {
    throw UTblException(28, "T");
  } catch (const rtl::Exception& e) {
    // Catching by base reference keeps the thrown object whole, so the cast can still reach the
    // code.
    const auto* tbl = dynamic_cast<const UTblException*>(&e);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(tbl, nullptr);
    EXPECT_EQ(tbl->NativeError(), 28);
  }
}

}  // namespace
