// A process killed during a disk write can leave that write cut at a
// memory-page boundary of the container file, and container pages straddle
// such boundaries (the part header shifts them). A cut write must never
// cost bytes the write did not change: every disk write of a partial file
// write is cut at each boundary it crosses, and the bytes before and
// behind the written range must still read back.
//
// The page maps and the space maps are cut the same way: every write of an
// operation is cut at each boundary inside the bytes it changed, and every
// image between two writes is kept too. Each image must open, pass the
// check, and hold every file as before the operation or as after it.
#include <algorithm>
#include <map>

#include "container_test_support.h"
#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::GetFile;
using testing::OpenContainer;
using testing::Pattern;
using testing::PutFile;
using Bytes = std::vector<std::uint8_t>;

class TornWriteTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
  std::string torn_ = dir_ / "TORN.UDB";
};

TEST_F(TornWriteTest, CutWriteKeepsTheOtherBytesOfItsPages) {
  constexpr int d = 4096 - kPageHeaderSize;  // data bytes of a normal page
  struct Case {
    const char* what;
    int size, offset, length;
  };
  const Case cases[] = {
      {"bytes at the end of a page", 3 * d, d - 100, 8},
      {"across the end of a page", 3 * d, d - 60, 200},
      {"an append behind the page's own end", d + d - 250, d + d - 250, 100},
      {"whole pages and two partial ones", 4 * d, 50, 2 * d + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = Pattern(static_cast<std::size_t>(c.size), 3);
    testing::MakeContainer(path_, TDatabaseFileMode::dfmNormal).reset();
    {
      auto fs = OpenContainer(path_);
      ASSERT_TRUE(PutFile(*fs, "f", before));
    }

    // The disk file before each write of the partial file write.
    std::vector<Bytes> states;
    {
      auto fs = OpenContainer(path_);
      State().BeforeWrite = [&](std::int64_t) { states.push_back(testing::ReadAll(path_)); };
      const int h = fs->FileOpen("f", 2);
      ASSERT_GE(h, 0);
      fs->FileSeek(h, 0, c.offset);
      const Bytes change = Pattern(static_cast<std::size_t>(c.length), 9);
      ASSERT_EQ(fs->FileWrite(h, change.data(), c.length), c.length);
      fs->FileClose(h);
      State().BeforeWrite = nullptr;
    }
    states.push_back(testing::ReadAll(path_));
    ASSERT_GE(states.size(), 2u);
    int cuts = 0;
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
      const Bytes& old = states[i];
      const Bytes& next = states[i + 1];
      if (old.size() != next.size()) continue;  // a size change is not cut
      const auto lo = std::mismatch(old.begin(), old.end(), next.begin()).first - old.begin();
      for (std::size_t b = (static_cast<std::size_t>(lo) / 4096 + 1) * 4096; b < old.size(); b += 4096) {
        if (std::equal(old.begin() + static_cast<std::ptrdiff_t>(b), old.end(),
                       next.begin() + static_cast<std::ptrdiff_t>(b)))
          break;  // nothing of the write lies past this boundary
        Bytes cut(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(b));
        cut.insert(cut.end(), old.begin() + static_cast<std::ptrdiff_t>(b), old.end());
        testing::WriteFresh(torn_, cut);
        ++cuts;
        auto fs = OpenContainer(torn_);
        // The bytes before and behind the written range, each read alone.
        const int h = fs->FileOpen("f", 0);
        ASSERT_GE(h, 0);
        for (const auto& [from, to] : {std::pair{0, c.offset}, std::pair{c.offset + c.length, c.size}}) {
          if (from >= to) continue;
          Bytes got(static_cast<std::size_t>(to - from));
          fs->FileSeek(h, 0, from);
          EXPECT_EQ(fs->FileRead(h, got.data(), to - from), to - from) << "write " << i + 1 << " cut at " << b;
          EXPECT_TRUE(std::equal(got.begin(), got.end(), before.begin() + from))
              << "write " << i + 1 << " cut at " << b << ": bytes " << from << ".." << to;
        }
        fs->FileClose(h);
      }
    }
    EXPECT_GT(cuts, 0);
  }
}

// One disk write as seen in the file: its size afterwards and the bytes from
// the first to the last one it changed.
struct Change {
  std::size_t size;
  std::size_t at;
  Bytes bytes;
};

// Runs op with the container file compared before every disk write and
// after the last one.
std::vector<Change> RecordWrites(const std::string& path, const std::function<void()>& op) {
  std::vector<Change> changes;
  Bytes last = testing::ReadAll(path);
  auto note = [&] {
    Bytes now = testing::ReadAll(path);
    const std::size_t common = std::min(last.size(), now.size());
    std::size_t lo = 0;
    while (lo < common && last[lo] == now[lo]) ++lo;
    std::size_t hi = now.size();
    if (now.size() == last.size())
      while (hi > lo && last[hi - 1] == now[hi - 1]) --hi;
    if (lo < hi || now.size() != last.size())
      changes.push_back({now.size(), lo, Bytes(now.begin() + static_cast<std::ptrdiff_t>(lo),
                                               now.begin() + static_cast<std::ptrdiff_t>(std::max(lo, hi)))});
    last = std::move(now);
  };
  State().BeforeWrite = [&](std::int64_t) { note(); };
  op();
  State().BeforeWrite = nullptr;
  note();
  return changes;
}

