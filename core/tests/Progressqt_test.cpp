// The progress phases driving the programs' Qt progress window: real widgets under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "core/Progress.h"
#include "platform/Textengine.h"
#include "platform/qt/Progressform.h"
#include "platform/qt/Qtuihost.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::progressqt_test {
namespace {

using platform::IdOf;
using platform::QtUiHost;
using platform::Rect;
using platform::TProgressF;

const char kPleaseWait[] = "しばらくお待ち下さい。";

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class ProgressQtTest : public ::testing::Test {
 protected:
  // The window shows only while the program is active: a shown, active board window makes it so.
  void SetUp() override {
    ProgressGlobals() = ProgressState{};
    board.setGeometry(0, 0, 640, 480);
    board.show();
    board.activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(host.IsAppActive());
    shell.boardWindow = IdOf(&board);
  }
  void TearDown() override {
    if (IsProgressActive()) SetProgressTitle("", false);
    ProgressGlobals() = ProgressState{};
  }
  TProgressF& Window() { return *static_cast<TProgressF*>(platform::WidgetOf(host.ProgressWindow())); }

  testing::ManualClock clock;
  QWidget board;
  QtUiHost host;
  platform::ScopedService<platform::UiHostSlot, platform::UiHost> installed{&host};
  testing::RecordingShell shell;
};

TEST(ProgressForm, TheDesignedFormWithItsTextsAndHints) {
  TProgressF form;
  EXPECT_EQ(form.size(), QSize(247, 95));
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form.font().pixelSize(), 12);
  EXPECT_EQ(form.font().family(), QString::fromStdString(platform::FontFamilyFor("ＭＳ Ｐゴシック")));

  struct Control {
    const char* name;
    QRect geometry;
  };
  // The label is as tall as a line of the form's font, at least the designed 12 pixels.
  const int line = std::max(12, form.Label1->fontMetrics().boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft,
                                                                        QStringLiteral("中")).height());
  for (const Control& c : {Control{"Label1", {16, 8, 217, line}}, Control{"ProgressBar1", {40, 32, 169, 25}},
                           Control{"CancelBtn", {88, 64, 75, 25}}}) {
    SCOPED_TRACE(c.name);
    auto* widget = form.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), c.geometry);
  }
  EXPECT_EQ(form.ProgressBar1->minimum(), 0);
  EXPECT_EQ(form.ProgressBar1->maximum(), 100);
  EXPECT_EQ(form.ProgressBar1->toolTip().toStdString(), "おおよその進行具合を示します。");
  EXPECT_EQ(form.CancelBtn->text().toStdString(), "中断");
  EXPECT_EQ(form.CancelBtn->toolTip().toStdString(),
            "キャンセルボタン\\n処理を中断します。ボタンを押してから実際に中断されるまでに時間がかかる場合も"
            "あります。");
  EXPECT_TRUE(form.CancelBtn->isHidden());
  EXPECT_FALSE(form.CancelBtn->isEnabled());
  EXPECT_FALSE(form.CancelBtn->autoDefault());
}

struct CentreCase {
  const char* name;
  Rect workArea;
  QPoint centre;  // the window's outer width depends on the window system's frame
};

class ProgressCentring : public ProgressQtTest, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(ProgressCentring, TheWindowIsCentredOnTheBoardMonitorsWorkArea) {
  shell.boardWorkArea = GetParam().workArea;
  SetProgressTitle("読込", false);
  EXPECT_FALSE(UpdateProgress("x", -30));
  ASSERT_TRUE(Window().isVisible());
  const QRect outer = Window().frameGeometry();
  ASSERT_EQ(outer.height(), 120);
  EXPECT_EQ(outer.left(), GetParam().centre.x() - outer.width() / 2);
  EXPECT_EQ(outer.top(), GetParam().centre.y() - 60);
}

