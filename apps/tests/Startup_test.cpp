// The shared start-up: whatever the desktop's locale, the standard buttons of a message box carry Qt's own
// Japanese captions, as every text of the system is Japanese.
#include "apps/Startup.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <memory>

#include "platform/qt/Qttranslations.h"

namespace quillory::startup_test {
namespace {

TEST(Startup, MessageBoxButtonsSpeakTheSystemsLanguageWhateverTheLocale) {
  const QString japanese = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ja.qm";
  if (!QFile::exists(japanese))
    GTEST_SKIP() << "Qt's Japanese translation " << japanese.toStdString()
                 << " is not installed (Debian package qt6-translations-l10n)";
  const QLocale started;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  std::unique_ptr<InstalledServices> services = InstallServices();
  QString yes, no, cancel;
  {
    QMessageBox box(QMessageBox::Question, QString(), QString(),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    yes = box.button(QMessageBox::Yes)->text();
    no = box.button(QMessageBox::No)->text();
    cancel = box.button(QMessageBox::Cancel)->text();
  }
  // The rest of this program expects Qt's English texts and the locale it started with.
  services.reset();
  delete platform::InstallQtTranslations();
  QLocale::setDefault(started);
  EXPECT_EQ(yes.toStdString(), "はい(&Y)");
  EXPECT_EQ(no.toStdString(), "いいえ(&N)");
  EXPECT_EQ(cancel.toStdString(), "キャンセル");
}

}  // namespace
}  // namespace quillory::startup_test
