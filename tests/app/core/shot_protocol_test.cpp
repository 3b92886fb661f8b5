// The control-script protocol of one shot with small control scripts
// written into the program folder's script folder: the messages of a
// missing or broken script, the prepared record found by its key (also
// when the table does not show it last), what a failing preparation or
// store leaves behind, and an unfinished shot measured again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/kxdm_script_class.h"
#include "app/core/shot_protocol.h"
#include "app/core/shot_records.h"
#include "app/core/station_fixture.h"
#include "kxlib/scripting/ap_import.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "script/errors.h"

namespace {

// Records info notices too.
class ProtocolUi : public kxtest::RecordingUi {
 public:
  // The prefix keeps notices apart from the "error: " lines in the same list, so a test can
  // compare texts and their order at once.
  void info(const std::string& text) override { lines.push_back("info: " + text); }
};

// A preparation that appends shot Messwertnr = count + 1 at stimulus 100 +
// that number to the current order.
constexpr const char* kProtocolAppend =
    "  Messwerte.Append;\n"
    "  Messwerte.FieldByName('Auftragsnr').AsString := Auftraege.FieldByName('Auftragsnr').AsString;\n"
    "  Messwerte.FieldByName('AuftragSuffix').AsString := Auftraege.FieldByName('AuftragSuffix').AsString;\n"
    "  Messwerte.FieldByName('Messwertnr').AsInteger := Messwerte.RecordCount + 1;\n"
    "  Messwerte.FieldByName('Regelparameter').AsFloat := 100 + Messwerte.RecordCount + 1;\n"
    "  Messwerte.Post;\n";
// An end routine that closes the order once AnzahlPrueflinge shots are there.
constexpr const char* kProtocolCloseWhenDone =
    "  if Messwerte.RecordCount >= Auftraege.FieldByName('AnzahlPrueflinge').AsInteger then begin\n"
    "    Auftraege.Edit; Auftraege.FieldByName('Abgeschlossen').AsInteger := 1; Auftraege.Post;\n"
    "  end;\n"
    "  Result := True;\n";

class ShotProtocol : public apptest::StationTest {
 protected:
  // The order of these steps matters. Script imports and the module's script class are registered
  // before the host is built, and the module is started before its datasets are handed to the
  // host, which is how scripts reach Messwerte and Auftraege by name. Order 47 is added last and
  // is therefore the current one when a test begins.
  void SetUp() override {
    StationTest::SetUp();
    protocolUi = std::make_shared<ProtocolUi>();
    ui = protocolUi;
    kx::SetUi(protocolUi);
    kx::ap_ImportKXImport();
    station::RegisterKxdmScriptClass();
    MakeBoth();
    station::Tkxdm& m = Start();
    host = std::make_unique<kx::KXLIB_ScriptHost>();
    station::HostKxdmAndDataSets(*host, m);
    AddOrder(m, "48", "A", {{"Methode", rtl::Variant("T")}});
    AddOrder(m, "47", "A",
             {{"Methode", rtl::Variant("T")}, {"RegelungZeit", rtl::Variant(1)}, {"AnzahlPrueflinge", rtl::Variant(10)}});
  }
  // The host works on the module's datasets, so it is released before the base class tears down
  // what it refers to.
  void TearDown() override {
    host.reset();
    StationTest::TearDown();
  }

