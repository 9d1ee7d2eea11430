/*
 * Lets the user pick a rectangle of a part, an output size, a frame rate and a loop count for a
 * clip, and hands them back as a SaveClipChoice. The shared state is `clip`: handlers that change
 * the area or the size write to it and call UpdateControls, which derives the edit texts and
 * output size and ends in ShowArea, where the selection frame is placed. ClipTarget must be set
 * before FormShow, which draws the preview, loads the stored settings and lets Panel1Resize
 * compute the ClipScale that the mouse handlers depend on. OKBtnClick stores `clip` and sets
 * ClipAccepted, without which no result is passed on.
 */
#include "docfiles/Saveclip.h"

#include <algorithm>
#include <cmath>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "docfiles/Aviexport.h"
#include "docfiles/Services.h"
#include "render/Render.h"
#include "run/Printlines.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

// The position is the meaning: sizePreset stores the index, UpdateControls handles 1 and 2 as
// factors and reads entries from 3 on as width, 'x', height. Reordering would change what stored
// settings select.
const char* const kClipSizePresets[kClipSizePresetCount] = {
    "x 1", "x 2", "x 1/2", "160x120", "320x240", "640x480", "800x600", "480x270", "960x540", "1920x1080"};

namespace {

constexpr int32_t kMaxArea = 9999, kLoopCounts = 11;

bool InAreaRange(int32_t v) { return v >= 0 && v <= kMaxArea; }

// Gives a pointer into the header of the container at the part's top parent, so writing through it
// changes that container. Null when there is no part or no container.
ClipSettings* ClipSettingsOf(TObj* part) {
  if (part == nullptr) return nullptr;
  TPFile* container = TopParentOf(*part).container.get();
  return container ? &container->header.clipExport : nullptr;
}

}  // namespace

// Repairs a copy and leaves the stored settings alone. One edge outside 0 to 9999 discards the
// whole area and falls back to mode 0, whose edges UpdateControls fills in.
ClipSettings ReadClipSettings(const ClipSettings& stored) {
  ClipSettings s = stored;
  if (s.areaMode < 0 || s.areaMode > 2) s.areaMode = 0;
  if (!InAreaRange(s.left) || !InAreaRange(s.top) || !InAreaRange(s.right) || !InAreaRange(s.bottom)) {
    s.areaMode = 0;
    s.left = s.top = s.right = s.bottom = 0;
  }
  if (s.sizePreset < 0 || s.sizePreset >= kClipSizePresetCount) s.sizePreset = 0;
  // The loop index sits in the upper 16 bits and is limited to 0 to 10. Flags 0x00320A01 hold
  // index 50, which becomes 10, giving 0x000A0A01; the lower 16 bits are kept.
  const int32_t loop = std::clamp((s.flags >> 16) & 0xFFFF, 0, kLoopCounts - 1);
  s.flags = (loop << 16) | (s.flags & 0xFFFF);
  s.width = std::max(s.width, 1);
  s.height = std::max(s.height, 1);
  return s;
}

int32_t TSaveClipF::W() const { return ClipTarget ? ClipTarget->width : 0; }
int32_t TSaveClipF::H() const { return ClipTarget ? ClipTarget->height : 0; }

void TSaveClipF::FormShow() {
  // Cleared on each showing, so closing the form without OK reports false even if the model was
  // accepted before.
  ClipAccepted = false;
  if (ClipTarget) {
    TImg image(std::max(W(), 1), std::max(H(), 1));
    const ClipSettings* stored = ClipSettingsOf(ClipTarget);
    const uint32_t background = TopParentOf(*ClipTarget).container
                                    ? TopParentOf(*ClipTarget).container->header.backgroundColor
                                    : 0xFFFFFF;
    // The colour is combined with a full alpha byte, because the ARGB32 preview would otherwise
    // treat the background as transparent.
    image.Fill(0xFF000000u | background);
    DrawTreeToImage(*ClipTarget, *ClipTarget, image, ClipTarget->pageIndex, 1.0, 1.0);
    // This QImage only borrows the pixels of `image`, which is destroyed at the end of the block;
    // copy() gives the preview memory of its own.
    preview = QImage(reinterpret_cast<const uchar*>(image.pixels()), image.width(), image.height(),
                     image.width() * 4, QImage::Format_ARGB32)
                  .copy();
    // Must precede Panel1Resize, which already places the frame from `clip`. Without a container
    // `clip` keeps its present values.
    if (stored) clip = ReadClipSettings(*stored);
    Panel1Resize();
  }
  // Bit 1 is inverted: set means no height limit. The session setting overrides the bit just
  // loaded from the stored settings.
  const bool adjust = WhiteboardService().SessionSettings().limitMovieHeight;
  clip.flags = adjust ? clip.flags & ~2 : clip.flags | 2;
  UpdateControls();
}