INSTANTIATE_TEST_SUITE_P(WorkAreas, ProgressCentring,
                         ::testing::Values(CentreCase{"FullHd", {0, 0, 1920, 1040}, {960, 520}},
                                           CentreCase{
                                               "SecondMonitorRight", {1920, 0, 3200, 1024}, {2560, 512}},
                                           CentreCase{"OddSums", {101, 51, 1000, 700}, {550, 375}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HeightCase {
  const char* name;
  bool withInterrupt;
  int height;
};

class ProgressHeights : public ProgressQtTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(ProgressHeights, TheWindowTakesItsHeightFromTheInterruptButton) {
  SetProgressTitle("書出し", GetParam().withInterrupt);
  EXPECT_FALSE(UpdateProgress("1", -1));
  ASSERT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().frameGeometry().height(), GetParam().height);
  EXPECT_EQ(Window().windowTitle().toStdString(), "書出し");
  EXPECT_EQ(Window().CancelBtn->isVisible(), GetParam().withInterrupt);
  EXPECT_TRUE(Window().CancelBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Phases, ProgressHeights,
                         ::testing::Values(HeightCase{"WithInterrupt", true, 142},
                                           HeightCase{"WithoutInterrupt", false, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// A text longer than the label keeps its start and its end around an ellipsis; the label still holds the
// whole text.
TEST_F(ProgressQtTest, ALongTextShowsItsStartAndItsEndAroundAnEllipsis) {
  const QString text = QString::fromUtf8("ﾌｧｲﾙ保存中 - 第3学年 理科 電流と磁界 まとめ (2学期 期末テストの前の復習用).bhn");
  SetProgressTitle("保存", false);
  EXPECT_FALSE(UpdateProgress(text.toStdString(), -30));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
  QLabel* label = Window().Label1;
  ASSERT_EQ(label->text(), text);
  QLabel elided(label->fontMetrics().elidedText(text, Qt::ElideMiddle, label->width()));
  elided.setFont(label->font());
  elided.setPalette(label->palette());
  elided.setFixedSize(label->size());
  EXPECT_TRUE(elided.text().endsWith(".bhn"));
  const auto pixels = [](QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  EXPECT_EQ(pixels(*label), pixels(elided));
}

// The window reads well with and without its interrupt button, with the waiting text and the longest
// texts its phases show: a file name runs on past the label's width.
TEST_F(ProgressQtTest, EveryPhaseOfTheWindowCanBeRead) {
  for (const bool withInterrupt : {false, true})
    for (const char* text : {"", "ﾈｯﾄﾜｰｸ切断中、しばらくお待ち下さい。", "GIF保存 (ファイル出力中） ",
                             "ﾌｧｲﾙ保存中 - 第3学年 理科 電流と磁界 まとめ (2学期 期末テストの前の復習用).bhn"}) {
      SCOPED_TRACE(std::string(text) + (withInterrupt ? " with the interrupt button" : ""));
      SetProgressTitle("保存", withInterrupt);
      EXPECT_FALSE(UpdateProgress(text, -30));
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
      EXPECT_EQ(testing::LayoutFaults(Window()), std::vector<std::string>{});
      SetProgressTitle("", false);
    }
}

struct PressCase {
  const char* name;
  void (*press)(TProgressF&);
};

void PressEsc(TProgressF& window) {
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&window, &esc);
}

void ClickButton(TProgressF& window) { window.CancelBtn->click(); }

class ProgressInterrupt : public ProgressQtTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(ProgressInterrupt, ThePressIsSeenByTheNextReportUntilThePhaseEnds) {
  SetProgressTitle("送信", true);
  EXPECT_FALSE(UpdateProgress("1", -10));
  EXPECT_FALSE(UpdateProgress("2", 20));
  GetParam().press(Window());
  EXPECT_TRUE(UpdateProgress("3", 30));
  EXPECT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().CancelBtn->isVisible());
  EXPECT_FALSE(Window().CancelBtn->isEnabled());
  GetParam().press(Window());  // a second press changes nothing
  EXPECT_TRUE(UpdateProgress("4", 40));
  EXPECT_TRUE(Window().isVisible());
  SetProgressTitle("", false);
  EXPECT_FALSE(Window().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Presses, ProgressInterrupt,
                         ::testing::Values(PressCase{"Esc", PressEsc}, PressCase{"Click", ClickButton}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressQtTest, EscWithoutTheInterruptButtonNeitherInterruptsNorHides) {
  SetProgressTitle("保存", false);
  EXPECT_FALSE(UpdateProgress("1", -10));
  PressEsc(Window());
  EXPECT_TRUE(Window().isVisible());
  EXPECT_FALSE(UpdateProgress("2", 20));
}

TEST_F(ProgressQtTest, TheLabelIsRepaintedOnlyWhenTheRefreshIsDue) {
  // The bar keeps its position: a moved bar repaints itself, and with it the whole window.
  SetProgressTitle("保存", false);
  EXPECT_FALSE(UpdateProgress("a", -10));  // shows the window; the refresh tick is now
  ASSERT_TRUE(Window().isVisible());
  QApplication::processEvents();
  PaintCounter counter(Window().Label1);
  clock.Advance(200);
  EXPECT_FALSE(UpdateProgress("b", 10));  // 200 ms are not more than 200 ms
  EXPECT_EQ(Window().Label1->text().toStdString(), "b");
  EXPECT_EQ(counter.paints, 0);
  clock.Advance(1);
  EXPECT_FALSE(UpdateProgress("c", 10));
  EXPECT_EQ(counter.paints, 1);
  clock.Advance(500);
  EXPECT_FALSE(UpdateProgress("c", 10));  // due, but the text did not change
  EXPECT_EQ(counter.paints, 1);
}

TEST_F(ProgressQtTest, AnEmptyTextAsksTheUserToWait) {
  SetProgressTitle("保存", false);
  EXPECT_FALSE(UpdateProgress("", -5));
  EXPECT_EQ(Window().Label1->text().toStdString(), kPleaseWait);
  EXPECT_EQ(host.ProgressLabel(), kPleaseWait);
}

TEST_F(ProgressQtTest, ANegativePercentShowsAtOnceWithItsAbsoluteValue) {
  SetProgressTitle("読込", false);
  EXPECT_FALSE(UpdateProgress("x", -30));
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Window().ProgressBar1->value(), 30);
}

TEST_F(ProgressQtTest, APhaseEndingWithinItsFirstSecondNeverShowsTheWindow) {
  SetProgressTitle("読込", true);
  for (int percent = 10; percent <= 50; percent += 10) {
    clock.Advance(100);
    EXPECT_FALSE(UpdateProgress("x", percent));
  }
  EXPECT_FALSE(Window().isVisible());
  SetProgressTitle("", false);
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(ProgressQtTest, WhileTheBoardIsMinimisedTheWindowStaysHiddenButFollowsTheCalls) {
  shell.minimised = true;
  SetProgressTitle("読込", false);
  clock.Advance(1500);
  EXPECT_FALSE(UpdateProgress("半分", 50));
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(Window().ProgressBar1->value(), 50);
  EXPECT_EQ(Window().Label1->text().toStdString(), "半分");
}

TEST_F(ProgressQtTest, TheWindowStaysAboveAStayOnTopBoardWindow) {
  board.setWindowFlag(Qt::WindowStaysOnTopHint);
  board.setGeometry(0, 0, 800, 600);
  board.show();
  shell.boardWorkArea = Rect{0, 0, 800, 600};
  SetProgressTitle("読込", false);
  EXPECT_FALSE(UpdateProgress("x", -1));
  ASSERT_TRUE(Window().isVisible());
  EXPECT_TRUE(Window().windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(QApplication::topLevelAt(400, 300), &Window());
}

struct ModalCase {
  const char* name;
  bool shownBefore;  // the progress window shows before the form opens, else first while it is open
};

class ProgressUnderAModalForm : public ProgressQtTest, public ::testing::WithParamInterface<ModalCase> {};

// The progress window holds the mouse so that its interrupt button stays reachable over a busy board; a
// modal form opened during the phase blocks that window, and the hold takes no click from the form.
TEST_P(ProgressUnderAModalForm, TheFormTakesTheClicks) {
  SetProgressTitle("画像ﾌｧｲﾙ保存中 - Board", true);
  clock.Advance(10);
  // A negative percent shows the window at once; another waits for the phase's first second.
  EXPECT_FALSE(UpdateProgress("", GetParam().shownBefore ? -1 : 0));
  ASSERT_EQ(Window().isVisible(), GetParam().shownBefore);
  QDialog form;
  form.resize(200, 100);
  auto* ok = new QPushButton("OK", &form);
  ok->setGeometry(10, 10, 80, 25);
  QObject::connect(ok, &QPushButton::clicked, &form, &QDialog::accept);
  bool progressShown = false;
  QTimer::singleShot(0, [&] {
    clock.Advance(1000);
    EXPECT_FALSE(UpdateProgress("", 10));
    progressShown = Window().isVisible();
    // Through the window system, as a user's click comes.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, ok->geometry().center());
    // A form the click did not reach is closed here, so that the test goes on.
    if (form.isVisible()) form.reject();
  });
  EXPECT_EQ(host.ShowModal(IdOf(&form)), QDialog::Accepted);
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(UpdateProgress("", 20)) << "the click reached the interrupt button";
}

INSTANTIATE_TEST_SUITE_P(Orders, ProgressUnderAModalForm,
                         ::testing::Values(ModalCase{"ShownBefore", true},
                                           ModalCase{"ShownMeanwhile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::progressqt_test
