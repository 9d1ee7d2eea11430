// Qt's own texts (the standard buttons of message boxes, the captions of its dialogs) in the system's
// language, from the translations Qt installs with it.
#pragma once

#include <QLocale>

class QTranslator;

namespace quillory::platform {

// Loads Qt's translation for `locale` (by default Japanese, the language every text of the system is
// written in, whatever the desktop's locale) and installs it in the application, which owns it; needs the
// Qt application.
// Returns the installed translator (the one installed before, when called again), or nullptr when Qt
// has no translation for that language: Qt's texts then stay in English.
QTranslator* InstallQtTranslations(const QLocale& locale = QLocale(QLocale::Japanese, QLocale::Japan));

}  // namespace quillory::platform
