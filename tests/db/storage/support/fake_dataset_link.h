// A dataset link for tests: the connect-time settings as plain fields, and
// every call the engine makes recorded for the test to check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/table/dataset_link.h"

namespace db::testing {

class TFakeDatasetLink : public IDatasetLink {
 public:
  struct TProgress {
    bool Start, Finish;
    std::int32_t PercentDone;
  };

  std::string PasswordValue;
  bool InMemoryValue = false;
  bool TemporaryValue = false;
  bool ReadOnlyValue = false;
  bool CacheDisabledValue = false;
  std::int32_t CacheSizeValue = 1000;
  bool IgnoreBLOBHeaderErrorsValue = false;
  bool EncryptedValue = false;
  std::vector<TProgress> Progress;  // DoBuildIndexesProgress calls in order
  int SearchCalls = 0;              // MatchSearchOperation and RecordMatchesOperation calls

  std::string Password() const override { return PasswordValue; }
  bool InMemory() const override { return InMemoryValue; }
  bool Temporary() const override { return TemporaryValue; }
  bool ReadOnly() const override { return ReadOnlyValue; }
  bool CacheDisabled() const override { return CacheDisabledValue; }
  std::int32_t CacheSize() const override { return CacheSizeValue; }
  bool IgnoreBLOBHeaderErrors() const override { return IgnoreBLOBHeaderErrorsValue; }
  void SetReadOnly(bool value) override { ReadOnlyValue = value; }
  bool GetEncrypted() const override { return EncryptedValue; }
  void DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) override {
    Progress.push_back({bStart, bFinish, percentDone});
  }
  // No records to search: matches stay as the caller cleared them.
  void MatchSearchOperation(const TSearchOperation&, std::uint8_t, TBitsArray&) override { ++SearchCalls; }
  bool RecordMatchesOperation(const TSearchOperation&, std::uint8_t, const std::uint8_t*) override {
    ++SearchCalls;
    return false;
  }
  void PrepareValueBuffer(std::int32_t, std::uint8_t&, std::vector<std::uint8_t>& valueBuffer,
                          const std::string& text) override {
    valueBuffer.assign(text.begin(), text.end());
  }
};

}  // namespace db::testing
