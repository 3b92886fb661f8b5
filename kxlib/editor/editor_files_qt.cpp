// Files, clipboard, console, status bar and about of the form. Scripts are
// read and written whole by the run-time library's text-file routines (read
// as UTF-8 or Windows-1252, written as UTF-8 by atomic replace); a failure
// names the file and the system's reason and changes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QMessageBox>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "kxlib/base/kx_state.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"

namespace kx {

namespace {

std::string ErrnoText(int code) { return std::generic_category().message(code); }

// Why path cannot be read (forWrite false) or replaced (true), as the
// system words it; empty when no reason shows.
std::string FileFailureReason(const std::filesystem::path& path, bool forWrite) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return ErrnoText(EISDIR);
  if (!forWrite) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return ErrnoText(errno);
    ::close(fd);
    return {};
  }
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (::access(folder.c_str(), W_OK) != 0) return ErrnoText(errno);
  return {};
}

std::string WithReason(const std::string& message, const std::string& reason) {
  return reason.empty() ? message : message + " (" + reason + ")";
}

// The dialogs live as long as the form: a file still selected in the list
// from the last use would win over a name typed before the list has loaded.
void ForgetLastChoice(QFileDialog& dialog) {
  for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) view->clearSelection();
}

}  // namespace

void TFoTMSScriptEditor::acFileNewExecute() {
  AdvMemo1->clear();
  AdvMemo1->setModified(false);
  saveFileName_.clear();
  setWindowTitle(firstCaption_);
}

void TFoTMSScriptEditor::acFileOpenExecute() {
  OpenDialog1->setDirectory(ToQ(State().Path.Scriptspath));
  ForgetLastChoice(*OpenDialog1);
  if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty()) return;
  const QString name = OpenDialog1->selectedFiles().front();
  const std::filesystem::path path(name.toStdString());
  std::string text;
  try {
    text = rtl::readTextFile(path);
  } catch (const std::exception& e) {
    ShowEditorError(this, WithReason(e.what(), FileFailureReason(path, false)));
    return;
  }
  AdvMemo1->setText(ToQ(text));
  AdvMemo1->setModified(false);
  saveFileName_ = name;
  setWindowTitle(QStringLiteral("Scriptedit ") + name);
}

void TFoTMSScriptEditor::acFileSaveExecute() {
  if (saveFileName_.isEmpty()) return Saveas1Click();
  SaveTo(saveFileName_);
}

void TFoTMSScriptEditor::Saveas1Click() {
  SaveDialog1->setDirectory(ToQ(State().Path.Scriptspath));
  ForgetLastChoice(*SaveDialog1);
  if (SaveDialog1->exec() != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty()) return;
  const QString name = SaveDialog1->selectedFiles().front();
  if (SaveTo(name)) saveFileName_ = name;
}

bool TFoTMSScriptEditor::SaveTo(const QString& fileName) {
  const std::filesystem::path path(fileName.toStdString());
  try {
    rtl::writeTextFile(path, FromQ(AdvMemo1->text()));
    AdvMemo1->setModified(false);
    return true;
  } catch (const std::exception& e) {
    ShowEditorError(this, WithReason(e.what(), FileFailureReason(path, true)));
    return false;
  }
}

void TFoTMSScriptEditor::acCutExecute() { AdvMemo1->cut(); }
void TFoTMSScriptEditor::acCopyExecute() { AdvMemo1->copy(); }
void TFoTMSScriptEditor::acPasteExecute() { AdvMemo1->paste(); }
void TFoTMSScriptEditor::acUndoExecute() { AdvMemo1->undo(); }
void TFoTMSScriptEditor::acRedoExecute() { AdvMemo1->redo(); }

void TFoTMSScriptEditor::acAboutExecute() {
  QMessageBox::about(this, QStringLiteral("About"),
                     QStringLiteral("Script editor and debugger of the built-in Pascal script engine"));
}

void TFoTMSScriptEditor::Console1Click() { Memo1->setVisible(Console1->isChecked()); }

void TFoTMSScriptEditor::Clearconsole1Click() {
  Memo1->clear();
  host_.ClearConsole();
}

void TFoTMSScriptEditor::AppendConsole(const std::string& line) { Memo1->appendPlainText(ToQ(line)); }

void TFoTMSScriptEditor::AdvMemo1CursorChange() {
  int line = 0, index = 0;
  AdvMemo1->getCursorPosition(&line, &index);
  StatusBar1->SetPanel(0, QStringLiteral("%1:%2").arg(index).arg(line));
}

void TFoTMSScriptEditor::AdvMemo1OverwriteToggle() {
  StatusBar1->SetPanel(1, AdvMemo1->overwriteMode() ? QStringLiteral("Overwrite") : QStringLiteral("Insert"));
}

void TFoTMSScriptEditor::Timer1Timer() {
  const rtl::TDateTime now = rtl::Now();
  StatusBar1->SetPanel(2, ToQ(rtl::TimeToStr(now) + " " + rtl::DateToStr(now)));
  const LockKeyStates locks = lockKeys_->Read();
  StatusBar1->SetPanel(3, locks.num ? QStringLiteral("NUM") : QString());
  StatusBar1->SetPanel(4, locks.caps ? QStringLiteral("CAP") : QString());
  StatusBar1->SetPanel(5, locks.scroll ? QStringLiteral("SCRL") : QString());
  Timer1->start();
}

}  // namespace kx