constexpr std::size_t kWhole = SIZE_MAX;

// Calls check with every image a stop can leave: the file after each write
// (at kWhole), and each write cut at every 4 KiB boundary inside its changed
// bytes, front new and the rest old (at: the first byte the write changed).
void ForEachImage(Bytes image, const std::vector<Change>& changes,
                  const std::function<void(const Bytes&, const std::string&, std::size_t at)>& check) {
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    Bytes next = image;
    next.resize(c.size);
    std::copy(c.bytes.begin(), c.bytes.end(), next.begin() + static_cast<std::ptrdiff_t>(c.at));
    if (c.size == image.size()) {
      for (std::size_t b = (c.at / 4096 + 1) * 4096; b < c.at + c.bytes.size(); b += 4096) {
        Bytes torn = next;
        std::copy(image.begin() + static_cast<std::ptrdiff_t>(b),
                  image.begin() + static_cast<std::ptrdiff_t>(c.at + c.bytes.size()),
                  torn.begin() + static_cast<std::ptrdiff_t>(b));
        check(torn, "write " + std::to_string(i + 1) + " cut at " + std::to_string(b), c.at);
      }
    }
    check(next, "after write " + std::to_string(i + 1), kWhole);
    image = std::move(next);
  }
}

using Files = std::map<std::string, Bytes>;

// The container in path opens, passes the check before and after, and
// holds every file as in before or as in after.
void ExpectSound(const std::string& path, const Files& before, const Files& after, const std::string& where) {
  SCOPED_TRACE(where);
  for (const std::string& f : CheckContainer(path, "").Faults) ADD_FAILURE() << "as left: " << f;
  try {
    auto fs = OpenContainer(path);
    fs->PageManager().SyncWrites = false;
    for (const auto& [name, old] : before) {
      const Bytes got = GetFile(*fs, name);
      EXPECT_TRUE(got == old || got == after.at(name)) << name << " reads neither as before nor as after";
    }
  } catch (const rtl::Exception& e) {
    ADD_FAILURE() << "does not open: " << e.Message();
  } catch (const std::runtime_error& e) {
    ADD_FAILURE() << e.what();
  }
  for (const std::string& f : CheckContainer(path, "").Faults) ADD_FAILURE() << "after opening: " << f;
}

// An operation on file "big", with the content it leaves.
struct BigOp {
  const char* what;
  int pages;                // data pages of "big" before
  std::int64_t at;          // position of the write, or the new size when bytes is 0
  int bytes;                // bytes written
};

Bytes Apply(const BigOp& op, Bytes content) {
  if (op.bytes == 0) {
    content.resize(static_cast<std::size_t>(op.at), 0);
    return content;
  }
  const Bytes change = Pattern(static_cast<std::size_t>(op.bytes), 77);
  if (content.size() < static_cast<std::size_t>(op.at + op.bytes))
    content.resize(static_cast<std::size_t>(op.at + op.bytes), 0);
  std::copy(change.begin(), change.end(), content.begin() + op.at);
  return content;
}

void RunBigOp(TUSingleFileSystem& fs, const BigOp& op) {
  const int h = fs.FileOpen("big", 2);
  ASSERT_GE(h, 0);
  if (op.bytes == 0) {
    EXPECT_EQ(fs.FileSetSize(h, op.at), op.at);
  } else {
    const Bytes change = Pattern(static_cast<std::size_t>(op.bytes), 77);
    fs.FileSeek(h, 0, op.at);
    EXPECT_EQ(fs.FileWrite(h, change.data(), op.bytes), op.bytes);
  }
  fs.FileClose(h);
}

