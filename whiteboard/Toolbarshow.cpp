// How the tool bar behaves: showing and hiding it (by command and by the pointer's position), moving it to
// another edge by dragging the dialog button, the repaint of changed ink and the tool hint texts.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "board/Obj.h"
#include "core/Clock.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Keeps the slot rectangles ButtonRects and their mirror ButtonRects2 in step with the display
// mode and edge position in Settings. CheckToolbarAutoShow tests the pointer against the first
// slots and goes through ShowToolbar, which invalidates the current rectangles before they are
// laid out again or parked. DragToolbarToEdge turns a drop point into an edge position by nearest
// anchor and a transition table, then lays the bar out again. InvalidateInkChanges maps the box of
// differing ink pixels through board scaling and zoom to a repaint area. BuildToolHint fills
// HintText in layers, a later match replacing an earlier one.
constexpr int32_t kEdgePositions = 15;
// 9999 squared: a drop point 9999 pixels or more from every anchor selects no position.
constexpr int64_t kNeverNearest = 99980001;
constexpr uint8_t kPartPopupFeedback = 6;

// Half-open test: the right and bottom edges are outside, so a point on the border of two
// adjoining buttons belongs to one of them only.
bool ToolbarContains(const TRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The union of the non-empty rectangles of the first `count` slots.
TRect BarArea(const std::array<TRect, kMaxButtons>& rects, int32_t count) {
  // Starts empty and takes over the first non-empty slot; merging that slot with the empty start
  // value would pull the origin into the union. With no usable slot the result stays empty, which
  // callers test before repainting.
  TRect area;
  for (int32_t slot = 0; slot < count; ++slot) {
    const TRect& r = rects[slot];
    if (r.IsEmpty()) continue;
    area = area.IsEmpty() ? r
                          : TRect{std::min(area.left, r.left), std::min(area.top, r.top),
                                  std::max(area.right, r.right), std::max(area.bottom, r.bottom)};
  }
  return area;
}

// The pointer is in the zone that shows a bar whose first slot is `first`: from the image's edge the bar
// stands on up to the slot's far side.
bool InBarZone(const TRect& first, bool vertical, const TRect& image, int32_t x, int32_t y) {
  // An empty first slot gives no zone, so a missing mirror bar cannot trigger a showing.
  if (first.IsEmpty()) return false;
  if (vertical) {
    // Compares doubled centres to avoid a division. With an image from 0 to 800, a slot from 0 to
    // 30 gives 30 < 800, a left bar whose zone is x < 30; a slot from 770 to 800 gives 1570, a
    // right bar with x >= 770. Only x counts, so the zone runs the full height of the edge.
    if (first.left + first.right < image.left + image.right) return x < first.right;
    return x >= first.left;
  }
  if (first.top + first.bottom < image.top + image.bottom) return y < first.bottom;
  return y >= first.top;
}

// The button side d and bar length e of edge position p, as the layout computes them.
struct EdgeSize {
  int32_t d = 1;
  int32_t e = 0;
};
EdgeSize EdgeButtonSize(int32_t available, int32_t n, int32_t s) {
  EdgeSize r;
  // Up to setting 8 the side is fixed and shrinks only when the bar does not fit. Setting 8 gives
  // 30, so n = 11 needs 330; with 300 available the bar takes all 300 and the side becomes 27.
  if (s <= 8) {
    r.d = 70 - 5 * s;
    r.e = n * r.d;
    if (available < r.e) {
      r.e = available;
      r.d = r.e / n;
    }
  } else {
    // Above 8 the side is a share of the available length: for 1100, n = 11 and setting 14 it is
    // 100 * 5 / 10 = 50. The minimum of 16 can overfill a short edge, in which case the branch
    // below divides the edge evenly instead.
    r.d = std::max(available / n * (19 - s) / 10, 16);
    r.e = n * r.d;
    if (r.e >= available) {
      r.d = available / n;
      r.e = available;
    }
  }
  // A tiny or empty area would otherwise yield a side of zero or less.
  r.d = std::max(r.d, 1);
  return r;
}

// The top-left corner of the second button of edge position p.
std::pair<int64_t, int64_t> EdgeAnchor(const TRect& a, int32_t p, int32_t n, const EdgeSize& z) {
  // Positions 0 to 8 stand on the left or right edge, 9 to 11 on the bottom and 12 to 14 on the
  // top. In an 800 x 600 area at the origin with n = 11 and side 30, position 0 gives (770, 300),
  // position 1 gives (770, 30) and position 9 gives (500, 570).
  int64_t x = 0, y = 0;
  if (p <= 5) {
    // Odd positions start at the top, even ones end at the bottom. The product is widened to 64
    // bits before the division.
    y = p % 2 == 1 ? a.top + z.e / n : a.bottom - static_cast<int64_t>(z.e) * (n - 1) / n;
    x = p <= 1 ? a.right - z.d : a.left;
  } else if (p <= 8) {
    // Positions 6 to 8 are centred: with height 600 and bar length 330 the second button lies at
    // 30 + 135 = 165. A bar longer than the area falls back to the top.
    y = a.top + z.e / n + std::max(0, (a.bottom - (a.top + z.e)) / 2);
    x = p == 6 ? a.right - z.d : a.left;
  } else {
    const int32_t align = (p - 9) % 3;
    const int32_t o = align == 0 ? a.right - n * z.d : align == 1 ? 0 : (a.right - (a.left + n * z.d)) / 2;
    x = a.left + z.d + std::max(0, o);
    y = p <= 11 ? a.bottom - z.d : a.top;
  }
  return {x, y};
}

// Dropping on the nearest position f while the bar stands at g: onto its own side again it doubles to
// the two-sided bar, from the two-sided bar it goes to the other end of the same side.
int32_t NextEdgePosition(int32_t f, int32_t g) {
  // A horizontal bar has no doubled form of its own; dropping it on its present place switches to
  // the two-sided position 4.
  if (f >= 9) return f == g ? 4 : f;
  // Rows per f: {same, doubled, from doubled, other doubled a, other doubled b}.
  struct Rule {
    int32_t doubled, fromDoubled, otherA, otherB;
  };
  // Indexed by f, which must be below 8 here. Entries 4 and 5 are blank because ToolbarEdgeAt does
  // not offer the two-sided positions as targets.
  static constexpr Rule rules[8] = {{4, 2, 5, 8}, {5, 3, 4, 8}, {4, 0, 5, 8}, {5, 1, 4, 8},
                                    {},           {},           {8, 7, 4, 5}, {8, 6, 4, 5}};
  const Rule& r = rules[f];
  // The order walks through a cycle: with f = 6, a bar at 6 becomes the two-sided 8, a bar at 8
  // goes to 7 on the opposite edge, and one at 4 or 5 stays two-sided but moves to the centred 8.
  // Any other g simply takes f.
  if (g == f) return r.doubled;
  if (g == r.doubled) return r.fromDoubled;
  if (g == r.otherA || g == r.otherB) return r.doubled;
  return f;
}

// --- Hint texts ---
constexpr const char* kMagnifierHint =
    "虫眼鏡のﾄﾞﾗｯｸﾞは拡大する範囲を選択します。拡大から戻るにはもう一度虫眼鏡ﾎﾞﾀﾝをｸﾘｯｸします。";
constexpr const char* kScissorsHint =
    "はさみで範囲を囲むかＬ字で切取りが出来ます。直線ﾄﾞﾗｯｸﾞは部品やﾍﾟｰｼﾞを分割します。"
    "部品枠内のｸﾘｯｸで選択や部品ﾀﾞｲｱﾛｸﾞの表示が出来ます。";
constexpr const char* kArrowClickHint = "矢印のｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。";
constexpr const char* kArrowTransparentHint = "透明表示部分の場合は２回ｸﾘｯｸで表示されます。";
constexpr const char* kEraserHint = "消しｺﾞﾑは近くに描画があれば消しなければ移動や操作を行います。";
constexpr const char* kEraserPageTurnHint = "消しｺﾞﾑを大きく左右にﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞを送ります。";
constexpr const char* kEraserClickHint = "ｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。";
constexpr const char* kFigureHint =
    "作図はドラッグで図形を作成するか１点ごとのｸﾘｯｸで図形を作ります。"
    "1点ごとのｸﾘｯｸの場合は図形を閉じるか同じ点のｸﾘｯｸで終了です。最初のﾄﾞﾗｯｸﾞは円や四角を作成します。"
    "作図中のﾄﾞﾗｯｸﾞは進行方向ならば作図終了または矢印を作成,内側なら円弧,手前なら取り消しになります。";
constexpr const char* kBucketHint =
    "ﾊﾞｹﾂのｸﾘｯｸは範囲を塗ります。ただし、範囲が画面の半分以上の場合は塗りません。"
    "すでに同じ色で塗っていた場合は透明にします。ﾄﾞﾗｯｸﾞで閉じた形やＬ字形での四角、まっすぐな直線も塗れます。"
    "\n\n。Ｌ字型にﾄﾞﾗｯｸﾞすることで四角を描画してﾃｷｽﾄや背景等を隠すことや、"
    "同じ色のﾊﾞｹﾂでｸﾘｯｸして一度に透明にする使い方も出来ます。";
constexpr const char* kPenEncloseHint =
    "ﾍﾟﾝで囲んだ場合は切り取りや削除ﾎﾞﾀﾝ、描画がない部分のｸﾘｯｸはﾍﾟﾝの切替えﾎﾞﾀﾝを表示します。";
constexpr const char* kSelectedPartHint =
    "選択枠をﾄﾞﾗｯｸﾞで拡大や回転、選択枠の外から中を通って外にﾄﾞﾗｯｸﾞで部品の複写が出来ます。"
    "ﾍﾟｰｼﾞを変えて選択解除で別ﾍﾟｰｼﾞに複写が出来ます。";

// A text that depends only on the button id. Ids 5 to 10 are absent from the table because
// BuildToolHint composes their texts from the settings.
struct ButtonHint {
  uint8_t id;
  const char* text;
};
constexpr ButtonHint kFixedButtonHints[] = {
    {0,
     "記録 ﾎﾞﾀﾝ (F5ｷｰ)\n記録の開始と終了です。記録中は記録時間が表示されます。"
     "専用プレーヤーで再生や部品として配置してクリックで再生が出来ます。"},
    {1,
     "ﾀﾞｲｱﾛｸﾞ ﾎﾞﾀﾝ (Escｷｰ)\n保存,終了等を行うﾀﾞｲｱﾛｸﾞを開きます。"
     "ﾎﾞﾀﾝを内側や上下にﾄﾞﾗｯｸﾞして表示位置を変更出来ます。"},
    {2,
     "虫眼鏡ﾎﾞﾀﾝ (F4ｷｰ)\n"
     "斜めや範囲をﾄﾞﾗｯｸﾞして拡大表示を開始します。拡大中のこのﾎﾞﾀﾝのｸﾘｯｸで拡大解除になります。"
     "拡大中に虫眼を鏡選択してﾄﾞﾗｯｸﾞで拡大範囲の移動が出来ます。このﾎﾞﾀﾝのﾄﾞﾗｯｸﾞでグリッド表示が変わります"
     "。"},
    {3,
     "はさみﾎﾞﾀﾝ (F6ｷｰ)\nはさみで範囲を囲むかＬ字で切取りが出来ます。直線ﾄﾞﾗｯｸﾞは部品やﾍﾟｰｼﾞを分割します。"
     "部品枠内のｸﾘｯｸで固定中の部品を含めての選択が出来ます。"},
    {4,
     "矢印ﾎﾞﾀﾝ (F7ｷｰ)\n部品の移動や操作が出来ます。透明表示中のｱﾌﾟﾘｹｰｼｮﾝ操作も可能です。"
     "このﾎﾞﾀﾝのｸﾘｯｸで編集ﾀﾞｲｱﾛｸﾞを表示します。"},
    {11,
     "前ﾍﾟｰｼﾞﾎﾞﾀﾝ (PageUp,BackSpaceｷｰ)\n"
     "１つ前のﾍﾟｰｼﾞに戻ります。先頭ﾍﾟｰｼﾞより前には戻りません。"},
    {12,
     "ﾍﾟｰｼﾞ番号ﾎﾞﾀﾝ\nページ一覧が表示されページの追加や削除が出来ます。"
     "アニメーション中や固定中は緑や赤で表示されます。"},
    {13,
     "次ﾍﾟｰｼﾞﾎﾞﾀﾝ (PageDown,Space,Enterｷｰ)\n次のページに進みます。右クリックで前のページに戻ります。"
     "ページがない場合は新しく追加されます。"},
    {66, "元に戻す (Ctrl+Zｷｰ)\nひとつ前に戻します。ﾎﾞﾀﾝを大きくﾄﾞﾗｯｸﾞして連続で元に戻すことも出来ます。"},
    {67,
     "やり直す (Ctrl+Yｷｰ)\n元に戻すで戻した操作をやり直します。"
     "ﾎﾞﾀﾝを大きくﾄﾞﾗｯｸﾞして連続でやり直すことも出来ます。"},
};

}  // namespace

