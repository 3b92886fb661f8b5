// The keyboard panel with a linked edit: modifier logic and its events and
// highlights, what each key kind sends, CharCase, FindKey, arranging on
// resize, loading layouts (missing, damaged, empty) and colour mapping.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kxlib/ui/keyboard_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace {

using kx::TKey;
using kx::TKeyboard;
using kx::TKeyCollection;
using kx::TKeyControl;

// Sets only what the tests vary; all other fields, such as size, font and visibility, keep the
// defaults of TKey. Without a value the key has empty texts at each level.
TKey Key(std::uint8_t kind, const kx::TKeyLevelCaption& caption, const kx::TKeyLevelValue& value = {}) {
  TKey k;
  k.KeyType = kind;
  k.Caption = caption;
  k.Value = value;
  return k;
}

// Builds 20 keys in one row, 10 grid units apart, from 0 to 190. The a key has different texts for
// caption and value at the AltGr level, so a test can tell whether the shown or the sent text was
// used. The xy key sends two characters with one click.
TKeyCollection TestLayout() {
  namespace kk = kx::keykind;
  TKeyCollection keys;
  int left = 0;
  auto add = [&](TKey k) {
    k.Left = left;
    left += 10;
    keys.Add(std::move(k));
  };
  add(Key(kk::kChar, {"a", "A", "\xE6"}, {"a", "A", "@"}));
  add(Key(kk::kChar, {"b", "B", ""}, {"b", "B", ""}));
  add(Key(kk::kChar, {"xy", "XY", ""}, {"xy", "XY", ""}));
  const std::pair<std::uint8_t, const char*> special[] = {
      {kk::kShift, "Shift"}, {kk::kCaps, "Caps"},   {kk::kAltGr, "AltGr"},  {kk::kEsc, "Esc"},
      {kk::kEnter, "Enter"}, {kk::kTab, "Tab"},     {kk::kBackspace, "BS"}, {kk::kInsert, "Ins"},
      {kk::kDelete, "Del"},  {kk::kHome, "Home"},   {kk::kEnd, "End"},      {kk::kPageUp, "PgUp"},
      {kk::kPageDown, "PgDn"}, {kk::kLeft, "Left"}, {kk::kRight, "Right"},  {kk::kUp, "Up"},
      {kk::kDown, "Down"}};
  for (const auto& [kind, caption] : special) {
    // The caption is the same on all levels, so the key reads the same whatever modifier is on.
    // The value v is a trap: these keys must act by their kind, and a v in the edit would show
    // that the value was sent instead.
    TKey k = Key(kind, {caption, caption, caption}, {"v", "v", "v"});
    // A colour of its own, so that the red highlight, and the return from it, can be seen on the
    // modifier keys.
    k.Font.Color = 0x00FF0000;  // blue
    add(std::move(k));
  }
  return keys;
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kb.SetKeys(TestLayout());
    kb.SetLinkedControl(&edit);
    QObject::connect(&kb, &TKeyboard::OnShiftStateChange, [this](TKeyboard*, bool on) { events += on ? "S1 " : "S0 "; });
    QObject::connect(&kb, &TKeyboard::OnCapsStateChange, [this](TKeyboard*, bool on) { events += on ? "C1 " : "C0 "; });
    QObject::connect(&kb, &TKeyboard::OnAltGrStateChange, [this](TKeyboard*, bool on) { events += on ? "A1 " : "A0 "; });
  }

  // Looks the key up by its normal caption, which works in any state because FindKey compares the
  // stored captions and not the text on the button. A caption that is not found fails the test but
  // gives null, so the caller can go on.
  TKeyControl* ControlOf(const char* caption) {
    TKey* key = kb.FindKey(caption, kx::klNormal);
    EXPECT_NE(key, nullptr) << caption;
    return key != nullptr ? kb.Control(*key) : nullptr;
  }
  void Click(const char* caption) {
    if (TKeyControl* control = ControlOf(caption)) control->click();
  }
  bool Highlighted(const char* caption) {
    // The highlight is red button text; the background plays no part.
    return ControlOf(caption)->palette().color(QPalette::ButtonText) == QColor(255, 0, 0);
  }

  TKeyboard kb;
  QLineEdit edit;
  std::string events;
};

