// The equality report of the SQL filter: conjuncts of the top-level ANDs are
// matched by shape (a column reference and a constant under "="), the
// column found by name in the dataset's table, and the constant kept only
// when converting it to the column's type and back gives it unchanged.
#include "db/sql/ops/sql_row_filter.h"

#include "db/access/ulvo_dataset.h"
#include "db/sql/expr/column_source.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/ops/ao.h"
#include "db/storage/table/data_manager.h"

namespace db {

namespace {

// The storage field of a column reference bound to a table node over
// `storage`, -2 when it is none (a column of another node never counts,
// even where a field of the same name exists here).
std::int32_t EqualityFieldNo(TUTblExprNode& node, const TUlvoDataManager& storage) {
  auto* field = dynamic_cast<TUTblExprNodeField*>(&node);
  if (field == nullptr || field->Source == nullptr || field->ColumnNo < 0) return -2;
  auto* table = dynamic_cast<TUlvoAO*>(field->Source);
  if (table == nullptr || !table->IsBaseTable || !table->ResultTable || table->ResultTable->DataManager() != &storage)
    return -2;
  std::string name;
  field->Source->GetColumnName(field->ColumnNo, true, name);
  return storage.InternalGetFieldNo(name, false);
}

// `constant`'s value in the column's type when that loses nothing.
bool LosslessValue(TUTblExprNode& constant, TUlvoDataset& dataset, TFieldType type, std::int32_t size,
                   TTypedValue& value) {
  try {
    TTypedValue original;
    Assign(constant.GetValue(&dataset), original);
    Assign(original, value);
    if (value.IsNull) {
      ConvertValue(value, type);
      return true;
    }
    if (value.FieldType == type) return type != ftString || value.Size <= size;
    ConvertValue(value, type);
    TTypedValue back;
    Assign(value, back);
    ConvertValue(back, original.FieldType);
    if (type == ftString && value.Size > size) return false;
    return CompareValues(back, original, false, false) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TTypedValue TSqlRowFilter::GetValue(TUlvoDataset& dataset) {
  ++evaluations_;
  return TExpressionRowFilter::GetValue(dataset);
}

std::vector<TColumnEquality> TSqlRowFilter::Equalities(TUlvoDataset& dataset) {
  std::vector<TColumnEquality> list;
  if (!condition_ || condition_->IsEmpty() || dataset.DataManager() == nullptr) return list;
  const TUlvoDataManager& storage = *dataset.DataManager();
  TUTblExprNode& root = *condition_->Root;
  // "a AND b AND c" nests; every conjunct at any depth of ANDs counts.
  std::vector<TUTblExprNode*> conjuncts;
  std::vector<TUTblExprNode*> pending{&root};
  while (!pending.empty()) {
    TUTblExprNode* node = pending.back();
    pending.pop_back();
    if (node->Operator == expr_op::And) {
      for (auto child = node->Children.rbegin(); child != node->Children.rend(); ++child) pending.push_back(child->get());
    } else {
      conjuncts.push_back(node);
    }
  }
  for (TUTblExprNode* conjunct : conjuncts) {
    if (conjunct->Operator != expr_op::Equal || conjunct->Children.size() != 2) continue;
    for (int side = 0; side < 2; ++side) {
      TUTblExprNode& column = *conjunct->Children[static_cast<std::size_t>(side)];
      TUTblExprNode& constant = *conjunct->Children[static_cast<std::size_t>(1 - side)];
      if (!constant.IsConstant()) continue;
      const std::int32_t fieldNo = EqualityFieldNo(column, storage);
      if (fieldNo < -1) continue;
      const TFieldType type = storage.GetFieldDataType(fieldNo);
      const std::int32_t size =
          fieldNo < 0 ? 0 : static_cast<std::int32_t>(storage.FieldHeaders()[static_cast<std::size_t>(fieldNo)].Size);
      TColumnEquality equality;
      equality.FieldNo = fieldNo;
      if (!LosslessValue(constant, dataset, type, size, equality.Value)) continue;
      list.push_back(std::move(equality));
      break;
    }
  }
  return list;
}

}  // namespace db
