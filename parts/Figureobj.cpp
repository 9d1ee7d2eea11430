// Figure parts: the element record and its stream, editing, bounds with arc extremes, fitting, pen and
// paint inheritance, straightening, arrow heads, wire connectors and figures from pen gestures.
#include "parts/Figureobj.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Mathutil.h"
#include "core/Msgbox.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "journal/Services.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// The count (4), the reserved word (2), four bounds integers (16) and two stroke doubles (16) make
// 38. Each element adds a type byte and two doubles, so a stream of three elements is 38 + 51 = 89
// bytes long.
constexpr int64_t kFixedBytes = 38;
constexpr int64_t kElementBytes = 17;
constexpr double kMinStroke = 0.001;
constexpr double kBoundsMargin = 12;
constexpr int32_t kMinSide = 16;
constexpr int32_t kMaxSide = 10000;
// tan 75 degrees: a head opening of 30 degrees.
constexpr double kArrowSlope = 3.732;
constexpr int32_t kConnectorRadius = 10;

// Truncation toward zero into int32, saturating, NaN as 0: element points come from outside bytes.
int32_t TruncToInt32(double v) {
  // NaN fails both range tests below and would reach the cast, where converting it to an integer
  // is undefined.
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Direction of (x, y) seen from the centre, from 0 up to 2 pi. Taking cy - y turns the downward y
// axis round, so a point straight above the centre gives pi / 2; AddArcExtremes relies on this
// when it pairs angles with box sides.
double AngleFrom(double cx, double cy, double x, double y) {
  double a = SafeArcTan2(cy - y, x - cx);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

bool Coincide(const FigureElement& a, const FigureElement& b) { return a.x == b.x && a.y == b.y; }

// Also false for a closed outline, whose last point repeats the first: such a path has no
// start-to-end direction to align or to put connectors on.
bool DistinctEnds(const std::vector<FigureElement>& e) {
  if (e.size() < 2) return false;
  return std::fabs(e.front().x - e.back().x) + std::fabs(e.front().y - e.back().y) >= 0.001;
}

// The kind test is what permits the cast, because the create handler in RegisterFigureKind makes a
// TDrawObjData for kindFigure.
TDrawObjData* FigureDataOf(TObj* part) {
  if (part == nullptr || part->kind != kindFigure || !part->kindData) return nullptr;
  return static_cast<TDrawObjData*>(part->kindData.get());
}

// The returned reference points at the heap object held by the owner's list, so adding a second
// connector does not disturb a reference to the first. The owner and local position are set before
// UpdateWorldPos, which needs them.
TConnector& AddEndConnector(TObj& owner, double x, double y) {
  auto k = std::make_unique<TConnector>();
  k->kind = ckSnap;
  k->radius = kConnectorRadius;
  k->owner = &owner;
  k->localX = x;
  k->localY = y;
  k->UpdateWorldPos();
  owner.connectors.push_back(std::move(k));
  return *owner.connectors.back();
}

}  // namespace

TDrawObjData::TDrawObjData(TObj& owner) : owner(&owner) {
  Load();
  BuildSqrtTable();
}

TDrawObjData::~TDrawObjData() = default;

// --- storage ---

TPFile* TDrawObjData::Document() const { return owner->root ? owner->root->container.get() : nullptr; }

// Two byte sources feed one reader. With n = 0 the zero-padded head is parsed, so a missing stream
// yields no elements, the default box and the minimum stroke sizes. With n > 0 the stream itself
// is parsed, once its length has matched the count.
void TDrawObjData::Load() {
  elements.clear();
  TPFile* file = Document();
  const std::string name = owner->GetFullPath() + "!0";
  std::optional<TVFile> stream;
  if (file && file->HasStream(name)) stream.emplace(file, name);
  const int64_t size = stream ? stream->GetSize() : 0;
  // The count and, for an empty figure, the rest of a short stream read as zeros.
  std::vector<uint8_t> head = stream ? ReadRecordBytes(*file, name, kFixedBytes + 4) : std::vector<uint8_t>{};
  head.resize(kFixedBytes + 4);
  int32_t n = 0;
  std::memcpy(&n, head.data(), 4);
  // The negative test comes before the product, which is formed in 64 bits so that a huge count
  // cannot wrap round to a plausible length. A count of 0 skips the length test, which lets a
  // short or absent stream through as an empty figure.
  if (n != 0 && (n < 0 || size != kFixedBytes + kElementBytes * int64_t{n})) {
    ShowLoadError();
    return;
  }
  MemorySource headBytes(head);
  std::optional<VFileBytes> streamBytes;
  // A positive n has passed the length test, so the stream is known to exist here.
  if (n > 0) streamBytes.emplace(*stream);
  const ByteSource& source = n > 0 ? static_cast<const ByteSource&>(*streamBytes) : headBytes;
  ByteReader in(source, 4);
  try {
    elements.reserve(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    ShowLoadError();
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    FigureElement e;
    e.type = in.U8();
    e.x = in.F64();
    e.y = in.F64();
    elements.push_back(e);
  }
  in.Skip(2);
  bounds.left = in.I32();
  bounds.top = in.I32();
  bounds.right = in.I32();
  bounds.bottom = in.I32();
  strokeWidth = std::max(in.F64(), kMinStroke);
  strokeHeight = std::max(in.F64(), kMinStroke);
  // A read that failed partway drops all the points rather than keeping a path with some of them
  // made up.
  if (!in.Ok()) elements.clear();
  if (bounds.IsEmpty()) bounds = {-2, -2, 2, 2};
}

void TDrawObjData::ShowLoadError() const {
  ShowErrorMessage(std::string(kFigureLoadError) + "\r\"" + owner->GetFullPath() + "\"\r");
}

// Field order and widths must stay in step with Load, including the two zero bytes that Load
// skips. A part outside a document has nowhere to write and returns at once.
void TDrawObjData::Save() {
  TPFile* file = Document();
  if (file == nullptr) return;
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  out.I32(static_cast<int32_t>(elements.size()));
  for (const FigureElement& e : elements) {
    out.U8(e.type);
    out.F64(e.x);
    out.F64(e.y);
  }
  out.U16(0);
  out.I32(bounds.left);
  out.I32(bounds.top);
  out.I32(bounds.right);
  out.I32(bounds.bottom);
  out.F64(strokeWidth);
  out.F64(strokeHeight);
  if (out.Ok()) SaveRecordIfChanged(*file, owner->GetFullPath() + "!0", bytes);
}

// --- editing ---

void TDrawObjData::MarkChanged() { owner->MarkChanged(); }

int32_t TDrawObjData::CurrentPage() const { return owner->pageIndex; }

void TDrawObjData::SetElement(int32_t index, uint8_t type, double x, double y) {
  const auto count = static_cast<int64_t>(elements.size());
  // A delete with an index that matches no element leaves the list alone, yet the figure is still
  // marked changed at the end.
  if (type == feDelete) {
    if (index == -1) {
      elements.clear();
    } else if (index == -2) {
      if (!elements.empty()) elements.pop_back();
    } else if (index >= 0 && index < count) {
      elements.erase(elements.begin() + index);
    }
  } else if (index >= 0 && index < count) {
    elements[static_cast<size_t>(index)] = {type, x, y};
  } else {
    // A negative index is no element of the list either: appended like any index past the end.
    elements.push_back({type, x, y});
  }
  MarkChanged();
}

// The point is projected on the chord from element i - 1 to element i + 1. With a chord from (0,
// 0) to (100, 0), the point (50, 20) projects to 50 and gives an arc, while (130, 20) projects to
// 130, past the end, and leaves a straight line.
void TDrawObjData::SetArcPoint(int32_t index, double x, double y, bool arrow) {
  if (index < 0) return;
  auto i = static_cast<size_t>(index);
  // An arc needs plain neighbours, so an arc just before the new one becomes a line.
  if (i > 0 && i - 1 < elements.size() && elements[i - 1].type == feArc) elements[i - 1].type = feLine;
  if (i + 1 < elements.size()) {
    elements[i] = {feArc, x, y};
  } else {
    // An index past the end inserts at the end, as the list cannot hold a gap.
    i = std::min(i, elements.size());
    // For a two-element line and index 1 this pushes the old end point to position 2, so the new
    // arc point lies between both ends. An index of 2 or more lands at the end, where no following
    // element exists and the chord step is skipped.
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(i), FigureElement{feArc, x, y});
  }
  if (i > 0 && i + 1 < elements.size()) {
    const FigureElement a = elements[i - 1];
    // Held by reference because the branches below change this element's type; nothing may insert
    // into the list while it is in use. Coinciding ends leave u and t at 0 and so take the arc
    // branch.
    FigureElement& b = elements[i + 1];
    double theta = 0, t = 0, u = 0;
    if (!Coincide(a, b)) {
      theta = std::atan2(b.y - a.y, b.x - a.x);
      t = std::hypot(b.x - a.x, b.y - a.y);
      u = (x - a.x) * std::cos(theta) + (y - a.y) * std::sin(theta);
    }
    if (u < 0) {
      // Behind the start, both elements become moves to the chord's end, so the segment is no
      // longer drawn. Past the end, element i becomes the line and b a move to the same point,
      // which keeps the number of elements unchanged.
      elements[i] = {feMove, b.x, b.y};
      b.type = feMove;
    } else if (u > t) {
      elements[i] = {feLine, b.x, b.y};
      b.type = feMove;
    } else {
      b.type = feLine;
    }
    // A figure with no children at all gets no arrow, even when one is asked for.
    if (arrow && u > t && !owner->children.empty()) {
      TObj* head = FirstChildFigure();
      if (head == nullptr) head = CreateArrowChild();
      ShowArrow(*head, b.x, b.y, theta);
    } else if (TObj* head = FirstChildFigure()) {
      // The arrow child is made transparent, not removed, so a later call can show the same child
      // again. MakeConnectable therefore tests alpha as well as the name.
      head->SetAlpha(0);
    }
  }
  MarkChanged();
}

TObj* TDrawObjData::FirstChildFigure() const {
  for (const auto& child : owner->children)
    if (child->kind == kindFigure) return child.get();
  return nullptr;
}

TObj* TDrawObjData::CreateArrowChild() {
  TObj* head = TObj::CreateChild(*owner, "Arrow", kindFigure, -1);
  // The head is sized before it has a pen of its own: its FindPen call goes out to this figure's
  // pen.
  if (TDrawObjData* data = FigureDataOf(head)) data->MakeArrowHead();
  // The clone is left visible, so by the rule in FindPen the head follows this figure's pen while
  // there is one and uses the clone otherwise.
  if (TObj* p = FindPen()) TObj::Clone(*head, *p, -1).hidden = false;
  return head;
}

void TDrawObjData::ShowArrow(TObj& arrow, double x, double y, double angle) {
  // Elements measure y downwards, while part positions and angles run the other way, hence the two
  // sign changes.
  arrow.SetX(x);
  arrow.SetY(-y);
  arrow.SetAngle(-angle);
  arrow.SetAlpha(255);
  arrow.SetRelativeScale(true);
  arrow.anim.dragFlags = 0;
}

// --- bounds and fitting ---

void TDrawObjData::AddArcExtremes(size_t i, double& x0, double& y0, double& x1, double& y1) const {
  // Element i must have a neighbour on both sides; GetBounds ensures it by turning end arcs into
  // lines first. For an arc from (-10, 0) through (0, -10) to (10, 0) the centre is (0, 0), the
  // span runs from 0 to pi, and the one axis direction inside it, pi / 2, lowers y0 to -10.
  const PointD prev{elements[i - 1].x, elements[i - 1].y};
  const PointD mid{elements[i].x, elements[i].y};
  const PointD next{elements[i + 1].x, elements[i + 1].y};
  double cx = 0, cy = 0;
  RoundCornerCenter(prev, mid, next, cx, cy);
  const double r = std::hypot(mid.x - cx, mid.y - cy);
  const double a = AngleFrom(cx, cy, mid.x, mid.y);
  double a0 = AngleFrom(cx, cy, prev.x, prev.y);
  double a1 = AngleFrom(cx, cy, next.x, next.y);
  if (a0 > a1) std::swap(a0, a1);
  // If the middle point shares an end's angle, it cannot tell which side of the circle is meant,
  // so the whole circle is taken.
  if (a == a0 || a == a1) {
    a0 = 0;
    a1 = 2 * std::numbers::pi;
  } else if (a < a0 || a > a1) {
    // The arc passes through angle 0. With ends at 0.5 and 5.5 and the middle at 6, the span
    // becomes 5.5 to 6.78 and contains 2 pi, the rightmost point. This is why the loop below
    // covers two turns.
    std::swap(a0, a1);
    a1 += 2 * std::numbers::pi;
  }
  for (int k = 0; k < 8; ++k) {
    const double direction = k * std::numbers::pi / 2;
    // The ends are left out of the span because a neighbour that is not an arc adds its own point
    // to the box in GetBounds.
    if (!(direction > a0 && direction < a1)) continue;
    switch (k % 4) {
      case 0:
        x1 = std::max(x1, cx + r);
        break;
      case 1:
        y0 = std::min(y0, cy - r);
        break;
      case 2:
        x0 = std::min(x0, cx - r);
        break;
      default:
        y1 = std::max(y1, cy + r);
        break;
    }
  }
}

TRect TDrawObjData::GetBounds() {
  // Called for their side effects: the stored pen, paint and stroke sizes are brought up to date
  // along with the box.
  FindPen();
  FindPaint();
  double x0 = 1e100, y0 = 1e100, x1 = -1e100, y1 = -1e100;
  for (size_t i = 0; i < elements.size(); ++i) {
    FigureElement& e = elements[i];
    // This changes the stored element, not a copy, so asking for the bounds can alter the path
    // that Save writes.
    if (e.type == feArc && (i == 0 || i + 1 == elements.size())) e.type = feLine;
    if (e.type == feArc) {
      AddArcExtremes(i, x0, y0, x1, y1);
    } else {
      x0 = std::min(x0, e.x), y0 = std::min(y0, e.y);
      x1 = std::max(x1, e.x), y1 = std::max(y1, e.y);
    }
  }
  if (elements.empty()) {
    bounds = {-12, -12, 12, 12};
  } else {
    // A line from (-50, 0) to (50, 0) gives (-62, -12, 62, 12).
    bounds = {TruncToInt32(x0 - kBoundsMargin), TruncToInt32(y0 - kBoundsMargin),
              TruncToInt32(x1 + kBoundsMargin), TruncToInt32(y1 + kBoundsMargin)};
  }
  return bounds;
}

void TDrawObjData::FitSizeToBounds() {
  const TRect b = GetBounds();
  auto side = [](int32_t lo, int32_t hi) {
    // The origin is the part's centre, so the larger extent counts on both sides: bounds from -62
    // to 30 give a width of 124. The 64-bit absolute value keeps a saturated INT32_MIN from
    // overflowing.
    const int64_t s = 2 * std::max(std::llabs(lo), std::llabs(hi));
    return static_cast<int32_t>(std::clamp<int64_t>(s, kMinSide, kMaxSide));
  };
  const int32_t w = side(b.left, b.right);
  const int32_t h = side(b.top, b.bottom);
  if (w != owner->width) {
    owner->width = w;
    MarkChanged();
  }
  if (h != owner->height) {
    owner->height = h;
    MarkChanged();
  }
}

// --- pen and paint ---

TObj* TDrawObjData::FirstPlacedChild(uint8_t kind) const {
  if (const PlacementList* list = owner->PageList(CurrentPage()))
    for (const auto& placement : *list)
      if (placement->part && placement->part->kind == kind) return placement->part;
  return nullptr;
}

TDrawObjData* TDrawObjData::ParentFigure() const { return FigureDataOf(owner->parent); }

// A hidden pen of the figure's own wins outright. A visible one is a fallback that yields to the
// enclosing figure's result, which is found by the same rule outwards. Each outer figure visited
// updates its own pen and stroke fields on the way.
TObj* TDrawObjData::FindPen() {
  pen = FirstPlacedChild(kindPen);
  if (pen == nullptr || !pen->hidden)
    if (TDrawObjData* outer = ParentFigure())
      if (TObj* inherited = outer->FindPen()) pen = inherited;
  if (pen) {
    strokeWidth = pen->width * pen->EffectiveScaleX();
    strokeHeight = pen->height * pen->EffectiveScaleY();
  } else {
    strokeWidth = strokeHeight = 1;
  }
  return pen;
}

TObj* TDrawObjData::FindPaint() {
  paint = FirstPlacedChild(kindPaint);
  if (paint == nullptr || !paint->hidden)
    if (TDrawObjData* outer = ParentFigure())
      if (TObj* inherited = outer->FindPaint()) paint = inherited;
  return paint;
}

// Looks upwards for pen and paint, then goes down into the child figures, since a change here may
// alter what they inherit.
void TDrawObjData::Refresh() {
  MarkChanged();
  FindPen();
  FindPaint();
  for (const auto& child : owner->children)
    if (!child->hidden)
      if (TDrawObjData* data = FigureDataOf(child.get())) data->Refresh();
}

// --- transforms ---

void TDrawObjData::Transform(double a, double b, double c, double d) {
  for (FigureElement& e : elements) {
    // Both old coordinates are needed for both results. A quarter turn with rows (0, -1) and (1,
    // 0) takes (3, 4) to (-4, 3); writing e.x first would feed -4 into the second row.
    const double x = e.x, y = e.y;
    e.x = a * x + b * y;
    e.y = c * x + d * y;
  }
  FitSizeToBounds();
}

void TDrawObjData::MoveDrawing(double dx, double dy) {
  // Unlike Transform, this neither fits the size nor marks the figure changed; both are left to
  // the caller.
  for (FigureElement& e : elements) e.x += dx, e.y += dy;
}

void TDrawObjData::AlignToStroke() {
  if (!DistinctEnds(elements)) return;
  const FigureElement& first = elements.front();
  const FigureElement& last = elements.back();
  const double theta = std::atan2(last.y - first.y, last.x - first.x);
  const double c = std::cos(theta), s = std::sin(theta);
  // The turn is tried on a copy, so a figure that proves too broad is left untouched. For ends (0,
  // 0) and (30, 40), c is 0.6 and s is 0.8, and the last point lands on (50, 0).
  std::vector<FigureElement> turned(elements);
  double x0 = 1e10, y0 = 1e10, x1 = -1e10, y1 = -1e10;
  for (FigureElement& e : turned) {
    const double x = e.x * c + e.y * s;
    const double y = -e.x * s + e.y * c;
    e.x = x, e.y = y;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const double along = x1 - x0, across = y1 - y0;
  if (!(along <= 0.2 * across || across <= 0.2 * along)) return;
  owner->SetAngle(-theta);
  elements = std::move(turned);
  for (const auto& child : owner->children) {
    // Both values are saved before SetX changes the child. The signs of s differ from those used
    // for the elements because child positions measure y upwards.
    const double x = child->x, y = child->y;
    child->SetX(x * c - y * s);
    child->SetY(x * s + y * c);
    child->SetAngle(child->angle + theta);
  }
}

// --- arrows, connectors, gestures, fill ---

void TDrawObjData::MakeArrowHead() {
  double a = 4;
  if (const TObj* p = FindPen()) a = std::max(p->height * p->EffectiveScaleY(), 4.0);
  // Relies on SetElement appending to an empty list in index order. At the minimum half-width of 4
  // the points are (-14.928, 4), (0, 0) and (-14.928, -4).
  SetElement(0, feLine, -kArrowSlope * a, a);
  SetElement(1, feLine, 0, 0);
  SetElement(2, feLine, -kArrowSlope * a, -a);
  FitSizeToBounds();
  Save();
}

void TDrawObjData::AppendScript(const char* line) {
  owner->scriptData.script += line;
  ScriptService().CompilePart(*owner, false);
}

void TDrawObjData::MakeConnectable() {
  if (!DistinctEnds(elements)) return;
  bool isArrow = false;
  for (const auto& child : owner->children)
    if (child->kind == kindFigure && child->name.starts_with("Arrow") && child->alpha != 0) isArrow = true;
  // The script must be compiled before the connectors are linked, as it supplies the variable
  // names they look up. An arrow takes its input at the first point and gives its output at the
  // last.
  AppendScript(isArrow ? "Out=In;\r\n" : "InOut;\r\n");
  const FigureElement first = elements.front(), last = elements.back();
  AddEndConnector(*owner, last.x, last.y).LinkValueByName(isArrow ? "Out" : "InOut");
  AddEndConnector(*owner, first.x, first.y).LinkValueByName(isArrow ? "In" : "InOut");
}

void TDrawObjData::MakeFromGesture(const std::array<int32_t, 4>& points, int32_t viewWidth,
                                   int32_t viewHeight, int32_t mode) {
  const TObj* parent = owner->parent;
  // Without a parent or a map there is nothing to map the points onto.
  if (parent == nullptr || viewWidth <= 0 || viewHeight <= 0) return;
  const double pw = parent->width, ph = parent->height;
  // Tenths of a map pixel become an offset from the parent's centre: with a map 800 wide and a
  // parent 400 wide, 6000 is pixel 600, 200 right of the middle, and maps to 100.
  auto mapX = [&](int32_t v) { return pw * (0.1 * v - viewWidth / 2) / viewWidth; };
  auto mapY = [&](int32_t v) { return ph * (0.1 * v - viewHeight / 2) / viewHeight; };
  const double X0 = mapX(points[0]), Y0 = mapY(points[1]), X1 = mapX(points[2]), Y1 = mapY(points[3]);
  const bool lineMode = mode != 2 && mode != 3;
  // A line too short to have a direction returns before the old elements are cleared.
  if (lineMode && std::fabs(X1 - X0) + std::fabs(Y1 - Y0) < 0.001) return;
  elements.clear();
  const double cx = (X0 + X1) / 2, cy = (Y0 + Y1) / 2;
  // The part is placed at the middle of the gesture and the points are then made relative to it,
  // which keeps the origin at the figure's centre.
  owner->SetX(cx);
  owner->SetY(-cy);
  const double x0 = X0 - cx, y0 = Y0 - cy, x1 = X1 - cx, y1 = Y1 - cy;
  if (mode == 2) {
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}})
      elements.push_back({feLine, x, y});
    FitSizeToBounds();
    return;
  }
  if (mode == 3) {
    // The arc runs from one corner through the opposite one and back to its start. It needs the
    // line elements on either side, as an arc at either end of the list would be turned into a
    // line.
    elements = {{feLine, x0, y0}, {feArc, x1, y1}, {feLine, x0, y0}};
    FitSizeToBounds();
    return;
  }
  const double half = std::hypot(x1 - x0, y1 - y0) / 2;
  // The line lies flat along the part's own x axis and the angle carries its direction: a gesture
  // spanning (60, 80) gives ends at -50 and 50.
  owner->SetAngle(std::atan2(-(y1 - y0), x1 - x0));
  elements = {{feLine, -half, 0}, {feLine, half, 0}};
  FitSizeToBounds();
  TConnector& tail = AddEndConnector(*owner, -half, 0);
  TConnector& tip = AddEndConnector(*owner, half, 0);
  if (mode == 0) {
    ShowArrow(*CreateArrowChild(), half, 0, 0);
    AppendScript("Out=In;\r\n");
    tail.LinkValueByName("In");
    tip.LinkValueByName("Out");
  } else if (mode == 1) {
    AppendScript("InOut;\r\n");
    tail.LinkValueByName("InOut");
    tip.LinkValueByName("InOut");
  }
  owner->UpdateConnectors(nullptr);
  ConnectEndToPartBelow(tail);
  ConnectEndToPartBelow(tip);
  // ConnectEndToPartBelow leaves its connector set as the dragged one, so it has to be cleared
  // after the second end.
  RunService().SetDraggedConnector(nullptr);
  owner->UpdateConnectors(nullptr);
}

