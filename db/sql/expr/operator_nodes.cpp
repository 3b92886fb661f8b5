// Arithmetic, comparison, Boolean and CAST nodes.
#include "db/sql/expr/operator_nodes.h"

#include <optional>

#include "db/sql/expr/column_source.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/values/collation.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

namespace {

using namespace expr_op;

// The integer a non-null integer value holds.
std::optional<std::int64_t> IntegerValue(const TTypedValue& v) {
  // Nulls and other types give nullopt, so a caller can compare the result with a number directly
  // and simply get false for them. Widening a copy to 64 bits lets one path serve the integer
  // types.
  if (v.IsNull || !IsIntegerType(v.FieldType)) return std::nullopt;
  TTypedValue copy;
  Assign(v, copy);
  ConvertValue(copy, ftLargeint);
  return AsLargeInt(copy);
}

// A truth value: nullopt for null; other types converted to Boolean.
std::optional<bool> Truth(const TTypedValue& v) {
  // Null is tested before the type, so a null of any type counts as unknown and is not converted.
  if (v.IsNull) return std::nullopt;
  if (v.FieldType == ftBoolean) return AsBoolean(v);
  TTypedValue copy;
  Assign(v, copy);
  ConvertValue(copy, ftBoolean);
  return AsBoolean(copy);
}

void SetTruth(TTypedValue& value, std::optional<bool> truth) {
  if (truth)
    SetBoolean(value, *truth);
  else
    SetNull(value, ftBoolean);
}

// CompareValues of copies of both operands (the operands keep their types).
int CompareCopies(const TTypedValue& a, const TTypedValue& b) {
  TTypedValue x;
  TTypedValue y;
  Assign(a, x);
  Assign(b, y);
  // Callers read the result as 0 for equal, 1 for `a` greater, 2 for `a` less, and 3 or more for
  // no answer, as with a null.
  return CompareValues(x, y, false, false);
}

std::string InfixText(TUTblExprNode& node, const std::string& op, TColumnSource* source) {
  return ChildSQLText(node, 0, source) + " " + op + " " + ChildSQLText(node, 1, source);
}

}  // namespace

std::string ChildSQLText(TUTblExprNode& node, std::size_t i, TColumnSource* source) {
  std::string text;
  // A missing operand gives empty text and no error, unlike GetValue, which refuses the node.
  if (i < node.Children.size()) node.Children[i]->GetSQLText(source, text);
  return text;
}

std::string FunctionSQLText(TUTblExprNode& node, const std::string& name, TColumnSource* source) {
  std::string text = name + "(";
  for (std::size_t i = 0; i < node.Children.size(); ++i) text += (i > 0 ? ", " : "") + ChildSQLText(node, i, source);
  return text + ")";
}

// --- arithmetic ------------------------------------------------------------

TExprNodePtr TUTblExprNodeArithmetic::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeArithmetic>(Operator);
  CloneInto(*copy);
  return copy;
}

void TUTblExprNodeArithmetic::GetSQLText(TColumnSource* node, std::string& text) {
  switch (Operator) {
    case Add:
      text = ChildSQLText(*this, 0, node);
      for (std::size_t i = 1; i < Children.size(); ++i) {
        TUTblExprNode& c = *Children[i];
        // A subtraction is held as an Add with a Negate operand, so Add(a, Negate(b)) is written
        // as "a - b" and not "a + -b". The class is checked along with the operator because
        // Children can hold nodes of other classes.
        if (c.Operator == Negate && dynamic_cast<TUTblExprNodeArithmetic*>(&c) != nullptr)
          text += " - " + ChildSQLText(c, 0, node);
        else
          text += " + " + ChildSQLText(*this, i, node);
      }
      return;
    case Negate: text = "-" + ChildSQLText(*this, 0, node); return;
    case BitNot: text = "~" + ChildSQLText(*this, 0, node); return;
    case Multiply:
    case Divide: text = InfixText(*this, OperatorName(Operator), node); return;
    case BitAnd: text = InfixText(*this, "&", node); return;
    case BitOr: text = InfixText(*this, "|", node); return;
    case Shl:
    case Shr:
    case Xor: text = InfixText(*this, OperatorName(Operator), node); return;
    case Random:
      // Without an operand the word stands alone, with no parentheses; with one it falls through
      // to the ordinary function form.
      if (Children.empty()) {
        text = "RANDOM";
        return;
      }
      [[fallthrough]];
    default: text = FunctionSQLText(*this, OperatorName(Operator), node); return;
  }
}

