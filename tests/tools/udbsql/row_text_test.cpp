// udbsql's result texts on a real table: every value kind's form, nulls,
// escapes, characters beyond Windows-1252, and independence from the
// format settings' decimal separator.
#include <gtest/gtest.h>

#include <string>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"
#include "row_text.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

class UdbsqlRowText : public DatasetTest {};

TEST_F(UdbsqlRowText, HeaderAndEveryValueKind) {
  CreateTable("Kinds", {Fld("Name", ftString, 20), Fld("Wide", ftWideString, 10), Fld("Small", ftSmallint),
                        Fld("Int", ftInteger), Fld("W", ftWord), Fld("Flag", ftBoolean), Fld("F", ftFloat),
                        Fld("Money", ftCurrency), Fld("D", ftDate), Fld("T", ftTime), Fld("DT", ftDateTime),
                        Fld("Raw", ftBytes, 3), Fld("B", ftBlob), Fld("M", ftMemo), Fld("G", ftGraphic),
                        Fld("Big", ftLargeint)});
  // The first row has ordinary values with characters that need escaping, the second only nulls,
  // the third zeros, negatives and early dates.
  AppendRows("Kinds",
             {{Str("a\tb\\c\nd\re\xE4"), Wide(u"\u03A9x"), I16(-5), I32(2147483647), U16(65535), Bool(true),
               F64(0.1), F64(2.5), Date(rtl::EncodeDate(2024, 2, 29)), Time(rtl::EncodeTime(13, 4, 5, 7)),
               DateTime(rtl::EncodeDateTime(1999, 12, 31, 23, 59, 59, 999)), Str(std::string("\0\xAB\x7F", 3)),
               Blob("\x01\xFF"), Blob("Zeile\r\n\xFC"), Blob("\x89P"), I64(-9000000000)},
              {Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(), Null(),
               Null(), Null(), Null(), Null()},
              {Str("x"), Null(), I16(0), I32(-1), U16(0), Bool(false), F64(-1.5e20), F64(0), Date(rtl::EncodeDate(1, 1, 1)),
               Time(0), DateTime(rtl::EncodeDate(1850, 6, 1)), Null(), Blob(""), Null(), Null(), I64(0)}});
  // Set to a comma on purpose: 0.1 and 2.5 must still come out with a point.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';  // the output never follows it
  TUlvoTable& table = Open<TUlvoTable>("Kinds");

  EXPECT_EQ(udbsql::HeaderLine(table),
            "Name:STRING(20)\tWide:WIDESTRING(10)\tSmall:SMALLINT\tInt:INTEGER\tW:WORD\tFlag:LOGICAL\tF:FLOAT\t"
            "Money:CURRENCY\tD:DATE\tT:TIME\tDT:DATETIME\tRaw:BYTES(3)\tB:BLOB\tM:MEMO\tG:GRAPHIC\tBig:LARGEINT");
  table.First();
  // Tabs separate the fields and a line end closes the row, so both are escaped inside values, as
  // is the backslash itself. Omega survives because wide strings go straight to UTF-8. Bytes,
  // blobs and graphics are written in hex, memos as text.
  EXPECT_EQ(udbsql::RowLine(table),
            "a\\tb\\\\c\\nd\\re\xC3\xA4\t\xCE\xA9x\t-5\t2147483647\t65535\tTrue\t0.1\t2.5\t2024-02-29\t13:04:05.007\t"
            "1999-12-31 23:59:59.999\t0x00ab7f\t0x01ff\tZeile\\r\\n\xC3\xBC\t0x8950\t-9000000000");
  table.Next();
  // Sixteen nulls, one for each column, whatever its type.
  EXPECT_EQ(udbsql::RowLine(table), "NULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL\tNULL");
  table.Next();
  // The empty blob of this row reads as NULL, the same as a missing one. Years are padded to four
  // digits, and times show their milliseconds even when zero.
  EXPECT_EQ(udbsql::RowLine(table),
            "x\tNULL\t0\t-1\t0\tFalse\t-1.5E20\t0\t0001-01-01\t00:00:00.000\t1850-06-01 00:00:00.000\tNULL\tNULL\tNULL\t"
            "NULL\t0");
}

}  // namespace
}  // namespace db::testing
