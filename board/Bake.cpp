// Baking a part's scale or rotation into its content. The content is resampled (or a figure's points
// moved) so that the part can drop its scale or its turn; what hangs on the part (its keyframes on the
// parent's other pages, its children's keyframes, its connectors) is carried along so that the part and
// everything on it look the same on every page.
//
// Two linear maps carry a bake: R takes a point of the part's frame before the bake to the point of its
// frame after it that shows the same spot, and S = R^-1 takes a pixel of the new content to the pixel of
// the old content that shows there (the destination-to-source form the resampling kinds draw with).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr double kMinScale = 1e-10;
constexpr double kAngleNoise = 1e-10;
constexpr int32_t kMaxSide = 10000;
constexpr int32_t kMinControlSide = 8;

// The scales and angle of one keyframe.
struct Pose {
  double scaleX = 1;
  double scaleY = 1;
  double angle = 0;
};

// The linear part of a level with `p`: scale, then turn (the frame convention of board/Geometry.h).
Affine PoseMap(const Pose& p) {
  const double c = std::cos(p.angle);
  const double s = std::sin(p.angle);
  return {c * p.scaleX, s * p.scaleY, 0, -s * p.scaleX, c * p.scaleY, 0};
}

// The inverse of PoseMap, exact for any scales that are not zero (the bake keeps them off zero), where
// a general inverse would give up on a small determinant.
Affine PoseInverse(const Pose& p) {
  const double c = std::cos(p.angle);
  const double s = std::sin(p.angle);
  return {c / p.scaleX, -s / p.scaleX, 0, s / p.scaleY, c / p.scaleY, 0};
}

// m * n of the linear parts.
Affine Times(const Affine& m, const Affine& n) {
  return {m.a * n.a + m.b * n.d, m.a * n.b + m.b * n.e, 0, m.d * n.a + m.e * n.d, m.d * n.b + m.e * n.e, 0};
}

// The keyframe that comes nearest to the linear map `m`: the turn of the image of the x axis, the x scale
// its length, the y scale the part of the image of the y axis across it (a shear, which a keyframe
// cannot hold, is dropped). The angle is the whole-turn representative nearest `near`, and `near` itself
// when they differ by no more than rounding noise.
Pose NearestPose(const Affine& m, double near) {
  const double ux = m.a, uy = m.d, vx = m.b, vy = m.e;
  const double alpha = ux == 0 && uy == 0 ? 0 : std::atan2(uy, ux);
  const double c = std::cos(alpha);
  const double s = std::sin(alpha);
  // A keyframe angle turns the x axis to -angle in frame coordinates (y downwards).
  const double off = WrapAngle(alpha + near);
  return {c * ux + s * uy, -s * vx + c * vy, std::fabs(off) > kAngleNoise ? near - off : near};
}

// NearestPose with the sign of the x scale given: a mirror stays on the axis it was on, so that the
// pages in between turn the way they did.
Pose NearestPoseWithSign(Affine m, bool negativeX, double near) {
  if (negativeX) m.a = -m.a, m.d = -m.d;
  Pose p = NearestPose(m, near);
  if (negativeX) p.scaleX = -p.scaleX;
  return p;
}

// (x, y) := m.(x, y)
void MapPoint(const Affine& m, double& x, double& y) {
  const double nx = m.a * x + m.b * y;
  y = m.d * x + m.e * y;
  x = nx;
}

// |v| with the sign of `sign`, 0 counting as positive.
double WithSignOf(double v, double sign) { return sign < 0 ? -std::fabs(v) : std::fabs(v); }

// Parts that show an icon rather than content keep the sign of their scales and their angle.
bool KeepsIconPose(uint8_t kind) { return kind == kindRecording || kind == kindSound || kind == kindMidi; }

// One side of the new content: the wanted length rounded and held to the limits, with the factor by
// which the limits made it differ from the wanted length (1 when they did not).
struct Side {
  int32_t length;
  double cut;
};

Side LimitSide(double wanted, int32_t least) {
  const double rounded = std::trunc(wanted + 0.5);
  const double held = std::clamp(rounded, double(least), double(kMaxSide));
  return {static_cast<int32_t>(held), held != rounded && wanted > 0 ? held / wanted : 1};
}

// The target scale magnitude of a scale bake on one axis: the largest the part shows at on any page of
// the parent, so that no page loses resolution.
void LargestScales(TObj& part, double& mx, double& my) {
  mx = part.scaleX;
  my = part.scaleY;
  if (part.parent == nullptr) return;
  for (int32_t i = 0; i < part.parent->PageCount(); ++i) {
    if (i == part.parent->pageIndex) continue;
    const Placement* pl = part.GetPlacement(i);
    if (pl == nullptr) continue;
    if (std::fabs(pl->scaleX) > std::fabs(mx)) mx = pl->scaleX;
    if (std::fabs(pl->scaleY) > std::fabs(my)) my = pl->scaleY;
  }
}

void SetPose(TObj& part, const Pose& p) {
  part.SetAngle(p.angle);
  part.SetScaleX(p.scaleX);
  part.SetScaleY(p.scaleY);
}

