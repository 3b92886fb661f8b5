// The frames' helpers: OneShotTimer's Enabled flag, VerticalLabel's turned
// text, and the status bar's texts of the main window.
#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/mainform_status.h"
#include "app/widgets/vertical_label_qt.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace {

TEST(OneShotTimerQt, FiresOnceAndStaysEnabledUntilCleared) {
  station::OneShotTimer timer(20);
  QSignalSpy fired(&timer, &QTimer::timeout);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_TRUE(timer.isSingleShot());
  timer.SetEnabled(true);
  // Returns as soon as the signal arrives and fails only after a full second, so a slow machine
  // does not break the test.
  ASSERT_TRUE(fired.wait(1000));
  // Enabled is a flag of its own: a single-shot QTimer is no longer active once it has fired, yet
  // this must still read true.
  EXPECT_TRUE(timer.Enabled());  // the handler tests and clears it
  // Four times the timer's 20 ms, long enough for a second shot to show up if the timer repeated.
  QTest::qWait(80);
  EXPECT_EQ(fired.count(), 1);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Enabled());
  timer.SetEnabled(true);  // each enabling arms it again
  ASSERT_TRUE(fired.wait(1000));
  EXPECT_EQ(fired.count(), 2);
}

TEST(OneShotTimerQt, DisablingBeforeItFiresCancels) {
  station::OneShotTimer timer(20);
  QSignalSpy fired(&timer, &QTimer::timeout);
  timer.SetEnabled(true);
  timer.SetEnabled(false);
  QTest::qWait(80);
  EXPECT_EQ(fired.count(), 0);
}

TEST(VerticalLabelQt, SizeHintsSwappedAndTextRunsUpwards) {
  station::VerticalLabel label(QStringLiteral("Zündstrom in mA"));
  // An ordinary label with the same text serves as the measure: a hint of 90 by 15 there has to be
  // 15 by 90 on the turned label.
  QLabel flat(label.text());
  EXPECT_EQ(label.sizeHint(), flat.sizeHint().transposed());
  EXPECT_EQ(label.minimumSizeHint(), flat.minimumSizeHint().transposed());
  label.resize(label.sizeHint());
  QImage image = label.grab().toImage();
  // The corner pixel is taken as background, and every pixel that differs counts as text. The box
  // starts inside out (left at the width, right at -1), so the first such pixel sets all four
  // edges, and an empty picture leaves right at -1 for the ASSERT below to catch.
  const QRgb background = image.pixel(0, 0);
  int left = image.width(), right = -1, top = image.height(), bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "nothing drawn";
  EXPECT_GT(bottom - top, 3 * (right - left));  // a tall, narrow run of text
}

TEST(MainformStatusQt, MemAvailableInMegabytes) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "mainform_meminfo_test";
  // The kB figure is divided by 1024 and rounded down: 2048000 gives 2000, 1023 gives 0. A missing
  // entry or one that is not a number gives no value, which stays distinct from a real 0.
  const std::pair<const char*, std::optional<long long>> cases[] = {
      {"MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    2048000 kB\n", 2000},
      {"MemAvailable: 1023 kB\n", 0},
      {"MemTotal:       16000000 kB\n", std::nullopt},
      {"MemAvailable:   viel kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, mb] : cases) {
    // The temporary stream is closed at the end of the statement, so the text is on disk before it
    // is read; opening it also empties the file of the previous case.
    std::ofstream(file) << text;
    EXPECT_EQ(station::MemAvailableMB(file), mb) << text;
  }
  std::filesystem::remove(file);
  EXPECT_EQ(station::MemAvailableMB(file), std::nullopt);
}

// Hands out fixed lock key states, so the texts do not depend on the keyboard of the machine
// running the test.
class MainformStatusKeys : public kx::LockKeySource {
 public:
  explicit MainformStatusKeys(kx::LockKeyStates states) : states_(states) {}
  kx::LockKeyStates Read() const override { return states_; }

 private:
  kx::LockKeyStates states_;
};

TEST(MainformStatusQt, PanelsTexts) {
  // Needed for the date text below, whose day and month names come from the rtl's state and might
  // have been changed by an earlier test.
  rtl::ResetState();
  const rtl::TDateTime when = rtl::EncodeDate(2026, 12, 18) + rtl::EncodeTime(5, 6, 7, 0);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "mainform_meminfo_panels";
  std::ofstream(file) << "MemAvailable:    3072000 kB\n";
  struct KeysRow {
    kx::LockKeyStates keys;
    const char* text;
  };
  // The first flag is NUM, the second CAPS, and the third gives no text. The output puts CAPS
  // first, whatever the order of the flags.
  const KeysRow rows[] = {{{false, false, false}, ""},
                          {{false, true, true}, "CAPS"},
                          {{true, false, false}, "NUM"},
                          {{true, true, false}, "CAPS NUM"}};
  for (const KeysRow& row : rows) {
    const station::MainformStatus s = station::ReadMainformStatus(when, MainformStatusKeys(row.keys), file);
    EXPECT_EQ(s.Tasten, row.text);
    // 3072000 kB / 1024 = 3000.
    EXPECT_EQ(s.Speicher, "3000 MB");
    EXPECT_EQ(s.Zeit, "05:06:07");
    EXPECT_EQ(s.Datum, "Fri 18-Dec-2026");  // the rtl's default day and month names
  }
  std::filesystem::remove(file);
  // With the file gone the memory text stays empty instead of claiming "0 MB".
  EXPECT_TRUE(station::ReadMainformStatus(when, MainformStatusKeys({}), file).Speicher.empty());
}

}  // namespace
