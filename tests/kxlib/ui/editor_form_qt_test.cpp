// The script editor's form (offscreen): value hints and hint tokens, the
// status bar, completion and call tips, the script dialogs, the highlighter
// and the files: encodings, save names, failures and captions.
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "dataset/mem_dataset.h"
#include "kxlib/support/editor_fixture_qt_test.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace {

using kxtest::EditorTest;
using kxtest::kEditorLoop;

// The text puts 10000 nested brackets around i in a comment line, followed by a name that does not
// exist and by F. Asking for a hint on any of the sampled tokens must neither run script code nor
// open a box. The only hint with a value is the one on i itself, which shows that the odd line is
// still split into tokens correctly.
TEST_F(EditorTest, HintsNeverCallOrRaiseWhateverTheText) {
  const std::string deep = std::string(10000, '(') + "i" + std::string(10000, ')');
  ShowWith((std::string(kEditorLoop) + "\n// 'open " + deep + " Nowhere.x F").c_str());
  Editor().AdvMemo1GutterClick(5);
  std::vector<QString> hints;
  QString watch;
  // The hints are gathered inside the callback and compared after the run, as the two checks at
  // the end show that an idle editor gives empty texts for hints and watches alike.
  AtPauses({[&] {
    // "open", "(", "Nowhere", "Nowhere.x", "F", past the end.
    for (int index : {4, 12, 20011, 20019, 20021, 20025}) hints.push_back(Editor().AdvMemo1HintForToken(8, index));
    // The prefix // 'open with its blank takes columns 0 to 8 and the opening brackets 9 to 10008,
    // so i stands at 10009. The closing brackets end at 20009, which puts Nowhere at 20011, x at
    // 20019 and F at 20021.
    EXPECT_EQ(Editor().AdvMemo1HintForToken(8, 10009), QStringLiteral("value = 1: integer"));  // the i
    hints.push_back(Editor().AdvMemo1HintForToken(1, 9));  // F
    Editor().AdvMemo1->setCursorPosition(8, 0);
    // The handler has to be registered before the action is triggered, because the trigger does
    // not return until the modal dialog is closed.
    kxtest::OnModal([](QDialog* d) {
      d->findChild<QLineEdit*>()->setText(QStringLiteral("Nowhere + ("));
      d->accept();
    });
    Act("acAddWatch")->trigger();
    watch = Editor().Watches->ValueText(0);
    Act("acReset")->trigger();
  }});
  Act("acRun")->trigger();
  for (const QString& h : hints) EXPECT_EQ(h, QString());
  // If the hint on F had evaluated the function instead of only looking it up, the console could
  // hold its output.
  EXPECT_EQ(Console().find("called"), std::string::npos);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(watch.isEmpty());  // the error as its value
  EXPECT_EQ(Editor().Watches->ValueText(0), QString());  // idle
  EXPECT_EQ(Editor().AdvMemo1HintForToken(5, 13), QString());  // idle
}

