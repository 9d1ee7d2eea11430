// Part actions, image functions and "Line".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "board/Geometry.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "core/Progress.h"
#include "journal/Services.h"
#include "render/Ink.h"
#include "render/Render.h"
#include "run/Services.h"
#include "script/Diagnostics.h"
#include "script/Exec.h"
#include "script/Values.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

constexpr int32_t kCloseBoardCommand = 10;
// Page times are whole milliseconds: trunc(seconds x 1000 + 0.5).
int32_t Milliseconds(double seconds) { return ClampedInt(seconds * 1000 + 0.5); }

// Coordinates far beyond any board are brought to this bound before they become integers; every
// sample and line there lies outside what is drawn anyway.
constexpr double kCoordinateBound = 1 << 28;
int32_t FloorToInt(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::floor(std::clamp(v, -kCoordinateBound, kCoordinateBound)));
}

// The disc statistic asks for at most this radius, so that the square around it stays countable;
// larger discs reach far past every board.
constexpr int32_t kMaxSampleRadius = 1 << 15;

// Channel statistic over the pixels of a disc: average, maximum or minimum of alpha, red, green, blue.
struct DiscStatistic {
  int32_t kind = 0;  // 0 average, 1 maximum, else minimum
  int64_t count = 0;
  int64_t value[4] = {0, 0, 0, 0};

  explicit DiscStatistic(int32_t k) : kind(k) {
    if (kind != 0 && kind != 1) std::fill(value, value + 4, 255);
  }
  void Take(uint32_t pixel) {
    ++count;
    for (int c = 0; c < 4; ++c) {
      const int64_t v = (pixel >> (24 - 8 * c)) & 0xFF;
      value[c] = kind == 0 ? value[c] + v : kind == 1 ? std::max(value[c], v) : std::min(value[c], v);
    }
  }
  // `n` transparent pixels: nothing drawn there.
  void TakeTransparent(int64_t n) {
    if (n <= 0) return;
    count += n;
    if (kind != 0 && kind != 1) std::fill(value, value + 4, 0);
  }
  int64_t Channel(int c) const {
    if (kind != 0) return value[c];
    return count > 0 ? value[c] / count : 0;
  }
};

// The number of offsets (dx, dy), |dx| <= w, with dx^2 + dy^2 <= r^2 for one row dy.
int64_t DiscRowCount(int64_t r, int64_t w, int64_t dy) {
  const int64_t rest = r * r - dy * dy;
  if (rest < 0) return 0;
  auto reach = static_cast<int64_t>(std::sqrt(static_cast<double>(rest)));
  while (reach * reach > rest) --reach;
  while ((reach + 1) * (reach + 1) <= rest) ++reach;
  reach = std::min(reach, w);
  return 2 * reach + 1;
}

// Clips the segment to the square of `bound` around the origin; false when nothing of it is left or a
// coordinate is not a number. Each clipped end is set on the edge itself and only its other coordinate
// is interpolated, so that a line from far away keeps its exact course where it matters.
bool ClipToBound(double& x0, double& y0, double& x1, double& y1, double bound) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return false;
  const auto code = [bound](double x, double y) {
    return (x < -bound ? 1 : 0) | (x > bound ? 2 : 0) | (y < -bound ? 4 : 0) | (y > bound ? 8 : 0);
  };
  for (int pass = 0; pass < 8; ++pass) {
    const int c0 = code(x0, y0), c1 = code(x1, y1);
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const bool first = c0 != 0;
    double& x = first ? x0 : x1;
    double& y = first ? y0 : y1;
    const double ox = first ? x1 : x0, oy = first ? y1 : y0;
    const int c = first ? c0 : c1;
    if (c & 3) {
      const double edge = c & 1 ? -bound : bound;
      // An infinite end keeps the other end's course; a finite one is interpolated toward it.
      y = std::isinf(x) || std::isinf(ox) ? (std::isinf(y) ? std::clamp(y, -bound, bound) : y)
                                          : y + (oy - y) * ((edge - x) / (ox - x));
      x = edge;
    } else {
      const double edge = c & 4 ? -bound : bound;
      x = std::isinf(y) || std::isinf(oy) ? (std::isinf(x) ? std::clamp(x, -bound, bound) : x)
                                          : x + (ox - x) * ((edge - y) / (oy - y));
      y = edge;
    }
    if (std::isnan(x) || std::isnan(y)) return false;
  }
  return code(x0, y0) == 0 && code(x1, y1) == 0;
}