void TDrawObjData::ConnectEndToPartBelow(TConnector& end) {
  RunService().SetDraggedConnector(&end);
  double xs[1] = {end.localX}, ys[1] = {end.localY};
  owner->LocalToAncestor(nullptr, xs, ys, 1);
  // The hit may be a part nested deep inside another, so the loop climbs to the ancestor that
  // shares this figure's parent. It ends with none if the hit lies outside that parent.
  TObj* part = ShellService().HitTest(xs[0], ys[0]);
  while (part && part->parent != owner->parent) part = part->parent;
  // The new figure itself lies under its ends; only another part takes a connector.
  if (part == nullptr || part == owner) return;
  const int32_t x = TruncToInt32(end.worldX), y = TruncToInt32(end.worldY);
  if (part->FindConnectorAt(x, y, 0) == nullptr) part->AddConnector(x, y, nullptr);
}

void TDrawObjData::SetPaintColor(uint32_t colour) {
  // Taken before anything changes, because the journal is handed the earlier state together with
  // the changed part.
  std::unique_ptr<TObj> snapshot = TObj::Clone(*owner, false, -1);
  bool same = false;
  if (TObj* old = FirstPlacedChild(kindPaint)) {
    // The colour is read before the old paint is removed from the page. Choosing the same colour
    // again thus removes the fill and creates no new one.
    if (const TPaintObjData* data = PaintDataOf(old)) same = data->colour == colour;
    old->RemoveFromPage(-2, nullptr);
  }
  if (!same) {
    TObj* fill = TObj::CreateChild(*owner, "Paint", kindPaint, -1);
    fill->hidden = false;
    if (TPaintObjData* data = PaintDataOf(fill)) {
      data->subMode = 0;
      data->colour = colour;
    }
    // The top byte of the colour is the opacity: 0x80FF0000 gives 128.
    fill->SetAlpha(static_cast<int32_t>(colour >> 24));
  }
  // Looks the paint up again, so that `paint` does not go on pointing at the child just removed.
  Refresh();
  JournalService().NotifyPartAddedOrRemoved(snapshot.get(), owner, -1, nullptr);
}