// Shift and AltGr last for one character key, Caps until it is ended. Caps also switches the shift
// state on, so its events are S1 C1, and ending it gives S0 C0. Turning on AltGr ends Caps first,
// and Shift ends AltGr, so the two levels are never on together.
TEST_F(KeyboardTest, ModifiersSetLevelCaptionsAndHighlights) {
  const struct {
    const char* name;
    std::vector<const char*> clicks;
    const char* text;
    bool shift, caps, altGr;
    const char* captionOfA;  // what the "a" key shows afterwards
    // With Caps on, the shift state is on as well, yet only the Caps key is highlighted.
    const char* highlighted;  // the modifier keys in the highlight colour
    // The changes in the order they are reported: S, C or A for the state, then 1 for on and 0 for
    // off. Shift twice gives S1 S0, and the a after it adds nothing.
    const char* events;
  } cases[] = {
      {"Shift holds for one key", {"Shift", "a", "b"}, "Ab", false, false, false, "a", "", "S1 S0 "},
      {"Shift engaged", {"Shift"}, "", true, false, false, "A", "Shift", "S1 "},
      {"Shift twice", {"Shift", "Shift", "a"}, "a", false, false, false, "a", "", "S1 S0 "},
      {"Caps holds", {"Caps", "a", "b"}, "AB", true, true, false, "A", "Caps", "S1 C1 "},
      {"Shift while Caps ends both", {"Caps", "a", "Shift", "b"}, "Ab", false, false, false, "a", "",
       "S1 C1 S0 C0 "},
      {"Caps twice", {"Caps", "Caps", "a"}, "a", false, false, false, "a", "", "S1 C1 S0 C0 "},
      {"AltGr engaged", {"AltGr"}, "", false, false, true, "\xE6", "AltGr", "A1 "},
      {"AltGr holds for one key", {"AltGr", "a", "a"}, "@a", false, false, false, "a", "", "A1 A0 "},
      {"AltGr ends Caps", {"Caps", "AltGr", "a"}, "@", false, false, false, "a", "",
       "S1 C1 S0 C0 A1 A0 "},
      {"Shift ends AltGr", {"AltGr", "Shift", "a"}, "A", false, false, false, "a", "", "A1 A0 S1 S0 "},
      {"two characters", {"xy", "Shift", "xy"}, "xyXY", false, false, false, "a", "", "S1 S0 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    edit.clear();
    // A new panel for each case: states live as long as the panel.
    TKeyboard panel;
    panel.SetKeys(TestLayout());
    panel.SetLinkedControl(&edit);
    std::string log;
    QObject::connect(&panel, &TKeyboard::OnShiftStateChange, [&](TKeyboard*, bool on) { log += on ? "S1 " : "S0 "; });
    QObject::connect(&panel, &TKeyboard::OnCapsStateChange, [&](TKeyboard*, bool on) { log += on ? "C1 " : "C0 "; });
    QObject::connect(&panel, &TKeyboard::OnAltGrStateChange, [&](TKeyboard*, bool on) { log += on ? "A1 " : "A0 "; });
    // Searches at the normal level each time, so a is found even while its button shows A.
    auto control = [&](const char* caption) { return panel.Control(*panel.FindKey(caption, kx::klNormal)); };
    for (const char* caption : c.clicks) control(caption)->click();
    EXPECT_EQ(kx::FromQ(edit.text()), c.text);
    EXPECT_EQ(panel.ShiftState(), c.shift);
    EXPECT_EQ(panel.CapsState(), c.caps);
    EXPECT_EQ(panel.AltGrState(), c.altGr);
    EXPECT_EQ(kx::FromQ(control("a")->text()), c.captionOfA);
    EXPECT_EQ(kx::FromQ(control("Shift")->text()), "Shift");
    EXPECT_EQ(log, c.events);
    for (const char* modifier : {"Shift", "Caps", "AltGr"}) {
      const QColor color = control(modifier)->palette().color(QPalette::ButtonText);
      const bool on = std::string(c.highlighted) == modifier;
      // Checks all three modifiers, as a highlight left over on a key that is no longer active
      // would be as wrong as a missing one.
      EXPECT_EQ(color, on ? QColor(255, 0, 0) : QColor(0, 0, 255)) << modifier;
    }
  }
}

// Caps after AltGr gives the shift level: it ends AltGr and has no level of its own.
TEST_F(KeyboardTest, KeyLevelFollowsTheStates) {
  EXPECT_EQ(kb.KeyLevel(), kx::klNormal);
  Click("AltGr");
  EXPECT_EQ(kb.KeyLevel(), kx::klAltGr);
  Click("Caps");
  EXPECT_EQ(kb.KeyLevel(), kx::klShift);
}

// The linked edit gets the value of the key level unchanged, while OnKey gets it converted. With
// ecUpperCase a click on a reports A and types a. The level in the event is the one that was
// active for the click, even though Shift is released by it.
TEST_F(KeyboardTest, CharCaseChangesOnlyTheTextGivenToOnKey) {
  const struct {
    kx::TEditCharCase charCase;
    std::vector<const char*> clicks;
    const char* onKey;
    const char* typed;
  } cases[] = {
      {kx::TEditCharCase::ecUpperCase, {"a"}, "A", "a"},
      {kx::TEditCharCase::ecLowerCase, {"Shift", "a"}, "a", "A"},
      {kx::TEditCharCase::ecNormal, {"Shift", "a"}, "A", "A"},
  };
  for (const auto& c : cases) {
    TKeyboard panel;
    panel.SetKeys(TestLayout());
    panel.SetLinkedControl(&edit);
    panel.CharCase = c.charCase;
    edit.clear();
    std::string seen;
    // No case expects this level, so a handler that never ran would be noticed.
    kx::TKeyLevel level = kx::klAltGr;
    QObject::connect(&panel, &TKeyboard::OnKey,
                     [&](TKeyboard* sender, TKey* key, kx::TKeyLevel l, const std::string& value) {
                       EXPECT_EQ(sender, &panel);
                       EXPECT_EQ(key->Caption[kx::klNormal], "a");
                       seen = value;
                       level = l;
                     });
    for (const char* caption : c.clicks) panel.Control(*panel.FindKey(caption, kx::klNormal))->click();
    EXPECT_EQ(seen, c.onKey);
    // A single click means that no modifier came first, hence the normal level; the cases with two
    // clicks begin with Shift.
    EXPECT_EQ(level, c.clicks.size() == 1 ? kx::klNormal : kx::klShift);
    EXPECT_EQ(kx::FromQ(edit.text()), c.typed);
  }
}

// The steps build on each other. From abcd, Home and Del leave bcd, then Right, End and Left put
// the cursor at 2, BS removes the c before it, and a goes in at position 1 to give bad with the
// cursor at 2.
TEST_F(KeyboardTest, EditingKeysMoveAndDeleteInTheEdit) {
  edit.setText("abcd");
  const struct {
    const char* key;
    const char* text;
    int cursor;
  } steps[] = {
      {"Home", "abcd", 0}, {"Del", "bcd", 0}, {"Right", "bcd", 1}, {"End", "bcd", 3},
      {"Left", "bcd", 2},  {"BS", "bd", 1},   {"a", "bad", 2},
  };
  for (const auto& s : steps) {
    Click(s.key);
    EXPECT_EQ(kx::FromQ(edit.text()), s.text) << s.key;
    EXPECT_EQ(edit.cursorPosition(), s.cursor) << s.key;
  }
}

// Records every key event it gets as "press|release key text".
class Recorder : public QWidget {
 public:
  std::vector<std::string> seen;

 protected:
  // Overrides event() and not the key handlers, because QWidget::event would use Tab to move the
  // focus before a handler saw it. Returning true also keeps the events from going on to a parent.
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
      const auto* k = static_cast<QKeyEvent*>(e);
      seen.push_back((e->type() == QEvent::KeyPress ? "press " : "release ") + std::to_string(k->key()) +
                     " " + kx::FromQ(k->text()));
      return true;
    }
    return QWidget::event(e);
  }
};

