// The measuring sequence over the real device link on the fake line, where
// the reply texts and the frames on the line matter: 0 mΩ never enables
// firing, and abort at each point of a shot — asked once "Z" went out,
// "&Nein" keeping the shot going, and nothing on the line after a close.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "tests/app/device/measuring_fixture.h"

namespace {

using LinkFrames = std::vector<std::string>;

const std::string kLinkAbortQuestion =
    "ask: Der Pr\xFC" "fling wurde bereits beaufschlagt.\r\nMessung trotzdem verwerfen?";
const std::string kLinkFrameP = "P1000,5000,1000,1500,2500,10000,1;";

class MeasuringOverLink : public devtest::MeasuringLinkTest {
 protected:
  // The device: ready, "M" answered from mReplies, "P" acknowledged, "Z"
  // answered after 50 ms; onFrame runs first for each frame written.
  void Device() {
    line.device = [this](const std::string& frame) {
      if (onFrame) onFrame(frame);
      if (frame == "V;") {
        clock.Arrive(5, "V;\r\n");
      } else if (frame == "M;") {
        if (mReplies.empty()) return;
        clock.Arrive(5, mReplies.front() + "\r\n");
        mReplies.pop_front();
      } else if (frame.front() == 'P') {
        clock.Arrive(5, "P\r\n");
      } else if (frame == "Z;") {
        clock.Arrive(50, "Z;340,1800\r\n");
      }
    };
  }

  std::deque<std::string> mReplies;
  std::function<void(const std::string&)> onFrame;
};

struct ZeroMilliohmCase {
  const char* name;
  const char* reply;
  double min, max;
  bool firing;
  bool kontaktfehler;   // the reading failed
  const char* shown;    // the first text shown in a window; nullptr for none
  const char* antwort;  // HinweisAntwort inside the dialog
};

const std::string kToleranzHinweis = "info: Z\xFCnderwiderstand au\xDF" "erhalb der Toleranz";

const ZeroMilliohmCase kZeroMilliohmCases[] = {
    // No integer is no 0 mΩ but a protocol fault: a contact fault, nothing stored.
    {"noIntegerInZeroWindow", "M;12a4", 0, 0, false, true, nullptr, "Ung\xFCltige Antwort des Messger\xE4ts: M;12a4"},
    {"zeroInWindowFromZero", "M;0", 0, 5, false, false, kToleranzHinweis.c_str(), ""},
    {"oneMilliohmInWindowFromZero", "M;1", 0, 5, true, false, nullptr, ""},
};

class LinkZeroMilliohm : public MeasuringOverLink, public ::testing::WithParamInterface<ZeroMilliohmCase> {};

TEST_P(LinkZeroMilliohm, NeverEnablesFiring) {
  const ZeroMilliohmCase& c = GetParam();
  auto o = devtest::MeasuringVoltageOrder();
  o.MinWiderstand = c.min;
  o.MaxWiderstand = c.max;
  mReplies = {c.reply};
  Device();
  auto& s = Make(o);
  s.Opened();
  s.PollTick();
  s.Messung();
  EXPECT_EQ(s.ZuendungFrei(), c.firing);
  EXPECT_EQ(s.Anzeige().btnzuendung, c.firing);
  EXPECT_EQ(s.Anzeige().LedKontaktfehler, c.kontaktfehler);
  EXPECT_EQ(s.Anzeige().HinweisAntwort, c.antwort);
  EXPECT_EQ(mui->lines.empty(), c.shown == nullptr);
  if (c.shown != nullptr) {
    EXPECT_EQ(mui->lines.at(0), c.shown);
  }
  s.Zuendung();
  EXPECT_EQ(Frames().size(), c.firing ? 5u : 2u);  // V; M; then P, Z; and the M; after
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, LinkZeroMilliohm, ::testing::ValuesIn(kZeroMilliohmCases),
                         [](const auto& info) { return std::string(info.param.name); });

enum class AbortAt { Poll, Ready, PWait, ZWait, Pause, Fired };

struct AbortCase {
  const char* name;
  AbortAt at;
  std::deque<bool> answers;  // to the question, "&Ja" true
  bool asked;
  bool closed;
  LinkFrames frames;  // everything written, also long after
};

const AbortCase kAbortCases[] = {
    {"duringPoll", AbortAt::Poll, {}, false, true, {"V;"}},
    {"readyBeforeMeasuring", AbortAt::Ready, {}, false, true, {"V;"}},
    {"duringParameters", AbortAt::PWait, {}, false, true, {"V;", "M;", kLinkFrameP}},
    {"duringFiringNein", AbortAt::ZWait, {false}, true, false, {"V;", "M;", kLinkFrameP, "Z;", "M;"}},
    {"duringFiringJa", AbortAt::ZWait, {true}, true, true, {"V;", "M;", kLinkFrameP, "Z;"}},
    {"duringPauseJa", AbortAt::Pause, {true}, true, true, {"V;", "M;", kLinkFrameP, "Z;"}},
    {"firedNein", AbortAt::Fired, {false}, true, false, {"V;", "M;", kLinkFrameP, "Z;", "M;"}},
    {"firedJa", AbortAt::Fired, {true}, true, true, {"V;", "M;", kLinkFrameP, "Z;", "M;"}},
};

class LinkAbort : public MeasuringOverLink, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(LinkAbort, AskedOnceZWentOutNothingOnTheLineAfterTheClose) {
  const AbortCase& c = GetParam();
  mui->answers = c.answers;
  mReplies = {"M;2000", "M;2100"};
  bool closedAtOnce = false;
  const auto esc = [this, &closedAtOnce] {
    closedAtOnce = seq->Abbrechen();
    EXPECT_EQ(closedAtOnce, output.closed == 0);
  };
  onFrame = [&](const std::string& frame) {
    const bool escHere = (c.at == AbortAt::Poll && frame == "V;") ||
                         (c.at == AbortAt::PWait && frame.front() == 'P') ||
                         (c.at == AbortAt::ZWait && frame == "Z;");
    if (escHere) clock.At(2, esc);
  };
  if (c.at == AbortAt::Pause) output.onDelay = esc;
  Device();
  auto& s = Make();
  s.Opened();
  s.PollTick();
  if (c.at == AbortAt::Ready) esc();
  s.Messung();
  s.Zuendung();
  if (c.at == AbortAt::Fired) esc();
  clock.Delay(5000);  // late replies and time-outs would act now
  s.PollTick();

