// Qt's own German texts (standard dialogs, message-box buttons): the
// translation catalogue qtbase_de from Qt's translations folder. A station
// without the catalogue runs on with Qt's English texts.
#pragma once

#include <QTranslator>
#include <memory>

namespace station {

// Loads qtbase_de from QLibraryInfo's TranslationsPath and installs it in
// the application; nullptr when the catalogue is missing or unreadable
// (nothing installed). The application uses it while it lives.
std::unique_ptr<QTranslator> InstallQtGermanTranslation();

// The note the log gets once when InstallQtGermanTranslation found nothing.
inline constexpr const char* kQtTranslationMissing = "Qt-\xDC" "bersetzung qtbase_de nicht gefunden";

}  // namespace station