// The ink byte of a script colour: bits 0-1 to bits 2-3, bit 2 to bit 4, bits 3-4 to bits 0-1, bit 5
// stays, full alpha; a negative colour erases and passes unchanged.
int32_t InkByteOf(int32_t colour) {
  if (colour < 0) return colour;
  return 0xC0 | (colour & 0x20) | ((colour & 7) * 4) | ((colour / 8) & 3);
}

TObj& TopRoot(TObj& part) {
  TObj* root = &part;
  while (root->parent) root = root->parent;
  return *root;
}

}  // namespace

double TExecDM::ActionDouble() {
  TopToDouble();
  const double v = Top().d;
  --height_;
  return v;
}

int32_t TExecDM::ActionInt() {
  TopToInt();
  const int32_t v = Top().i;
  --height_;
  return v;
}

TObj* TExecDM::ActionTarget() {
  const auto r = static_cast<int32_t>(Operand());
  return r == -1 ? part_ : Entry(r).part;
}

bool TExecDM::RunPartAction(Opcode op) {
  int32_t result = 0;
  switch (op) {
    case Opcode::Run0:
    case Opcode::Run1:
    case Opcode::Run2:
    case Opcode::Stop:
    case Opcode::Goto1:
    case Opcode::Goto2:
    case Opcode::SetPageTime1:
    case Opcode::SetPageTime2:
      RunPlayback(op, ActionTarget());
      break;
    case Opcode::PartNop:
      ActionTarget();
      break;
    case Opcode::SimStop:
      TogglePauseBy(true);
      break;
    case Opcode::SimStart:
      TogglePauseBy(false);
      break;
    case Opcode::SimEnd:
      ShellService().PostCommand(kCloseBoardCommand, nullptr, 0);
      break;
    case Opcode::GetImage: {
      TObj* target = ActionTarget();
      const double y = ActionDouble();
      const double x = ActionDouble();
      const int32_t mode = ActionInt();
      PumpLockGuard pump;
      result = GetImage(target, mode, x, y);
      break;
    }
    case Opcode::GetBackImage:
    case Opcode::GetViewImage: {
      TObj* target = ActionTarget();
      const int32_t radius = ActionInt();
      const double y = ActionDouble();
      const double x = ActionDouble();
      const int32_t mode = ActionInt();
      PumpLockGuard pump;
      result = SampleView(target, op == Opcode::GetBackImage, mode, x, y, radius);
      break;
    }
    case Opcode::Line2:
      Line(2);
      break;
    case Opcode::Line4:
      Line(4);
      break;
    case Opcode::Line5:
      Line(5);
      break;
    case Opcode::Line6:
      Line(6);
      break;
    default:
      return false;
  }
  SetInt(Push(), result);
  return true;
}

// --- Playback and run control ---

void TExecDM::RunPlayback(Opcode op, TObj* target) {
  RunServices& run = RunService();
  const bool running = ModeFlags().BoardRunning && target != nullptr;
  switch (op) {
    case Opcode::Run0:
      if (running) run.StartPlay(*target, -1, -1, target);
      return;
    case Opcode::Run1: {
      const int32_t loops = ClampedInt(ActionDouble());
      if (running) run.StartPlay(*target, loops, -1, target);
      return;
    }
    case Opcode::Run2: {
      const double t = ActionDouble();
      const int32_t loops = ClampedInt(ActionDouble());
      if (running) run.StartPlay(*target, loops, ClampedInt(std::floor(t * 1000 + 0.5)), target);
      return;
    }
    case Opcode::Stop:
      if (!running) return;
      if (run.IsTransitionRunning(*target)) run.CancelPageTransition(*target);
      run.StopPlay(*target, target);
      return;
    case Opcode::Goto1:
    case Opcode::Goto2: {
      const double to = ActionDouble();
      const double from = op == Opcode::Goto2 ? ActionDouble() : 0;
      if (!running) return;
      if (op == Opcode::Goto2) target->SetPagePos(from);
      JournalService().NotifyPropertyChanged(*target, SysVarCode::PagePos, part_, target->pagePos, -1);
      run.GotoPage(*target, to);
      return;
    }
    case Opcode::SetPageTime1: {
      const double t = ActionDouble();
      if (target) PageTimeAction(*target, false, 0, t);
      return;
    }
    case Opcode::SetPageTime2: {
      const double t = ActionDouble();
      const double page = ActionDouble();
      if (target) PageTimeAction(*target, true, page, t);
      return;
    }
    default:
      return;
  }
}

