// Tool parts: the pivot, the hit mask, drawing and resizing through the part pictures, and the run-mode
// drags that move, turn and scale a tool about its pivot.
//
// Frames: the drag record gives positions in the parent's frame with y down (and the angle turned the
// same way); the drag works with y up, as part positions are stored, and converts once at each end.
#include "parts/Toolobj.h"

#include <cctype>
#include <cmath>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "render/Drawkind.h"

namespace quillory {

namespace {

// Distance at or below which a direction or ratio from the pivot carries no meaning; TurnOrScale
// tests both the grabbed point and the pointer against it before using either.
constexpr double kNear = 0.01;

// Whether `text` starts, after white space and a sign, with a decimal the C library would read.
bool StartsWithDecimal(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  // At most one sign and one point are skipped, so "-.5" passes while "--5" and "." fail and leave
  // the coordinate at 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i < text.size() && text[i] == '.') ++i;
  return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
}

struct Vec {
  double x = 0, y = 0;
};

// Turns counter-clockwise for positive `a` because y points up here: (1, 0) turned by pi/2 gives
// (0, 1).
Vec Rotate(Vec v, double a) {
  const double c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

double Length(Vec v) { return std::hypot(v.x, v.y); }

// A client pixel in the parent's frame, y up.
Vec ParentPoint(const Affine& toParent, int32_t x, int32_t y) {
  return {toParent.X(x, y), -toParent.Y(x, y)};
}

}  // namespace

// For a 64 x 48 tool "=10,20" gives x = 10 - 32 = -22 and y = 24 - 20 = 4. The halves are integer
// divisions, the same ones HitCode uses.
ToolPivot ParseToolPivot(std::string_view text, int32_t w, int32_t h) {
  ToolPivot p;
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return p;
  const std::string_view afterEquals = text.substr(equals + 1);
  // A missing X does not end the parse: "=,20" keeps x at 0 and still reads Y after the comma.
  if (StartsWithDecimal(afterEquals)) p.x = ReadCNumber(afterEquals) - w / 2;
  const size_t comma = afterEquals.find(',');
  if (comma == std::string_view::npos) return p;
  const std::string_view afterComma = afterEquals.substr(comma + 1);
  if (StartsWithDecimal(afterComma)) p.y = h / 2 - ReadCNumber(afterComma);
  return p;
}

int32_t ToolCodeOfAlpha(uint32_t alpha) {
  switch (alpha) {
    case 0:
      return 0;
    case 255:
      return 2;
    case 254:
      return 3;
    case 253:
      return 4;
    default:
      return 1;
  }
}

TToolObjData::TToolObjData(TObj& owner) : owner_(&owner), picture_(owner, "!0"), mask_(owner, "!1") {}

TToolObjData::~TToolObjData() = default;

void TToolObjData::ReopenStreams() {
  picture_.Reopen();
  mask_.Reopen();
}

TRect TToolObjData::GetContentRect() const { return CenteredRect(owner_->width, owner_->height); }

void TToolObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  picture_.Draw(target, clip, t, opacity);
}

// Both pictures must change together, since HitCode addresses the mask by the part's own width and
// height.
void TToolObjData::Resize(const TRect& rect) {
  picture_.Resize(rect);
  mask_.Resize(rect);
}

void TToolObjData::EncodeForSave(int32_t q, std::vector<std::string>& names) {
  picture_.StoreForSave(q, names);
  mask_.StoreForSave(q, names);
}

void TToolObjData::Recompress(int32_t q) {
  picture_.Compress(q);
  mask_.Compress(q);
}

int32_t TToolObjData::HitCode(double x, double y) {
  const int32_t w = owner_->width, h = owner_->height;
  // NaN would pass every range test below and infinity has no pixel, so both are turned away
  // before the casts to int32_t.
  if (!(std::isfinite(x) && std::isfinite(y))) return 0;
  // Flooring comes before the shift so that points left of the centre land in the right column:
  // with w = 64, x = -0.5 gives -1 + 32 = 31. The range test stays in double, so huge values never
  // reach the cast.
  const double px = std::floor(x) + w / 2, py = std::floor(y) + h / 2;
  if (px < 0 || py < 0 || px >= w || py >= h) return 0;
  const int32_t c = static_cast<int32_t>(px), r = static_cast<int32_t>(py);
  // Loads a region of one pixel, as only the alpha under the pointer matters.
  const std::unique_ptr<TImg> pixel = mask_.LoadRegion({0, 0, w, h}, {c, r, c + 1, r + 1});
  if (!pixel->HasPixels()) return 0;
  return ToolCodeOfAlpha(pixel->pixels()[0] >> 24);
}

void TToolObjData::Drag(const ToolDragRecord& record) {
  switch (record.handle) {
    case 1:
      return Move(record);
    case 3:
    case 6:
    case 8:
      return TurnOrScale(record);
    default:
      return;
  }
}

// Only the linear part of toParent is applied, because a displacement has no translation. Each
// call starts from the position at the press, so repeated calls don't add up rounding. With m.a =
// 0.5 and m.b = 0, a pointer 10 pixels to the right moves the part by 5.
void TToolObjData::Move(const ToolDragRecord& r) {
  const Affine& m = r.toParent;
  const double dx = r.x - r.startX, dy = r.y - r.startY;
  const double x = r.partX + m.a * dx + m.b * dy;
  const double y = -(r.partY + m.d * dx + m.e * dy);
  TObj& part = *owner_;
  if (x == part.x && y == part.y) return;
  const double oldX = part.x, oldY = part.y;
  part.x = x;
  part.y = y;
  part.CommitX(nullptr, &oldX);
  part.CommitY(nullptr, &oldY);
}

// Keeps the pivot's place Q in the parent fixed and finds the scale k and angle a that bring the
// grabbed point A towards the pointer C. With p and Q at (0, 0), A = (10, 0) and C = (0, 20), k is
// 20 / 10 = 2 and a is pi - pi/2 = pi/2.
void TToolObjData::TurnOrScale(const ToolDragRecord& r) {
  TObj& part = *owner_;
  const ToolPivot pivot = ParseToolPivot(part.text, part.width, part.height);
  const Vec p{pivot.x, pivot.y};
  const Vec start{r.partX, -r.partY};
  const double a0 = -r.angle, sx0 = r.scaleX, sy0 = r.scaleY;
  const Vec S = ParentPoint(r.toParent, r.startX, r.startY);
  const Vec C = ParentPoint(r.toParent, r.x, r.y);
  // The grabbed point in the part's frame at the press, and the pivot's place in the parent.
  Vec A = Rotate({S.x - start.x, S.y - start.y}, -a0);
  // Undoes the scale at the press; an axis scaled to 0 can't be undone, so its coordinate becomes
  // 0.
  A = {sx0 != 0 ? A.x / sx0 : 0, sy0 != 0 ? A.y / sy0 : 0};
  const Vec pr = Rotate({p.x * sx0, p.y * sy0}, a0);
  const Vec Q{pr.x + start.x, pr.y + start.y};
  const double grab = Length({p.x - A.x, p.y - A.y});
  // The part's present values stand wherever the handle leaves one alone, and for both when the
  // grab was on the pivot.
  double k = part.EffectiveScaleX(), a = part.angle;
  if (grab > kNear) {
    const double reach = Length({Q.x - C.x, Q.y - C.y});
    const double e = reach > kNear ? std::atan2(C.y - Q.y, Q.x - C.x) : 0;
    if (r.handle != 6) k = reach / grab;
    if (r.handle != 8) a = std::atan2(A.y - p.y, p.x - A.x) - e;
  }
  // The pivot's offset after the new scale and turn. Taking it from Q holds the pivot still: p =
  // (10, 0), k = 2, a = 0 and Q.x = 100 put the part at x = 80.
  const Vec held = Rotate({p.x * k, p.y * k}, a);
  const double oldX = part.x, oldY = part.y, oldSX = part.scaleX, oldSY = part.scaleY, oldA = part.angle;
  part.x = Q.x - held.x;
  part.y = Q.y - held.y;
  part.scaleX = k;
  part.scaleY = k;
  part.angle = a;
  // All five properties are set before the first commit, so no commit runs on a half-changed
  // placement.
  part.CommitX(nullptr, &oldX);
  part.CommitY(nullptr, &oldY);
  part.CommitScaleX(nullptr, &oldSX);
  part.CommitScaleY(nullptr, &oldSY);
  part.CommitAngle(nullptr, &oldA);
}

// --- the kind table ---

namespace {

// The cast holds because these handlers are registered only for kindTool, whose create makes a
// TToolObjData.
TToolObjData& ToolData(KindData& data) { return static_cast<TToolObjData&>(data); }

}  // namespace

void RegisterToolKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TToolObjData>(part); };
  k.ReopenStreams = [](KindData& d) { ToolData(d).ReopenStreams(); };
  k.PrepareForSave = [](KindData& d, int32_t quality, std::vector<std::string>& moved) {
    ToolData(d).EncodeForSave(quality, moved);
  };
  k.Recompress = [](KindData& d, int32_t quality) { ToolData(d).Recompress(quality); };
  k.GetContentRect = [](KindData& d) { return ToolData(d).GetContentRect(); };
  k.Resize = [](KindData& d, const TRect& rect, TObj*) { ToolData(d).Resize(rect); };
  k.Drag = [](KindData& d, const ToolDragRecord& record) { ToolData(d).Drag(record); };
  k.HitMask = [](KindData& d, double x, double y) { return ToolData(d).HitCode(x, y); };
  RegisterKind(kindTool, k);
  RegisterDrawRoutine(kindTool, [](KindData& d, const DrawCall& c) {
    ToolData(d).Draw(c.target, c.clip, c.transform, c.alpha);
  });
}

}  // namespace quillory
