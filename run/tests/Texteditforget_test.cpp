// The text editors stay open while scripts run: a part they delete is handed to them to forget, so that
// no editor writes into a freed part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/Obj.h"
#include "dialogs/Services.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "run/tests/Pointerfakes.h"

namespace quillory::texteditforget_test {
namespace {

class ForgettingEditors final : public NullDialogsServices {
 public:
  void TextEditorForgetPart(TObj& part) override { forgotten.push_back(part.name); }
  std::vector<std::string> forgotten;
};

TEST(TextEditorForget, ADeletedPartIsHandedToTheTextEditorsRunningOrNot) {
  for (bool running : {true, false}) {
    testing::PointerBoard b;
    ModeFlags().BoardRunning = running;
    ForgettingEditors dialogs;
    platform::ScopedService<DialogsSlot, DialogsServices> slot{&dialogs};
    TObj& part = b.Child(*b.root, "Typed", 1);
    b.engine.PartDeleted(part);
    EXPECT_EQ(dialogs.forgotten, std::vector<std::string>{"Typed"}) << running;
  }
}

}  // namespace
}  // namespace quillory::texteditforget_test
