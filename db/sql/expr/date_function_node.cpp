// Date functions.
#include "db/sql/expr/date_function_node.h"

#include <cmath>

#include "db/sql/expr/date_formater.h"
#include "db/sql/expr/date_routines.h"
#include "db/sql/expr/operator_nodes.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

using namespace expr_op;

// The keyword of a date part (46 to 57).
const char* PartName(TExprOperator op) {
  // The order must follow the operator codes, because the code minus Year is the index: MonthName
  // is 53, so 53 - 46 = 7 gives "MONTHNAME". A code outside the range yields "unknown" instead of
  // reading past the table.
  static constexpr const char* kNames[] = {"YEAR",   "QUARTER",   "MONTH", "DAY",    "WEEKDAY", "DAYOFWEEK",
                                           "DAYNAME", "MONTHNAME", "HOUR",  "MINUTE", "SECOND",  "MSECOND"};
  return op >= Year && op <= MSecond ? kNames[op - Year] : "unknown";
}

}  // namespace

TUTblExprNodeDateFunction::TUTblExprNodeDateFunction(TExprOperator op, TExprNodePtr argument)
    : TUTblExprNode(op, std::move(argument)) {}

// Keeps the format twice: cut into tokens for evaluation, and as written, because Clone and
// GetSQLText need the original text.
TUTblExprNodeDateFunction::TUTblExprNodeDateFunction(TExprOperator op, TExprNodePtr argument,
                                                     const std::string& format)
    : TUTblExprNode(op, std::move(argument)), Formatter(std::make_unique<TDateFormater>(format)), Format(format) {}

// Defined here and not in the header, where TDateFormater is only declared: destroying the
// unique_ptr needs the complete type.
TUTblExprNodeDateFunction::~TUTblExprNodeDateFunction() = default;

// Copies the argument subtree. The formatter is held by unique_ptr, so the copy gets its own,
// built again from Format.
TExprNodePtr TUTblExprNodeDateFunction::Clone() const {
  TExprNodePtr argument = Children.empty() ? nullptr : Children[0]->Clone();
  if (Formatter) return std::make_unique<TUTblExprNodeDateFunction>(Operator, std::move(argument), Format);
  return std::make_unique<TUTblExprNodeDateFunction>(Operator, std::move(argument));
}

void TUTblExprNodeDateFunction::GetSQLText(TColumnSource* node, std::string& text) {
  switch (Operator) {
    case CurrentDateTime: text = "NOW"; return;
    case CurrentDate: text = "CURRENT_DATE"; return;
    case CurrentTime: text = "CURRENT_TIME"; return;
    case expr_op::ToDate:
    case expr_op::ToString: {
      std::string quoted = "'";
      // Doubles each quote so that the text can be parsed again: the format HH24'h' is written as
      // 'HH24''h'''.
      for (char c : Format) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      text = std::string(Operator == expr_op::ToDate ? "TODATE(" : "TOSTRING(") + ChildSQLText(*this, 0, node) +
             ", " + quoted + "')";
      return;
    }
    default: text = FunctionSQLText(*this, PartName(Operator), node); return;
  }
}

// The result is a reference to this node's own Value, which the next call overwrites. The three
// clock functions come first because they have no argument to evaluate.
const TTypedValue& TUTblExprNodeDateFunction::GetValue(TUlvoDataset* dataset) {
  switch (Operator) {
    // The clock is read at each evaluation, so two rows of one statement can get different times.
    case CurrentDateTime: SetDateTime(Value, rtl::Now()); return Value;
    case CurrentDate: SetDate(Value, rtl::Now()); return Value;
    case CurrentTime: SetTime(Value, rtl::Now()); return Value;
    default: break;
  }
  if (Children.empty() || Operator < expr_op::ToDate || Operator > MSecond) UnknownOperator();
  Assign(Children[0]->GetValue(dataset), Value);
  if (Operator == expr_op::ToDate) {
    ConvertValue(Value, ftString);
    SetDateTime(Value, Formatter->TextToDateTime(AsString(Value)));
    return Value;
  }
  // The null takes the function's own result type, for example ftWord for YEAR and ftString for
  // DAYNAME, not the type of the argument.
  if (Value.IsNull || Value.Data == nullptr) {
    SetNull(Value, GetResultType());
    return Value;
  }
  const rtl::TDateTime moment = AsDateTime(Value);
  if (Operator == expr_op::ToString) {
    SetString(Value, Formatter->DateTimeToText(moment));
    return Value;
  }
  // Relies on the code order: the calendar parts end at MonthName and the clock parts follow it.
  if (Operator <= MonthName) {
    const rtl::DateParts d = rtl::DecodeDate(moment);
    switch (Operator) {
      case Year: SetWord(Value, static_cast<std::uint16_t>(d.Year)); break;
      // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2, December 11 /
      // 3 + 1 = 4.
      case Quarter: SetWord(Value, static_cast<std::uint16_t>((d.Month - 1) / 3 + 1)); break;
      case Month: SetWord(Value, static_cast<std::uint16_t>(d.Month)); break;
      case Day: SetWord(Value, static_cast<std::uint16_t>(d.Day)); break;
      // WEEKDAY counts from Sunday and DAYOFWEEK from Monday, so a Sunday is 1 here and 7 in the
      // next case.
      case WeekDay: SetWord(Value, static_cast<std::uint16_t>(DateWeekdaySundayFirst(moment))); break;
      case DayOfWeek: SetWord(Value, static_cast<std::uint16_t>(DateWeekdayMondayFirst(moment))); break;
      case DayName:
        SetString(Value, EnglishDayNames[static_cast<std::size_t>(DateWeekdaySundayFirst(moment) - 1)]);
        break;
      default: SetString(Value, EnglishMonthNames[static_cast<std::size_t>(d.Month - 1)]); break;
    }
    return Value;
  }
  const rtl::TimeParts t = rtl::DecodeTime(moment);
  switch (Operator) {
    case Hour: SetWord(Value, static_cast<std::uint16_t>(t.Hour)); break;
    case Minute: SetWord(Value, static_cast<std::uint16_t>(t.Min)); break;
    case Second: SetWord(Value, static_cast<std::uint16_t>(t.Sec)); break;
    default: SetWord(Value, static_cast<std::uint16_t>(t.MSec)); break;
  }
  return Value;
}

// Must agree with the setters used in GetValue, which also takes the type of its nulls from here.
TFieldType TUTblExprNodeDateFunction::GetResultType() {
  switch (Operator) {
    case CurrentDateTime:
    case expr_op::ToDate: return ftDateTime;
    case CurrentDate: return ftDate;
    case CurrentTime: return ftTime;
    case expr_op::ToString:
    case DayName:
    case MonthName: return ftString;
    default:
      if (Operator >= Year && Operator <= MSecond) return ftWord;
      UnknownOperator();
  }
}

std::int32_t TUTblExprNodeDateFunction::GetResultSize() {
  if (Operator == expr_op::ToString) return Formatter ? Formatter->GetResultSize() : 0;
  // Nine characters hold the longest English names, "Wednesday" and "September".
  if (Operator == DayName || Operator == MonthName) return 9;
  return 0;
}

}  // namespace db
