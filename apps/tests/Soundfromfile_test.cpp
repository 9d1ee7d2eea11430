// The full program makes a sound part from a file as a user does: "新規・追加" with its "ｻｳﾝﾄﾞ" button,
// the recording dialog's "ﾌｧｲﾙから読込み", a WAV file chosen in the file dialog and OK in the sound
// editor, each window answered once it is the modal one in front.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Krnewform.h"
#include "media/Recsoundf.h"
#include "media/Soundeditf.h"
#include "shell/tests/Programservices.h"

namespace quillory::soundfromfile_test {
namespace {

class SoundFromFileTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<320, 240>> {};

// A second of 11025 Hz 8-bit mono sound as a WAV file at `path`.
void WriteSecondOfSound(const std::string& path) {
  constexpr uint32_t kRate = 11025;
  std::vector<uint8_t> bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  auto tag = [&bytes](const char* four) { bytes.insert(bytes.end(), four, four + 4); };
  tag("RIFF");
  put(36 + kRate, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);      // PCM
  put(1, 2);      // mono
  put(kRate, 4);  // frames per second
  put(kRate, 4);  // bytes per second
  put(1, 2);      // bytes per frame
  put(8, 2);      // bits per sample
  tag("data");
  put(kRate, 4);
  for (uint32_t i = 0; i < kRate; ++i) bytes.push_back(static_cast<uint8_t>(128 + (i % 64) - 32));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Runs the events, as the loop that is running would, until `done` holds; false when it does not within
// a generous bound. Unlike QTest's waits it frees nothing deleteLater left for the loops further out.
template <typename Done>
bool ProcessEventsUntil(Done done) {
  const QDeadlineTimer bound(30000);
  while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// Clicks `button` once the loop that is running comes back to its events: a window's loop nested in the
// click then runs outside the timer that found the window, which can find the next one meanwhile.
void ClickSoon(QAbstractButton* button) { QTimer::singleShot(0, button, &QAbstractButton::click); }

TEST_F(SoundFromFileTest, AWavFileLoadedFromTheRecordingDialogOfANewSoundPartBecomesItsSound) {
  const std::string path = *dir / "second.wav";
  WriteSecondOfSound(path);
  const QString wav = QString::fromStdString(path);
  TSoundEditF* editor = nullptr;
  bool loading = false;
  bool chosen = false;
  int64_t framesAfterLoading = 0;
  int64_t framesPerSecond = 0;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    QWidget* front = QApplication::activeModalWidget();
    if (auto* shown = dynamic_cast<TSoundEditF*>(front)) editor = shown;
    if (auto* box = qobject_cast<QMessageBox*>(front)) {
      // Without a microphone the recording dialog says so first.
      ClickSoon(box->buttons().front());
    } else if (auto* recording = dynamic_cast<TRecSoundF*>(front); recording && !loading) {
      loading = true;
      ClickSoon(recording->findChild<QPushButton*>("LoadFromFileBtn"));
    } else if (auto* files = qobject_cast<QFileDialog*>(front); files && !chosen) {
      chosen = true;
      QTimer::singleShot(0, files, [files, wav, &editor] {
        files->findChild<QLineEdit*>("fileNameEdit")->setText(wav);  // typed as the file's name
        static_cast<QDialog*>(files)->accept();                      // as its Open button does
        // The window manager hands the focus back to the editor under the closed dialogs.
        editor->activateWindow();
        EXPECT_TRUE(ProcessEventsUntil([&editor] { return editor->isActiveWindow(); }));
      });
    } else if (front != nullptr && front == editor && chosen && framesAfterLoading == 0 &&
               editor->Model().Frames() > 0) {
      framesAfterLoading = editor->Model().Frames();
      framesPerSecond = editor->Model().Format().nSamplesPerSec;
      ClickSoon(editor->findChild<QPushButton*>("OkBtn"));
    }
  });
  user.start(10);
  {
    TKRNewF adding(window);
    adding.show();
    adding.findChild<QPushButton*>("AddSoundObjBtn")->click();
  }
  user.stop();

  EXPECT_TRUE(chosen);
  EXPECT_GT(framesPerSecond, 0);
  EXPECT_NEAR(framesAfterLoading, framesPerSecond, 2) << "the second of sound in the part's format";
  EXPECT_NE(board->document->FindChild("Sound"), nullptr) << "OK keeps the new part";
}

}  // namespace
}  // namespace quillory::soundfromfile_test
