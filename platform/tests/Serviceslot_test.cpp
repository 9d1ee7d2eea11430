/*
 * Checks a slot that hands out a null object until a service is installed, and the two UI hosts
 * used in the same manner. Install returns what was there before, and a scoped service uses the
 * same slot to put the previous one back when it ends.
 */
#include "platform/Serviceslot.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/RecordingUiHost.h"

namespace quillory::platform {
namespace {

class Greeter {
 public:
  virtual ~Greeter() = default;
  virtual std::string Greet() = 0;
};
class NullGreeter final : public Greeter {
 public:
  std::string Greet() override { return ""; }
};
class LoudGreeter final : public Greeter {
 public:
  std::string Greet() override { return "hello"; }
};
using GreeterSlot = ServiceSlot<Greeter, NullGreeter>;

TEST(ServiceSlot, HoldsTheNullImplementationUntilOneIsInstalled) {
  EXPECT_EQ(GreeterSlot::Get().Greet(), "");
  LoudGreeter loud;
  // Nothing was installed, so the answer is nullptr and not the address of the null object.
  // Installing nullptr brings the null object back.
  EXPECT_EQ(GreeterSlot::Install(&loud), nullptr);
  EXPECT_EQ(GreeterSlot::Get().Greet(), "hello");
  EXPECT_EQ(GreeterSlot::Install(nullptr), &loud);
  EXPECT_EQ(GreeterSlot::Get().Greet(), "");
}

TEST(ServiceSlot, ScopedServicePutsThePreviousOneBack) {
  LoudGreeter outer, inner;
  ScopedService<GreeterSlot, Greeter> a(&outer);
  {
    ScopedService<GreeterSlot, Greeter> b(&inner);
    EXPECT_EQ(&GreeterSlot::Get(), &inner);
  }
  EXPECT_EQ(&GreeterSlot::Get(), &outer);
}

TEST(UiHost, NullHostRefusesEveryQuestion) {
  NullUiHost host;
  const struct {
    MsgButtons buttons;
    // A box with several buttons gets its refusing answer; a box with only Ok can give nothing but
    // mrOk.
    int answer;
  } cases[] = {{MsgButtons::Ok, mrOk},
               {MsgButtons::YesNo, mrNo},
               {MsgButtons::YesNoCancel, mrCancel},
               {MsgButtons::OkCancel, mrCancel}};
  for (const auto& c : cases) {
    const WindowId box = host.CreateMessageBox(MsgType::Confirmation, c.buttons, "x");
    EXPECT_EQ(host.ShowModal(box), c.answer);
    host.DestroyWindow(box);
  }
}

TEST(UiHost, RecordingHostIsWhatTheHelpersReach) {
  testing::RecordingUiHost host;
  // The answer is queued before the box is shown, because ShowModal returns at once with it. Ui()
  // reaches this host from its construction on.
  host.answers.push_back(mrYes);
  const WindowId box = Ui().CreateMessageBox(MsgType::Confirmation, MsgButtons::YesNo, "保存しますか？");
  EXPECT_EQ(Ui().ShowModal(box), mrYes);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "保存しますか？");
}

}  // namespace
}  // namespace quillory::platform
