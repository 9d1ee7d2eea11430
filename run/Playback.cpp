// Page playback and page transitions of running parts, single page steps, and the pointer position that
// scripts read.
#include <algorithm>
#include <cmath>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "board/Sysvar.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// A page position counts as between two pages only above this fraction.
constexpr double kFraction = 1e-10;

// Sums of step fractions drift off the page boundaries they should meet (100 x 0.01 is not 1): positions
// count at ten decimals, as the stored page position does.
double Round10(double pos) { return std::floor(pos * 1e10 + 0.5) * 1e-10; }

// The display time of `page`: its entry of the per-page list, else the default page time.
int32_t PageTimeAt(TObj& part, int32_t page) { return part.GetPageDuration(page); }

// Lowers a counted number of loops; true when that reached 0 (0 itself counts endless).
bool LowerLoops(AnimSettings& a) {
  auto left = static_cast<uint16_t>(a.loopsLeft);
  if (left == 0) return false;
  --left;
  a.loopsLeft = static_cast<int16_t>(left);
  return left == 0;
}

// One keyframe places its child visibly apart from the other: a scale ratio outside 0.9 .. 1.1 counts.
bool ScaleDiffers(double from, double to) {
  if (to == 0) return from != 0;
  const double ratio = from / to;
  return ratio <= 0.9 || ratio >= 1.1;
}

bool KeyframesDiffer(const Placement& a, const Placement& b) {
  return a.alpha != b.alpha || a.pagePos != b.pagePos || std::fabs(a.x - b.x) >= 32 ||
         std::fabs(a.y - b.y) >= 32 || ScaleDiffers(a.scaleX, b.scaleX) || ScaleDiffers(a.scaleY, b.scaleY) ||
         std::fabs(a.angle - b.angle) >= 0.1;
}

// A transition runs lap by lap toward its target: reaching the page count it wraps to page 0 and the
// target drops by the count (going back, the other way round). A target more than a lap off lands on the
// same page within one lap, so that it is reached at all (beyond what a double counts down by laps it never
// would be); one that is no number or endless names no page and is clamped as any page position is.
double TargetWithinALap(TObj& part, double target) {
  if (!std::isfinite(target)) return part.ClampPagePos(target);
  const int32_t count = part.PageCount();
  if (count < 1) return target;
  if (target >= 2.0 * count) return count + std::fmod(target - count, count);
  if (target <= -count) return std::fmod(target, count);
  return target;
}

}  // namespace

// --- Links of page moves ---

PageMoveLink TSimMainF::LinkOf(const TObj& part) const {
  for (const PageMoveLink& l : pageLinks)
    if (l.part == &part) return l;
  return PageMoveLink{const_cast<TObj*>(&part), nullptr, 1000};
}

void TSimMainF::ResetPageLink(const TObj& part) {
  std::erase_if(pageLinks, [&](const PageMoveLink& l) { return l.part == &part; });
}

void TSimMainF::SetPageLink(TObj& part, TObj* link, int32_t stepTime) {
  ResetPageLink(part);
  pageLinks.push_back(PageMoveLink{&part, link, stepTime});
}

void TSimMainF::ForgetPageLinks(const TObj& part) {
  std::erase_if(pageLinks, [&](const PageMoveLink& l) { return l.part == &part || l.link == &part; });
}

// --- Play state ---

bool TSimMainF::OnRunningBoard(const TObj& part) const { return runningRoot && part.root == runningRoot; }

std::string TSimMainF::PlayStateText(const TObj& part) {
  return std::string(part.anim.playing ? "1" : "0") + "," +
         std::to_string(static_cast<uint16_t>(part.anim.loopsLeft)) + "," + std::to_string(part.playWaitMs);
}

bool TSimMainF::ReceivedRecording(const TObj& part, const TObj* sender) {
  return !ModeFlags().player && part.kind == kindRecording && sender && sender == NetService().ReceivePart();
}