void TExecDM::PageTimeAction(TObj& target, bool withPage, double page, double seconds) {
  const int32_t count = target.PageCount();
  auto& list = target.pageAttributes.pageDurations;
  // A list shorter than the pages (as a damaged document may hold) is filled up before it is written.
  const auto listWithPages = [&]() -> std::vector<int32_t>& {
    if (!list) list.emplace();
    if (static_cast<int32_t>(list->size()) < count)
      list->resize(static_cast<size_t>(count), target.anim.pageTime);
    return *list;
  };
  const int32_t ms = Milliseconds(seconds);
  if (withPage) {
    if (count > 0) listWithPages()[static_cast<size_t>(std::clamp(ClampedInt(page), 0, count - 1))] = ms;
  } else if (n_ != 0) {
    n_ = std::max(n_, count);
    if (i_ < count) listWithPages()[static_cast<size_t>(i_)] = ms;
  } else {
    list.reset();
    target.anim.pageTime = ms;
  }
  target.SetChangeFlags(target.changeFlags | cfAllChanged);
}

void TExecDM::TogglePauseBy(bool pause) {
  RunServices& run = RunService();
  if (run.IsPaused() == pause) return;
  std::string line = part_->GetFullPath();
  line += TrimmedText(GetStatementSource(*part_, run_.start, false, std::string()));
  line += " > ";
  line += pause ? "Pause by SimStop()" : "Start by SimStart()";
  run.AddLine(line);
  run.TogglePause();
}

// --- Image functions ---

int32_t TExecDM::GetImage(TObj* target, int32_t mode, double x, double y) {
  if (target == nullptr) return 0;
  const int32_t w = target->width, h = target->height;
  int32_t column = 0, row = 0;
  if (mode == 5) {
    if (w <= 0 || h <= 0) return 0;
    n_ = static_cast<int32_t>(std::min<int64_t>(int64_t{w} * h, std::numeric_limits<int32_t>::max()));
    column = i_ % w;
    row = i_ / w;
  } else {
    column = FloorToInt(w / 2.0 + x);
    row = -FloorToInt(y - h / 2.0);
  }
  const uint8_t kind = target->kind;
  if (!IsPictureKind(kind) && kind != kindExecution) return 0;
  if (!target->kindData) return 0;
  const KindHandlers& handlers = KindTable(kind);
  const uint32_t pixel = handlers.GetPixel ? handlers.GetPixel(*target->kindData, column, row) : 0;
  if (!ModeFlags().BoardRunning && n_ == i_ + 1 && handlers.FreeReadCache)
    handlers.FreeReadCache(*target->kindData);
  if (mode >= 4) return static_cast<int32_t>(pixel);
  const int64_t shift = ((24 - 8 * int64_t{mode}) % 32 + 32) % 32;
  return static_cast<int32_t>((pixel >> shift) & 0xFF);
}

