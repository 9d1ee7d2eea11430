// Part-tree renders against golden pictures: nesting, turning, mirroring, opacity and Local parts,
// clipping to the parent in editing and running, tiling, matrix renders and thumbnails. The scenes and
// their pictures come from tests/fixtures/render/tree/make_tree.py, which computes every pixel from the
// rules of part geometry and compositing alone and keeps every sample away from box edges; compared
// exactly.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "render/Drawkind.h"
#include "render/Render.h"
#include "shell/Services.h"

namespace quillory::rendergolden_test {
namespace {

constexpr uint8_t kQuadKind = kindShape;

std::string FixturePath(const std::string& name) {
  return std::string(QUILLORY_FIXTURES) + "/render/tree/" + name;
}

// The test kind of make_tree.py: one opaque colour per quadrant of the part's centred box, put over the
// target at the effective opacity.
struct QuadData : KindData {
  TObj* owner = nullptr;
  int32_t id = 0;
};

constexpr uint32_t kPalette[8] = {0xD02030, 0x20A040, 0x3040D0, 0xE0C010,
                                  0x801090, 0x1090A0, 0xF07020, 0x505050};

void DrawQuad(KindData& data, const DrawCall& call) {
  const auto& quad = static_cast<QuadData&>(data);
  const TRect box = CenteredRect(quad.owner->width, quad.owner->height);
  const TRect& clip = call.clip;
  auto painted = TImg::CreateInRect(clip.left, clip.top, clip.right, clip.bottom);
  for (int32_t y = clip.top; y < clip.bottom; ++y)
    for (int32_t x = clip.left; x < clip.right; ++x) {
      const double u = call.transform.toLocal.X(x, y), v = call.transform.toLocal.Y(x, y);
      if (u < box.left || u >= box.right || v < box.top || v >= box.bottom) continue;
      const int32_t quadrant = (u >= 0 ? 1 : 0) + (v >= 0 ? 2 : 0);
      painted->Row(y - clip.top)[x - clip.left] = 0xFF000000u | kPalette[(quad.id * 3 + quadrant) % 8];
    }
  painted->DrawTo(call.target, clip, call.alpha);
}

struct Scene {
  std::string name, entry;
  int32_t width = 0, height = 0;
  std::vector<double> args;
  bool done = false;  // its part lines are read
  std::unique_ptr<TObj> root;
  std::map<int32_t, TObj*> parts;
};

// Adds one part line: id parent kind w h x y sx sy angle alpha local clip.
void AddPart(Scene& scene, std::istringstream& line) {
  int32_t id = 0, parent = 0, w = 0, h = 0, alpha = 0, local = 0, clip = 0;
  std::string kind;
  double x = 0, y = 0, sx = 0, sy = 0, angle = 0;
  line >> id >> parent >> kind >> w >> h >> x >> y >> sx >> sy >> angle >> alpha >> local >> clip;
  ASSERT_FALSE(line.fail()) << scene.name << " part " << id;
  // A group is the board part at the root and a control part (which has no draw routine) below it.
  const uint8_t k = kind == "quad" ? kQuadKind : parent < 0 ? uint8_t{kindShell} : uint8_t{kindControl};
  TObj* part = nullptr;
  if (parent < 0) {
    scene.root = TObj::CreateRoot("Board", k);
    part = scene.root.get();
  } else {
    part = TObj::CreateChild(*scene.parts.at(parent), "P" + std::to_string(id), k, -1);
    Placement& key = part->EnsurePlacement(part->parent->pageIndex);
    key.x = x, key.y = y, key.scaleX = sx, key.scaleY = sy, key.angle = angle;
    key.alpha = static_cast<int16_t>(alpha);
    part->x = x, part->y = y, part->scaleX = sx, part->scaleY = sy, part->angle = angle, part->alpha = alpha;
  }
  part->width = w;
  part->height = h;
  part->hidden = local != 0;
  part->clipToParent = clip != 0;
  if (k == kQuadKind) {
    auto data = std::make_unique<QuadData>();
    data->owner = part;
    data->id = id;
    part->kindData = std::move(data);
  }
  scene.parts[id] = part;
}

// The scene `name` of scenes.txt with its tree built; none when it is missing.
std::unique_ptr<Scene> LoadScene(const std::string& name) {
  std::unique_ptr<Scene> scene;
  std::ifstream file(FixturePath("scenes.txt"));
  for (std::string text; std::getline(file, text);) {
    std::istringstream line(text);
    std::string word, title;
    line >> word;
    if (word == "scene" && line >> title && title == name) {
      scene = std::make_unique<Scene>();
      scene->name = title;
      line >> scene->entry >> scene->width >> scene->height;
      for (double a; line >> a;) scene->args.push_back(a);
    } else if (word == "part" && scene && !scene->done) {
      AddPart(*scene, line);
    } else if (word == "end" && scene) {
      scene->done = true;
    }
  }
  return scene;
}

std::vector<std::string> SceneNames() {
  std::vector<std::string> names;
  std::ifstream file(FixturePath("scenes.txt"));
  for (std::string word; file >> word;)
    if (word == "scene" && file >> word) names.push_back(word);
  return names;
}

class RenderGolden : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { previous_ = RegisterDrawRoutine(kQuadKind, DrawQuad); }
  void TearDown() override {
    RegisterDrawRoutine(kQuadKind, previous_);
    ModeFlags().BoardRunning = false;
  }

 private:
  DrawRoutine previous_ = nullptr;
};

TEST_P(RenderGolden, MatchesThePictureWorkedOutFromTheRules) {
  const std::unique_ptr<Scene> scene = LoadScene(GetParam());
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(scene->root, nullptr);
  TObj& root = *scene->root;
  const std::vector<double>& a = scene->args;
  TImg target(scene->width, scene->height);
  const TRect place = target.placeRect();
  if (scene->entry == "tree") {
    ModeFlags().BoardRunning = a.at(2) != 0;
    DrawTreeToImage(root, root, target, -1, a.at(0), a.at(1));
  } else if (scene->entry == "tiled") {
    const auto edge = [&](size_t i) { return static_cast<int32_t>(a.at(i)); };
    DrawTiled(*scene->parts.at(edge(0)), target, {edge(1), edge(2), edge(3), edge(4)}, -1);
  } else if (scene->entry == "matrix") {
    ASSERT_EQ(a.size(), 6u);
    DrawTreeWithMatrix(root, nullptr, target, a.data(), -1);
  } else {
    DrawThumbnail(root, target, -1);
  }
  EXPECT_EQ(target.placeRect(), place);

  TImg want;
  ASSERT_TRUE(want.LoadPngFile(FixturePath(scene->name + ".png")));
  ASSERT_EQ(want.width(), target.width());
  ASSERT_EQ(want.height(), target.height());
  int32_t differing = 0;
  std::string first;
  for (int32_t y = 0; y < target.height(); ++y)
    for (int32_t x = 0; x < target.width(); ++x) {
      const uint32_t got = target.Row(y)[x], expected = want.Row(y)[x];
      if (got == expected) continue;
      if (differing++ == 0) {
        std::ostringstream text;
        text << "first at (" << x << ", " << y << "): " << std::hex << got << ", expected " << expected;
        first = text.str();
      }
    }
  EXPECT_EQ(differing, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Scenes, RenderGolden, ::testing::ValuesIn(SceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace quillory::rendergolden_test