// Each click must give exactly one press and one release with the same key and text. Enter, Tab
// and Backspace have a control character as text, and the other editing keys have none.
TEST_F(KeyboardTest, EachKindSendsItsKeyEventsPressedAndReleased) {
  Recorder target;
  kb.SetLinkedControl(&target);
  const struct {
    const char* caption;
    int key;
    const char* text;
  } cases[] = {
      {"Enter", Qt::Key_Return, "\r"},  {"Tab", Qt::Key_Tab, "\t"},     {"BS", Qt::Key_Backspace, "\b"},
      {"Esc", Qt::Key_Escape, ""},      {"Ins", Qt::Key_Insert, ""},    {"Del", Qt::Key_Delete, ""},
      {"Home", Qt::Key_Home, ""},       {"End", Qt::Key_End, ""},       {"PgUp", Qt::Key_PageUp, ""},
      {"PgDn", Qt::Key_PageDown, ""},   {"Left", Qt::Key_Left, ""},     {"Right", Qt::Key_Right, ""},
      {"Up", Qt::Key_Up, ""},           {"Down", Qt::Key_Down, ""},     {"a", Qt::Key_A, "a"},
  };
  for (const auto& c : cases) {
    target.seen.clear();
    Click(c.caption);
    const std::string tail = std::to_string(c.key) + " " + c.text;
    EXPECT_EQ(target.seen, (std::vector<std::string>{"press " + tail, "release " + tail})) << c.caption;
  }
  target.seen.clear();
  // Each modifier is clicked twice, on and off again, so both directions are shown to send nothing
  // to the target.
  for (const char* modifier : {"Shift", "Shift", "Caps", "Caps", "AltGr", "AltGr"}) Click(modifier);
  EXPECT_TRUE(target.seen.empty());
}