void TSaveClipF::FormHide() { preview = QImage(); }

// Fits the preview into the panel with a 2 pixel margin; the side with the larger ratio sets the
// scale. A preview of 800x600 in a 404x404 panel gives ratios 2.0 and 1.5, so ClipScale is 2 and
// Image1 is 400x300 at (2, 52). A small preview is enlarged, with ClipScale below 1.
void TSaveClipF::Panel1Resize() {
  if (preview.isNull()) return;
  const int32_t pw = std::max(panel.width() - 4, 1), ph = std::max(panel.height() - 4, 1);
  const int32_t bw = preview.width(), bh = preview.height();
  if (static_cast<double>(bw) / pw >= static_cast<double>(bh) / ph) {
    ClipScale = static_cast<double>(bw) / pw;
    const int32_t h = static_cast<int32_t>(int64_t{pw} * bh / bw);
    Image1 = QRect(2, (panel.height() - h) / 2, pw, h);
  } else {
    ClipScale = static_cast<double>(bh) / ph;
    const int32_t w = static_cast<int32_t>(int64_t{ph} * bw / bh);
    Image1 = QRect((panel.width() - w) / 2, 2, w, ph);
  }
  ShowArea(clip.left, clip.top, clip.right, clip.bottom);
}

// Converts part pixels to panel pixels. With ClipScale 2 and Image1 at (2, 52), the area from
// (200, 150) to (600, 450) gives a 200x150 frame at (102, 127).
void TSaveClipF::ShowArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Shape2 = QRect(static_cast<int>(Image1.left() + left / ClipScale),
                 static_cast<int>(Image1.top() + top / ClipScale),
                 static_cast<int>((right - left) / ClipScale), static_cast<int>((bottom - top) / ClipScale));
  Shape1 = Shape2.adjusted(-1, -1, 1, 1);
  // Hidden while the mouse button is down and for an empty or reversed area.
  OKBtn2Visible = !pressed && Shape2.width() > 0 && Shape2.height() > 0;
  OKBtn2Corner = QPoint(Shape2.left() + Shape2.width() - 1, Shape2.top() + Shape2.height() - 1);
}

void TSaveClipF::UpdateControls() {
  if (!ClipTarget) return;
  const int32_t w0 = W(), h0 = H();
  AreaComboBox = clip.areaMode;
  // Modes 0 and 1 recompute the edges on each call, so a handler that sets its own edges must
  // switch to mode 2 first. Mode 1 takes the middle half: a width of 101 gives 25 to 75.
  if (clip.areaMode == 0) {
    clip.left = clip.top = 0;
    clip.right = w0;
    clip.bottom = h0;
  } else if (clip.areaMode == 1) {
    clip.left = w0 / 4;
    clip.top = h0 / 4;
    clip.right = w0 / 4 + w0 / 2;
    clip.bottom = h0 / 4 + h0 / 2;
  }
  LeftEdit = std::to_string(clip.left);
  TopEdit = std::to_string(clip.top);
  RightEdit = std::to_string(clip.right);
  BottomEdit = std::to_string(clip.bottom);
  TrGIFCBox = (clip.flags & 1) != 0;
  MovieSizeAutoAddjustCBox = (clip.flags & 2) == 0;
  int64_t w = clip.right - clip.left, h = clip.bottom - clip.top;
  if (clip.sizePreset == 1) {
    w *= 2;
    h *= 2;
  } else if (clip.sizePreset == 2) {
    w /= 2;
    h /= 2;
  } else if (clip.sizePreset >= 3 && clip.sizePreset < kClipSizePresetCount) {
    const std::string text = kClipSizePresets[clip.sizePreset];
    const size_t x = text.find('x');
    w = LeadingInteger(text.substr(0, x));
    h = LeadingInteger(text.substr(x + 1));
  }
  // Only sizes derived from the area are limited: 1280x960 becomes 640x480, while the preset
  // 1920x1080 stays. The width is scaled before `h` is overwritten, since it needs the old height.
  if (MovieSizeAutoAddjustCBox && clip.sizePreset < 3 && h > 480) {
    w = w * 480 / h;
    h = 480;
  }
  // Bits 8 to 15 hold the frame rate; 0 means not set and becomes 10.
  if (((clip.flags >> 8) & 0xFF) == 0) clip.flags |= 10 << 8;
  FPSUpDown = (clip.flags >> 8) & 0xFF;
  LoopCountCBox = (clip.flags >> 16) & 0xFFFF;
  SaveSizeWEdit = std::to_string(w);
  SaveSizeHEdit = std::to_string(h);
  clip.width = static_cast<int32_t>(w);
  clip.height = static_cast<int32_t>(h);
  SaveSizeSelectCBox = clip.sizePreset;
  ShowArea(clip.left, clip.top, clip.right, clip.bottom);
}

