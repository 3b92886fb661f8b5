// Fuzz target for loading BLOB headers. Input: one byte giving the size of
// `.bdf` in 64-byte steps, one byte of table settings (bits 0-1 the BLOB
// compression level, bit 2 enciphered, bit 3 a table older than compressed
// headers), then the `.bif` file. A table of two BLOB fields loads it from a
// memory store and, when it loads, every value of the first 64 records is
// read. Only the engine's own errors may come out; no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/table/blob_storage.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/files/memory_file_system.h"
#include "rtl/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  auto store = std::make_shared<db::TMemoryPlainFileSystem>("fuzz");
  db::TFileRef bif = store->OpenFile("t.bif", true, false, false);
  db::TFileRef bdf = store->OpenFile("t.bdf", true, false, false);
  bif->WriteBuffer(data + 2, static_cast<std::int64_t>(size - 2));
  std::vector<std::uint8_t> blocks(static_cast<std::size_t>(data[0]) * 64);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i * 31 + 7);
  if (!blocks.empty()) bdf->WriteBuffer(blocks.data(), static_cast<std::int64_t>(blocks.size()));

  db::TTableHeader header;
  header.BLOBCompression = data[1] & 3;
  header.Encrypted = (data[1] >> 2) & 1;
  header.Version = (data[1] & 8) != 0 ? 1.0 : db::kCurrentTableVersion;
  const std::vector<db::TFieldHeader> fields = {{"Notes", db::ftMemo, 0, 0}, {"N", db::ftInteger, 4, 0},
                                                {"Pic", db::ftGraphic, 0, 0}};
  db::TBlobTable table;
  table.TableName = "t";
  table.Header = &header;
  table.Fields = &fields;
  table.ReadOnly = true;
  table.Password = "fuzz";
  table.BifName = "t.bif";
  table.Bif = &bif;
  table.Bdf = bdf.get();

  db::TBlobStorage blobs;
  blobs.InitHeader(db::kDefaultBLOBBlockSize, header.Version);
  try {
    blobs.Load(table);
  } catch (const rtl::Exception&) {
    return 0;
  }
  const std::int32_t records = blobs.FileHeader().RecordCount < 64 ? blobs.FileHeader().RecordCount : 64;
  for (std::int32_t r = 0; r < records; ++r) {
    for (const std::int32_t fieldNo : {0, 2}) {
      db::TMemoryByteStream value;
      try {
        blobs.ReadValue(table, &value, fieldNo, r);
      } catch (const rtl::Exception&) {
      }
    }
  }
  return 0;
}
