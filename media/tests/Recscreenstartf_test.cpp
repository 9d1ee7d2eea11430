/*
 * Checks the dialog that sets up a screen recording: its captions and first choices, the stop
 * condition each radio button yields, and how closing it reports back. Each test builds the fake
 * services before the form, so the form is destroyed before them. The modal test queues its input
 * first, runs exec() and then reads both the dialog result and StartConfirmed.
 */
#include "media/Recscreenstartf.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "tests/fakes/RecordingServices.h"

namespace quillory::recscreenstartf_test {
namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(RecordingStartDialog, CaptionsItemsAndFirstChoices) {
  testing::RecordingServices services;
  TRecScreenStartF form;
  EXPECT_EQ(form.windowTitle(), U("録画-終了条件かﾀｽｸﾊﾞｰｸﾘｯｸでｱｸﾃｨﾌﾞになった時に終了します"));
  EXPECT_EQ(form.size(), QSize(401, 262));
  EXPECT_EQ(form.StopAfter15secRBtn->text(), U("ESCｷｰが押されたら終了"));
  EXPECT_EQ(form.RecStartBtn->text(), U("録画開始 （開始条件～終了条件）"));
  EXPECT_EQ(form.CancelBtn->text(), U("ｷｬﾝｾﾙ"));
  EXPECT_EQ(form.SounrRecGroupBox->title(), U("サウンドの録音"));
  ASSERT_EQ(form.RecSoundComboBox->count(), 13);
  EXPECT_EQ(form.RecSoundComboBox->itemText(4), U("11.025KHz,16bits "));  // the trailing space stays
  EXPECT_EQ(form.RecSpeedComboBox->count(), 8);
  EXPECT_EQ(form.RecSpeedComboBox->itemText(7), U("1 ﾍﾟｰｼﾞ/秒"));
  EXPECT_EQ(form.MouseDispComboBox->itemText(4), U("４倍ｻｲｽﾞで表示"));
  EXPECT_TRUE(form.StartNowRBtn->isChecked());
  EXPECT_TRUE(form.StartPrKeyCBox->isChecked());
  EXPECT_TRUE(form.StopESCKeyRBtn->isChecked());
  EXPECT_TRUE(form.StopPrKeyCBox->isChecked());
  EXPECT_TRUE(form.RecStartBtn->toolTip().startsWith(U("録画開始\n開始条件を待ってから")));
}

TEST(RecordingStartDialog, StopChoicesMapToTheLoopsConditions) {
  testing::RecordingServices services;
  TRecScreenStartF form;
  struct Case {
    QRadioButton* button;
    RecordingStop stop;
  };
  // One form serves the whole loop, so each pass also shows that checking a button replaces the
  // choice of the pass before. StopAfter15secRBtn yields Escape, which agrees with its caption and
  // not with its name, while StopESCKeyRBtn yields EscapeOrMinute.
  for (const Case& c : {Case{form.StopESCKeyRBtn, RecordingStop::EscapeOrMinute},
                        Case{form.StopNumLockKeyRBtn, RecordingStop::NumLock},
                        Case{form.StopAfter15secRBtn, RecordingStop::Escape},
                        Case{form.StopNowRBtn, RecordingStop::Now}}) {
    c.button->setChecked(true);
    EXPECT_EQ(form.StopCondition(), c.stop) << c.button->text().toStdString();
  }
}

TEST(RecordingStartDialog, OnlyTheStartButtonConfirmsAndChoicesStayForTheNextShowing) {
  testing::RecordingServices services;
  TRecScreenStartF form;
  form.RecSpeedComboBox->setCurrentIndex(3);
  // exec() blocks until the dialog closes, so the click has to be queued beforehand; the zero
  // timer fires once the modal loop runs.
  QTimer::singleShot(0, &form, [&form] { QTest::mouseClick(form.RecStartBtn, Qt::LeftButton); });
  EXPECT_EQ(form.exec(), QDialog::Accepted);
  EXPECT_EQ(form.StartConfirmed, 1);
  QTimer::singleShot(0, &form, [&form] { QTest::mouseClick(form.CancelBtn, Qt::LeftButton); });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  // This would still be 1 from the first showing if a later showing did not clear it.
  EXPECT_EQ(form.StartConfirmed, 0);
  QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Escape); });
  EXPECT_EQ(form.exec(), QDialog::Rejected);
  EXPECT_EQ(form.StartConfirmed, 0);
  EXPECT_EQ(form.RecSpeedComboBox->currentIndex(), 3);
}

}  // namespace
}  // namespace quillory::recscreenstartf_test