// Panels 0 to 2 hold the caret, the insert mode and the clock, and panels 3 to 5 the lock keys.
// The form refreshes them from the event loop, so the event loop runs after each change before the
// panels are read.
TEST_F(EditorTest, StatusBarShowsCaretModeTimeAndLocks) {
  locks = {true, false, true};
  Editor().show();
  EXPECT_EQ(Editor().StatusBar1->Panel(0), QStringLiteral("0:0"));
  EXPECT_EQ(Editor().StatusBar1->Panel(1), QStringLiteral("Insert"));
  Editor().AdvMemo1->setText(QString::fromLatin1(kEditorLoop));
  Editor().AdvMemo1->setCursorPosition(2, 4);
  kxtest::RunEvents(10);
  // The panel shows the column first and then the line, both counted from zero, so
  // setCursorPosition(2, 4) reads as 4:2.
  EXPECT_EQ(Editor().StatusBar1->Panel(0), QStringLiteral("4:2"));
  kxtest::PressKey(Editor().AdvMemo1, Qt::Key_Insert);
  kxtest::RunEvents(10);
  EXPECT_EQ(Editor().StatusBar1->Panel(1), QStringLiteral("Overwrite"));
  kxtest::PressKey(Editor().AdvMemo1, Qt::Key_Insert);
  kxtest::RunEvents(10);
  EXPECT_EQ(Editor().StatusBar1->Panel(1), QStringLiteral("Insert"));

  // The unusual separators prove that the panel uses the global formats: a date with this pattern
  // holds exactly two bars. The time pattern has no seconds, so the comparison with a slightly
  // later Now() can differ only when a minute turns over in between.
  rtl::GlobalFormatSettings().ShortDateFormat = "yyyy|mm|dd";
  rtl::GlobalFormatSettings().LongTimeFormat = "hh.nn";
  locks = {false, true, false};
  // A longer wait than the 10 ms above, to give the panels time to pick up the new formats and the
  // new lock states without any input from the user.
  kxtest::RunEvents(250);
  const rtl::TDateTime now = rtl::Now();
  EXPECT_EQ(Editor().StatusBar1->Panel(2).toStdString(), rtl::TimeToStr(now) + " " + rtl::DateToStr(now));
  EXPECT_EQ(Editor().StatusBar1->Panel(2).count(QLatin1Char('|')), 2);
  // Only the middle lock is on, so only the middle of the three panels has a text. A lock that is
  // off leaves its panel empty.
  const QString lockPanels[] = {QString(), QStringLiteral("CAP"), QString()};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Editor().StatusBar1->Panel(3 + k), lockPanels[k]) << k;
}

// Read() joins the LEDs of several keyboards: one lit LED is enough, so a 0 on input3 and a 1 on
// input7 give Num Lock on. LEDs with other names are ignored, and a missing LED or a missing root
// folder counts as off.
TEST(EditorLockKeysTest, LitLedsOfAnyKeyboardCount) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "editor_leds_test";
  // Folders left by an aborted run could hold extra LEDs and spoil the check for the absent scroll
  // lock.
  std::filesystem::remove_all(root);
  const auto led = [&](const char* name, const char* brightness) {
    std::filesystem::create_directories(root / name);
    std::ofstream(root / name / "brightness") << brightness;
  };
  led("input3::numlock", "0");
  // The value ends with a line feed here and without one in the other files, and both forms must
  // be understood.
  led("input7::numlock", "1\n");
  led("input3::capslock", "0");
  led("input3::kana", "1");
  const kx::LockKeyStates states = kx::SysLedLockKeys(root).Read();
  EXPECT_TRUE(states.num);
  EXPECT_FALSE(states.caps);
  EXPECT_FALSE(states.scroll);  // absent
  const kx::LockKeyStates none = kx::SysLedLockKeys(root / "missing").Read();
  EXPECT_FALSE(none.num || none.caps || none.scroll);
  std::filesystem::remove_all(root);
}