// --- Showing and hiding ---

void TKRExeDM::ShowToolbar(bool show, bool force) {
  // Repaint and feedback changes happen only on a real change of state; the layout further down
  // also runs for a repeated call.
  if (show != ToolbarShown) {
    ToolbarShown = show;
    if (show)
      ToolbarShowTick = TickCount();
    else
      ClearFeedback();
    if (Board) {
      // The count comes from the settings and indexes fixed arrays, so it is clamped before use.
      const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
      // Both areas are taken before the layout or the parking below overwrites the rectangles;
      // afterwards the place the bar occupied would be lost.
      const TRect bar = BarArea(ButtonRects, count);
      const TRect mirror = BarArea(ButtonRects2, count);
      if (Container != nullptr) MarkRecordingPartsChanged(*Container);
      if (!bar.IsEmpty()) InvalidateRect(bar);
      if (!mirror.IsEmpty()) InvalidateRect(mirror);
    }
  }
  // A forced call ends a temporary showing.
  if (force) Settings.ToolbarDisplayMode &= ~0x100;
  // Only a forced hide goes on to park the slots. An unforced hide keeps a layout, because
  // CheckToolbarAutoShow needs the first slot to find the edge that brings the bar back.
  if (show || !force) return LayoutToolbar();
  // Runs over every slot, not just the configured count, so no leftover rectangle can still be
  // hit. The shift puts each left and top at -100000, out of reach of the pointer.
  for (int32_t slot = 0; slot < kMaxButtons; ++slot) {
    ButtonRects[slot] =
        Shifted(ButtonRects[slot], -100000 - ButtonRects[slot].left, -100000 - ButtonRects[slot].top);
    ButtonRects2[slot] =
        Shifted(ButtonRects2[slot], -100000 - ButtonRects2[slot].left, -100000 - ButtonRects2[slot].top);
  }
}