// --- the kind table ---

namespace {

// Valid because the create handler below makes a TDrawObjData for each part of this kind.
TDrawObjData& DrawData(KindData& data) { return static_cast<TDrawObjData&>(data); }

}  // namespace

void RegisterFigureKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TDrawObjData>(part); };
  k.WriteForRecord = [](KindData& d, bool) { DrawData(d).Save(); };
  k.WriteForCopy = [](KindData& d) { DrawData(d).Save(); };
  k.Loaded = [](KindData& d, bool) {
    // A figure with a parent does nothing here; Refresh on a figure without one goes down through
    // its visible child figures.
    if (DrawData(d).owner->parent == nullptr) DrawData(d).Refresh();
  };
  k.LoadedOld = [](KindData& d, int32_t) {
    if (DrawData(d).owner->parent == nullptr) DrawData(d).Refresh();
  };
  k.Reload = [](KindData& d) {
    DrawData(d).Load();
    // Load takes the stroke sizes from the stream, and Refresh then replaces them with those of
    // the pen in force.
    DrawData(d).Refresh();
  };
  k.FindPen = [](KindData& d, uint8_t& penType) -> TObj* {
    TObj* pen = DrawData(d).FindPen();
    const TPenObjData* data = PenDataOf(pen);
    penType = data ? data->type : 0;
    return pen;
  };
  k.GetContentRect = [](KindData& d) { return DrawData(d).GetBounds(); };
  k.MoveDrawing = [](KindData& d, int32_t dx, int32_t dy) { DrawData(d).MoveDrawing(dx, dy); };
  k.Transform = [](KindData& d, const Affine& m, int32_t, int32_t) {
    // Passes on just the linear part of the matrix; the translation is left out, as the drawing
    // stays relative to the part's centre.
    DrawData(d).Transform(m.a, m.b, m.d, m.e);
  };
  k.FitSizeToBounds = [](KindData& d) { DrawData(d).FitSizeToBounds(); };
  RegisterKind(kindFigure, k);
  // figdraw: the figure's own rasteriser (parts/Figuredraw.cpp)
  RegisterDrawRoutine(kindFigure, [](KindData& d, const DrawCall& c) {
    DrawData(d).Draw(c.target, c.clip, c.transform, c.alpha, c.zoomX, c.zoomY, c.reference);
  });
}

}  // namespace quillory
