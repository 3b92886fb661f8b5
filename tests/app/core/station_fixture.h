// Test frame of the station's core: a program folder made in a temporary
// folder by kx::InitProgramFolder, the database engine started, a
// recording UI, and helpers that make the two database files and the data
// module over them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/kxdm.h"
#include "app/core/station_files.h"
#include "db/access/access_state.h"
#include "db/storage/engine_state.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/support/settings_fixture.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"
#include "script/script_state.h"

namespace apptest {

// Records the questions and answers them from a list (no once it is empty).
class AnsweringUi : public kxtest::RecordingUi {
 public:
  bool deletePrompt(const std::string& question) override {
    lines.push_back("ask: " + question);
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<bool> answers;
};

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    script::ResetState();
    db::ResetState();
    std::string pattern = (std::filesystem::temp_directory_path() / "station.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ui = std::make_shared<kxtest::RecordingUi>();
    kx::SetUi(ui);
    db::dnInitEngine();
    kx::InitProgramFolder("/opt/station/STATION", (root / "prog").string());
  }
  void TearDown() override {
    module.reset();
    db::dnDoneEngine();
    db::ResetState();
    script::ResetState();
    kx::ResetState();
    rtl::ResetState();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  // The default file names of the two databases.
  static std::string WorkingFile() { return kx::State().Path.Datapath + "/KTVDB.UDB"; }
  static std::string ArchiveFile() { return kx::State().Path.Archivpath + "/KTVArchiv.UDB"; }
  // Both database files with the station's layout.
  static void MakeBoth() {
    station::CreateStationDatabase(WorkingFile());
    station::CreateStationDatabase(ArchiveFile());
  }
  static std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // The data module over the program folder (its FormCreate has run).
  station::Tkxdm& Start() {
    module = std::make_unique<station::Tkxdm>();
    return *module;
  }

  // Appends and posts an order; fields holds further "name" = value pairs.
  static void AddOrder(station::Tkxdm& m, const std::string& nr, const std::string& suffix,
                       const std::vector<std::pair<std::string, rtl::Variant>>& fields = {}) {
    m.Auftraege.Append();
    m.Auftraege.FieldByName("Auftragsnr").SetAsString(nr);
    m.Auftraege.FieldByName("AuftragSuffix").SetAsString(suffix);
    for (const auto& [name, value] : fields) m.Auftraege.FieldByName(name).SetAsVariant(value);
    m.Auftraege.Post();
  }
  // Moves the order table to an order; false when there is none.
  static bool GotoOrder(station::Tkxdm& m, const std::string& nr, const std::string& suffix) {
    return m.Auftraege.Locate("Auftragsnr;AuftragSuffix", {rtl::Variant(nr), rtl::Variant(suffix)}, {});
  }
  // Appends and posts a shot of the current order.
  static void AddShot(station::Tkxdm& m, int nr, double stimulus, int fired, int level, double resistance = 2.0,
                      double delay = 0.5) {
    m.Messwerte.Append();
    m.Messwerte.FieldByName("Auftragsnr").SetAsString(m.Auftraege.FieldByName("Auftragsnr").AsString());
    m.Messwerte.FieldByName("AuftragSuffix").SetAsString(m.Auftraege.FieldByName("AuftragSuffix").AsString());
    m.Messwerte.FieldByName("Messwertnr").SetAsInteger(nr);
    m.Messwerte.FieldByName("Regelparameter").SetAsFloat(stimulus);
    m.Messwerte.FieldByName("Zuendergebnis").SetAsInteger(fired);
    m.Messwerte.FieldByName("Regelstufe").SetAsInteger(level);
    m.Messwerte.FieldByName("Zuenderwiderstand").SetAsFloat(resistance);
    m.Messwerte.FieldByName("Zuendverzoegerung").SetAsFloat(delay);
    m.Messwerte.Post();
  }

  std::filesystem::path root;
  std::shared_ptr<kxtest::RecordingUi> ui;
  std::unique_ptr<station::Tkxdm> module;
};

}  // namespace apptest
