// Panels are QLabels added as permanent widgets in order.
#include "kxlib/editor/editor_status_bar_qt.h"

namespace kx {

// Creates a row of fixed-width labels, which SetPanel and Panel then reach by index from 0 to 5;
// another index is ignored or gives an empty text.
EditorStatusBar::EditorStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("StatusBar1"));
  setSizeGripEnabled(false);
  constexpr std::array<int, kPanels> widths{50, 200, 120, 50, 50, 50};
  for (int k = 0; k < kPanels; ++k) {
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("Panel%1").arg(k));
    label->setFixedWidth(widths[static_cast<std::size_t>(k)]);
    // The bar becomes the label's parent and owner; panels_ only keeps pointers for access by
    // index.
    addWidget(label);
    panels_[static_cast<std::size_t>(k)] = label;
  }
}

void EditorStatusBar::SetPanel(int k, const QString& text) {
  if (k >= 0 && k < kPanels) panels_[static_cast<std::size_t>(k)]->setText(text);
}

QString EditorStatusBar::Panel(int k) const {
  return k >= 0 && k < kPanels ? panels_[static_cast<std::size_t>(k)]->text() : QString();
}

}  // namespace kx
