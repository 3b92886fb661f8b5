// Aggregates over the rows of a group.
#include "db/sql/expr/aggregate_node.h"

#include "db/sql/expr/operator_nodes.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/station_assert.h"

namespace db {

namespace {

constexpr TExprOperator kSum = expr_op::Sum;
constexpr TExprOperator kAvg = expr_op::Avg;
constexpr TExprOperator kMin = expr_op::Min;
constexpr TExprOperator kMax = expr_op::Max;
constexpr TExprOperator kCount = expr_op::Count;
constexpr TExprOperator kCountAll = expr_op::CountAll;

// Called only from the SUM and AVG branch of Accumulate, so whatever is not AVG is SUM.
const char* AggregateName(TExprOperator op) { return op == kAvg ? "avg" : "sum"; }

}  // namespace

TUTblExprNodeAggregated::TUTblExprNodeAggregated(TExprOperator op, TExprNodePtr argument, bool distinct)
    : TUTblExprNode(op, std::move(argument)), Distinct(distinct) {
  STATION_ASSERT(op >= expr_op::Sum && op <= expr_op::CountAll);  // G1
}

TExprNodePtr TUTblExprNodeAggregated::Clone() const {
  // COUNT(*) has no argument to clone. The running state (Count, Sum, sumType_, seen_) is not
  // copied, so a clone shares no group with its source.
  return std::make_unique<TUTblExprNodeAggregated>(Operator, Children.empty() ? nullptr : Children[0]->Clone(),
                                                   Distinct);
}

void TUTblExprNodeAggregated::GetSQLText(TColumnSource* node, std::string& text) {
  if (Operator == kCountAll) {
    text = "COUNT(*)";
    return;
  }
  text = OperatorName(Operator) + "(" + (Distinct ? "DISTINCT " : "") + ChildSQLText(*this, 0, node) + ")";
}

bool TUTblExprNodeAggregated::TSeenOrder::operator()(const TSeenValue& a, const TSeenValue& b) const {
  // A result of 2 means that the first value is the smaller. The set takes two values as the same
  // when neither orders before the other, which is what makes a duplicate.
  return CompareValues(a.V, b.V, false, false) == 2;
}

bool TUTblExprNodeAggregated::FirstSeen(const TTypedValue& value) {
  TSeenValue item;
  // The set keeps its own copy, because the conversion below must not alter the argument node's
  // value.
  Assign(value, item.V);
  const TFieldType type = Children[0]->GetResultType();
  // Bringing the values to the argument's declared type lets the set compare like with like. With
  // an unknown type the value keeps its own.
  if (type != ftUnknown && item.V.FieldType != type) ConvertValue(item.V, type);
  return seen_.insert(std::move(item)).second;
}

void TUTblExprNodeAggregated::AddNumber(TTypedValue& total, const TTypedValue& value) {
  // Narrower integers are widened first so that the total is a LargeInt: 2,000,000,000 added twice
  // gives 4,000,000,000, which 32 bits cannot hold. Other types are added as they are.
  if (IsIntegerType(value.FieldType) && value.FieldType != ftLargeint) {
    TTypedValue wide;
    Assign(value, wide);
    ConvertValue(wide, ftLargeint);
    AddValues(total, wide, true);
  } else {
    AddValues(total, value, true);
  }
}

void TUTblExprNodeAggregated::ResetAggregate() {
  Count = 0;
  Clear(Value);
  if (Operator == kAvg) Clear(Sum);
  // A SUM over no non-null values stays this typed NULL, since GetValue returns Value unchanged
  // for it.
  if (Operator == kSum) SetNull(Value, GetResultType());
  sumType_ = ftUnknown;
  if (Distinct) {
    // DISTINCT needs an argument, and its absence is reported at the reset, before any row
    // arrives. Without DISTINCT, Accumulate raises the same error at the first row.
    if (Children.empty()) throw UTblException(76, "");
    seen_.clear();
  }
}

void TUTblExprNodeAggregated::Accumulate() {
  // Handled ahead of the argument check because COUNT(*) has none; it counts the row whatever its
  // columns hold, nulls included.
  if (Operator == kCountAll) {
    ++Count;
    return;
  }
  if (Children.empty()) throw UTblException(76, "");
  const TTypedValue& value = Children[0]->GetValue(nullptr);
  switch (Operator) {
    case kSum:
    case kAvg:
      // Nulls leave before the type check, so a null of a non-numeric type raises nothing, and
      // before FirstSeen, so the set never holds one.
      if (value.IsNull) return;
      if (!IsNumericType(value.FieldType)) throw UTblException(2109, "", {std::string(AggregateName(Operator))});
      if (Distinct && !FirstSeen(value)) return;
      if (Operator == kSum) {
        AddNumber(Value, value);
      } else {
        // Sum is null only until the first value arrives. The type of that value decides in
        // GetValue whether the average is cut to an integer.
        if (Sum.IsNull) sumType_ = value.FieldType;
        AddNumber(Sum, value);
        ++Count;
      }
      return;
    case kMin:
    case kMax: {
      if (value.IsNull) return;
      // A null Value means that no value has arrived in this group yet, so the first one is taken
      // without comparing.
      if (Value.IsNull) {
        Assign(value, Value);
        return;
      }
      // The comparison works on copies, so neither the argument's value nor the best value so far
      // can be changed by it.
      TTypedValue a;
      TTypedValue b;
      Assign(value, a);
      Assign(Value, b);
      // 2 means the new value is smaller, 1 that it is larger. With MIN holding 5, a new 3
      // compares as 2 and replaces it; an equal value leaves the earlier one in place.
      if (CompareValues(a, b, false, false) == (Operator == kMin ? 2 : 1)) Assign(value, Value);
      return;
    }
    case kCount:
      if (value.IsNull) return;
      if (Distinct && !FirstSeen(value)) return;
      ++Count;
      return;
    default: STATION_ASSERT(false && "an aggregate operator");  // G1
  }
}

const TTypedValue& TUTblExprNodeAggregated::GetValue(TUlvoDataset*) {
  switch (Operator) {
    case kCount:
    case kCountAll: SetInteger(Value, Count); break;
    case kAvg:
      // An average over no values is NULL; this test also keeps a zero Count out of both divisions
      // below.
      if (Count == 0 || Sum.IsNull) {
        SetNull(Value, GetResultType());
      } else if (sumType_ == ftInteger || sumType_ == ftAutoInc) {
        // The 64-bit sum divided as integers (cut toward zero) fits the type.
        SetInteger(Value, static_cast<std::int32_t>(AsLargeInt(Sum) / Count));
        // SetInteger comes first and the type is put back after it, so the average of an ftAutoInc
        // argument keeps that type. Values 1, 2 and 2 give 5 / 3 = 1.
        Value.FieldType = sumType_;
      } else {
        TTypedValue count;
        SetInteger(count, Count);
        // The division runs in Value on a copy of Sum, so the running sum survives and the value
        // can be read more than once.
        Assign(Sum, Value);
        DivideValues(Value, count);
      }
      break;
    // SUM, MIN and MAX already hold their result in Value, as Accumulate left it.
    default: break;
  }
  return Value;
}

TFieldType TUTblExprNodeAggregated::GetResultType() {
  switch (Operator) {
    case kCount:
    case kCountAll: return ftInteger;
    case kSum: {
      if (Children.empty()) return ftUnknown;
      const TFieldType t = Children[0]->GetResultType();
      // Float and currency sums keep their type; any other argument gives LargeInt, matching the
      // widening in AddNumber.
      return t == ftFloat ? ftFloat : t == ftCurrency ? ftCurrency : ftLargeint;
    }
    default: return Children.empty() ? ftUnknown : Children[0]->GetResultType();
  }
}

void TUTblExprNodeAggregated::DumpTree(std::int32_t level, std::string& text) {
  DumpLine(level, "(" + OperatorName(Operator) + ")   <group function>", text);
  DumpChildren(level, text);
}

}  // namespace db
