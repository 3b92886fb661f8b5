// The on-screen keyboard panel. Keys reach the linked widget as key events
// sent synchronously (a press and a release each), so the widget handles
// them as if typed; the buttons never take the focus, which therefore stays
// in the linked widget. Modifier states change the captions of the
// character keys and the colour of the engaged modifier keys.
#include "kxlib/ui/keyboard_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QKeyEvent>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "kxlib/ui/qt_text_qt.h"
#include "rtl/encoding.h"
#include "rtl/format.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// Palette roles of the system colour indices a layout may name.
QPalette::ColorRole SystemColorRole(unsigned index) {
  // The index is the low byte that ColorToQColor cuts from a stored system colour; one without a
  // case here is drawn in the window text colour.
  switch (index) {
    case 5: return QPalette::Base;              // window background
    case 9: return QPalette::HighlightedText;   // caption text
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;           // button face
    case 16: return QPalette::Dark;             // button shadow
    case 17: return QPalette::PlaceholderText;  // grey text
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;            // button highlight
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::WindowText;       // 7 menu text, 8 window text, others
  }
}

QFont MakeFont(const FontSpec& spec) {
  QFont font(ToQ(spec.Name));
  // A size of 0 or less keeps the size QFont starts with, because setPointSize needs a positive
  // value.
  if (spec.Size > 0) font.setPointSize(std::min(spec.Size, 2000));
  font.setBold((spec.Style & fsBold) != 0);
  font.setItalic((spec.Style & fsItalic) != 0);
  font.setUnderline((spec.Style & fsUnderline) != 0);
  font.setStrikeOut((spec.Style & fsStrikeOut) != 0);
  return font;
}

// Pixel values kept inside what a widget geometry can hold.
int Clamp(std::int64_t v, std::int64_t low) {
  // Callers pass 0 as low for sizes and the negative limit for positions, so a key may lie left of
  // or above the panel but has no negative extent.
  constexpr std::int64_t kLimit = 16'000'000;
  return static_cast<int>(std::clamp(v, low, kLimit));
}

Qt::Key QtKeyOf(std::uint8_t keyType) {
  switch (keyType) {
    case keykind::kEsc: return Qt::Key_Escape;
    case keykind::kInsert: return Qt::Key_Insert;
    case keykind::kDelete: return Qt::Key_Delete;
    case keykind::kHome: return Qt::Key_Home;
    case keykind::kEnd: return Qt::Key_End;
    case keykind::kPageUp: return Qt::Key_PageUp;
    case keykind::kPageDown: return Qt::Key_PageDown;
    case keykind::kLeft: return Qt::Key_Left;
    case keykind::kRight: return Qt::Key_Right;
    case keykind::kUp: return Qt::Key_Up;
    case keykind::kDown: return Qt::Key_Down;
    case keykind::kEnter: return Qt::Key_Return;
    case keykind::kTab: return Qt::Key_Tab;
    case keykind::kBackspace: return Qt::Key_Backspace;
    default: return Qt::Key_unknown;
  }
}

void SendPressRelease(QWidget* target, int key, const QString& text) {
  // The press handler may delete the target, for example when Enter closes its window; the guard
  // then turns null and the release is dropped.
  QPointer<QWidget> guard(target);
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &press);
  if (guard.isNull()) return;
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(target, &release);
}

}  // namespace

QColor ColorToQColor(std::int32_t color, const QPalette& palette) {
  // Read as unsigned so that the shift brings in zeros and can equal 0xFF. 0xFF00000F is system
  // colour 15, the button face; 0x000000FF is plain red, since red sits in the lowest byte.
  const auto bits = static_cast<std::uint32_t>(color);
  if ((bits >> 24) == 0xFF) return palette.color(SystemColorRole(bits & 0xFF));
  return QColor(static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
                static_cast<int>((bits >> 16) & 0xFF));
}

TKeyControl::TKeyControl(QWidget* parent) : QToolButton(parent) {
  setFocusPolicy(Qt::NoFocus);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
}

TKeyboard::TKeyboard(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::NoFrame);
  resize(400, 80);
}

// The buttons go first: they point into keys_, which is destroyed before the base class would
// delete its children.
TKeyboard::~TKeyboard() { RemoveKeyControls(); }

void TKeyboard::SetLinkedControl(QWidget* control) { linked_ = control == this ? nullptr : control; }

TKeyLevel TKeyboard::KeyLevel() const {
  if (shift_ || caps_) return klShift;
  if (altGr_) return klAltGr;
  return klNormal;
}

void TKeyboard::SetKeys(TKeyCollection keys) {
  // Each button holds a raw pointer to its key, so the old buttons must be gone before keys_ is
  // replaced. The new ones stand at their unscaled places until ArrangeKeys runs.
  RemoveKeyControls();
  keys_ = std::move(keys);
  CreateKeyControls();
}

