// The progress gauge: percent and fill width, the setters that ignore
// values outside the range and the forced caption update, and the painted
// pixels (gradient up to the fill edge, Backcolor beyond it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "db/access/ui/ut_gauge_qt.h"

namespace db::testing {
namespace {

// The lowest byte is red and the third one blue, the reverse of the usual RRGGBB notation.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x00FF00;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kClWindow = static_cast<TColor>(0xFF000005);  // a system colour

TEST(Gauge, PercentAndFillFollowRangeAndWidth) {
  struct Case {
    std::int32_t min, max, progress, width;
    std::int32_t percent, fill;
  };
  // The fill is computed from the rounded percentage, not from the exact share. For 3 of 0..8 at
  // width 200, 37.5 becomes 38 and 197 * 38 div 100 is 74, where the exact share would give 73.
  const Case cases[] = {
      {1, 100, 50, 200, 49, 96},  // 49.49 %: (200 - 3) * 49 div 100
      {1, 100, 1, 200, 0, 0},
      {1, 100, 100, 200, 100, 197},
      {0, 8, 1, 200, 12, 23},     // 12.5 rounds to even
      {0, 8, 3, 200, 38, 74},     // 37.5 rounds to even
      {-50, 50, 0, 103, 50, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.min << ".." << c.max << " at " << c.progress << ", width " << c.width);
    TUTGauge gauge;
    gauge.resize(c.width, 40);
    gauge.SetMax(c.max);
    gauge.SetMin(c.min);
    // Progress comes last because a value outside the current range is ignored: 0 lies below the
    // Min of 1 that a new gauge has and would be lost before SetMin(-50).
    gauge.SetProgress(c.progress);
    ASSERT_EQ(gauge.Progress(), c.progress);
    EXPECT_EQ(gauge.Percent(), c.percent);
    EXPECT_EQ(gauge.FillWidth(), c.fill);
  }
}

TEST(Gauge, SettersIgnoreValuesOutsideTheRange) {
  struct Case {
    const char* what;
    std::function<void(TUTGauge&)> act;
    std::int32_t min, max, progress;
    std::string caption;
  };
  // Moving Min or Max past Progress drags it along but leaves the caption alone unless Autocaption
  // is on. With it on, Progress is lowered before the text is made, hence "40/40" and not "50/40".
  const Case cases[] = {
      {"Min equal to Max", [](TUTGauge& g) { g.SetMin(100); }, 1, 100, 50, "50/100"},
      {"Min above Max", [](TUTGauge& g) { g.SetMin(150); }, 1, 100, 50, "50/100"},
      {"Min above Progress raises it, caption kept", [](TUTGauge& g) { g.SetMin(60); }, 60, 100, 60, "50/100"},
      {"Max equal to Min", [](TUTGauge& g) { g.SetMin(10), g.SetMax(10); }, 10, 100, 50, "50/100"},
      {"Max below Min", [](TUTGauge& g) { g.SetMax(0); }, 1, 100, 50, "50/100"},
      {"Max below Progress lowers it, caption kept", [](TUTGauge& g) { g.SetMax(40); }, 1, 40, 40, "50/100"},
      {"Progress above Max", [](TUTGauge& g) { g.SetProgress(101); }, 1, 100, 50, "50/100"},
      {"Progress below Min", [](TUTGauge& g) { g.SetProgress(0); }, 1, 100, 50, "50/100"},
      {"Progress at the ends", [](TUTGauge& g) { g.SetProgress(100), g.SetProgress(1); }, 1, 100, 1, "1/100"},
      {"Progress unchanged keeps a set caption", [](TUTGauge& g) { g.SetCaption("busy"), g.SetProgress(50); },
       1, 100, 50, "busy"},
      {"Autocaption on forces the caption", [](TUTGauge& g) { g.SetCaption("busy"), g.SetAutocaption(true); },
       1, 100, 50, "50/100"},
      {"the force is spent after one update",
       [](TUTGauge& g) { g.SetAutocaption(true), g.SetCaption("busy"), g.SetProgress(50); }, 1, 100, 50, "busy"},
      {"Autocaption off leaves the caption",
       [](TUTGauge& g) { g.SetAutocaption(true), g.SetCaption("busy"), g.SetAutocaption(false); }, 1, 100, 50,
       "busy"},
      {"Max with Autocaption rewrites the caption", [](TUTGauge& g) { g.SetAutocaption(true), g.SetMax(200); },
       1, 200, 50, "50/200"},
      {"Max with Autocaption after lowering Progress", [](TUTGauge& g) { g.SetAutocaption(true), g.SetMax(40); },
       1, 40, 40, "40/40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUTGauge gauge;
    // An accepted change of Progress writes the caption even though SetAutocaption was never
    // called. This gives each case the same start: range 1..100, Progress 50, caption "50/100".
    gauge.SetProgress(50);
    ASSERT_EQ(gauge.Caption(), "50/100");
    c.act(gauge);
    EXPECT_EQ(gauge.Min(), c.min);
    EXPECT_EQ(gauge.Max(), c.max);
    EXPECT_EQ(gauge.Progress(), c.progress);
    EXPECT_EQ(gauge.Caption(), c.caption);
  }
}

TEST(Gauge, GradientRunsFromColor1ToColor2AndKeepsItsSize) {
  TUTGauge gauge;
  gauge.SetColor1(kRed);
  gauge.SetColor2(kBlue);
  // The bitmap keeps its 200 x 35 pixels whatever the size of the gauge, as the next check shows.
  gauge.resize(400, 80);
  const QImage& bitmap = gauge.GradientBitmap();
  ASSERT_EQ(bitmap.size(), QSize(200, 35));
  // 35 rows take 35 of the 256 bands: the first and last rows lie within a
  // few steps of the two colours.
  const QColor first(bitmap.pixel(0, 0));
  EXPECT_TRUE(first.red() >= 247 && first.green() == 0 && first.blue() <= 8) << first.name().toStdString();
  const QColor last(bitmap.pixel(0, 34));
  EXPECT_TRUE(last.red() <= 8 && last.green() == 0 && last.blue() >= 247) << last.name().toStdString();
  // With about 256 / 35, or 7, colour steps between rows, neighbouring rows must differ, so the
  // comparisons are strict. The inner loop checks that a row has one colour throughout, which lets
  // the painting test compare with column 0 alone.
  for (int y = 1; y < bitmap.height(); ++y) {
    const QColor above(bitmap.pixel(0, y - 1));
    const QColor here(bitmap.pixel(0, y));
    EXPECT_LT(here.red(), above.red()) << "row " << y;
    EXPECT_GT(here.blue(), above.blue()) << "row " << y;
    for (int x = 1; x < bitmap.width(); ++x) ASSERT_EQ(bitmap.pixel(x, y), bitmap.pixel(0, y)) << x << "," << y;
  }

  // System colours are taken from the palette.
  gauge.SetColor1(kClWindow);
  // With the same colour at both ends the gradient is flat, so the first and the last pixel must
  // both equal the palette's colour.
  gauge.SetColor2(kClWindow);
  const QColor window = gauge.palette().color(QPalette::Base);
  // The bitmap is fetched again after the colour change instead of using the reference taken
  // above.
  EXPECT_EQ(QColor(gauge.GradientBitmap().pixel(0, 0)), window);
  EXPECT_EQ(QColor(gauge.GradientBitmap().pixel(199, 34)), window);
}

// Rows 2 .. height - 3 and columns 2 .. width - 3 lie inside the frame.
TEST(Gauge, PaintsTheGradientUpToTheFillEdgeAndBackcolorBeyond) {
  TUTGauge gauge;
  gauge.SetColor1(kRed);
  gauge.SetColor2(kBlue);
  gauge.SetBackcolor(kGreen);
  gauge.show();
  // Progress 50 of 1..100 is 49 %: the gradient covers columns 2 to 96.
  const std::pair<std::int32_t, int> cases[] = {{50, 96}, {100, 197}};
  for (const auto& [progress, fill] : cases) {
    SCOPED_TRACE(progress);
    gauge.SetProgress(progress);
    // Has to follow SetProgress, which writes a new caption such as "50/100" whenever Progress
    // changes.
    gauge.SetCaption("");  // no text over the pixels looked at
    const QImage image = gauge.grab().toImage();
    ASSERT_EQ(image.size(), QSize(200, 40));
    // The last row inside the frame: 37 for a height of 40.
    const int bottom = image.height() - 3;
    const QImage& bitmap = gauge.GradientBitmap();
    for (int x = 2; x <= fill; ++x) {
      ASSERT_EQ(image.pixel(x, 2), bitmap.pixel(0, 0)) << "top row of the gradient at " << x;
      ASSERT_EQ(image.pixel(x, bottom), bitmap.pixel(0, bitmap.height() - 1)) << "bottom row of the gradient at " << x;
    }
    // Rows 2 to 37 are 36 painted rows for a bitmap of 35, so two neighbours may share a colour;
    // hence LE and GE here where the bitmap test has LT and GT.
    for (int y = 3; y <= bottom; ++y) {
      const QColor above(image.pixel(fill / 2, y - 1));
      const QColor here(image.pixel(fill / 2, y));
      EXPECT_LE(here.red(), above.red()) << "row " << y;
      EXPECT_GE(here.blue(), above.blue()) << "row " << y;
    }
    // Column fill + 1 is left out of both checks. At 50 this covers columns 98 to 197; at 100 the
    // start is 199, past the last column inside the frame, and nothing is compared.
    for (int x = fill + 2; x <= image.width() - 3; ++x) {
      for (int y = 2; y <= bottom; ++y) ASSERT_EQ(QColor(image.pixel(x, y)), QColor(0, 255, 0)) << x << "," << y;
    }
    // Only the outermost left and right columns are compared, over the full height including the
    // corners.
    for (int y = 0; y < image.height(); ++y) {
      EXPECT_EQ(QColor(image.pixel(0, y)), QColor(Qt::black)) << "frame, row " << y;
      EXPECT_EQ(QColor(image.pixel(image.width() - 1, y)), QColor(Qt::black)) << "frame, row " << y;
    }
  }
}

}  // namespace
}  // namespace db::testing
