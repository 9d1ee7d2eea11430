/*
 * Loads Qt's base translation once, with a named child of the application object as the record of
 * it.
 */
#include "platform/qt/Qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace quillory::platform {

namespace {

// Marks our translator among the application's children, so that it is installed once.
constexpr char kTranslatorName[] = "QtTranslations";

}  // namespace

QTranslator* InstallQtTranslations(const QLocale& locale) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return nullptr;
  // A translator found here is returned whatever `locale` asks for: the first successful load
  // decides the language.
  if (auto* installed = app->findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly))
    return installed;
  auto translator = std::make_unique<QTranslator>();
  // On failure the translator is freed and nothing is recorded, so a later call tries again.
  if (!translator->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  translator->setObjectName(kTranslatorName);
  translator->setParent(app);
  QCoreApplication::installTranslator(translator.get());
  // The application, its parent by now, deletes it.
  return translator.release();
}

}  // namespace quillory::platform