void TKeyboard::Loaded() {
  // CreateKeyControls adds buttons without removing any, so the panel must have none when this
  // runs.
  CreateKeyControls();
  ArrangeKeys();
}

void TKeyboard::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  ArrangeKeys();
}

void TKeyboard::ArrangeKeys() {
  const std::vector<KeyRect> rects = ArrangeRects(keys_, width(), height());
  std::unordered_map<const TKey*, const KeyRect*> place;
  int i = 0;
  // Relies on ArrangeRects returning its rectangles in the order of keys_. Looking them up by key
  // address keeps the match right whatever order findChildren yields.
  for (const auto& key : keys_) place[key.get()] = &rects[static_cast<std::size_t>(i++)];
  for (TKeyControl* control : findChildren<TKeyControl*>(Qt::FindDirectChildrenOnly)) {
    const auto it = place.find(control->Key);
    if (it == place.end()) continue;
    const KeyRect& r = *it->second;
    control->setGeometry(Clamp(r.Left, -16'000'000), Clamp(r.Top, -16'000'000), Clamp(r.Width, 0),
                         Clamp(r.Height, 0));
  }
}

void TKeyboard::LoadLayout(const std::string& fileName) {
  // The error_code overload reports a failed lookup as not found instead of throwing. The test
  // comes before RemoveKeyControls, so a wrong name leaves the panel as it was.
  std::error_code ec;
  if (!std::filesystem::exists(FindLayoutFile(fileName), ec))
    throw rtl::Exception(rtl::Format(SLayoutNotFound, {fileName}));
  RemoveKeyControls();
  keys_.LoadFromFile(fileName);
  CreateKeyControls();
}

TKey* TKeyboard::FindKey(std::string_view text, TKeyLevel level) {
  for (const auto& key : keys_)
    if (key->Caption[level] == text) return key.get();
  return nullptr;
}

TKeyControl* TKeyboard::Control(const TKey& key) const {
  // Compares addresses: a copy of a key finds no button, even with equal contents.
  for (TKeyControl* control : findChildren<TKeyControl*>(Qt::FindDirectChildrenOnly))
    if (control->Key == &key) return control;
  return nullptr;
}

void TKeyboard::CreateKeyControls() {
  for (const auto& key : keys_) {
    auto* control = new TKeyControl(this);
    connect(control, &QToolButton::clicked, this, [this, control] { KeyClick(control); });
    AssignControl(*key, control);
  }
}

void TKeyboard::RemoveKeyControls() {
  // Deleted at once, not later, so that no button is left pointing at keys the callers replace
  // next. findChildren returns its own list, which the deletions do not disturb.
  for (TKeyControl* control : findChildren<TKeyControl*>(Qt::FindDirectChildrenOnly)) delete control;
}

