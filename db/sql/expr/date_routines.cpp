// The date routines, on the run-time library's calendar.
#include "db/sql/expr/date_routines.h"

#include "rtl/date_utils.h"

namespace db {

int DateYear(rtl::TDateTime value) { return rtl::YearOf(value); }
rtl::TDateTime DateYearStart(rtl::TDateTime value) { return rtl::StartOfTheYear(value); }
int DateDayOfYear(rtl::TDateTime value) { return rtl::DayOfTheYear(value); }
int DateMonth(rtl::TDateTime value) { return rtl::MonthOf(value); }
// The two library names are easily confused: DayOfTheWeek counts from Monday, DayOfWeek from
// Sunday. Exchanging them would turn a Sunday from 7 into 1 and shift the DAYNAME lookup.
int DateWeekdayMondayFirst(rtl::TDateTime value) { return rtl::DayOfTheWeek(value); }
int DateWeekdaySundayFirst(rtl::TDateTime value) { return rtl::DayOfWeek(value); }
int DateHour(rtl::TDateTime value) { return rtl::HourOf(value); }

}  // namespace db
