// The reply interpreter line by line: a line changes the link's fields only
// as the answer to what is awaited; stray and doubled replies change
// nothing in any waiting state; malformed replies to "Z" and "M" are faults
// that change nothing; the well-formed replies keep their meaning.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/device/reply_interpreter.h"
#include "kxlib/str/str_padding.h"
#include "kxlib/support/settings_fixture.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using station::device::LinkState;
using station::device::ReplyEffect;

// The fields a reply may change, preset to -5 (and MessFehler true).
struct ReplyFields {
  // No row of the table expects -5 as a result, so a field that still holds it was not written,
  // and a stored 0 can be told from an untouched field.
  std::int32_t Widerstand = -5;
  // Starts as true so that a good resistance has to clear it; after "M;F2" it is true again, and
  // only Widerstand going from -5 to 0 shows that the reply was stored.
  bool MessFehler = true;
  std::int32_t ZuendStatus = -5;
  std::int32_t Verzoegerung = -5;
  std::int32_t WiderstandNachher = -5;
  bool Abbruch = false;
  std::string pending;  // letters of the pending flags still set, in the order MPZVR

  // Compares the pending letters too, so a reply that stores the right values but leaves its flag
  // set, or clears another one, fails.
  bool operator==(const ReplyFields&) const = default;
};

// The letters are always appended in the order MPZVR because they are compared as text: a row that
// expects two flags must write "VR", not "RV".
ReplyFields FieldsOf(const LinkState& s) {
  std::string pending;
  if (s.WartetM) pending += 'M';
  if (s.WartetP) pending += 'P';
  if (s.WartetZ) pending += 'Z';
  if (s.WartetV) pending += 'V';
  if (s.WartetR) pending += 'R';
  return {s.Widerstand, s.MessFehler, s.ZuendStatus, s.Verzoegerung, s.WiderstandNachher, s.Abbruch, pending};
}

// GoogleTest finds this by argument-dependent lookup and prints the named fields when a comparison
// fails, instead of the raw bytes of the struct.
void PrintTo(const ReplyFields& f, std::ostream* os) {
  *os << "{R " << f.Widerstand << ", MF " << f.MessFehler << ", ZS " << f.ZuendStatus << ", V " << f.Verzoegerung
      << ", RN " << f.WiderstandNachher << ", A " << f.Abbruch << ", pending " << f.pending << "}";
}

struct InterpreterCase {
  const char* awaited;  // pending flags before, letters of MPZVR
  const char* line;
  ReplyEffect effect;
  ReplyFields after;    // with Ignored and Fault: the preset, flags unchanged
};

constexpr ReplyEffect kTaken = ReplyEffect::Taken;
constexpr ReplyEffect kIgnored = ReplyEffect::Ignored;
constexpr ReplyEffect kFault = ReplyEffect::Fault;

// The preset with these flags still pending.
ReplyFields Unchanged(const char* pending) {
  ReplyFields f;
  f.pending = pending;
  return f;
}

// Expected state after an answered "M": pending stays empty, so the awaited flag must be gone, and
// the three firing fields stay at -5, so a resistance reply may not touch them.
ReplyFields Resistance(std::int32_t value, bool messFehler, bool abbruch = false) {
  ReplyFields f;
  f.Widerstand = value;
  f.MessFehler = messFehler;
  f.Abbruch = abbruch;
  return f;
}

// Expected state after an answered "Z"; Widerstand and MessFehler keep their preset. The status is
// 0 for two numbers, 1 for F1 in the first place, 2 for F2 in the second, and 3 for both. "B"
// gives 4, and "E2" gives 8 together with Abbruch. A value replaced by a letter code is stored as
// 0.
ReplyFields Firing(std::int32_t status, std::int32_t delay, std::int32_t after, bool abbruch = false) {
  ReplyFields f;
  f.ZuendStatus = status;
  f.Verzoegerung = delay;
  f.WiderstandNachher = after;
  f.Abbruch = abbruch;
  return f;
}

