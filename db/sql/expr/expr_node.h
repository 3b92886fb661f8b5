// TUTblExprNode: one node of a compiled SQL expression. Every node owns its
// children and its last result (`Value`), which GetValue hands out by
// reference. The thirteen virtual operations below are the whole contract
// between the parser, the operator tree and the node kinds; a subclass
// overrides only those where it differs from the base rules. Nodes reach the
// operator tree only through TColumnSource, so expr/ never sees ops/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/values/typed_value.h"
#include "db/storage/values/value_ops.h"

namespace db {

class TColumnSource;
class TUlvoDataset;
class TUTblFields;

// Operator codes of the node kinds (see OperatorName for their texts).
namespace expr_op {
inline constexpr TExprOperator None = 0;
inline constexpr TExprOperator Equal = 1;
inline constexpr TExprOperator NotEqual = 2;
inline constexpr TExprOperator Greater = 3;
inline constexpr TExprOperator Less = 4;
inline constexpr TExprOperator GreaterEqual = 5;
inline constexpr TExprOperator LessEqual = 6;
inline constexpr TExprOperator Not = 7;
inline constexpr TExprOperator And = 8;
inline constexpr TExprOperator Or = 9;
inline constexpr TExprOperator In = 10;
inline constexpr TExprOperator NotIn = 11;
inline constexpr TExprOperator Between = 12;
inline constexpr TExprOperator NotBetween = 13;
inline constexpr TExprOperator Like = 14;
inline constexpr TExprOperator NotLike = 15;
inline constexpr TExprOperator IsNullFunc = 16;
inline constexpr TExprOperator IsNull = 17;
inline constexpr TExprOperator IsNotNull = 18;
inline constexpr TExprOperator Add = 21;
inline constexpr TExprOperator Negate = 22;
inline constexpr TExprOperator Multiply = 23;
inline constexpr TExprOperator Divide = 24;
inline constexpr TExprOperator Concat = 26;
inline constexpr TExprOperator Upper = 27;
inline constexpr TExprOperator Lower = 28;
inline constexpr TExprOperator Trim = 29;
inline constexpr TExprOperator LTrim = 30;
inline constexpr TExprOperator RTrim = 31;
inline constexpr TExprOperator Length = 32;
inline constexpr TExprOperator Pos = 33;
inline constexpr TExprOperator Substring = 34;
inline constexpr TExprOperator Sum = 35;
inline constexpr TExprOperator Avg = 36;
inline constexpr TExprOperator Min = 37;
inline constexpr TExprOperator Max = 38;
inline constexpr TExprOperator Count = 39;
inline constexpr TExprOperator CountAll = 40;
inline constexpr TExprOperator CurrentDateTime = 41;
inline constexpr TExprOperator CurrentDate = 42;
inline constexpr TExprOperator CurrentTime = 43;
inline constexpr TExprOperator ToDate = 44;
inline constexpr TExprOperator ToString = 45;
inline constexpr TExprOperator Year = 46;
inline constexpr TExprOperator Quarter = 47;
inline constexpr TExprOperator Month = 48;
inline constexpr TExprOperator Day = 49;
inline constexpr TExprOperator WeekDay = 50;
inline constexpr TExprOperator DayOfWeek = 51;
inline constexpr TExprOperator DayName = 52;
inline constexpr TExprOperator MonthName = 53;
inline constexpr TExprOperator Hour = 54;
inline constexpr TExprOperator Minute = 55;
inline constexpr TExprOperator Second = 56;
inline constexpr TExprOperator MSecond = 57;
inline constexpr TExprOperator Abs = 58;
inline constexpr TExprOperator Ceiling = 59;
inline constexpr TExprOperator Floor = 60;
inline constexpr TExprOperator Mod = 61;
inline constexpr TExprOperator Power = 62;
inline constexpr TExprOperator Random = 63;
inline constexpr TExprOperator Round = 64;
inline constexpr TExprOperator Sign = 65;
inline constexpr TExprOperator Truncate = 66;
inline constexpr TExprOperator BitNot = 67;
inline constexpr TExprOperator BitAnd = 68;
inline constexpr TExprOperator BitOr = 69;
inline constexpr TExprOperator Shl = 70;
inline constexpr TExprOperator Shr = 71;
inline constexpr TExprOperator Xor = 72;
inline constexpr TExprOperator Hex = 73;
inline constexpr TExprOperator Cast = 74;
}  // namespace expr_op

// Raises "Unknown Operator": a node asked for an operator it does not serve.
[[noreturn]] void UnknownOperator();

class TUTblExprNode;
// An owned subtree.
using TExprNodePtr = std::unique_ptr<TUTblExprNode>;

class TUTblExprNode {
 public:
  // A node with `op` and up to three children, appended in this order.
  explicit TUTblExprNode(TExprOperator op, TExprNodePtr c1 = nullptr, TExprNodePtr c2 = nullptr,
                         TExprNodePtr c3 = nullptr);
  virtual ~TUTblExprNode();
  TUTblExprNode(const TUTblExprNode&) = delete;
  TUTblExprNode& operator=(const TUTblExprNode&) = delete;

