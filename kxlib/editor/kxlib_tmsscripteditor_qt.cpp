// The form's construction: components, actions, menus and tool bars, and
// its life-cycle handlers (create, destroy, show, close, posted actions).
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QToolTip>
#include <QMessageBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "kxlib/ui/qt_text_qt.h"

namespace kx {

namespace {

// Builds the editor window and ties it to a script engine for as long as the window exists. The
// constructor creates widgets and actions, connects them, and ends with FormCreate, which saves
// the callbacks of engine and host and installs its own; FormDestroy puts the saved ones back.
// Closing runs through reject, FormClose and QuerySaveChanges, each of which can keep the window
// open. Steps posted by the session return through customEvent, and UpdateActions matches the
// actions to the engine's state.
const char* const kEditorFilter = "Pascal Script files (*.psc);;All files (*)";

QFileDialog* MakeFileDialog(QWidget* parent, const char* name, QFileDialog::AcceptMode mode) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName(QLatin1String(name));
  dialog->setNameFilter(QLatin1String(kEditorFilter));
  // The filter string splits at ";;" into two entries, one for *.psc and one for all files.
  dialog->setNameFilters(QString::fromLatin1(kEditorFilter).split(QStringLiteral(";;")));
  dialog->setAcceptMode(mode);
  dialog->setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // ForgetLastChoice clears the selection in the dialog's child views, which exist only in Qt's
  // own dialog and not in a native one.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // A name typed without an extension is saved with .psc.
  if (mode == QFileDialog::AcceptSave) dialog->setDefaultSuffix(QStringLiteral("psc"));
  return dialog;
}

}  // namespace

// Blocks until the box is closed. Texts up to 2000 bytes appear whole; of a longer one the first
// 2000 bytes and "..." are shown.
void ShowEditorError(QWidget* parent, const std::string& text) {
  // A message quoting a huge token (a 1 MB name) would take the box ages to lay out.
  constexpr std::size_t kMaxShown = 2000;
  const std::string shown = text.size() > kMaxShown ? text.substr(0, kMaxShown) + "..." : text;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), ToQ(shown), QMessageBox::Ok, parent);
  box.exec();
}