// The per-kind content step, before the part takes its new size.
void BakeContent(TObj& part, const Affine& r, const Affine& s, int32_t w, int32_t h, TObj* sender) {
  if (part.kind == kindTable) TableContentChanged(part, sender);
  if (!part.kindData) return;
  KindData& data = *part.kindData;
  const KindHandlers& k = KindTable(part.kind);
  switch (part.kind) {
    case kindFigure:
      if (k.Transform) k.Transform(data, r, w, h);
      if (k.FitSizeToBounds) k.FitSizeToBounds(data);
      break;
    case kindPicture:
    case kindStoredPicture:
    case kindExecution:
    case kindTool:
    case kindShape:
      if (k.Transform) k.Transform(data, s, w, h);
      break;
    case kindMetafile:
      if (k.MarkChanged) k.MarkChanged(data, sender);
      break;
    default:
      break;
  }
}

void FitFigure(TObj& part) {
  if (part.kind != kindFigure || !part.kindData) return;
  if (auto fit = KindTable(part.kind).FitSizeToBounds) fit(*part.kindData);
}

// The part's keyframes on the parent's other pages take the content's new frame: the same look
// through the new content, L' = L . S.
void CarryOtherPages(TObj& part, bool bakeScale, const Pose& before, const Pose& after, const Affine& s) {
  TObj* parent = part.parent;
  if (parent == nullptr || parent->PageCount() < 2) return;
  for (int32_t i = 0; i < parent->PageCount(); ++i) {
    if (i == parent->pageIndex) continue;
    Placement* pl = part.GetPlacement(i);
    if (pl == nullptr) continue;
    if (bakeScale) {
      // S is a plain scale here, so the keyframe keeps its angle exactly.
      pl->scaleX *= after.scaleX / before.scaleX;
      pl->scaleY *= after.scaleY / before.scaleY;
      continue;
    }
    // The keyframe turns back by what the content turned; a mirror on this page alone stays a mirror.
    const Affine m = Times(PoseMap({pl->scaleX, pl->scaleY, pl->angle}), s);
    const Pose p = NearestPoseWithSign(m, pl->scaleX < 0, pl->angle + after.angle - before.angle);
    pl->scaleX = p.scaleX;
    pl->scaleY = p.scaleY;
    pl->angle = p.angle;
  }
}

void CarryConnectors(TObj& part, const Affine& r) {
  for (auto& k : part.connectors) MapPoint(r, k->localX, k->localY);
  for (TConnector* copy : RunService().SavedConnectorCopies()) {
    if (copy->owner != &part) break;
    MapPoint(r, copy->localX, copy->localY);
  }
}

// Every child's keyframe on every page of the part follows R: its place, and its axes as far as a
// keyframe can hold them.
void CarryChildren(TObj& part, const Affine& r) {
  const std::string label = part.name + " 変換中";
  for (PageEntry& page : part.pages) {
    if (!page.placements) continue;
    PlacementList& list = *page.placements;
    const auto n = static_cast<int32_t>(list.size());
    for (int32_t j = 0; j < n; ++j) {
      if (j % 10 != 9) UpdateProgress(label, j * 100 / n);
      Placement& pl = *list[j];
      const uint8_t kind = pl.part->kind;
      if (kind == kindPen || kind == kindPaint) continue;
      double px = pl.x, py = -pl.y;
      MapPoint(r, px, py);
      pl.x = px;
      pl.y = -py;
      const Pose p = NearestPose(Times(r, PoseMap({pl.scaleX, pl.scaleY, pl.angle})), pl.angle);
      if (KeepsIconPose(kind)) {
        pl.scaleX = WithSignOf(p.scaleX, pl.scaleX);
        pl.scaleY = WithSignOf(p.scaleY, pl.scaleY);
        continue;
      }
      pl.scaleX = p.scaleX;
      pl.scaleY = p.scaleY;
      pl.angle = kind == kindControl ? 0 : p.angle;
    }
  }
}

// The descendants with relative scale, depth first, a child before its own children.
void CollectRelativeBelow(const TObj& part, std::vector<TObj*>& list) {
  for (const auto& c : part.children) {
    if (c->relativeScale) list.push_back(c.get());
    CollectRelativeBelow(*c, list);
  }
}

}  // namespace

void TObj::SwitchOffRelativeScaleBelow(std::vector<TObj*>& list) {
  const size_t first = list.size();
  CollectRelativeBelow(*this, list);
  // Deepest first: a part's relative scale is read against its parent's stored scale, which switching
  // the parent off first would change under it.
  for (size_t i = list.size(); i-- > first;) list[i]->SetRelativeScale(false);
}

