// Damaged table files at open: single-byte changes at every position of a
// small table's `.dat` and `.idx`, and every truncation of each, either open
// (every record readable, every order a permutation) or give an open result
// or the engine's error; nothing crashes (the sanitizer build checks the
// memory side).
#include <gtest/gtest.h>

#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/memory_database.h"
#include "db/storage/support/table_file_fixture.h"

namespace db::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A plain value, so each damage case copies the good image and changes one byte or cuts one
// member. The test picks Dat or Idx through a member pointer and runs the same loops over both.
struct TTableImage {
  Bytes Dat, Idx;
};

void Put(TAbstractPlainFileSystem& fs, const std::string& name, const Bytes& bytes) {
  TFileRef f = fs.OpenFile(name, true, false, false);
  f->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  fs.CloseFile(*f);
}

Bytes Get(TAbstractPlainFileSystem& fs, const std::string& name) {
  TFileRef f = fs.OpenFile(name, false, true, false);
  Bytes bytes(static_cast<std::size_t>(f->GetSize()));
  f->SetPosition(0);
  f->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  fs.CloseFile(*f);
  return bytes;
}

// Opens the files; true when the open succeeded (and everything read back).
bool Opens(const TTableImage& files, TTableImage* after = nullptr) {
  // A new in-memory store for each call, so nothing that one damaged open writes can reach the
  // next case.
  auto fs = std::make_shared<TMemoryPlainFileSystem>("damage");
  Put(*fs, "T.dat", files.Dat);
  Put(*fs, "T.idx", files.Idx);
  TMemoryDatabase database(fs);
  TFakeDatasetLink dataset;
  auto m = std::make_shared<TUlvoDataManager>("T", database);
  bool opened = false;
  try {
    opened = m->ConnectDataset(dataset) == kOpenOk;
    if (opened) {
      // The count comes from the header as loaded, which may itself be the damaged part, so the
      // checks below hold the table to its own claim and not to the three records written.
      const std::int32_t count = m->TableHeader().RecordCount;
      for (std::int32_t r = 0; r < count; ++r) m->GetRecordBuffer(r);
      for (std::int32_t i = 0; i < m->Indexes().IndexCount(); ++i) {
        m->Indexes().PrepareIndex(i, 0);
        // Marks the rows already met. With three records the walk 2, 0, 0 fails at its third step,
        // because row 0 is already marked; an order of the wrong length fails the Count() check
        // after the walk.
        std::vector<bool> seen(static_cast<std::size_t>(count));
        for (auto c = m->Indexes().Order(i).CursorAt(0); !c.AtEnd(); c.Next()) {
          const std::int32_t r = c.Value();
          EXPECT_TRUE(r >= 0 && r < count && !seen[static_cast<std::size_t>(r)]) << "order " << i;
          // The range is tested again because EXPECT_TRUE does not stop the function, and an
          // out-of-range row would index outside `seen`.
          if (r >= 0 && r < count) seen[static_cast<std::size_t>(r)] = true;
        }
        EXPECT_EQ(m->Indexes().Order(i).Count(), count);
      }
    }
  } catch (const rtl::Exception&) {
    // Only rtl::Exception counts as a refusal. Any other exception, such as std::bad_alloc, leaves
    // this function and fails the test.
    opened = false;
  }
  // Runs after a refused open too, and before `after` is filled, so that the image includes what
  // the close writes.
  m->DisconnectDataset(dataset);
  if (after != nullptr) *after = {Get(*fs, "T.dat"), Get(*fs, "T.idx")};
  return opened;
}

// The names are stored as "c", "a", "b", so the order by name (rows 1, 2, 0) differs from the
// stored order.
TTableImage SmallTable() {
  const std::vector<TFieldHeader> fields = {Field("Name", ftString, 6), Field("N", ftSmallint, 2)};
  const TRecordGeometry g = ComputeRecordGeometry(fields, kCurrentTableVersion);
  TTableImage files;
  files.Dat = DatImage(Header(kCurrentTableVersion, fields, 3), fields,
                       {Record(g, {'c', 0, 0, 0, 0, 0, 1}, 1), Record(g, {'a', 0, 0, 0, 0, 0, 3}, 2),
                        Record(g, {'b', 0, 0, 0, 0, 0, 2}, 3)});
  TTableImage saved;
  EXPECT_TRUE(Opens(files, &saved));  // writes the default `.idx`
  return saved;
}

TEST(DataManagerDamage, EverySingleByteChangeAndTruncation) {
  ResetState();
  const TTableImage table = SmallTable();
  ASSERT_FALSE(table.Idx.empty());
  // The undamaged image has to open, or the refusals counted below would say nothing about the
  // damage.
  ASSERT_TRUE(Opens(table));
  for (Bytes TTableImage::*part : {&TTableImage::Dat, &TTableImage::Idx}) {
    const Bytes& original = table.*part;
    SCOPED_TRACE(part == &TTableImage::Dat ? "dat" : "idx");
    int refused = 0;
    for (std::size_t at = 0; at < original.size(); ++at) {
      const std::uint8_t b = original[at];
      // For a byte 0x03 the values are 0x00, 0xFF, 0x02, 0x83 and 0x7F: both extremes, the lowest
      // and highest bit flipped, and the largest positive top byte of a signed number.
      for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xFF}, std::uint8_t(b ^ 0x01),
                                       std::uint8_t(b ^ 0x80), std::uint8_t{0x7F}}) {
        if (value == b) continue;
        TTableImage damaged = table;
        (damaged.*part)[at] = value;
        if (!Opens(damaged)) ++refused;
        // Failures inside Opens do not end the loop by themselves; stopping here names the first
        // damage that caused one.
        if (::testing::Test::HasFailure()) FAIL() << "byte " << at << " = " << int{value};
      }
    }
    for (std::size_t size = 0; size < original.size(); ++size) {
      TTableImage cut = table;
      (cut.*part).resize(size);
      if (!Opens(cut)) ++refused;
      if (::testing::Test::HasFailure()) FAIL() << "cut to " << size;
    }
    // A damaged `.idx` never fails the open; a damaged `.dat` often does.
    if (part == &TTableImage::Idx) {
      EXPECT_EQ(refused, 0);
    } else {
      EXPECT_GT(refused, 0);
    }
  }
  ResetState();
}

}  // namespace
}  // namespace db::testing