void TKRExeDM::CheckToolbarAutoShow() {
  if (!Board) return;
  ShellServices& shell = ShellService();
  const uint32_t now = TickCount();
  const auto [px, py] = shell.CursorClientPos();
  const bool held = shell.PointerButtonHeld();

  // The cursor is hidden after more than a second without movement, but not while a button is
  // held, a part is active or the pointer is outside the client area.
  if ((Settings.FlagsB & kFlagNoCursorHiding) == 0 && RunService().ActivePart() == nullptr) {
    const auto [cw, ch] = shell.ClientSize();
    if (px >= 0 && py >= 0 && px < cw && py < ch && !held && now - shell.LastPointerMoveTick() > 1000)
      shell.SetBoardCursor(ShellServices::BoardCursor::Hidden);
  }

  if (FeedbackKind != 0) {
    // The part popup stays for 10 seconds, other feedback for 3.
    const uint32_t life = FeedbackKind == kPartPopupFeedback ? 10000 : 3000;
    if (now - FeedbackStartTick >= life) ClearFeedback();
  }

  const int32_t mode = Settings.ToolbarDisplayMode;
  const bool temporary = (mode & 0x100) != 0;
  const int32_t base = mode & 0xFF;
  // Modes 0 and 1 have no automatic behaviour unless the temporary flag 0x100 is set. The cursor
  // and feedback steps above run in any mode.
  if ((base <= 1 && !temporary) || shell.IsSettingsDialogVisible()) return;
  // An inactive window does not bring the bar up, but a bar already shown may still time out.
  if (!shell.IsBoardWindowActive() && !ToolbarShown) return;

  // While a button is held the zone test is skipped and only the tick is renewed, so a drag
  // neither shows nor hides the bar and the wait starts afresh after it.
  if (!held) {
    // Mode 2 waits 1000 ms, mode 3 waits 3000 and mode 4 waits 5000; a temporary showing waits
    // 1000 whatever the mode.
    const uint32_t hideAfter = temporary ? 1000 : static_cast<uint32_t>(std::max(2000 * base - 3000, 0));
    const TRect image = Board->placeRect();
    const bool vertical = Settings.ToolbarPosition <= 8;
    const bool inZone =
        ToolbarContains(image, px, py) && (InBarZone(ButtonRects[0], vertical, image, px, py) ||
                                           InBarZone(ButtonRects2[0], vertical, image, px, py));
    // Returning here leaves ToolbarShowTick alone, so the time away from the zone adds up. The
    // unforced hide also keeps the temporary flag.
    if (!inZone) {
      if (ToolbarShown && now - ToolbarShowTick > hideAfter) ShowToolbar(false, false);
      return;
    }
    if (!ToolbarShown) ShowToolbar(true, false);
  }
  ToolbarShowTick = now;
}

