#include <cmath>
#include <numbers>
#include <vector>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "run/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr uint8_t kPageNumberButtonIndex = 12;

// The rotation and the scales along the turned axes of a forward transform (y down): rotation is
// atan2 of the transformed x axis, which is the negative of the angle a part would need to show it.
struct Apparent {
  double rotation = 0;
  double sx = 1;
  double sy = 1;
};

Apparent ApparentOf(const Affine& m) {
  const double rotation = m.a == 0 && m.d == 0 ? 0 : std::atan2(m.d, m.a);
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  return {rotation, c * m.a + s * m.d, -s * m.b + c * m.e};
}

// Icon parts keep their mirroring and their angle: only the size of a scale is taken.
bool IsIconKind(uint8_t kind) { return kind == kindSound || kind == kindMidi || kind == kindRecording; }

double WithSignOf(double magnitude, double sign) { return std::copysign(std::fabs(magnitude), sign); }

// z brought by whole turns into [-pi, pi).
double WrapToHalfOpen(double z) {
  constexpr double kTurn = 2 * std::numbers::pi;
  return z - std::floor((z + std::numbers::pi) / kTurn) * kTurn;
}

}  // namespace

void TKRExeDM::SimPauseMItemClick() { RunService().TogglePause(); }

void TKRExeDM::ObjCalcOrRunMItemClick() {
  RunServices& run = RunService();
  if (TObj* part = run.ActivePart(); part != nullptr && part->kind == kindText) run.CalcTextPart(*part);
}

void TKRExeDM::KeepApparentTransform(TObj& copy, TObj& source) {
  // Relative scales would make the copy's scale depend on its new parent's while it is set.
  std::vector<TObj*> relative;
  copy.SwitchOffRelativeScaleBelow(relative);
  if (copy.relativeScale) {
    copy.SetRelativeScale(false);
    relative.push_back(&copy);
  }
  const bool icon = IsIconKind(copy.kind);

  DrawTransform t;
  source.GetBoundsRectUniform(nullptr, 1, &t);
  const Apparent shown = ApparentOf(t.toTarget);
  const double total = WrapToHalfOpen(shown.rotation + copy.angle);
  if (icon) {
    copy.scaleX = WithSignOf(shown.sx, copy.EffectiveScaleX());
    copy.scaleY = WithSignOf(shown.sy, copy.EffectiveScaleY());
  } else {
    copy.scaleX = shown.sx;
    copy.scaleY = shown.sy;
    if (copy.kind == kindControl)
      copy.angle = 0;
    else if (std::fabs(total) > 1e-10)
      copy.angle -= total;
  }

  // Under a parent below the page container, the parent's own turn and scale are taken back out.
  if (copy.parent != nullptr && copy.parent != Container) {
    copy.parent->GetBoundsRectUniform(Container, 1, &t);
    const Apparent back = ApparentOf(t.toLocal);
    if (icon) {
      copy.scaleX = std::fabs(back.sx) * copy.EffectiveScaleX();
      copy.scaleY = std::fabs(back.sy) * copy.EffectiveScaleY();
    } else {
      copy.scaleX = copy.EffectiveScaleX() * back.sx;
      copy.scaleY = copy.EffectiveScaleY() * back.sy;
      if (copy.kind != kindControl && std::fabs(back.rotation) > 1e-10)
        copy.angle = WrapToHalfOpen(copy.angle - back.rotation);
    }
  }

  for (auto it = relative.rbegin(); it != relative.rend(); ++it) (*it)->SetRelativeScale(true);
}

bool TKRExeDM::HasPartHierarchy(const TObj* part) {
  if (part == nullptr || part->parent == nullptr) return false;
  if (part->parent != part->root) return true;
  const PlacementList* list = part->PageList(part->pageIndex);
  if (list == nullptr) return false;
  for (const auto& placed : *list) {
    const TObj& child = *placed->part;
    if (child.kind == kindFigure && !child.relativeScale) return true;
    if (child.kind != kindPen && child.kind != kindPaint && child.kind != kindFigure) return true;
  }
  return false;
}

void TKRExeDM::EndPageSlide() {
  if (ScrubBasePage == -1) return;
  ScrubBasePage = -1;
  ScrubPage = Container != nullptr ? Container->pageIndex : 0;
  LayoutToolbar();
  InvalidateButton(kPageNumberButtonIndex);
}

int32_t TKRExeDM::GetButtonHeightInPage() const {
  if (Container == nullptr || BoardHeight <= 0) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(ButtonRects[1].Height()) * Container->height /
                              BoardHeight);
}

// Recorded pointer items are kept in journals and shared boards but move nothing here.
void TKRExeDM::ApplyRemotePointerEvent(double) {}

}  // namespace quillory