// The rows fix how strict the reading is. Text before the awaited letter is skipped
// ("xxZ;512,1800"), and text from "#" on does not count, so "#Z;512,1800" answers nothing. "Z"
// takes exactly two values, while "M" disregards whatever follows a comma: "M;1234,99" is 1234.
// Numbers must fit 32 bits: 2147483647 is taken, 2147483648 is a fault. A letter inside another
// command's reply is no answer: with "P" awaited, "Z;F1,2000 P" is ignored although "ok P" is
// taken.
const InterpreterCase kInterpreterCases[] = {
    // Stray value replies in every other waiting state: nothing changes.
    {"", "Z;512,1800", kIgnored, Unchanged("")},
    {"M", "Z;512,1800", kIgnored, Unchanged("M")},
    {"P", "Z;512,1800", kIgnored, Unchanged("P")},
    {"V", "Z;512,1800", kIgnored, Unchanged("V")},
    {"R", "Z;B", kIgnored, Unchanged("R")},
    {"V", "Z;1,2 V;", kIgnored, Unchanged("V")},
    {"P", "Z;F1,2000 P", kIgnored, Unchanged("P")},
    {"", "M;1234", kIgnored, Unchanged("")},
    {"P", "M;1234", kIgnored, Unchanged("P")},
    {"Z", "M;1234", kIgnored, Unchanged("Z")},
    {"V", "M;E1", kIgnored, Unchanged("V")},
    {"R", "M;F2", kIgnored, Unchanged("R")},
    {"Z", "M;12 Z;1,2", kIgnored, Unchanged("Z")},
    {"M", "Z;1,2 M;12", kIgnored, Unchanged("M")},
    // Acknowledgements nobody awaits, and lines that answer nothing.
    {"Z", "P;", kIgnored, Unchanged("Z")},
    {"M", "V;", kIgnored, Unchanged("M")},
    {"Z", "R;", kIgnored, Unchanged("Z")},
    {"M", "", kIgnored, Unchanged("M")},
    {"Z", "#Z;512,1800", kIgnored, Unchanged("Z")},
    {"Z", "\x01\xFFgarbage", kIgnored, Unchanged("Z")},
    // Malformed replies to "Z": faults, nothing stored.
    {"Z", "Z;", kFault, Unchanged("Z")},
    {"Z", "Z;512", kFault, Unchanged("Z")},
    {"Z", "Z;512,", kFault, Unchanged("Z")},
    {"Z", "Z;,1800", kFault, Unchanged("Z")},
    {"Z", "Z;512,1800,7", kFault, Unchanged("Z")},
    {"Z", "Z;G1,1800", kFault, Unchanged("Z")},
    {"Z", "Z;F,1800", kFault, Unchanged("Z")},
    {"Z", "Z;F12,1800", kFault, Unchanged("Z")},
    {"Z", "Z;2\xF6" "1,F2", kFault, Unchanged("Z")},
    {"Z", "Z;512,18a0", kFault, Unchanged("Z")},
    {"Z", "Z;2147483648,1", kFault, Unchanged("Z")},
    {"Z", "Z;-2147483649,1", kFault, Unchanged("Z")},
    {"Z", "Z;B1", kFault, Unchanged("Z")},
    {"Z", "Z;Bx", kFault, Unchanged("Z")},
    {"Z", "Z;E", kFault, Unchanged("Z")},
    {"Z", "Z;E12", kFault, Unchanged("Z")},
    {"Z", "Z;E2,1", kFault, Unchanged("Z")},
    {"Z", "Z; 512,1800", kFault, Unchanged("Z")},
    {"Z", "Z;512,1800\r", kFault, Unchanged("Z")},
    {"Z", "Z;512\t,1800", kFault, Unchanged("Z")},
    // Malformed replies to "M".
    {"M", "M;", kFault, Unchanged("M")},
    {"M", "M;12a4", kFault, Unchanged("M")},
    {"M", "M;,5", kFault, Unchanged("M")},
    {"M", "M;4294967296", kFault, Unchanged("M")},
    {"M", "M;F", kFault, Unchanged("M")},
    {"M", "M;Fx", kFault, Unchanged("M")},
    {"M", "M;E", kFault, Unchanged("M")},
    {"M", "M;E12", kFault, Unchanged("M")},
    {"M", "M;-", kFault, Unchanged("M")},
    {"M", "M;+5", kFault, Unchanged("M")},
    {"M", "M; 5", kFault, Unchanged("M")},
    {"M", "M;2147483648", kFault, Unchanged("M")},
    {"M", "M;99999999999999999999", kFault, Unchanged("M")},
    {"M", "M;12\x7F", kFault, Unchanged("M")},
    // Well-formed replies keep their meaning.
    {"Z", "Z;512,1800", kTaken, Firing(0, 512, 1800)},
    {"Z", "Z;F1,1800", kTaken, Firing(1, 0, 1800)},
    {"Z", "Z;512,F2", kTaken, Firing(2, 512, 0)},
    {"Z", "Z;F1,F2", kTaken, Firing(3, 0, 0)},
    {"Z", "Z;B", kTaken, Firing(4, 0, 0)},
    {"Z", "Z;E2", kTaken, Firing(8, 0, 0, true)},
    {"Z", "Z;-1,2147483647#comment", kTaken, Firing(0, -1, 2147483647)},
    {"Z", "xxZ;512,1800", kTaken, Firing(0, 512, 1800)},
    {"M", "M;1234", kTaken, Resistance(1234, false)},
    {"M", "M;1234,99", kTaken, Resistance(1234, false)},
    {"M", "M;1234,", kTaken, Resistance(1234, false)},
    {"M", "M;1234#9", kTaken, Resistance(1234, false)},
    {"M", "M;-17", kTaken, Resistance(-17, false)},
    {"M", "M;F2", kTaken, Resistance(0, true)},
    {"M", "M;E1", kTaken, Resistance(0, true, true)},
    {"M", "M;E3,7", kTaken, Resistance(0, true, true)},
    {"P", "ok P", kTaken, Unchanged("")},
    {"V", "xV;y", kTaken, Unchanged("")},
    {"R", "R;", kTaken, Unchanged("")},
    {"VR", "V;", kTaken, Unchanged("R")},
};

