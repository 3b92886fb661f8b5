// Damaged `.dat` headers: every single-byte change and every truncation of
// small tables in both layouts either reads as a consistent set of headers
// or raises the engine's error; nothing crashes or allocates beyond the file.
#include <gtest/gtest.h>

#include "db/storage/files/memory_file_system.h"
#include "db/storage/support/table_file_fixture.h"
#include "db/storage/format/table_version.h"

namespace db::testing {
namespace {

std::vector<std::uint8_t> SmallTable(double version) {
  const std::vector<TFieldHeader> fields = {Field("Name", ftString, 6), Field("N", ftSmallint, 2),
                                            Field("Memo", ftMemo, 0)};
  const TRecordGeometry g = ComputeRecordGeometry(fields, version);
  return DatImage(Header(version, fields, 2), fields, {Record(g, {'a'}, 1), Record(g, {'b'}, 2)});
}

// Reads the headers of `bytes`; false when they raised the engine's error.
bool ReadsConsistently(TAbstractPlainFileSystem& fs, const std::vector<std::uint8_t>& bytes) {
  TFileRef f = fs.OpenFile("T.dat", true, false, false);
  f->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  bool read = true;
  try {
    const TTableHeaders h = ReadTableHeaders(*f, "T");
    EXPECT_EQ(h.Fields.size(), static_cast<std::size_t>(h.Table.FieldCount));
    EXPECT_LE(h.Geometry.DataStart, static_cast<std::int64_t>(bytes.size()));
    EXPECT_GE(h.Table.RecordCount, 0);
    EXPECT_TRUE(h.Table.Version > 1.11 && h.Table.Version <= kCurrentTableVersion &&
                !(h.Table.Version >= kOldLayoutLimit && h.Table.Version <= kAmbiguousVersionLimit));
    EXPECT_FALSE(h.Table.RecordIdName.empty());
  } catch (const rtl::Exception&) {
    read = false;
  }
  fs.CloseFile(*f);
  return read;
}

TEST(TableDamage, EverySingleByteChangeAndTruncation) {
  auto fs = std::make_shared<TMemoryPlainFileSystem>("damage");
  for (double version : {4.5, 2.1}) {
    SCOPED_TRACE(version);
    const std::vector<std::uint8_t> table = SmallTable(version);
    ASSERT_TRUE(ReadsConsistently(*fs, table));
    // The headers only: record bytes are not read here.
    const std::size_t headerEnd = static_cast<std::size_t>(ComputeRecordGeometry(
        {Field("a", ftString, 6), Field("b", ftSmallint, 2), Field("c", ftMemo, 0)}, version).DataStart);
    int refused = 0;
    for (std::size_t at = 0; at < headerEnd; ++at) {
      std::vector<std::uint8_t> bytes = table;
      for (int value = 0; value < 256; ++value) {
        if (value == table[at]) continue;
        bytes[at] = static_cast<std::uint8_t>(value);
        if (!ReadsConsistently(*fs, bytes)) ++refused;
        if (::testing::Test::HasFailure()) FAIL() << "byte " << at << " = " << value;
      }
    }
    EXPECT_GT(refused, 0);
    for (std::size_t size = 0; size < table.size(); ++size) {
      const std::vector<std::uint8_t> cut(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_EQ(ReadsConsistently(*fs, cut), size >= headerEnd) << "cut to " << size;
    }
  }
}

}  // namespace
}  // namespace db::testing
