// Damaged images: single-byte changes at every offset and every truncation of a small
// three-file container is opened, listed, read and checked. Only the
// engine's errors may come out, and a file never reads back wrong bytes:
// the page checksums catch a changed byte before it reaches the caller.
#include <map>

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using Bytes = std::vector<std::uint8_t>;

class DamageTest : public testing::ContainerTest {
 protected:
  std::string original_ = dir_ / "THREE.UDB";
  std::string damaged_ = dir_ / "DAMAGED.UDB";
  std::map<std::string, Bytes> files_ = {
      {"a.dat", testing::Pattern(100, 1)}, {"b.dat", testing::Pattern(600, 2)}, {"c.dat", testing::Pattern(1100, 3)}};

  void SetUp() override {
    testing::ContainerTest::SetUp();
    auto fs = testing::MakeContainer(original_, TDatabaseFileMode::dfmCompact);
    for (const auto& [name, bytes] : files_) ASSERT_TRUE(testing::PutFile(*fs, name, bytes));
  }

  // Opens the damaged image, reads what it can and checks it.
  void Exercise(const Bytes& image, const std::string& what) {
    SCOPED_TRACE(what);
    testing::WriteFresh(damaged_, image);
    try {
      auto fs = testing::OpenContainer(damaged_, "", 0);
      for (const auto& [name, bytes] : files_) {
        const int h = fs->FileOpen(name, 0);
        if (h < 0) continue;
        Bytes got(bytes.size() + 1024);
        int n = 0;
        try {
          n = fs->FileRead(h, got.data(), static_cast<int>(got.size()));
        } catch (const rtl::Exception&) {
        }
        fs->FileClose(h);
        const std::size_t same = std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), bytes.size());
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(same), bytes.begin()))
            << name << " reads wrong bytes";
      }
      TSearchRec rec;
      for (int rc = fs->FindFirst("*.*", 0x3F, rec); rc == 0; rc = fs->FindNext(rec)) {
      }
      fs->FindClose(rec);
    } catch (const rtl::Exception&) {
    }
    EXPECT_NO_THROW(CheckContainer(damaged_, ""));
  }
};

TEST_F(DamageTest, EveryByteChangedAndEveryTruncation) {
  const Bytes image = testing::ReadAll(original_);
  ASSERT_GT(image.size(), 4000u);
  ASSERT_TRUE(CheckContainer(original_, "").Ok());
  // Inverted bytes reach far values, a byte plus one the value just past a
  // count or a limit.
  for (std::size_t i = 0; i < image.size() && !HasFailure(); ++i) {
    Bytes changed = image;
    changed[i] ^= 0xFF;
    Exercise(changed, "byte " + std::to_string(i) + " inverted");
    changed[i] = static_cast<std::uint8_t>(image[i] + 1);
    Exercise(changed, "byte " + std::to_string(i) + " plus one");
  }
  for (std::size_t n = 0; n < image.size() && !HasFailure(); ++n)
    Exercise(Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n)),
             "cut to " + std::to_string(n) + " bytes");
}

}  // namespace
}  // namespace usfs
