// QTranslator::load with the locale form of the name ("qtbase" + "_de"),
// so a catalogue for a regional variant ("qtbase_de_AT") is not picked up.
#include "app/qt/qt_translations_qt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace station {

std::unique_ptr<QTranslator> InstallQtGermanTranslation() {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;
  }
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

}  // namespace station