void TKRExeDM::RebuildToolbar() {
  BuildButtonImages();
  LayoutToolbar();
  // Read after LayoutToolbar, so the areas invalidated here are those of the new layout.
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  for (const TRect& area : {BarArea(ButtonRects, count), BarArea(ButtonRects2, count)})
    if (!area.IsEmpty()) InvalidateRect(area);
}

// The button configuration form is made on first use; the player has none.
void TKRExeDM::ShowToolPanelByName(std::string_view name) {
  if (TKRBtnConfigF* config = BtnConfig()) config->ShowToolPanelByName(name);
}

void TKRExeDM::SetPenKindByName(std::string_view name, std::string_view value) {
  if (TKRBtnConfigF* config = BtnConfig()) config->SetPenKindByName(name, value);
}

void TKRExeDM::SetPenSizeByName(std::string_view name, std::string_view value) {
  if (TKRBtnConfigF* config = BtnConfig()) config->SetPenSizeByName(name, value);
}

void TKRExeDM::SetPenColorByName(std::string_view name, std::string_view value) {
  if (TKRBtnConfigF* config = BtnConfig()) config->SetPenColorByName(name, value);
}

void TKRExeDM::MarkRecordingPartsChanged(TObj& part) {
  // Follows only the page each part currently shows, to any depth. The recursion has no guard
  // against cycles and relies on parts not containing themselves.
  const PlacementList* list = part.PageList(part.pageIndex);
  if (list == nullptr) return;
  for (const auto& placement : *list) {
    if (!placement || placement->part == nullptr) continue;
    TObj& child = *placement->part;
    if (child.kind == kindRecording) child.MarkChanged();
    MarkRecordingPartsChanged(child);
  }
}

