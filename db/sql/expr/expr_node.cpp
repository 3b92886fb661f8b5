// The base rules of expression nodes: children, depth, the default virtual
// operations and the result type and size rules shared by the node kinds.
#include "db/sql/expr/expr_node.h"

#include <algorithm>

#include "rtl/exceptions.h"

namespace db {

// Supplies the recursive defaults an expression node falls back on where its class overrides
// nothing. Binding, alias resolution and aggregation walk down through Children, so a call on the
// root reaches the leaves unless a class on the way stops it. Types and sizes come back up: the
// result type folds the children's types, and the size rule asks for that type before it adds
// widths. Depth is cached per node as children are attached, which is why subtrees are built from
// the bottom up.
void UnknownOperator() { throw rtl::Exception("Unknown Operator"); }

TUTblExprNode::TUTblExprNode(TExprOperator op, TExprNodePtr c1, TExprNodePtr c2, TExprNodePtr c3) : Operator(op) {
  AddChild(std::move(c1));
  AddChild(std::move(c2));
  AddChild(std::move(c3));
}

TUTblExprNode::~TUTblExprNode() = default;

// The cached depth takes in the child's depth as it is at this moment; levels added below that
// child later do not reach this node. Adding a leaf and then a subtree of depth 3 gives 2, then 4.
void TUTblExprNode::AddChild(TExprNodePtr child) {
  if (!child) return;
  depth_ = std::max(depth_, child->Depth() + 1);
  Children.push_back(std::move(child));
}

void TUTblExprNode::UpdateDepth() {
  depth_ = 1;
  for (const TExprNodePtr& c : Children) depth_ = std::max(depth_, c->Depth() + 1);
}

// AddChild rebuilds the depth of `copy`, which must arrive without children or it ends up with
// both sets. Value and MemoSlot are not carried over, so a class whose Value is part of what was
// parsed has to copy it in its own Clone.
void TUTblExprNode::CloneInto(TUTblExprNode& copy) const {
  copy.Operator = Operator;
  copy.IndentChar = IndentChar;
  for (const TExprNodePtr& c : Children) copy.AddChild(c->Clone());
}

bool TUTblExprNode::IsResolvable(TColumnSource* node) {
  return std::all_of(Children.begin(), Children.end(), [node](const TExprNodePtr& c) { return c->IsResolvable(node); });
}

void TUTblExprNode::GetSQLText(TColumnSource* node, std::string& text) {
  text.clear();
  for (const TExprNodePtr& c : Children) {
    std::string part;
    c->GetSQLText(node, part);
    text += " " + part;
  }
}

bool TUTblExprNode::IsJoinCondition(TColumnSource*, TColumnSource*) { return false; }

void TUTblExprNode::ResolveAliases(const TUTblFields& items) {
  for (const TExprNodePtr& c : Children) c->ResolveAliases(items);
}

void TUTblExprNode::Bind(TColumnSource* node) {
  for (const TExprNodePtr& c : Children) c->Bind(node);
}

void TUTblExprNode::ResetAggregate() {
  for (const TExprNodePtr& c : Children) c->ResetAggregate();
}

void TUTblExprNode::Accumulate() {
  for (const TExprNodePtr& c : Children) c->Accumulate();
}

TFieldType TUTblExprNode::CommonChildType() {
  if (Children.empty()) return ftUnknown;
  TFieldType type = Children.front()->GetResultType();
  for (std::size_t i = 1; i < Children.size(); ++i) type = CommonValueType(type, Children[i]->GetResultType());
  return type;
}

TFieldType TUTblExprNode::GetResultType() { return CommonChildType(); }

std::int32_t TextWidthOfType(TFieldType type, std::int32_t resultSize) {
  switch (type) {
    case ftString:
    case ftBytes:
    case ftWideString: return resultSize;
    case ftSmallint: return 6;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftWord:
    case ftBoolean: return 5;
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime: return 26;
    case ftCurrency: return 21;
    case ftLargeint: return 20;
    default: return 0;
  }
}

// Adds in 64 bits and caps after doubling, so large sizes cannot wrap to a negative one. An
// Integer beside a String of size 10 gives 11 + 10 = 21, or 42 when `doubleWide` meets a
// WideString result.
std::int32_t TUTblExprNode::SummedChildSize(TFieldType resultType, bool doubleWide) {
  std::int64_t sum = 0;
  for (const TExprNodePtr& c : Children) {
    const TFieldType t = c->GetResultType();
    const bool text = t == ftString || t == ftBytes || t == ftWideString;
    sum += TextWidthOfType(t, text ? c->GetResultSize() : 0);
  }
  if (doubleWide && resultType == ftWideString) sum *= 2;
  return static_cast<std::int32_t>(std::min<std::int64_t>(sum, INT32_MAX));
}

std::int32_t TUTblExprNode::GetResultSize() {
  const TFieldType type = GetResultType();
  if (type != ftString && type != ftBytes && type != ftWideString) return 0;
  using namespace expr_op;
  // A text result under another operator gets 0 here, so such a node kind needs its own size rule.
  if (Operator != Add && Operator != Concat && Operator != Min && Operator != Max && Operator != Cast) return 0;
  return SummedChildSize(type, true);
}

bool TUTblExprNode::IsAggregate() {
  return std::any_of(Children.begin(), Children.end(), [](const TExprNodePtr& c) { return c && c->IsAggregate(); });
}

// With no children the test holds, so a leaf that reads a column must override this.
bool TUTblExprNode::IsConstant() {
  return std::all_of(Children.begin(), Children.end(), [](const TExprNodePtr& c) { return c->IsConstant(); });
}

void TUTblExprNode::DumpLine(std::int32_t level, const std::string& body, std::string& text) const {
  text.append(static_cast<std::size_t>(std::max(level, 0)) * 2, IndentChar);
  text += body;
  text += "\r\n";
}

void TUTblExprNode::DumpChildren(std::int32_t level, std::string& text) {
  for (const TExprNodePtr& c : Children) c->DumpTree(level + 1, text);
}

void TUTblExprNode::DumpTree(std::int32_t level, std::string& text) {
  DumpLine(level, "(" + OperatorName(Operator) + ") " + ClassName(), text);
  DumpChildren(level, text);
}

}  // namespace db
