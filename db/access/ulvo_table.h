// TUlvoTable: the component through which the application and the SQL
// engine open one stored table. The dataset (TUlvoDataset) does the work of
// opening, fetching, editing, index selection and table maintenance; the
// table adds its published surface — the version text, the maintenance
// calls under their public names — and opens an inactive table for the
// index calls that need it, leaving Active as it found it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/dataset.h"
#include "db/access/ulvo_dataset.h"

namespace db {

class TUlvoTable : public TUlvoDataset {
 public:
  explicit TUlvoTable(ds::TComponent* owner = nullptr) : TUlvoDataset(owner) {}
  std::string ClassName() const override { return "TUlvoTable"; }

  // The engine version as written to form resources: "6.50 ", with "."
  // whatever the program's decimal separator. Writing it changes nothing.
  std::string GetCurrentVersion() const;
  void SetCurrentVersion(const std::string& value);

  // Creates the table from FieldDefs and IndexDefs with AutoIndexes, the
  // cache and BLOB settings, Encrypted and Password.
  void CreateTable();
  // Deletes the table's files.
  void DeleteTable();
  // Replaces the table by the structure and rows of source's dataset; false
  // with the reasons in log when something was left out.
  bool ImportTable(ds::TDataSource* source, const ds::TIndexDefs* indexDefs, std::string& log);
  // Re-creates the table with these settings, keeping every row.
  void RestructureTable(bool encrypted, const std::string& password, TCompressionLevel compression,
                        std::int32_t blockSize);
  // Adds an index with progress reports on (OnBuildIndexesProgress or the
  // progress hooks); an inactive table is opened for the call and closed
  // again, also when the storage raises.
  void AddIndex(const std::string& name, const std::string& fields, const std::string& caseInsensitiveFields,
                const std::string& descendingFields, const ds::TIndexOptions& options);
  // Deletes an index; Active is restored as in AddIndex.
  void DeleteIndex(const std::string& name);

  // --- Provider interface (table_provider.cpp) ---
  // A copy of the index that orders the records: IndexName's, else the one
  // serving IndexFieldNames, else the first primary index not named "@...",
  // else the first unique one; only an index whose fields are all dataset
  // fields counts. nullptr when none.
  std::unique_ptr<ds::TIndexDef> PSGetDefaultOrder() override;
  // The fields flagged as key fields, else (the table existing) those of the
  // first unique index whose fields are all dataset fields (any unique index
  // when the dataset has no fields); "" when none.
  std::string PSGetKeyFields() override;
  // TableName.
  std::string PSGetTableName() override { return TableName(); }
  // The index definitions of those types (all with none).
  std::vector<ds::TIndexDef> PSGetIndexDefs(ds::TIndexOptions types) override;
  // Parameters restrict the open table to the key range from and to their
  // values (by name to that field, unnamed by position to the current
  // index's fields); none cancels the range of an active table.
  void PSSetParams(const ds::TParams& params) override;
  // A non-empty text becomes TableName.
  void PSSetCommandText(std::string_view text) override;
};

}  // namespace db