std::pair<int32_t, int32_t> TSimMainF::PagePlayback(TObj& part) {
  return {static_cast<uint16_t>(part.anim.loopsLeft), part.playWaitMs};
}

bool TSimMainF::IsPagePlaying(TObj& part) { return part.anim.playing != 0; }

bool TSimMainF::IsTransitionRunning(TObj& part) { return part.anim.transitionState != 0; }

void TSimMainF::StartPlay(TObj& part, int32_t loops, int32_t wait, TObj* sender) {
  if (!IsRunning() || ReceivedRecording(part, sender)) return;
  const std::string before = PlayStateText(part);
  AnimSettings& a = part.anim;
  // A playing part takes the new count and wait too: they apply from its next pass.
  a.loopsLeft = static_cast<int16_t>(loops < 0 ? a.loopCount : loops);
  part.playWaitMs = wait < 0 ? part.GetRandomWaitTime() : wait;
  if (a.playing) return;
  a.playing = 1;
  JournalService().NotifyPropertyChanged(part, SysVarCode::RunOrStop, sender, std::string_view(before), -1);
  a.playDirection = 1;
  // Played up to its last page, a part that stops there starts over.
  a.animPos = a.animMode == 3 && part.pagePos >= part.PageCount() - 1 ? 0 : part.pagePos;
  a.targetPage = -1;
  if (!a.transitionState && OnRunningBoard(part)) {
    AddRunning(part);
    ShellService().UpdateCaption();
  }
  part.FireEvent(SysVarCode::PlayStateChanged);
}

void TSimMainF::StopPlay(TObj& part, TObj* sender) {
  if (!IsRunning() || !part.anim.playing || ReceivedRecording(part, sender)) return;
  const std::string before = PlayStateText(part);
  AnimSettings& a = part.anim;
  a.loopsLeft = 0;
  a.playing = 0;
  JournalService().NotifyPropertyChanged(part, SysVarCode::RunOrStop, sender, std::string_view(before), -1);
  if (!ModeFlags().player) JournalService().StopPlayingRecordersInside(part);
  a.playDirection = 1;
  if (!a.transitionState) RemoveRunning(part);
  part.FireEvent(SysVarCode::PlayStateChanged);
}

void TSimMainF::ResetPlayState(TObj& part, TObj* sender) {
  if (!IsRunning()) return;
  const AnimSettings& a = part.anim;
  const bool shown = (a.runFlags & 0x10) != 0;
  if (a.dispAnim ? shown : a.loopAnim != 0)
    StartPlay(part, a.loopCount, 0, sender);
  else
    StopPlay(part, sender);
}

// --- Transitions ---

void TSimMainF::GotoPage(TObj& part, double position) {
  AnimSettings& a = part.anim;
  if (!IsRunning()) {
    part.GoToPagePos(nullptr, -1, position);
    return;
  }
  position = TargetWithinALap(part, position);
  if (position == part.pagePos) {
    if (!a.transitionState) return;
    a.transitionState = 0;
    a.transitionTarget = -1.0;
    if (!a.playing) RemoveRunning(part);
    return;
  }
  a.transitionTarget = position;
  ResetPageLink(part);
  // A transition under way keeps going from where it is, toward the new target.
  if (a.transitionState) return;
  a.transitionState = 1;
  a.animPos = part.pagePos;
  a.targetPage = -1;
  if (!a.playing && OnRunningBoard(part)) AddRunning(part);
}

void TSimMainF::CancelPageTransition(TObj& part) {
  AnimSettings& a = part.anim;
  if (!a.transitionState) return;
  a.transitionState = 0;
  a.transitionTarget = -1.0;
  ResetPageLink(part);
  if (!a.playing) RemoveRunning(part);
}

bool TSimMainF::PagesDiffer(TObj& part, int32_t from, int32_t to) {
  const PlacementList* a = part.PageList(from);
  const PlacementList* b = part.PageList(to);
  if (!a || !b) return false;
  for (const auto& k : *a) {
    if (k->part->hidden) continue;
    // Children on only one of the pages come or go with the page itself.
    const Placement* other = k->part->GetPlacement(to);
    if (other && KeyframesDiffer(*k, *other)) return true;
  }
  return false;
}