const TTypedValue& TUTblExprNodeArithmetic::GetValue(TUlvoDataset* dataset) {
  // Handled first because it is the one operator here that can be evaluated without operands; the
  // code below reads Children[0] at once.
  if (Operator == Random && Children.empty()) {
    RandomValue(Value, false);
    return Value;
  }
  if (Children.empty()) UnknownOperator();
  // Value starts as a copy of the first operand and the operation then changes it in place. The
  // child's own value stays as it was.
  Assign(Children[0]->GetValue(dataset), Value);
  // Evaluates the second operand only when an operator asks for it, so unary operators never touch
  // it and a missing one ends in UnknownOperator.
  const auto second = [&]() -> const TTypedValue& {
    if (Children.size() < 2) UnknownOperator();
    return Children[1]->GetValue(dataset);
  };
  switch (Operator) {
    case Add:
      // A null further operand leaves the sum as it is.
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const TTypedValue& term = Children[i]->GetValue(dataset);
        // So 5 + NULL + 2 comes to 7. Only the further operands are skipped this way; a null first
        // operand is already in Value.
        if (!term.IsNull) AddValues(Value, term, false);
      }
      break;
    case Negate: NegateValue(Value); break;
    case Multiply: MultiplyValues(Value, second()); break;
    case Divide: DivideValues(Value, second()); break;
    case Abs: AbsValue(Value); break;
    case Ceiling: CeilingValue(Value); break;
    case Floor: FloorValue(Value); break;
    case Mod: ModValues(Value, second()); break;
    case Power: PowerValues(Value, second()); break;
    case Random: RandomValue(Value, true); break;
    case Round:
      // The second operand is optional. Without it Value merely fills the parameter, and the false
      // that goes with it marks the operand as absent. TRUNCATE and HEX below follow the same
      // pattern.
      if (Children.size() >= 2)
        RoundValue(Value, second(), true);
      else
        RoundValue(Value, Value, false);
      break;
    case Sign: SignValue(Value); break;
    case Truncate:
      if (Children.size() >= 2)
        TruncateValue(Value, second(), true);
      else
        TruncateValue(Value, Value, false);
      break;
    case BitNot: BitNotValue(Value); break;
    case BitAnd: BitAndValues(Value, second()); break;
    case BitOr: BitOrValues(Value, second()); break;
    case Shl: ShlValues(Value, second()); break;
    case Shr: ShrValues(Value, second()); break;
    case Xor: XorValues(Value, second()); break;
    case Hex:
      if (Children.size() >= 2)
        HexValue(Value, second(), true);
      else
        HexValue(Value, Value, false);
      break;
    default: UnknownOperator();
  }
  return Value;
}

// Answers from the operator, the number of operands and their types, without evaluating anything.
// Operand types count only once the columns are bound, since an unbound column answers ftUnknown.
TFieldType TUTblExprNodeArithmetic::GetResultType() {
  switch (Operator) {
    case Divide: return ftFloat;
    case Mod: return ftLargeint;
    case Hex: return ftString;
    case Round:
    case Truncate: return Children.size() >= 2 ? ftFloat : ftInteger;
    case Random: return Children.empty() ? ftFloat : ftLargeint;
    case Power:
      // Two integer operands give ftLargeint. One operand of another type, or a missing one, gives
      // ftFloat.
      return Children.size() >= 2 && IsIntegerType(Children[0]->GetResultType()) &&
                     IsIntegerType(Children[1]->GetResultType())
                 ? ftLargeint
                 : ftFloat;
    case Ceiling:
    case Floor:
    case Sign: return ftInteger;
    default: return CommonChildType();
  }
}

