// String functions and ISNULL.
#include "db/sql/expr/function_nodes.h"

#include <algorithm>

#include "db/sql/expr/operator_nodes.h"
#include "db/storage/values/collation.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

using namespace expr_op;

// Never returns, which is why callers such as TextLength can end a branch with it and supply no
// value. The code says which operand was refused; the function's name is the only argument of the
// message.
[[noreturn]] void NotString(std::int32_t code, const char* function) {
  throw UTblException(code, "", {std::string(function)});
}

// The 32-bit integer of a SUBSTRING position or length (2107 otherwise).
std::int32_t SubstringNumber(const TTypedValue& v) {
  // Only ftInteger and ftAutoInc pass; the other integer types are refused too. A null position or
  // length raises 2107 as well, so SUBSTRING does not answer null for it.
  if (v.IsNull || (v.FieldType != ftInteger && v.FieldType != ftAutoInc)) throw UTblException(2107, "");
  return AsInteger(v);
}

// LENGTH's measure: bytes of a String or Memo, characters of a WideString.
std::int32_t TextLength(const TTypedValue& v) {
  switch (v.FieldType) {
    case ftString:
    case ftMemo: return static_cast<std::int32_t>(AsString(v).size());
    case ftWideString: return static_cast<std::int32_t>(AsWideString(v).size());
    default: NotString(2121, "LENGTH");
  }
}

// The characters [start, start + count) of `text`, start counted from 1
// (below 1 counts as 1); fewer when the text ends first.
template <class Text>
Text Piece(const Text& text, std::int32_t start, std::int64_t count) {
  // Counting in 64 bits keeps the sums below from overflowing. With "ABCDE", start 4 and count 10,
  // `from` is 3 and min(10, 5 - 3) leaves 2 characters, "DE". A start below 1 does not shorten the
  // count: start -2 with count 3 gives "ABC".
  const std::int64_t from = std::max<std::int64_t>(start, 1) - 1;
  const auto size = static_cast<std::int64_t>(text.size());
  // Both tests must come before substr, which throws when the position lies past the end and would
  // read a negative count as a huge one.
  if (from >= size || count <= 0) return {};
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(std::min(count, size - from)));
}

// 1-based position of `sought` in `text`; 0 when absent or `sought` is empty.
template <class Text>
std::int32_t Position(const Text& sought, const Text& text) {
  // find would report an empty text at index 0, which would become position 1.
  if (sought.empty()) return 0;
  const std::size_t at = text.find(sought);
  return at == Text::npos ? 0 : static_cast<std::int32_t>(at + 1);
}

}  // namespace

// --- string functions -----------------------------------------------------

TExprNodePtr TUTblExprNodeStringFunction::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeStringFunction>(Operator);
  CloneInto(*copy);
  return copy;
}

void TUTblExprNodeStringFunction::GetSQLText(TColumnSource* node, std::string& text) {
  switch (Operator) {
    case Concat:
      text.clear();
      for (std::size_t i = 0; i < Children.size(); ++i) text += (i > 0 ? " || " : "") + ChildSQLText(*this, i, node);
      return;
    case Length: text = FunctionSQLText(*this, "LENGTH", node); return;
    // Child 0 is the text sought and child 1 the text searched, the same order GetValue relies on.
    case Pos: text = "POS(" + ChildSQLText(*this, 0, node) + " IN " + ChildSQLText(*this, 1, node) + ")"; return;
    case Substring:
      text = "SUBSTRING(" + ChildSQLText(*this, 0, node) + " FROM " + ChildSQLText(*this, 1, node);
      if (Children.size() > 2) text += " FOR " + ChildSQLText(*this, 2, node);
      text += ")";
      return;
    default: text = FunctionSQLText(*this, OperatorName(Operator), node); return;
  }
}

