// The time chart: one lane per shown column, the shown rows as time steps; runs of equal texts become a
// level line ("0", "1") or a box holding the text, a colour fill or a page of a picture.
#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "render/Services.h"
#include "tables/Chartgeometry.h"
#include "tables/Tableobj.h"
#include "tables/Tablerender.h"

namespace quillory {
namespace {

bool IsLevel(const std::string& text) { return text == "0" || text == "1"; }

// What the boxes of one call share: the picture and its last drawn page, and the text mask.
struct BoxPainter {
  BoxPainter(TTableObjData& t, TImg& i, const TableSettings& st, const TableLayer& l)
      : table(t), image(i), s(st), layer(l) {}

  TTableObjData& table;
  TImg& image;
  const TableSettings& s;
  const TableLayer& layer;
  // Set on the first lookup whether or not it finds the picture, so a missing name is searched for
  // once per chart and not once per box.
  bool pictureLooked = false;
  TObj* picture = nullptr;
  std::unique_ptr<TImg> work;
  // Pages are clamped to 0 or more, so -1 equals none of them and the first box has its page
  // drawn.
  double lastPage = -1;
  TableTextMask* mask = nullptr;
  int64_t a = 0;

  // Whether the image may have changed.
  bool Box(int64_t xp, int64_t x, int64_t yt, int64_t yb, int64_t F, int64_t lane, int64_t lanes,
           const std::string& text) {
    const TRect& place = image.placeRect();
    const TRect box = Intersect({CheckedNarrow(xp + place.left), CheckedNarrow(yt + place.top),
                                 CheckedNarrow(x + place.left), CheckedNarrow(yb + place.top)},
                                place);
    if (layer.imgtype == 1) {
      // The lane's place on a scale of 4096 picks its shade: with 4 lanes, lane 1 gets 1024 and
      // lane 3 gets 3072.
      const int64_t i = layer.changecolor2 ? lane * 4096 / lanes : 0;
      if (!box.IsEmpty())
        image.FillRect(
            box, TTableObjData::GradientColor(layer.imgcolors, layer.imgcolore, CheckedNarrow(i), 4096));
    }
    if (layer.imgtype >= 2) {
      if (!pictureLooked) {
        pictureLooked = true;
        picture = table.ChildNamed(layer.imgname);
        if (picture) work = WorkImage(*picture);
      }
      if (!picture) return false;
      // Clamping turns an out-of-range number into the nearest page: with 3 pages, "7" gives page
      // 2 and "-1" gives page 0.
      const double page =
          std::clamp(CheckedFinite(ParseNumber(text)), 0.0, std::max<double>(picture->PageCount() - 1, 0));
      // Successive boxes of one page reuse the work image. It is cleared before another page is
      // drawn, or the old page would remain under transparent parts.
      if (page != lastPage) {
        work->Fill(0);
        RenderService().DrawTreeToImage(*picture, *picture, *work, page, 1, 1, false);
        lastPage = page;
      }
      if (!box.IsEmpty()) work->TileTo(image, box);
      return !box.IsEmpty();
    }
    if (!mask) {
      mask = &table.GetMaskBitmap();
      mask->Begin(image.width(), image.height(), s);
      // The size is truncated first, so 0.5 also falls back to 20. Size 20 then gives 20 * 18 / 10
      // = 36 and a font height of -(96 * 36 / 72) = -48.
      int64_t t = CheckedTrunc(CheckedFinite(s.fontsize));
      if (t == 0) t = 20;
      mask->SetFontHeight(CheckedNarrow(-(96 * (t * 18 / 10) / 72)));
      a = mask->FontHeight() / 2;
    }
    mask->DrawTextClipped(CheckedNarrow(2 * xp + a / 2), CheckedNarrow(8 * F / 10 - a + 2 * yt), text,
                          CheckedNarrow(2 * xp), CheckedNarrow(2 * yt), CheckedNarrow(2 * x),
                          CheckedNarrow(2 * yb));
    // The text has gone only into the mask, which is blended over all lanes at the end, so just
    // the colour fill counts as a change here.
    return layer.imgtype == 1 && !box.IsEmpty();
  }

