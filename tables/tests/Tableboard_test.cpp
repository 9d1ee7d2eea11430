// A board of table parts as the renderer draws it: the kind's draw routine draws each part from its
// cache, the document save empties the raw caches, and the opened document draws the same picture from
// the kept pictures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "render/Render.h"
#include "tables/Tableobj.h"
#include "tests/fakes/RecordingScriptReports.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::tableboard_test {
namespace {

TTableObjData& TableOf(TObj& part) { return static_cast<TTableObjData&>(*part.kindData); }

// A table part of `disptype` at (x, y) showing `cell` in its first cell.
TObj* AddControl(TObj& root, const char* name, int32_t disptype, double x, const char* cell) {
  TObj* part = TObj::CreateChild(root, name, kindTable, 0);
  part->SetSizeCentered(60, 40, nullptr);
  part->SetX(x);
  TTableObjData& t = TableOf(*part);
  t.cells[0] = cell;
  t.layers[0].disptype = disptype;
  t.layers[0].imgsize = 3;
  t.imagedirty = 1;
  return part;
}

uint32_t At(const TImg& image, int32_t x, int32_t y) { return image.Row(y)[x]; }

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2)
      return false;
  return true;
}

TEST(TableBoardPicture, TableControlsDrawTheSameAfterTheDocumentIsSavedAndOpened) {
  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  testing::RecordingScriptReports reports;
  RegisterTableKind();
  TreeRenderServices renderer;
  platform::ScopedService<RenderSlot, RenderServices> installed(&renderer);
  auto root = TObj::CreateRoot("Board", kindControl);
  root->SetSizeCentered(200, 60, nullptr);
  AddControl(*root, "Grid", dtTable, -65, "12");
  TObj* box = AddControl(*root, "Box", dtCheckBox, 0, "1");
  AddControl(*root, "Button", dtPushButton, 65, "1");

  TImg before(200, 60);
  DrawTreeToImage(*root, *root, before, -1, 1, 1);
  EXPECT_EQ(At(before, 100, 30), 0xFF000000u);  // the checked box's face
  EXPECT_EQ(At(before, 165, 30), 0xFFBFBFBFu);  // the pressed button's face
  EXPECT_EQ(TableOf(*box).imagedirty, 0);
  EXPECT_EQ(TVFile(root->container.get(), "Board/Box!2").GetSize(), 60 * 40 * 4);

  std::vector<uint8_t> document;
  ASSERT_EQ(root->SaveToMemoryStream(document, 100), DocSaveResult::Saved);
  EXPECT_EQ(TVFile(root->container.get(), "Board/Box!2").GetSize(), 0);
  auto opened = TObj::OpenFromStream(document);
  ASSERT_NE(opened->FindChild("Box"), nullptr);
  TImg after(200, 60);
  DrawTreeToImage(*opened, *opened, after, -1, 1, 1);
  size_t differing = 0;
  for (int32_t y = 0; y < 60; ++y)
    for (int32_t x = 0; x < 200; ++x) differing += Near(At(before, x, y), At(after, x, y)) ? 0 : 1;
  EXPECT_EQ(differing, 0u);
  EXPECT_TRUE(reports.lines.empty());
}

}  // namespace
}  // namespace quillory::tableboard_test