  EXPECT_EQ(closedAtOnce, c.closed);
  EXPECT_EQ(output.closed, c.closed ? 0 : -1);
  EXPECT_EQ(s.Closing(), c.closed);
  EXPECT_EQ(mui->lines, c.asked ? std::vector<std::string>{kLinkAbortQuestion} : std::vector<std::string>{});
  EXPECT_EQ(Frames(), c.frames);
  EXPECT_FALSE(link->Waiting());
  EXPECT_FALSE(s.PollArmed() && c.closed);
  if (c.closed) {
    EXPECT_TRUE(link->State().Abbruch);
    EXPECT_FALSE(s.Uebernehmen());
  } else {
    // "&Nein": the shot went on to its end and may be accepted.
    EXPECT_EQ(s.Anzeige().Editzuendverzoegerung, "0.34");
    EXPECT_EQ(s.Anzeige().editzuenderwiderstandnachher, "2.100");
    EXPECT_TRUE(s.Ergebnis().Gezuendet);
    EXPECT_TRUE(s.Uebernehmen());
    EXPECT_EQ(output.closed, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, LinkAbort, ::testing::ValuesIn(kAbortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasuringOverLink, AFailedParameterWaitDoesNotCountAsFired) {
  // "P" unanswered: the time-out ends the firing before "Z"; Esc then closes without asking.
  mReplies = {"M;2000"};
  Device();
  line.device = [inner = line.device](const std::string& frame) {
    if (frame.front() != 'P') inner(frame);
  };
  auto& s = Make();
  s.Opened();
  s.PollTick();
  s.Messung();
  s.Zuendung();
  EXPECT_FALSE(link->ZGesendet());
  EXPECT_TRUE(s.PollArmed());
  EXPECT_FALSE(s.Anzeige().okbtn);
  EXPECT_TRUE(s.Abbrechen());
  EXPECT_TRUE(mui->lines.empty());
  EXPECT_EQ(Frames(), (LinkFrames{"V;", "M;", kLinkFrameP}));
}

TEST_F(MeasuringOverLink, AFiringThatTimedOutAfterZStillAsks) {
  mReplies = {"M;2000"};
  Device();
  line.device = [inner = line.device](const std::string& frame) {
    if (frame != "Z;") inner(frame);
  };
  auto& s = Make();
  s.Opened();
  s.PollTick();
  s.Messung();
  s.Zuendung();
  EXPECT_TRUE(link->ZGesendet());
  EXPECT_FALSE(s.Anzeige().okbtn);
  EXPECT_FALSE(s.Abbrechen());  // "&Nein" when no answer is queued
  EXPECT_EQ(mui->lines, std::vector<std::string>{kLinkAbortQuestion});
  EXPECT_EQ(output.closed, -1);
}

}  // namespace
