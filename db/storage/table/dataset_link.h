// IDatasetLink: one dataset connected to a table's storage, as the storage
// engine sees it: the settings it reads when connecting, the read-only and
// encryption properties, the index-building progress and the search
// callbacks. The database components implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

struct TSearchOperation;  // one condition of the search-condition parser
class TBitsArray;         // engine array of one bit per record

class IDatasetLink {
 public:
  virtual ~IDatasetLink() = default;

  // Read when connecting.
  virtual std::string Password() const = 0;
  virtual bool InMemory() const = 0;
  virtual bool Temporary() const = 0;         // the SQL engine's temporary tables
  virtual bool ReadOnly() const = 0;
  virtual bool CacheDisabled() const = 0;     // negation of the published CacheEnabled
  virtual std::int32_t CacheSize() const = 0; // default 1000
  virtual bool IgnoreBLOBHeaderErrors() const = 0;

  // Closes the dataset first when it is open, then stores value.
  virtual void SetReadOnly(bool value) = 0;
  // The open table's header flag, else the stored property.
  virtual bool GetEncrypted() const = 0;
  virtual void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) = 0;

  // Sets the entry of every record that satisfies the operation to 1.
  virtual void MatchSearchOperation(const TSearchOperation& operation, std::uint8_t options, TBitsArray& matches) = 0;
  virtual bool RecordMatchesOperation(const TSearchOperation& operation, std::uint8_t options,
                                      const std::uint8_t* record) = 0;
  // Fills the value buffer (allocated as a record buffer when empty) with
  // text in field fieldNo's record form; may change the operator.
  virtual void PrepareValueBuffer(std::int32_t fieldNo, std::uint8_t& op, std::vector<std::uint8_t>& valueBuffer,
                                  const std::string& text) = 0;
};

}  // namespace db