// The order matters: the actions must exist before menus and tool bars take them, and the watch
// window before FormCreate, whose callbacks use it.
TFoTMSScriptEditor::TFoTMSScriptEditor(KXLIB_ScriptHost& host, QWidget* parent)
    : QDialog(parent),
      SourceModified(session_.SourceModified),
      PendingAction(session_.PendingAction),
      host_(host),
      engine_(host.PascalScripter()),
      lockKeys_(std::make_unique<SysLedLockKeys>()),
      session_(engine_, *this) {
  setObjectName(QStringLiteral("FoTMSScriptEditor"));
  firstCaption_ = QStringLiteral("Scripter Studio IDE");
  setWindowTitle(firstCaption_);
  resize(1022, 972);

  AdvMemo1 = new QsciScintilla(this);
  AdvMemo1->setObjectName(QStringLiteral("AdvMemo1"));
  AdvMemo1->setUtf8(true);
  AdvMemo1->setEolMode(QsciScintilla::EolUnix);
  AdvPascalMemoStyler = new PascalMemoStyler(AdvMemo1);
  AdvMemo1->setLexer(AdvPascalMemoStyler);
  atMemoInterface1 = new ScriptMemoInterface(AdvPascalMemoStyler, engine_);
  AdvMemo1->setEdgeMode(QsciScintilla::EdgeLine);
  AdvMemo1->setEdgeColumn(120);
  AdvMemo1->setWrapMode(QsciScintilla::WrapNone);
  AdvMemo1->setCaretLineVisible(false);
  AdvMemo1->setFolding(QsciScintilla::NoFoldStyle);
  AdvMemo1->setAutoCompletionSource(QsciScintilla::AcsAPIs);
  // A threshold of -1 stops the list from opening by itself while typing; the SCN_CHARADDED
  // handler below opens it instead.
  AdvMemo1->setAutoCompletionThreshold(-1);
  AdvMemo1->setAutoCompletionCaseSensitivity(false);
  AdvMemo1->setCallTipsStyle(QsciScintilla::CallTipsNoContext);
  AdvMemo1->setCallTipsPosition(QsciScintilla::CallTipsBelowText);
  AdvMemo1->setMarginType(1, QsciScintilla::SymbolMargin);
  AdvMemo1->setMarginWidth(1, 16);
  // marginClicked is emitted only for a sensitive margin. Margin 1 is the one made sensitive here,
  // so the click handler can ignore the margin number.
  AdvMemo1->setMarginSensitivity(1, true);
  AdvMemo1->setMarginLineNumbers(0, true);
  // The qualified call reaches the base class's defaultFont() without arguments, which an override
  // taking a style would hide.
  AdvMemo1->setMarginsFont(AdvPascalMemoStyler->QsciLexer::defaultFont());
  AdvMemo1->setMarginWidth(0, QStringLiteral("00000"));
  // The line numbers keep room for five digits at every zoom.
  connect(AdvMemo1, &QsciScintillaBase::SCN_ZOOM, this,
          [this] { AdvMemo1->setMarginWidth(0, QStringLiteral("00000")); });
  // Breakpoint and execution point each use two markers: a symbol for the margin and a Background
  // marker that colours the whole row. Executable lines have a symbol only.
  AdvMemo1->markerDefine(QsciScintilla::Circle, mkBreakpoint);
  AdvMemo1->setMarkerBackgroundColor(Qt::red, mkBreakpoint);
  AdvMemo1->markerDefine(QsciScintilla::Background, mkBreakpointLine);
  AdvMemo1->setMarkerBackgroundColor(QColor(255, 160, 160), mkBreakpointLine);
  AdvMemo1->markerDefine(QsciScintilla::SmallRectangle, mkExecutable);
  AdvMemo1->setMarkerBackgroundColor(QColor(0, 128, 0), mkExecutable);
  AdvMemo1->markerDefine(QsciScintilla::RightArrow, mkExecPoint);
  AdvMemo1->setMarkerBackgroundColor(Qt::blue, mkExecPoint);
  AdvMemo1->markerDefine(QsciScintilla::Background, mkExecLine);
  AdvMemo1->setMarkerBackgroundColor(QColor(160, 190, 255), mkExecLine);
  // Scintilla sends no dwell notifications until a time is set; the hints wait for the mouse to
  // rest 500 ms.
  AdvMemo1->SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);
  // With this policy the editor emits customContextMenuRequested instead of opening its own menu,
  // which lets PopupMenu1 appear.
  AdvMemo1->setContextMenuPolicy(Qt::CustomContextMenu);
  AdvMemo1->installEventFilter(this);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->addWidget(AdvMemo1);
  splitter->addWidget(Memo1);
  // Only the editor has a stretch factor, so it takes the extra height when the window grows, and
  // the console keeps about its own.
  splitter->setStretchFactor(0, 1);
  splitter->setSizes({860, 89});

  StatusBar1 = new EditorStatusBar(this);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Single shot: Timer1Timer restarts it as its last step, so the next tick comes 200 ms after the
  // work is done and ticks cannot pile up.
  Timer1->setSingleShot(true);
  Timer1->setInterval(200);
  OpenDialog1 = MakeFileDialog(this, "OpenDialog1", QFileDialog::AcceptOpen);
  SaveDialog1 = MakeFileDialog(this, "SaveDialog1", QFileDialog::AcceptSave);

  auto* actionList = new QObject(this);
  actionList->setObjectName(QStringLiteral("ActionList1"));
  using F = TFoTMSScriptEditor;
  acRun = MakeAction("acRun", "Run", nullptr, Qt::Key_F9, &F::btRunClick);
  acPause = MakeAction("acPause", "Pause", nullptr, Qt::SHIFT | Qt::Key_F9, &F::btPauseClick);
  acStepOver = MakeAction("acStepOver", "Step over", nullptr, Qt::Key_F8, &F::btStepOverClick);
  acTraceInto = MakeAction("acTraceInto", "Trace into", nullptr, Qt::Key_F7, &F::btTraceIntoClick);
  acRunTo = MakeAction("acRunTo", "Run to cursor", nullptr, Qt::Key_F4, &F::btRunToClick);
  acReturn = MakeAction("acReturn", "Run until return", nullptr, Qt::SHIFT | Qt::Key_F11, &F::btReturnClick);
  acShowExec = MakeAction("acShowExec", "Show execution point", nullptr, {}, &F::btShowExecClick);
  acReset = MakeAction("acReset", "Script reset", nullptr, Qt::CTRL | Qt::Key_F2, &F::btResetClick);
  acEvaluate = MakeAction("acEvaluate", "Evaluate/modify", nullptr, Qt::CTRL | Qt::Key_F7, nullptr);
  acAddWatch = MakeAction("acAddWatch", "Add watch", nullptr, Qt::CTRL | Qt::Key_F5, &F::acAddWatchExecute);
  acViewWatch =
      MakeAction("acViewWatch", "View watches", nullptr, Qt::CTRL | Qt::ALT | Qt::Key_W, &F::acViewWatchExecute);
  acToggleBreak = MakeAction("acToggleBreak", "Toggle breakpoint", nullptr, Qt::Key_F5, &F::btToggleBreakClick);
  acViewBreak = MakeAction("acViewBreak", "View breakpoints", nullptr, Qt::CTRL | Qt::ALT | Qt::Key_B, nullptr);
  acFileNew = MakeAction("acFileNew", "New", "New file", {}, &F::acFileNewExecute);
  acFileOpen = MakeAction("acFileOpen", "Open", "Open file", {}, &F::acFileOpenExecute);
  acFileSave = MakeAction("acFileSave", "Save", "Save file", {}, &F::acFileSaveExecute);
  acCut = MakeAction("acCut", "Cut", "Cut to clipboard", {}, &F::acCutExecute);
  acCopy = MakeAction("acCopy", "Copy", "Copy to clipboard", {}, &F::acCopyExecute);
  acPaste = MakeAction("acPaste", "Paste", "Paste from clipboard", {}, &F::acPasteExecute);
  acUndo = MakeAction("acUndo", "Undo", "Undo last edit action", {}, &F::acUndoExecute);
  acRedo = MakeAction("acRedo", "Redo", "Redo last editing action", {}, &F::acRedoExecute);
  acAbout = MakeAction("acAbout", "About", "", {}, &F::acAboutExecute);
  // Only the MakeAction actions are in actions() at this point; the three created below stay
  // children of the form. The new parent changes ownership alone: the actions remain attached to
  // the form, so their shortcuts keep working.
  for (QAction* a : actions()) a->setParent(actionList);
  acViewBreak->setEnabled(false);
  Saveas1 = new QAction(QStringLiteral("Save as"), this);
  Saveas1->setObjectName(QStringLiteral("Saveas1"));
  connect(Saveas1, &QAction::triggered, this, &F::Saveas1Click);
  Console1 = new QAction(QStringLiteral("Console"), this);
  Console1->setObjectName(QStringLiteral("Console1"));
  Console1->setCheckable(true);
  // Starts checked because Memo1 starts visible. Qt flips the check before it emits triggered, so
  // Console1Click reads the new state.
  Console1->setChecked(true);
  connect(Console1, &QAction::triggered, this, &F::Console1Click);
  Clearconsole1 = new QAction(QStringLiteral("Clear console"), this);
  Clearconsole1->setObjectName(QStringLiteral("Clearconsole1"));
  connect(Clearconsole1, &QAction::triggered, this, &F::Clearconsole1Click);

  BuildMenus();
  auto* fileBar = new QToolBar(this);
  fileBar->setObjectName(QStringLiteral("ToolBar1"));
  fileBar->addActions({acFileNew, acFileOpen, acFileSave});
  auto* debugBar = new QToolBar(this);
  debugBar->setObjectName(QStringLiteral("ToolBar2"));
  btCompile = new QToolButton(debugBar);
  btCompile->setObjectName(QStringLiteral("btCompile"));
  btCompile->setText(QStringLiteral("Compile"));
  connect(btCompile, &QToolButton::clicked, this, &F::btCompileClick);
  debugBar->addWidget(btCompile);
  // Tool bars and menus share the same action objects, so one setEnabled in UpdateActions reaches
  // both.
  debugBar->addActions({acRun, acPause, acStepOver, acTraceInto, acRunTo, acReturn, acReset, acAddWatch,
                        acToggleBreak});

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // A QDialog has no menu bar area of its own; the layout supplies one above the tool bars.
  layout->setMenuBar(MainMenu1);
  layout->addWidget(fileBar);
  layout->addWidget(debugBar);
  layout->addWidget(splitter, 1);
  layout->addWidget(StatusBar1);

  connect(AdvMemo1, &QsciScintilla::textChanged, this, &F::AdvMemo1Change);
  connect(AdvMemo1, &QsciScintilla::cursorPositionChanged, this, &F::AdvMemo1CursorChange);
  connect(AdvMemo1, &QsciScintilla::marginClicked, this,
          [this](int, int line, Qt::KeyboardModifiers) { AdvMemo1GutterClick(line); });
  connect(AdvMemo1, &QsciScintilla::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(AdvMemo1->mapToGlobal(at)); });
  connect(AdvMemo1, &QsciScintillaBase::SCN_DWELLSTART, this, [this](int position, int x, int y) {
    // A negative position means the mouse rests over no text.
    if (position < 0) return;
    int line = 0, index = 0;
    AdvMemo1->lineIndexFromPosition(position, &line, &index);
    const QString hint = AdvMemo1HintForToken(line, index);
    // The notification's x and y are relative to the viewport, while the tool tip needs screen
    // coordinates.
    if (!hint.isEmpty()) QToolTip::showText(AdvMemo1->viewport()->mapToGlobal(QPoint(x, y)), hint, AdvMemo1);
  });
  connect(AdvMemo1, &QsciScintillaBase::SCN_DWELLEND, this, [](int, int, int) { QToolTip::hideText(); });
  connect(AdvMemo1, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) {
    if (ch == '.' || ch == '(') AdvMemo1->autoCompleteFromAPIs();
  });
  connect(Timer1, &QTimer::timeout, this, &F::Timer1Timer);

  Watches = new WatchWindow(session_, this);
  // Comes last since it compiles and updates the actions, which needs the widgets above.
  FormCreate();
}

