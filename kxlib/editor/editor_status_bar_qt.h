// EditorStatusBar: the editor's status bar of six fixed-width text panels
// (50, 200, 120, 50, 50, 50 pixels): caret, insert mode, time and date,
// Num, Caps and Scroll Lock.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <array>

namespace kx {

class EditorStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit EditorStatusBar(QWidget* parent);

  // Number of panels.
  static constexpr int kPanels = 6;
  // Sets the text of panel k (0-based).
  void SetPanel(int k, const QString& text);
  // The text of panel k.
  QString Panel(int k) const;

 private:
  std::array<QLabel*, kPanels> panels_{};
};

}  // namespace kx
