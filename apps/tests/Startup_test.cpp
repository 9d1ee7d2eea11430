// The shared start-up: whatever the desktop's locale, the standard buttons of a message box carry Qt's own
// Japanese captions, as every text of the system is Japanese; and the ready line comes with the paint that
// shows the board's first page.
#include "apps/Startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/Cmdline.h"
#include "core/Procutil.h"
#include "core/tests/Containertest.h"
#include "platform/qt/Qttranslations.h"
#include "shell/Mainforrun.h"
#include "shell/Runcontrol.h"
#include "shell/tests/Programservices.h"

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

// What the program writes to its standard output while the object lives, readable without waiting.
class CapturedOutput {
 public:
  CapturedOutput() {
    std::fflush(stdout);
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    saved_ = ::dup(1);
    ::dup2(pipe_[1], 1);
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    if (saved_ >= 0) ::dup2(saved_, 1), ::close(saved_);
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  const std::string& Read() {
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) text_.append(buffer, size_t(n));
    return text_;
  }

 private:
  int pipe_[2] = {-1, -1};
  int saved_ = -1;
  std::string text_;
};

class FirstPaintTest : public testing::ProgramServicesTest {};

// The start-up shows the window before the board is composed into it; the ready line waits for the paint
// that shows the composed page. The run engine's ticks, which run the update pass, come only when the
// window has no more events, so a line printed too early finds the window still empty.
TEST_F(FirstPaintTest, ReadyComesWithThePaintThatShowsTheBoardsFirstPage) {
  testing::TempDir dir;
  const std::string board = dir / "lesson.bhn";
  testing::WriteAll(board, testing::ReadAll(QUILLORY_FIXTURES "/road/three_pages.bhn"));
  ::setenv("QUILLORY_ANNOUNCE_READY", "1", 1);
  CapturedOutput output;
  auto window = std::make_unique<TMainForRunF>();
  AnnounceFirstPaint(*window);
  window->ProgramFile = dir / "QuilloryPro";
  CurrentDocumentPath() = board;
  StartSettingsPath().clear();
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  ASSERT_NE(window->RootDocument, nullptr);
  bool ready = false;
  for (int round = 0; round < 100 && !ready; ++round) {
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    ready = output.Read().find("ready\n") != std::string::npos;
    if (!ready) RunTimerTick();
  }
  ::unsetenv("QUILLORY_ANNOUNCE_READY");
  ASSERT_TRUE(ready);
  // The board's colour at the centre of the window, where the first page has neither ink nor parts.
  const QImage shown = window->grab().toImage();
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFFu, 0x336699u);
}

// While an EndAtOnceOnSignal lives, the handler ends the process itself with code 0; otherwise it leaves
// the answer to the user-interface thread and returns.
TEST(TerminationSignalsDeathTest, EndTheProcessAtOnceOnlyWhileNothingWaitsToBeKept) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    EXPECT_EXIT(
        {
          const TerminationSignals signals([] {});
          const EndAtOnceOnSignal nothingToKeep("");
          std::raise(signal);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << signal;
    EXPECT_EXIT(
        {
          const TerminationSignals signals([] {});
          { const EndAtOnceOnSignal ended(""); }
          std::raise(signal);
          std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "")
        << signal;
  }
}

// The start-up opens the board while a signal ends the program at once, and stops doing so once the
// window shows the composed board.
TEST_F(FirstPaintTest, TheStartUpEndsAtOnceOnASignalWhileItOpensTheBoard) {
  testing::TempDir dir;
  const std::string board = dir / "lesson.bhn";
  testing::WriteAll(board, testing::ReadAll(QUILLORY_FIXTURES "/road/three_pages.bhn"));
  auto window = std::make_unique<TMainForRunF>();
  window->ProgramFile = dir / "QuilloryPro";
  CurrentDocumentPath() = board;
  StartSettingsPath().clear();
  // The open lets waiting events run: this one looks at the state while the start-up is under way.
  std::optional<bool> duringOpen;
  QTimer::singleShot(0, [&duringOpen] { duringOpen = EndsAtOnceOnSignal(); });
  window->StartTimer.start();
  for (int tick = 0; tick < 3; ++tick) window->StartTimerTimer();
  ASSERT_NE(window->RootDocument, nullptr);
  ASSERT_TRUE(duringOpen.has_value());
  EXPECT_TRUE(*duringOpen);
  // The board's run has begun, its first page is not shown yet.
  EXPECT_TRUE(EndsAtOnceOnSignal());
  for (int round = 0; round < 100 && EndsAtOnceOnSignal(); ++round) {
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    if (EndsAtOnceOnSignal()) RunTimerTick();
  }
  EXPECT_TRUE(window->ShowsComposedBoard());
  EXPECT_FALSE(EndsAtOnceOnSignal());
}

}  // namespace
}  // namespace quillory::startup_test
