// The pop-up keyboard form. It is a tool window of the edit's own window,
// shown without taking the focus: a modal dialog blocks input to every other
// top-level window, and the edit keeps the focus while keys are clicked.
// The form closes itself on Enter and Esc and is deleted by the event loop
// (it may be closed from inside its own button's click).
#include "kxlib/ui/kxlib_keyboard_qt.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <exception>

#include "kxlib/base/kx_state.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/settings/settings.h"
#include "kxlib/ui/windows_qt.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

constexpr int kBorder = 2;           // border width inside the form
constexpr int kHintHeight = 24;
constexpr int kPanelWidth = 621;     // the designed panel
constexpr int kPanelHeight = 228;
// Settings section with a width and a height per layout, under the layout's file name followed by
// ".breite" or ".hoehe".
constexpr const char* kSection = "KeyboardLayouts";

// The keyboard hook of the input dialogs; holds the one keyboard form.
class KeyboardForms : public KeyboardHooks {
 public:
  // A widget can't be destroyed once the application object is gone, so the form is deleted only
  // while one exists. A form already freed has cleared the QPointer, and deleting null does
  // nothing.
  ~KeyboardForms() override {
    if (QCoreApplication::instance() != nullptr) delete form.data();
  }
  void ShowKeyboard(QWidget* edit, int x, int y) override { Report([&] { kx::ShowKeyboard(edit, x, y); }); }
  void ShowNumKeyboard(QWidget* edit, int x, int y) override {
    Report([&] { kx::ShowNumKeyboard(edit, x, y); });
  }
  void HideKeyboard() override { kx::HideKeyboard(); }

  // Clears itself when the form is deleted, whether by the event loop after a close or together
  // with its parent window.
  QPointer<TFoKb> form;

 private:
  // Turns an exception from showing the keyboard into a message, so it never reaches the dialog
  // that called the hook. Show() has deleted the half-built form by then.
  template <class F>
  static void Report(F&& show) {
    try {
      show();
    } catch (const rtl::Exception& e) {
      fehlermeldung(e.Message());
    } catch (const std::exception& e) {
      fehlermeldung(e.what());
    }
  }
};

// Returns the installed hook if it is a KeyboardForms; otherwise, with none or one of another
// type, a new one is put in its place.
KeyboardForms& Forms() {
  QtWindows& windows = Windows();
  if (auto* forms = dynamic_cast<KeyboardForms*>(windows.Keyboard.get())) return *forms;
  auto forms = std::make_shared<KeyboardForms>();
  windows.Keyboard = forms;
  return *forms;
}

// The line edit that holds a widget's text (the widget or its inner edit).
QLineEdit* TextLine(QWidget* widget) {
  if (widget == nullptr) return nullptr;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line;
  // A spin box keeps its text in a child QLineEdit, which this search finds; the result is null
  // for a widget without one.
  return widget->findChild<QLineEdit*>();
}

QRect ScreenRect() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->geometry();
  return {0, 0, 1024, 768};
}

enum class Placement { Text, Numeric };

// Builds a new form for each call: size from the settings, position from that size, then link,
// hint and layout. Without a touchscreen or a layout name it returns first, leaving a form already
// open untouched.
void Show(QWidget* edit, int x, int y, const std::string& hint, const std::string& layout,
          Placement placement) {
  if (!State().Prog.Touchscreen || layout.empty()) return;
  // Must come before the new form is constructed: closing the old one restores useWinEsc at once,
  // and the constructor then saves that value. In the other order the new form would save the old
  // form's true.
  HideKeyboard();
  auto* form = new TFoKb(edit != nullptr ? edit->window() : nullptr);
  KeyboardForms& forms = Forms();
  forms.form = form;
  try {
    form->LayoutFile = State().Path.ResourcePath + "/" + layout;
    form->resize(ReadKXSIniInteger(kSection, layout + ".breite", form->KB->width(), 0),
                 ReadKXSIniInteger(kSection, layout + ".hoehe", form->KB->height(), 0));
    const QRect screen = ScreenRect();
    const int height = form->height();
    const int width = form->width();
    int top = y + 2;
    // Below the edit if it fits, otherwise above it. On a 1024x768 screen with a 621x228 form and
    // a 24 pixel edit, y = 600 gives 602 + 228 > 768, so top becomes 600 - 228 - 24 - 2 = 346; x =
    // 900 is pulled back to 403.
    if (placement == Placement::Text) {
      const int editHeight = edit != nullptr ? edit->height() : 0;
      if (screen.height() < height + top) top = y - height - editHeight - 2;
      if (top < 0) top = 0;
      if (screen.width() < width + x) x = screen.width() - width;
    } else if (screen.height() < height + top) {
      // The numeric placement leaves out the edit's height and doesn't adjust x.
      top = y - height - 2;
    }
    form->move(x, top);
    form->KB->SetLinkedControl(edit);
    // SetHinweis has to precede FormShow, which sizes the panel from the KB position and form
    // height set here.
    form->SetHinweis(hint);
    form->FormShow();
    form->show();
  } catch (...) {
    // Reached for instance when the layout file is missing. The delete also clears forms.form and,
    // through the destructor, restores useWinEsc.
    delete form;
    throw;
  }
}

}  // namespace