void TSimMainF::StartPageMove(TObj& part, int32_t from, int32_t to, bool force) {
  CancelPageTransition(part);
  to = std::clamp(to, 0, std::max(0, part.PageCount() - 1));
  if (!force && !PagesDiffer(part, from, to)) {
    part.GoToPagePos(nullptr, -1, to);
    return;
  }
  AnimSettings& a = part.anim;
  a.transitionState = 3;
  a.animPos = from == part.pageIndex ? part.pagePos : from;
  a.transitionTarget = from + 1;
  a.targetPage = to;
  if (!a.playing && OnRunningBoard(part)) AddRunning(part);
}

void TSimMainF::StepPage(TObj& part, int32_t direction, TObj* sender) {
  const int32_t count = part.PageCount();
  if (count < 1) return;
  AnimSettings& a = part.anim;
  const double pos = part.pagePos;
  // Back from between two pages goes to the lower one; from a whole page to the one before it.
  int32_t back = static_cast<int32_t>(std::ceil(pos)) - 1;
  if (back < 0) back = count - 1;
  if (a.playing || a.transitionState) {
    const int32_t target = direction > 0 ? part.GetNextPage() : back;
    if (a.transitionState) CancelPageTransition(part);
    if (a.playing) StopPlay(part, sender);
    part.GoToPagePos(sender, -1, target);
    return;
  }
  const bool between = pos - std::floor(pos) > kFraction;
  int32_t target, compared;
  uint32_t effect;
  if (direction > 0) {
    target = (part.pageIndex + 1) % count;
    compared = part.pageIndex;
    effect = part.GetPageEffectWordAt(part.pageIndex);
  } else {
    target = back;
    compared = between && part.pageIndex + 1 < count ? part.pageIndex + 1 : part.pageIndex;
    effect = part.GetPageEffectWordAt(target);
  }
  if (between) part.MarkChanged();
  if (EffectTransitionTime(effect) == 0 && !PagesDiffer(part, compared, target)) {
    part.GoToPagePos(sender, -1, target % count);
    return;
  }
  JournalService().NotifyPropertyChanged(part, SysVarCode::PagePos, sender, pos, -1);
  // Forward off the last page the move runs on through the page count and wraps to page 0; a part
  // that plays back and forth goes back instead.
  const bool wraps = direction > 0 && target <= part.pageIndex && a.animMode != 2;
  GotoPage(part, wraps ? count : target);
}

// --- The step ---

void TSimMainF::AnimateRunningParts() {
  struct Animating {
    bool& flag;
    const bool before;
    explicit Animating(bool& f) : flag(f), before(f) { flag = true; }
    ~Animating() { flag = before; }
  } animating(animatingParts);
  // Page events run scripts that may start, stop or delete parts: the list is read anew at each index,
  // and the index moves on only while the part looked at still stands there.
  for (size_t i = 0; i < runningList.size();) {
    TObj& part = *runningList[i];
    if (part.anim.transitionState)
      AdvanceTransition(part);
    else if (part.anim.playing && part.playWaitMs >= 10)
      part.playWaitMs -= 10;
    else if (AdvancePlayback(part))
      StopPlay(part, &part);
    if (i < runningList.size() && runningList[i] == &part) ++i;
  }
  AnimateCardSets();
}

bool TSimMainF::EndOfPass(TObj& part, int32_t rest, double& pos, bool& ended) {
  AnimSettings& a = part.anim;
  if (!LowerLoops(a)) return false;
  pos = a.animMode == 3 ? part.PageCount() : 0;
  if (a.loopAnim) {
    a.loopsLeft = a.loopCount;
    const int32_t wait = part.GetRandomWaitTime();
    part.playWaitMs = wait >= rest ? wait - rest : 0;
  } else {
    ended = true;
  }
  return true;
}

