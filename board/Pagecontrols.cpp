// Page controls: the play button "$Play" and the page slider "$PageSlider" that a part with several
// pages gets as picture children, so that a run can start and stop its page playback and change its page
// by dragging the knob. The run engine's mouse handling gives the controls their effect; here they are
// made, laid out and removed.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr const char* kPlayName = "$Play";
constexpr const char* kSliderName = "$PageSlider";
constexpr const char* kButtonImageName = "BtnImage";
// Shows the pause sign while the parent plays.
constexpr const char* kPlayScript = "BtnImage@P=@@e;";
constexpr const char* kSliderMemo =
    "ﾍﾟｰｼﾞｽﾗｲﾀﾞｰはﾄﾞﾗｯｸﾞで親のﾍﾟｰｼﾞを変更します。\n\n選択してﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞごとに位置やサイズを設定可能です。";

// Mouse modes: own mode in bits 0-3, mode towards the parent in bits 4-7.
constexpr uint8_t kClickNextPage = 1;
constexpr uint8_t kParentPlayStop = 3;
constexpr uint8_t kParentMoveToLink = 5;
constexpr uint8_t kParentTurnToLink = 6;
constexpr int16_t kNextPageWithoutEffect = -5;

// The pictures: 64 x 64, drawn in their placement space, which is centred on the picture.
constexpr int32_t kPictureSize = 64;
constexpr int32_t kFrameInset = kPictureSize / 10;
constexpr int32_t kSignInset = kPictureSize / 7;
constexpr uint32_t kFrameColour = 0x808080;
constexpr uint32_t kFaceColour = 0xE0E0E0;
constexpr uint32_t kSignColour = 0x00C000;
constexpr uint32_t kTranslucent = 0x40000000;
constexpr uint32_t kOpaque = 0xFF000000;
// The pause bars: 64 * 0.2 wide, 64 * 0.6 high, 64 * 0.2 below the top, 64 * 0.25 and 64 * 0.55 right of
// the left edge, all truncated.
constexpr int32_t kBarWidth = kPictureSize / 5;
constexpr int32_t kBarHeight = kPictureSize * 3 / 5;
constexpr int32_t kBarTop = kPictureSize / 5;
constexpr int32_t kFirstBarLeft = kPictureSize / 4;
constexpr int32_t kSecondBarLeft = kPictureSize * 11 / 20;

