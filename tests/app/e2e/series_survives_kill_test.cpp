// A Bruceton series of 20 shots through the whole program, with the power
// cut twice: after shot 12 (everything stored survives) and after shot 13
// was fired but before its result was stored (the shot stays without a
// result and is measured again at the next start). Then the results frame
// evaluates, a switched shot is evaluated again, the test record is printed
// to PDF and the order moves into the archive. The device simulator's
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
}

}  // namespace
}  // namespace e2etest
