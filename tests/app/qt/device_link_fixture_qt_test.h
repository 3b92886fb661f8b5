// Test frame of the Qt device link: the simulator on a pseudo-terminal,
// a fresh settings folder whose "Messgeraet" port is the simulator's slave
// (or a link to it), the prefix K1, and UI hooks that record errors and
// notices and let the event loop run during delays.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt/fo_messgeraet_qt.h"
#include "kxlib/support/settings_fixture.h"
#include "tools/devsim/devsim_helpers.h"

namespace devqt {

class LinkQtUi : public kxtest::RecordingUi {
 public:
  void info(const std::string& text) override { lines.push_back("info: " + text); }
  void processMessages() override { QCoreApplication::processEvents(); }
};

class DeviceLinkQt : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    linkUi = std::make_shared<LinkQtUi>();
    kx::SetUi(linkUi);
  }
  void TearDown() override {
    station::FreeDeviceLink();
    if (sim) sim->stop();
    SettingsTest::TearDown();
  }

  // Starts the simulator (fixed threshold 1000, 2000 mΩ, fast replies, prefix
  // K1) with the command-line options added ("--fault RULE" among them);
  // with viaLink the port setting names a symbolic link to the slave.
  void StartDevice(const std::string& options = "", bool viaLink = false) {
    std::vector<std::string> args{"--threshold", "fixed:1000", "--r-sd", "0", "--after-fire-open-rate", "0",
                                  "--reply-delay", "1", "--z-extra", "1", "--prefix", "K1"};
    std::istringstream in(options);
    for (std::string word; in >> word;) args.push_back(word);
    const devsim::Options parsed = devsim::ParseOptions(args);
    devsim::Config config = parsed.config;
    if (viaLink) config.linkPath = (root / "devlink").string();
    sim = std::make_unique<devsim::Simulator>(config);
    for (const std::string& rule : parsed.faults) sim->addFault(rule);
    sim->start();
    UsePort(viaLink ? config.linkPath : sim->slavePath());
  }

  // Settings with this port and the prefix K1, then the link made afresh.
  void UsePort(const std::string& port) {
    station::FreeDeviceLink();
    SetIni("[Programm]\r\nMGKennung=K1\r\n[Messgeraet]\r\nPort=" + port + "\r\n");
    station::InitDeviceLink();
    ASSERT_TRUE(station::MessgeraetBereitstellen());
    link = station::FoMessgeraet();
  }

  // The frames the simulator received, in order.
  std::vector<std::string> FramesIn() const {
    std::vector<std::string> frames;
    for (const devsim::Event& e : devsim_test::DevsimEventsOf(*sim, devsim::Event::Kind::In)) frames.push_back(e.text);
    return frames;
  }

  // The traffic log's lines.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    const QStringList all = link->Window().Memo1->toPlainText().split(QLatin1Char('\n'));
    for (const QString& l : all) lines.push_back(l.toStdString());
    return lines;
  }

  std::shared_ptr<LinkQtUi> linkUi;
  std::unique_ptr<devsim::Simulator> sim;
  station::TFoMessgeraet* link = nullptr;
};

}  // namespace devqt
