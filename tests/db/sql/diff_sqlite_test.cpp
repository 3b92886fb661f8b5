// DiffSqlite: every query of diff_queries.txt runs on our engine and on
// SQLite over the same three generated tables, and both must give the same
// rows. Rows are compared as canonical texts (numbers by value, dates as
// YYYY-MM-DD, Booleans as 1/0, null as NULL): sorted, or in order where the
// query has an ORDER BY (those order by numbers and fix every row's place).
// The data come from a fixed seed; SQL_DIFF_SEED replaces it, and a failure
// names the seed so it can be replayed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db/access/ulvo_table.h"
#include "db/sql/support/query_fixture.h"
#include "rtl/datetime.h"

namespace db::testing {
namespace {

constexpr std::uint32_t kDiffDefaultSeed = 20261218u;

std::uint32_t DiffSeed() {
  const char* text = std::getenv("SQL_DIFF_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : kDiffDefaultSeed;
}

// A number as both sides print it: integral values without a fraction,
// others with ten significant digits (sums of floats may differ in the
// last bits).
std::string DiffNumber(double value) {
  char buffer[64];
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
  }
  return buffer;
}

std::string DiffDate(rtl::TDateTime value) {
  const rtl::DateParts date = rtl::DecodeDate(value);
  const rtl::TimeParts time = rtl::DecodeTime(value);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
  std::string text = buffer;
  if (time.Hour != 0 || time.Min != 0 || time.Sec != 0 || time.MSec != 0) {
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", time.Hour, time.Min, time.Sec);
    text += buffer;
  }
  return text;
}

// One generated row: id has no nulls and is unique; k (0..39), s (a few
// words), f (quarters, exact in binary), d (days of 2020) repeat and are
// null one time in ten; n (0..19) repeats and is never null.
struct TDiffRow {
  std::int32_t Id = 0;
  std::int32_t K = 0;
  std::string S;
  double F = 0;
  int Day = 0;
  std::int32_t N = 0;
  bool NullK = false, NullS = false, NullF = false, NullD = false;
};

struct TDiffTable {
  const char* Name;
  int Rows;
};
constexpr TDiffTable kDiffTables[] = {{"t1", 500}, {"t2", 200}, {"t3", 50}};
const char* const kDiffWords[] = {"apple", "bean", "corn", "date", "elder", "fig", "grape", "hop", "iris", "jam"};

std::vector<TDiffRow> DiffRows(std::mt19937& random, int count) {
  std::vector<TDiffRow> rows;
  for (int i = 1; i <= count; ++i) {
    TDiffRow row;
    row.Id = i;
    row.K = static_cast<std::int32_t>(random() % 40);
    row.S = kDiffWords[random() % 10];
    row.F = static_cast<double>(random() % 400) / 4.0 - 20.0;
    row.Day = static_cast<int>(random() % 366);
    row.N = static_cast<std::int32_t>(random() % 20);
    row.NullK = random() % 10 == 0;
    row.NullS = random() % 10 == 0;
    row.NullF = random() % 10 == 0;
    row.NullD = random() % 10 == 0;
    rows.push_back(row);
  }
  return rows;
}

// One case of the query file: our text, SQLite's (the same unless given
// after " ;; "), and its line number.
struct TDiffCase {
  std::string Ours;
  std::string Theirs;
  int Line = 0;
};

std::vector<TDiffCase> DiffCases() {
  std::ifstream in(SQL_DIFF_QUERIES);
  EXPECT_TRUE(in) << "cannot read " << SQL_DIFF_QUERIES;
  std::vector<TDiffCase> cases;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    TDiffCase c;
    c.Line = number;
    const std::size_t split = line.find(" ;; ");
    c.Ours = line.substr(first, split == std::string::npos ? std::string::npos : split - first);
    c.Theirs = split == std::string::npos ? c.Ours : line.substr(split + 4);
    cases.push_back(c);
  }
  return cases;
}

// Whether the statement itself (not a sub-query in brackets) has ORDER BY.
bool DiffIsOrdered(const std::string& sql) {
  std::string outer;
  int depth = 0;
  for (char c : sql) {
    if (c == '(') ++depth;
    if (depth == 0) outer += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c == ')' && depth > 0) --depth;
  }
  // In a set operation an ORDER BY belongs to a member: the rows compare sorted.
  for (const char* setOperator : {" UNION ", " INTERSECT ", " EXCEPT ", " MINUS "}) {
    if (outer.find(setOperator) != std::string::npos) return false;
  }
  return outer.find("ORDER BY") != std::string::npos;
}

// Rows as canonical texts, cells by "|"; an error as the single "error: ..." row.
using TDiffResult = std::vector<std::string>;

std::string DiffCell(ds::TField& field) {
  if (field.IsNull()) return "NULL";
  switch (field.DataType()) {
    case ds::ftSmallint:
    case ds::ftInteger:
    case ds::ftWord:
    case ds::ftLargeint:
      return std::to_string(field.AsLargeInt());
    case ds::ftBoolean:
      return field.AsBoolean() ? "1" : "0";
    case ds::ftFloat:
    case ds::ftCurrency:
    case ds::ftBCD:
      return DiffNumber(field.AsFloat());
    case ds::ftDate:
    case ds::ftDateTime:
      return DiffDate(field.AsDateTime());
    default:
      return field.AsString();
  }
}

