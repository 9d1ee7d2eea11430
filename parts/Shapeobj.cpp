// Shape parts: the shape text, the picture stream and its compression, drawing, resizing and building the
// picture through a temporary figure.
#include "parts/Shapeobj.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "journal/Services.h"
#include "parts/Figureobj.h"
#include "parts/Imageobj.h"
#include "parts/Paintobj.h"
#include "parts/Penobj.h"
#include "render/Drawkind.h"
#include "render/Render.h"

namespace quillory {

namespace {

constexpr int32_t kShapeMaxSide = 10000;
constexpr int32_t kMaxWidth = 1000;

std::string RectText(const TRect& r) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return buf;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The dash of a dashed pen as its brush picture, one period long: half the period (width 1) or three
// quarters of it (other widths) in the colour; dash-dot: a dash of half the period, a gap, a dot of a
// sixth, a gap.
std::unique_ptr<TImg> DashPicture(int32_t style, int32_t width, uint32_t colour) {
  // DrawShape stretches this picture to a period of 4 or 6 stroke widths, so in strokes style 1
  // gives a dash of 3 and a gap of 1 (2 and 2 at width 1), and style 2 gives 3, 1, 1 and 1.
  auto img = std::make_unique<TImg>(style == 1 ? 32 : 48, 32);
  const TRect& r = img->placeRect();
  if (style == 1) {
    img->FillRect({-16, r.top, width == 1 ? 0 : 8, r.bottom}, colour);
  } else {
    img->FillRect({-24, r.top, 0, r.bottom}, colour);
    img->FillRect({8, r.top, 16, r.bottom}, colour);
  }
  return img;
}

// The temporary figure that draws a shape: its path, its pen and (filled shapes) its paint.
class ShapeFigure {
 public:
  ShapeFigure(TObj& shape, int32_t w, int32_t h) : shape_(shape) {
    // The figure is a real child of the shape while it exists, which is how RenderInto, drawing
    // the shape's children, reaches it.
    figure_ = TObj::CreateChild(shape, "DrawObj", kindFigure, -1);
    figure_->SetSizeCentered(w, h, nullptr);
  }
  ~ShapeFigure() {
    // The path is read while the figure still exists; the streams under it are then deleted, so
    // that building leaves no data of the temporary figure in the document.
    const std::string path = figure_->GetFullPath();
    TObj::Destroy(figure_);
    if (TPFile* file = shape_.root ? shape_.root->container.get() : nullptr)
      file->DeleteObjectStreams(path, true);
  }
  ShapeFigure(const ShapeFigure&) = delete;
  ShapeFigure& operator=(const ShapeFigure&) = delete;

  TObj& part() { return *figure_; }
  TDrawObjData& data() { return static_cast<TDrawObjData&>(*figure_->kindData); }
  TObj* AddChild(const char* name, uint8_t kind) { return TObj::CreateChild(*figure_, name, kind, -1); }
  void Add(uint8_t type, double x, double y) {
    data().SetElement(static_cast<int32_t>(data().elements.size()), type, x, y);
  }
  void AddLines(std::initializer_list<std::pair<double, double>> points) {
    for (const auto& [x, y] : points) Add(feLine, x, y);
  }
  // Renders the shape part's children into the canvas, centred on the shape.
  void RenderInto(TImg& canvas) { DrawObjectsToImage(shape_, shape_, canvas, shape_.pagePos, 1, 1); }

