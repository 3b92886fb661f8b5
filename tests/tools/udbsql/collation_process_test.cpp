// One string order in every program: udbsql, run as its own process, writes
// a table with a case-sensitive and a case-insensitive string index over
// mixed-case umlaut keys; this process then searches it through the access
// components (key search, Locate, a key range) and must find every record.
// Both processes take the collation from the same environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"
#include "db/storage/engine_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/collation.h"
#include "rtl/encoding.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"

namespace {

// Windows-1252 keys whose collation order differs from their byte order.
const std::vector<std::string>& BaseNames() {
  static const std::vector<std::string> names = {
      "M\xFC" "ller", "m\xFC" "ller", "M\xDC" "LLER", "Mueller", "Muller", "\xC4" "pfel", "\xE4" "pfel", "Apfel",
      "apfel", "Zebra", "zebra", "\xD6" "l", "Ol", "oel", "Stra\xDF" "e", "Strasse", "Beta", "alpha", "\xE9" "clair",
      "Eclair", "\xDC" "ber", "uber", "Zoo"};
  return names;
}

// Every key once: the base names alone and with a prefix, so the index holds
// enough entries for a binary search to go wrong on a foreign order.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (const char* prefix : {"", "b", "\xC4", "a"})
    for (const std::string& name : BaseNames()) keys.push_back(prefix + name);
  return keys;
}

class CollationAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    if (old != nullptr) oldLocale_ = old;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "udbsql-coll-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    rtl::ResetState();
    db::ResetState();  // no collation built: the engine's start must build it
  }
  void TearDown() override {
    db::dnDoneEngine();
    db::ResetState();
    if (oldLocale_) setenv("LC_ALL", oldLocale_->c_str(), 1); else unsetenv("LC_ALL");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs udbsql on the script (Windows-1252 text, written as UTF-8) over the folder.
  void RunUdbsql(const std::string& script) {
    const auto file = dir_ / "fill.sql";
    std::ofstream(file, std::ios::binary) << rtl::cp1252ToUtf8(script);
    std::filesystem::create_directories(dir_ / "db");
    const std::string command = std::string("'") + UDBSQL_PROGRAM + "' --folder '" + (dir_ / "db").string() + "' '" +
                                file.string() + "' >'" + (dir_ / "out").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  std::filesystem::path dir_;
  std::optional<std::string> oldLocale_;
};

TEST_F(CollationAcrossProcesses, IndexesWrittenByUdbsqlAreSearchedByKeyLocateAndRange) {
  const std::vector<std::string> keys = Keys();
  std::string script =
      "CREATE TABLE names (id INTEGER, name VARCHAR(20));\n"
      "CREATE INDEX bycase ON names (name);\n"
      "CREATE INDEX bynocase ON names (name NOCASE);\n";
  // Shuffled insertion order, so the indexes are built by insertion.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t k = (i * 37) % keys.size();
    script += "INSERT INTO names VALUES (" + std::to_string(k) + ", '" + keys[k] + "');\n";
  }
  RunUdbsql(script);

  db::dnInitEngine();
  EXPECT_EQ(db::State().CollationLocale, "de_DE") << "the engine's start builds the collation";
  db::TUlvoDatabase database;
  database.SetDatabaseName("COLL");
  database.SetFolder((dir_ / "db").string());
  database.Open();
  db::TUlvoTable table;
  table.SetDatabaseName("COLL");
  table.SetTableName("names");

  // Case-sensitive index: walked in collation order, every key found by key.
  table.SetIndexName("bycase");
  table.Open();
  // udbsql stored its index orders; they are in this process's order, so
  // the table takes them as they are instead of sorting anew.
  EXPECT_EQ(table.DataManager()->Indexes().SortCount(), 0);
  std::vector<std::string> walked;
  for (table.First(); !table.Eof(); table.Next()) walked.push_back(table.FieldByName("name").AsString());
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end(),
            [](const std::string& a, const std::string& b) { return db::CollatedStrComp(a, b) < 0; });
  EXPECT_EQ(walked, sorted);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(rtl::cp1252ToUtf8(keys[k]));
    table.SetKey();
    table.FieldByName("name").SetAsString(keys[k]);
    table.Post();
    ASSERT_TRUE(table.GotoKey());
    EXPECT_EQ(table.FieldByName("id").AsInteger(), static_cast<std::int32_t>(k));
    ASSERT_TRUE(table.Locate("name", {rtl::Variant(keys[k])}, {}));
    EXPECT_EQ(table.FieldByName("id").AsInteger(), static_cast<std::int32_t>(k));
  }

  // A key range on the case-sensitive index: exactly the keys between.
  const std::string low = "apfel";
  const std::string high = "M\xFC" "ller";
  table.SetRangeStart();
  table.FieldByName("name").SetAsString(low);
  table.Post();
  table.SetRangeEnd();
  table.FieldByName("name").SetAsString(high);
  table.Post();
  table.ApplyRange();
  std::multiset<std::string> inRange, expectedInRange;
  for (table.First(); !table.Eof(); table.Next()) inRange.insert(table.FieldByName("name").AsString());
  for (const std::string& key : keys)
    if (db::CollatedStrComp(key, low) >= 0 && db::CollatedStrComp(key, high) <= 0) expectedInRange.insert(key);
  EXPECT_EQ(inRange, expectedInRange);
  EXPECT_GT(expectedInRange.size(), 10u);
  table.CancelRange();

  // Case-insensitive index: an upper-cased key finds a record equal to it
  // without case; Locate without case finds one too.
  table.SetIndexName("bynocase");
  for (const std::string& key : keys) {
    const std::string upper = db::CollationUpperCase(key);
    SCOPED_TRACE(rtl::cp1252ToUtf8(upper));
    table.SetKey();
    table.FieldByName("name").SetAsString(upper);
    table.Post();
    ASSERT_TRUE(table.GotoKey());
    EXPECT_EQ(db::CollatedStrIComp(table.FieldByName("name").AsString(), key), 0);
    ASSERT_TRUE(table.Locate("name", {rtl::Variant(upper)}, {ds::loCaseInsensitive}));
    EXPECT_EQ(db::CollatedStrIComp(table.FieldByName("name").AsString(), key), 0);
  }
  table.Close();
}

}  // namespace