// Runs while the members are still alive, so the saved callbacks can be moved back before they are
// destroyed.
TFoTMSScriptEditor::~TFoTMSScriptEditor() { FormDestroy(); }

// A null hint falls back to the caption, while an empty one is passed on as it is. Attaching the
// action to the form makes its shortcut work anywhere in the window, even for an action in no tool
// bar. A null handler leaves triggered unconnected.
QAction* TFoTMSScriptEditor::MakeAction(const char* name, const char* caption, const char* hint,
                                        const QKeySequence& key, void (TFoTMSScriptEditor::*handler)()) {
  auto* action = new QAction(QLatin1String(caption), this);
  action->setObjectName(QLatin1String(name));
  action->setToolTip(QLatin1String(hint != nullptr ? hint : caption));
  action->setShortcut(key);
  action->setShortcutContext(Qt::WindowShortcut);
  if (handler != nullptr) connect(action, &QAction::triggered, this, handler);
  addAction(action);
  return action;
}

void TFoTMSScriptEditor::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  QMenu* file = MainMenu1->addMenu(QStringLiteral("File"));
  file->addActions({acFileNew, acFileOpen, acFileSave, Saveas1});
  QMenu* edit = MainMenu1->addMenu(QStringLiteral("Edit"));
  edit->addActions({acCut, acCopy, acPaste});
  QMenu* view = MainMenu1->addMenu(QStringLiteral("View"));
  view->addActions({Console1, Clearconsole1});
  QMenu* debug = MainMenu1->addMenu(QStringLiteral("&Debug"));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  // The Debug menu and the editor's context menu are filled in one loop, so both offer the same
  // entries in the same order.
  for (QMenu* menu : {debug, PopupMenu1}) {
    menu->addAction(acRun);
    menu->addSeparator();
    menu->addActions({acStepOver, acTraceInto, acRunTo, acReturn, acShowExec, acPause, acReset});
    menu->addSeparator();
    menu->addActions({acEvaluate, acAddWatch, acViewWatch, acToggleBreak, acViewBreak});
  }
  MainMenu1->addMenu(QStringLiteral("Help"))->addAction(acAbout);
}

// Takes ownership and drops the former source; the next timer tick reads the new one. It must not
// be null, as Timer1Timer uses it without a test.
void TFoTMSScriptEditor::SetLockKeySource(std::unique_ptr<LockKeySource> source) { lockKeys_ = std::move(source); }

void TFoTMSScriptEditor::FormCreate() {
  session_.WatchRefreshPending = false;
  // Moving leaves the engine's callbacks unspecified, so each of them is assigned anew right
  // below. Whatever was installed before gets no calls until FormDestroy restores it.
  savedDebugHook_ = std::move(engine_.OnDebugHook);
  savedPauseChanged_ = std::move(engine_.OnPauseChanged);
  savedRunningChanged_ = std::move(engine_.OnRunningChanged);
  savedCompileError_ = std::move(engine_.OnCompileError);
  savedPrint_ = std::move(host_.OnPrint);
  engine_.OnDebugHook = [this] { DebugHook(); };
  engine_.OnPauseChanged = [this] {
    ShowExecutionPoint();
    UpdateActions();
  };
  // Start, stop and pause share one handler, which redraws the execution mark and then the
  // actions.
  engine_.OnRunningChanged = engine_.OnPauseChanged;
  engine_.OnCompileError = [this](const std::string& m, int l, int c, bool& raise) { CompileError(m, l, c, raise); };
  host_.OnPrint = [this](const std::string& line) { AppendConsole(line); };
  // A user interface already set by someone else is kept. ownsUi_ records that this form installed
  // its own, so that FormDestroy removes no other.
  if (engine_.Ui() == nullptr) {
    engine_.SetScriptUi(&scriptUi_);
    ownsUi_ = true;
  }
  // Lines printed before the form existed are copied in here; later ones arrive through OnPrint.
  for (const std::string& line : host_.ConsoleLines()) Memo1->appendPlainText(ToQ(line));
  // The empty text: marks nothing, but leaves the editor's program compiled.
  if (!engine_.Running()) {
    try {
      CompileSource();
    } catch (const std::exception&) {
    }
  }
  UpdateActions();
}