// A map page holds 1016 entries; with the part header in front, entries
// from 946 on lie past the page's 4 KiB boundary, so files of more than
// about 3.8 MB change map bytes that a cut write leaves old.
TEST_F(TornWriteTest, CutMapPageWritesLeaveOldOrNewFiles) {
  constexpr std::int64_t d = 4096 - kPageHeaderSize;
  const BigOp cases[] = {
      {"appending into the tail of the first map page", 940, 940 * d, 8 * static_cast<int>(d)},
      {"appending past the first map page", 1010, 1010 * d - 100, 8 * static_cast<int>(d)},
      {"appending into the tail of the second map page", 1016 + 940, (1016 + 940) * d, 8 * static_cast<int>(d)},
      {"writing the tail of a page whose entry lies in the tail", 1000, 980 * d + 3900, 100},
      {"growing into the tail by setting the size", 940, 960 * d, 0},
      {"shrinking back to one map page", 1030, 1000 * d, 0},
  };
  int cuts = 0;
  for (const BigOp& c : cases) {
    SCOPED_TRACE(c.what);
    Files before = {{"big", Pattern(static_cast<std::size_t>(c.pages * d), 5)}, {"other", Pattern(9000, 6)}};
    {
      auto fs = testing::MakeContainer(path_, TDatabaseFileMode::dfmNormal);
      fs->PageManager().SyncWrites = false;
      ASSERT_TRUE(PutFile(*fs, "big", before["big"]));
      ASSERT_TRUE(PutFile(*fs, "other", before["other"]));
    }
    Files after = before;
    after["big"] = Apply(c, before["big"]);
    const Bytes start = testing::ReadAll(path_);
    const auto changes = RecordWrites(path_, [&] {
      auto fs = OpenContainer(path_);
      fs->PageManager().SyncWrites = false;
      RunBigOp(*fs, c);
    });
    ExpectSound(path_, after, after, "completed");
    ForEachImage(start, changes, [&](const Bytes& image, const std::string& where, std::size_t at) {
      cuts += at != kWhole;
      testing::WriteFresh(torn_, image);
      ExpectSound(torn_, before, after, where);
    });
    if (HasFailure()) break;
  }
  EXPECT_GT(cuts, 0);
}

// The space maps stay in place, and with 4 KiB boundaries 4096 bytes apart
// their used bytes reach one only in containers of hundreds of megabytes;
// directory pages of normal containers never reach one. A host file in
// front of a small compact container moves a boundary right behind the
// header of the PFS, GAM or SGAM page, or into the item of file "big" on its
// directory page; every write is cut.
TEST_F(TornWriteTest, CutSystemPageWritesLeaveOldOrNewFiles) {
  constexpr int kPage = 544;
  constexpr std::int64_t d = kPage - kPageHeaderSize;
  struct Layout {
    const char* what;
    int page;    // the page a boundary cuts (-1: the directory page of "big")
    int offset;  // where, from the page's start
  } layouts[] = {{"PFS", 1, kPageHeaderSize}, {"GAM", 2, kPageHeaderSize}, {"SGAM", 3, kPageHeaderSize},
                 {"directory", -1, kPageHeaderSize + 4}};  // the item's Size onward
  const BigOp ops[] = {
      {"growing by a map page", 300, 300 * d, 100 * static_cast<int>(d)},
      {"shrinking", 300, 100 * d, 0},
  };
  for (const Layout& layout : layouts) {
    int hits = 0, damaged = 0;  // cuts of a space-map page; of those, the ones failing its checksum
    for (const BigOp& op : ops) {
      SCOPED_TRACE(std::string(layout.what) + ", " + op.what);
      Files before = {{"big", Pattern(static_cast<std::size_t>(op.pages * d), 5)}, {"other", Pattern(9000, 6)}};
      int page = layout.page;
      {
        auto fs = testing::MakeContainer(torn_, TDatabaseFileMode::dfmCompact);
        fs->PageManager().SyncWrites = false;
        ASSERT_TRUE(PutFile(*fs, "other", before["other"]));
        ASSERT_TRUE(PutFile(*fs, "big", before["big"]));
        if (page < 0) page = fs->Directory().DIRPageMap()[fs->Directory().FindPath("big")];
      }
      const std::size_t host =
          (4096 - (kPartHeaderSize + static_cast<std::size_t>(page) * kPage + layout.offset) % 4096) % 4096;
      ASSERT_LE(host + kPartHeaderSize + kFileHeaderSize, 4096u) << "the file header itself would be cut";
      Bytes hosted(host, 0x5A);
      const Bytes inner = testing::ReadAll(torn_);
      hosted.insert(hosted.end(), inner.begin(), inner.end());
      testing::WriteFresh(path_, hosted);
      Files after = before;
      after["big"] = Apply(op, before["big"]);
      const auto changes = RecordWrites(path_, [&] {
        auto fs = OpenContainer(path_);
        fs->PageManager().SyncWrites = false;
        RunBigOp(*fs, op);
      });
      ExpectSound(path_, after, after, "completed");
      const std::size_t pageAt = host + kPartHeaderSize + static_cast<std::size_t>(page) * kPage;
      ForEachImage(hosted, changes, [&](const Bytes& image, const std::string& where, std::size_t at) {
        testing::WriteFresh(torn_, image);
        if (at != kWhole && at >= pageAt && at < pageAt + kPage) {
          ++hits;
          TPageFileManager pm(torn_, 0, "", "", "", false, 0, 0, -1);
          damaged += TFreeSpaceManager(pm, true).Damaged() ? 1 : 0;
        }
        ExpectSound(torn_, before, after, where);
      });
      if (HasFailure()) return;
    }
    // A directory page moves instead of taking a cut write.
    if (layout.page > 0) {
      EXPECT_GT(hits, 0) << layout.what << ": no write of the page was cut";
      EXPECT_GT(damaged, 0) << layout.what << ": no cut broke the space-map page";
    }
  }
}

}  // namespace
}  // namespace usfs
