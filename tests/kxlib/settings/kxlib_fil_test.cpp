// KXLIB_FIL and the SZDD expansion: the delete's escalation through a
// scripted FileOps, the copy on plain files and on SZDD fixtures built here
// (literals, back-references into the blank window and into the output,
// damaged data).
#include "kxlib/settings/kxlib_fil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/settings/szdd.h"
#include "kxlib/base/ui_hooks.h"

namespace {

namespace fs = std::filesystem;

// Tests file deletion with its retries, the file attributes, and the copy that expands SZDD data.
// The delete runs once against ScriptedFiles, which hands out prepared answers, and once on a real
// temporary folder. The notices it raises end up in FilRecordingUi. For the expansion, Szdd()
// encodes lists of literals and references into a file image, which ExpandSzdd and CopyFileLZ must
// turn back into the expected bytes.
class FilRecordingUi : public kx::HeadlessUi {
 public:
  void notice(const std::string& text) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// remove() answers from a script (then false); a read-only file stays until
// its attributes are cleared.
class ScriptedFiles : public kx::FileOps {
 public:
  bool remove(const std::string&) override {
    ++removes;
    // This check comes before the answers, so a delete refused for the read-only flag does not use
    // one up.
    if (readOnly) return false;
    if (answers.empty()) return false;
    // Answers are used from the front; once the list is empty, further deletes fail.
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::uint32_t attributes(const std::string&) override { return attrs; }
  bool setAttributes(const std::string&, std::uint32_t a) override {
    attrs = a;
    // The flag follows the attribute bit, so clearing the attributes lets the next delete reach
    // the answers.
    readOnly = (a & kx::kAttrReadOnly) != 0;
    return true;
  }
  std::vector<bool> answers;
  bool readOnly = false;
  std::uint32_t attrs = 0;
  int removes = 0;
};

class KxlibFil : public ::testing::Test {
 protected:
  void SetUp() override {
    // UI hook and file operations are global, so the state is reset before and after each test.
    // The recorder must be installed after the reset.
    kx::ResetState();
    ui = std::make_shared<FilRecordingUi>();
    kx::SetUi(ui);
    // The process id keeps test programs that run at the same time apart; the removal below clears
    // leftovers of an earlier run with the same id.
    dir = fs::temp_directory_path() / ("kxlib_fil_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    kx::ResetState();
  }
  static void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& p) {
    // Binary mode keeps NUL bytes and line ends as they are on disk.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::shared_ptr<FilRecordingUi> ui;
  fs::path dir;
};

// The expected name has forward slashes although the test passes backslashes, so the delete
// converts the path before it reports it.
const std::string kV1 = "/x/f.ini<BR>konnte nicht gel\xF6" "scht werden:(V1)<BR>Attributs: ";
const std::string kV2 = "/x/f.ini<BR>konnte nicht gel\xF6" "scht werden(V2):<BR>Attributs: ";
const std::string kV3 = "/x/f.ini<BR>konnte nicht gel\xF6" "scht werden(V3)";

TEST_F(KxlibFil, DeleteEscalatesThroughTheSeam) {
  struct Case {
    const char* what;
    std::vector<bool> answers;
    bool readOnly;
    std::uint32_t attrs;
    bool result;
    std::vector<std::string> notices;
  };
  // In the third row two deletes fail before one works, which gives two notices. The first shows
  // two attribute flags and the second just one, because the attributes are changed between the
  // tries. In the read-only row the refused first delete leaves the answer for the next one.
  const Case cases[] = {
      {"first delete succeeds", {true}, false, 0, true, {}},
      {"read-only file: step 3 after one notice", {true}, true, kx::kAttrReadOnly | kx::kAttrHidden, true,
       {kV1 + "1100000000000000"}},
      {"third delete succeeds", {false, false, true}, false, kx::kAttrDirectory | kx::kAttrSystem, true,
       {kV1 + "0010100000000000", kV2 + "0000100000000000"}},
      {"every delete fails", {}, false, 0, false,
       {kV1 + "0000000000000000", kV2 + "0000000000000000", kV3}},
  };
  for (const Case& c : cases) {
    auto files = std::make_shared<ScriptedFiles>();
    files->answers = c.answers;
    files->readOnly = c.readOnly;
    files->attrs = c.attrs;
    // A new object for each row keeps answers and attributes from leaking into the next one.
    kx::SetFiles(files);
    ui->notices.clear();
    EXPECT_EQ(kx::DeleteFileMitRetries("\\x\\f.ini"), c.result) << c.what;
    EXPECT_EQ(ui->notices, c.notices) << c.what;
  }
}

TEST_F(KxlibFil, DeleteOnTheRealFileSystem) {
  const fs::path file = dir / "gone.ini";
  Write(file, "x");
  ::chmod(file.c_str(), 0400);
  // On POSIX, removing a file needs write permission on its folder, not on the file. The mode 0400
  // therefore does not hinder the first delete, and no notice appears.
  EXPECT_TRUE(kx::DeleteFileMitRetries(file.string()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(ui->notices.empty());

  EXPECT_FALSE(kx::DeleteFileMitRetries(file.string()));  // missing: all six steps
  EXPECT_EQ(ui->notices.size(), 3u);
}

TEST_F(KxlibFil, PosixAttributes) {
  kx::PosixFileOps ops;
  const fs::path hidden = dir / ".hidden";
  Write(hidden, "x");
  ::chmod(hidden.c_str(), 0444);
  // The leading dot makes the file hidden and the missing write permission makes it read-only.
  // Setting the hidden flag alone below must therefore give the write permission back.
  EXPECT_EQ(ops.attributes(hidden.string()), kx::kAttrReadOnly | kx::kAttrHidden);
  EXPECT_TRUE(ops.setAttributes(hidden.string(), kx::kAttrHidden));
  EXPECT_EQ(ops.attributes(hidden.string()), kx::kAttrHidden);
  EXPECT_EQ(ops.attributes(dir.string()), kx::kAttrDirectory);
  // A missing file has no flags; the call does not fail.
  EXPECT_EQ(ops.attributes((dir / "none").string()), 0u);
}

// An SZDD file from items: a literal byte, or a back-reference (position,
// length 3..18) when ref is set. The flag bytes are filled in here.
struct Item {
  char literal = 0;
  bool ref = false;
  // A position in the 4096-byte window, 0 to 4095, not a distance back from the current byte.
  unsigned pos = 0;
  unsigned len = 0;
};
Item Lit(char c) { return {c, false, 0, 0}; }
Item Ref(unsigned pos, unsigned len) { return {0, true, pos, len}; }
std::vector<Item> Lits(const std::string& s) {
  std::vector<Item> items;
  for (char c : s) items.push_back(Lit(c));
  return items;
}

// Builds the 14-byte header, which is the eight signature bytes, "A_" and the length, and then the
// blocks. The length is passed separately so that a test can make it disagree with the items.
std::string Szdd(const std::vector<Item>& items, std::uint32_t length) {
  std::string out = "SZDD\x88\xF0\x27\x33" "A_";
  // The length is stored with its lowest byte first.
  for (int i = 0; i < 4; ++i) out += static_cast<char>(length >> (8 * i) & 0xFF);
  // Items go in groups of up to eight behind one flag byte. Bit j, counted from the lowest, is set
  // for a literal and clear for a reference. A short last group leaves its unused bits clear.
  for (std::size_t i = 0; i < items.size(); i += 8) {
    std::string block;
    unsigned flags = 0;
    for (std::size_t j = 0; j < 8 && i + j < items.size(); ++j) {
      const Item& it = items[i + j];
      if (!it.ref) {
        flags |= 1u << j;
        block += it.literal;
      } else {
        // Twelve bits of position and four of length share two bytes. Ref(4080, 6) is position FF0
        // in hex: the first byte is F0, the second takes the upper F and the length less 3, giving
        // F3. A length of 18 fills the four bits.
        block += static_cast<char>(it.pos & 0xFF);
        block += static_cast<char>(((it.pos >> 4) & 0xF0) | ((it.len - 3) & 0x0F));
      }
    }
    out += static_cast<char>(flags);
    out += block;
  }
  return out;
}

std::vector<Item> Cat(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Szdd, Expansion) {
  // Output enters the window at 4080, so A to P fill it up to 4095 and Q to T wrap round to 0 to
  // 3. A reference to 4094 with length 4 then reads O, P, Q, R.
  const std::string twenty = "ABCDEFGHIJKLMNOPQRST";  // 4080..4095, then 0..3
  struct Case {
    const char* what;
    std::string file;
    std::string want;
    bool complete;
  };
  // References are copied byte by byte: after "abc", Ref(4080, 6) also reads bytes it has just
  // written and gives "abcabc". In the row with the cut reference the flag byte is 3, so the third
  // item is a reference, but one byte is all that follows. The last row claims 4294967295 bytes
  // and must still come back empty and incomplete.
  const Case cases[] = {
      {"literals", Szdd(Lits(std::string("Hello, \x00\xFF!", 10)), 10), std::string("Hello, \x00\xFF!", 10), true},
      {"reference into the blank window", Szdd({Lit('x'), Ref(0, 3), Lit('y')}, 5), "x   y", true},
      {"overlapping reference to the output", Szdd(Cat(Lits("abc"), {Ref(4080, 6)}), 9), "abcabcabc", true},
      {"reference across the window's end", Szdd(Cat(Lits(twenty), {Ref(4094, 4)}), 24), twenty + "OPQR", true},
      {"reference to the wrapped start", Szdd(Cat(Lits(twenty), {Ref(0, 4)}), 24), twenty + "QRST", true},
      {"longest reference", Szdd(Cat(Lits("z"), {Ref(4080, 18)}), 19), std::string(19, 'z'), true},
      {"data beyond the header's length is dropped", Szdd(Lits("abcdef"), 3), "abc", true},
      {"data ends before the header's length", Szdd(Lits("abc"), 100), "abc", false},
      {"reference cut to one byte", Szdd(Lits("ab"), 10) + "\x07", "ab", false},
      {"header only, length 0", Szdd({}, 0), "", true},
      {"huge length, no data", Szdd({}, 0xFFFFFFFFu), "", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(kx::IsSzdd(c.file)) << c.what;
    const kx::SzddExpansion e = kx::ExpandSzdd(c.file);
    EXPECT_EQ(e.data, c.want) << c.what;
    EXPECT_EQ(e.complete, c.complete) << c.what;
  }
  // The first has the right signature but 11 bytes, fewer than the header's 14; the second is long
  // enough but has a wrong letter in the signature.
  EXPECT_FALSE(kx::IsSzdd(std::string("SZDD\x88\xF0\x27\x33" "A_\x01", 11)));
  EXPECT_FALSE(kx::IsSzdd(std::string("SZDE\x88\xF0\x27\x33" "A_\x01\x00\x00\x00", 14)));
}

TEST_F(KxlibFil, CopyFileLZ) {
  const std::string plain("plain \x00\x81\xFF text\r\n", 17);
  const std::string shortHeader = "SZDD\x88\xF0\x27\x33" "A";
  struct Case {
    const char* what;
    std::string source;
    std::string target;
    bool result;
  };
  const Case cases[] = {
      {"plain file copied unchanged", plain, plain, true},
      {"empty file", "", "", true},
      {"shorter than the SZDD header: unchanged", shortHeader, shortHeader, true},
      {"SZDD expanded", Szdd(Cat(Lits("abc"), {Ref(4080, 6)}), 9), "abcabcabc", true},
      {"damaged SZDD: what decodes, false", Szdd(Lits("abc"), 50), "abc", false},
  };
  const fs::path source = dir / "UPDATE.INI";
  const fs::path target = dir / "Update_001.INI";
  for (const Case& c : cases) {
    Write(source, c.source);
    // The old target is longer than any new content, so a copy that did not cut the file would
    // leave a visible tail.
    Write(target, "old content that is longer than every case's target");
    // For damaged data the result is false, yet the target holds the bytes that could be decoded.
    // A false result therefore does not mean that the target is untouched.
    EXPECT_EQ(kx::CopyFileLZ(source.string(), target.string()), c.result) << c.what;
    EXPECT_EQ(Read(target), c.target) << c.what;
  }
  EXPECT_FALSE(kx::CopyFileLZ((dir / "missing").string(), target.string()));
  // The folder of the target does not exist, and the copy does not create it. The next check
  // passes a folder as the source.
  EXPECT_FALSE(kx::CopyFileLZ(source.string(), (dir / "no" / "folder").string()));
  EXPECT_FALSE(kx::CopyFileLZ(dir.string(), target.string()));
}

}  // namespace