class ReplyInterpreter : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The hooks and the test share this object, so the test can read from its lines whether the
    // interpreter showed anything.
    ui = std::make_shared<devtest::DeviceUi>();
    kx::SetUi(ui);
  }
  std::shared_ptr<devtest::DeviceUi> ui;
};

TEST_F(ReplyInterpreter, ChangesOnlyWhatTheAwaitedReplySays) {
  const station::device::DeviceTexts texts = station::device::DefaultDeviceTexts();
  for (const InterpreterCase& c : kInterpreterCases) {
    // The lines contain control characters such as CR and 0x01, which would garble the trace if
    // printed raw.
    SCOPED_TRACE(std::string("awaiting '") + c.awaited + "': " + kx::SichtbareZeichen(c.line));
    LinkState state;
    // Must match the presets in ReplyFields, or every row expecting Unchanged fails. Abbruch is
    // not set here and has to start as false in a new LinkState.
    state.Widerstand = state.ZuendStatus = state.Verzoegerung = state.WiderstandNachher = -5;
    state.MessFehler = true;
    // An empty string sets no flag: the link awaits nothing, and any reply is a stray one.
    const std::string awaited = c.awaited;
    state.WartetM = awaited.find('M') != std::string::npos;
    state.WartetP = awaited.find('P') != std::string::npos;
    state.WartetZ = awaited.find('Z') != std::string::npos;
    state.WartetV = awaited.find('V') != std::string::npos;
    state.WartetR = awaited.find('R') != std::string::npos;
    // A taken reply may have shown a message; left in the list, it would fail the next ignored or
    // faulty row.
    ui->lines.clear();
    EXPECT_EQ(station::device::InterpretReply(state, texts, c.line), c.effect);
    EXPECT_EQ(FieldsOf(state), c.after);
    // Even a fault must stay silent here: the interpreter only returns it, and showing the text is
    // left to the link that called it.
    if (c.effect != kTaken) {
      EXPECT_TRUE(ui->lines.empty());
    }
  }
}

// "M;1" with "M" awaited would normally be taken; once programmende is set it is ignored, and the
// flag stays set as well.
TEST_F(ReplyInterpreter, NothingWhileTheProgramEnds) {
  kx::State().Start.programmende = true;
  LinkState state;
  state.WartetM = true;
  EXPECT_EQ(station::device::InterpretReply(state, station::device::DefaultDeviceTexts(), "M;1"), kIgnored);
  EXPECT_TRUE(state.WartetM);
  // The program state is global, so the flag is reset by hand for the tests that follow. The
  // checks above are EXPECT, not ASSERT, so this line is reached even when they fail.
  kx::State().Start.programmende = false;
}

TEST(ReplyFaultText, QuotesTheReplyVisiblyAndCutsItLong) {
  // CR is byte 13 and appears as <13>, which keeps the message on one line.
  EXPECT_EQ(station::device::UngueltigeAntwort("M;1\r2"), "Ung\xFCltige Antwort des Messger\xE4ts: M;1<13>2");
  // The limit of 200 characters applies to the quoted reply, not to the text in front of it.
  const std::string shown = station::device::UngueltigeAntwort(std::string(300, 'x'));
  EXPECT_EQ(shown, "Ung\xFCltige Antwort des Messger\xE4ts: " + std::string(200, 'x') + "...");
}

}  // namespace
