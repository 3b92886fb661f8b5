// KXLIB_Eingabe: the seven modal input dialogs, all built on one dialog
// TFoEingabe that each call creates, configures, logs ("DLG"), shows and
// frees. The dialog sizes itself around its prompt on first showing, keeps
// itself on the screen, and for Eingabe may take its text from a barcode
// reader on a serial port (BCReader, one line ended by CR LF).
#pragma once

#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSerialPort>
#include <functional>
#include <memory>
#include <string>

#include "kxlib/base/ui_hooks.h"

namespace kx {

// The number edit: shows its value by the rtl's FormatFloat with the
// program's FormatSettings and reads typed text back with Str2float.
class TValEdit : public QDoubleSpinBox {
  Q_OBJECT

 public:
  explicit TValEdit(QWidget* parent);
  // The display format (",0.0 mA;-,0.0 mA"); empty: the general format.
  void SetDisplayFormat(const std::string& format, const std::string& unit);
  const std::string& DisplayFormat() const { return format_; }
  // The typed text as a number; false when it is none.
  bool ReadText(const QString& text, double& value) const;

  QString textFromValue(double value) const override;
  double valueFromText(const QString& text) const override;
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;

 private:
  std::string format_;
  std::string unit_;
};

class TFoEingabe : public QDialog {
  Q_OBJECT

 public:
  explicit TFoEingabe(QWidget* parent = nullptr);
  ~TFoEingabe() override;

  QLabel* Label1;
  QLineEdit* StrEdit;
  TValEdit* ValEdit;
  QListWidget* Auswahlliste;
  QPushButton* ESCBtn;
  QPushButton* OKBtn;
  QSerialPort* BCReader;

  bool ErsteAktivierung = true;  // the first showing has not laid it out yet
  bool ZiffernTastatur = false;  // the keyboard uses its numeric layout
  double MinWert = 0;
  double MaxWert = 0;
  int NKStellen = 0;
  int PosX = 0;                  // requested left edge (used when PosX or PosY > 0)
  int PosY = 0;
  std::string Einheit;
  std::string BCPort;            // barcode reader's port; empty: no reader
  std::string BCPuffer;          // received and not used yet

  // Runs before OK closes the dialog; false keeps it open.
  std::function<bool()> AcceptCheck;

  // Applies the number format of NKStellen and Einheit to ValEdit.
  void formatfields();
  // The dialog's handlers as scripts reach them (ModalerDialog).
  InputDialogView& ScriptView() { return *scriptView_; }

  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void LayOut();          // first showing: size, place, keep on the screen
  void FirstPaint();      // keyboard, selection, barcode port
  void BCReaderRxChar();  // bytes from the reader
  void FormClose();
  class Handlers;
  bool lineTaken_ = false;  // a barcode line went into StrEdit
  bool closed_ = false;
  std::unique_ptr<InputDialogView> scriptView_;
};

// Text input; true on OK, text then holds the entry. left/top > 0 place the
// dialog; a port name ("ttyUSB0" or a path) attaches the barcode reader.
bool Eingabe(const std::string& prompt, std::string& text, int left, int top,
             const std::string& port);
// Choice among the lines (CR LF separated) of choices; true on OK, selected
// then holds the chosen line.
bool EditAuswahl(const std::string& prompt, const std::string& choices, std::string& selected);
// A number with decimals; the given value when cancelled.
double WertEingabe(const std::string& prompt, double value, int decimals);
// A number in the range minimum..maximum (when they differ) shown with the
// unit; a value beyond a bound is answered by a notice and gives the bound.
double WertEingabeFormated(const std::string& prompt, double value, double minimum,
                           double maximum, int decimals, const std::string& unit);
// Yes/no question, "Ja" the default.
bool prompt(const std::string& question);
// Yes/no question, "Nein" the default.
bool DeletePrompt(const std::string& question);
// A notice to acknowledge with "Weiter".
void Meldung(const std::string& text);

// The input dialog being shown (nullptr when none); scripts may set it.
QDialog* ModalerDialog();
void SetModalerDialog(QDialog* dialog);

}  // namespace kx