  // Writes Steuerung_<name>.psc with the two routines' bodies.
  static void WriteControlScript(const std::string& name, const std::string& prepare,
                                 const std::string& end = "  Result := True;\n") {
    const std::filesystem::path folder = kx::State().Path.Scriptspath;
    std::filesystem::create_directories(folder);
    WriteBytes(folder / ("Steuerung_" + name + ".psc"),
               "function Messungvorbereiten: Boolean;\nbegin\n" + prepare +
                   "end;\n\nfunction MessreiheBeenden: Boolean;\nbegin\n" + end + "end;\n");
  }
  // A dialog that notes each call and answers with `answer`.
  station::ShotDialog Dialog(std::optional<station::ShotResult> answer) {
    // The answer is captured by value, because the dialog runs after this function has returned.
    // The calls are kept as copies, so a test can look at the prepared shot even when its record
    // has been removed again.
    return [this, answer](const station::PreparedShot& shot) {
      dialogCalls.push_back(shot);
      // The prepared record is the current one while the dialog runs.
      EXPECT_EQ(module->Messwerte.FieldByName("Messunglfdnr").AsInteger(), shot.Messunglfdnr);
      // An empty answer means that the user cancelled; a value is the result to be stored.
      return answer;
    };
  }
  station::ShotOutcome Shot(std::optional<station::ShotResult> answer) {
    return station::MessungDurchfuehren(*module, *host, Dialog(answer));
  }
  // Messunglfdnr of the current order's shots, ascending.
  std::vector<std::int32_t> Keys() {
    // Sorted, because the table need not show the records in key order. The last element is then
    // the highest key, which the tests use as the shot added most recently.
    std::vector<std::int32_t> keys;
    for (const station::ShotInfo& s : station::OrderShots(module->Messwerte)) keys.push_back(s.Messunglfdnr);
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  // The shot table shows just the shots of the current order, so the other order is made current
  // for counting and the previous one is restored. Going back moves the shot cursor, so callers
  // have to locate their shot again.
  int ShotsOf(const std::string& nr) {
    const std::string current = module->Auftraege.FieldByName("Auftragsnr").AsString();
    EXPECT_TRUE(GotoOrder(*module, nr, "A"));
    const int count = module->Messwerte.RecordCount();
    EXPECT_TRUE(GotoOrder(*module, current, "A"));
    return count;
  }

  std::shared_ptr<ProtocolUi> protocolUi;
  std::unique_ptr<kx::KXLIB_ScriptHost> host;
  std::vector<station::PreparedShot> dialogCalls;
  // Events of the queries and printed lines, in the order they came (the
  // handlers stay attached until the module goes).
  std::vector<std::string> queryEvents;
};

TEST_F(ShotProtocol, MissingOrNotPlainScriptOpensNoDialog) {
  // A file reachable only through the path in Methode must not be used.
  const std::filesystem::path outside = std::filesystem::path(kx::State().Path.Scriptspath) / "Steuerung_..";
  // A folder really named "Steuerung_.." makes the joined path "Steuerung_../x.psc" lead to an
  // existing file. Its routine would return true, so the refusal must come from the check of the
  // name, not from a missing file.
  std::filesystem::create_directories(outside);
  WriteBytes(outside / "x.psc", "function Messungvorbereiten: Boolean; begin Result := True; end;\n");
  for (const char* methode : {"Fehlt", "../x"}) {
    SCOPED_TRACE(methode);
    protocolUi->lines.clear();
    module->Auftraege.Edit();
    module->Auftraege.FieldByName("Methode").SetAsString(methode);
    module->Auftraege.Post();
    // A dialog, had it opened, would have answered with a result. NotPrepared and the empty call
    // list together show that the sequence stopped before it.
    EXPECT_EQ(Shot(station::ShotResult{}), station::ShotOutcome::NotPrepared);
    EXPECT_TRUE(dialogCalls.empty());
    EXPECT_EQ(protocolUi->lines, (std::vector<std::string>{"error: Pruefsteuerung-Script nicht gefunden"}));
  }
  // Storing still writes the result, then reports the missing script.
  AddShot(*module, 1, 1.0, 0, 1);
  protocolUi->lines.clear();
  // Methode still holds "../x" here. The shot was added with result 0, so the 1 read next comes
  // from this call: the result is written before the script is needed.
  station::MesswertSpeichern(*module, *host, Keys().back(), station::ShotResult{1, 0.5, 2.0, 2.1});
  EXPECT_EQ(module->Messwerte.FieldByName("Zuendergebnis").AsInteger(), 1);
  EXPECT_EQ(protocolUi->lines, (std::vector<std::string>{"error: Pruefsteuerung-Script nicht gefunden"}));
}

// One script and the single message it must cause. An empty Expected marks a compile error, whose
// text is checked by its beginning and its position instead of as a whole.
struct ProtocolMessageCase {
  const char* Name;
  const char* Prepare;
  const char* End;
  bool Storing;  // MesswertSpeichern on a posted shot instead of a whole shot
  const char* Expected;
};

TEST_F(ShotProtocol, CompileErrorsAndFalseResultsOfBothRoutines) {
  const std::string prep = "error: Messungprogramm konnte nicht compiliert werden. (Steuerung_T> Messungvorbereiten)<BR>";
  const std::string end = "error: Messungprogramm konnte nicht compiliert werden. (Steuerung_T> MessreiheBeenden)<BR>";
  // The ü in the last text is a hex escape, and the literal is split after it: the following b, e
  // and f are hex digits and would otherwise be read as part of the escape.
  const ProtocolMessageCase cases[] = {
      {"prepare does not compile", "  Result := ;\n", "  Result := True;\n", false, ""},
      {"prepare false", "  Result := False;\n", "  Result := True;\n", false,
       "error: Messung konnte nicht vorbereitet werden. (Steuerung_T> Messungvorbereiten)"},
      {"end does not compile", "  Result := True;\n", "  Result := ;\n", true, ""},
      {"end false", "  Result := True;\n", "  Result := False;\n", true,
       "error: Ende der Messreihe konnte nicht \xFC" "berpr\xFC" "ft werden. (Steuerung_T> MessreiheBeenden)"},
  };
  for (const ProtocolMessageCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same script name gets new contents for each row, so the test also depends on the file
    // being read again for each run.
    WriteControlScript("T", c.Prepare, c.End);
    protocolUi->lines.clear();
    if (c.Storing) {
      // Both storing rows add a shot numbered 1, so the highest key, not the number, picks the one
      // just added.
      AddShot(*module, 1, 1.0, 0, 1);
      station::MesswertSpeichern(*module, *host, Keys().back(), station::ShotResult{1, 0.5, 2.0, 2.1});
    } else {
      EXPECT_EQ(Shot(station::ShotResult{}), station::ShotOutcome::NotPrepared);
      EXPECT_TRUE(dialogCalls.empty());
    }
    // Exactly one message is required before the first is read: a failed compilation must not also
    // be reported as a routine that returned false.
    ASSERT_EQ(protocolUi->lines.size(), 1u);
    const std::string& line = protocolUi->lines[0];
    if (*c.Expected != '\0') {
      EXPECT_EQ(line, c.Expected);
    } else {
      // The routine's text, then the compiler's message with its position (line 3 of the file).
      const std::string& head = c.Storing ? end : prep;
      EXPECT_EQ(line.substr(0, head.size()), head);
      EXPECT_NE(line.find("(line " + std::string(c.Storing ? "8" : "3") + ", column "), std::string::npos) << line;
    }
  }
}

TEST_F(ShotProtocol, CancelRemovesExactlyThePreparedRecordWhereverTheTableShowsIt) {
  // The preparation numbers its shot by count: after one of four shots is deleted, three are left
  // and the new one becomes number 4, which an older shot already has. Only the key can tell the
  // two apart, so a removal by number could take a finished shot.
  WriteControlScript("T", std::string(kProtocolAppend) + "  Result := True;\n");
  for (int s = 1; s <= 4; ++s) AddShot(*module, s, s, 1, 1);
  // A deleted shot leaves a slot the next record may take, so the prepared
  // record need not be the last one the table shows.
  ASSERT_TRUE(module->Messwerte.Locate("Messwertnr", {rtl::Variant(2)}, {}));
  module->Messwerte.Delete();
  const std::vector<std::int32_t> before = Keys();
  EXPECT_EQ(Shot(std::nullopt), station::ShotOutcome::Cancelled);
  ASSERT_EQ(dialogCalls.size(), 1u);
  // The new key is above every key in use, which makes the highest key the sign of the newest
  // shot.
  EXPECT_GT(dialogCalls[0].Messunglfdnr, before.back());
  EXPECT_EQ(dialogCalls[0].Messwertnr, 4);
  EXPECT_FALSE(dialogCalls[0].Repeated);
  EXPECT_EQ(Keys(), before);
  EXPECT_TRUE(protocolUi->lines.empty());
  // Again: the next preparation does not reuse the dropped key.
  EXPECT_EQ(Shot(std::nullopt), station::ShotOutcome::Cancelled);
  // The finished shots are the same after a second cancelled run, so repeated cancelling does not
  // wear the series down.
  EXPECT_EQ(Keys(), before);
}

TEST_F(ShotProtocol, StoringWritesTheResultReopensTheQueriesInOrderAndRunsTheEndRoutine) {
  // The print marks the moment the end routine starts within the recorded query events.
  WriteControlScript("T", std::string(kProtocolAppend) + "  Result := True;\n",
                     std::string("  print('end');\n") + kProtocolCloseWhenDone);
  module->Auftraege.Edit();
  // One shot is there and one is prepared, so the end routine finds 2 of 2 and closes the order.
  module->Auftraege.FieldByName("AnzahlPrueflinge").SetAsInteger(2);
  module->Auftraege.Post();
  AddShot(*module, 1, 1.0, 0, 1);
  station::Tkxdm& m = *module;
  // The five queries get their handlers before they are opened. The events of this first opening
  // are dropped below, so the list starts with those of the stored shot.
  for (ds::TDataSet* q : std::vector<ds::TDataSet*>{&m.Zuendungen, &m.KeineZuendung, &m.Bewertung, &m.Regelstufen,
                                                    &m.MWSortiert}) {
    q->BeforeClose = [this](ds::TDataSet& d) { queryEvents.push_back("close " + d.Name()); };
    q->AfterOpen = [this](ds::TDataSet& d) { queryEvents.push_back("open " + d.Name()); };
    q->Open();
  }
  host->OnPrint = [this](const std::string& line) { queryEvents.push_back(line); };
  queryEvents.clear();
  const double before = rtl::Now();
  EXPECT_EQ(Shot(station::ShotResult{1, 0.34, 2.013, 2.5}), station::ShotOutcome::Stored);
  ASSERT_EQ(dialogCalls.size(), 1u);
  // The end routine runs after the queries were reopened (its own post of
  // the order reopens them again through their master link).
  queryEvents.resize(std::min<std::size_t>(queryEvents.size(), 11));
  // Every query is closed before the first one is opened again, and both passes use the same
  // order.
  EXPECT_EQ(queryEvents, (std::vector<std::string>{"close Zuendungen", "close KeineZuendung", "close Bewertung",
                                              "close Regelstufen", "close MWSortiert", "open Zuendungen",
                                              "open KeineZuendung", "open Bewertung", "open Regelstufen",
                                              "open MWSortiert", "end"}));
  ASSERT_TRUE(station::LocateShot(m.Messwerte, dialogCalls[0].Messunglfdnr));
  EXPECT_EQ(m.Messwerte.FieldByName("Messwertnr").AsInteger(), 2);
  // RecordCount does not count the record still being inserted: with one stored shot the script
  // computes 100 + 1 + 1.
  EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Regelparameter").AsFloat(), 102.0);
  EXPECT_EQ(m.Messwerte.FieldByName("Zuendergebnis").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Zuendverzoegerung").AsFloat(), 0.34);
  EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Zuenderwiderstand").AsFloat(), 2.013);
  EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Zuenderwiderstandnachher").AsFloat(), 2.5);
  const double zeit = m.Messwerte.FieldByName("Zeit").AsDateTime();
  // The stored time may differ slightly from the clock through rounding, hence the small margin on
  // both sides.
  EXPECT_GE(zeit, before - 1e-6);
  EXPECT_LE(zeit, rtl::Now() + 1e-6);
  EXPECT_EQ(m.Zuendungen.RecordCount(), 1);  // the reopened query sees the stored result
  EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), 1);
  EXPECT_TRUE(protocolUi->lines.empty());
}

// The stored results belong to the shots that were there when they were computed, so one more shot
// makes them void. The tested minimum is an input and has to survive.
TEST_F(ShotProtocol, StoringAShotClearsTheOrdersEvaluationWithIt) {
  WriteControlScript("T", std::string(kProtocolAppend) + "  Result := True;\n");
  station::Tkxdm& m = *module;
  m.Auftraege.Edit();
  m.Auftraege.FieldByName("Xq").SetAsFloat(5.25);
  m.Auftraege.FieldByName("K3").SetAsFloat(1.5);
  m.Auftraege.FieldByName("BewertungText").SetAsString("Bruceton: n = 19");
  m.Auftraege.FieldByName("BewertetNach").SetAsString("Bruceton");
  m.Auftraege.FieldByName("XMin_Test").SetAsFloat(4.0);  // an input, no result
  m.Auftraege.Post();
  EXPECT_EQ(Shot(station::ShotResult{1, 0.34, 2.0, 2.1}), station::ShotOutcome::Stored);
  EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse);
  // The order is read back from the table, so the cleared fields are known to be posted and not
  // just cleared in a buffer.
  m.Auftraege.Close();
  m.Auftraege.Open();
  ASSERT_TRUE(GotoOrder(m, "47", "A"));
  for (const char* name : {"Xq", "K3", "BewertungText", "BewertetNach"})
    EXPECT_TRUE(m.Auftraege.FieldByName(name).IsNull()) << name;
  EXPECT_DOUBLE_EQ(m.Auftraege.FieldByName("XMin_Test").AsFloat(), 4.0);
  EXPECT_EQ(m.Messwerte.RecordCount(), 1);
  EXPECT_TRUE(protocolUi->lines.empty());
}