int32_t TExecDM::SampleView(TObj* target, bool below, int32_t mode, double x, double y, int32_t radius) {
  if (target == nullptr || mode < 0) return 0;
  const int64_t r = std::clamp(radius, 1, kMaxSampleRadius);
  const int64_t w = r - 1;
  DrawTransform t;
  target->GetBoundsRect(target->parent, 1, 1, &t);
  const Affine& m = t.toTarget;
  const int64_t cx = FloorToInt(m.a * x - m.b * y + m.c + 0.5);
  const int64_t cy = FloorToInt(m.d * x - m.e * y + m.f + 0.5);

  // The point lies in the parent's frame, so a part with a parent is drawn there, at its place; below
  // its own item such a part has nothing. Only the part of the square that meets what the tree can draw
  // is rendered; the rest of the disc is transparent and only counted.
  TObj* const parent = target->parent;
  const TRect tree = target->GetTreeBounds(parent ? parent : target, 1, 1, false, false);
  const TRect box = parent ? tree : CenteredRect(target->width, target->height);
  const TRect drawn = tree.IsEmpty()
                          ? box
                          : TRect{std::min(tree.left, box.left), std::min(tree.top, box.top),
                                  std::max(tree.right, box.right), std::max(tree.bottom, box.bottom)};
  const int64_t left = std::max<int64_t>(cx - w, drawn.left),
                right = std::min<int64_t>(cx + w + 1, drawn.right);
  const int64_t top = std::max<int64_t>(cy - w, drawn.top),
                bottom = std::min<int64_t>(cy + w + 1, drawn.bottom);
  std::unique_ptr<TImg> image;
  if (left < right && top < bottom && !(parent && below)) {
    image = TImg::CreateInRect(static_cast<int32_t>(left), static_cast<int32_t>(top),
                               static_cast<int32_t>(right), static_cast<int32_t>(bottom));
    if (image && image->HasPixels()) {
      if (parent)
        DrawObjectsToImage(*target, *parent, *image, -1, 1, 1);
      else
        DrawTreeBelowPart(*target, *image, below ? target : nullptr);
    }
  }

  DiscStatistic stat(mode / 5);
  for (int64_t dy = -w; dy <= w; ++dy) {
    const int64_t inDisc = DiscRowCount(r, w, dy);
    if (inDisc == 0) continue;
    const int64_t py = cy + dy;
    if (!image || !image->HasPixels() || py < top || py >= bottom) {
      stat.TakeTransparent(inDisc);
      continue;
    }
    const int64_t reach = (inDisc - 1) / 2;
    const int64_t from = std::max(cx - reach, left), to = std::min(cx + reach + 1, right);
    const uint32_t* pixels = image->Row(static_cast<int32_t>(py - top));
    for (int64_t px = from; px < to; ++px) stat.Take(pixels[px - left]);
    stat.TakeTransparent(inDisc - std::max<int64_t>(0, to - from));
  }
  const int32_t channel = mode % 5;
  if (channel < 4) return static_cast<int32_t>(stat.Channel(channel));
  const uint32_t packed =
      static_cast<uint32_t>(stat.Channel(0)) << 24 | static_cast<uint32_t>(stat.Channel(1)) << 16 |
      static_cast<uint32_t>(stat.Channel(2)) << 8 | static_cast<uint32_t>(stat.Channel(3));
  return static_cast<int32_t>(packed);
}

// --- "Line" ---

void TExecDM::Line(int32_t count) {
  // x1, y1, x2, y2, colour, width over the pen state; two arguments are the new end point.
  double a[6] = {lineDoubles_[0], lineDoubles_[1], 0, 0, static_cast<double>(lineInts_[0]), lineDoubles_[7]};
  const int32_t first = count == 2 ? 2 : 0;
  for (int32_t k = first + count - 1; k >= first; --k) a[k] = ActionDouble();
  lineDoubles_[0] = a[2];
  lineDoubles_[1] = a[3];
  lineInts_[0] = ClampedInt(a[4]);
  lineDoubles_[7] = a[5];

  double x1 = a[0], y1 = a[1], x2 = a[2], y2 = a[3], width = a[5];
  TObj& root = TopRoot(*part_);
  if (part_->parent != nullptr && part_->parent != &root) {
    DrawTransform t;
    part_->parent->GetBoundsRect(&root, 1, 1, &t);
    const Affine& m = t.toTarget;
    const auto map = [&m](double& px, double& py) {
      const double bx = m.a * px - m.b * py + m.c;
      py = -(m.d * px - m.e * py + m.f);
      px = bx;
    };
    map(x1, y1);
    map(x2, y2);
    width *= (std::fabs(m.a) + std::fabs(m.b) + std::fabs(m.d) + std::fabs(m.e)) / 2;
  }

  const InkLayer* ink = WhiteboardService().Ink();
  if (ink == nullptr || root.width <= 0 || root.height <= 0) return;
  const double iw = ink->InkWidth, ih = ink->InkHeight;
  if (iw <= 0 || ih <= 0) return;
  const double fx = 2 * iw / root.width, fy = 2 * ih / root.height;
  double c1 = x1 * fx + iw, r1 = -y1 * fy + ih, c2 = x2 * fx + iw, r2 = -y2 * fy + ih;
  if (!ClipToBound(c1, r1, c2, r2, kCoordinateBound)) return;
  // A stamp wider than twice the map's half-pixel extent covers all of it wherever it lands.
  const double widest = 4 * (iw + ih);
  double diameter = (fx + fy) * width * 0.5;
  diameter = std::isnan(diameter) ? 0 : std::clamp(diameter, -widest, widest);
  WhiteboardService().DrawInkLine(static_cast<int32_t>(c1), static_cast<int32_t>(r1),
                                  static_cast<int32_t>(c2), static_cast<int32_t>(r2), InkByteOf(lineInts_[0]),
                                  static_cast<int32_t>(diameter));
}

}  // namespace quillory