// Linking the panel to itself also drops the earlier link to the edit, so the click types nothing
// anywhere. OnKey is still emitted, which lets a program use the panel without a linked control.
TEST_F(KeyboardTest, NothingIsSentWithoutALinkedControl) {
  kb.SetLinkedControl(&kb);  // the panel itself counts as none
  EXPECT_EQ(kb.LinkedControl(), nullptr);
  int keys = 0;
  QObject::connect(&kb, &TKeyboard::OnKey, [&keys] { ++keys; });
  Click("a");
  EXPECT_EQ(keys, 1);
  EXPECT_TRUE(edit.text().isEmpty());
}

// OnKey comes before the sending, so a handler can still stop it. The request holds for one click:
// b is typed although SkipSend was not taken back.
TEST_F(KeyboardTest, SkipSendFromOnKeySuppressesThatClickOnly) {
  bool skip = true;
  QObject::connect(&kb, &TKeyboard::OnKey, [&] {
    if (skip) kb.SkipSend();
  });
  Click("a");
  skip = false;
  Click("b");
  EXPECT_EQ(kx::FromQ(edit.text()), "b");
}

// The two keys share captions across levels, so a lookup that ignored the level or the case would
// return the wrong one. For a, the normal level gives the second key and the shift level the
// first.
TEST(KeyboardFind, MatchesTheCaptionExactlyAtTheLevel) {
  TKeyboard kb;
  TKeyCollection keys;
  keys.Add(Key(0, {"A", "a", "x"}));
  keys.Add(Key(0, {"a", "b", "x"}));
  kb.SetKeys(std::move(keys));
  EXPECT_EQ(kb.FindKey("A", kx::klNormal), &kb.Keys().Items(0));
  EXPECT_EQ(kb.FindKey("a", kx::klNormal), &kb.Keys().Items(1));
  EXPECT_EQ(kb.FindKey("a", kx::klShift), &kb.Keys().Items(0));
  // Both keys have x at this level, and the first in the list is returned.
  EXPECT_EQ(kb.FindKey("x", kx::klAltGr), &kb.Keys().Items(0));
  EXPECT_EQ(kb.FindKey("B", kx::klShift), nullptr);

  // With A at both levels there is no other entry that a search for a could hit, so null here can
  // only come from comparing the case.
  TKeyboard upper;
  TKeyCollection one;
  one.Add(Key(0, {"A", "A", ""}));
  upper.SetKeys(std::move(one));
  EXPECT_EQ(upper.FindKey("a", kx::klNormal), nullptr);
}