// One preparation and what must be left of it in both orders. Raises means that the script's
// exception reaches the caller, in which case Outcome is not looked at.
struct ProtocolPrepareCase {
  const char* Name;
  std::string Prepare;
  station::ShotOutcome Outcome;
  int ShotsAfter;  // of order 47, which holds 2 finished shots before
  int OtherAfter;  // of order 48, which holds none before
  bool Raises;
};

// When no dialog follows, whatever the preparation appended to the current order is removed again,
// one record or two, while a record it gave to another order stays there. Returning true is not
// enough: without a new shot in the current order the measurement counts as not prepared.
TEST_F(ShotProtocol, WhatAPreparationLeavesBehind) {
  const std::string append = kProtocolAppend;
  // Moves to order 48, appends there and moves back, so order 47 is current again when the routine
  // returns, but has gained no shot.
  const std::string appendOther =
      "  Auftraege.Locate('Auftragsnr', '48', []);\n" + append + "  Auftraege.Locate('Auftragsnr', '47', []);\n";
  // Ends without a Post, so the table is left in insert mode and the pending record has to be
  // cancelled, not deleted.
  const std::string inserting = "  Messwerte.Append;\n  Messwerte.FieldByName('Messwertnr').AsInteger := 9;\n";
  const std::string raise = "  raise Exception.Create('kaputt');\n";
  const std::string notPrepared = "error: Messung konnte nicht vorbereitet werden. (Steuerung_T> Messungvorbereiten)";
  using enum station::ShotOutcome;
  // In the last row the two appended shots get the numbers 3 and 4. The one with the highest key,
  // number 4, is measured, and number 3 stays as well, which makes 4 in total.
  const ProtocolPrepareCase cases[] = {
      {"appends, then false", append + "  Result := False;\n", NotPrepared, 2, 0, false},
      {"appends twice, then false", append + append + "  Result := False;\n", NotPrepared, 2, 0, false},
      {"appends, then raises", append + raise, NotPrepared, 2, 0, true},
      {"inserting, then raises", inserting + raise, NotPrepared, 2, 0, true},
      {"inserting, then false", inserting + "  Result := False;\n", NotPrepared, 2, 0, false},
      {"true without appending", "  Result := True;\n", NotPrepared, 2, 0, false},
      {"appends to another order only", appendOther + "  Result := True;\n", NotPrepared, 2, 1, false},
      {"appends twice: the newest is prepared", append + append + "  Result := True;\n", Stored, 4, 0, false},
  };
  station::Tkxdm& m = *module;
  for (const ProtocolPrepareCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Order 48 is emptied too, since one row leaves a shot there. Order 47 comes second so that it
    // is current when the two finished shots are added.
    for (const char* nr : {"48", "47"}) {
      ASSERT_TRUE(GotoOrder(m, nr, "A"));
      station::DeleteShotsAbove(m.Messwerte, 0);
    }
    AddShot(m, 1, 1.0, 0, 1, 2.0, 0.5);
    // The 2.2 differs from the 1.9 of the dialog, so a result written to this older shot instead
    // of the prepared one would show up below.
    AddShot(m, 2, 2.0, 1, 1, 2.2, 0.7);
    WriteControlScript("T", c.Prepare);
    protocolUi->lines.clear();
    dialogCalls.clear();
    if (c.Raises) {
      // The exception is passed on and not shown as a message as well, otherwise the user would be
      // told twice.
      EXPECT_THROW(Shot(station::ShotResult{}), script::EScriptRuntimeError);
      EXPECT_TRUE(protocolUi->lines.empty());
    } else {
      EXPECT_EQ(Shot(station::ShotResult{1, 0.3, 1.9, 2.0}), c.Outcome);
      EXPECT_EQ(protocolUi->lines, c.Outcome == NotPrepared ? std::vector<std::string>{notPrepared}
                                                            : std::vector<std::string>{});
    }
    EXPECT_EQ(dialogCalls.size(), c.Outcome == Stored ? 1u : 0u);
    // Holds for the rows that leave an insert open too: after a failed preparation the next step
    // must find the table ready.
    EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
    EXPECT_EQ(m.Auftraege.FieldByName("Auftragsnr").AsString(), "47");
    EXPECT_EQ(m.Messwerte.RecordCount(), c.ShotsAfter);
    EXPECT_EQ(ShotsOf("48"), c.OtherAfter);
    // The shot that was the newest keeps its result.
    ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(2)}, {}));
    EXPECT_EQ(m.Messwerte.FieldByName("Zuendergebnis").AsInteger(), 1);
    EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Zuenderwiderstand").AsFloat(), 2.2);
    if (c.Outcome == Stored) {
      ASSERT_EQ(dialogCalls.size(), 1u);
      EXPECT_EQ(dialogCalls[0].Messwertnr, 4);
      ASSERT_TRUE(station::LocateShot(m.Messwerte, dialogCalls[0].Messunglfdnr));
      EXPECT_DOUBLE_EQ(m.Messwerte.FieldByName("Zuenderwiderstand").AsFloat(), 1.9);
    }
  }
}

