// DbDoubleSpinBox: a spin box of a double over a field. It shows the field's
// text unchanged (DisplayText browsing, Text editing), even out of bounds:
// nothing is clamped, rounded or written back unless the user edits. The
// bounds and the step apply to typing and the arrows only: a typed value
// above the maximum is held at it, one below the minimum becomes the minimum
// when the edit ends; a text StrToFloat rejects is refused. Numbers are read
// and written with the program's FormatSettings.
#pragma once

#include <QAbstractSpinBox>
#include <optional>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbDoubleSpinBox : public QAbstractSpinBox {
  Q_OBJECT
 public:
  explicit DbDoubleSpinBox(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }
  // Bounds and step of typing and the arrows.
  void SetRange(double minimum, double maximum);
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetSingleStep(double step) { step_ = step; }
  double SingleStep() const { return step_; }
  // The value shown; empty for null or a text that is no number.
  std::optional<double> Value() const;

  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void stepBy(int steps) override;

 protected:
  StepEnabled stepEnabled() const override;

 private:
  void ShowField();
  void UserEdited(const QString& text);
  void EditFinished();
  void WriteValue(double value);

  FieldDataLink link_;
  double minimum_ = 0;
  double maximum_ = 99.99;
  double step_ = 1;
};

}  // namespace station