// Names() takes the path typed so far: the last element is the beginning of the wanted name and
// those before it name the owner. An empty last element therefore lists everything, either the
// members of the owner or, when it stands alone, the top-level names.
TEST_F(EditorTest, CompletionListsMembersAndTopLevelNamesAndCallTips) {
  ds::TMemDataSet data;
  data.FieldDefs().Add("ID", ds::ftInteger);
  data.Open();
  host->AddDataSet("Messwerte", data);
  ShowWith(kEditorLoop);
  kx::ScriptMemoInterface& apis = *Editor().atMemoInterface1;
  const QStringList members = apis.Names({QStringLiteral("Messwerte"), QString()});
  for (const char* name : {"FieldByName", "RecordCount"}) EXPECT_TRUE(members.contains(QLatin1String(name))) << name;
  // The beginning is matched without regard to case, and the result has the declared spelling, not
  // the typed one.
  EXPECT_EQ(apis.Names({QStringLiteral("Messwerte"), QStringLiteral("recordc")}), QStringList{QStringLiteral("RecordCount")});
  const QStringList top = apis.Names({QString()});
  for (const char* name : {"runde", "Messwerte", "F", "mbYes", "ShowMessage", "MessageDlg", "i"})
    EXPECT_TRUE(top.contains(QLatin1String(name))) << name;
  // Strictly less, not less or equal: the list is sorted without regard to case and holds no two
  // names that differ only in case.
  for (qsizetype k = 1; k < top.size(); ++k) EXPECT_LT(top[k - 1].compare(top[k], Qt::CaseInsensitive), 0) << k;
  EXPECT_TRUE(apis.Names({QStringLiteral("i"), QStringLiteral("x"), QString()}).isEmpty());

  QList<int> shifts;
  // The lower-case name still finds the routine, and the tip gives the declaration in its own
  // spelling. The empty last element stands for the argument not yet typed; the print call below
  // shows that a path without it works too.
  EXPECT_EQ(apis.callTips({QStringLiteral("showmessage"), QString()}, 0, QsciScintilla::CallTipsNoContext, shifts),
            QStringList{QStringLiteral("ShowMessage(const Msg: string);")});
  EXPECT_EQ(apis.callTips({QStringLiteral("print")}, 0, QsciScintilla::CallTipsNoContext, shifts).size(), 1);
  Editor().AdvMemo1->setText(QStringLiteral("begin ShowMessage"));
  // Column 17 is the end of the text, 5 letters of begin, a blank and 11 letters of ShowMessage,
  // so the bracket lands directly behind the routine's name.
  Editor().AdvMemo1->setCursorPosition(0, 17);
  QKeyEvent paren(QEvent::KeyPress, Qt::Key_ParenLeft, Qt::NoModifier, QStringLiteral("("));
  // The bracket goes in as a key event because the tip belongs to typing. Setting the text with
  // the bracket already in it would not take that path.
  QCoreApplication::sendEvent(Editor().AdvMemo1, &paren);
  EXPECT_TRUE(Editor().AdvMemo1->SendScintilla(QsciScintillaBase::SCI_CALLTIPACTIVE));
}

// Both routines pass through the same list of boxes in the order of the calls. One answer is
// prepared although two boxes appear, and the True on the console shows that it reached MessageDlg
// and came back to the script as mrNo.
TEST_F(EditorTest, ScriptDialogsShowBoxes) {
  ShowWith("begin ShowMessage('hello'); print(MessageDlg('sure?', mtConfirmation, mbYesNo, 0) = mrNo) end.");
  answers = {QMessageBox::No};
  Act("acRun")->trigger();
  EXPECT_EQ(boxes, (std::vector<std::string>{"hello", "sure?"}));
  EXPECT_EQ(Console(), "True");
}

// InputQuery reports whether it was accepted and changes its variable, whereas InputBox returns
// the default when it is cancelled. The typed character arrives in Qt as Unicode and in the
// script's output as the single byte FC, which is its Windows-1252 code.
TEST_F(EditorTest, ScriptInputDialogsGiveTheTextOrTheDefault) {
  ShowWith("var s: string; begin s := 'def'; print(InputQuery('Cap', 'Prompt', s)); print(s);"
           " print(InputBox('c', 'p', 'kept')) end.");
  kxtest::OnModal([](QDialog* first) {
    auto* input = qobject_cast<QInputDialog*>(first);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->textValue(), QStringLiteral("def"));
    input->setTextValue(QString::fromUtf8("\xC3\xBC"));
    // The handler for the second dialog is set while the first is still open, since the script
    // goes on to InputBox once the first is accepted. Passing first keeps the handler from taking
    // the dialog that is still on the screen.
    kxtest::OnModal([](QDialog* second) { second->reject(); }, first);
    first->accept();
  });
  Act("acRun")->trigger();
  EXPECT_EQ(host->ConsoleLines(), (std::vector<std::string>{"True", "\xFC", "kept"}));
}

