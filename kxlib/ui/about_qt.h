// KXLIB_ABOUT_Velmoran: the modal about box with the product name and the
// build text; a click on either text closes it (its title bar has no
// buttons).
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>

namespace kx {

// A label that reports clicks; with hover tracking it shows the highlight
// colour while the mouse is over it.
class THoverLabel : public QLabel {
  Q_OBJECT

 public:
  THoverLabel(QWidget* parent, bool tracksHover);

 signals:
  void clicked();

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetTextColour(QPalette::ColorRole systemRole);
  bool tracksHover_;
};

class TAboutVelmoranForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutVelmoranForm(QWidget* parent = nullptr);

  THoverLabel* Produktlabel;
  THoverLabel* VersionLabel;
  QFrame* Bevel1;
};

// Shows the box with Produktname and Buildinfo and frees it when closed.
void ShowKXAbout();

}  // namespace kx