// Before arranging, a button stands at its key's grid position times 4. Arranging moves the layout
// so that its smallest left and top become 0, and then stretches it to the panel.
TEST(KeyboardPanel, ButtonsFollowTheKeysAndTheirSize) {
  TKeyboard kb;
  EXPECT_EQ(kb.size(), QSize(400, 80));
  TKeyCollection keys;
  TKey first = Key(0, {"1", "", ""});
  first.Left = 5;
  first.Top = 3;
  first.Enabled = false;
  TKey second = Key(0, {"&", "", ""});
  second.Left = 15;
  second.Top = 13;
  second.Visible = false;
  keys.Add(first);
  keys.Add(second);
  kb.SetKeys(std::move(keys));
  TKeyControl* a = kb.Control(kb.Keys().Items(0));
  TKeyControl* b = kb.Control(kb.Keys().Items(1));
  ASSERT_TRUE(a && b);
  // Bound, not yet arranged: grid × 4.
  EXPECT_EQ(a->geometry(), QRect(20, 12, 32, 32));
  EXPECT_FALSE(a->isEnabled());
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(b->text(), "&&");  // shown as "&", not as a mnemonic
  // A click must not take the focus away from the edit that is being typed in.
  EXPECT_EQ(a->focusPolicy(), Qt::NoFocus);

  // Shown first, because Qt holds back the resize event of a hidden widget until it is shown, and
  // the arranging depends on that event.
  kb.show();
  kb.resize(88, 80);
  EXPECT_EQ(a->geometry(), QRect(0, 0, 32, 32));
  // The second key lies 10 units right of and below the first, hence 40 pixels. It is arranged and
  // counted in the size of the layout even though it is hidden.
  EXPECT_EQ(b->geometry(), QRect(40, 40, 32, 32));
  // The keys span 18 units, or 72 pixels, each way, and 16 pixels of the width and 8 of the height
  // stay free. 160 - 16 and 152 - 8 are both 144, twice 72, so positions and sizes double.
  kb.resize(2 * 88 - 16, 2 * 80 - 8);
  EXPECT_EQ(a->geometry(), QRect(0, 0, 64, 64));
  EXPECT_EQ(b->geometry(), QRect(80, 80, 64, 64));
}

class KeyboardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kxkb.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the writable buffer of the string,
    // and dir may be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed clean-up cannot hide the result
    // of the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Write(const char* name, const std::string& bytes) {
    const std::filesystem::path file = dir / name;
    // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of
    // the statement, so the file is complete before its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
  // Counts the actual child widgets and not the keys, so buttons left over from an earlier layout
  // would show up.
  int Buttons() { return static_cast<int>(kb.findChildren<TKeyControl*>().size()); }

  std::filesystem::path dir;
  TKeyboard kb;
};

