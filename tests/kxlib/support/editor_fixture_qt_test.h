// Frame of the script editor tests: a script host, the editor made on first
// use with fake lock keys, a watcher that records every message box and
// answers it (the next queued answer for questions, else its default), and
// a runner that takes one step each time the engine is paused.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/support/script_qt_fixture_qt_test.h"

namespace kxtest {

// The fixture script; engine lines 1 to 8, editor lines 0 to 7.
inline const char* const kEditorLoop =
    "var i, s: integer;\n"
    "function F: integer; begin print('called'); Result := 1; end;\n"
    "begin\n"
    "  s := 0;\n"
    "  for i := 1 to 3 do\n"
    "    s := s + i;\n"
    "  print(s);\n"
    "end.";

class EditorFakeLocks : public kx::LockKeySource {
 public:
  explicit EditorFakeLocks(const kx::LockKeyStates& states) : states_(states) {}
  kx::LockKeyStates Read() const override { return states_; }

 private:
  const kx::LockKeyStates& states_;
};

class EditorTest : public ScriptWindowsTest {
 protected:
  void SetUp() override {
    ScriptWindowsTest::SetUp();
    boxWatch = new QTimer(qApp);
    boxWatch->setInterval(5);
    QObject::connect(boxWatch, &QTimer::timeout, boxWatch, [this] { AnswerBox(); });
    boxWatch->start();
  }
  void TearDown() override {
    for (const QPointer<QTimer>& poll : pollers)
      if (poll) {
        if (poll->isActive()) ADD_FAILURE() << "steps left at the end of the test";
        delete poll;
      }
    editor.reset();
    delete boxWatch;
    kx::State().Start.programmende = false;
    ScriptWindowsTest::TearDown();
  }

  kx::TFoTMSScriptEditor& Editor() {
    if (!editor) {
      editor = std::make_unique<kx::TFoTMSScriptEditor>(*host, nullptr);
      editor->SetLockKeySource(std::make_unique<EditorFakeLocks>(locks));
    }
    return *editor;
  }
  // Shown (compile errors shown from now on) with text, compiled; the text
  // counts as saved, as one opened from a file.
  void ShowWith(const char* text) {
    Editor().show();
    Editor().AdvMemo1->setText(QString::fromUtf8(text));
    Editor().AdvMemo1->setModified(false);
    Editor().btCompile->click();
  }
  QAction* Act(const char* name) { return Child<QAction>(&Editor(), name); }
  bool HasMarker(int line, int marker) { return (Editor().AdvMemo1->markersAtLine(line) & (1 << marker)) != 0; }
  std::string Console() { return Editor().Memo1->toPlainText().toStdString(); }

  // Runs steps[k] at the k-th time the engine is found paused; halts the
  // run when the steps are not all taken within thirty seconds (a guard
  // against a hang, generous for a loaded sanitizer run).
  void AtPauses(std::vector<std::function<void()>> steps) {
    auto* poll = new QTimer(qApp);
    pollers.emplace_back(poll);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, clock, steps, k = std::size_t{0}]() mutable {
      if (k < steps.size() && clock->elapsed() > 30000) {
        ADD_FAILURE() << "step " << k << " never ran";
        k = steps.size();
        Engine().Halt();
      }
      if (k >= steps.size()) {
        poll->stop();
        poll->deleteLater();
        return;
      }
      if (!Engine().Paused()) return;
      steps[k++]();
      if (k == steps.size()) poll->stop();
    });
    poll->start();
  }

  // Clicks the button `answer` of the next question; other boxes get OK.
  void AnswerBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    boxes.push_back(box->text().toStdString());
    QAbstractButton* button = nullptr;
    if (!answers.empty() && box->button(answers.front()) != nullptr) {
      button = box->button(answers.front());
      answers.pop_front();
    } else {
      button = box->defaultButton() != nullptr ? box->defaultButton() : box->buttons().value(0);
    }
    if (button != nullptr) button->click();
  }

  std::unique_ptr<kx::TFoTMSScriptEditor> editor;
  kx::LockKeyStates locks;
  QTimer* boxWatch = nullptr;
  std::vector<std::string> boxes;  // texts of the boxes shown, in order
  std::deque<QMessageBox::StandardButton> answers;
  std::vector<QPointer<QTimer>> pollers;  // of AtPauses
};

}  // namespace kxtest