TEST_F(EditorTest, TheStylerHasTheEditorsKeywords) {
  const std::string words = Editor().AdvPascalMemoStyler->keywords(1);
  // The keywords are one string with single blanks between them, so the number of words is the
  // number of blanks plus one.
  EXPECT_EQ(std::count(words.begin(), words.end(), ' ') + 1, 45);
  // The list and the word both get a blank on each side. Without that, a word such as with would
  // also be found inside a longer one.
  for (const char* w : {"begin", "finalise", "initialise", "stored", "with"})
    EXPECT_NE((" " + words + " ").find(" " + std::string(w) + " "), std::string::npos) << w;
  EXPECT_EQ(Editor().AdvPascalMemoStyler->keywords(2), nullptr);
  EXPECT_EQ(Editor().width(), 1022);
  EXPECT_EQ(Editor().windowTitle(), QStringLiteral("Scripter Studio IDE"));
}

TEST_F(EditorTest, EveryStyleDrawsInThirteenPixelsAndTheLineNumbersFit) {
  QsciScintilla& memo = *Editor().AdvMemo1;
  // The default and the line number style are added by hand, because the loop below picks up only
  // the styles that the highlighter describes.
  std::vector<int> styles = {QsciScintillaBase::STYLE_DEFAULT, QsciScintillaBase::STYLE_LINENUMBER};
  for (int style = 0; style < 128; ++style)
    if (!Editor().AdvPascalMemoStyler->description(style).isEmpty()) styles.push_back(style);
  // Guards the loop that follows: with hardly any styles found, its checks would pass without
  // proving anything.
  ASSERT_GT(styles.size(), 10u);
  for (const int style : styles) {
    // Scintilla returns the size in hundredths of a point. 13 pixels at 96 dots per inch are 13 *
    // 72 / 96 = 9.75 points, so the raw value is 975. A size in whole points could not give this
    // height.
    const double points =
        memo.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL, static_cast<unsigned long>(style)) / 100.0;
    EXPECT_DOUBLE_EQ(points, 9.75) << style;  // 13 pixels at 96 dots per inch
  }
  // Measures again on each call, because the width in pixels changes with the zoom. The margin has
  // to hold five digits both before and after zooming in.
  const auto digitsWidth = [&memo] {
    return static_cast<int>(memo.SendScintilla(QsciScintillaBase::SCI_TEXTWIDTH,
                                               static_cast<unsigned long>(QsciScintillaBase::STYLE_LINENUMBER), "00000"));
  };
  EXPECT_GE(digitsWidth(), 5 * 6);  // five digits of a readable font
  EXPECT_GE(memo.marginWidth(0), digitsWidth());
  memo.zoomIn(4);
  EXPECT_GE(memo.marginWidth(0), digitsWidth());
  memo.zoomTo(0);
}

TEST_F(EditorTest, WatchesAreRemovedWithDeleteAndEditedByADoubleClick) {
  kx::WatchWindow& watches = *Editor().Watches;
  watches.AddWatch(QStringLiteral("i"));
  watches.AddWatch(QStringLiteral("s"));
  watches.AddWatch(QStringLiteral("i + s"));
  watches.show();
  auto* list = kxtest::Child<QTableWidget>(&watches, "WatchList");
  // The Delete key acts on the current row. Removing the middle one of three watches shows that
  // the later one moves up, so that i + s goes from row 2 to row 1.
  list->setCurrentCell(1, 0);
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_EQ(watches.Count(), 2);
  EXPECT_EQ(watches.ExpressionText(0), QStringLiteral("i"));
  EXPECT_EQ(watches.ExpressionText(1), QStringLiteral("i + s"));
  kxtest::OnModal([](QDialog* d) {
    auto* edit = d->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("i + s"));
    edit->setText(QStringLiteral("s * 2"));
    d->accept();
  });
  // The signal is emitted directly, so the check does not depend on where the cell lies on the
  // screen. The edit replaces the expression in its row and adds no watch, so the count stays at
  // 2.
  emit list->cellDoubleClicked(1, 1);
  EXPECT_EQ(watches.ExpressionText(1), QStringLiteral("s * 2"));
  EXPECT_EQ(watches.Count(), 2);
}

