// T_Test and F_Test: the table look-up at and between rows, outside the
// tables and for levels that are none of the five; and the same routines
// reached by scripts, bare (the library loads without uses) and as
// methods of KXDM, whose datasets are the named objects' handles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/core/kxdm_script_class.h"
#include "app/core/statistic_tables.h"
#include "app/core/statistic_tests_library.h"
#include "app/core/station_fixture.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"
#include "script/errors.h"

namespace {

struct StatLookupCase {
  bool T;  // T table, else F table
  std::int32_t N;
  double P;
  double Expected;
};

TEST(StatisticTables, LookUpAtBetweenAndOutsideTheRows) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const StatLookupCase cases[] = {
      {true, 10, 95, 1.834},        {false, 10, 95, 2.538},      // exact rows
      {true, 9, 95, 1.8645},                                     // halfway between 8 and 10
      {true, 15, 95, 1.762},        {false, 7, 99, (6.88 + 4.859) / 2},
      {true, 2, 95, 1.0},           {false, 1, 95, 1.0},         // below the first key
      {true, -5, 90, 1.0},          {false, 0, 90, 1.0},
      {true, 10, 96, 1.0},          {false, 10, nan, 1.0},       // no such level
      {true, 10, 95.0000001, 1.0},
      {true, 10000000, 99.5, 2.576}, {false, 10000000, 95, 1.0}, // last row
      {false, 20000000, 95, 1.0},   {true, 20000000, 90, 1.0},   // beyond the last key
      {true, 3, 90, 1.886},         {false, 2, 99.5, 199.5},     // first rows
      {false, 120, 97.5, 1.31},
  };
  for (const StatLookupCase& c : cases) {
    const double got = c.T ? station::Tkxdm::T_Test(c.N, c.P) : station::Tkxdm::F_Test(c.N, c.P);
    EXPECT_NEAR(got, c.Expected, 1e-12) << (c.T ? "T " : "F ") << c.N << " " << c.P;
  }
  EXPECT_NEAR(station::Tkxdm::F_Test(150, 95), 1.2539992, 1e-7);
}

class StatisticScripts : public apptest::StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    kx::ap_ImportKXImport();
    station::RegisterStatisticTestsLibrary();
    station::RegisterKxdmScriptClass();
    MakeBoth();
    Start();
    AddOrder(*module, "47", "A");
    AddOrder(*module, "48", "A");
    host = std::make_unique<kx::KXLIB_ScriptHost>();
    host->AddObject("KXDM", station::HostKxdm(host->PascalScripter(), *module));
    host->AddDataSet("Messwerte", module->Messwerte);
    host->AddDataSet("Auftraege", module->Auftraege);
  }
  void TearDown() override {
    host.reset();
    StationTest::TearDown();
  }
  // The printed lines joined by "|", or "!" and the error.
  std::string Run(const std::string& source) {
    host->ClearConsole();
    try {
      host->PascalScripter().SetSourceCode(source);
      host->PascalScripter().Compile();
      host->PascalScripter().Execute();
    } catch (const script::EScriptError& e) {
      return std::string("!") + e.what();
    }
    std::string out;
    for (const std::string& l : host->ConsoleLines()) out += (out.empty() ? "" : "|") + l;
    return out;
  }
  std::unique_ptr<kx::KXLIB_ScriptHost> host;
};

TEST_F(StatisticScripts, RoutinesAndTheDataModuleWithoutUses) {
  EXPECT_EQ(Run("begin print(FloatToStr(T_Test(9.6, 95))); print(FloatToStr(F_Test(14, 95))); "
                "print(FloatToStr(T_Test(2.5, 95))); end."),
            "1.834|2.131|1");
  EXPECT_EQ(Run("begin print(FloatToStr(KXDM.T_Test(10, 95))); print(FloatToStr(KXDM.F_Test(10, 95))); end."),
            "1.834|2.538");
  EXPECT_EQ(Run("begin print(IntToStr(KXDM.Auftraege.RecordCount)); end."), "2");
  EXPECT_EQ(Run("begin if KXDM.Messwerte = Messwerte then print('same'); end."), "same");
  EXPECT_EQ(Run("begin KXDM.AnzeigeformateSetzen; print('ok'); end."), "ok");
  const std::string overflow = Run("begin print(FloatToStr(T_Test(5000000000, 95))); end.");
  EXPECT_EQ(overflow.rfind("!", 0), 0u) << overflow;
}

}  // namespace