// --- Moving the bar ---

int32_t TKRExeDM::ToolbarEdgeAt(const TRect& area, int32_t count, int32_t sizeSetting, int32_t current,
                                int32_t x, int32_t y) {
  // Also protects the table and the divisions below from a bar without buttons.
  if (count <= 0) return -1;
  // The layout spaces the buttons as if the bar held one more.
  const int32_t n = count + 1;
  std::array<std::pair<int64_t, int64_t>, kEdgePositions> anchors;
  EdgeSize size;
  for (int32_t p = 0; p < kEdgePositions; ++p) {
    size = EdgeButtonSize(p <= 8 ? area.Height() : area.Width(), n, sizeSetting);
    anchors[p] = EdgeAnchor(area, p, n, size);
  }
  // Treats the drop point as a button's centre and moves it to the top-left corner, as the anchors
  // are corners. Here size still holds the values of the last position, so the half side is
  // measured along the width.
  const int64_t tx = x - size.d / 2;
  const int64_t ty = y - size.d / 2;
  int32_t winner = -1;
  int64_t best = kNeverNearest;
  for (int32_t p = 0; p < kEdgePositions; ++p) {
    // The two-sided positions 4, 5 and 8 have the same anchors as 2, 3 and 7, and NextEdgePosition
    // has no rule for them as a target.
    if (p == 4 || p == 5 || p == 8) continue;
    const int64_t dx = anchors[p].first - tx, dy = anchors[p].second - ty;
    const int64_t d2 = dx * dx + dy * dy;
    // Strict comparison: on a tie the lower position wins.
    if (d2 < best) {
      best = d2;
      winner = p;
    }
  }
  // In an 800 x 600 area with 10 buttons and setting 8, a drop at (785, 180) becomes (770, 165),
  // exactly the anchor of 6. From 6 the bar then goes to 8, from 8 to 7, and from 9 to 6.
  return winner < 0 ? current : NextEdgePosition(winner, current);
}

