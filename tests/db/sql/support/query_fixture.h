// Test support for statements and the query component: a database "DB" in
// the scratch folder (DatasetTest), queries on it, a statement's error as
// "#code message" and a table's or open dataset's rows as one line of text.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"
#include "db/sql/query.h"
#include "db/sql/sql_engine.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/string_list.h"

namespace db::testing {

// The SQL text as query lines (one line per "\n").
inline rtl::TStringList SqlLines(const std::string& sql) {
  rtl::TStringList lines;
  lines.SetText(sql);
  return lines;
}

// The error an action raised: "#<code> <message>" for an engine error (the
// native-error suffix dropped), the message for others, "" for none.
inline std::string SqlError(const std::function<void()>& action) {
  try {
    action();
  } catch (const UTblException& e) {
    const std::string& message = e.Message();
    return "#" + std::to_string(e.NativeError()) + " " + message.substr(0, message.find(" - Native error: "));
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return "";
}

// The rows of an open dataset from its first: fields by "|", rows by "; ",
// a null as "NULL".
inline std::string DatasetRows(ds::TDataSet& data) {
  std::string text;
  data.First();
  while (!data.Eof()) {
    if (!text.empty()) text += "; ";
    for (int i = 0; i < data.Fields().Count(); ++i) {
      ds::TField& field = data.Fields()[i];
      if (i > 0) text += "|";
      text += field.IsNull() ? std::string("NULL") : field.AsString();
    }
    data.Next();
  }
  return text;
}

class QueryTest : public DatasetTest {
 protected:
  // The engine as main() starts it: the SQL engine installed after dnInitEngine.
  void SetUp() override {
    DatasetTest::SetUp();
    InstallSqlEngine();
  }
  // A closed query on "DB" (the database opened first) with that SQL text.
  std::unique_ptr<TUlvoQuery> MakeQuery(const std::string& sql) {
    Database();
    auto query = std::make_unique<TUlvoQuery>(nullptr);
    query->SetDatabaseName("DB");
    query->SetSQL(SqlLines(sql));
    return query;
  }
  // Runs the SQL through ExecSQL.
  void Exec(const std::string& sql) { MakeQuery(sql)->ExecSQL(); }
  // The error ExecSQL of the SQL raises, "" for none.
  std::string ExecError(const std::string& sql) {
    return SqlError([&] { Exec(sql); });
  }
  // The opened query's field names by "|", " :: ", its rows; or the error.
  std::string FieldsAndRows(const std::string& sql) {
    std::string text;
    const std::string error = SqlError([&] {
      auto query = MakeQuery(sql);
      query->Open();
      for (int i = 0; i < query->Fields().Count(); ++i) text += (i > 0 ? "|" : "") + query->Fields()[i].FieldName();
      text += " :: " + DatasetRows(*query);
    });
    return error.empty() ? text : error;
  }
  // The rows of a table of "DB" (DatasetRows).
  std::string TableRows(const std::string& table) {
    TUlvoTable data(nullptr);
    data.SetDatabaseName("DB");
    data.SetTableName(table);
    data.Open();
    return DatasetRows(data);
  }
};

}  // namespace db::testing
