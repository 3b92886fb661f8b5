// DecimalEdit: the manual measuring dialog's number entry. It shows a value
// with a FormatFloat format text and takes typed numbers with at most three
// decimals in the program's FormatSettings (never Qt's locale): a sign,
// digits, the settings' decimal separator. Keys that would make anything
// else are refused while typing; a text left unchanged keeps the exact
// value shown.
#pragma once

#include <QLineEdit>
#include <optional>
#include <string>

namespace station {

class DecimalEdit : public QLineEdit {
  Q_OBJECT

 public:
  // An entry showing values with format (a FormatFloat format text).
  explicit DecimalEdit(std::string format, QWidget* parent = nullptr);

  // Shows value in the entry's format.
  void SetValue(double value);
  // The value: the one last set while the text is unchanged, otherwise the
  // typed number; empty when the text is no finite number.
  std::optional<double> Value() const;
  // Value(), or EConvertError "'<text>' ist kein gültiger Gleitkommawert".
  double FloatValue() const;

 private:
  std::string format_;
  QString shown_;
  double value_ = 0;
};

}  // namespace station