  // A work image of the picture's size, refused before allocating when it could not be held.
  static std::unique_ptr<TImg> WorkImage(const TObj& picture) {
    constexpr int64_t kMaxPixels = int64_t{1} << 26;
    const int64_t w = picture.width, h = picture.height;
    // Dividing the limit by h keeps the test free of a large product: a height of 1024 allows
    // widths up to 65536.
    if (w <= 0 || h <= 0 || w > kMaxPixels / h) throw std::bad_alloc();
    auto work = std::make_unique<TImg>(static_cast<int32_t>(w), static_cast<int32_t>(h));
    if (!work->HasPixels()) throw std::bad_alloc();
    return work;
  }
};

}  // namespace

void TTableObjData::DrawTimeChart(TImg& image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const TableSettings& s, const TableLayer& layer, const ShownRows* rows,
                                  int32_t count) {
  const std::optional<ChartFrame> f =
      BeginAxisChart(*this, image, left, top, right, bottom, s, layer, rows, count);
  if (!f) return;
  const auto H = static_cast<int64_t>(f->H), oy = static_cast<int64_t>(f->oy);
  const int64_t lanes = int64_t{lastcol} - firstcol + 1, n = count;
  // The pixel column where step k begins, rounded to the nearest: W = 300, n = 4 and ox = 20 put
  // step 1 at 95.
  const auto boundary = [&](int64_t k) {
    return CheckedTrunc(f->W * static_cast<double>(k) / static_cast<double>(n) + f->ox + 0.5);
  };
  BoxPainter boxes{*this, image, s, layer};
  std::vector<int32_t> points;
  // Runs of rows narrower than a pixel give the same outline again and again. Once an outline changed
  // no pixel and nothing was drawn since, drawing it again would change none either: it is left out.
  std::vector<int32_t> idle;
  int64_t idleLane = -1;
  for (int64_t L = 0; L < lanes; ++L) {
    const auto column = static_cast<int32_t>(firstcol + L);
    // Each lane starts from L * H / lanes, so rounding does not add up from lane to lane: H = 100
    // with 3 lanes gives starts 0, 33 and 66, each 33 high.
    const int64_t band = L * H / lanes, F = H / lanes;
    const int64_t yt = oy + band + layer.imgsize, yb = oy + band + F - layer.imgsize;
    std::string previous;
    int64_t xp = 0;
    // The extra step k = n closes the last run. For the texts "0", "0", "1", "1", step 2 draws the
    // low line and the rise, and step 4 draws the high line.
    for (int64_t k = 0; k <= n; ++k) {
      const std::string current =
          k < n ? GetCellText(column, ShownRow(*this, rows, static_cast<int32_t>(k))) : previous;
      if (k < n && current == previous) continue;
      const int64_t x = boundary(k);
      if (k > 0 && !TrimmedText(previous).empty()) {
        if (IsLevel(previous)) {
          const int64_t level = previous == "0" ? yb : yt;
          points.insert(points.end(),
                        {CheckedNarrow(xp), CheckedNarrow(level), CheckedNarrow(x), CheckedNarrow(level)});
          // The upright joins two levels only. Before a box it is left out, since the box draws
          // its own left side.
          if (k < n && IsLevel(current)) {
            const int64_t other = previous == "0" ? yt : yb;
            points.insert(points.end(),
                          {CheckedNarrow(x), CheckedNarrow(level), CheckedNarrow(x), CheckedNarrow(other)});
          }
        } else {
          // Four sides as pairs of end points. The repeated corners add no segment, because
          // DrawSeriesLine skips one between equal points.
          points.insert(points.end(),
                        {CheckedNarrow(xp), CheckedNarrow(yt), CheckedNarrow(x), CheckedNarrow(yt),
                         CheckedNarrow(x), CheckedNarrow(yt), CheckedNarrow(x), CheckedNarrow(yb),
                         CheckedNarrow(x), CheckedNarrow(yb), CheckedNarrow(xp), CheckedNarrow(yb),
                         CheckedNarrow(xp), CheckedNarrow(yb), CheckedNarrow(xp), CheckedNarrow(yt)});
          // The fill goes in before the outline so that the outline stays on top. It may have
          // covered an idle outline, which must then be drawn again.
          if (boxes.Box(xp, x, yt, yb, F, L, lanes, previous)) idleLane = -1;
        }
        if (!points.empty()) {
          if (idleLane != L || points != idle) {
            if (DrawSeriesLine(image, points, layer, static_cast<int32_t>(L))) {
              idleLane = -1;
            } else {
              idle = points;
              idleLane = L;
            }
          }
          points.clear();
        }
      }
      xp = x;
      previous = current;
    }
  }
  if (boxes.mask) boxes.mask->BlendInto(image, s.fontcolor);
}

}  // namespace quillory