void TKRExeDM::DragToolbarToEdge(int32_t x, int32_t y) {
  if (!Board || Settings.ButtonCount <= 0) return;
  ShellServices& shell = ShellService();
  // On a desktop overlay page the edges are those of the board rectangle reported by the shell,
  // not of the placed image.
  const bool transparent = Container != nullptr && shell.IsDesktopOverlayPage(Container->pageIndex);
  const TRect area = transparent ? shell.GetBoardRect() : Board->placeRect();
  const int32_t count = std::clamp(Settings.ButtonCount, 0, kMaxButtons);
  const int32_t next = ToolbarEdgeAt(area, count, Settings.ButtonSizeSetting, Settings.ToolbarPosition, x, y);
  // NextEdgePosition does not return the position it was given, so the two are equal only when no
  // anchor was near enough.
  if (next == Settings.ToolbarPosition) return;
  Settings.ToolbarPosition = next;
  LayoutToolbar();
  // The old and new places can lie on different edges and a mirror may come or go, so the whole
  // board is repainted.
  InvalidateRect(Board->placeRect());
}

// --- Ink changes ---

void TKRExeDM::InvalidateInkChanges() {
  // Both maps are compared with one width and height, so a snapshot of another size must be
  // rejected before any pixel is read. The snapshot itself is not refreshed here.
  if (ink.ActiveInkMap == nullptr || !ink.InkSnapshot || ink.SnapshotWidth != ink.InkWidth ||
      ink.SnapshotHeight != ink.InkHeight || !Board || ink.InkWidth <= 0 || ink.InkHeight <= 0)
    return;
  const int32_t w = ink.InkWidth, h = ink.InkHeight;
  const uint8_t* a = ink.ActiveInkMap;
  const uint8_t* b = ink.InkSnapshot.get();
  const TRect changed = DifferenceBox(a, b, w, h);
  if (changed.IsEmpty()) return;
  // Switches to inclusive pixel bounds in 64 bits, so the products with the board size below
  // cannot overflow.
  int64_t c0 = changed.left, c1 = changed.right - 1, r0 = changed.top, r1 = changed.bottom - 1;
  const int64_t W = Board->width(), H = Board->height();
  if (w != W) {
    // The extra pixel on each side covers rounding. With ink 400 wide on an 800 wide board,
    // columns 10 to 19 become 19 to 39, which includes the true 20 to 39.
    c0 = W * c0 / w - 1;
    c1 = W * c1 / w + 1;
  }
  if (h != H) {
    r0 = H * r0 / h - 1;
    r1 = H * r1 / h + 1;
  }
  int64_t left = c0, top = r0, right = c1 + 1, bottom = r1 + 1;
  if (IsZoomed() && ViewRect.Width() > 0 && ViewRect.Height() > 0) {
    const int64_t vw = ViewRect.Width(), vh = ViewRect.Height();
    // The two-pixel margin is added before magnifying, so it grows with the zoom. For a board 800
    // wide and a view from 200 to 400, a box from 250 to 260 becomes 192 to 248 instead of 200 to
    // 240.
    left = W * (left - 2 - ViewRect.left) / vw;
    right = W * (right + 2 - ViewRect.left) / vw;
    top = H * (top - 2 - ViewRect.top) / vh;
    bottom = H * (bottom + 2 - ViewRect.top) / vh;
  }
  // A strong zoom can push the box far outside the board; clamping to 2^30 keeps the narrowing
  // cast, and the later +1, within range.
  const auto clip = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30));
  };
  InvalidateRect(TRect{clip(left), clip(top), clip(right + 1), clip(bottom + 1)});
}

