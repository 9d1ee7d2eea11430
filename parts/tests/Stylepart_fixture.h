// What the pen and paint tests share: a document holding one style part with its record stream and
// picture children, and the icon image being rendered.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "parts/Imageobj.h"
#include "render/Drawkind.h"
#include "render/Icons.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {

class StylePartTest : public ::testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;
  using Pixels = std::vector<uint32_t>;

  StylePartTest(uint8_t kind, const char* name) : kind_(kind), name_(name) {}
  void SetUp() override {
    root = TObj::CreateRoot("Board", kindControl);
    part = TObj::CreateChild(*root, name_, kind_, 0);
  }
  TPFile& file() { return *root->container; }
  std::string RecordName() const { return part->GetFullPath() + "!0"; }
  void Put(const Bytes& b) {
    TVFile f(&file(), RecordName());
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  Bytes Stream() { return *TVFile(&file(), RecordName()).ReadWhole(); }
  // Raised by every change of the record stream's runs.
  uint64_t Generation() { return file().GetExtentList(RecordName())->generation; }
  // A picture child of w x h at the part's centre whose one page holds `pixels` (rows top first).
  void AddPictureChild(int32_t w, int32_t h, const Pixels& pixels) {
    TObj* c = TObj::CreateChild(*part, "C", kindPicture, 0);
    c->width = w, c->height = h;
    TVFile f(&file(), c->GetFullPath() + "!0");
    f.Clear();
    f.Write(pixels.data(), static_cast<int64_t>(pixels.size() * 4));
    static_cast<TImageObjData&>(*c->kindData).ReopenStreams();
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;

 private:
  uint8_t kind_;
  const char* name_;
};

// The 32 x 32 icon image being rendered, for as long as it lives, and a share icon in one key colour.
struct IconCanvas {
  IconCanvas() : target(TImg::CreateInRect(-16, -16, 16, 16)), share(std::make_unique<TImg>(32, 32)) {
    IconTargetImage() = target.get();
  }
  ~IconCanvas() { IconTargetImage() = nullptr; }
  // Runs the kind's draw routine into the icon at identity transform and full opacity.
  void Draw(uint8_t kind, KindData& data, const TObj& reference) {
    DrawTransform t;
    t.toLocal = {1, 0, 0, 0, 1, 0};
    t.toTarget = {1, 0, 0, 0, 1, 0};
    DrawRoutineOf(kind)(data, DrawCall{*target, target->placeRect(), t, 255, 1, 1, &reference});
  }
  uint32_t At(int32_t row, int32_t col) const { return target->Row(row)[col]; }

  std::unique_ptr<TImg> target;
  std::unique_ptr<TImg> share;
};

// The rows and columns of the reduced-preview sign.
inline const std::vector<std::pair<int, int>> kReducedSign = {
    {26, 29}, {27, 28}, {27, 29}, {27, 30}, {28, 27}, {28, 28}, {28, 29}, {28, 30}, {28, 31}};

}  // namespace quillory