TFoKb::TFoKb(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      SavedUseWinEsc(State().Prog.useWinEsc) {
  // The initializer list has already saved the previous value, which RestoreUseWinEsc puts back.
  State().Prog.useWinEsc = true;
  setObjectName(QStringLiteral("FoKb"));
  setWindowTitle(QStringLiteral("FoKb"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  setAutoFillBackground(true);
  QPalette blue = palette();
  blue.setColor(QPalette::Window, Qt::blue);
  setPalette(blue);
  resize(604, 255);

  Hinweis = new QLabel(QStringLiteral(" Hinweis"), this);
  Hinweis->setObjectName(QStringLiteral("Hinweis"));
  Hinweis->setFrameStyle(QFrame::Box | QFrame::Plain);
  Hinweis->setAutoFillBackground(true);
  Hinweis->setBackgroundRole(QPalette::Button);
  QFont hintFont = Hinweis->font();
  hintFont.setPixelSize(16);
  hintFont.setBold(true);
  Hinweis->setFont(hintFont);
  Hinweis->setGeometry(kBorder, kBorder, width() - 2 * kBorder, kHintHeight);

  KB = new TKeyboard(this);
  KB->setObjectName(QStringLiteral("KB"));
  KB->setGeometry(0, 26, kPanelWidth, kPanelHeight);
  KB->setCursor(Qt::PointingHandCursor);
  KB->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  KB->BeepOnKeyPressed = true;
  KB->HighlightColor = clRed;
  connect(KB, &TKeyboard::OnKey, this, &TFoKb::KbKey);
}

void TFoKb::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The resize() in the constructor runs before Hinweis exists, but Qt holds back the resize event
  // of a hidden widget until it is shown, so the pointer is set by now.
  Hinweis->resize(std::max(0, width() - 2 * kBorder), kHintHeight);
}

// With a panel 228 high, a hint puts KB at y = 26 and makes the form 24 + 228 + 2 = 254 high;
// without one KB sits at y = 2 and the form is 230 high. Text of blanks alone still counts as a
// hint.
void TFoKb::SetHinweis(const std::string& text) {
  if (text.empty()) {
    Hinweis->hide();
    Hinweis->clear();
    KB->move(KB->x(), kBorder);
    resize(width(), KB->height() + kBorder);
  } else {
    Hinweis->setText(ToQ(" " + rtl::Trim(text)));
    Hinweis->show();
    KB->move(KB->x(), Hinweis->height() + kBorder);
    resize(width(), Hinweis->height() + KB->height() + kBorder);
  }
}

// For a form of 621x254 with KB at y = 26 the panel becomes 617x226. The layout is loaded first,
// so a missing file raises before anything is resized.
void TFoKb::FormShow() {
  KB->LoadLayout(LayoutFile);
  // The panel fills the form below the hint line, inside the border.
  KB->resize(std::max(0, width() - 2 * kBorder), std::max(0, height() - KB->y() - kBorder));
  KB->ArrangeKeys();
  KB->setEnabled(true);
}

// Handles only the three keys that act on the dialog or edit. Enter and Esc may destroy this form,
// so no member may be touched after those two calls.
void TFoKb::KbKey(TKeyboard*, TKey* key, TKeyLevel, const std::string&) {
  switch (key->KeyType) {
    case keykind::kEnter:
      KbEnter();
      break;
    case keykind::kEsc:
      KbEscape();
      break;
    case keykind::kBackspace:
      KbBackspace();
      KB->SkipSend();  // KbBackspace has removed the character
      break;
    default:
      break;
  }
}

// Finds the button by object name in the edit's window, so a dialog must name its buttons
// accordingly; a missing button is ignored. click() runs the dialog's handlers before it returns,
// and they may free this form.
void TFoKb::ClickDialogButton(const char* name) {
  QWidget* edit = KB->LinkedControl();
  if (edit == nullptr) return;
  if (auto* button = edit->window()->findChild<QAbstractButton*>(QLatin1String(name))) button->click();
}

// The QPointer tells whether the click destroyed the form along with its dialog. If it didn't, the
// form closes even when the dialog stayed open, for example because its AcceptCheck returned
// false.
void TFoKb::KbEnter() {
  QPointer<TFoKb> self(this);
  ClickDialogButton("OKBtn");
  if (self.isNull()) return;
  KB->SetLinkedControl(nullptr);
  close();
}

// Both the form and the edit may be gone after the click, hence two QPointers. The edit is emptied
// before the check on the form because it can outlive it; a destroyed edit reads as null and is
// skipped.
void TFoKb::KbEscape() {
  QPointer<TFoKb> self(this);
  QPointer<QWidget> edit(KB->LinkedControl());
  ClickDialogButton("ESCBtn");
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(edit.data()))
    spin->clear();
  else if (QLineEdit* line = TextLine(edit.data()))
    line->clear();
  if (self.isNull()) return;
  close();
}

void TFoKb::KbBackspace() {
  QWidget* edit = KB->LinkedControl();
  QLineEdit* line = TextLine(edit);
  // Also covers an unlinked keyboard, so edit is not null when the key events are sent below.
  if (line == nullptr) return;
  QString text = line->text();
  // Characters beyond U+FFFF take two UTF-16 units; removing one would leave half a character.
  // U+1F600 therefore loses both, "ab" just the "b".
  if (!text.isEmpty()) text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
  line->setText(text);
  // The events go to the linked widget itself, not its inner line edit. sendEvent delivers at once
  // and takes no ownership, so they can live on the stack.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_End, Qt::NoModifier);
  QCoreApplication::sendEvent(edit, &release);
}

// Upper-casing lets a typed "a" find the key "A". The control codes return immediately because
// Enter and Esc may have freed the form.
void TFoKb::FormKeyPress(char key) {
  key = rtl::UpCase(key);
  switch (key) {
    case 8:
      KbBackspace();
      return;
    case 13:
      KbEnter();
      return;
    case 27:
      KbEscape();
      return;
    default:
      break;
  }
  // Looks at the current key level only and clicks the key's control, so a physical key takes the
  // same path as a mouse click. Characters without a key are dropped.
  if (TKey* found = KB->FindKey(std::string(1, key), KB->KeyLevel()))
    if (TKeyControl* control = KB->Control(*found)) control->click();
}

void TFoKb::keyPressEvent(QKeyEvent* event) {
  char key = 0;
  switch (event->key()) {
    case Qt::Key_Backspace: key = 8; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: key = 13; break;
    case Qt::Key_Escape: key = 27; break;
    default: {
      const std::string text = FromQ(event->text());
      if (!text.empty()) key = text.front();
    }
  }
  // Keys that yield no character, such as Shift or the arrows, go on to the base class.
  if (key == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  FormKeyPress(key);
}

void ShowKeyboard(QWidget* edit, int x, int y, const std::string& hint) {
  Show(edit, x, y, hint, State().Prog.StdKeyboardLayout, Placement::Text);
}

void ShowNumKeyboard(QWidget* edit, int x, int y, const std::string& hint) {
  Show(edit, x, y, hint, State().Prog.NumKeyboardlayout, Placement::Numeric);
}

TFoKb::~TFoKb() { RestoreUseWinEsc(); }

// Restores at the close itself, because the deletion follows only later from the event loop.
void TFoKb::closeEvent(QCloseEvent* event) {
  RestoreUseWinEsc();
  QWidget::closeEvent(event);
}

// Once, at the close or, for a form freed with its parent, at destruction.
void TFoKb::RestoreUseWinEsc() {
  // Without this guard, the late destructor of a closed form would overwrite the true that a newer
  // form has meanwhile set.
  if (restored_) return;
  restored_ = true;
  State().Prog.useWinEsc = SavedUseWinEsc;
}

void HideKeyboard() {
  if (!State().Prog.Touchscreen) return;
  KeyboardForms& forms = Forms();
  if (TFoKb* form = forms.form.data()) {
    // The form lives on until the event loop deletes it, so it is cut off from the edit now.
    form->KB->SetLinkedControl(nullptr);
    form->close();  // deleted by the event loop (WA_DeleteOnClose)
  }
  forms.form = nullptr;
}

TFoKb* FoKb() {
  // Tested before Windows() is called, since that would create the object; a mere query leaves the
  // state as it was.
  if (!State().Windows) return nullptr;
  auto* forms = dynamic_cast<KeyboardForms*>(Windows().Keyboard.get());
  return forms != nullptr ? forms->form.data() : nullptr;
}

void InstallKeyboard() { Windows().Keyboard = std::make_shared<KeyboardForms>(); }

}  // namespace kx