std::int32_t TUTblExprNodeArithmetic::GetResultSize() {
  const TFieldType type = GetResultType();
  if (type != ftString && type != ftBytes && type != ftWideString) return 0;
  // Adding texts joins them, so the sizes add up.
  if (Operator == Add) return SummedChildSize(type, false);
  if (Operator != Hex || Children.empty()) return 0;
  std::int32_t size = 0;
  // Sized by the operand's type, not by its value. Each character of a text takes two digits, so a
  // size of 10 gives 20. The integer sizes are one more than the 4, 8 or 16 hex digits of 16, 32
  // or 64 bits.
  switch (Children[0]->GetResultType()) {
    case ftString:
    case ftWideString: size = 2 * Children[0]->GetResultSize(); break;
    case ftSmallint:
    case ftWord: size = 5; break;
    case ftInteger:
    case ftAutoInc: size = 9; break;
    case ftLargeint: size = 17; break;
    default: break;
  }
  if (Children.size() >= 2) {
    // Reads the value the second operand already holds and does not evaluate it. For a literal
    // that is the literal itself; for other nodes it is whatever the last evaluation left. An
    // ftInteger operand with format 2 gives 9 + 2 = 11; a null or non-integer format adds nothing.
    const std::optional<std::int64_t> format = IntegerValue(Children[1]->Value);
    if (format == 1) size += 1;
    if (format == 2) size += 2;
  }
  return size;
}

// --- comparisons -----------------------------------------------------------

TExprNodePtr TUTblExprNodeComparison::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeComparison>(Operator);
  CloneInto(*copy);
  return copy;
}

void TUTblExprNodeComparison::GetSQLText(TColumnSource* node, std::string& text) {
  text = InfixText(*this, OperatorName(Operator), node);
}

// Looks each column up in both sources and accepts the equality only when each is found exactly
// once and the two lie on different sides. It changes nothing in the tree, but it can raise for an
// ambiguous name.
bool TUTblExprNodeComparison::IsJoinCondition(TColumnSource* left, TColumnSource* right) {
  if (Operator != Equal || Children.size() != 2) return false;
  // Both operands must be plain column references; an equality with a calculation or a literal on
  // either side is no join condition.
  auto* first = dynamic_cast<TUTblExprNodeField*>(Children[0].get());
  auto* second = dynamic_cast<TUTblExprNodeField*>(Children[1].get());
  if (first == nullptr || second == nullptr) return false;
  const auto count = [](TColumnSource* node, const TUTblExprNodeField& f) {
    // A missing source counts as having no columns, so the equality cannot qualify then.
    if (node == nullptr) return 0;
    TdnIntArray list(0, 4, 64);
    return node->FindColumns(f.FieldName, f.TableName, true, &list, false);
  };
  const std::int32_t a = count(left, *first);
  const std::int32_t b = count(left, *second);
  const std::int32_t c = count(right, *first);
  const std::int32_t d = count(right, *second);
  // A name found more than once over the two sources is an error and not just a "no". The first
  // column has its own code, 1054, and is checked before the second, 1055.
  if (a + c > 1) throw UTblException(1054, "", {first->FieldName});
  if (b + d > 1) throw UTblException(1055, "", {second->FieldName});
  // For a first column only in `left` and a second only in `right`, a = 1, b = 0, c = 0 and d = 1,
  // which qualifies. With both in `left`, a and b are 1 and a != b fails. The reversed order, a =
  // 0 and b = 1, qualifies as well.
  return a + c == 1 && b + d == 1 && a != b;
}

const TTypedValue& TUTblExprNodeComparison::GetValue(TUlvoDataset* dataset) {
  if (Children.size() != 2) UnknownOperator();
  // The comparison gets copies because it may convert what it is given, and the children's values
  // must keep their types.
  TTypedValue a;
  TTypedValue b;
  Assign(Children[0]->GetValue(dataset), a);
  Assign(Children[1]->GetValue(dataset), b);
  const int order = CompareValues(a, b, false, false);
  // Has to come before the switch: NotEqual only tests for a nonzero order, so an unanswerable
  // comparison would otherwise count as true.
  if (order >= 3) {
    SetNull(Value, ftBoolean);
    return Value;
  }
  bool result = false;
  switch (Operator) {
    case Equal: result = order == 0; break;
    case NotEqual: result = order != 0; break;
    case Greater: result = order == 1; break;
    case Less: result = order == 2; break;
    case GreaterEqual: result = order == 0 || order == 1; break;
    case LessEqual: result = order == 0 || order == 2; break;
    default: UnknownOperator();
  }
  SetBoolean(Value, result);
  return Value;
}

