// The face of a recording part: its state icon, the step mark and the progress bar of playback.
#include <algorithm>
#include <memory>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "journal/Recobj.h"
#include "parts/Stylepart.h"
#include "render/Drawkind.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kFace = 64;

// Share icon `index` (32 x 32) at double size into the 64 x 64 face.
void DrawIcon2x(TImg& face, int32_t index) {
  const TImg* icon = ShellService().ShareIcon(index);
  if (!icon || !icon->HasPixels() || icon->width() * 2 != kFace || icon->height() * 2 != kFace) return;
  for (int32_t r = 0; r < kFace; ++r) {
    const uint32_t* src = icon->Row(r / 2);
    uint32_t* dst = face.Row(r);
    for (int32_t c = 0; c < kFace; ++c) dst[c] = src[c / 2];
  }
}

void FillRows(TImg& face, int32_t top, int32_t bottom, int32_t left, int32_t right, uint32_t colour) {
  for (int32_t r = top; r < bottom; ++r)
    for (int32_t c = left; c < right; ++c) face.Row(r)[c] = colour;
}

}  // namespace

void TRecObjData::DrawFace(const DrawCall& call) {
  // The face is scaled into a picture of the part's size: a damaged record's size draws nothing.
  if (!call.target.HasPixels() || !PictureSizeFits(*Part)) return;
  std::unique_ptr<TImg> face = TImg::CreateInRect(-kFace / 2, -kFace / 2, kFace / 2, kFace / 2);
  DrawIcon2x(*face, State + 19);
  if (Part->anim.stepAnim) {
    const uint32_t key = face->Row(32)[25];
    for (int32_t r = 0; r < kFace; ++r)
      for (int32_t c = 0; c < kFace; ++c)
        if (face->Row(r)[c] == key) face->Row(r)[c] = 0xFFCCCC00u;
  }
  if (State == jsPlaying || State == jsPaused) {
    const int32_t progress = std::clamp<int32_t>(PlayCounters[kPlayProgress], 0, 50);
    FillRows(*face, 56, 58, 7, 57, 0xFF202020u);
    FillRows(*face, 48, 56, 7, progress + 7, 0xFF40FF40u);
    FillRows(*face, 48, 56, progress + 7, 57, 0xFF004000u);
  }
  const int32_t w = Part->width, h = Part->height;
  if ((w != kFace || h != kFace) && w > 0 && h > 0) {
    auto scaled = std::make_unique<TImg>(w, h);
    const double matrix[6] = {static_cast<double>(kFace) / w, 0, 0, 0, static_cast<double>(kFace) / h, 0};
    face->DrawAffine(*scaled, scaled->placeRect(), matrix, 255, 0, 0);
    face = std::move(scaled);
  }
  DrawIconImage(*face, call);
}

}  // namespace quillory