// --- Tool hints ---

std::optional<std::string> TKRExeDM::PartPopupHint(TObj& part, int32_t i, int32_t n) const {
  // Layer modes 1 to 5 count as locked. The texts name what a click will do next, not the present
  // state.
  const int32_t lock = LayerMode(part);
  const bool locked = lock >= 1 && lock <= 5;
  if (i == 0)
    return locked        ? "移動なしにします。"
           : part.hidden ? "移動ありにします。"
                         : "移動なしのままで透明にします。";
  if (i == 1) {
    // A table that accepts input counts as operable even when its own mode is 0.
    int32_t m = part.anim.mouseModes;
    if (m == 0 && part.kind == kindTable && part.kindData && TablesService().IsInputEnabled(*part.kindData))
      m = 1;
    if (!IsOnSeveralPages(part)) return m != 0 ? "操作なしにします。" : "操作ありにします。";
    if (m == 0)
      return "別ページにある同じ部品へのリンクありにします。クリックで同じ部品のある親ページに移動します。";
    // For a part on several pages the ranges differ: 0 offers the click link, 112 and up the drag
    // link, 80 to 95 switching operation on, and the rest switching it off.
    if (m >= 112)
      return "別ページにある同じ部品へのドラッグありにします。ドラッグで同じ部品のある親ページに移動します。";
    return m < 80 || m > 95 ? "操作なしにします。" : "操作ありにします。";
  }
  if (i == 2) return "部品ダイアログを表示します。ページ追加や色の変更等が出来ます。";
  if (i == 3 && n == 6) return "子部品を配置します。親部品から独立して動かせるようになります。";
  // With six buttons the child-placing button takes index 3 and pushes this one to 4; otherwise it
  // sits at 3.
  if ((i == 3 && n != 6) || (i == 4 && n == 6)) {
    if (!locked) return "部品を背景または親部品に描画して削除します。";
    return part.IsTopmost() ? "部品を前面に描画して削除します。描画後は消しゴムで消せます。"
                            : "部品を前面に移動します";
  }
  // Reached only without the sixth button, since index 4 of six was answered above.
  if (i == 4) return "選択中の部品を削除します。";
  // No text for this button: BuildToolHint then keeps the hint it had already chosen.
  return std::nullopt;
}

