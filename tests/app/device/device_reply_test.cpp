// The reply table through the waiting operations: values, results, flags
// and the texts shown; replies nobody awaits; the reply-code texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/device/device_texts.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// Each test scripts the fake device with Answer, which maps a written frame to bytes that arrive 5
// ms later, then calls an operation that blocks on the fake clock. The reply is therefore
// delivered and interpreted inside the call, and results, State() fields, log and UI lines can be
// checked as soon as it returns. Rows of a table share one link, line and clock, so the loops
// clear the recorded lines, prime the fields and replace the answers before each operation.
class DeviceReplies : public devtest::DeviceLinkTest {};

// Umlauts are single Latin-1 bytes written as hex escapes. A hex escape takes in every hex digit
// that follows, so a text edited to have 0-9 or a-f right after one must be split or escape that
// character too.
const std::string kGezuendetRNicht = "Gez\xFCndet und R nicht messbar";
const std::string kKeineZuendung = "Keine Z\xFCndung in vorgesehenem Zeitraum";

// A malformed reply fails the operation with the fault message and stores
// nothing: the fields keep the values set before (-5).
std::string Ungueltig(const std::string& reply) { return "error: Ung\xFCltige Antwort des Messger\xE4ts: " + reply; }

TEST_F(DeviceReplies, MeasureResistance) {
  // The expected widerstand is compared with the State() field in every row, but with the output
  // parameter only when ok is true.
  struct MReplyCase {
    const char* reply;
    bool ok;
    std::int32_t widerstand;  // the field afterwards; the output on ok
    bool messFehler;
    bool abbruch;
    Lines shown;
  };
  // A number ends at a comma or #, so "M;1234,99" and "M;1234#9" both give 1234. An F code stores
  // 0 and sets MessFehler only; an E code also sets Abbruch. F4 and E3 have no built-in text: F4
  // shows nothing, E3 the general "Fehler : E3". 4294967296 is 2^32 and would wrap to 0 in 32
  // bits, so it must count as malformed. Fault messages show control bytes as decimal numbers, tab
  // as <9>. In "2\xF6\x31" the digit 1 is escaped because a plain 1 would join the hex escape
  // before it.
  const MReplyCase cases[] = {
      {"M;1234\r\n", true, 1234, false, false, {}},
      {"M;1234,99\r\n", true, 1234, false, false, {}},
      {"M;1234#9\r\n", true, 1234, false, false, {}},
      {"M;-17\n\r", true, -17, false, false, {}},
      {"M;2147483647\r\n", true, 2147483647, false, false, {}},
      {"M;-2147483648\r\n", true, -2147483647 - 1, false, false, {}},
      {"xxM;55\r\n", true, 55, false, false, {}},
      {"#M;1\r\nM;2\r\n", true, 2, false, false, {}},
      {"M;F2\r\n", false, 0, true, false, {"info: " + kGezuendetRNicht}},
      {"M;F4\r\n", false, 0, true, false, {}},
      {"M;E1\r\n", false, 0, true, true, {"error: Sicherheitsschleife unterbrochen"}},
      {"M;E3\r\n", false, 0, true, true, {"error: Fehler : E3"}},
      {"M;E3,7\r\n", false, 0, true, true, {"error: Fehler : E3"}},
      // Protocol faults.
      {"M;12a4\r\n", false, -5, true, true, {Ungueltig("M;12a4")}},
      {"M;\r\n", false, -5, true, true, {Ungueltig("M;")}},
      {"M;4294967296\r\n", false, -5, true, true, {Ungueltig("M;4294967296")}},
      {"M;F\r\n", false, -5, true, true, {Ungueltig("M;F")}},
      {"M;E\r\n", false, -5, true, true, {Ungueltig("M;E")}},
      {"M;1\t2\r\n", false, -5, true, true, {Ungueltig("M;1<9>2")}},
      {"M;2\xF6\x31\r\n", false, -5, true, true, {Ungueltig("M;2\xF6\x31")}},
      // Two different replies in one read: neither is believed.
      {"M;1234\r\nM;1235\r\n", false, -5, true, true, {Ungueltig("M;1234<13><10>M;1235")}},
      // The same reply twice: the second is stray.
      {"M;1234\r\nM;1234#x\r\n", true, 1234, false, false, {}},
  };
  for (const MReplyCase& c : cases) {
    SCOPED_TRACE(c.reply);
    deviceUi->lines.clear();
    // No row expects a stored -5 except the malformed ones, so a field that was left alone can be
    // told from one set to 0 by a code.
    link->State().Widerstand = -5;
    // Primed to true so that a good reply has to clear it.
    link->State().MessFehler = true;
    Answer({{"M;", c.reply}});
    std::int32_t widerstand = -1;
    EXPECT_EQ(link->WiderstandMessen(widerstand), c.ok);
    if (c.ok) {
      EXPECT_EQ(widerstand, c.widerstand);
    }
    EXPECT_EQ(link->State().Widerstand, c.widerstand);
    EXPECT_EQ(link->State().MessFehler, c.messFehler);
    EXPECT_EQ(link->State().Abbruch, c.abbruch);
    EXPECT_FALSE(link->State().WartetM);
    // The timer outlives the row, so a shot left armed could fire during a later row.
    EXPECT_FALSE(timer.armed);
    EXPECT_EQ(deviceUi->lines, c.shown);
  }
}