class EditorFileTest : public EditorTest {
 protected:
  // The base class has to be set up first, as the folder is made below its root. The setting gets
  // a closing slash, which filesystem paths do not add by themselves.
  void SetUp() override {
    EditorTest::SetUp();
    scripts = root / "scripts";
    std::filesystem::create_directories(scripts);
    kx::State().Path.Scriptspath = scripts.string() + "/";
  }
  // Chooses path in the next file dialog (or cancels it when empty).
  void Choose(const std::filesystem::path& path) {
    // The path is captured by value because the handler runs later, when the dialog is open and
    // the argument of Choose may be gone.
    kxtest::OnModal([path](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      if (path.empty()) return d->reject();
      // Typed, as the file list fills asynchronously.
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      edit->setText(QString::fromStdString(path.string()));
      d->accept();
    });
  }
  // The order matters: the choice is prepared first, since triggering the action blocks until the
  // file dialog is closed.
  void Open(const std::filesystem::path& path) {
    Choose(path);
    Act("acFileOpen")->trigger();
  }
  std::filesystem::path scripts;
};

// A lone FC byte is not valid UTF-8, so the file is read as Windows-1252 and the memo shows the
// right letter. Saving writes the same letter as the two bytes C3 BC, which changes the file's
// encoding even though the text was not edited.
TEST_F(EditorFileTest, AWindows1252FileIsSavedAsUtf8) {
  const std::filesystem::path file = scripts / "umlaut.psc";
  WriteBytes(file, "begin print('\xFC') end.");
  Editor().show();
  Open(file);
  EXPECT_EQ(Editor().AdvMemo1->text(), QString::fromUtf8("begin print('\xC3\xBC') end."));
  EXPECT_EQ(Editor().windowTitle(), QStringLiteral("Scriptedit ") + QString::fromStdString(file.string()));
  Act("acFileSave")->trigger();
  EXPECT_EQ(ReadBytes(file), "begin print('\xC3\xBC') end.");
  Act("acRun")->trigger();
  EXPECT_EQ(Console(), "\xC3\xBC");
  EXPECT_TRUE(boxes.empty());
}

// New drops the file name along with the text, so the next save has to ask. If the old name were
// kept, the new script would overwrite first.psc without a question, which the check after the
// cancelled dialog rules out.
TEST_F(EditorFileTest, SavingWithoutANameAsksForOneAndNewForgetsTheOldName) {
  const std::filesystem::path first = scripts / "first.psc", second = scripts / "second.psc";
  WriteBytes(first, "begin end.");
  Editor().show();
  Open(first);
  Act("acFileNew")->trigger();
  EXPECT_EQ(Editor().windowTitle(), QStringLiteral("Scripter Studio IDE"));
  Editor().AdvMemo1->setText(QStringLiteral("begin print(2) end."));
  Choose({});
  Act("acFileSave")->trigger();  // Save as, cancelled
  EXPECT_EQ(ReadBytes(first), "begin end.");
  Choose(second);
  Act("acFileSave")->trigger();
  EXPECT_EQ(ReadBytes(second), "begin print(2) end.");
  EXPECT_EQ(Editor().windowTitle(), QStringLiteral("Scripter Studio IDE"));  // Save as keeps the caption
  // Changes the text so that the next save has something new to write. No Choose comes before that
  // save, as the name picked in the dialog is now the name of the script.
  Editor().AdvMemo1->append(QStringLiteral(" "));
  Act("acFileSave")->trigger();  // no dialog now
  EXPECT_EQ(ReadBytes(second), "begin print(2) end. ");
  EXPECT_TRUE(boxes.empty());
}