TRect Inset(const TRect& r, int32_t d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// A translucent grey frame with a lighter face.
void DrawButtonFace(TImg& image) {
  image.Fill(kTranslucent | kFrameColour);
  image.FillRect(Inset(image.placeRect(), kFrameInset), kTranslucent | kFaceColour);
}

// A triangle pointing right; its tip is the middle row.
void DrawPlaySign(TImg& image) {
  const TRect r = Inset(image.placeRect(), kSignInset);
  const int32_t middle = (r.top + r.bottom) / 2;
  for (int32_t y = r.top; y < r.bottom; ++y)
    image.FillRect({r.left, y, r.right - 2 * std::abs(y - middle), y + 1}, kTranslucent | kSignColour);
}

void DrawPauseSign(TImg& image) {
  const TRect p = image.placeRect();
  for (int32_t left : {kFirstBarLeft, kSecondBarLeft})
    image.FillRect({p.left + left, p.top + kBarTop, p.left + left + kBarWidth, p.top + kBarTop + kBarHeight},
                   kTranslucent | kSignColour);
}

// Drawn opaque, then made translucent as a whole.
void DrawKnob(TImg& image) {
  image.Fill(kOpaque | kFrameColour);
  image.FillRect(Inset(image.placeRect(), kFrameInset), kOpaque | kFaceColour);
  image.FillDiamond(Inset(image.placeRect(), kSignInset), kOpaque | kSignColour);
  if (!image.HasPixels()) return;
  uint32_t* p = image.pixels();
  for (size_t i = 0, n = static_cast<size_t>(image.width()) * image.height(); i < n; ++i)
    p[i] = (p[i] & 0x00FFFFFF) | kTranslucent;
}

// Draws a 64 x 64 picture and stores it as the picture part's page `page`.
void StorePicture(TObj& part, int32_t page, void (*draw)(TImg&), TObj* sender) {
  const auto store = KindTable(part.kind).SetPageImage;
  if (!part.kindData || store == nullptr) return;
  TImg image(kPictureSize, kPictureSize);
  draw(image);
  store(*part.kindData, page, image, sender);
}

// The control keeps its size on the board whatever the owner's scale.
void KeepBoardSize(TObj& control, const TObj& owner) {
  control.SetScaleX(1 / std::fabs(owner.EffectiveScaleX()));
  control.SetScaleY(1 / std::fabs(owner.EffectiveScaleY()));
  control.SetAngle(0);
  control.SetAlpha(255);
}

// The x that puts the control's left edge on the owner's left edge.
double LeftEnd(const TObj& control, const TObj& owner) {
  return std::trunc(control.EffectiveScaleX() * control.width * 0.5 - owner.width / 2);
}

// The y that puts the control just above the owner's top edge.
double RowAbove(const TObj& control, const TObj& owner) {
  return std::trunc(-(owner.height / 2) - control.EffectiveScaleY() * control.height * 0.5 - 2);
}

TObj* CreatePlayButton(TObj& owner, TObj* sender) {
  TObj* play = TObj::CreateChild(owner, kPlayName, kindPicture, -1);
  StorePicture(*play, 0, DrawButtonFace, sender);
  play->anim.mouseModes = kParentPlayStop << 4;
  play->anim.dragFlags = 0;
  TObj* sign = TObj::CreateChild(*play, kButtonImageName, kindPicture, -1);
  sign->InsertPage(0, "", -1);
  StorePicture(*sign, 0, DrawPlaySign, sender);
  StorePicture(*sign, 1, DrawPauseSign, sender);
  sign->anim.mouseModes = 0;
  sign->anim.dragFlags = 0;
  play->scriptData.script = kPlayScript;
  ScriptService().CompilePart(*play, false);
  KeepBoardSize(*play, owner);
  play->SetX(LeftEnd(*play, owner));
  play->SetY(RowAbove(*play, owner));
  return play;
}

TObj* CreateSlider(TObj& owner, TObj* sender) {
  TObj* slider = TObj::CreateChild(owner, kSliderName, kindPicture, -1);
  StorePicture(*slider, 0, DrawKnob, sender);
  slider->memo = kSliderMemo;
  slider->anim.mouseModes = kParentMoveToLink << 4;
  slider->anim.dragFlags = 0;
  slider->anim.mouseJumpPage = kNextPageWithoutEffect;
  KeepBoardSize(*slider, owner);
  return slider;
}

// Each page puts the knob between one knob width right of the play button (page 0) and the owner's right
// edge (the last page), in proportion to the time at which the page starts.
void PlaceKnob(TObj& owner, TObj& knob) {
  const int32_t last = owner.PageCount() - 1;
  int64_t total = 0;
  for (int32_t i = 0; i < last; ++i) total += owner.GetPageDuration(i);
  if (total <= 0) total = 1;
  const double kw = knob.EffectiveScaleX() * knob.width;
  const auto xStart = static_cast<int64_t>(std::trunc(LeftEnd(knob, owner) + kw));
  const auto xEnd = static_cast<int64_t>(std::trunc(owner.width / 2 - kw * 0.5));
  const double y = RowAbove(knob, owner);
  knob.SetX(static_cast<double>(xStart));
  knob.SetY(y);
  int64_t before = 0;
  for (int32_t i = 0; i <= last; ++i) {
    Placement& k = knob.KeepShownPlacement(i);
    k.x = static_cast<double>(xStart + (xEnd - xStart) * before / total);
    k.y = y;
    before += owner.GetPageDuration(i);
  }
  const Placement* shown = knob.GetPlacement(owner.pageIndex);
  knob.SetX(shown->x);
  knob.SetY(shown->y);
}

// Children that move or turn to change this part's page lose that mode; with `all` false only those
// placed on no page but the current one.
void DropLinkModes(TObj& owner, bool all, TObj* sender) {
  for (auto& c : owner.children) {
    const uint8_t mode = c->GetMouseParentMode();
    if (mode != kParentMoveToLink && mode != kParentTurnToLink) continue;
    if (all || !c->IsOnOtherPage(owner.pageIndex)) c->SetMouseParentMode(0, sender);
  }
}

}  // namespace

void TObj::SetupPageControls(bool click, bool slider, TObj* sender) {
  if (PageCount() == 1) {
    SetMouseMode(0, sender);
    DropLinkModes(*this, true, sender);
    UpdatePageControls(false, true, sender);
    return;
  }
  if (parent) {
    if (click) {
      SetMouseMode(kClickNextPage, sender);
      UpdatePageControls(false, true, sender);
    } else if (slider) {
      SetMouseMode(0, sender);
      UpdatePageControls(true, false, sender);
    } else {
      UpdatePageControls(false, false, sender);
    }
  }
  DropLinkModes(*this, false, sender);
}

void TObj::UpdatePageControls(bool create, bool remove, TObj* sender) {
  TObj* slider = FindChild(kSliderName);
  TObj* play = FindChild(kPlayName);
  if (remove) {
    for (TObj* control : {slider, play})
      if (control) control->RemoveFromPage(-1, sender);
    return;
  }
  if (!create && slider == nullptr) return;
  if (pagePos != std::trunc(pagePos)) GoToPagePos(sender, -1, pageIndex);
  JournalServices& hub = JournalService();
  if (!ModeFlags().player) hub.UndoRecordPartInfo(*this, sender);
  std::vector<TObj*> created;
  if (create && play == nullptr) {
    play = CreatePlayButton(*this, sender);
    created.push_back(play);
  }
  // The button stays in place whatever page is shown.
  if (play)
    for (int32_t i = 0; i < PageCount(); ++i) play->KeepShownPlacement(i);
  if (create && slider == nullptr) {
    slider = CreateSlider(*this, sender);
    created.push_back(slider);
  }
  PlaceKnob(*this, *slider);
  for (TObj* control : created) hub.NotifyPartAddedOrRemoved(nullptr, control, pageIndex, sender);
  hub.NetSendPartInfo(*this, sender);
}

}  // namespace quillory
