// Fuzz target for opening a table with BLOB fields. Input: the `.dat`
// length and the `.bif` length as 4 bytes little-endian each, the `.dat`,
// the `.bif`, then the `.bdf`. The table is opened through the data manager
// (BLOB headers loaded, the row count repaired), every record and every
// BLOB value of the first 64 records read, then it is closed. Damaged input
// may give an open result or raise the engine's errors, nothing else: no
// crash, no hang, no allocation beyond what the files hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "db/storage/engine_state.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/memory_database.h"
#include "db/storage/table/data_manager.h"
#include "rtl/exceptions.h"

namespace {

void Put(db::TAbstractPlainFileSystem& fs, const std::string& name, const std::uint8_t* data, std::size_t size) {
  db::TFileRef f = fs.OpenFile(name, true, false, false);
  if (size > 0) f->WriteBuffer(data, static_cast<std::int64_t>(size));
  fs.CloseFile(*f);
}

std::size_t Le32(const std::uint8_t* data) {
  std::size_t n = 0;
  for (int i = 0; i < 4; ++i) n |= std::size_t{data[i]} << (8 * i);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t* dat = data + 8;
  size -= 8;
  const std::size_t datSize = std::min(Le32(data), size);
  const std::uint8_t* bif = dat + datSize;
  const std::size_t bifSize = std::min(Le32(data + 4), size - datSize);
  const std::uint8_t* bdf = bif + bifSize;
  const std::size_t bdfSize = size - datSize - bifSize;

  db::ResetState();
  db::StartEngine();  // strings ranked as every program ranks them
  auto fs = std::make_shared<db::TMemoryPlainFileSystem>("fuzz");
  Put(*fs, "T.dat", dat, datSize);
  Put(*fs, "T.bif", bif, bifSize);
  Put(*fs, "T.bdf", bdf, bdfSize);
  db::testing::TMemoryDatabase database(fs);
  db::testing::TFakeDatasetLink dataset;
  dataset.PasswordValue = "pw";
  {
    auto manager = std::make_shared<db::TUlvoDataManager>("T", database);
    try {
      if (manager->ConnectDataset(dataset) == db::kOpenOk) {
        const std::int32_t count = manager->TableHeader().RecordCount;
        for (std::int32_t r = 0; r < count; ++r) manager->GetRecordBuffer(r);
        const auto& fields = manager->FieldHeaders();
        for (std::int32_t r = 0; r < std::min(count, 64); ++r) {
          for (std::size_t f = 0; f < fields.size(); ++f) {
            if (!db::IsBLOBFieldType(fields[f].FieldType)) continue;
            db::TMemoryByteStream value;
            try {
              manager->ReadBLOBValue(&value, static_cast<std::int32_t>(f), r);
            } catch (const rtl::Exception&) {
            }
          }
        }
      }
    } catch (const rtl::Exception&) {
    }
    manager->DisconnectDataset(dataset);
  }
  db::ResetState();
  return 0;
}