TEST_F(DeviceReplies, Fire) {
  // Status is built from the places of the F codes, not their numbers: 1 for the first value, 2
  // for the second, 3 for both. "Z;B" gives 4 and an E code 8.
  struct ZReplyCase {
    const char* reply;
    bool ok;
    std::int32_t status, delay, after;  // the link's fields; outputs only when ok
    bool ohneAntwort;                   // ZOhneAntwort afterwards
    Lines shown;
  };
  // "Z;F4,F2" still has status 3 though F4 has no text; when both codes have one, <BR> joins them.
  // The reply is stricter than M: it needs exactly two values, so "Z;512" and "Z;512,1800,7" are
  // malformed, and so is "Z;E9,1", while M accepts "M;E3,7". An E reply is well formed, so the
  // operation fails but ohneAntwort stays false.
  const ZReplyCase cases[] = {
      {"Z;512,1800\r\n", true, 0, 512, 1800, false, {}},
      {"Z;F1,1800\r\n", true, 1, 0, 1800, false, {"info: " + kKeineZuendung}},
      {"Z;512,F2\r\n", true, 2, 512, 0, false, {"info: " + kGezuendetRNicht}},
      {"Z;F1,F2\r\n", true, 3, 0, 0, false, {"info: " + kKeineZuendung + "<BR>" + kGezuendetRNicht}},
      {"Z;F4,F2\r\n", true, 3, 0, 0, false, {"info: " + kGezuendetRNicht}},
      {"Z;F1,F4\r\n", true, 3, 0, 0, false, {"info: " + kKeineZuendung}},
      {"Z;B\r\n", true, 4, 0, 0, false, {}},
      {"Z;512,1800#F1\r\n", true, 0, 512, 1800, false, {}},
      {"Z;E2\r\n", false, 8, 0, 0, false, {"error: Fehlerstromerkennung ausgel\xF6st"}},
      {"Z;E9\r\n", false, 8, 0, 0, false, {"error: Fehler : E9"}},
      // The same reply twice in one read: the second is stray.
      {"Z;512,1800\r\nZ;512,1800\r\n", true, 0, 512, 1800, false, {}},
      // Protocol faults: nothing stored, the firing's outcome unknown.
      {"Z;512\r\n", false, -5, -5, -5, true, {Ungueltig("Z;512")}},
      {"Z;512,1800,7#F1\r\n", false, -5, -5, -5, true, {Ungueltig("Z;512,1800,7#F1")}},
      {"Z;E9,1\r\n", false, -5, -5, -5, true, {Ungueltig("Z;E9,1")}},
      {"Z;2\xF6\x31,F2\r\n", false, -5, -5, -5, true, {Ungueltig("Z;2\xF6\x31,F2")}},
      {"Z;F1,1800\x01\r\n", false, -5, -5, -5, true, {Ungueltig("Z;F1,1800<1>")}},
      // A stale reply before the real one: which one is true cannot be told.
      {"Z;F1,1990\r\nZ;412,2010\r\n", false, -5, -5, -5, true, {Ungueltig("Z;F1,1990<13><10>Z;412,2010")}},
  };
  for (const ZReplyCase& c : cases) {
    SCOPED_TRACE(c.reply);
    deviceUi->lines.clear();
    link->State().ZuendStatus = link->State().Verzoegerung = link->State().WiderstandNachher = -5;
    // "Z;" goes out only after the P frame is answered, so both entries are needed. The frame
    // carries the call's third argument last: (1, 2, 0, 3, 4, 5, 6) is sent as P1,2,3,4,5,6,0.
    Answer({{"P1,2,3,4,5,6,0;", "P;\r\n"}, {"Z;", c.reply}});
    std::int32_t delay = -1, after = -1, status = -1;
    EXPECT_EQ(link->ZuendungAusloesen(1, 2, 0, 3, 4, 5, 6, delay, after, status), c.ok);
    EXPECT_EQ(link->State().ZuendStatus, c.status);
    EXPECT_EQ(link->State().Verzoegerung, c.delay);
    EXPECT_EQ(link->State().WiderstandNachher, c.after);
    EXPECT_EQ(link->ZOhneAntwort(), c.ohneAntwort);
    if (c.ok) {
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(delay, c.delay);
      EXPECT_EQ(after, c.after);
    } else {
      // Failure leaves the output untouched even where the field changes: "Z;E2" stores 8 in
      // ZuendStatus, but status stays -1.
      EXPECT_EQ(status, -1);
      EXPECT_TRUE(link->State().Abbruch);
    }
    EXPECT_FALSE(timer.armed);
    EXPECT_EQ(deviceUi->lines, c.shown);
  }
}