// A missing file is noticed before anything is changed, so keys and buttons stay. A file that
// breaks off later has already replaced the keys: what was read whole remains, but no buttons are
// made for it.
TEST_F(KeyboardFiles, LoadLayoutReplacesKeysOrFailsAsTheFileSays) {
  kb.SetKeys(TestLayout());
  const int count = kb.Keys().Count();
  const std::string missing = (dir / "none.kbl").string();
  try {
    kb.LoadLayout(missing);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "File " + missing + " not found!");
  }
  EXPECT_EQ(kb.Keys().Count(), count);
  EXPECT_EQ(Buttons(), count);

  // The length is given because the second byte is zero and would end the literal.
  kb.LoadLayout(Write("empty.kbl", std::string("\x01\x00", 2)));
  EXPECT_EQ(kb.Keys().Count(), 0);
  EXPECT_EQ(Buttons(), 0);
  kb.show();
  kb.resize(300, 100);  // arranging nothing
  EXPECT_EQ(Buttons(), 0);

  kb.LoadLayout(std::string(KX_LAYOUT_DIR) + "/numpad.kbl");
  EXPECT_EQ(Buttons(), kb.Keys().Count());
  ASSERT_NE(kb.FindKey("7", kx::klNormal), nullptr);

  // A damaged file: one whole key stays, no buttons.
  TKeyCollection one;
  one.Add(Key(0, {"q", "Q", ""}, {"q", "Q", ""}));
  const std::string bytes = one.WriteItems();
  // The last byte is cut off and ten bytes from just after the start are added. The reader thus
  // finds one whole key and the beginning of a second one, and runs out of data inside it.
  const std::string damaged = bytes.substr(0, bytes.size() - 1) + bytes.substr(1, 10);
  EXPECT_THROW(kb.LoadLayout(Write("damaged.kbl", damaged)), rtl::EReadError);
  EXPECT_EQ(kb.Keys().Count(), 1);
  EXPECT_EQ(Buttons(), 0);
}

// Both keys have the same left position and no width, so the layout spans nothing sideways and
// there is no width to divide by. The horizontal scale must then stay at 1 whatever the panel's
// width.
TEST_F(KeyboardFiles, ZeroWidthLayoutStaysUnscaled) {
  TKeyCollection keys;
  for (int top : {0, 10}) {
    TKey k = Key(0, {"x", "", ""});
    k.Left = 2;
    k.Top = top;
    k.Width = 0;
    keys.Add(k);
  }
  kb.SetKeys(std::move(keys));
  kb.show();
  kb.resize(621, (18 + 2) * 4);
  // The height of 80 leaves 72 pixels for the 18 units, so the vertical factor is 1 as well: 10
  // units down are 40 pixels. The common left position of 2 is taken off, giving 0.
  EXPECT_EQ(kb.Control(kb.Keys().Items(1))->geometry(), QRect(0, 40, 0, 32));
}

// Stored colours have red in the lowest byte and blue in the third, the reverse of the usual RGB
// notation, so 0x00336699 gives red 99, green 66 and blue 33. Values with FF in the top byte name
// a system colour and are taken from the palette.
TEST(KeyboardColors, StoredColoursMapToQtColours) {
  QPalette palette;
  // Colours that no default palette is likely to hold, and different for each role, so a lookup of
  // the wrong role fails.
  palette.setColor(QPalette::WindowText, QColor(1, 2, 3));
  palette.setColor(QPalette::Button, QColor(4, 5, 6));
  const struct {
    std::int32_t stored;
    QColor expected;
  } cases[] = {
      {0x000000FF, QColor(255, 0, 0)},
      {0x00FF0000, QColor(0, 0, 255)},
      {0x00336699, QColor(0x99, 0x66, 0x33)},
      {kx::clWindowText, QColor(1, 2, 3)},
      {static_cast<std::int32_t>(0xFF00000F), QColor(4, 5, 6)},  // button face
  };
  for (const auto& c : cases) EXPECT_EQ(kx::ColorToQColor(c.stored, palette), c.expected) << c.stored;
}

}  // namespace