// --- Boolean logic -----------------------------------------------------------

TExprNodePtr TUTblExprNodeBoolean::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeBoolean>(Operator);
  CloneInto(*copy);
  return copy;
}

void TUTblExprNodeBoolean::GetSQLText(TColumnSource* node, std::string& text) {
  switch (Operator) {
    case Not: text = "NOT " + ChildSQLText(*this, 0, node); return;
    case And:
    case Or:
      text.clear();
      for (std::size_t i = 0; i < Children.size(); ++i)
        text += (i > 0 ? " " + OperatorName(Operator) + " " : std::string()) + ChildSQLText(*this, i, node);
      return;
    case In:
    case NotIn:
      text = ChildSQLText(*this, 0, node) + (Operator == NotIn ? " NOT IN (" : " IN (");
      for (std::size_t i = 1; i < Children.size(); ++i) text += (i > 1 ? ", " : "") + ChildSQLText(*this, i, node);
      text += ")";
      return;
    case Between:
    case NotBetween:
      text = ChildSQLText(*this, 0, node) + (Operator == NotBetween ? " NOT BETWEEN " : " BETWEEN ") +
             ChildSQLText(*this, 1, node) + " AND " + ChildSQLText(*this, 2, node);
      return;
    case IsNull:
    case IsNotNull: text = ChildSQLText(*this, 0, node) + " " + OperatorName(Operator); return;
    default: text = InfixText(*this, OperatorName(Operator), node); return;
  }
}

// Leaves the result in Value, but for NotIn, NotBetween and NotLike it is the answer of the
// positive form; GetValue turns it round afterwards. Call GetValue, not this, to get the node's
// value.
void TUTblExprNodeBoolean::Evaluate(TUlvoDataset* dataset) {
  const auto child = [&](std::size_t i) -> const TTypedValue& {
    if (i >= Children.size()) UnknownOperator();
    return Children[i]->GetValue(dataset);
  };
  switch (Operator) {
    case Not: {
      const std::optional<bool> t = Truth(child(0));
      // The negation of an unknown truth stays unknown.
      SetTruth(Value, t ? std::optional<bool>(!*t) : std::nullopt);
      return;
    }
    case And: {
      // The starting value is what a node without operands would give. Operands after a false one
      // are not evaluated.
      std::optional<bool> result = true;
      for (std::size_t i = 0; i < Children.size(); ++i) {
        const std::optional<bool> t = Truth(child(i));
        if (!t) {
          result = std::nullopt;
          break;
        }
        if (!*t) {
          result = false;
          break;
        }
      }
      SetTruth(Value, result);
      return;
    }
    case Or: {
      std::optional<bool> result = false;
      for (std::size_t i = 0; i < Children.size(); ++i) {
        const std::optional<bool> t = Truth(child(i));
        if (!t) {
          // An unknown operand is remembered but does not end the search, since a later true still
          // decides: NULL OR TRUE is true. A later false leaves the unknown in place, so NULL OR
          // FALSE is null.
          result = std::nullopt;
        } else if (*t) {
          result = true;
          break;
        }
      }
      SetTruth(Value, result);
      return;
    }
    case In:
    case NotIn: {
      TTypedValue tested;
      // The tested value is evaluated once and kept for the whole list.
      Assign(child(0), tested);
      // A null tested value decides the answer before any list element is evaluated.
      if (tested.IsNull) {
        SetNull(Value, ftBoolean);
        return;
      }
      std::optional<bool> result = false;
      for (std::size_t i = 1; i < Children.size(); ++i) {
        const int order = CompareCopies(tested, child(i));
        if (order >= 3) {
          // A match found later still wins: 3 IN (1, NULL, 3) is true, while 4 IN (1, NULL) ends
          // as null. With no list elements the result stays false.
          result = std::nullopt;
        } else if (order == 0) {
          result = true;
          break;
        }
      }
      SetTruth(Value, result);
      return;
    }
    case Between:
    case NotBetween: {
      TTypedValue tested;
      Assign(child(0), tested);
      if (tested.IsNull) {
        SetNull(Value, ftBoolean);
        return;
      }
      TTypedValue low;
      TTypedValue high;
      Assign(child(1), low);
      Assign(child(2), high);
      std::optional<bool> result = true;
      // Only an order of "less" fails the low bound and only "greater" fails the high one, so both
      // bounds belong to the range. The bounds are not swapped: 5 BETWEEN 9 AND 1 is false.
      if (!low.IsNull && CompareCopies(tested, low) == 2) result = false;
      if (!high.IsNull && CompareCopies(tested, high) == 1) result = false;
      // A null bound makes the answer unknown only if the other bound has not already failed. 5
      // BETWEEN NULL AND 3 is false, 5 BETWEEN 3 AND NULL is null.
      if (result == true && (low.IsNull || high.IsNull)) result = std::nullopt;
      SetTruth(Value, result);
      return;
    }
    case Like:
    case NotLike: {
      TTypedValue text;
      TTypedValue pattern;
      Assign(child(0), text);
      Assign(child(1), pattern);
      // An untyped null takes the other operand's type.
      const TFieldType a = text.FieldType == ftUnknown && text.IsNull ? pattern.FieldType : text.FieldType;
      const TFieldType b = pattern.FieldType == ftUnknown && pattern.IsNull ? a : pattern.FieldType;
      // `a` is still unknown here when neither operand offers a type, as with two untyped nulls;
      // they are then treated as String. Otherwise the common type decides whether bytes or wide
      // characters are matched.
      const TFieldType common = a == ftUnknown ? ftString : CommonValueType(a, b);
      // Checked before converting, so a pair whose common type is not text is refused and not
      // turned into text.
      if (common != ftString && common != ftWideString) throw UTblException(2114, "", {std::string("LIKE")});
      ConvertValue(text, common);
      ConvertValue(pattern, common);
      const bool match = common == ftString ? MatchLike(AsString(text), AsString(pattern), false)
                                            : MatchLikeW(AsWideString(text), AsWideString(pattern), false);
      SetBoolean(Value, match);
      return;
    }
    case IsNull:
    // Comparing the two flags covers both operators: for a null operand, IS NULL gives true ==
    // true and IS NOT NULL gives true == false. The result is never null.
    case IsNotNull: SetBoolean(Value, child(0).IsNull == (Operator == IsNull)); return;
    default: UnknownOperator();
  }
}

