// The open colour dialog keeps running scripts company: a part they delete is handed to it to forget,
// whether or not the board is running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "dialogs/Services.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "run/tests/Pointerfakes.h"

namespace quillory::colorforget_test {
namespace {

class ForgettingDialogs final : public NullDialogsServices {
 public:
  void ColorDialogForgetPart(TObj& part) override { forgotten.push_back(part.name); }
  std::vector<std::string> forgotten;
};

TEST(ColourDialogForget, ADeletedPartIsHandedToTheColourDialogRunningOrNot) {
  for (bool running : {true, false}) {
    testing::PointerBoard b;
    ModeFlags().BoardRunning = running;
    ForgettingDialogs dialogs;
    platform::ScopedService<DialogsSlot, DialogsServices> slot{&dialogs};
    TObj& part = b.Child(*b.root, "Gone", 1);
    b.engine.PartDeleted(part);
    EXPECT_EQ(dialogs.forgotten, std::vector<std::string>{"Gone"}) << running;
  }
}

}  // namespace
}  // namespace quillory::colorforget_test
