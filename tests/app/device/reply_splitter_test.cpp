// Cutting received bytes into reply lines: line ends of both kinds, partial
// lines, the bound on a line that never ends, and bytes one at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/device/reply_splitter.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using station::device::kMaxReplyLength;
using station::device::TakeReplyLine;

// Takes lines until TakeReplyLine finds no complete one; what remains in the buffer is the start
// of the next reply. The tests check this cutting first on plain strings, then through the link
// with bytes arriving on the test clock.
std::vector<std::string> SplitAll(std::string& buffer) {
  std::vector<std::string> lines;
  while (std::optional<std::string> line = TakeReplyLine(buffer)) lines.push_back(*line);
  return lines;
}

TEST(ReplySplitter, LinesAndWhatWaits) {
  struct SplitCase {
    std::string buffer;
    std::vector<std::string> lines;
    std::string rest;
  };
  // Only the pairs CR LF and LF CR end a line; a single CR or LF keeps waiting. Further line ends
  // right after a line are swallowed with it, so "M;1234\r\n\r\n" gives one line, while an end at
  // the very start gives an empty one. The row with a zero byte passes its length of 5, since the
  // string would otherwise stop at that byte.
  const SplitCase cases[] = {
      {"M;1\r\nV;\r\n", {"M;1", "V;"}, ""},
      {"M;1\r\nV;", {"M;1"}, "V;"},
      {"M;1\r\nV;\r", {"M;1"}, "V;\r"},
      {"M;1\n\rV;\n\r", {"M;1", "V;"}, ""},
      {"M;1\r\nV;\n\r", {"M;1\r\nV;"}, ""},  // both kinds: up to the later end
      {"M;1234\r\n\r\n", {"M;1234"}, ""},
      {"\r\nM;5\r\n", {"", "M;5"}, ""},
      {"\r\n\n\r\r\nP", {""}, "P"},
      {"\r\r\rM;1", {}, "\r\r\rM;1"},
      {"M;1\n", {}, "M;1\n"},
      {std::string("M;\0\xff\x01", 5) + "\r\n", {std::string("M;\0\xff\x01", 5)}, ""},
      {"", {}, ""},
  };
  for (const SplitCase& c : cases) {
    std::string buffer = c.buffer;
    SCOPED_TRACE(testing::PrintToString(c.buffer));
    EXPECT_EQ(SplitAll(buffer), c.lines);
    EXPECT_EQ(buffer, c.rest);
  }
}

TEST(ReplySplitter, AnEndlessLineIsDroppedBeyondTheLongestReply) {
  std::string whole(kMaxReplyLength, 'x');
  whole += '\r';
  std::string buffer = whole;
  EXPECT_TRUE(SplitAll(buffer).empty());
  EXPECT_EQ(buffer, whole);  // a full-length reply waits for its second end character
  // The buffer now holds the longest reply, its CR and one more character, two beyond
  // kMaxReplyLength and still without a line end, so all of it is dropped.
  buffer += 'x';
  EXPECT_TRUE(SplitAll(buffer).empty());
  EXPECT_EQ(buffer, "");
  // The bound applies only to a line still without an end: five characters too many are delivered
  // when the end is already there, and the next reply is not lost.
  buffer = std::string(kMaxReplyLength + 5, 'y') + "\r\nV;\r\n";
  EXPECT_EQ(SplitAll(buffer), (std::vector<std::string>{std::string(kMaxReplyLength + 5, 'y'), "V;"}));
}

class DeviceReceiving : public devtest::DeviceLinkTest {};

TEST_F(DeviceReceiving, OneByteAtATime) {
  line.device = [this](const std::string&) {
    const std::string reply = "M;1234\r\n";
    // "M" arrives at 1 and the LF at 8; the CR at 7 must not complete the line by itself.
    for (std::size_t i = 0; i < reply.size(); ++i) clock.Arrive(static_cast<std::int64_t>(i) + 1, reply.substr(i, 1));
  };
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 1234);
}

TEST_F(DeviceReceiving, ShortestAndLongestReplies) {
  // "V;" and the padding make exactly kMaxReplyLength characters. The CR and LF arrive separately,
  // so the buffer must hold one character more than that without dropping the line.
  std::string longest = "V;" + std::string(kMaxReplyLength - 2, ' ');
  line.device = [this, longest](const std::string& frame) {
    if (frame == "V;") {
      for (std::size_t i = 0; i < longest.size(); i += 1000) clock.Arrive(1, longest.substr(i, 1000));
      clock.Arrive(2, "\r");
      clock.Arrive(3, "\n");
    } else {
      clock.Arrive(1, "P\r\n");
    }
  };
  EXPECT_TRUE(link->GeraetBereit());
  link->KommandoSenden("P");
  // KommandoSenden is followed by no wait for the answer; the reply is due at 1, so this delay
  // lets it in before the flag is checked.
  clock.Delay(5);
  EXPECT_FALSE(link->State().WartetP);
  EXPECT_EQ(link->State().Empfangspuffer, "");
}

TEST_F(DeviceReceiving, TwoRepliesInOneChunkAndAPartialLineWaiting) {
  // "V;" is not awaited and is passed over, 42 answers the command, and "M;7" stays in the buffer.
  // The next command must not clear it: "8\r\n" completes it to 78.
  Answer({{"M;", "V;\r\nM;42\r\nM;7"}});
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 42);
  EXPECT_EQ(link->State().Empfangspuffer, "M;7");
  Answer({{"M;", "8\r\n"}});
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 78);
}

TEST_F(DeviceReceiving, MixedLineEndsMakeOneLine) {
  Answer({{"M;", "M;1\r\nV;\n\r"}});
  std::int32_t widerstand = -1;
  // "1" CR LF "V;" is no integer: a malformed reply, nothing stored.
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  // A failed measurement leaves the output argument as it was.
  EXPECT_EQ(widerstand, -1);
  EXPECT_EQ(deviceUi->lines,
            std::vector<std::string>{"error: Ung\xFCltige Antwort des Messger\xE4ts: M;1<13><10>V;"});
}

}  // namespace