void TFoTMSScriptEditor::FormDestroy() {
  // Stopped first so that no tick reaches the form while it is being taken apart.
  Timer1->stop();
  // The children outlive this class's part of the object: no more calls into it.
  AdvMemo1->disconnect(this);
  Timer1->disconnect(this);
  engine_.OnDebugHook = std::move(savedDebugHook_);
  engine_.OnPauseChanged = std::move(savedPauseChanged_);
  engine_.OnRunningChanged = std::move(savedRunningChanged_);
  engine_.OnCompileError = std::move(savedCompileError_);
  host_.OnPrint = std::move(savedPrint_);
  // Cleared only if the engine still points to this form's object, which is about to vanish; one
  // set in the meantime stays.
  if (ownsUi_ && engine_.Ui() == &scriptUi_) engine_.SetScriptUi(nullptr);
}

void TFoTMSScriptEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFoTMSScriptEditor::FormShow() {
  // Each showing turns the reporting of compile errors on.
  ShowCompileErrors = true;
  AdvMemo1CursorChange();
  AdvMemo1OverwriteToggle();
  // Fills the clock and lock-key panels at once and starts the timer, which the constructor only
  // configured.
  Timer1Timer();
}

// True means the window may close. Without a running script only unsaved changes are asked about;
// with one, the user must first agree to end it, and No and Cancel both keep the window open.
bool TFoTMSScriptEditor::FormClose() {
  if (!engine_.Running()) return QuerySaveChanges();
  const auto answer = QMessageBox::question(this, QStringLiteral("Confirmation"),
                                            QStringLiteral("Script debug session in progress. Terminate?"),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer != QMessageBox::Yes) return false;
  // A run unwinds in the handler that started it, which closes the form.
  if (!session_.HaltForClose()) return false;
  return QuerySaveChanges();
}

// True lets the close go on: nothing was changed, the user chose No, or the save succeeded. Cancel
// gives false.
bool TFoTMSScriptEditor::QuerySaveChanges() {
  if (!AdvMemo1->isModified()) return true;
  const QString file = saveFileName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(saveFileName_).fileName();
  const auto answer = QMessageBox::question(this, QStringLiteral("Confirmation"),
                                            QStringLiteral("Save changes to %1?").arg(file),
                                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  if (answer == QMessageBox::No) return true;
  if (answer != QMessageBox::Yes) return false;
  acFileSaveExecute();
  // The save reports no result, so the modified flag stands in for it. SaveTo clears it only after
  // a successful write; a failed write or a cancelled Save as dialog leaves it set, and the window
  // stays open with the text.
  return !AdvMemo1->isModified();
}

// Escape and the window's close button both end up here in a QDialog, so the checks of FormClose
// cover them as well as CloseNow.
void TFoTMSScriptEditor::reject() {
  if (FormClose()) QDialog::reject();
}

void TFoTMSScriptEditor::customEvent(QEvent* event) {
  if (event->type() != PendingActionEvent::kType) return QDialog::customEvent(event);
  // The cases must match the integer values of DebugStep, which PostStep sends: code 3 becomes a
  // step over. For code 5 the caret's line is read now, on delivery, not when the step was posted.
  switch (static_cast<PendingActionEvent*>(event)->Code()) {
    case 1: btRunClick(); break;
    case 2: btTraceIntoClick(); break;
    case 3: btStepOverClick(); break;
    case 4: btReturnClick(); break;
    case 5: btRunToClick(); break;
    default: break;
  }
}

bool TFoTMSScriptEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == AdvMemo1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert) {
    // The editor switches its mode while handling the key: read it after.
    QMetaObject::invokeMethod(this, [this] { AdvMemo1OverwriteToggle(); }, Qt::QueuedConnection);
  }
  return QDialog::eventFilter(watched, event);
}

// Idle, the run and step actions are enabled while Pause and Reset are not. Running, only Pause
// and Reset of this group are left. Paused, everything here but Pause is available. It has to be
// called after each change of state, since the actions do not follow the engine by themselves.
void TFoTMSScriptEditor::UpdateActions() {
  const bool r = engine_.Running(), p = engine_.Paused();
  for (QAction* a : {acRun, acStepOver, acTraceInto, acRunTo}) a->setEnabled(!r || p);
  acPause->setEnabled(r && !p);
  // These need a halted script, so being idle is not enough, unlike for the run actions above.
  for (QAction* a : {acReturn, acShowExec, acEvaluate}) a->setEnabled(r && p);
  acReset->setEnabled(r);
}

}  // namespace kx
