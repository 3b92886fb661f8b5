// The shared form with one more label on top (objectName
// "KeinePasswoerter"); the form's fixed height grows by the label's.
#include "app/qt/first_start_qt.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kxlib/start/rights.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

void PasswoerterErstmalsSetzen(QWidget* parent) {
  if (!kx::KeinePasswoerterGesetzt()) return;
  kx::TFoPasswortaendern form(parent);
  auto* line = new QLabel(kx::ToQ(kKeinePasswoerterText), &form);
  line->setObjectName(QStringLiteral("KeinePasswoerter"));
  line->setWordWrap(true);
  if (auto* column = qobject_cast<QVBoxLayout*>(form.layout())) column->insertWidget(0, line);
  form.setFixedSize(form.width(), form.height() + line->sizeHint().height() + 6);
  form.exec();
}

}  // namespace station