// The result is built in this node's own Value, mostly by copying the first operand and changing
// the copy, so an operand's value is not altered. The reference returned is overwritten by the
// next call.
const TTypedValue& TUTblExprNodeStringFunction::GetValue(TUlvoDataset* dataset) {
  const auto child = [&](std::size_t i) -> const TTypedValue& {
    // The number of operands is checked here, on use, so a tree with too few ends in
    // UnknownOperator and does not index past Children.
    if (i >= Children.size()) UnknownOperator();
    return Children[i]->GetValue(dataset);
  };
  switch (Operator) {
    case Concat:
      Assign(child(0), Value);
      // A null further operand leaves the text as it is.
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const TTypedValue& part = child(i);
        if (!part.IsNull) AddValues(Value, part, false);
      }
      return Value;
    case Upper:
    case Lower:
    case Trim:
    case LTrim:
    case RTrim: {
      static constexpr const char* kNames[] = {"UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM"};
      // Relies on Upper, Lower, Trim, LTrim and RTrim having consecutive numbers in the order of
      // kNames. For Trim, k is 2, which gives "TRIM" and error 2100.
      const int k = Operator - Upper;
      Assign(child(0), Value);
      if (Value.FieldType != ftString) {
        try {
          // A failed conversion is reported under the function's own code and name. Exceptions
          // other than UTblException pass through unchanged.
          ConvertValue(Value, ftString);
        } catch (const UTblException&) {
          NotString(2098 + k, kNames[k]);
        }
      }
      // Covers a conversion that returns without raising but leaves another type.
      if (Value.FieldType != ftString) NotString(2098 + k, kNames[k]);
      const std::string text = AsString(Value);
      switch (Operator) {
        case Upper: SetString(Value, CollationUpperCase(text)); break;
        case Lower: SetString(Value, CollationLowerCase(text)); break;
        case Trim: SetString(Value, rtl::Trim(text)); break;
        case LTrim: SetString(Value, rtl::TrimLeft(text)); break;
        default: SetString(Value, rtl::TrimRight(text)); break;
      }
      return Value;
    }
    case Length: {
      Assign(child(0), Value);
      // The length is worked out before SetInteger runs, which replaces the text in Value by the
      // number.
      SetInteger(Value, TextLength(Value));
      return Value;
    }
    case Pos: {
      // The searched text decides the encoding: a sought text of the other kind is converted to
      // it, so the position counts units of the searched text. Seeking 'C' in 'ABC' finds index 2
      // and gives 3. Code 2124 stands for an unsuitable searched text, 2122 and 2123 for an
      // unsuitable sought one.
      Assign(child(1), Value);
      TTypedValue sought;
      Assign(child(0), sought);
      std::int32_t at = 0;
      if (Value.FieldType == ftString) {
        if (sought.FieldType == ftString)
          at = Position(AsString(sought), AsString(Value));
        else if (sought.FieldType == ftWideString)
          at = Position(rtl::utf16ToCp1252(AsWideString(sought)), AsString(Value));
        else
          NotString(2122, "POS");
      } else if (Value.FieldType == ftWideString) {
        if (sought.FieldType == ftWideString)
          at = Position(AsWideString(sought), AsWideString(Value));
        else if (sought.FieldType == ftString)
          at = Position(rtl::cp1252ToUtf16(AsString(sought)), AsWideString(Value));
        else
          NotString(2123, "POS");
      } else {
        NotString(2124, "POS");
      }
      SetInteger(Value, at);
      return Value;
    }
    case Substring: {
      const std::int32_t start = SubstringNumber(child(1));
      Assign(child(0), Value);
      // Without FOR the whole length serves as the count and Piece cuts it at the end. 'ABCDE'
      // FROM 3 asks for 5 characters from index 2 and gets the remaining 3, 'CDE'.
      const std::int64_t count = Children.size() > 2 ? SubstringNumber(child(2)) : TextLength(Value);
      if (Value.FieldType == ftString)
        SetString(Value, Piece(AsString(Value), start, count));
      else if (Value.FieldType == ftWideString)
        SetWideString(Value, Piece(AsWideString(Value), start, count));
      else
        NotString(2125, "SUBSTRING");
      return Value;
    }
    default: UnknownOperator();
  }
}

TFieldType TUTblExprNodeStringFunction::GetResultType() {
  if (Operator == Length || Operator == Pos) return ftInteger;
  return CommonChildType();
}

std::int32_t TUTblExprNodeStringFunction::GetResultSize() {
  if (Operator == Length || Operator == Pos) return 0;
  if (Operator == Concat) {
    const TFieldType type = GetResultType();
    return type == ftString || type == ftBytes || type == ftWideString ? SummedChildSize(type, true) : 0;
  }
  // Trimming and cutting never lengthen a text, so the first operand's size is enough for the
  // result.
  return Children.empty() ? 0 : Children[0]->GetResultSize();
}

void TUTblExprNodeStringFunction::DumpTree(std::int32_t level, std::string& text) {
  DumpLine(level, "(" + OperatorName(Operator) + ")   <string function>", text);
  DumpChildren(level, text);
}

// --- ISNULL ------------------------------------------------------------------

TExprNodePtr TUTblExprNodeIsNullFunction::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeIsNullFunction>(Operator);
  CloneInto(*copy);
  return copy;
}

void TUTblExprNodeIsNullFunction::GetSQLText(TColumnSource* node, std::string& text) {
  text = FunctionSQLText(*this, "ISNULL", node);
}

const TTypedValue& TUTblExprNodeIsNullFunction::GetValue(TUlvoDataset* dataset) {
  if (Children.empty()) UnknownOperator();
  if (Children.size() == 1) {
    SetBoolean(Value, Children[0]->GetValue(dataset).IsNull);
    return Value;
  }
  Assign(Children[0]->GetValue(dataset), Value);
  // The second operand is neither evaluated nor checked while the first has a value, so a type
  // mismatch shows only on a row where the first is null.
  if (!Value.IsNull) return Value;
  // The types are kept in the node and looked up again only while they are ftUnknown, which is
  // what a column reference answers until it is bound.
  if (FirstType == ftUnknown) FirstType = Children[0]->GetResultType();
  if (SecondType == ftUnknown) SecondType = Children[1]->GetResultType();
  // The types must be identical; two different integer types raise 68 as well.
  if (FirstType != SecondType)
    throw UTblException(68, "", {std::string("ISNULL"), static_cast<std::int64_t>(FirstType),
                                 static_cast<std::int64_t>(SecondType)});
  Assign(Children[1]->GetValue(dataset), Value);
  return Value;
}

TFieldType TUTblExprNodeIsNullFunction::GetResultType() {
  if (Children.size() == 1) return ftBoolean;
  if (Children.size() == 2) return CommonChildType();
  return ftUnknown;
}

std::int32_t TUTblExprNodeIsNullFunction::GetResultSize() {
  if (Children.size() != 2) return 0;
  // Either operand can become the result, so the larger size counts: 10 and 25 give 25.
  return std::max(Children[0]->GetResultSize(), Children[1]->GetResultSize());
}

}  // namespace db
