// What one durable commit costs in syncs to disk, counted by the write-fault
// hook: single-record posts through a dataset (inserts, edits that rewrite
// committed records, deletes, in turns) on a folder and on a container
// database with syncs on. A post is its own commit, and after the first few
// (which may create files) each costs one sync, apart from the rare
// checkpoint of the table's journal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "db/access/dataset_fixture.h"
#include "db/storage/container/usfs_state.h"

namespace db::testing {
namespace {

using CommitSyncs = DatasetTest;

TEST_F(CommitSyncs, EachPostIsOneSync) {
  for (const TStoreKind kind : {TStoreKind::Folder, TStoreKind::SingleFile}) {
    SCOPED_TRACE(kind == TStoreKind::Folder ? "folder" : "container");
    const std::string alias = kind == TStoreKind::Folder ? "F" : "C";
    Database(kind, alias);
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Num", ftInteger)}, {Idx("ByNum", "Num")}, {}, alias);
    AppendRows("T", {{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}}, "", alias);
    TUlvoDataset& ds = Open("T", alias);
    const auto syncs = [] { return usfs::State().WriteFault.SyncCount; };
    constexpr int kWarmUp = 6;
    constexpr int kPosts = 60;
    std::int64_t start = 0;
    for (int i = 0; i < kWarmUp + kPosts; ++i) {
      if (i == kWarmUp) start = syncs();
      switch (i % 3) {
        case 0:
          ds.Append();
          ds.FieldByName("Name").SetAsString("n" + std::to_string(i));
          ds.FieldByName("Num").SetAsInteger(100 + i);
          ds.Post();
          break;
        case 1:
          ds.First();
          ds.Edit();
          ds.FieldByName("Num").SetAsInteger(200 + i);
          ds.Post();
          break;
        default:
          ds.Last();
          ds.Delete();
          break;
      }
    }
    EXPECT_LE(syncs() - start, kPosts) << "syncs for " << kPosts << " posts";
    EXPECT_EQ(ds.RecordCount(), 3);
  }
}

}  // namespace
}  // namespace db::testing