// The text, the caption and the current file name must survive a failed open. The later save
// proves the last point, since its message names kept.psc and not the file that could not be
// opened.
TEST_F(EditorFileTest, FailedOpenOrSaveShowsTheReasonAndChangesNothing) {
  const std::filesystem::path kept = scripts / "sub" / "kept.psc";
  std::filesystem::create_directories(kept.parent_path());
  WriteBytes(kept, "begin end.");
  Editor().show();
  Open(kept);
  const QString caption = Editor().windowTitle();
  Editor().OpenDialog1->setFileMode(QFileDialog::AnyFile);  // lets a missing name through
  Open(scripts / "missing.psc");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("missing.psc"), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("No such file or directory"), std::string::npos) << boxes[0];
  EXPECT_EQ(Editor().AdvMemo1->text(), QStringLiteral("begin end."));
  EXPECT_EQ(Editor().windowTitle(), caption);

  std::filesystem::remove_all(kept.parent_path());  // the target's folder is gone
  Act("acFileSave")->trigger();
  // The boxes are not cleared in between, so the message about the save is the second entry.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("kept.psc"), std::string::npos) << boxes[1];
  EXPECT_NE(boxes[1].find("No such file or directory"), std::string::npos) << boxes[1];
  // A failed save must not create the missing folder again or leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST_F(EditorFileTest, BadScriptFilesLoadAndCompileToAnError) {
  // Strings with a zero byte get an explicit length, as the literal would otherwise end there. The
  // literal starting with 7F is split because the E after it would be read as another hex digit.
  const struct EditorBadFile {
    const char* name;
    std::string bytes;
    int errorLine;  // editor line of the caret
  } files[] = {
      {"nul.psc", std::string("begin\0 end.", 11), 0},
      {"binary.psc", std::string("\x7F" "ELF\x02\x01\x01\xFF\xFE", 9), 0},
      {"longline.psc", "begin " + std::string(1 << 20, 'x') + " end.", 0},
      {"manylines.psc", std::string(100000, '\n') + "begin x end.", 100000},
  };
  Editor().show();
  for (const EditorBadFile& f : files) {
    WriteBytes(scripts / f.name, f.bytes);
    Open(scripts / f.name);
    // Cleared after opening, so that the count below covers only the box from compiling.
    boxes.clear();
    Editor().btCompile->click();
    EXPECT_EQ(boxes.size(), 1u) << f.name;  // once, with its position
    EXPECT_TRUE(Editor().SourceModified) << f.name;
    int line = -1, index = -1;
    Editor().AdvMemo1->getCursorPosition(&line, &index);
    EXPECT_EQ(line, f.errorLine) << f.name;
  }
}

}  // namespace

namespace {

// Each answer has its own outcome: Cancel keeps the window open and the file as it was, No closes
// without writing, and Yes writes before closing. The file is written anew for each case, as the
// last one changes it.
TEST_F(EditorFileTest, ClosingWithUnsavedChangesAsksToSaveThem) {
  const std::filesystem::path file = scripts / "changed.psc";
  const struct {
    QMessageBox::StandardButton answer;
    bool closed;
    const char* onDisk;
  } cases[] = {
      {QMessageBox::Cancel, false, "begin end."},
      {QMessageBox::No, true, "begin end."},
      {QMessageBox::Yes, true, "begin print(1) end."},
  };
  for (const auto& c : cases) {
    WriteBytes(file, "begin end.");
    Editor().show();
    Open(file);
    Editor().close();  // unchanged: no question
    EXPECT_FALSE(Editor().isVisible());
    EXPECT_TRUE(boxes.empty());
    Editor().show();
    Editor().AdvMemo1->setText(QStringLiteral("begin print(1) end."));
    answers = {c.answer};
    Editor().close();
    // The question gives the file name without its folder.
    EXPECT_EQ(boxes, std::vector<std::string>{"Save changes to changed.psc?"}) << c.answer;
    EXPECT_EQ(Editor().isVisible(), !c.closed) << c.answer;
    EXPECT_EQ(ReadBytes(file), c.onDisk) << c.answer;
    boxes.clear();
    answers.clear();
    // After Cancel and No the text still counts as changed. The flag is cleared and the window
    // hidden, so that the next case does not start with the changes of this one.
    Editor().AdvMemo1->setModified(false);
    Editor().hide();
  }
}

}  // namespace
