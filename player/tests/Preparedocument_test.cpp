// What the player changes in a document before it plays it, at every depth of the part tree.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Scriptdata.h"
#include "board/Valdata.h"
#include "player/Playerprogram.h"
#include "tests/fakes/RecordingServices.h"

namespace quillory::preparedocument_test {
namespace {

class PrepareDocument : public ::testing::Test {
 protected:
  // A child of `parent` of `kind` that a click operates (mode 1) and that drags (mode 4).
  TObj& Child(TObj& parent, const char* name, uint8_t kind) {
    TObj* part = TObj::CreateChild(parent, name, kind, 0);
    // The high digit 5 lets a test see that only the click mode is cleared: 0x51 becomes 0x50.
    part->anim.mouseModes = 0x51;
    part->anim.dragFlags = 0xC4;
    return *part;
  }
  // Gives the part its command line by reference: the script fake pairs the value's address with
  // the text, and the variable holds the same address, so both must point to one TValData.
  void SetCommandLine(TObj& part, const std::string& text) {
    TValData& value = values_.emplace_back();
    services.script.values.push_back({&value, text});
    VariableEntry entry;
    entry.name = "_CommandLine$";
    entry.code = 0x100000;
    entry.refValue = &value;
    part.scriptData.variables.push_back(std::move(entry));
  }

  testing::RecordingServices services;
  // A deque, because growing at the end leaves earlier elements in place, and the variables and
  // the script fake keep pointers to them.
  std::deque<TValData> values_;
  // Declared last so that it is destroyed first, while the values its variables point to still
  // exist.
  std::unique_ptr<TObj> root = TObj::CreateRoot("Rec", kindControl);
};

TEST_F(PrepareDocument, LaunchersSoundsAndDragsAtEveryDepth) {
  TObj& group = Child(*root, "Group", kindControl);
  TObj& camera = Child(group, "Camera", kindExecution);
  SetCommandLine(camera, "*captureimage.SYS");
  TObj& program = Child(group, "Program", kindExecution);
  SetCommandLine(program, "viewer.sh");
  TObj& sound = Child(group, "Sound", kindSound);
  TObj& midi = Child(*root, "Midi", kindMidi);
  TObj& recorder = Child(group, "Recorder", kindRecording);

  PrepareForPlayer(*root, false);
  EXPECT_EQ(camera.anim.mouseModes, 0x50) << "the launcher does nothing, its parent action stays";
  EXPECT_EQ(program.anim.mouseModes, 0x51);
  EXPECT_EQ(group.anim.dragFlags, 0xC4) << "drags stay outside a recording";
  for (const TObj* part : {&sound, &midi, &recorder}) EXPECT_TRUE(part->hidden) << part->name;
  EXPECT_FALSE(group.hidden);
  EXPECT_FALSE(camera.hidden);

  // The second pass runs over the tree the first one changed, now as a recording: 0xC4 becomes
  // 0xC0, losing the drag mode 4 and keeping the high digit.
  PrepareForPlayer(*root, true);
  for (const TObj* part : {&group, &camera, &program, &sound})
    EXPECT_EQ(part->anim.dragFlags, 0xC0) << part->name << ": no part drags in a recording";
}

}  // namespace
}  // namespace quillory::preparedocument_test
