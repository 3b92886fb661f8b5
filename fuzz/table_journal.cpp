// Fuzz target for the redo journal met at a table's open. Input: one flag
// byte (bit 0: the rest of the journal is an entry's body, framed here with
// a valid head and checksum so the body's parser is reached; bit 1: a
// read-only open; with bit 0, bit 2: the body split in the middle into two
// entries, bit 3: the last entry's commit mark (checksum) damaged, bit 4:
// the last entry torn short), the `.dat` length as 4 bytes little-endian,
// the `.dat`, then the journal. An empty `.bdf` is beside them. The table is opened (completing
// or discarding the journal), every record read, then closed. Damaged input
// may give an open result or raise the engine's errors, nothing else: no
// crash, no hang, no allocation beyond what the files hold.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/container/crc32.h"
#include "db/storage/engine_state.h"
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

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// "TJNL", version 1, body length, body, CRC-32 of what precedes it.
std::vector<std::uint8_t> Framed(const std::uint8_t* body, std::size_t size) {
  std::vector<std::uint8_t> out = {'T', 'J', 'N', 'L'};
  PutLe(out, 1, 4);
  PutLe(out, size, 8);
  out.insert(out.end(), body, body + size);
  PutLe(out, usfs::Crc32(out.data(), out.size()), 4);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::uint8_t flags = data[0];
  std::size_t datSize = 0;
  for (int i = 0; i < 4; ++i) datSize |= std::size_t{data[1 + i]} << (8 * i);
  data += 5;
  size -= 5;
  if (datSize > size) datSize = size;
  std::vector<std::uint8_t> journal;
  if ((flags & 1) != 0) {
    const std::uint8_t* body = data + datSize;
    const std::size_t bodySize = size - datSize;
    const std::size_t first = (flags & 4) != 0 ? bodySize / 2 : bodySize;
    journal = Framed(body, first);
    std::size_t lastStart = 0;
    if (first < bodySize) {
      lastStart = journal.size();
      const std::vector<std::uint8_t> second = Framed(body + first, bodySize - first);
      journal.insert(journal.end(), second.begin(), second.end());
    }
    if ((flags & 8) != 0) journal.back() ^= 0x5A;
    if ((flags & 16) != 0) journal.resize(std::max(lastStart, journal.size() - 3));
  } else {
    journal.assign(data + datSize, data + size);
  }

  db::ResetState();
  db::StartEngine();  // strings ranked as every program ranks them
  auto fs = std::make_shared<db::TMemoryPlainFileSystem>("fuzz");
  Put(*fs, "T.dat", data, datSize);
  Put(*fs, "T.jnl", journal.data(), journal.size());
  Put(*fs, "T.bdf", nullptr, 0);
  db::testing::TMemoryDatabase database(fs);
  db::testing::TFakeDatasetLink dataset;
  dataset.PasswordValue = "pw";
  dataset.ReadOnlyValue = (flags & 2) != 0;
  {
    auto manager = std::make_shared<db::TUlvoDataManager>("T", database);
    try {
      if (manager->ConnectDataset(dataset) == db::kOpenOk) {
        const std::int32_t count = manager->TableHeader().RecordCount;
        for (std::int32_t r = 0; r < count; ++r) manager->GetRecordBuffer(r);
      }
    } catch (const rtl::Exception&) {
    }
    manager->DisconnectDataset(dataset);
  }
  db::ResetState();
  return 0;
}
