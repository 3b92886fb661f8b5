// Opening tables whose `.dat` header holds damaged sizes or counts: the open
// ends at once with the engine's error, allocates nothing the file cannot
// back, and blames the password only for a plausible record that fails its
// check. Each damage is tried on an encrypted table and on its plain twin.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

#include "db/storage/support/manager_fixture.h"

namespace db::testing {
namespace {

// The kernel's resident-memory peak of this process in bytes.
std::int64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return std::int64_t{usage.ru_maxrss} * 1024;
}

// How far `action` raised the resident-memory peak. The peak is reset to the
// current size first where the kernel allows it; elsewhere the growth over
// the earlier peak is a lower bound.
std::int64_t PeakGrowth(const std::function<void()>& action) {
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::int64_t before = PeakResident();
  action();
  return PeakResident() - before;
}

class DamagedHeaderOpenTest : public ManagerTest {
 protected:
  // Changes the header, the field headers or sets a `.idx` image.
  using TDamage = std::function<void(TTableHeader&, std::vector<TFieldHeader>&, std::vector<std::uint8_t>&)>;

  // The people table of three records (enciphered with "pw" when asked)
  // under a header changed by `damage`; the records keep their real layout.
  void WriteDamaged(const std::string& table, const TDamage& damage, bool encrypted) {
    const std::vector<TFieldHeader> real = PeopleFields();
    const TRecordGeometry g = ComputeRecordGeometry(real, kCurrentTableVersion);
    std::vector<std::vector<std::uint8_t>> records;
    for (std::int32_t i = 0; i < 3; ++i) {
      records.push_back(Record(g, PeopleData(i, 3), i + 1));
      if (encrypted) TRecordCipher("pw", g).ChangeBufferEncryption(records.back().data(), true);
    }
    TTableHeader h = Header(kCurrentTableVersion, real, 3);
    h.Encrypted = encrypted ? 1 : 0;
    std::vector<TFieldHeader> fields = real;
    std::vector<std::uint8_t> idx;
    damage(h, fields, idx);
    // A field count beyond the field headers is written over the encoded one.
    const std::vector<std::uint8_t> storedCount = Int32Bytes(h.FieldCount);
    h.FieldCount = static_cast<std::int32_t>(fields.size());
    std::vector<std::uint8_t> dat = DatImage(h, fields, records);
    std::copy(storedCount.begin(), storedCount.end(), dat.begin() + kVersionOffset - 8);
    WriteFile(Db(), table + ".dat", dat);
    if (!idx.empty()) WriteFile(Db(), table + ".idx", idx);
  }

  // A `.idx` header of `count` indexes with one definition claiming `fields` fields.
  static std::vector<std::uint8_t> IndexFile(std::int32_t count, std::int32_t fields) {
    TLeWriter idx;
    EncodeIndexFileHeader(TIndexFileHeader{7, count, kCurrentTableVersion}, idx);
    idx.ShortString("@ID", kNameWidth);
    idx.I32(fields);
    idx.I32(-1);
    return idx.Take();
  }

  // The error an open with password "pw" raised, or its result code.
  std::string OpenOutcome(const std::string& table) {
    TUlvoDataManager& m = Manager(table);
    TFakeDatasetLink ds;
    ds.PasswordValue = "pw";
    std::int32_t result = kOpenOk;
    const std::string raised = Raised([&] { result = m.ConnectDataset(ds); });
    if (result == kOpenOk && raised.empty()) m.DisconnectDataset(ds);
    return raised.empty() ? "open result " + std::to_string(result) : raised;
  }
};

TEST_P(DamagedHeaderOpenTest, DamagedSizesFailFastAsDamage) {
  const std::string corrupted = "Table is corrupted";
  const std::string fileError = "open result " + std::to_string(kOpenFileError);
  const std::string opened = "open result " + std::to_string(kOpenOk);
  struct Case {
    const char* What;
    TDamage Damage;
    std::string Outcome;  // part of the raised text, or the open result
  };
  const std::vector<Case> cases = {
      {"field size 60,000,000", [](TTableHeader&, auto& f, auto&) { f[0].Size = 60'000'000; }, corrupted},
      {"field size past the record-size limit", [](TTableHeader&, auto& f, auto&) { f[0].Size = 1'000'000'000; },
       fileError},
      {"field size far past the record-size limit", [](TTableHeader&, auto& f, auto&) { f[0].Size = 2'000'000'000; },
       fileError},
      {"record count 1,000,000,000", [](TTableHeader& h, auto&, auto&) { h.RecordCount = 1'000'000'000; }, corrupted},
      {"record count and field size both large",
       [](TTableHeader& h, auto& f, auto&) {
         h.RecordCount = 1'000'000;
         f[0].Size = 100'000;
       },
       corrupted},
      {"field count 1,000,000,000", [](TTableHeader& h, auto&, auto&) { h.FieldCount = 1'000'000'000; }, fileError},
      {"negative record count", [](TTableHeader& h, auto&, auto&) { h.RecordCount = -1; }, fileError},
      {"index count 1,000,000,000", [](TTableHeader&, auto&, auto& idx) { idx = IndexFile(1'000'000'000, 1); },
       opened},
      {"index field count 1,000,000,000",
       [](TTableHeader&, auto&, auto& idx) { idx = IndexFile(1, 1'000'000'000); }, opened},
  };
  for (const Case& c : cases) {
    for (const bool encrypted : {true, false}) {
      SCOPED_TRACE(std::string(c.What) + (encrypted ? ", encrypted" : ", plain"));
      WriteDamaged("T", c.Damage, encrypted);
      std::string outcome;
      const auto start = std::chrono::steady_clock::now();
      const std::int64_t grown = PeakGrowth([&] { outcome = OpenOutcome("T"); });
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_NE(outcome.find(c.Outcome), std::string::npos) << outcome;
      EXPECT_EQ(outcome.find("assword"), std::string::npos) << outcome;
      EXPECT_LT(took, std::chrono::milliseconds(100));
      EXPECT_LT(grown, 50 << 20);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DamagedHeaderOpenTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing
