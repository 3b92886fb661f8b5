// What the simulator writes on the line: the reply bytes of every command and
// of every fault kind, the prefix filter, reopening the slave, the link, the
// unplugged line and the transcript file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/tools/devsim/devsim_helpers.h"
#include "tools/devsim/client.h"

namespace {

using devsim::Event;
using devsim::LoopbackClient;
using devsim::Simulator;
using namespace devsim_test;

// Frames written in one go and the bytes that come back (reading stops once
// they are there; a missing or an extra reply before them shows as a mismatch).
// The device answers in order, so a firing's reply comes before the next one.
struct DevsimReplyCase {
  // Shown by SCOPED_TRACE when an expectation fails, since all rows share the same lines of the
  // test body.
  const char* name;
  const char* options;  // beyond DevsimQuietConfig
  const char* fault;    // one rule or empty
  const char* frames;
  const char* expected;
  // Counts writes, not replies. The reply "M;2000\r\n" has 8 bytes, so bytewise gives 8 events,
  // and a whole "V;" reply before it makes 9. Split gives 2, while double puts both copies into
  // one write and gives 1.
  int writes;  // Out events expected in the transcript; 0 leaves them unchecked
};

// A macro rather than a constant, so that rows can join it to neighbouring literals, as in
// DEVSIM_FIRE "Z;". Z is answered with B when the third value of P exceeds the sixth, or when the
// resistance, 2000 here, lies outside the fourth and fifth.
#define DEVSIM_FIRE "P250,12000,2000,1500,2500,10000,0;Z;"

// A firing answers with the delay and the resistance after it. The delay is 300 / 144 = 2.08,
// given as 2; a base of 1e6 would make it 6944, so the pulse of 2000 caps it. F codes stand in for
// a number: F1 for the delay when nothing fired, F2 for a bridge opened by the firing, F3 for one
// open before. Each Z uses up its parameters, hence E4 for a second one. In the drop rows the R
// after the dropped command is a marker: its reply arriving first proves that nothing was sent
// before it.
const DevsimReplyCase kDevsimReplyCases[] = {
    // Commands.
    {"measure", "", "", "M;", "M;2000\r\n", 1},
    {"measure open bridge", "--open-rate 1", "", "M;", "M;F3\r\n", 0},
    {"parameters", "", "", "P1,2,3,4,5,6,0;", "P;\r\n", 0},
    {"parameters six", "", "", "P1,2,3,4,5,6;", "P;E4\r\n", 0},
    {"parameters not integer", "", "", "P1,2,3,4,5,6,1x;", "P;E4\r\n", 0},
    {"parameters beyond 32 bits", "", "", "P1,2,3,4,5,6,2147483648;", "P;E4\r\n", 0},
    {"fire without parameters", "", "", "Z;", "Z;E4\r\n", 0},
    {"fire: 300 * (1000/12000)^2", "", "", DEVSIM_FIRE, "P;\r\nZ;2,2000\r\n", 0},
    {"fire: delay capped by the pulse", "--delay-base 1e6", "", DEVSIM_FIRE, "P;\r\nZ;2000,2000\r\n", 0},
    {"fire, bridge opens", "--after-fire-open-rate 1", "", DEVSIM_FIRE, "P;\r\nZ;2,F2\r\n", 0},
    {"no fire below threshold", "", "", "P250,999,2000,0,0,10000,0;Z;", "P;\r\nZ;F1,2000\r\n", 0},
    {"no fire, open bridge", "--open-rate 1", "", "P250,12000,2000,0,0,10000,0;Z;", "P;\r\nZ;F1,F3\r\n", 0},
    {"resistance below window", "", "", "P250,12000,2000,2001,2500,10000,0;Z;", "P;\r\nZ;B\r\n", 0},
    {"resistance above window", "", "", "P250,12000,2000,1500,1999,10000,0;Z;", "P;\r\nZ;B\r\n", 0},
    {"pulse beyond longest", "", "", "P250,12000,2001,1500,2500,2000,0;Z;", "P;\r\nZ;B\r\n", 0},
    {"second fire needs new parameters", "", "", DEVSIM_FIRE "Z;", "P;\r\nZ;2,2000\r\nZ;E4\r\n", 0},
    {"ready", "", "", "V;", "V;\r\n", 0},
    {"not ready for the first poll", "--not-ready-polls 1", "", "V;V;", "V;\r\n", 0},
    {"R command", "", "", "R12;", "R;\r\n", 0},
    {"unknown command, empty frame", "", "", "X;;M;", "M;2000\r\n", 0},
    {"LF CR line end", "--line-end lfcr", "", "M;", "M;2000\n\r", 0},
    // Fault kinds.
    {"drop", "", "M@1:drop", "M;R;", "R;\r\n", 0},
    {"drop of a firing", "", "Z@*:drop", DEVSIM_FIRE "R;", "P;\r\nR;\r\n", 0},
    {"slow holds back the replies after it", "", "M@1:slow=150", "M;R;", "M;2000\r\nR;\r\n", 0},
    {"error", "", "M@*:error=3", "M;", "M;E3\r\n", 0},
    {"error of a firing", "", "Z@1:error=2", DEVSIM_FIRE, "P;\r\nZ;E2\r\n", 0},
    {"fcode", "", "M@*:fcode=2", "M;", "M;F2\r\n", 0},
    {"fcode of a firing", "", "Z@*:fcode=1", DEVSIM_FIRE, "P;\r\nZ;F1,2000\r\n", 0},
    {"B", "", "Z@*:B", DEVSIM_FIRE, "P;\r\nZ;B\r\n", 0},
    {"nonint", "", "*@*:nonint", DEVSIM_FIRE "M;", "P;\r\nZ;2x,2x000\r\nM;2x000\r\n", 0},
    {"split", "", "M@*:split=30", "M;", "M;2000\r\n", 2},
    {"bytewise", "", "M@*:bytewise", "M;", "M;2000\r\n", 8},
    {"bytewise after a whole reply", "", "M@*:bytewise", "V;M;", "V;\r\nM;2000\r\n", 9},
    {"noeol", "", "M@1:noeol", "M;R;", "M;2000R;\r\n", 0},
    {"blankline", "", "M@*:blankline", "M;", "M;2000\r\n\r\n", 1},
    {"lfcr", "", "M@*:lfcr", "M;", "M;2000\n\r", 0},
    {"comment", "", "M@*:comment", "M;", "M;2000#devsim\r\n", 0},
    {"stale", "", "P@2:stale", "P1,2,3,4,5,6,0;P;", "P;\r\nP;\r\nP;E4\r\n", 2},
    {"stale without a previous reply", "", "M@1:stale", "M;", "M;2000\r\n", 0},
    {"double", "", "M@*:double", "M;", "M;2000\r\nM;2000\r\n", 1},
    // Selectors.
    {"n-th of its letter", "", "M@2:drop", "V;M;M;R;", "V;\r\nM;2000\r\nR;\r\n", 0},
    {"n-th of any command", "", "*@2:drop", "M;V;R;", "M;2000\r\nR;\r\n", 0},
    {"while specimen 2 is mounted", "", "M@s2:error=1", "M;" DEVSIM_FIRE "M;",
     "M;2000\r\nP;\r\nZ;2,2000\r\nM;E1\r\n", 0},
    {"chance 1", "", "M@p=1:drop", "M;R;", "R;\r\n", 0},
    {"chance 0", "", "M@p=0:drop", "M;", "M;2000\r\n", 0},
};

// Each row gets its own simulator, because the n-th command counts, the mounted specimen and the
// stored P parameters would otherwise carry over from one row to the next.
TEST(DevsimReplies, BytesOfEveryCommandAndFault) {
  for (const DevsimReplyCase& c : kDevsimReplyCases) {
    SCOPED_TRACE(c.name);
    Simulator sim(DevsimQuietConfig(c.options));
    // The rule goes in before the start, so that it already applies to the first frame; M@1 would
    // miss its command if added later.
    if (*c.fault) sim.addFault(c.fault);
    sim.start();
    LoopbackClient client(sim.slavePath());
    ASSERT_TRUE(client.Send(c.frames));
    // A reply that never comes ends in the timeout and returns what was read so far, so the
    // mismatch shows the actual bytes.
    EXPECT_EQ(client.ReadUntil(c.expected, kDevsimWait), c.expected);
    if (c.writes > 0) {
      EXPECT_EQ(DevsimEventsOf(sim, Event::Kind::Out).size(), static_cast<std::size_t>(c.writes));
    }
  }
}

// Garbage and corruption draw from the seed: the same seed, the same bytes.
TEST(DevsimReplies, SeededGarbageAndCorruption) {
  // Runs M under the fault and returns what came in place of its reply, without the line end. The
  // R sent along marks the end, as the length of the faulty reply is not known beforehand.
  const auto run = [](const char* fault, std::uint64_t seed) {
    devsim::Config config = DevsimQuietConfig();
    config.seed = seed;
    Simulator sim(config);
    sim.addFault(fault);
    sim.start();
    LoopbackClient client(sim.slavePath());
    // EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
    // lambda that returns a string.
    EXPECT_TRUE(client.Send("M;R;"));
    std::string got = client.ReadUntil("R;\r\n", kDevsimWait);
    EXPECT_TRUE(got.ends_with("\r\nR;\r\n")) << got;
    // The 6 bytes cut off are the line end of M's reply and "R;\r\n". After a shorter read the
    // count wraps round and substr returns the whole text, so the caller's size check fails
    // instead of an exception being thrown.
    return got.substr(0, got.size() - 6);
  };
  const std::string garbage = run("M@1:garbage=40", 5);
  ASSERT_EQ(garbage.size(), 40u);
  // A CR or LF inside the garbage would split it into several lines; the fault has to yield one
  // long line.
  EXPECT_EQ(garbage.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(run("M@1:garbage=40", 5), garbage);
  EXPECT_NE(run("M@1:garbage=40", 6), garbage);
  // Without a number the rule sends 16 bytes.
  EXPECT_EQ(run("M@1:garbage", 5).size(), 16u);
  // Far more than a pseudo-terminal buffers at once, so the reply can only arrive complete if
  // writing goes on while the client reads.
  const std::string mebibyte = run("M@1:garbage=1048576", 5);
  EXPECT_EQ(mebibyte.size(), 1048576u);
  EXPECT_EQ(mebibyte.find_first_of("\r\n"), std::string::npos);

  // Several seeds, since each may pick another position or another replacement byte; whatever it
  // picks, exactly one of the six characters differs and the line end stays whole.
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const std::string corrupt = run("M@1:corrupt", seed);
    // Must be fatal: the loop below indexes six characters.
    ASSERT_EQ(corrupt.size(), 6u);
    int changed = 0;
    for (std::size_t i = 0; i < 6; ++i) changed += corrupt[i] != "M;2000"[i];
    EXPECT_EQ(changed, 1) << corrupt;
    EXPECT_EQ(run("M@1:corrupt", seed), corrupt);
  }
}

TEST(DevsimReplies, FramesWithoutThePrefixAreIgnored) {
  Simulator sim(DevsimQuietConfig("--prefix K1"));
  sim.start();
  LoopbackClient client(sim.slavePath());
  // No prefix, a wrong one, and the right one in lower case: the comparison is case-sensitive.
  ASSERT_TRUE(client.Send("M;K2M;k1M;"));
  // Ignored frames bring no reply to wait for, so the test waits on the frame count, which
  // includes them.
  ASSERT_TRUE(sim.waitForFrames(3, kDevsimWait));
  ASSERT_TRUE(client.Send("K1M;"));
  // The first line to arrive already belongs to K1M, so the three frames before it were not
  // answered. The reply itself carries no prefix.
  EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "M;2000\r\n");
  const auto ignored = DevsimEventsOf(sim, Event::Kind::Ignored);
  ASSERT_EQ(ignored.size(), 3u);
  EXPECT_EQ(ignored[1].text, "K2M;");
  const auto in = DevsimEventsOf(sim, Event::Kind::In);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].text, "K1M;");
  EXPECT_EQ(DevsimEventsOf(sim, Event::Kind::Out).size(), 1u);
}

