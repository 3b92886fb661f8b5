// The script dialogs as QMessageBox and QInputDialog.
#include "kxlib/ui/script_ui_qt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

#include "kxlib/ui/message_parent_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace kx {

namespace {

// Runs the dialogs modally over MessageParent() and turns their outcome into plain values for the
// script. MessageDlg is table-driven: the mask picks rows, each added button is remembered with
// its answer, and the clicked one is looked up after exec(). The constant here is the answer when
// none matches.
constexpr int kMrCancel = 2;

// Bit k of a button mask (mbYes .. mbHelp) and the mr* code it answers.
struct ScriptUiButton {
  QMessageBox::StandardButton button;
  int result;
};
// The position is the bit number, so the order matters: a mask of 12 has bits 2 and 3 set and
// gives Ok (answer 1) and Cancel (answer 2). From row 7 only the answer is used.
constexpr std::array<ScriptUiButton, 11> kScriptUiButtons{{
    {QMessageBox::Yes, 6},      {QMessageBox::No, 7},        {QMessageBox::Ok, 1},
    {QMessageBox::Cancel, 2},   {QMessageBox::Abort, 3},     {QMessageBox::Retry, 4},
    {QMessageBox::Ignore, 5},   {QMessageBox::YesToAll, 8},  {QMessageBox::NoToAll, 9},
    {QMessageBox::YesToAll, 10}, {QMessageBox::Help, 0},
}};

QMessageBox::Icon IconOf(int dlgType) {
  switch (dlgType) {
    case 0: return QMessageBox::Warning;
    case 1: return QMessageBox::Critical;
    case 2: return QMessageBox::Information;
    case 3: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void QtScriptUi::ShowMessage(const std::string& text) {
  QMessageBox box(QMessageBox::Information, QApplication::applicationName(), ToQ(text), QMessageBox::Ok,
                  MessageParent());
  box.exec();
}

int QtScriptUi::MessageDlg(const std::string& text, int dlgType, int buttons) {
  QMessageBox box(IconOf(dlgType), QApplication::applicationName(), ToQ(text), QMessageBox::NoButton,
                  MessageParent());
  std::vector<std::pair<QAbstractButton*, int>> answers;
  for (std::size_t k = 0; k < kScriptUiButtons.size(); ++k) {
    if ((buttons & (1 << k)) == 0) continue;
    // mbAll has no standard button of its own.
    QAbstractButton* b = k == 7 ? box.addButton(QStringLiteral("All"), QMessageBox::AcceptRole)
                                : box.addButton(kScriptUiButtons[k].button);
    answers.emplace_back(b, kScriptUiButtons[k].result);
  }
  // A mask with none of the table's bits set, such as 0, still gets a button to close the box
  // with; it answers 1.
  if (answers.empty()) answers.emplace_back(box.addButton(QMessageBox::Ok), 1);
  box.exec();
  for (const auto& [b, result] : answers) {
    if (box.clickedButton() == b) return result;
  }
  return kMrCancel;
}

bool QtScriptUi::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  bool ok = false;
  const QString text = QInputDialog::getText(MessageParent(), ToQ(caption), ToQ(prompt),
                                             QLineEdit::Normal, ToQ(value), &ok);
  // An accepted text may be empty too, so ok alone tells it from a cancel, which leaves value
  // untouched.
  if (ok) value = FromQ(text);
  return ok;
}

void QtScriptUi::ProcessMessages() { QCoreApplication::processEvents(); }

}  // namespace kx
