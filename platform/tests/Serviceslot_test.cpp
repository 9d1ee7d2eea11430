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
  EXPECT_EQ(host.MessageBox(MsgType::Information, MsgButtons::Ok, "x"), mrOk);
  EXPECT_EQ(host.MessageBox(MsgType::Confirmation, MsgButtons::YesNo, "x"), mrNo);
  EXPECT_EQ(host.MessageBox(MsgType::Confirmation, MsgButtons::YesNoCancel, "x"), mrCancel);
  EXPECT_EQ(host.MessageBox(MsgType::Confirmation, MsgButtons::OkCancel, "x"), mrCancel);
}

TEST(UiHost, RecordingHostIsWhatTheHelpersReach) {
  testing::RecordingUiHost host;
  host.answers.push_back(mrYes);
  EXPECT_EQ(Ui().MessageBox(MsgType::Confirmation, MsgButtons::YesNo, "保存しますか？"), mrYes);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "保存しますか？");
}

}  // namespace
}  // namespace quillory::platform
