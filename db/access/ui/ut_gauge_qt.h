// TUTGauge: the engine's progress gauge. A framed bar whose filled part
// shows a vertical two-colour gradient, the rest Backcolor, and a centred
// caption. The gradient is drawn once into a fixed 200 x 35 image (256
// bands) and stretched over the filled part on every paint, so a resize
// never rebuilds it.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <string>

#include "kxlib/settings/settings.h"

namespace db {

using kx::TColor;  // 0x00BBGGRR, or a system colour (high byte 0xFF)

class TUTGauge : public QWidget {
  Q_OBJECT

 public:
  explicit TUTGauge(QWidget* parent = nullptr);

  TColor Backcolor() const { return backcolor_; }
  void SetBackcolor(TColor value);
  TColor Color1() const { return color1_; }  // gradient colour of the top row
  void SetColor1(TColor value);
  TColor Color2() const { return color2_; }  // gradient colour of the bottom row
  void SetColor2(TColor value);
  std::int32_t Min() const { return min_; }
  void SetMin(std::int32_t value);
  std::int32_t Max() const { return max_; }
  void SetMax(std::int32_t value);
  std::int32_t Progress() const { return progress_; }
  void SetProgress(std::int32_t value);
  const std::string& Caption() const { return caption_; }  // Windows-1252
  void SetCaption(const std::string& value);
  bool Autocaption() const { return autocaption_; }
  void SetAutocaption(bool value);

  // Share of the range that Progress has reached, 0 to 100.
  std::int32_t Percent() const;
  // Width in pixels of the gradient part for Percent.
  std::int32_t FillWidth() const;
  // The gradient as built from Color1 and Color2.
  const QImage& GradientBitmap() const { return gradient_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void BuildGradient();

  TColor backcolor_;
  TColor color1_;
  TColor color2_;
  std::int32_t min_ = 1;
  std::int32_t max_ = 100;
  std::int32_t progress_ = 1;
  std::string caption_ = "TUTGauge";
  bool autocaption_ = false;
  QImage gradient_;
};

}  // namespace db