bool TSimMainF::AdvancePlayback(TObj& part) {
  AnimSettings& a = part.anim;
  const int32_t count = part.PageCount();
  // The last milliseconds of a start wait belong to this step.
  int32_t carry = 0;
  if (part.playWaitMs > 0) {
    carry = part.playWaitMs;
    part.playWaitMs = 0;
  }
  double pos = a.animPos;
  auto page = static_cast<int32_t>(std::floor(pos));
  if (page < 0) {
    pos = 0;
    page = 0;
    a.animPos = 0;
  } else if (pos >= count) {
    if (a.animMode == 2 && page == count)
      page = count - 1;
    else
      pos = 0, page = 0;
  }
  if (!part.pageAttributes.pageDurations && a.pageTime == 0) {
    part.GoToPagePos(nullptr, -1, part.GetNextPage());
    return true;
  }
  int32_t t = std::max(0, PageTimeAt(part, page));
  const bool forward = a.playDirection >= 0;
  const double ms = 10 - carry;
  double next;
  if (t != 0)
    next = Round10(forward ? pos + ms / t : pos - ms / t);
  else
    next = forward ? std::floor(pos) + 1 : std::floor(pos) - kFraction;
  bool ended = false;
  if (std::floor(next) == page) {
    pos = next;
  } else {
    // The milliseconds of this step left after reaching the page boundary walk on through the pages.
    int32_t rest =
        static_cast<int32_t>(forward ? 10.5 - (page + 1 - pos) * t : 10.5 - (pos - page) * t) - carry;
    for (int n = 0; n < 100; ++n) {
      if (a.playDirection >= 0) {
        ++page;
        if (a.animMode == 2 && page >= count - 1) {
          // The last page is where the motion turns back.
          a.playDirection = -1;
          if (page >= 1) --page;
        } else if (page >= count) {
          if (EndOfPass(part, rest, pos, ended)) break;
          page = 0;
        }
      } else if (--page < 0) {
        page = 0;
        a.playDirection = 1;
        if (EndOfPass(part, rest, pos, ended)) {
          pos = 0;
          break;
        }
      }
      t = PageTimeAt(part, page);
      if (t < 0) {
        pos = page;
        ended = true;
        break;
      }
      if (t == 0) {
        pos = a.playDirection >= 0 ? std::floor(pos) + 1 : std::floor(pos) - kFraction;
        continue;
      }
      rest -= t;
      if (a.playDirection >= 0 && rest < 0) {
        pos = page + static_cast<double>(rest + t) / t;
        break;
      }
      if (a.playDirection < 0 && rest <= 0) {
        pos = page + static_cast<double>(-rest) / t;
        break;
      }
    }
  }
  a.animPos = pos;
  const int32_t oldTarget = a.targetPage;
  a.targetPage = -1;
  pos = Round10(pos);
  if (a.animMode == 1 && pos >= count)
    pos = 0;
  else if (a.animMode == 2 && pos >= count)
    pos = count - kFraction;
  else if (a.animMode == 3 && pos > count - 1)
    pos = count - 1;
  if (a.stepAnim) pos = std::floor(pos);
  if (pos != part.pagePos) {
    const double old = part.pagePos;
    part.StorePagePos(pos);
    part.CommitPagePos(nullptr, &old, oldTarget);
  }
  return ended;
}

