// A firing whose "Z" got no well-formed reply: the specimen may have fired.
// The dialog says so in itself, the message log records the shot in every
// mode, firing stays disabled for the shot and fires again only after the
// operator confirms; replies that say the device did not fire keep firing
// free. A port that fails and a malformed reply are shown inside the
// dialog, never in a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/device/measuring_fixture.h"

namespace {

using devtest::FakeFiring;
using Lines = std::vector<std::string>;

const std::string kKeineAntwort =
    "Keine g\xFCltige Antwort auf den Z\xFCndbefehl \x96 der Pr\xFC" "fling kann gez\xFCndet haben.";
const std::string kErneutFrage = "ask: Erneut z\xFCnden? Der vorige Pr\xFC" "fling kann bereits gez\xFCndet haben.";
// UTF-8, as the log file holds it; the order's number and shot 7 come from the order below.
const std::string kLogEntry =
    "Z\xC3\xBCndung ohne g\xC3\xBCltige Antwort: Auftrag A-17, Messwert 7, 1000 mA, 5000 mV, 1000 \xC2\xB5s, ";

station::device::MeasuringOrder NumberedOrder() {
  auto o = devtest::MeasuringVoltageOrder();
  o.Auftragsnr = "A-17";
  o.Messwertnr = 7;
  return o;
}

class MeasuringUnanswered : public devtest::MeasuringTest {
 protected:
  // Ready to fire on the numbered order, then a firing without a reply.
  void FireUnanswered() {
    MakeReady(NumberedOrder());
    device.measurements.push_back(2000);
    seq->Messung();
    device.firings.push_back(FakeFiring{false, {}, true, true});
    seq->Zuendung();
  }
  // Firing is free without the notice; the next F3, once the device is
  // ready, fires without a question.
  void ExpectFiringFreeWithoutQuestion() {
    EXPECT_FALSE(seq->ZuendungUngewiss());
    EXPECT_TRUE(seq->ZuendungFrei());
    EXPECT_EQ(seq->Anzeige().HinweisZuendung, "");
    seq->PollTick();
    const std::size_t calls = device.calls.size();
    mui->lines.clear();
    seq->Zuendung();
    ASSERT_GT(device.calls.size(), calls);
    EXPECT_EQ(device.calls[calls], "PZ");
    EXPECT_TRUE(mui->lines.empty());
  }
};

TEST_F(MeasuringUnanswered, DisablesFiringSaysSoAndLogsTheShot) {
  kx::State().Prog.Debugmodus = false;
  FireUnanswered();
  auto& s = *seq;
  EXPECT_TRUE(s.ZuendungUngewiss());
  EXPECT_FALSE(s.ZuendungFrei());
  EXPECT_FALSE(s.Anzeige().btnzuendung || s.Anzeige().okbtn || s.Anzeige().Btnmessennachher);
  EXPECT_EQ(s.Anzeige().HinweisZuendung, kKeineAntwort);
  EXPECT_TRUE(s.PollArmed());
  EXPECT_TRUE(mui->lines.empty());  // nothing in a window
  const std::string log = devtest::MessageLog(root);
  EXPECT_NE(log.find(kLogEntry), std::string::npos) << log;

  // The poll finds the device ready: F3 is offered but asks first; "Nein" fires nothing.
  s.PollTick();
  EXPECT_TRUE(s.Anzeige().btnzuendung);
  const std::size_t calls = device.calls.size();
  s.Zuendung();
  EXPECT_EQ(device.calls.size(), calls);
  EXPECT_EQ(mui->lines, Lines{kErneutFrage});
  EXPECT_TRUE(s.ZuendungUngewiss());

  // A new resistance inside the window does not free firing either.
  device.measurements.push_back(2000);
  s.Messung();
  EXPECT_FALSE(s.ZuendungFrei());
  EXPECT_TRUE(s.Anzeige().btnzuendung);

  // "Ja": fires; the answer ends the uncertainty.
  mui->answers.push_back(true);
  device.firings.push_back(FakeFiring{true, {340, 1800, 0}, true});
  s.Zuendung();
  EXPECT_EQ(device.calls.back(), "M");  // the firing, then the measurement after it
  EXPECT_EQ(device.calls[device.calls.size() - 2], "PZ");
  EXPECT_FALSE(s.ZuendungUngewiss());
  EXPECT_EQ(s.Anzeige().HinweisZuendung, "");
  EXPECT_TRUE(s.Anzeige().okbtn);
  EXPECT_TRUE(s.Ergebnis().Gezuendet);
}

// After an unanswered firing, a resistance reading that fails or lies out of
// tolerance takes the re-firing away until a reading is in tolerance again.
TEST_F(MeasuringUnanswered, ReFiringNeedsAResistanceInTolerance) {
  FireUnanswered();
  auto& s = *seq;
  s.PollTick();
  ASSERT_TRUE(s.Anzeige().btnzuendung);
  const struct {
    const char* what;
    std::optional<std::int32_t> reply;
  } bad[] = {{"no reply", std::nullopt}, {"out of tolerance", 0}};
  for (const auto& b : bad) {
    device.measurements.push_back(b.reply);
    s.Messung();
    s.PollTick();  // armed after a failed reading, a no-op otherwise
    EXPECT_FALSE(s.Anzeige().btnzuendung) << b.what;
    const std::size_t calls = device.calls.size();
    mui->lines.clear();
    mui->answers.push_back(true);
    s.Zuendung();
    EXPECT_EQ(device.calls.size(), calls) << b.what;
    EXPECT_EQ(std::count(mui->lines.begin(), mui->lines.end(), kErneutFrage), 0) << b.what;
    mui->answers.clear();
  }
  device.measurements.push_back(2000);
  s.Messung();
  EXPECT_TRUE(s.Anzeige().btnzuendung);
  EXPECT_TRUE(s.ZuendungUngewiss());
}

TEST_F(MeasuringUnanswered, AbortAsksAndASecondUnansweredFiringIsLoggedAgain) {
  FireUnanswered();
  auto& s = *seq;
  s.PollTick();
  mui->answers.push_back(true);
  device.firings.push_back(FakeFiring{false, {}, true, true});
  s.Zuendung();
  EXPECT_TRUE(s.ZuendungUngewiss());
  const std::string log = devtest::MessageLog(root);
  EXPECT_NE(log.find(kLogEntry), log.rfind(kLogEntry)) << log;
  EXPECT_FALSE(s.Abbrechen());  // "Der Prüfling wurde bereits beaufschlagt ..." answered "Nein"
  EXPECT_EQ(output.closed, -1);
  mui->answers.push_back(true);
  EXPECT_TRUE(s.Abbrechen());
  EXPECT_EQ(output.closed, 0);
}

// A confirmed firing the device answers with "not carried out" frees
// firing again, as any such reply does.
TEST_F(MeasuringUnanswered, AnAnsweredRefiringThatDidNotFireFreesFiring) {
  FireUnanswered();
  seq->PollTick();
  mui->answers.push_back(true);
  device.firings.push_back(FakeFiring{true, {0, 0, 4}, true});
  seq->Zuendung();
  ExpectFiringFreeWithoutQuestion();
}

// Failures in which the device said it did not fire, or "Z" never went out:
// firing stays free and nothing is logged.
TEST_F(MeasuringUnanswered, RepliesThatSayNotFiredKeepFiringFree) {
  struct NotFiredCase {
    const char* name;
    FakeFiring firing;
  };
  const NotFiredCase cases[] = {
      {"error reply", {false, {}, true, false}},
      {"no Z sent", {false, {}, false, false}},
      {"Z;B", {true, {0, 0, 4}, true, false}},
  };
  for (const NotFiredCase& c : cases) {
    SCOPED_TRACE(c.name);
    MakeReadyToFire();
    device.firings.push_back(c.firing);
    seq->Zuendung();
    ExpectFiringFreeWithoutQuestion();
  }
  EXPECT_EQ(devtest::MessageLog(root), "");
}

class MeasuringNoticesInDialog : public devtest::MeasuringLinkTest {};

// Over the real link: a missing port shows inside the dialog on every poll
// without a window, until the device answers again.
TEST_F(MeasuringNoticesInDialog, MissingPortIsShownInsideTheDialogUntilItAnswers) {
  Answer({{"V;", "V;\r\n"}});
  line.refuseOpen = true;
  auto& s = Make();
  s.Opened();
  s.PollTick();
  EXPECT_EQ(s.Anzeige().HinweisPort, "COM1 nicht bereit");
  EXPECT_TRUE(s.PollArmed());
  s.PollTick();
  s.PollTick();
  EXPECT_TRUE(mui->lines.empty());
  line.refuseOpen = false;
  s.PollTick();
  EXPECT_TRUE(s.Anzeige().LedBereit);
  EXPECT_EQ(s.Anzeige().HinweisPort, "");
  EXPECT_TRUE(mui->lines.empty());
  // Without a dialog the link shows the error window again.
  seq.reset();
  line.open = false;
  line.refuseOpen = true;
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_EQ(mui->lines, Lines{"error: COM1 nicht bereit"});
}

// Over the real link: a time-out of "Z" and a malformed reply are both an
// unanswered firing, the malformed one quoted inside the dialog; an "E"
// reply is the device's answer.
TEST_F(MeasuringNoticesInDialog, FiringRepliesOverTheLink) {
  struct LinkFiringCase {
    const char* reply;  // nullptr: none
    bool ungewiss;
    std::string antwort;  // HinweisAntwort
    Lines shown;          // in windows
  };
  const LinkFiringCase cases[] = {
      {nullptr, true, "", {}},
      {"Z;51,1800,7\r\n", true, "Ung\xFCltige Antwort des Messger\xE4ts: Z;51,1800,7", {}},
      {"Z;E1\r\n", false, "", {"error: Sicherheitsschleife unterbrochen"}},
      {"Z;F1,1800\r\n", false, "", {"info: Keine Z\xFCndung in vorgesehenem Zeitraum"}},
  };
  for (const LinkFiringCase& c : cases) {
    SCOPED_TRACE(c.reply == nullptr ? "none" : c.reply);
    mui->lines.clear();
    line.device = [this, reply = c.reply](const std::string& frame) {
      if (frame == "V;") clock.Arrive(5, "V;\r\n");
      if (frame == "M;") clock.Arrive(5, "M;2000\r\n");
      if (frame.front() == 'P') clock.Arrive(5, "P\r\n");
      if (frame == "Z;" && reply != nullptr) clock.Arrive(50, reply);
    };
    auto& s = Make();
    s.Opened();
    s.PollTick();
    s.Messung();
    s.Zuendung();
    EXPECT_EQ(s.ZuendungUngewiss(), c.ungewiss);
    EXPECT_EQ(s.Anzeige().HinweisZuendung.empty(), !c.ungewiss);
    EXPECT_EQ(s.Anzeige().HinweisAntwort, c.antwort);
    EXPECT_EQ(mui->lines, c.shown);
  }
}

}  // namespace