TEST_F(ShotProtocol, AFailingPostOfTheResultIsShownAndTheSeriesGoesOn) {
  WriteControlScript("T", std::string(kProtocolAppend) + "  Result := True;\n",
                     "  print('checked');\n  Result := True;\n");
  // The preparation posts its record without a time and gets through; the post of the result
  // carries one and fails. So the failure hits the storing step alone.
  module->Messwerte.BeforePost = [](ds::TDataSet& d) {
    if (!d.FieldByName("Zeit").IsNull()) throw rtl::Exception("Platte voll");
  };
  // The outcome is still Stored: it says that the dialog gave a result and the storing step ran,
  // while the failed post is reported through the message.
  EXPECT_EQ(Shot(station::ShotResult{1, 0.3, 1.9, 2.0}), station::ShotOutcome::Stored);
  EXPECT_EQ(protocolUi->lines, (std::vector<std::string>{"error: Platte voll"}));
  EXPECT_EQ(module->Messwerte.State(), ds::dsBrowse);
  // The printed line shows that the end routine ran in spite of the failed post.
  EXPECT_EQ(host->ConsoleLines(), (std::vector<std::string>{"checked"}));
  // Nothing of the result was stored: the shot is left unfinished.
  const std::optional<station::ShotInfo> newest = station::NewestShot(module->Messwerte);
  ASSERT_TRUE(newest.has_value());
  // The prepared record remains without a result, so the next start offers the same shot again, as
  // the following test shows.
  EXPECT_TRUE(newest->Unfinished);
}

