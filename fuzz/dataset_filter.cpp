// Fuzz target for a dataset's Filter. Input: one byte choosing the filter
// options (bit 0 case-insensitive, bit 1 no partial compare), then the
// Filter text, set with Filtered on a small table with one field of each
// searchable type and automatic indexes, followed by a rebuild. Errors of
// the filter language and of value conversion are expected; anything else
// escaping, a crash, or (with exact comparison, where the index path and
// the single-record test compare alike) a visible list that differs from
// the records the compiled condition accepts one by one, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/registries.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace {

struct TSetup {
  std::string dir;
  std::unique_ptr<db::TUlvoDatabase> database;
  std::unique_ptr<db::TUlvoDataset> dataset;
};

template <class T>
void Put(std::vector<std::uint8_t>& record, const db::TRecordGeometry& g, std::size_t field, T value) {
  std::memcpy(record.data() + g.FieldOffsets[field], &value, sizeof value);
}

// The table "F": String, SmallInt, Integer, Word, Boolean, Float, Currency,
// Date, Time, DateTime, WideString, LargeInt, Memo; six rows, one all null.
TSetup& Setup() {
  static TSetup* setup = [] {
    auto* s = new TSetup;
    rtl::ResetState();
    db::ResetState();
    std::string dir = (std::filesystem::temp_directory_path() / "fuzz-dsf-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    s->dir = dir;
    db::dnInitEngine();
    s->database = std::make_unique<db::TUlvoDatabase>(nullptr);
    s->database->SetDatabaseName("FZ");
    s->database->SetFolder(dir);
    s->database->Open();
    const auto manager = db::dnGetDataManager("F", s->database->Handle());
    manager->CreateTable({{"S", db::ftString, 12},
                          {"SI", db::ftSmallint},
                          {"I", db::ftInteger},
                          {"W", db::ftWord},
                          {"B", db::ftBoolean},
                          {"F", db::ftFloat},
                          {"C", db::ftCurrency},
                          {"D", db::ftDate},
                          {"T", db::ftTime},
                          {"DT", db::ftDateTime},
                          {"WS", db::ftWideString, 20},
                          {"L", db::ftLargeint},
                          {"M", db::ftMemo}},
                         {}, 1000, true);
    s->dataset = std::make_unique<db::TUlvoDataset>(nullptr);
    s->dataset->SetDatabaseName("FZ");
    s->dataset->SetTableName("F");
    s->dataset->Open();
    db::TUlvoDataManager& m = *s->dataset->DataManager();
    const db::TRecordGeometry& g = m.Geometry();
    const char* names[] = {"Abc", "abd", "M\xFCller", "Ab", "zz", ""};
    for (int row = 0; row < 6; ++row) {
      std::vector<std::uint8_t> record(static_cast<std::size_t>(g.RecordSize), 0);
      const std::int32_t id = m.TableHeader().LastAutoInc + 1;
      std::memcpy(record.data() + g.RecordDataSize, &id, 4);
      if (row == 5) {
        std::memset(record.data() + g.NullBitmapOffset, 0xFF, static_cast<std::size_t>(g.NullBitmapSize));
      } else {
        std::memcpy(record.data() + g.FieldOffsets[0], names[row], std::strlen(names[row]));
        Put(record, g, 1, static_cast<std::int16_t>(row - 2));
        Put(record, g, 2, static_cast<std::int32_t>(row * 1000 - 1500));
        Put(record, g, 3, static_cast<std::uint16_t>(row * 7));
        Put(record, g, 4, static_cast<std::int16_t>(row % 2));
        Put(record, g, 5, 0.1 * row - 0.25);
        Put(record, g, 6, 2.5 * row);
        Put(record, g, 7, static_cast<std::int32_t>(738000 + row));
        Put(record, g, 8, static_cast<std::int32_t>(row * 3600000));
        Put(record, g, 9, 63800000000000.0 + row * 86400000.0);
        record[static_cast<std::size_t>(g.FieldOffsets[10])] = static_cast<std::uint8_t>('a' + row);
        Put(record, g, 11, static_cast<std::int64_t>(row) << 40);
        if (row == 2) record[static_cast<std::size_t>(g.NullBitmapOffset) + 12 / 8] |= 1u << (12 % 8);
      }
      m.DisableAutoSave();
      m.AppendRecord(record.data(), 0);
      if (m.HasBLOBs()) {
        m.dnAddBLOBRecord();
        if (row != 2 && row != 5) {
          const std::string memo = std::string("memo ") + names[row];
          db::TMemoryByteStream value(std::vector<std::uint8_t>(memo.begin(), memo.end()));
          m.WriteBLOBValue(&value, 12, m.TableHeader().RecordCount - 1);
        }
      }
      m.EnableAutoSave(true);
    }
    s->dataset->RebuildRecordList();
    // Closed before the engine's own state goes at exit.
    std::atexit([] {
      TSetup& done = Setup();
      done.dataset.reset();
      done.database.reset();
      db::dnDoneEngine();
      std::error_code ec;
      std::filesystem::remove_all(done.dir, ec);
    });
    return s;
  }();
  return *setup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  db::TUlvoDataset& ds = *Setup().dataset;
  ds.Filtered(false);
  ds.FilterOptions = {};
  if ((data[0] & 1) != 0) ds.FilterOptions.Include(ds::foCaseInsensitive);
  if ((data[0] & 2) != 0) ds.FilterOptions.Include(ds::foNoPartialCompare);
  ds.SetFilter(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  try {
    ds.Filtered(true);
    ds.RebuildRecordList();
  } catch (const rtl::Exception&) {
    return 0;
  }
  if ((data[0] & 2) == 0 || !ds.IsFilterActive()) return 0;
  db::TSearchParser& parser = ds.FilterParser();
  if (parser.CompiledCount() == 0) return 0;
  db::TUlvoDataManager& m = *ds.DataManager();
  std::vector<std::uint8_t> accepted(static_cast<std::size_t>(m.TableHeader().RecordCount), 0);
  try {
    for (std::int32_t r = 0; r < m.TableHeader().RecordCount; ++r) {
      accepted[static_cast<std::size_t>(r)] = parser.MatchRecord(m.GetRecordBuffer(r)) ? 1 : 0;
    }
  } catch (const rtl::Exception&) {
    return 0;
  }
  std::size_t count = 0;
  for (const std::uint8_t a : accepted) count += a;
  if (count != ds.VisibleRecords().size()) std::abort();
  for (const std::int32_t r : ds.VisibleRecords()) {
    if (accepted[static_cast<std::size_t>(r)] == 0) std::abort();
  }
  return 0;
}