TEST(DevsimReplies, FrameArrivingByteByByte) {
  Simulator sim(DevsimQuietConfig("--prefix K1"));
  sim.start();
  LoopbackClient client(sim.slavePath());
  // The prefix, the letter and the semicolon come in separate reads, so the simulator has to keep
  // an unfinished frame between reads.
  for (char c : std::string("K1M;")) {
    ASSERT_TRUE(client.Send(std::string(1, c)));
    std::this_thread::sleep_for(5ms);  // pacing only: each byte a read of its own
  }
  EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "M;2000\r\n");
}

TEST(DevsimReplies, SlaveUsableAfterTheClientReopensIt) {
  Simulator sim(DevsimQuietConfig());
  sim.start();
  const std::string path = sim.slavePath();
  for (int round = 0; round < 3; ++round) {
    // Lives for one round only: its destructor closes the slave, and the next round opens the same
    // path again. The simulator must outlast the moments when nobody has the slave open.
    LoopbackClient client(path);
    ASSERT_TRUE(client.Send("V;"));
    EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "V;\r\n") << "round " << round;
  }
  // An unchanged path shows that the line was kept and not replaced by a new one.
  EXPECT_EQ(sim.slavePath(), path);
}

// A scratch folder removed at the end.
struct DevsimTempDir {
  // Tests declare the folder before the simulator, so it is destroyed last, when nothing writes
  // into it any more.
  std::filesystem::path path;
  DevsimTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "devsim_XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why it needs the writable buffer of a
    // string.
    path = ::mkdtemp(pattern.data());
  }
  // remove_all does not follow symbolic links: a link to /dev/null goes, its target stays.
  ~DevsimTempDir() { std::filesystem::remove_all(path); }
};