void TKeyboard::SetCaption(TKeyControl* control, const std::string& caption) {
  // "&" would mark a mnemonic; the caption shows as it stands.
  control->setText(ToQ(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TKeyboard::SetFontColor(TKeyControl* control, std::int32_t color) {
  QPalette palette = control->palette();
  // System colours are resolved against the application palette, not the button's own. Its
  // ButtonText may still hold the highlight colour, and a key with system colour 18 would then
  // never get its normal colour back.
  palette.setColor(QPalette::ButtonText, ColorToQColor(color, QApplication::palette()));
  control->setPalette(palette);
}

void TKeyboard::AssignControl(TKey& key, TKeyControl* control) {
  control->Key = &key;
  // Layout units become pixels by a factor of 4, so Left 30 lands at 120. The product is formed in
  // 64 bits and clamped, so a huge stored position cannot overflow.
  control->setGeometry(Clamp(std::int64_t{key.Left} * 4, -16'000'000),
                       Clamp(std::int64_t{key.Top} * 4, -16'000'000), key.Width * 4,
                       key.Height * 4);
  control->setEnabled(key.Enabled);
  control->setVisible(key.Visible);
  control->setFont(MakeFont(key.Font));
  SetFontColor(control, key.Font.Color);
  SetCaption(control, key.Caption[klNormal]);
}

void TKeyboard::ShowCaptions(TKeyLevel level) {
  for (TKeyControl* control : findChildren<TKeyControl*>(Qt::FindDirectChildrenOnly))
    if (control->Key != nullptr && control->Key->KeyType == keykind::kChar)
      SetCaption(control, control->Key->Caption[level]);
}

void TKeyboard::Highlight(std::uint8_t keyType, bool on) {
  for (TKeyControl* control : findChildren<TKeyControl*>(Qt::FindDirectChildrenOnly))
    if (control->Key != nullptr && control->Key->KeyType == keyType)
      SetFontColor(control, on ? HighlightColor : control->Key->Font.Color);
}

void TKeyboard::ShiftOn() {
  // AltGr is switched off first, since both levels must not be engaged together. ToggleCaps also
  // comes through here with caps_ already set, which is why the Caps key is highlighted then
  // instead of the Shift key.
  if (altGr_) ToggleAltGr();
  if (shift_) {
    ReleaseShift();
    return;
  }
  ShowCaptions(klShift);
  Highlight(keykind::kShift, !caps_);
  if (caps_) Highlight(keykind::kCaps, true);
  shift_ = true;
  emit OnShiftStateChange(this, true);
}

void TKeyboard::ReleaseShift() {
  // Clears Caps along with Shift: caps_ is set only together with shift_, and KeyClick relies on
  // that to tell a single Shift from a lock.
  ShowCaptions(klNormal);
  Highlight(keykind::kShift, false);
  Highlight(keykind::kCaps, false);
  shift_ = false;
  caps_ = false;
  emit OnShiftStateChange(this, false);
}

void TKeyboard::ToggleCaps() {
  // A Caps click while Shift is engaged, alone or through Caps, returns to the normal level, so
  // the signal below reports false. Listeners get the Shift signal before the Caps signal.
  if (shift_) {
    ReleaseShift();
  } else {
    caps_ = true;
    ShiftOn();
  }
  emit OnCapsStateChange(this, caps_);
}

void TKeyboard::ToggleAltGr() {
  if (shift_) {
    // ReleaseShift clears caps_, so its state is kept to tell listeners that Caps ended too.
    const bool wasCaps = caps_;
    ReleaseShift();
    if (wasCaps) emit OnCapsStateChange(this, false);
  }
  ShowCaptions(altGr_ ? klNormal : klAltGr);
  Highlight(keykind::kAltGr, !altGr_);
  altGr_ = !altGr_;
  emit OnAltGrStateChange(this, altGr_);
}

void TKeyboard::KeyClick(TKeyControl* control) {
  if (control == nullptr || control->Key == nullptr) return;
  TKey& key = *control->Key;
  if (BeepOnKeyPressed) QApplication::beep();
  switch (key.KeyType) {
    case keykind::kCaps:
      ToggleCaps();
      return;
    case keykind::kShift:
      // With Caps on, a Shift click ends the lock through ToggleCaps, so that OnCapsStateChange is
      // emitted as well.
      if (caps_)
        ToggleCaps();
      else
        ShiftOn();
      return;
    case keykind::kAltGr:
      ToggleAltGr();
      return;
    default:
      break;
  }
  const TKeyLevel level = KeyLevel();
  std::string value = key.Value[level];
  // Only the text for OnKey is cased; SendKey reads the key's stored value again.
  if (CharCase == TEditCharCase::ecUpperCase) value = rtl::UpperCase(value);
  if (CharCase == TEditCharCase::ecLowerCase) value = rtl::LowerCase(value);
  // A handler of OnKey, or of the events sent, may delete the keyboard, so it is checked after
  // both before any member is touched.
  QPointer<TKeyboard> self(this);
  skipSend_ = false;
  emit OnKey(this, &key, level, value);
  if (self.isNull()) return;
  if (!skipSend_) SendKey(key);
  skipSend_ = false;
  if (self.isNull()) return;
  // Shift and AltGr hold for one key; Caps stays until it is clicked off.
  if (shift_ && !caps_) ReleaseShift();
  if (altGr_) ToggleAltGr();
}

void TKeyboard::SendKey(const TKey& key) {
  QWidget* target = linked_.data();
  if (target == nullptr) return;
  switch (key.KeyType) {
    case keykind::kChar: {
      const std::string value = key.Value[KeyLevel()];  // the key may go while sending
      for (char c : value) {
        const char32_t code = rtl::cp1252ToCodePoint(static_cast<unsigned char>(c));
        const QChar ch(static_cast<char16_t>(code));
        // Below 0x100 the Qt key code equals the upper-case Latin-1 character: "a" is sent as key
        // 65 with text "a". Others, such as the euro sign (U+20AC), have no such code here and are
        // carried by the text alone.
        const int qtKey = code < 0x100 ? static_cast<int>(ch.toUpper().unicode()) : Qt::Key_unknown;
        SendPressRelease(target, qtKey, QString(ch));
        // A character may have made the widget go away; the rest of the value is then dropped.
        if (linked_.isNull()) return;
      }
      return;
    }
    case keykind::kEnter:
      SendPressRelease(target, Qt::Key_Return, QStringLiteral("\r"));
      return;
    case keykind::kTab:
      SendPressRelease(target, Qt::Key_Tab, QStringLiteral("\t"));
      return;
    case keykind::kBackspace:
      SendPressRelease(target, Qt::Key_Backspace, QStringLiteral("\b"));
      return;
    default:
      // A kind without a virtual key sends nothing; the others go out as bare key events without
      // text.
      if (VirtualKeyOf(key.KeyType) != 0) SendPressRelease(target, QtKeyOf(key.KeyType), QString());
      return;
  }
}

}  // namespace kx