TEST_F(DeviceReplies, ReadyQueryAndTheLetterPAnywhere) {
  Answer({{"V;", "xV;y\r\n"}});
  EXPECT_TRUE(link->GeraetBereit());
  // The P reply is accepted without its semicolon and with text before it.
  Answer({{"P0,0,0,0,0,0,0;", "ok P\r\n"}, {"Z;", "Z;B\r\n"}});
  std::int32_t delay = 0, after = 0, status = 0;
  EXPECT_TRUE(link->ZuendungAusloesen(0, 0, 0, 0, 0, 0, 0, delay, after, status));
  EXPECT_EQ(status, 4);
  // This call does not wait for the reply, so WartetR is still set when it returns and the test
  // must move the clock itself to deliver the answer.
  link->KommandoSenden("R7");
  EXPECT_TRUE(link->State().WartetR);
  clock.Arrive(1, "R;\r\n");
  clock.Delay(2);
  EXPECT_FALSE(link->State().WartetR);
  EXPECT_FALSE(timer.armed);
}

// A Z line nobody awaits changes nothing, even with a V in it: the V wait
// goes on until its time-out; the line is logged as not awaited.
TEST_F(DeviceReplies, UnawaitedFireReplyChangesNothing) {
  // Values that differ from what "Z;1,2" would store, namely status 0, delay 1 and resistance 2.
  link->State().ZuendStatus = 3;
  link->State().Verzoegerung = 9;
  link->State().WiderstandNachher = 9;
  Answer({{"V;", "Z;1,2 V;\r\n"}});
  EXPECT_FALSE(link->GeraetBereit());
  // The stray line arrives 5 ms after the frame; had it restarted the timer, the wait would have
  // lasted 1005 ms.
  EXPECT_EQ(clock.now - line.writes.back().at, 1000);
  EXPECT_EQ(link->State().ZuendStatus, 3);
  EXPECT_EQ(link->State().Verzoegerung, 9);
  EXPECT_EQ(link->State().WiderstandNachher, 9);
  EXPECT_EQ(traffic.log, (Lines{"-> V;", "<- Z;1,2 V;", "   nicht erwartet, ignoriert"}));
  EXPECT_TRUE(deviceUi->lines.empty());
}

TEST_F(DeviceReplies, SettingsTextsReplaceTheBuiltInOnes) {
  // The settings must be written before ReadDeviceTexts runs, and a new link is needed because the
  // texts are handed over when it is built. E4 is not in the section and keeps its built-in text;
  // the blank E2 falls back to the general "Fehler : E2".
  SetIni("[Fehlercodes]\r\nE1=Schleife offen\r\nE2=   \r\nF2=\r\nF1=Nicht gez\xFCndet\r\n");
  MakeLink("", station::device::ReadDeviceTexts());
  struct TextCase {
    const char* reply;
    Lines shown;
  };
  const TextCase cases[] = {
      {"M;E1\r\n", {"error: Schleife offen"}},
      {"M;E2\r\n", {"error: Fehler : E2"}},
      {"M;F2\r\n", {}},
      {"M;F1\r\n", {"info: Nicht gez\xFCndet"}},
      {"M;E4\r\n", {"error: Kommunikationsfehler"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.reply);
    deviceUi->lines.clear();
    Answer({{"M;", c.reply}});
    std::int32_t widerstand = 0;
    EXPECT_FALSE(link->WiderstandMessen(widerstand));
    EXPECT_EQ(deviceUi->lines, c.shown);
  }
}

TEST_F(DeviceReplies, FreshSettingsFileListsTheNonEmptyTextsOnly) {
  const station::device::DeviceTexts texts = station::device::ReadDeviceTexts();
  EXPECT_EQ(texts.FehlerTexte, station::device::DefaultDeviceTexts().FehlerTexte);
  EXPECT_EQ(texts.InfoTexte, station::device::DefaultDeviceTexts().InfoTexte);
  EXPECT_EQ(station::device::ReadMGKennung(), "");
  // Opened after the reads above, so the checks see the file as those reads leave it.
  const kx::IniFile ini(IniPath());
  std::vector<std::string> keys;
  for (const char kind : {'E', 'F'}) {
    for (char d = '0'; d <= '9'; ++d) {
      const std::string key = {kind, d};
      if (ini.ValueExists("Fehlercodes", key)) keys.push_back(key);
    }
  }
  // E3 and F4 are among the absent keys, in line with the tables above, where E3 gets the general
  // text and F4 none.
  EXPECT_EQ(keys, (std::vector<std::string>{"E0", "E1", "E2", "E4", "E6", "F0", "F1", "F2", "F3", "F5", "F7"}));
  EXPECT_EQ(ini.ReadString("Fehlercodes", "E2", ""), "Fehlerstromerkennung ausgel\xF6st");
  EXPECT_FALSE(ini.ValueExists("Programm", "MGKennung"));
  EXPECT_FALSE(ini.SectionExists("Messgeraet"));
}

TEST_F(DeviceReplies, PrefixComesFromTheSettings) {
  SetIni("[Programm]\r\nMGKennung=K1\r\n");
  EXPECT_EQ(station::device::ReadMGKennung(), "K1");
}

}  // namespace