TEST(DevsimReplies, LinkIsReplacedAndRemovedWhileOurs) {
  DevsimTempDir dir;
  const auto link = dir.path / "device";
  // A link left over from elsewhere must not stop the start; the simulator points it at its own
  // slave.
  std::filesystem::create_symlink("/dev/null", link);
  devsim::Config config = DevsimQuietConfig();
  config.linkPath = link.string();
  {
    Simulator sim(config);
    sim.start();
    EXPECT_EQ(std::filesystem::read_symlink(link), sim.slavePath());
    LoopbackClient client(link.string());
    ASSERT_TRUE(client.Send("V;"));
    EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "V;\r\n");
    sim.stop();
    EXPECT_FALSE(std::filesystem::is_symlink(link));
  }
  {
    Simulator sim(config);
    sim.start();
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/null", link);  // somebody else's now
    sim.stop();
    // The stop removes the link only while it still leads to the simulator's own slave. Here it
    // was redirected meanwhile, so it stays.
    EXPECT_EQ(std::filesystem::read_symlink(link), "/dev/null");
  }
  // Only the foreign link is left, so replacing the link leaves no helper file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

TEST(DevsimReplies, UnplugClosesTheLineUntilReplugged) {
  DevsimTempDir dir;
  const auto link = dir.path / "device";
  devsim::Config config = DevsimQuietConfig();
  config.linkPath = link.string();
  Simulator sim(config);
  // Only the first M unplugs. The count goes on across the replug, so the M sent afterwards is the
  // second one and gets a normal reply.
  sim.addFault("M@1:unplug");
  sim.start();
  {
    LoopbackClient client(link.string());
    ASSERT_TRUE(client.Send("M;"));
    EXPECT_TRUE(client.WaitForHangUp(kDevsimWait));
  }
  // An empty path is the sign of an unplugged line, and the link goes with it, so opening the
  // device fails as it would with the cable out.
  EXPECT_EQ(sim.slavePath(), "");
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_THROW(LoopbackClient{link.string()}, std::system_error);

  sim.replug();
  ASSERT_NE(sim.slavePath(), "");
  // The link is made anew and leads to the current slave, so clients that use the link need not
  // know whether the path changed.
  EXPECT_EQ(std::filesystem::read_symlink(link), sim.slavePath());
  LoopbackClient client(link.string());
  ASSERT_TRUE(client.Send("M;"));
  EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "M;2000\r\n");
  EXPECT_EQ(DevsimEventsOf(sim, Event::Kind::Unplug).size(), 1u);
  EXPECT_EQ(DevsimEventsOf(sim, Event::Kind::Replug).size(), 1u);
}

