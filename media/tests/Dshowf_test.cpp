/*
 * Drives the import dialog against real media files and checks its texts, its linked bars, how it
 * closes and its layout. Each test goes through a shared helper that starts an import, builds the
 * dialog in the import's callback and queues the test's actions for the dialog's modal loop. The
 * dialog's result and the import's cancelled flag are kept in the fixture, so they can be checked
 * once the import has returned.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "media/Dshowf.h"
#include "media/Mediaimport.h"
#include "media/tests/Mediafiles.h"
#include "tests/Formlayout.h"

namespace quillory::dshowf_test {
namespace {

class DShowFTest : public testing::MediaTest {
 protected:
  // Imports `name` through the real dialog: `look` sees it before it runs, `act` runs in its modal loop.
  std::unique_ptr<TObj> Run(const std::string& name, const std::function<void(TDShowF&)>& look,
                            const std::function<void(TDShowF&)>& act) {
    MediaImport import([&](MediaImport& i) {
      TDShowF form(i);
      look(form);
      // Queued before exec() because exec() blocks: the action can only run from inside that loop.
      // It has to close the dialog, or the test hangs.
      QTimer::singleShot(0, &form, [&] { act(form); });
      result = form.exec();
    });
    std::unique_ptr<TObj> part = import.Import(File(name), false);
    // The import is local to this call, so its flag is copied out here. A later Run overwrites
    // both stored values.
    cancelled = import.cancelled;
    return part;
  }
  // Neither Accepted (1) nor Rejected (0), so a check of the result fails if the dialog never ran.
  int result = -1;
  bool cancelled = false;
};

TEST_F(DShowFTest, TheDialogShowsItsTextsAndTheFileSettings) {
  Run(
      "clip.mkv",
      [](TDShowF& f) {
        EXPECT_EQ(f.windowTitle(), "ﾌｧｲﾙ読込");
        EXPECT_EQ(f.objectName(), "DShowF");
        EXPECT_EQ(f.OkBtn->text(), "読込開始");
        EXPECT_EQ(f.CancelBtn->text(), "閉じる");
        EXPECT_EQ(f.TestPlayBtn->text(), "ﾃｽﾄ再生開始");
        EXPECT_EQ(f.PlaySoundCBox->text(), "ｻｳﾝﾄﾞ再生");
        EXPECT_TRUE(f.PlaySoundCBox->isChecked());
        EXPECT_EQ(f.TimeLabel->text(), "00:00.00 ");
        EXPECT_EQ(f.StartEdit->text(), "00:00.00");
        // The stop starts at the end of the file, and the clip lasts two seconds.
        EXPECT_EQ(f.StopEdit->text(), "00:02.00");
        EXPECT_EQ(f.FpsScrollBar->value(), 5);
        EXPECT_EQ(f.FpsEdit->text(), " 5.00");
        EXPECT_TRUE(f.FpsScrollBar->isEnabled());
        EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
        // The preview is the first frame.
        EXPECT_FALSE(f.Panel1->pixmap().isNull());
        EXPECT_EQ(f.findChild<QLabel*>("Label1")->text(), "ファイルを動画やサウンドとして読み込みます。");
        EXPECT_EQ(f.findChild<QLabel*>("Label2")->text(), "環境や種類によって読み込めない場合があります。");
      },
      [](TDShowF& f) { f.reject(); });
}

TEST_F(DShowFTest, TheStartAndStopBarsPullEachOtherAlong) {
  Run(
      "clip.mkv", [](TDShowF&) {},
      [](TDShowF& f) {
        f.StopScrollBar->setValue(30);
        // The bars count hundredths of the length: 60 of 100 on a two-second clip is 1.20 s. A
        // start moved past the stop takes the stop with it, and below a stop moved before the
        // start takes the start back.
        f.StartScrollBar->setValue(60);
        EXPECT_EQ(f.StopScrollBar->value(), 60);
        EXPECT_EQ(f.StopEdit->text(), "00:01.20");
        f.StopScrollBar->setValue(25);
        EXPECT_EQ(f.StartScrollBar->value(), 25);
        EXPECT_EQ(f.StartEdit->text(), "00:00.50");
        f.FpsScrollBar->setValue(12);
        EXPECT_EQ(f.FpsEdit->text(), "12.00");
        f.reject();
      });
}

TEST_F(DShowFTest, LoadingByTheButtonClosesWithThePart) {
  std::unique_ptr<TObj> part = Run(
      "clip.mkv", [](TDShowF&) {}, [](TDShowF& f) { QTest::mouseClick(f.OkBtn, Qt::LeftButton); });
  EXPECT_EQ(result, QDialog::Accepted);
  ASSERT_NE(part, nullptr);
  // Two seconds at five pages a second give ten pages, and a clip with sound has one more in
  // front, page 0. The sound is the single child.
  EXPECT_EQ(part->PageCount(), 11);
  EXPECT_EQ(part->children.size(), 1u);
  EXPECT_FALSE(cancelled);
}

TEST_F(DShowFTest, EscapeCancelsWithoutAPart) {
  std::unique_ptr<TObj> part = Run(
      "clip.mkv", [](TDShowF&) {}, [](TDShowF& f) { QTest::keyClick(&f, Qt::Key_Escape); });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_EQ(part, nullptr);
  // A file that can't be read also gives no part, but leaves this flag false.
  EXPECT_TRUE(cancelled);
}

// Esc is Close's key: while loading Close is off, so Esc neither cancels nor closes.
TEST_F(DShowFTest, EscapeDuringTheLoadingIsIgnored) {
  std::unique_ptr<TObj> part = Run(
      "clip.mkv", [](TDShowF&) {},
      [](TDShowF& f) {
        // Queued before the click, because the loading runs inside the click and handles events
        // meanwhile. Queued after it, this would find the loading already over.
        QTimer::singleShot(0, &f, [&f] {
          EXPECT_FALSE(f.CancelBtn->isEnabled());
          EXPECT_EQ(f.OkBtn->text(), "読込終了");
          QTest::keyClick(&f, Qt::Key_Escape);
        });
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
      });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_FALSE(cancelled);
  ASSERT_NE(part, nullptr);
  // The full page count shows that Escape didn't cut the loading short either.
  EXPECT_EQ(part->PageCount(), 11);
}

TEST_F(DShowFTest, WithoutVideoTheFrameRateIsOff) {
  Run(
      "tone.flac",
      [](TDShowF& f) {
        EXPECT_FALSE(f.FpsScrollBar->isEnabled());
        EXPECT_FALSE(f.FpsEdit->isEnabled());
        EXPECT_TRUE(f.Panel1->pixmap().isNull());
      },
      [](TDShowF& f) { f.CancelBtn->click(); });
  EXPECT_TRUE(cancelled);
}

// The dialog can be read for a video and for a sound alone, and while it loads or plays a test, when its
// buttons carry their other captions.
TEST_F(DShowFTest, ItsControlsCanBeReadInEveryState) {
  const struct {
    const char* state;
    const char* file;
    // A pointer to member, since the table is built before any dialog exists.
    QPushButton* TDShowF::*button;  // pressed before the check, none to check as shown
  } cases[] = {
      {"video", "clip.mkv", nullptr},
      {"sound alone", "tone.flac", nullptr},
      {"loading", "clip.mkv", &TDShowF::OkBtn},
      {"test play", "clip.mkv", &TDShowF::TestPlayBtn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // Starts as a fault, so a case whose check never ran fails instead of passing with an empty
    // list.
    std::vector<std::string> faults = {"not checked"};
    const auto check = [&faults](TDShowF& f) { faults = testing::LayoutFaults(f); };
    Run(
        c.file, [](TDShowF&) {},
        [&](TDShowF& f) {
          if (c.button == nullptr) {
            check(f);
            f.reject();
            return;
          }
          QPushButton* button = f.*c.button;
          // Runs inside the press's own loop, then ends it as a second press would.
          QTimer::singleShot(0, &f, [&, button] {
            check(f);
            // Only the test play is ended by a second press; the loading runs to its end.
            if (button == f.TestPlayBtn) button->click();
          });
          button->click();
          // Closes the dialog if the press left it open. The result isn't checked in this test.
          f.reject();
        });
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillory::dshowf_test
