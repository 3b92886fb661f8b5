// Select-list items and item lists. A statement parser fills them; the
// operator tree turns them into columns, and expressions resolve aliases
// against them. An item's expression is shared: a copy of the item (Add)
// and the computed column made from it refer to the same expression.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace db {

class TUTblExpression;

// A parsed expression, shared by the items and columns that refer to it.
using TExpressionPtr = std::shared_ptr<TUTblExpression>;

// One select-list item (also one name of a join key, GROUP BY or
// CORRESPONDING BY list, where only TableName and FieldName are used).
struct TUTblSelectListItem {
  std::string TableName;      // the qualifier; empty when none
  bool AllColumns = false;    // "*" or qualifier.*
  std::string FieldName;      // the column name as written
  bool IsExpression = false;  // the item is an expression, not a plain column
  TExpressionPtr Expression;  // that expression
  std::string Alias;          // the AS name; empty when none
};

// A list of items in order.
class TUTblFields {
 public:
  // Appends a copy of the item.
  void Add(const TUTblSelectListItem& item) {
    Items.push_back(item);
    Count = static_cast<std::int32_t>(Items.size());
  }

  std::int32_t Count = 0;                  // the number of items
  std::vector<TUTblSelectListItem> Items;  // the items in order
};

}  // namespace db
