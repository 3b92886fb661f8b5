// One writer per container across processes: writers in forked children
// race for one container, a second writer waits for the first or is refused
// without touching the file, and a reader's open waits for a change in
// progress instead of loading half of it.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::GetFile;
using testing::MakeContainer;
using testing::OpenContainer;
using testing::Pattern;
using testing::PutFile;
using Clock = std::chrono::steady_clock;

class WriterLockTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "LOCK.UDB";
  std::string InUse() const { return "Container \"" + path_ + "\" is in use by another program"; }
};

// Runs body in a forked child that exits with its result; the child may
// signal the parent once through the pipe whose write end it is given.
struct Child {
  pid_t pid = -1;
  int signal = -1;  // read end of the child's pipe
};

Child Fork(const std::function<int(int signalFd)>& body) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    close(fds[0]);
    int rc = 99;
    try {
      rc = body(fds[1]);
    } catch (...) {
      rc = 98;
    }
    _exit(rc);
  }
  close(fds[1]);
  c.signal = fds[0];
  return c;
}

// Blocks until the child signals (true) or ends without doing so (false).
bool AwaitSignal(const Child& c) {
  char byte;
  return read(c.signal, &byte, 1) == 1;
}

void Signal(int fd) {
  const char byte = 1;
  if (write(fd, &byte, 1) != 1) _exit(97);
}

int ExitCode(Child& c) {
  int status = 0;
  waitpid(c.pid, &status, 0);
  close(c.signal);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::uint8_t> Content(int writer, int round) {
  return Pattern(static_cast<std::size_t>(700 + 1531 * round), static_cast<unsigned>(writer * 100 + round + 1));
}

TEST_F(WriterLockTest, TwoProcessesWritingOneContainer) {
  MakeContainer(path_, TDatabaseFileMode::dfmCompact).reset();
  constexpr int kRounds = 25;
  std::vector<Child> writers;
  for (int w = 0; w < 2; ++w) {
    writers.push_back(Fork([&, w](int) {
      State().WriterWaitMs = 150;  // short, so that refusals happen too
      std::ofstream done(dir_ / ("done" + std::to_string(w)));
      for (int i = 0; i < kRounds; ++i) {
        const std::string name = "w" + std::to_string(w) + "_" + std::to_string(i) + ".bin";
        try {
          auto fs = OpenContainer(path_);
          if (!PutFile(*fs, name, Content(w, i))) return 2;
          fs.reset();
          done << name << '\n' << std::flush;
        } catch (const rtl::Exception& e) {
          if (e.Message() != InUse()) return 3;
        }
      }
      return 0;
    }));
  }
  for (Child& c : writers) EXPECT_EQ(ExitCode(c), 0);

  const TCheckResult r = CheckContainer(path_, "");
  EXPECT_TRUE(r.Ok()) << (r.Faults.empty() ? "" : r.Faults.front());
  auto fs = OpenContainer(path_, "", 0);
  for (int w = 0; w < 2; ++w) {
    std::ifstream done(dir_ / ("done" + std::to_string(w)));
    int count = 0;
    for (std::string name; std::getline(done, name); ++count) {
      const int round = std::stoi(name.substr(name.find('_') + 1));
      ASSERT_TRUE(fs->FileExists(name)) << name;
      EXPECT_EQ(GetFile(*fs, name), Content(w, round)) << name;
    }
    EXPECT_GT(count, 0) << "writer " << w << " never got the container";
  }
}

TEST_F(WriterLockTest, SecondWriterWaitsOrIsRefusedTouchingNothing) {
  struct Case {
    int holdMs;  // how long the first writer keeps the container
    int waitMs;  // how long the second one waits
    bool opens;
  };
  for (const Case& c : {Case{200, 3000, true}, Case{3000, 300, false}}) {
    SCOPED_TRACE(c.holdMs);
    MakeContainer(path_, TDatabaseFileMode::dfmCompact).reset();
    Child holder = Fork([&](int signalFd) {
      auto fs = OpenContainer(path_);
      Signal(signalFd);
      std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
      return 0;
    });
    ASSERT_TRUE(AwaitSignal(holder));
    const std::vector<std::uint8_t> before = testing::ReadAll(path_);
    State().WriterWaitMs = c.waitMs;
    // Readers are not held back by a writer that makes no change.
    EXPECT_NO_THROW(OpenContainer(path_, "", 0));
    const auto start = Clock::now();
    if (c.opens) {
      auto fs = OpenContainer(path_);
      EXPECT_TRUE(PutFile(*fs, "second.bin", Pattern(5000)));
    } else {
      try {
        OpenContainer(path_);
        ADD_FAILURE() << "a second writer opened the container";
      } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), InUse());
      }
      EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.waitMs));
      // Creating a container over it is refused as well.
      try {
        MakeContainer(path_, TDatabaseFileMode::dfmCompact);
        ADD_FAILURE() << "a container was created over one in use";
      } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), InUse());
      }
      EXPECT_EQ(testing::ReadAll(path_), before);
    }
    EXPECT_EQ(ExitCode(holder), 0);
    EXPECT_TRUE(CheckContainer(path_, "").Ok());
  }
}

TEST_F(WriterLockTest, ReaderOpenWaitsForChangeInProgress) {
  MakeContainer(path_, TDatabaseFileMode::dfmCompact).reset();
  const std::vector<std::uint8_t> content = Pattern(20000);
  Child writer = Fork([&](int signalFd) {
    auto fs = OpenContainer(path_);
    if (!PutFile(*fs, "a.bin", {})) return 2;
    const int h = fs->FileOpen("a.bin", 2);
    bool paused = false;
    State().BeforeWrite = [&](std::int64_t) {
      if (paused) return;
      paused = true;
      Signal(signalFd);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    };
    const int n = fs->FileWrite(h, content.data(), static_cast<int>(content.size()));
    State().BeforeWrite = nullptr;
    fs->FileClose(h);
    return n == static_cast<int>(content.size()) ? 0 : 3;
  });
  ASSERT_TRUE(AwaitSignal(writer));
  const auto start = Clock::now();
  auto fs = OpenContainer(path_, "", 0);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  // The reader sees the change whole.
  EXPECT_EQ(GetFile(*fs, "a.bin"), content);
  fs.reset();
  EXPECT_EQ(ExitCode(writer), 0);
}

}  // namespace
}  // namespace usfs
