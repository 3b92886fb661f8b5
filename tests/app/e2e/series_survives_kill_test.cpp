// A Bruceton series of 20 shots through the whole program, with the power
// cut twice: after shot 12 (everything stored survives) and after shot 13
// was fired but before its result was stored (the shot stays without a
// result and is measured again at the next start). Then the results frame
// evaluates, a switched shot is evaluated again, the last shot is deleted
// and fired anew (the evaluation follows each change, none is left stale),
// the test record is printed to PDF and the order moves into the archive. The device simulator's
// transcript is the truth every stored shot is checked against.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/refstats/bruceton.h"
#include "app/refstats/series.h"
#include "rtl/float_format.h"
#include "rtl/format_settings.h"
#include "tests/app/e2e/e2e_fixture.h"
#include "tests/app/e2e/e2e_station_data.h"
#include "tests/app/e2e/e2e_transcript.h"

namespace e2etest {
namespace {

using namespace std::chrono_literals;
using SeriesSurvivesKill = E2eStationTest;

constexpr const char* kSeriesOrder = "E2E-001";

// The reference evaluation of the shots (start 5, step 0.25, 95 %, All-Fire).
refstats::Result SeriesReference(const std::vector<E2eShot>& shots) {
  std::vector<refstats::Shot> series;
  for (const E2eShot& shot : shots)
    series.push_back({shot.Regelstufe, shot.Regelparameter, shot.Zuendergebnis.value_or(0) > 0});
  refstats::Settings settings;
  settings.Startwert = 5;
  settings.Schrittweite = 0.25;
  return refstats::EvaluateBruceton(refstats::ByLevel(series), settings);
}
double SeriesReferenceXq(const std::vector<E2eShot>& shots) { return SeriesReference(shots).Xq.value_or(NAN); }

// The first number of a driver line "<number> <rest>".
double SeriesLeadingNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The text pdftotext -layout makes of a PDF file.
std::string SeriesPdfText(const std::filesystem::path& folder, const std::filesystem::path& pdf,
                          const std::filesystem::path& out) {
  const auto [code, text] = E2eRun(folder, {"/usr/bin/pdftotext", "-layout", pdf.string(), "-"}, out);
  EXPECT_EQ(code, 0) << text;
  return text;
}

// A report text with "." for every ",", so either decimal separator reads the same.
std::string SeriesDotted(std::string text) {
  for (char& c : text)
    if (c == ',') c = '.';
  return text;
}

// Whether a line of the report text shows value right after the label.
bool SeriesShowsAfter(const std::string& text, const std::string& label, const std::string& value) {
  for (const std::string& line : E2eLines(SeriesDotted(text))) {
    std::istringstream in(line);
    std::string previous, word;
    while (in >> word) {
      if (previous == label && word == value) return true;
      previous = word;
    }
  }
  return false;
}

// The shots that have a row in the report text: number, level, stimulus
// ("0.000") and result as its first four columns.
int SeriesShotRows(const std::string& text, const std::vector<E2eShot>& shots) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : E2eLines(SeriesDotted(text))) {
    std::istringstream in(line);
    std::vector<std::string> columns(4);
    if (in >> columns[0] >> columns[1] >> columns[2] >> columns[3]) rows.push_back(columns);
  }
  int found = 0;
  for (const E2eShot& shot : shots) {
    const std::vector<std::string> row{std::to_string(shot.Messwertnr), std::to_string(shot.Regelstufe),
                                       SeriesDotted(rtl::FormatFloat("0.000", shot.Regelparameter, rtl::FormatSettings{})),
                                       std::to_string(shot.Zuendergebnis.value_or(-1))};
    for (const std::vector<std::string>& r : rows)
      if (r == row) {
        ++found;
        break;
      }
  }
  return found;
}

