// The full program records the screen into a running board: "新規・追加" with its "画面" button and the
// capture dialog asked for, the whole scripted desktop recorded from the start dialog with the mouse part
// and stopped with Escape, and the run going on afterwards over everything the recording handed the run
// engine.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "dialogs/Krnewform.h"
#include "media/Recscreen.h"
#include "media/Recscreenf.h"
#include "media/Recscreenstartf.h"
#include "platform/Serviceslot.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/tests/Programservices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::screenrecording_test {
namespace {

constexpr int32_t kW = 48, kH = 32;

class ScreenRecordingTest : public testing::ShownProgramBoardTest<testing::EmptyBoard<320, 240>> {};

// The recording's waits read the clock until their time has passed: this one moves a millisecond at
// each reading, so that they end after the same steps on any machine.
class SteppingClock final : public Clock {
 public:
  uint64_t NowMs() override { return ++now_; }
  int64_t WallSeconds() override { return 1700000000; }

 private:
  uint64_t now_ = 100000;
};

// The forms as a user meets them, each shown as its modal loop shows it: the capture dialog's recording
// button, then the start dialog's, with the mouse part it offers first and no sound. A message box is the
// recording host's own and takes its OK.
int AnswerForms(platform::WindowId id) {
  QWidget* form = platform::WidgetOf(id);
  if (form == nullptr) return platform::mrOk;
  form->show();
  if (auto* capture = dynamic_cast<TRecScreenF*>(form)) {
    capture->RecScreenStartBtn->click();
  } else if (auto* start = dynamic_cast<TRecScreenStartF*>(form)) {
    start->RecSoundComboBox->setCurrentIndex(0);
    start->RecStartBtn->click();
  }
  form->hide();
  return platform::mrOk;
}

TEST_F(ScreenRecordingTest, EscapeEndsARecordingWithTheMousePartAndTheRunGoesOn) {
  TheRecScreenSettings() = {};
  testing::RecordingUiHost ui;
  ui.monitors = {{{0, 0, kW, kH}, {0, 0, kW, kH}}};
  ui.screenWidth = kW;
  ui.screenPixels.assign(static_cast<size_t>(kW) * kH, 0x00336699);
  ui.onShowModal = AnswerForms;
  // Escape once the titles say that it records.
  ui.onPump = [&ui] {
    if (QGuiApplication::applicationDisplayName() == QStringLiteral("[録画中]"))
      ui.desktopPresses |= platform::kPressEscape;
  };
  {
    SteppingClock stepping;
    const platform::ScopedService<ClockSlot, Clock> steps(&stepping);
    TKRNewF adding(window);
    adding.show();
    adding.findChild<QCheckBox*>("UseRecScreenDllgCBox")->setChecked(true);
    adding.findChild<QPushButton*>("AddRecImgBtn")->click();
  }
  ui.onPump = nullptr;
  // The scripted desktop tells no cursor shape: the user learns that the standard one is recorded.
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "ｶｰｿﾙ形状所得が出来ません。\rｶｰｿﾙ形状は、常に標準ｶｰｿﾙになります。\r");

  TObj* recording = board->document->FindChild("Image");
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->width, kW);
  EXPECT_EQ(recording->height, kH);
  ASSERT_EQ(recording->children.size(), 2u) << "the cursor and the mouse part";
  const TObj& mouse = *recording->children[1];
  EXPECT_EQ(mouse.name, "ﾏｳｽ（音入り）");
  EXPECT_TRUE(mouse.children.empty()) << "the mouse part offered first has no click sound";
  // The run engine's next ticks free what the recording handed it.
  Step(3);
  EXPECT_EQ(board->document->FindChild("Image"), recording);
}

}  // namespace
}  // namespace quillory::screenrecording_test
