// Table files of a write-protected single-file container: opened for
// writing they come back read-only, as a write-protected disk file does, and
// nothing reaches the container file.
#include "db/storage/support/store_fixture.h"

namespace db::testing {
namespace {

class UsfsFileSystemTest : public StoreTest {
 protected:
  // Opens the container that already exists at ContainerPath. The fourth argument makes it
  // read-only, and the tests use both settings.
  std::shared_ptr<TUSFSPlainFileSystem> OpenContainer(bool readOnly) {
    return std::make_shared<TUSFSPlainFileSystem>(ContainerPath(), false, false, readOnly,
                                                  usfs::TDatabaseFileMode::dfmNormal, fsmSingleFile, "");
  }
};

TEST_F(UsfsFileSystemTest, ReadOnlyContainerOpensFilesReadOnly) {
  {
    auto fs = MakeStore(fsmSingleFile);
    TFileRef f = fs->OpenFile("T.dat", true, false, false);
    Put(*f, "data");
  }
  // Taken after the block has closed the store, so that these are the final bytes to compare with
  // at the end.
  const std::string before = ReadDisk(ContainerPath());
  {
    auto fs = OpenContainer(true);
    ASSERT_TRUE(fs->ReadOnly());
    TFileRef f = fs->OpenFile("T.dat", false, false, false);
    EXPECT_TRUE(f->ReadOnly()) << "writing was asked for";
    EXPECT_EQ(Content(*f), "data");
    f->SetPosition(0);
    // A refused write returns 0 here, where a read-only disk file returns -1. The reason is left
    // in the container's LastError.
    EXPECT_EQ(f->Write("x", 1), 0);
    EXPECT_EQ(fs->Container().LastError, usfs::kErrWriteData);
    EXPECT_EQ(Raised([&] { f->SetSize(1); }), "Cannot set the size of file \"T.dat\"");
    f->SetReadOnly(false);  // reopens, read-only again
    EXPECT_TRUE(f->ReadOnly());
    EXPECT_EQ(Content(*f), "data");
    fs->CloseFile(*f);

    // Creating is refused for an existing name and a new one alike, before the existing file is
    // cut.
    EXPECT_EQ(Raised([&] { fs->OpenFile("T.dat", true, false, false); }), "Cannot create file \"T.dat\"");
    EXPECT_EQ(Raised([&] { fs->OpenFile("new.dat", true, false, false); }), "Cannot create file \"new.dat\"");
    EXPECT_EQ(Raised([&] { fs->OpenFile("none.dat", false, false, false); }), "Cannot open file \"none.dat\"");
    // T.dat was closed above and the three failed opens left no entry behind.
    EXPECT_EQ(fs->OpenFileCount(), 0u);
    EXPECT_FALSE(fs->FileExists("new.dat"));
    TFileRef g = fs->OpenFile("T.dat", false, false, false);
    EXPECT_EQ(Content(*g), "data") << "a refused create leaves the file as it was";
  }
  EXPECT_EQ(ReadDisk(ContainerPath()), before);

  // The file system is a temporary that ends with this statement; f keeps it alive. Opened for
  // writing, the same file is writable, so the read-only state was never stored in the container.
  TFileRef f = OpenContainer(false)->OpenFile("T.dat", false, false, false);
  EXPECT_FALSE(f->ReadOnly());
}

}  // namespace
}  // namespace db::testing
