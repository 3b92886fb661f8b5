// Materialisation stores each value in its column's type: an Integer
// result of a Float column, a LargeInt sum, an AutoInc column (stored as
// Integer), and a value that does not convert (2093).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/ops_fixture.h"
#include "db/sql/ops/table_expr_node.h"

namespace db::testing {
namespace {

class StoredTypes : public OpsTreeTest {
 protected:
  // Nums (Nr AutoInc record id, N Integer): 1 -5, 2 -7.
  void SetUp() override {
    OpsTreeTest::SetUp();
    CreateTable("Nums", {Fld("Nr", ftAutoInc), Fld("N", ftInteger)});
    AppendRows("Nums", {{I32(-5)}, {I32(-7)}});
  }

  // "<field type> <value>,..." of the result's fields in its first row.
  static std::string TypedFirstRow(TUlvoAO& root) {
    TUlvoTable& table = *root.ResultTable;
    table.EndRecordListUpdate(true);
    table.First();
    std::string text;
    for (int i = 0; i < table.Fields().Count(); ++i) {
      const ds::TField& field = table.Fields()[i];
      text += (i > 0 ? ", " : "") + field.FieldName() + " " +
              FieldTypeName(static_cast<TFieldType>(field.DataType())) + " " + field.AsString();
    }
    return text;
  }
};

TEST_F(StoredTypes, ComputedAndAutoIncColumnsAreStoredInTheirColumnType) {
  auto root = std::make_unique<TUlvoAOTableExpr>(OpsTable("Nums"));
  root->SetSelectList({OpsColumn("Nr"), OpsComputed("7 / 2", "q")}, false);
  root->Execute(true);
  EXPECT_EQ(TypedFirstRow(*root), "Nr Integer 1, q Float 3");
}

TEST_F(StoredTypes, ASumOfNegativeIntegersIsALargeInt) {
  TUTblFields none;
  auto root = std::make_unique<TUlvoAOGroupBy>(OpsTable("Nums"), &none);
  root->SetSelectList({OpsComputed("SUM(N)", "s"), OpsComputed("COUNT(*)", "c")}, false);
  root->Execute(true);
  EXPECT_EQ(TypedFirstRow(*root), "s LargeInt -12, c Integer 2");
}

// A node whose computed column is declared Integer but yields a text.
class StoredTextNode : public TUlvoAOTableExpr {
 public:
  using TUlvoAOTableExpr::TUlvoAOTableExpr;

 protected:
  void GetExpressionValue(const TUTblFieldLink& /*link*/, TTypedValue& value) override {
    SetString(value, "abc");
  }
};

TEST_F(StoredTypes, AValueThatDoesNotConvertIsRefused) {
  StoredTextNode root(OpsTable("Nums"));
  root.SetSelectList({OpsComputed("N + 1", "x")}, false);
  EXPECT_EQ(ErrorText([&] {
              root.Execute(true);
              return std::string("stored");
            }),
            "#2093 Can't convert data type from 'String' to 'Integer'");
}

}  // namespace
}  // namespace db::testing