const TTypedValue& TUTblExprNodeBoolean::GetValue(TUlvoDataset* dataset) {
  Evaluate(dataset);
  // Only the three operators that Evaluate answers in positive form are negated; IsNotNull is
  // finished there and would come out reversed if added here. Null stays null, so 4 NOT IN (1,
  // NULL) is null and not true.
  if ((Operator == NotIn || Operator == NotBetween || Operator == NotLike) && !Value.IsNull)
    SetBoolean(Value, !AsBoolean(Value));
  return Value;
}

// --- CAST ----------------------------------------------------------------------

TUTblExprNodeCast::TUTblExprNodeCast(TExprNodePtr operand, TFieldType targetType)
    : TUTblExprNode(expr_op::Cast, std::move(operand)), TargetType(targetType) {}

TExprNodePtr TUTblExprNodeCast::Clone() const {
  // Built through the constructor because the target type has to travel with the operand. A node
  // without an operand passes a null pointer on.
  return std::make_unique<TUTblExprNodeCast>(Children.empty() ? nullptr : Children[0]->Clone(), TargetType);
}

void TUTblExprNodeCast::GetSQLText(TColumnSource* node, std::string& text) {
  text = "CAST(" + ChildSQLText(*this, 0, node) + " AS " + FieldTypeName(TargetType) + ")";
}

const TTypedValue& TUTblExprNodeCast::GetValue(TUlvoDataset* dataset) {
  if (Children.empty()) UnknownOperator();
  // The operand is copied first because the conversion works in place, and the child's value must
  // keep its own type. A conversion error goes to the caller as it is raised.
  Assign(Children[0]->GetValue(dataset), Value);
  ConvertValue(Value, TargetType);
  return Value;
}

}  // namespace db
