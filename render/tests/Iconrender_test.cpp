// Icon renders through the draw registry: which items an icon draws, with which transform and zoom,
// and the state the render sets for its duration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "render/Drawkind.h"
#include "render/Icons.h"

namespace quillory::iconrender_test {
namespace {

// Checks what an icon render hands to the registered draw routines. The fixture puts one recorder
// in place of the routines for three kinds, and each call it receives becomes a Seen in a static
// log. A test builds a small tree under the root, renders it, and reads the log for order, zoom
// and transform. The log outlives a test, so it is cleared at the start and again between renders.
// Flags are copied during the call, which lets a test tell the state inside a render from the
// state after it.
struct Seen {
  std::string part;
  bool intoIconTarget;
  bool fastDraw;
  double zoom;
  DrawTransform t;
};

std::vector<Seen>& Log() {
  static std::vector<Seen> log;
  return log;
}

struct NamedData : KindData {
  explicit NamedData(std::string n) : name(std::move(n)) {}
  std::string name;
};

void Record(KindData& data, const DrawCall& call) {
  // The cast holds because Add gives its parts a NamedData, while the root is a shell, a kind the
  // recorder is not registered for.
  Log().push_back({static_cast<NamedData&>(data).name, &call.target == IconTargetImage(), FastDrawFlag(),
                   call.zoomX, call.transform});
}

// Registers the recorder for pens, paint buckets and pictures for the test's life.
class IconRender : public ::testing::Test {
 protected:
  IconRender() {
    for (uint8_t k : {kindPen, kindPaint, kindPicture}) saved_.push_back(RegisterDrawRoutine(k, Record));
    Log().clear();
  }
  ~IconRender() override {
    // Must list the kinds in the order the constructor registers them, since saved_ is matched by
    // index alone.
    const uint8_t kinds[] = {kindPen, kindPaint, kindPicture};
    for (size_t i = 0; i < saved_.size(); ++i) RegisterDrawRoutine(kinds[i], saved_[i]);
  }

  TObj* Add(TObj& parent, const std::string& name, uint8_t kind, int32_t w, int32_t h) {
    TObj* p = TObj::CreateChild(parent, name, kind, -1);
    p->kindData = std::make_unique<NamedData>(name);
    p->SetSize(w, h, nullptr);
    // Zeroed last, so that change bits left by creation or sizing do not reach the render.
    p->changeFlags = 0;
    return p;
  }

  std::vector<std::string> Drawn() const {
    std::vector<std::string> names;
    for (const Seen& s : Log()) names.push_back(s.part);
    return names;
  }

  std::unique_ptr<TObj> root_ = TObj::CreateRoot("Board", kindShell);
  std::vector<DrawRoutine> saved_;
};

TEST_F(IconRender, FitsTheLongerSideIntoTheTargetWithBilinearSamplingIntoTheIconTarget) {
  TObj* pic = Add(*root_, "Pic", kindPicture, 64, 16);
  // Raised first so that the test can see it lowered inside the draw call and raised again
  // afterwards.
  FastDrawFlag() = true;
  TImg target(32, 32);
  EXPECT_FALSE(GetIcon(*pic, target, false));
  ASSERT_EQ(Drawn(), std::vector<std::string>{"Pic"});
  EXPECT_TRUE(Log()[0].intoIconTarget);
  EXPECT_FALSE(Log()[0].fastDraw);
  // The longer side decides: 32 / 64 = 0.5, where the shorter one would give 32 / 16 = 2.
  EXPECT_DOUBLE_EQ(Log()[0].zoom, 0.5);
  EXPECT_TRUE(FastDrawFlag());
  EXPECT_EQ(IconTargetImage(), nullptr);
  // The flag is shared by the whole process, so it is lowered again for later tests.
  FastDrawFlag() = false;
}

TEST_F(IconRender, PensAndPaintsDrawOnlyAsThePartItselfUnscaled) {
  TObj* pen = Add(*root_, "Pen", kindPen, 64, 64);
  TImg target(32, 32);
  GetIcon(*pen, target, true);
  ASSERT_EQ(Drawn(), std::vector<std::string>{"Pen"});
  const DrawTransform& t = Log()[0].t;
  // A 64 x 64 part in a 32 x 32 target would need a scale of 0.5; the pen keeps 1.
  EXPECT_EQ(t.toTarget.a, 1);
  EXPECT_EQ(t.toTarget.e, 1);
  EXPECT_EQ(t.toTarget.c, 0);
  EXPECT_EQ(t.toLocal.a, 1);
  EXPECT_EQ(t.toLocal.f, 0);

  Log().clear();
  TObj* pic = Add(*root_, "Pic", kindPicture, 40, 40);
  // The bucket is a child here, so it stays out even though all parts are asked for.
  Add(*pic, "Bucket", kindPaint, 10, 10);
  TImg other(32, 32);
  GetIcon(*pic, other, true);
  EXPECT_EQ(Drawn(), std::vector<std::string>{"Pic"});
}

TEST_F(IconRender, LocalChildrenOnlyWithAllParts) {
  TObj* pic = Add(*root_, "Pic", kindPicture, 40, 40);
  TObj* local = Add(*pic, "Local", kindPicture, 10, 10);
  local->hidden = true;
  local->clipToParent = true;
  Add(*pic, "Shown", kindPicture, 10, 10);
  // Not the 32 x 32 stream size, so the second GetIcon renders again instead of reading a stored
  // icon.
  TImg target(64, 64);
  GetIcon(*pic, target, true);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"Pic", "Local", "Shown"}));
  Log().clear();
  GetIcon(*pic, target, false);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"Pic", "Shown"}));
  Log().clear();
  TImg info(38, 38);
  DrawInfoIcon(*pic, info);
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"Pic", "Shown"}));
}

}  // namespace
}  // namespace quillory::iconrender_test