TEST_F(SeriesSurvivesKill, OrderTestedEvaluatedPrintedArchived) {
  StartDevsim();

  // Phase 1: the new order, OK refused without a temperature; 12 shots, then the power goes.
  std::unique_ptr<E2eChild> phase = StartPhase("1");
  ASSERT_TRUE(phase->WaitForLine("stored 12", 240s)) << phase->Output() << phase->Errors();
  phase->Kill();
  std::string out = phase->Output();
  EXPECT_EQ(LinesStarting(out, "refused "), std::vector<std::string>{"Bitte eine Temperatur eingeben."});
  EXPECT_EQ(LinesStarting(out, "caption "), std::vector<std::string>{"[Pr\xC3\xBC" "fung]"});
  EXPECT_EQ(LinesStarting(out, "error "), std::vector<std::string>{}) << out;
  EXPECT_EQ(CheckDatabases(), "");
  E2eStationData data = ReadStation(folder, kSeriesOrder);
  ASSERT_TRUE(data.Working);
  ASSERT_EQ(data.Working->Shots.size(), 12u);
  for (const E2eShot& shot : data.Working->Shots) EXPECT_TRUE(shot.Zuendergebnis) << shot.Messwertnr;
  EXPECT_EQ(UpAndDownFaults(*data.Working), "");
  const std::vector<E2eShot> firstTwelve = data.Working->Shots;

  // Phase 2: shot 13 fired, the power goes before its result is stored.
  phase = StartPhase("2");
  ASSERT_TRUE(phase->WaitForLine("fired 13", 240s)) << phase->Output() << phase->Errors();
  phase->Kill();
  out = phase->Output();
  EXPECT_EQ(LinesStarting(out, "chosen "), std::vector<std::string>{kSeriesOrder});
  EXPECT_EQ(LinesStarting(out, "error "), std::vector<std::string>{}) << out;
  EXPECT_EQ(CheckDatabases(), "");
  data = ReadStation(folder, kSeriesOrder);
  ASSERT_TRUE(data.Working);
  ASSERT_EQ(data.Working->Shots.size(), 13u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(data.Working->Shots[i].Zuendergebnis, firstTwelve[i].Zuendergebnis) << i + 1;
    EXPECT_EQ(data.Working->Shots[i].Zuenderwiderstand, firstTwelve[i].Zuenderwiderstand) << i + 1;
  }
  EXPECT_FALSE(data.Working->Shots[12].Zuendergebnis);
  EXPECT_EQ(UpAndDownFaults(*data.Working), "");

  // Phase 3: shot 13 again, on to 20, evaluated, switched, shot 20 deleted
  // and fired anew, printed, archived, " Ende".
  phase = StartPhase("3");
  ASSERT_EQ(phase->Wait(240s), 0) << phase->Output() << phase->Errors();
  out = phase->Output();
  EXPECT_EQ(LinesStarting(out, "info Messung "),
            std::vector<std::string>{"13 wurde nicht abgeschlossen und wird wiederholt."});
  EXPECT_EQ(LinesStarting(out, "stored "),
            (std::vector<std::string>{"13", "14", "15", "16", "17", "18", "19", "20", "20"})) << out;
  EXPECT_EQ(LinesStarting(out, "deleted "), std::vector<std::string>{"20"}) << out;
  EXPECT_EQ(LinesStarting(out, "caption "),
            (std::vector<std::string>{"[Pr\xC3\xBC" "fung]", "[Bewertung]", "[Bewertung]", "[Bewertung]",
                                      "[Pr\xC3\xBC" "fung]", "[Bewertung]"}));
  EXPECT_EQ(LinesStarting(out, "password ").size(), 1u) << out;  // "switch" asked for the right once
  EXPECT_EQ(LinesStarting(out, "error "), std::vector<std::string>{}) << out;
  EXPECT_EQ(LinesStarting(out, "ask "),
            (std::vector<std::string>{"Auftrag in das Archiv verschieben?", "Auftrag l\xC3\xB6schen?"}));
  EXPECT_EQ(LinesStarting(out, "archived").size(), 1u) << out;
  EXPECT_EQ(CheckDatabases(), "");
  StopDevsim();

  // Every stored result is the device's truth for the shot's last firing:
  // shots 1-12 the first twelve firings, the 13th firing lost with the power,
  // shots 13-19 the next ones; the first shot 20 (firing 21, switched) was
  // deleted, the one stored is the last firing.
  const E2eTranscript truth = ReadTranscript(transcript);
  ASSERT_EQ(truth.Firings.size(), 22u);
  data = ReadStation(folder, kSeriesOrder);
  EXPECT_FALSE(data.Working) << "the order stayed in the working database";
  EXPECT_EQ(data.WorkingShotRows, 0);
  ASSERT_TRUE(data.Archive);
  const E2eOrder& order = *data.Archive;
  ASSERT_EQ(order.Shots.size(), 20u);
  EXPECT_EQ(UpAndDownFaults(order), "");
  for (std::size_t i = 0; i < 20; ++i) {
    const E2eFiring& firing = truth.Firings[i < 12 ? i : i < 19 ? i + 1 : 21];
    const E2eShot& shot = order.Shots[i];
    SCOPED_TRACE(shot.Messwertnr);
    ASSERT_TRUE(shot.Zuendergebnis);
    EXPECT_EQ(*shot.Zuendergebnis, firing.Fired ? 1 : 0);
    EXPECT_NEAR(shot.Zuenderwiderstand, firing.ResistanceMilliohm / 1000.0, 1e-9);
  }
  // The series as each evaluation saw it: the first shot 20 at the same
  // stimulus (the up-and-down rule follows shot 19), as fired and switched.
  std::vector<E2eShot> beforeSwitch = order.Shots;
  beforeSwitch[19].Zuendergebnis = truth.Firings[20].Fired ? 1 : 0;
  std::vector<E2eShot> afterSwitch = beforeSwitch;
  afterSwitch[19].Zuendergebnis = 1 - *beforeSwitch[19].Zuendergebnis;
  const std::vector<E2eShot> shortened(order.Shots.begin(), order.Shots.begin() + 19);

  // Each evaluation as the driver read it from the order: after the switch,
  // after the deletion and after the new shot 20 the order was evaluated
  // again, never shown with the evaluation of the shots before.
  const struct {
    const char* tag;
    const std::vector<E2eShot>& shots;
  } evaluations[] = {
      {"evaluated ", beforeSwitch}, {"reevaluated ", afterSwitch}, {"shortened ", shortened}, {"completed ", order.Shots}};
  for (const auto& e : evaluations) {
    const std::vector<std::string> lines = LinesStarting(out, e.tag);
    ASSERT_EQ(lines.size(), 1u) << e.tag << out;
    EXPECT_NEAR(SeriesLeadingNumber(lines[0]), SeriesReferenceXq(e.shots), 1e-6) << e.tag;
    EXPECT_NE(lines[0].find(" Bruceton (Dixon-Mood)"), std::string::npos) << lines[0];
  }
  // The steps change the result, so a stale evaluation would show.
  ASSERT_GT(std::abs(SeriesReferenceXq(shortened) - SeriesReferenceXq(order.Shots)), 1e-6);
  const double xqAfter = SeriesReferenceXq(order.Shots);
  ASSERT_TRUE(order.Xq);
  EXPECT_NEAR(*order.Xq, xqAfter, 1e-6);
  EXPECT_EQ(order.BewertetNach, "Bruceton (Dixon-Mood)");

  // Both charts' stimulus axes: half a step beyond the tested values, one tick per step.
  ASSERT_TRUE(order.XMinTest && order.XMaxTest);
  const std::vector<std::string> axes = LinesStarting(out, "axis ");
  EXPECT_EQ(axes.size(), 8u) << out;
  for (const std::string& axis : axes) {
    std::istringstream in(axis);
    std::string chart;
    double minimum = 0, maximum = 0, interval = 0;
    ASSERT_TRUE(in >> chart >> minimum >> maximum >> interval) << axis;
    EXPECT_NEAR(minimum, *order.XMinTest - 0.125, 1e-9) << axis;
    EXPECT_NEAR(maximum, *order.XMaxTest + 0.125, 1e-9) << axis;
    EXPECT_NEAR(interval, 0.25, 1e-9) << axis;
  }

  // The printed test record.
  const std::vector<std::string> printed = LinesStarting(out, "printed ");
  ASSERT_EQ(printed.size(), 1u) << out;
  const std::string text = SeriesPdfText(folder, printed[0], root / "pdftotext.out");
  EXPECT_NE(text.find(kSeriesOrder), std::string::npos) << text;
  const std::string xqShown = SeriesDotted(rtl::FormatFloat(",0.00", *order.Xq, rtl::FormatSettings{}));
  EXPECT_TRUE(SeriesShowsAfter(text, "Xq", xqShown)) << xqShown << "\n" << text;
  EXPECT_EQ(SeriesShotRows(text, order.Shots), 20) << text;
  // The record's n is the evaluation's of all 20 shots.
  const std::string n = std::to_string(SeriesReference(order.Shots).NEff);
  EXPECT_NE(text.find("n = " + n), std::string::npos) << n << "\n" << text;
}

}  // namespace
}  // namespace e2etest
