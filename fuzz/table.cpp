// Fuzz target for opening a table: the input holds a `.dat` and an `.idx`
// (4-byte little-endian length of the `.dat`, its bytes, then the `.idx`),
// put into a memory store. The table is opened through the data manager,
// every record is read and every index order walked, then it is closed.
// Damaged input may give an open result or raise the engine's errors,
// nothing else: no crash, no hang, no allocation beyond what the files hold.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/memory_database.h"
#include "rtl/exceptions.h"

namespace {

void Put(db::TAbstractPlainFileSystem& fs, const std::string& name, const std::uint8_t* data, std::size_t size) {
  db::TFileRef f = fs.OpenFile(name, true, false, false);
  f->WriteBuffer(data, static_cast<std::int64_t>(size));
  fs.CloseFile(*f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::size_t datSize = 0;
  for (int i = 0; i < 4; ++i) datSize |= std::size_t{data[i]} << (8 * i);
  data += 4;
  size -= 4;
  if (datSize > size) datSize = size;

  db::ResetState();
  db::StartEngine();  // strings ranked as every program ranks them
  auto fs = std::make_shared<db::TMemoryPlainFileSystem>("fuzz");
  Put(*fs, "T.dat", data, datSize);
  Put(*fs, "T.idx", data + datSize, size - datSize);
  db::testing::TMemoryDatabase database(fs);
  db::testing::TFakeDatasetLink dataset;
  dataset.PasswordValue = "pw";
  {
    auto manager = std::make_shared<db::TUlvoDataManager>("T", database);
    try {
      if (manager->ConnectDataset(dataset) == db::kOpenOk) {
        const std::int32_t count = manager->TableHeader().RecordCount;
        for (std::int32_t r = 0; r < count; ++r) manager->GetRecordBuffer(r);
        for (std::int32_t i = 0; i < manager->Indexes().IndexCount(); ++i) {
          manager->Indexes().PrepareIndex(i, 0);
          for (auto c = manager->Indexes().Order(i).CursorAt(0); !c.AtEnd(); c.Next()) {
            manager->GetRecordBuffer(c.Value());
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