  std::vector<TExprNodePtr> Children;  // the operands, owned
  TExprOperator Operator;              // what the node computes
  TTypedValue Value;                   // the last result (a constant's value)
  char IndentChar = ' ';               // indentation of DumpTree
  std::int32_t MemoSlot = -1;          // the parser's memo entry of this node; -1: none

  // Appends an operand (a null pointer is ignored).
  void AddChild(TExprNodePtr child);
  // Levels of the subtree: 1 for a node without children.
  std::int32_t Depth() const { return depth_; }
  // Recomputes Depth after children were moved in or out directly.
  void UpdateDepth();
  // A deep copy of the subtree as parsed (values of evaluation not kept).
  virtual TExprNodePtr Clone() const = 0;
  // The class name shown by DumpTree.
  virtual const char* ClassName() const { return "TUTblExprNode"; }

  // Whether the node can be evaluated over the rows of `node`.
  virtual bool IsResolvable(TColumnSource* node);
  // The node's SQL text as written, for messages about conditions.
  virtual void GetSQLText(TColumnSource* node, std::string& text);
  // Whether the node is "column = column" with one column in each of `left`
  // and `right`.
  virtual bool IsJoinCondition(TColumnSource* left, TColumnSource* right);
  // Replaces unqualified column names that are select-list aliases.
  virtual void ResolveAliases(const TUTblFields& items);
  // Binds column references to the columns of `node`.
  virtual void Bind(TColumnSource* node);
  // Evaluates the node for the current row (of `dataset` when one is given,
  // else of the bound node); the result stays valid until the next call.
  virtual const TTypedValue& GetValue(TUlvoDataset* dataset) = 0;
  // Starts a new group for every aggregate of the subtree.
  virtual void ResetAggregate();
  // Adds the current row to every aggregate of the subtree.
  virtual void Accumulate();
  // The data size of a column holding the node's values.
  virtual std::int32_t GetResultSize();
  // The field type of a column holding the node's values.
  virtual TFieldType GetResultType();
  // Whether the subtree holds an aggregate.
  virtual bool IsAggregate();
  // Whether the subtree reads no column.
  virtual bool IsConstant();
  // Appends a readable dump of the subtree, indented by 2 x level, one line
  // per node ending in CR LF.
  virtual void DumpTree(std::int32_t level, std::string& text);

 protected:
  // Copies Operator and clones of the children into `copy`.
  void CloneInto(TUTblExprNode& copy) const;
  // The base result type: the common type of the children's types.
  TFieldType CommonChildType();
  // The base summing rule of sizes over the children for `resultType`;
  // `doubleWide` doubles the sum for a WideString result.
  std::int32_t SummedChildSize(TFieldType resultType, bool doubleWide);
  // One dump line: the indentation, `body`, CR LF.
  void DumpLine(std::int32_t level, const std::string& body, std::string& text) const;
  // DumpTree of every child at level + 1.
  void DumpChildren(std::int32_t level, std::string& text);

 private:
  std::int32_t depth_ = 1;
};

// The text width of a value of `type` as the base size rule counts it (the
// result size for String, Bytes and WideString; 0 for types without text).
std::int32_t TextWidthOfType(TFieldType type, std::int32_t resultSize);

}  // namespace db