TEST(DevsimReplies, TimedUnplugComesBackByItself) {
  Simulator sim(DevsimQuietConfig());
  sim.addFault("V@1:unplug=100");
  sim.start();
  {
    LoopbackClient client(sim.slavePath());
    ASSERT_TRUE(client.Send("V;"));
    EXPECT_TRUE(client.WaitForHangUp(kDevsimWait));
  }
  // Polls up to a limit instead of sleeping for a fixed time, so a slow machine does not fail the
  // test and a fast one does not wait needlessly.
  const auto deadline = std::chrono::steady_clock::now() + kDevsimWait;
  while (sim.slavePath().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_NE(sim.slavePath(), "");
  // Asks for the path again, as the line that comes back may have another one.
  LoopbackClient client(sim.slavePath());
  ASSERT_TRUE(client.Send("V;"));
  EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "V;\r\n");
}

TEST(DevsimReplies, TranscriptFileHoldsFramesRepliesAndSpecimens) {
  DevsimTempDir dir;
  devsim::Config config = DevsimQuietConfig("--prefix K1");
  config.transcriptPath = (dir.path / "t.jsonl").string();
  Simulator sim(config);
  // Dropping concerns the reply only: the specimen still fires, so the transcript holds both a
  // fire and a fault event for this Z.
  sim.addFault("Z@*:drop");
  sim.start();
  LoopbackClient client(sim.slavePath());
  ASSERT_TRUE(client.Send("K1P250,12000,2000,1500,2500,10000,0;K1Z;K1V;"));
  ASSERT_EQ(client.ReadUntil("V;\r\n", kDevsimWait), "P;\r\nV;\r\n");
  // Stopping first ends all writing, so that the file is complete when it is read.
  sim.stop();
  std::ifstream in(config.transcriptPath);
  std::string all, line;
  int lines = 0;
  while (std::getline(in, line)) {
    // Each line is one JSON object of its own that starts with the time. The time varies between
    // runs, so the texts searched for below leave it out.
    EXPECT_TRUE(line.starts_with("{\"ms\":") && line.ends_with("}")) << line;
    all += line + "\n";
    ++lines;
  }
  EXPECT_EQ(lines, 8) << all;  // 3 in, mount, fire, fault, 2 out
  for (const char* part : {"\"event\":\"in\",\"frame\":\"K1Z;\"", "\"event\":\"out\",\"bytes\":\"P;\\u000d\\u000a\"",
                           "\"event\":\"mount\",\"specimen\":1,\"T\":1000,\"R\":2000,\"open\":false",
                           "\"event\":\"fire\",\"specimen\":1,\"T\":1000,\"R\":2000,\"open\":false,\"S\":12000,"
                           "\"fired\":true,\"delay\":2,\"openAfter\":false",
                           "\"event\":\"fault\",\"command\":\"Z\",\"rule\":\"Z@*:drop\""})
    EXPECT_NE(all.find(part), std::string::npos) << part << "\n" << all;
}

}  // namespace
