// The descriptor holder and the whole-buffer loops over a pipe: a buffer
// far larger than the pipe forces short transfers, and signals without
// SA_RESTART interrupt the blocked calls with EINTR.
#include "rtl/posix_io.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace rtl {
namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  return bytes;
}

// Installs a do-nothing SIGUSR1 handler without SA_RESTART while it lives.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGUSR1, &action, &old_);
  }
  ~InterruptingSignal() { ::sigaction(SIGUSR1, &old_, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

 private:
  struct sigaction old_ {};
};

// Runs io in a thread and keeps signalling it until it is done.
template <typename Io>
void RunInterrupted(Io io) {
  const InterruptingSignal signal;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    io();
    done = true;
  });
  while (!done) {
    ::pthread_kill(worker.native_handle(), SIGUSR1);
    std::this_thread::yield();
  }
  worker.join();
}

TEST(UniqueFd, ClosesExactlyOnce) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    UniqueFd a(fds[0]);
    UniqueFd b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), fds[0]);
    UniqueFd c(fds[1]);
    c = std::move(b);  // closes the write end, takes the read end
    EXPECT_FALSE(IsOpen(fds[1]));
    EXPECT_TRUE(IsOpen(fds[0]));
  }
  EXPECT_FALSE(IsOpen(fds[0]));

  ASSERT_EQ(::pipe(fds), 0);
  {
    UniqueFd kept(fds[0]);
    EXPECT_EQ(kept.release(), fds[0]);
    UniqueFd closed(fds[1]);
    EXPECT_TRUE(closed.close());
    EXPECT_EQ(closed.get(), -1);
    EXPECT_TRUE(closed.close()) << "closing twice is no error";
  }
  EXPECT_TRUE(IsOpen(fds[0]));
  EXPECT_FALSE(IsOpen(fds[1]));
  ::close(fds[0]);
}

TEST(PosixIo, WriteAllDeliversALargeBufferThroughAnInterruptedPipe) {
  const std::string bytes = Pattern(4 << 20);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd in(fds[0]);
  UniqueFd out(fds[1]);
  std::string received;
  bool readOk = false;
  std::thread reader([&] { readOk = ReadAll(in.get(), received); });
  bool written = false;
  RunInterrupted([&] {
    written = WriteAll(out.get(), bytes);
    out.close();
  });
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(readOk);
  EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes";
}

TEST(PosixIo, ReadAllCollectsEverythingThroughAnInterruptedPipe) {
  const std::string bytes = Pattern(1 << 20);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd in(fds[0]);
  UniqueFd out(fds[1]);
  std::thread writer([&] {
    // Pieces with pauses, so the reader waits on an empty pipe.
    for (std::size_t at = 0; at < bytes.size(); at += 16384) {
      WriteAll(out.get(), std::string_view(bytes).substr(at, 16384));
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    out.close();
  });
  std::string received = "kept:";
  bool readOk = false;
  RunInterrupted([&] { readOk = ReadAll(in.get(), received); });
  // A reader that gave up early must not leave the writer blocked.
  std::string rest;
  char buffer[65536];
  for (ssize_t n; (n = ::read(in.get(), buffer, sizeof buffer)) > 0;)
    rest.append(buffer, static_cast<std::size_t>(n));
  writer.join();
  EXPECT_TRUE(readOk);
  EXPECT_TRUE(received == "kept:" + bytes) << received.size() << " bytes, " << rest.size() << " left";
}

TEST(PosixIo, ErrorsAreReported) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd in(fds[0]);
  UniqueFd out(fds[1]);
  std::string data;
  EXPECT_FALSE(ReadAll(out.get(), data));
  EXPECT_FALSE(WriteAll(in.get(), "x"));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(WriteAll(in.get(), "")) << "nothing to write, nothing written";
}

}  // namespace
}  // namespace rtl
