// A process killed during a disk write can leave that write cut at a
// memory-page boundary of the container file, and container pages straddle
// such boundaries (the part header shifts them). A cut write must never
// cost bytes the write did not change: every disk write of a partial file
// write is cut at each boundary it crosses, and the bytes before and
// behind the written range must still read back.
#include <algorithm>

#include "container_test_support.h"
#include "fs_test_support.h"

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

}  // namespace
}  // namespace usfs