void TSaveClipF::AreaComboBoxChange() {
  clip.areaMode = std::clamp(AreaComboBox, 0, 2);
  ClipPickedPart = nullptr;
  UpdateControls();
}

void TSaveClipF::AreaEditsChanged() {
  const int32_t l = LeadingInteger(LeftEdit), t = LeadingInteger(TopEdit), r = LeadingInteger(RightEdit),
                b = LeadingInteger(BottomEdit);
  // Texts written by UpdateControls read back as the same edges, so they end here and don't turn
  // mode 0 or 1 into mode 2.
  if (l == clip.left && t == clip.top && r == clip.right && b == clip.bottom) return;
  clip.areaMode = 2;
  clip.left = l;
  clip.top = t;
  clip.right = r;
  clip.bottom = b;
  ClipPickedPart = nullptr;
  UpdateControls();
}

void TSaveClipF::Image1MouseDown(int32_t x, int32_t y) {
  pressed = true;
  dragged = false;
  pressX = x;
  pressY = y;
}

void TSaveClipF::Image1MouseMove(int32_t x, int32_t y) {
  if (!pressed) return;
  const int64_t dx = x - pressX, dy = y - pressY;
  // A move counts as a drag from 20 pixels on (20 * 20 = 400) and stays one until the next press,
  // even if the pointer returns. Shorter moves remain a click.
  if (dx * dx + dy * dy >= 400) dragged = true;
  if (!dragged) return;
  x = std::clamp(x, 0, Image1.width());
  y = std::clamp(y, 0, Image1.height());
  // The smaller coordinate becomes the left edge, so dragging works in any direction: pressed at
  // 150 and moved to 50 with ClipScale 2 gives 100 to 300.
  clip.left = static_cast<int32_t>(std::min(pressX, x) * ClipScale);
  clip.right = static_cast<int32_t>(std::max(pressX, x) * ClipScale);
  clip.top = static_cast<int32_t>(std::min(pressY, y) * ClipScale);
  clip.bottom = static_cast<int32_t>(std::max(pressY, y) * ClipScale);
  clip.areaMode = 2;
  UpdateControls();
}