void TObj::BakeTransform(bool bakeScale, TObj* sender) {
  if (bakeScale ? EffectiveScaleX() == 1 && EffectiveScaleY() == 1 : angle == 0) return;
  const PumpLockGuard lock;
  const double savedPos = pagePos;
  SetPagePos(pageIndex);
  std::vector<TObj*> relativeBelow;
  SwitchOffRelativeScaleBelow(relativeBelow);
  const bool ownRelative = relativeScale;
  SetRelativeScale(false);
  if (std::fabs(scaleX) < kMinScale) SetScaleX(kMinScale);
  if (std::fabs(scaleY) < kMinScale) SetScaleY(kMinScale);
  const Pose before{scaleX, scaleY, angle};

  // The new size, and the pose that shows it as before. A scale bake resamples at the largest scale
  // any page uses; a turn bake keeps the scales and holds the turned content in its bounding box.
  Pose target{before.scaleX, before.scaleY, 0};
  double wantedW = 0, wantedH = 0;
  if (bakeScale) {
    // A figure's points take the whole scale.
    target = {1, 1, before.angle};
    if (kind != kindFigure) {
      double mx = 1, my = 1;
      LargestScales(*this, mx, my);
      target.scaleX = std::fabs(before.scaleX) / std::fabs(mx);
      target.scaleY = std::fabs(before.scaleY) / std::fabs(my);
    }
    wantedW = std::fabs(before.scaleX) * width / target.scaleX;
    wantedH = std::fabs(before.scaleY) * height / target.scaleY;
  } else {
    const TRect b = GetBoundsRectUniform(parent, 1.0, nullptr);
    wantedW = b.Width() / std::fabs(before.scaleX);
    wantedH = b.Height() / std::fabs(before.scaleY);
  }
  const int32_t least = kind == kindControl ? kMinControlSide : 1;
  const Side sideW = LimitSide(wantedW, least);
  const Side sideH = LimitSide(wantedH, least);
  // Content that the limits make smaller (or larger) is resampled to fit, and the scale keeps the rest
  // so that the part does not change its look.
  target.scaleX /= sideW.cut;
  target.scaleY /= sideH.cut;
  const int32_t w = sideW.length;
  const int32_t h = sideH.length;

  SetPose(*this, target);
  const Pose after{scaleX, scaleY, angle};
  const Affine r = Times(PoseInverse(after), PoseMap(before));
  const Affine s = Times(PoseInverse(before), PoseMap(after));

  BakeContent(*this, r, s, w, h, sender);
  CarryOtherPages(*this, bakeScale, before, after, s);
  CarryConnectors(*this, r);
  if (w != width || h != height) SetSize(w, h, sender);
  SetPose(*this, after);
  FitFigure(*this);
  if (kind == kindMetafile && kindData) {
    const KindHandlers& k = KindTable(kind);
    if (k.ToggleFlip)
      k.ToggleFlip(*kindData, EffectiveScaleX() * before.scaleX < 0, EffectiveScaleY() * before.scaleY < 0);
    if (k.Render) k.Render(*kindData);
  }
  SetRelativeScale(ownRelative);
  CarryChildren(*this, r);
  ApplyPagePos(1, sender);
  for (TObj* d : relativeBelow) d->SetRelativeScale(true);
  FitFigure(*this);
  if (kind == kindText && kindData)
    if (auto scaleFonts = KindTable(kind).ScaleFontsToSize) scaleFonts(*kindData, w, h, sender);
  UpdateConnectors(nullptr);
  SetPagePos(savedPos);
}

void TObj::BakeTextScale(TObj* sender) {
  if (kind != kindText && kind != kindTable && kind != kindMetafile && kind != kindControl) return;
  const double ex = EffectiveScaleX();
  const double ey = EffectiveScaleY();
  const double ax = std::fabs(ex);
  const double ay = std::fabs(ey);
  const bool changed = ex != 1 || ey != 1;
  if (kind == kindText) {
    if (!changed) return;
    const KindHandlers& k = KindTable(kind);
    if (!kindData || !k.IsAutoSized || !k.IsAutoSized(*kindData)) return;
    // The text grows by the larger factor; what is left on the other axis stays as scale.
    if (ax > 1 || ay > 1 || (ax < 1 && ay < 1)) {
      if (ax >= ay) {
        const double rest = ey * height;
        scaleX = scaleY = ax;
        BakeTransform(true, sender);
        SetScaleY(rest / height);
        if (ex < 0) SetScaleX(-EffectiveScaleX());
      } else {
        const double rest = ex * width;
        scaleX = scaleY = ay;
        BakeTransform(true, sender);
        SetScaleX(rest / width);
        if (ey < 0) SetScaleY(-EffectiveScaleY());
      }
    }
    if (k.SetRenderPending) k.SetRenderPending(*kindData);
    if (!ModeFlags().player) DialogsService().LoadText(*this);
  } else if (changed) {
    scaleX = ax;
    scaleY = ay;
    if (kind == kindTable)
      JournalService().NotifyTextChanged(*this, SysVarCode::SendApplyMag, "2", nullptr, -1, "");
    BakeTransform(true, sender);
    if (ex < 0) SetScaleX(-EffectiveScaleX());
    if (ey < 0) SetScaleY(-EffectiveScaleY());
  }
  if (kind == kindControl && angle != 0) BakeTransform(false, sender);
  std::vector<TObj*> shown;
  if (const PlacementList* list = PageList(pageIndex))
    for (const auto& pl : *list) shown.push_back(pl->part);
  for (TObj* c : shown) c->BakeTextScale(sender);
}

}  // namespace quillory