 private:
  TObj& shape_;
  TObj* figure_;
};

// The path of a shape of half size e x g in the figure (a circle scaled into an ellipse by the figure).
void AddShapePath(ShapeFigure& f, const std::string& name, double e, double g, int32_t w, int32_t h) {
  constexpr double kPi = 3.14159265358979323846;
  if (name == "Rect") {
    f.AddLines({{-e, -g}, {e, -g}, {e, g}, {-e, g}, {-e, -g}});
  } else if (name == "Ellipse") {
    // The circle takes the longer half side as its radius and the scale shrinks the other
    // direction: e 50 and g 100 give radius 100 and scaleX 0.5. Build passes halves of at least 1,
    // so the divisor is not 0.
    const bool upright = w < h;
    if (upright)
      f.part().SetScaleX(2 * e / (2 * g));
    else
      f.part().SetScaleY(2 * g / (2 * e));
    const double x = upright ? 0 : e, y = upright ? g : 0;
    f.Add(feMove, -x, -y);
    f.Add(feArc, x, y);
    f.Add(feMove, -x, -y);
  } else if (name == "Triangle") {
    f.AddLines({{-e, g}, {0, -g}, {e, g}, {-e, g}});
  } else if (name == "Pentagon" || name == "Hexagon") {
    const bool five = name == "Pentagon";
    // One step more than there are corners repeats the first and closes the outline. Truncation
    // also drops rounding noise, such as sin(2 pi) coming out near -2e-16, so the last point
    // equals the first.
    for (int32_t k = 0; k <= (five ? 5 : 6); ++k) {
      const double phi = five ? k * 2 * kPi * 0.2 + 3 * kPi / 2 : k * 2 * kPi / 6;
      f.Add(feLine, std::trunc(e * std::cos(phi)), std::trunc(g * std::sin(phi)));
    }
  } else if (StartsWith(name, "ArrowTwo")) {
    // Tested before Arrow, because that prefix matches ArrowTwo as well.
    f.AddLines({{-e - 1, 0}, {e - 1, 0}});
  } else if (StartsWith(name, "Arrow")) {
    f.AddLines({{-e, 0}, {e - 1, 0}});
  } else {
    // Any other name, an empty one included, draws as a plain horizontal line.
    f.AddLines({{-e, 0}, {e, 0}});
  }
}

}  // namespace

// --- the shape text ---

int32_t ReadShapeNumber(std::string_view field) {
  size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
  // Unsigned arithmetic lets long numbers wrap modulo 2^32, so a colour written unsigned keeps its
  // bits: 4278190335 reads as -16776961, which is 0xFF0000FF. Reading stops at the first non-digit
  // ("12px" gives 12), and no digits give 0.
  uint32_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(field[i] - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

ShapeText ParseShapeText(std::string_view text) {
  std::string_view fields[6];
  // Missing fields stay empty and read as 0, and text after the sixth field is ignored:
  // "Rect,1,0,2" gives style 1, fill 0, width 2, colour 0 and margin 0.
  for (size_t k = 0; k < 6; ++k) {
    const size_t comma = text.find(',');
    fields[k] = text.substr(0, comma);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  ShapeText s;
  s.name = std::string(fields[0]);
  s.style = ReadShapeNumber(fields[1]);
  s.fill = ReadShapeNumber(fields[2]);
  s.width = ReadShapeNumber(fields[3]);
  s.colour = ReadShapeNumber(fields[4]);
  s.margin = ReadShapeNumber(fields[5]);
  return s;
}

std::string FormatShapeText(const ShapeText& s) {
  // The order has to match ParseShapeText; a comma inside the name would move the later fields
  // along by one.
  return s.name + "," + std::to_string(s.style) + "," + std::to_string(s.fill) + "," +
         std::to_string(s.width) + "," + std::to_string(s.colour) + "," + std::to_string(s.margin);
}

// Finds the smallest margin that, added on each side of a b x c box, covers the opaque pixels.
// Each test can only raise the margin found so far: b 100, c 50 and bounds of left -52, top -30,
// right 53, bottom 30 give 2, then 3, then 5, and the bottom already fits.
int32_t ShapeMarginFor(const TRect& opaque, int32_t b, int32_t c) {
  const int32_t hb = b / 2, hc = c / 2;
  int32_t j = 0;
  if (opaque.left < 0 && hb < -opaque.left) j = -opaque.left - hb;
  if (opaque.right > 0 && j + hb < opaque.right) j = opaque.right - hb;
  if (opaque.top < 0 && j + hc < -opaque.top) j = -opaque.top - hc;
  if (opaque.bottom > 0 && j + hc < opaque.bottom) j = opaque.bottom - hc;
  return j;
}

// --- the stream ---

TShapeObjData::TShapeObjData(TObj& owner) : owner_(&owner), picture_(owner, "!0") {
  // The margin is the builder's own number; one from elsewhere is kept within what a build can leave.
  margin_ = std::clamp(ParseShapeText(owner.text).margin, 0, kShapeMaxSide);
}

TShapeObjData::~TShapeObjData() = default;

void TShapeObjData::ReopenStream() { picture_.Reopen(); }

TRect TShapeObjData::GetPartRect() const { return CenteredRect(owner_->width, owner_->height); }

TRect TShapeObjData::GetInnerRect() const {
  return CenteredRect(owner_->width - 2 * margin_, owner_->height - 2 * margin_);
}

std::unique_ptr<TImg> TShapeObjData::LoadRegion(const TRect& stored, const TRect& place) {
  return picture_.LoadRegion(stored, place);
}

// --- compression ---

void TShapeObjData::StoreCompressed(int32_t q, std::vector<std::string>& names) {
  picture_.StoreForSave(q, names);
}

void TShapeObjData::Compress(int32_t q) { picture_.Compress(q); }

// --- drawing and resizing ---

void TShapeObjData::Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity) {
  picture_.Draw(target, clip, t, opacity);
}

void TShapeObjData::Resize(const TRect& rect) {
  // Rebuild stores a finished picture itself, so a resize arriving while it sets the part's size
  // must not crop or pad the old one.
  if (!rebuilding_) picture_.Resize(rect);
}

// --- building ---

std::unique_ptr<TImg> TShapeObjData::Build(int32_t b, int32_t c) {
  const auto side = [](int32_t v) {
    // Widened to 64 bits because the magnitude of the lowest int32_t does not fit in 32; -40 gives
    // 40 and 0 gives 1.
    return static_cast<int32_t>(std::clamp<int64_t>(std::abs(int64_t{v}), 1, kShapeMaxSide));
  };
  b = side(b), c = side(c);
  ShapeText s = ParseShapeText(owner_->text);
  s.width = std::clamp(s.width, 0, kMaxWidth);
  // The border o leaves room for what is drawn outside the box, and even sides let the canvas
  // centre exactly. For b 100, c 50 and width 2, o is 84, the canvas 268 x 218 and the half sizes
  // passed on are 50 and 25.
  const int32_t o = (std::max(b, c) + 2 * s.width + 64) / 2;
  const int32_t W = 2 * ((b + 2 * o + 1) / 2), H = 2 * ((c + 2 * o + 1) / 2);
  std::unique_ptr<TImg> canvas = TImg::CreateInRect(-W / 2, -H / 2, W / 2, H / 2);
  if (!canvas->HasPixels()) return canvas;
  s.colour = static_cast<int32_t>(static_cast<uint32_t>(s.colour) | 0xFF000000u);
  if (s.fill != 0 && !StartsWith(s.name, "Line") && !StartsWith(s.name, "Arrow")) s.style = 0;
  DrawShape(*canvas, s, W / 2 - o, H / 2 - o);
  const int32_t j = ShapeMarginFor(canvas->GetOpaqueBounds(), b, c);
  canvas->ResizeCanvas(b + 2 * j, c + 2 * j);
  if (!canvas->HasPixels()) return canvas;
  // Margin and text change only after the last test for memory, so a build that fails leaves both
  // as they were.
  margin_ = j;
  s.margin = j;
  owner_->SetObjText(FormatShapeText(s));
  return canvas;
}

void TShapeObjData::DrawShape(TImg& canvas, const ShapeText& s, int32_t e, int32_t g) {
  const int32_t w = canvas.width(), h = canvas.height();
  const auto colour = static_cast<uint32_t>(s.colour);
  ShapeFigure f(*owner_, w, h);
  TObj* pen = f.AddChild("Pen", kindPen);
  TPenObjData* penData = PenDataOf(pen);
  pen->SetScaleY(double(s.width) / pen->height);
  penData->colour = colour;
  penData->type = 1;
  if (s.fill != 0) PaintDataOf(f.AddChild("Paint", kindPaint))->colour = colour;
  if (s.style == 1 || s.style == 2) {
    const std::unique_ptr<TImg> dash = DashPicture(s.style, s.width, colour);
    // As a child of the pen, the dash becomes part of the brush that MakeBrush renders from the
    // pen's children; the scales below stretch it to the pen's box.
    TObj* picture = TObj::CreateChild(*pen, "PenImage", kindPicture, -1);
    static_cast<TImageObjData&>(*picture->kindData).SetPageImage(-1, dash.get(), nullptr);
    picture->SetScaleX(double(pen->width) / picture->width);
    picture->SetScaleY(double(pen->height) / picture->height);
    penData->type = 3;
    // The pen's width is one period of the dash: width 5 gives 20 pixels for style 1 and 30 for
    // style 2.
    pen->SetScaleX(double(s.width) * (s.style == 1 ? 4 : 6) / pen->width);
  }
  AddShapePath(f, s.name, e, g, w, h);
  f.RenderInto(canvas);
  if (!StartsWith(s.name, "Arrow")) return;
  // The heads are solid and of one size whatever the stroke.
  penData->type = 0;
  pen->SetScaleX(1);
  // The shaft is already in the canvas, so its path makes way and the second rendering adds the
  // heads.
  f.data().SetElement(-1, feDelete, 0, 0);
  // 32 * tan(30 degrees) is about 18.47, cut to 18: with e 50 the right head runs through (18,
  // 18), (50, 0) and (18, -18).
  const double spread = std::trunc(32 * std::tan(3.14159265358979323846 / 6)), x = e;
  f.AddLines({{x - 32, spread}, {x, 0}, {x - 32, -spread}});
  if (StartsWith(s.name, "ArrowTwo")) {
    f.Add(feMove, -x + 32, spread);
    f.AddLines({{-x, 0}, {-x + 32, -spread}});
  }
  f.RenderInto(canvas);
}

void TShapeObjData::Rebuild(int32_t a, int32_t b, TObj* sender) {
  // Only the inner size is compared, so a call with the same size returns here even when the text
  // has changed since the last build.
  if (a == owner_->width - 2 * margin_ && b == owner_->height - 2 * margin_) return;
  // Taken before Build changes the margin and SetSizeCentered the size, since the journal is given
  // the old rectangle beside the new one.
  const std::string oldText = RectText(owner_->GetShapeRect());
  const std::unique_ptr<TImg> canvas = Build(a, b);
  // Without memory for the picture the part keeps its shape.
  if (!canvas->HasPixels()) return;
  if (owner_->width != canvas->width() || owner_->height != canvas->height()) {
    rebuilding_ = true;
    owner_->SetSizeCentered(canvas->width(), canvas->height(), sender);
    rebuilding_ = false;
    // A part cut to its largest size keeps the middle of the picture, so stream and part stay in step.
    if (owner_->width != canvas->width() || owner_->height != canvas->height())
      canvas->ResizeCanvas(owner_->width, owner_->height);
  }
  // Stored once the size is settled, because TPartPicture tells raw pixels by a length of exactly
  // width * height * 4 of the part.
  picture_.StoreRaw(*canvas);
  const int32_t page = owner_->parent ? owner_->parent->pageIndex : -1;
  JournalService().NotifyTextChanged(*owner_, SysVarCode::SendResize, RectText(owner_->GetShapeRect()),
                                     sender, page, oldText);
}

// --- the kind table ---

namespace {

TShapeObjData& ShapeData(KindData& data) { return static_cast<TShapeObjData&>(data); }

}  // namespace

void RegisterShapeKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TShapeObjData>(part); };
  k.ReopenStreams = [](KindData& d) { ShapeData(d).ReopenStream(); };
  k.PrepareForSave = [](KindData& d, int32_t quality, std::vector<std::string>& moved) {
    ShapeData(d).StoreCompressed(quality, moved);
  };
  k.Recompress = [](KindData& d, int32_t quality) { ShapeData(d).Compress(quality); };
  // The content rectangle includes the margin, which the next handler reports on its own.
  k.GetContentRect = [](KindData& d) { return ShapeData(d).GetPartRect(); };
  k.ShapeMargin = [](KindData& d) { return ShapeData(d).margin(); };
  k.Resize = [](KindData& d, const TRect& rect, TObj*) { ShapeData(d).Resize(rect); };
  RegisterKind(kindShape, k);
  RegisterDrawRoutine(kindShape, [](KindData& d, const DrawCall& c) {
    ShapeData(d).Draw(c.target, c.clip, c.transform, c.alpha);
  });
}

}  // namespace quillory