void TSaveClipF::Image1MouseUp(int32_t x, int32_t y) {
  if (!pressed) return;
  // Must be cleared before ShowArea, which keeps the OK button hidden while `pressed` is set.
  pressed = false;
  if (dragged || !ClipTarget) {
    ShowArea(clip.left, clip.top, clip.right, clip.bottom);
    return;
  }
  // Part bounds are measured from the middle of the target, so the click is moved there too: in a
  // 400x300 part with ClipScale 2, a click at (150, 75) becomes (100, 0). The half sizes are added
  // back when the edges are set.
  const int32_t bx = static_cast<int32_t>(x * ClipScale - W() / 2),
                by = static_cast<int32_t>(y * ClipScale - H() / 2);
  TObj* found = nullptr;
  TRect bounds;
  if (const PlacementList* list = ClipTarget->PageList(ClipTarget->pageIndex))
    for (const auto& placement : *list) {
      TObj* part = placement->part;
      // Skipping the last picked part lets repeated clicks on one spot switch between two
      // overlapping parts. Over a single part the second click finds nothing and selects the whole
      // target, and the third picks the part again.
      if (!part || part == ClipPickedPart) continue;
      bounds = part->GetBoundsRect(ClipTarget, 1.0, 1.0, nullptr);
      if (bx >= bounds.left && bx < bounds.right && by >= bounds.top && by < bounds.bottom) {
        found = part;
        // The first hit in list order wins, and leaving the loop here keeps its rectangle in
        // `bounds` for use below.
        break;
      }
    }
  if (found) {
    clip.areaMode = 2;
    clip.left = bounds.left + W() / 2;
    clip.top = bounds.top + H() / 2;
    clip.right = bounds.right + W() / 2;
    clip.bottom = bounds.bottom + H() / 2;
  } else {
    clip.areaMode = 0;
  }
  ClipPickedPart = found ? found : ClipTarget;
  UpdateControls();
}

void TSaveClipF::SaveSizeSelectCBoxChange() {
  clip.sizePreset = std::clamp(SaveSizeSelectCBox, 0, kClipSizePresetCount - 1);
  ClipPickedPart = nullptr;
  UpdateControls();
}

void TSaveClipF::MovieSizeAutoAddjustCBoxClick() {
  clip.flags = MovieSizeAutoAddjustCBox ? clip.flags & ~2 : clip.flags | 2;
  UpdateControls();
}

void TSaveClipF::TrGIFCBoxClick() { clip.flags = TrGIFCBox ? clip.flags | 1 : clip.flags & ~1; }

// Replaces only bits 8 to 15. A rate of 0 stays in the flags until UpdateControls next turns it
// into 10.
void TSaveClipF::FPSEditChange() { clip.flags = (clip.flags & ~0xFF00) | ((FPSUpDown & 0xFF) << 8); }

void TSaveClipF::LoopCountCBoxChange() {
  clip.flags = (std::clamp(LoopCountCBox, 0, kLoopCounts - 1) << 16) | (clip.flags & 0xFFFF);
}

void TSaveClipF::SetDefaultBtnClick() {
  clip.areaMode = 0;
  // Zero clears transparency and the loop index and turns the height limit on, as its bit is
  // inverted; UpdateControls then puts in the rate of 10.
  clip.flags = 0;
  clip.sizePreset = 0;
  MovieSizeAutoAddjustCBox = true;
  UpdateControls();
}

void TSaveClipF::StoreInto(TObj* part) const {
  if (ClipSettings* stored = ClipSettingsOf(part)) *stored = clip;
}

void TSaveClipF::OKBtnClick() {
  // The size edits are read only here, so a typed size replaces the derived one unless
  // UpdateControls has rewritten the edits since. This must happen before StoreInto copies `clip`.
  clip.width = std::max(LeadingInteger(SaveSizeWEdit), 1);
  clip.height = std::max(LeadingInteger(SaveSizeHEdit), 1);
  StoreInto(ClipTarget);
  StoreInto(ShellService().DocumentRoot());
  ClipAccepted = true;
}

void TSaveClipF::Result(SaveClipChoice& choice) const {
  choice.transparent = (clip.flags & 1) != 0;
  choice.framesPerSecond = (clip.flags >> 8) & 0xFF;
  choice.loopCount = (clip.flags >> 16) & 0xFF;
  choice.width = clip.width;
  choice.height = clip.height;
  choice.area = TRect{clip.left, clip.top, clip.right, clip.bottom};
}

// `choice` is written only after OK and is otherwise left as the caller passed it.
bool ShowSaveClipDialog(TObj& target, bool gif, SaveClipChoice& choice) {
  TSaveClipF model;
  model.ClipTarget = &target;
  model.ClipGifMode = gif;
  ShowSaveClipForm(model);
  if (model.ClipAccepted) model.Result(choice);
  return model.ClipAccepted;
}

}  // namespace quillory