bool TSimMainF::AdvanceTransition(TObj& part) {
  AnimSettings& a = part.anim;
  const int32_t count = part.PageCount();
  double pos = std::max(0.0, a.animPos);
  if (pos >= count) pos = count - kFraction;
  const int dir = pos > a.transitionTarget ? -1 : 1;
  bool done = false;
  if (a.transitionState == 3) {
    const PageMoveLink link = LinkOf(part);
    if (pos < a.transitionTarget) {
      // Following a link part back to an earlier page jumps the page at once.
      const int32_t step = link.link && a.targetPage < pos ? 0 : link.stepTime;
      pos = step == 0 ? std::floor(pos) + 1 : Round10(pos + 10.0 / step);
      done = pos >= a.transitionTarget;
    } else {
      done = true;
    }
    if (done) {
      pos = a.targetPage;
      a.targetPage = -1;
    }
    a.animPos = pos;
    if (a.stepAnim) pos = std::floor(pos);
    if (pos != part.pagePos) part.GoToPagePos(nullptr, a.targetPage, pos);
    if (!done) return true;
    a.transitionState = 0;
    a.transitionTarget = -1.0;
    if (a.playing) return true;
    if (link.link) {
      for (int32_t k = 1; k < count; ++k) {
        const int32_t m = (part.pageIndex + k) % count;
        if (!link.link->GetPlacement(m)) continue;
        a.transitionState = 3;
        a.animPos = part.pageIndex;
        a.transitionTarget = part.pageIndex + 1;
        a.targetPage = m;
        if (m <= part.pageIndex && LowerLoops(a)) {
          part.GoToPagePos(nullptr, -1, m);
          CancelPageTransition(part);
          return false;
        }
        if (part.GetPageDuration(part.pageIndex) < 0) {
          CancelPageTransition(part);
          return false;
        }
        return true;
      }
    }
    RemoveRunning(part);
    return false;
  }
  const int32_t t = std::max(0, PageTimeAt(part, static_cast<int32_t>(std::floor(pos))));
  if (t != 0)
    pos = Round10(pos + dir * 10.0 / t);
  else
    pos = dir > 0 ? std::floor(pos) + 1 : std::floor(pos) - kFraction;
  double target = a.transitionTarget;
  if (dir > 0) {
    // Running on past the last page wraps to page 0 first, so that a move toward the page count itself
    // ends on page 0.
    if (pos >= count) {
      target -= count;
      pos -= count;
    }
    if (pos >= target) {
      pos = target;
      done = true;
    }
  } else if (pos <= target) {
    pos = target;
    done = true;
  } else if (pos < 0) {
    target += count;
    pos += count;
  }
  a.transitionTarget = target;
  a.animPos = pos;
  a.targetPage = static_cast<int32_t>(std::trunc(target));
  const double shown = a.stepAnim ? std::floor(pos) : pos;
  if (shown != part.pagePos) {
    // Moving backward the upper page leads the interpolation.
    const double up = std::ceil(shown);
    const int32_t lead = shown > target && up < count ? static_cast<int32_t>(up) : a.targetPage;
    part.GoToPagePos(nullptr, lead, shown);
  }
  if (!done) return true;
  a.transitionState = 0;
  a.transitionTarget = -1.0;
  if (a.playing) return true;
  RemoveRunning(part);
  return false;
}

// --- Pointer ---

bool TSimMainF::PointerInPart(TObj& part, double& x, double& y) {
  if (!IsRunning()) return false;
  // Until run-mode pointer input keeps several records, the current one is the mouse's.
  const RunPointerState& p = mousePointer;
  if (!p.Board) return false;
  x = p.LastX / p.ViewScaleX;
  y = p.LastY / p.ViewScaleY;
  if (&part == p.Board) return true;
  const TObj* root = part.root ? part.root : &part;
  DrawTransform board, own;
  p.Board->GetBoundsRect(root, 1, 1, &board);
  part.GetBoundsRect(root, 1, 1, &own);
  const double rx = board.toTarget.X(x, y), ry = board.toTarget.Y(x, y);
  x = own.toLocal.X(rx, ry);
  y = own.toLocal.Y(rx, ry);
  return true;
}

double TSimMainF::GetPointerPos(TObj& part, bool wantY) {
  double x = 0, y = 0;
  if (!PointerInPart(part, x, y)) return 0;
  return wantY ? -y : x;
}

std::pair<double, double> TSimMainF::GetPointerPos(TObj& part) {
  double x = 0, y = 0;
  if (!PointerInPart(part, x, y)) return {0, 0};
  return {x, y};
}

}  // namespace quillory
