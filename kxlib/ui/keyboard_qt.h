// Keyboard (Qt side): TKeyboard, a panel of freely placed key buttons that
// types into a linked widget by sending it key events, and TKeyControl, the
// button of one key. The keys themselves are plain data (keyboard.h); the
// panel owns them and one button per key.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>
#include <QPointer>
#include <QToolButton>
#include <string>
#include <string_view>

#include "kxlib/keyboard/keyboard.h"

namespace kx {

// How the text handed to OnKey is cased.
enum class TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

// A stored colour (0x00BBGGRR, or a system colour with high byte 0xFF) as a
// Qt colour; system colours come from the palette.
QColor ColorToQColor(std::int32_t color, const QPalette& palette);

// The button of one key; its click goes to the keyboard.
class TKeyControl : public QToolButton {
  Q_OBJECT

 public:
  explicit TKeyControl(QWidget* parent);
  TKey* Key = nullptr;  // the key shown; owned by the keyboard's Keys
};

class TKeyboard : public QFrame {
  Q_OBJECT

 public:
  explicit TKeyboard(QWidget* parent = nullptr);
  ~TKeyboard() override;

  TEditCharCase CharCase = TEditCharCase::ecNormal;  // applied to OnKey's text
  bool BeepOnKeyPressed = false;                     // a beep on every key click

  // Where the keys go; the keyboard itself is stored as none.
  QWidget* LinkedControl() const { return linked_.data(); }
  void SetLinkedControl(QWidget* control);
  // Font colour of an engaged Shift, Caps or AltGr key (red at start).
  std::int32_t HighlightColor = clRed;

  bool ShiftState() const { return shift_; }
  bool CapsState() const { return caps_; }
  bool AltGrState() const { return altGr_; }
  // Shift when Shift or Caps is on, else AltGr when AltGr is on, else normal.
  TKeyLevel KeyLevel() const;

  TKeyCollection& Keys() { return keys_; }
  // Replaces the keys and rebuilds the buttons.
  void SetKeys(TKeyCollection keys);

  // After the panel's keys were set up: buttons created and arranged.
  void Loaded();
  // Scales the buttons to the panel (also after every resize).
  void ArrangeKeys();
  // Replaces the keys by a layout file's; "File %s not found!" when it does
  // not exist (keys and buttons then stay). A damaged file leaves the keys
  // read so far and no buttons.
  void LoadLayout(const std::string& fileName);
  // The first key whose caption at level is exactly text; nullptr if none.
  TKey* FindKey(std::string_view text, TKeyLevel level);
  // The button of a key; nullptr while it has none.
  TKeyControl* Control(const TKey& key) const;

  // The click of a key's button: modifiers, OnKey, SendKey.
  void KeyClick(TKeyControl* control);
  // Sends the key's events to the linked widget.
  void SendKey(const TKey& key);
  void CreateKeyControls();
  void RemoveKeyControls();
  // Binds key and button: place and size × 4, states, font, normal caption.
  void AssignControl(TKey& key, TKeyControl* control);
  // Called from an OnKey handler: this click sends nothing.
  void SkipSend() { skipSend_ = true; }

 signals:
  // A non-modifier key was clicked; value is what it sends, cased by CharCase.
  void OnKey(kx::TKeyboard* sender, kx::TKey* key, kx::TKeyLevel level, const std::string& value);
  void OnShiftStateChange(kx::TKeyboard* sender, bool shiftOn);
  void OnCapsStateChange(kx::TKeyboard* sender, bool capsOn);
  void OnAltGrStateChange(kx::TKeyboard* sender, bool altGrOn);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShiftOn();
  void ReleaseShift();
  void ToggleCaps();
  void ToggleAltGr();
  // Character keys show their caption of level.
  void ShowCaptions(TKeyLevel level);
  // Keys of a kind in the highlight colour or their own.
  void Highlight(std::uint8_t keyType, bool on);
  void SetCaption(TKeyControl* control, const std::string& caption);
  void SetFontColor(TKeyControl* control, std::int32_t color);

  TKeyCollection keys_;
  QPointer<QWidget> linked_;
  bool shift_ = false;
  bool caps_ = false;
  bool altGr_ = false;
  bool skipSend_ = false;
};

}  // namespace kx