void TKRExeDM::BuildToolHint(uint8_t button, TObj* part, int32_t x, int32_t y) {
  // Leaves the previous HintText in place, whereas a normal run with no match clears it.
  if (Container == nullptr) return;
  const bool pageTransparent = ShellService().IsDesktopOverlayPage(Container->pageIndex);
  const bool clickShowsPens = (Settings.OperationFlags & kOptClickShowsPenButtons) != 0;
  const uint8_t kind = PenKind(Tool);
  std::string text;
  switch (Tool) {
    case 2:
      text = kMagnifierHint;
      break;
    case 3:
      text = kScissorsHint;
      break;
    case 4:
      if (part == nullptr && pageTransparent && clickShowsPens)
        text = std::string(kArrowClickHint) + kArrowTransparentHint;
      break;
    case 5:
      if (part == nullptr) {
        text = kEraserHint;
        if (Settings.SwipeEnabled) text += kEraserPageTurnHint;
        if (clickShowsPens) text += kEraserClickHint;
      }
      break;
    default:
      if (Tool < 6 || Tool > 10) break;
      if (kind == 6)
        text = std::string(kFigureHint) + "\n\n";
      else if (kind == 7)
        text = kBucketHint;
      else if ((Settings.OperationFlags & kOptToolPopupButtons) != 0)
        text = kPenEncloseHint;
      break;
  }

  TObj* const selected = RunService().ActivePart();
  // The selected part's hint replaces the tool's; a button or an overlay button under the pointer
  // replaces it in turn.
  if (part != nullptr && part == selected) text = kSelectedPartHint;

  if (button != kNoButton) {
    const auto fixed = std::find_if(std::begin(kFixedButtonHints), std::end(kFixedButtonHints),
                                    [&](const ButtonHint& h) { return h.id == button; });
    if (fixed != std::end(kFixedButtonHints)) {
      text = fixed->text;
    } else if (button == 5) {
      text = "消しゴムﾎﾞﾀﾝ (F8ｷｰ)\nジグザクや上下ﾄﾞﾗｯｸﾞで書いたものを消します。部品の移動や操作が出来ます。";
      if (Settings.SwipeEnabled)
        text +=
            "消しｺﾞﾑを大きく左右にﾄﾞﾗｯｸﾞでﾍﾟｰｼﾞを送ります。"
            "左右のﾄﾞﾗｯｸﾞを戻してページ削除・追加・同じページボタンを表示します。";
      if (Settings.EraserButtonAction == 1) text += "選択中のﾎﾞﾀﾝのｸﾘｯｸで全てｸﾘｱです。";
      if (Settings.EraserButtonAction == 2) text += "ﾎﾞﾀﾝのｸﾘｯｸで全てｸﾘｱです。";
      text += "\n\n消しゴムの動作はﾀﾞｲｱﾛｸﾞの設定で変更出来ます。";
    } else if (button >= 6 && button <= 10) {
      // The key number follows from the id: button 6 gives F9 and button 7 gives F10.
      text = "ﾍﾟﾝ・ﾊﾞｹﾂﾎﾞﾀﾝ (F" + std::to_string(button + 3) + "ｷｰ)\n";
      if (kind == 6) {
        text += kFigureHint;
      } else if (kind == 7) {
        text += kBucketHint;
      } else {
        text += "画面内をﾄﾞﾗｯｸﾞして描画します。";
        if ((Settings.OperationFlags & kOptNoPanelOnReclick) == 0)
          text += "選択中のこのﾎﾞﾀﾝのｸﾘｯｸで色や種類のﾀﾞｲｱﾛｸﾞが表示されます。";
      }
    } else {
      // Any other button uses the caption of its slot, and one without a slot gets an empty hint.
      const int32_t slot = FindButtonSlot(button);
      text = slot >= 0 ? ButtonCaptions[slot] : std::string();
    }
  }

  const int32_t i = OverlayButtonAt(x, y);
  if (i >= 0) {
    const int32_t n = FeedbackButtonCount;
    // With two buttons the index is used as it is. A single button stands for the second choice,
    // so i = 0 becomes j = 1 and kind 1 then shows the pen text.
    const int32_t j = n == 2 ? i : i + 1;
    switch (FeedbackKind) {
      case 1:
        text = j == 0 ? "はさみに切り替えます。" : "ﾍﾟﾝに切り替えます。";
        break;
      case 2:
        text = j == 0 ? "矢印に切り替えます。" : "ﾍﾟﾝに切り替えます。";
        break;
      case 3:
        text = j == 0 ? "矢印に切り替えます。" : j == 1 ? "消しｺﾞﾑに切り替えます。" : "ﾍﾟﾝに切り替えます。";
        break;
      case 4:
        text = "範囲を切り取り部品にします。描画があれば描画のみを切り取ります。囲んだ部品も切り取ります。";
        break;
      case 5:
        text = "開始と終了の位置が近い折り返しの直線を図形にします。";
        break;
      case 6:
        // The popup's texts describe the selected part, so without one the hint is emptied rather
        // than left with the tool's text.
        if (selected == nullptr)
          text.clear();
        else if (auto hint = PartPopupHint(*selected, i, n))
          text = std::move(*hint);
        break;
      case 7:
        if (selected == nullptr) break;
        if (i == 0)
          text = FeedbackData                 ? "部品を置換ます。"
                 : selected->PageCount() == 1 ? "隠すページを追加します。"
                                              : "表示中ページを削除します。";
        else if (i == 1)
          text = "ページの画像を置換ます。";
        else if (i == 2)
          text = "ダイアログを表示します。";
        else if (i == 3)
          text = "ページを追加します。";
        break;
      case 8:
        text = i == 0   ? "新しいページを追加します。"
               : i == 1 ? "同じページを追加します。"
                        : "ページを削除します。";
        break;
      case 9:
        text = "次のペンに切り替えます。";
        break;
      case 10:
        text = "リンク先をたどったアニメーションを開始します。";
        break;
      default:
        break;
    }
  }
  HintText = std::move(text);
}

}  // namespace quillory