class DiffSqliteDb {
 public:
  DiffSqliteDb() { sqlite3_open(":memory:", &db_); }
  ~DiffSqliteDb() { sqlite3_close(db_); }
  DiffSqliteDb(const DiffSqliteDb&) = delete;
  DiffSqliteDb& operator=(const DiffSqliteDb&) = delete;

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << "sqlite: " << (message != nullptr ? message : "?") << " in " << sql;
    }
    sqlite3_free(message);
  }

  TDiffResult Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      return {std::string("error: ") + sqlite3_errmsg(db_)};
    }
    TDiffResult rows;
    int step = 0;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += "|";
        switch (sqlite3_column_type(statement, i)) {
          case SQLITE_NULL:
            row += "NULL";
            break;
          case SQLITE_INTEGER:
            row += std::to_string(sqlite3_column_int64(statement, i));
            break;
          case SQLITE_FLOAT:
            row += DiffNumber(sqlite3_column_double(statement, i));
            break;
          default:
            row += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        }
      }
      rows.push_back(row);
    }
    if (step != SQLITE_DONE) rows = {std::string("error: ") + sqlite3_errmsg(db_)};
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

class DiffSqlite : public QueryTest {
 protected:
  // Makes the three tables in the memory database and in SQLite.
  void MakeTables(std::uint32_t seed) {
    std::mt19937 random(seed);
    sqlite_.Exec("BEGIN");
    for (const TDiffTable& table : kDiffTables) {
      const std::vector<TDiffRow> rows = DiffRows(random, table.Rows);
      TUlvoTable ours;
      ours.SetDatabaseName("MEMORY");
      ours.SetInMemory(true);
      ours.SetTableName(table.Name);
      ours.FieldDefs().Add("id", ds::ftInteger, 0, true);
      ours.FieldDefs().Add("k", ds::ftInteger, 0, false);
      ours.FieldDefs().Add("s", ds::ftString, 8, false);
      ours.FieldDefs().Add("f", ds::ftFloat, 0, false);
      ours.FieldDefs().Add("d", ds::ftDate, 0, false);
      ours.FieldDefs().Add("n", ds::ftInteger, 0, true);
      ours.CreateTable();
      ours.Open();
      sqlite_.Exec(std::string("CREATE TABLE ") + table.Name + " (id INTEGER, k INTEGER, s TEXT, f REAL, d TEXT, n INTEGER)");
      const rtl::TDateTime firstDay = rtl::EncodeDate(2020, 1, 1);
      for (const TDiffRow& row : rows) {
        ours.Append();
        ours.FieldByName("id").SetAsInteger(row.Id);
        if (!row.NullK) ours.FieldByName("k").SetAsInteger(row.K);
        if (!row.NullS) ours.FieldByName("s").SetAsString(row.S);
        if (!row.NullF) ours.FieldByName("f").SetAsFloat(row.F);
        if (!row.NullD) ours.FieldByName("d").SetAsDateTime(firstDay + row.Day);
        ours.FieldByName("n").SetAsInteger(row.N);
        ours.Post();
        sqlite_.Exec(std::string("INSERT INTO ") + table.Name + " VALUES (" + std::to_string(row.Id) + ", " +
                     (row.NullK ? "NULL" : std::to_string(row.K)) + ", " + (row.NullS ? "NULL" : "'" + row.S + "'") +
                     ", " + (row.NullF ? "NULL" : DiffNumber(row.F)) + ", " +
                     (row.NullD ? "NULL" : "'" + DiffDate(firstDay + row.Day) + "'") + ", " + std::to_string(row.N) +
                     ")");
      }
      ours.Close();
    }
    sqlite_.Exec("COMMIT");
  }

  TDiffResult OurRows(const std::string& sql) {
    try {
      TUlvoQuery query;
      query.SetDatabaseName("MEMORY");
      query.SetInMemory(true);
      query.SetSQL(SqlLines(sql));
      query.Open();
      TDiffResult rows;
      for (query.First(); !query.Eof(); query.Next()) {
        std::string row;
        for (int i = 0; i < query.Fields().Count(); ++i) row += (i > 0 ? "|" : "") + DiffCell(query.Fields()[i]);
        rows.push_back(row);
      }
      return rows;
    } catch (const rtl::Exception& e) {
      return {"error: " + e.Message()};
    }
  }

  DiffSqliteDb sqlite_;
};

std::string DiffShow(const TDiffResult& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size() && i < 12; ++i) text += "\n    " + rows[i];
  if (rows.size() > 12) text += "\n    ... (" + std::to_string(rows.size()) + " rows)";
  return text;
}

TEST_F(DiffSqlite, QueriesGiveTheRowsSqliteGives) {
  const std::uint32_t seed = DiffSeed();
  SCOPED_TRACE("SQL_DIFF_SEED=" + std::to_string(seed));
  MakeTables(seed);
  const std::vector<TDiffCase> cases = DiffCases();
  EXPECT_FALSE(cases.empty());
  for (const TDiffCase& c : cases) {
    TDiffResult ours = OurRows(c.Ours);
    TDiffResult theirs = sqlite_.Rows(c.Theirs);
    if (!DiffIsOrdered(c.Ours)) {
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
    }
    if (ours == theirs) continue;
    std::size_t at = 0;
    while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
    ADD_FAILURE() << "diff_queries.txt line " << c.Line << ": " << c.Ours << "\n  ours (" << ours.size()
                  << " rows), first difference at row " << at << ":"
                  << DiffShow(TDiffResult(ours.begin() + static_cast<std::ptrdiff_t>(std::min(at, ours.size())), ours.end()))
                  << "\n  sqlite (" << theirs.size() << " rows):"
                  << DiffShow(TDiffResult(theirs.begin() + static_cast<std::ptrdiff_t>(std::min(at, theirs.size())), theirs.end()));
  }
}

}  // namespace
}  // namespace db::testing