TEST_F(ShotProtocol, AnUnfinishedNewestShotIsMeasuredAgainWithoutTheScript) {
  // A preparation that would fail loudly if it ran.
  WriteControlScript("T", "  raise Exception.Create('vorbereitet');\n");
  AddShot(*module, 1, 1.0, 0, 1);
  // Appended by hand with number and stimulus but without a time or a result, which is the state a
  // preparation leaves when its shot is never stored.
  module->Messwerte.Append();
  module->Messwerte.FieldByName("Auftragsnr").SetAsString("47");
  module->Messwerte.FieldByName("AuftragSuffix").SetAsString("A");
  module->Messwerte.FieldByName("Messwertnr").SetAsInteger(2);
  module->Messwerte.FieldByName("Regelparameter").SetAsFloat(2.0);
  module->Messwerte.Post();
  const std::int32_t unfinished = Keys().back();
  // Moves the cursor to the finished shot, so the unfinished one has to be found by its key and
  // not because it happens to be current.
  module->Messwerte.First();
  EXPECT_EQ(Shot(station::ShotResult{0, 0.0, 2.0, 2.0}), station::ShotOutcome::Stored);
  EXPECT_EQ(protocolUi->lines,
            (std::vector<std::string>{"info: Messung 2 wurde nicht abgeschlossen und wird wiederholt."}));
  ASSERT_EQ(dialogCalls.size(), 1u);
  EXPECT_EQ(dialogCalls[0].Messunglfdnr, unfinished);
  EXPECT_TRUE(dialogCalls[0].Repeated);
  // Still two shots: the repetition fills in the existing record and appends none.
  EXPECT_EQ(module->Messwerte.RecordCount(), 2);
  ASSERT_TRUE(station::LocateShot(module->Messwerte, unfinished));
  // Not fired is a complete result as well: 0 is stored with a time, which separates it from the
  // null of an unfinished shot.
  EXPECT_EQ(module->Messwerte.FieldByName("Zuendergebnis").AsInteger(), 0);
  EXPECT_FALSE(module->Messwerte.FieldByName("Zeit").IsNull());
  // Now finished: the next start runs the preparation again.
  EXPECT_THROW(Shot(std::nullopt), script::EScriptRuntimeError);
}

}  // namespace
