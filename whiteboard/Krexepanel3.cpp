// The part panel's layouts and its buttons that act in the panel. The form shows what is laid out here.
#include "whiteboard/Krexepanel3.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Filem.h"
#include "dialogs/Services.h"
#include "parts/Exeobj.h"
#include "platform/Shellopen.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {

namespace {

// Widths the layout gives to buttons that change theirs.
constexpr int32_t kPutObjPartWidth = 103;
constexpr int32_t kDrawButtonWidth = 150;
constexpr int32_t kDropWideWidth = 142;
constexpr int32_t kDropNewWidth = 200;  // the new-part button of the drop panel
// New boards.
constexpr int32_t kMaxBoardSide = 8192;
// Counts characters, not bytes, so a name of three-byte characters can reach 300 bytes.
constexpr size_t kMaxBoardNameChars = 100;
// Board commands the panel posts.
constexpr int32_t kAddPartCommand = 1;
constexpr int32_t kAddChildAtDropCommand = 49;
constexpr int32_t kCapturedAsPageCommand = 72;

std::string Hint(const char* title, const char* text) { return std::string(title) + "\n" + text; }

// PagePartsOf leaves these two kinds out, so a page holding nothing but pens and paints counts as
// having no parts when the layouts enable their buttons.
bool IsPenOrPaint(const TObj& part) { return part.kind == kindPen || part.kind == kindPaint; }

// The parts on `part`'s current page other than pens and paints.
std::vector<TObj*> PagePartsOf(const TObj& part) {
  std::vector<TObj*> parts;
  // A part without a list for its current page yields an empty vector, which callers read as "no
  // parts".
  if (const PlacementList* list = part.PageList(part.pageIndex))
    for (const auto& key : *list)
      if (key->part != nullptr && !IsPenOrPaint(*key->part)) parts.push_back(key->part);
  return parts;
}

bool IsScaled(const TObj& part) { return part.EffectiveScaleX() != 1 || part.EffectiveScaleY() != 1; }

bool IsBelow(const TObj& part, const TObj& board) {
  // IsSelfOrDescendant also accepts the board itself, so the first test is what makes this mean
  // strictly below.
  return &part != &board && board.IsSelfOrDescendant(&part);
}

// The editor caption of a part's kind, and whether the kind's own editor (not the text one) opens.
const char* EditorCaption(const TObj& part, bool camera) {
  // The kind wins over `camera`: the flag matters only for kinds without a case of their own.
  switch (part.kind) {
    case kindSound:
      return "ｻｳﾝﾄﾞ編集";
    case kindText:
    case kindControl:
      return "ﾃｷｽﾄ編集";
    case kindTable:
      return "表ｸﾞﾗﾌ編集";
    case kindRecording:
      return "記録編集";
    default:
      return camera ? "カメラ設定" : "ﾃｷｽﾄ作成";
  }
}

// The drop panel's editor button by kind; nullptr for kinds without one.
const char* DropEditorCaption(const TObj& part, bool camera) {
  switch (part.kind) {
    case kindText:
    case kindControl:
      return "テキスト編集";
    case kindSound:
      return "サウンド編集";
    case kindTable:
      return "表グラフ編集";
    case kindRecording:
      return "記録編集";
    default:
      return camera ? "カメラ設定" : nullptr;
  }
}

// The leading integer of `text` from `pos`: blanks, a sign, decimal digits; 0 when none.
int32_t LeadingInteger(const std::string& text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  // One sign at most is consumed, whichever it is; a second sign such as in "+-5" stops the digit
  // loop at once and gives 0.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  int64_t value = 0;
  // Digits past the limit are still stepped over but no longer added, so the 64-bit value cannot
  // overflow. For "99999999999" the value stops growing at 9999999999, and the clamp below then
  // makes it 2147483647.
  for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos)
    if (value < (int64_t{1} << 31)) value = value * 10 + (text[pos] - '0');
  // Clamping before the sign is applied keeps the lowest result at -2147483647, so the negation
  // always fits in 32 bits.
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

// The document name as one argument of a new process: no path separators, wildcards, quotes or
// control characters, at most 100 characters.
std::string NewBoardName(const std::string& name) {
  std::string kept;
  size_t characters = 0;
  for (size_t i = 0; i < name.size() && characters < kMaxBoardNameChars;) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte of a UTF-8 sequence gives its length, so a multi-byte character is copied
    // whole or not at all. A stray continuation byte (0x80 to 0xBF) passes as a single character.
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the string ends the copy, keeping what was gathered so far.
    if (i + length > name.size()) break;
    // Dropped characters do not count toward the limit of 100. Testing the lead byte is enough,
    // because all of these characters are single bytes below 0x80.
    const bool dropped = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '*' || c == '"' || c == '\'';
    if (!dropped) {
      kept.append(name, i, length);
      ++characters;
    }
    i += length;
  }
  // A name left with no characters would make an empty argument, so a fixed name takes its place.
  return kept.empty() ? "KR" : kept;
}

}  // namespace

// For non-negative flags only the low three bits matter: 0, 5, 6 and 7 mean fixed, 1 to 4 movable.
// For example 5 gives (5 + 3) % 8 = 0, which is fixed, while 1 gives 4, which is not.
bool IsFixedPart(const TObj& part) { return (part.anim.dragFlags + 3) % 8 < 4; }

// A part can be operated in three ways: through its mouse modes, as a control with the top bit of
// alpha set, or as a table that accepts input. The table data is checked for null before it is
// dereferenced.
bool HasOperation(const TObj& part) {
  if (part.anim.mouseModes != 0) return true;
  if (part.kind == kindControl && (part.alpha & 0x80) != 0) return true;
  return part.kind == kindTable && part.kindData && TablesService().IsInputEnabled(*part.kindData);
}

bool IsCameraExecPart(const TObj& part) {
  // The cast gives null both for a part without kind data and for data of another type, so either
  // simply answers false.
  const auto* data = dynamic_cast<const TExeObjData*>(part.kindData.get());
  return data != nullptr && data->execKind() == execCamera;
}

// ---- new boards ----

SizeList FillSizeList(const std::vector<platform::MonitorInfo>& monitors, int32_t boardWidth,
                      int32_t boardHeight) {
  SizeList list;
  for (size_t n = 0; n < monitors.size() && n < 32; ++n) {
    const platform::Rect& r = monitors[n].bounds;
    // The first monitor reads like "1920x1080 (全画面)" and the later ones carry their number, as in
    // "1280x1024 (全画面2)".
    std::string entry = std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + " (全画面";
    if (n > 0) entry += std::to_string(n + 1);
    list.items.push_back(entry + ")");
  }
  for (const char* fixed :
       {"320x240", "640x480", "800x600", "1024x768", "400x225 (ワイド)", "800x450 (ワイド)",
        "1280x720 (ワイド)", "1600x900 (ワイド)", "891x630 (横用紙)", "1181x840 (横用紙)",
        "1485x1050 (横用紙)", "1782x1260 (横用紙)", "630x891 (縦用紙)", "840x1181 (縦用紙)",
        "1050x1485 (縦用紙)", "1260x1782 (縦用紙)"})
    list.items.emplace_back(fixed);
  const std::string board = std::to_string(boardWidth) + "x" + std::to_string(boardHeight);
  // The last entry is the custom one and carries the board's current size; SetCustomSize rewrites
  // the last entry in the same form.
  list.items.back() = board + " (ｶｽﾀﾑ設定)";
  list.selected = static_cast<int32_t>(list.items.size()) - 1;
  // The first match wins, so a monitor entry is preferred to a fixed one of the same size. With
  // one 1920x1080 monitor and an 800x600 board, index 3 is selected. The custom entry begins with
  // the board size too, so the search always ends in a match.
  for (size_t i = 0; i < list.items.size(); ++i)
    if (list.items[i].starts_with(board)) {
      list.selected = static_cast<int32_t>(i);
      break;
    }
  return list;
}

std::pair<int32_t, int32_t> ParseBoardSize(const std::string& text) {
  const int32_t width = LeadingInteger(text, 0);
  const size_t x = text.find('x');
  // Reading stops at the first non-digit, so "800x450 (ワイド)" gives 800 and 450. Without an 'x' the
  // height is read from the start as well: "500" means 500 by 500.
  const int32_t height = LeadingInteger(text, x == std::string::npos ? 0 : x + 1);
  return {width, height};
}

std::vector<std::string> NewBoardArguments(int32_t width, int32_t height, const std::string& name) {
  // An empty list tells the caller that the size is unusable; text without digits parses to 0 and
  // ends here.
  if (width < 1 || height < 1) return {};
  // Each side is limited on its own, so the proportions may change: 10000 by 500 becomes 8192 by
  // 500.
  return {"*****", std::to_string(std::min(width, kMaxBoardSide)),
          std::to_string(std::min(height, kMaxBoardSide)), NewBoardName(name)};
}

// ---- the model ----

TKRExePanel3& KRExePanel3() {
  // One panel is shared by all callers and keeps its fields and buttons between showings, which is
  // why callers need ResetResult and why the layouts set states again that an earlier showing may
  // have changed.
  static TKRExePanel3 panel;
  return panel;
}

// The mode is cleared as well, so a caller sets PanelMode, CallerType and its parts after this
// call and before Show. The buttons and their states are left as they are.
void TKRExePanel3::ResetResult() {
  PanelMode = 0;
  CallerType = 0;
  // -1 stands for "nothing chosen"; 0 cannot, because it is a real code in the drop and
  // recording-end panels.
  PanelResult = -1;
  // The parts of an earlier showing may be gone by now: each caller names its own again.
  EditTarget = nullptr;
  DropDest = nullptr;
  DropSource = nullptr;
  BoardPart = nullptr;
  TextEditPart = nullptr;
  KindEditPart = nullptr;
  BoardWindow = nullptr;
  OwnPartPending = false;
}

// An unknown name creates a default button. The layouts hold references to some buttons while
// adding others, so the container must not move its elements when it grows.
PanelButton& TKRExePanel3::Button(const std::string& name) { return buttons_[name]; }

// Unlike Button, this never creates an entry; a name that no layout has touched gives null.
const PanelButton* TKRExePanel3::FindButton(const std::string& name) const {
  const auto it = buttons_.find(name);
  return it == buttons_.end() ? nullptr : &it->second;
}

// Only caption, tag and glyph change here. Enabled, visible, width and hint keep the values of an
// earlier layout unless the caller sets them too. A null glyph clears the old one.
void TKRExePanel3::SetCodes(const char* name, const char* caption, int32_t tag, const char* glyph) {
  PanelButton& b = Button(name);
  b.caption = caption;
  b.tag = tag;
  b.glyph = glyph != nullptr ? glyph : "";
}

// PanelMode, CallerType and the drop or edit parts must be set beforehand, since the layouts read
// them. The situation is stored before the layout runs because the layouts take the clipboard,
// camera and ink state from it.
void TKRExePanel3::Show(const PanelSituation& situation) {
  Situation = situation;
  PanelResult = -1;
  // The part already dropped would be the first, so the first repeated add is labelled 2 by
  // NumberAddButton.
  AddCount = 2;
  BoardPart = situation.board;
  FrontEmpty = situation.frontEmpty;
  BackgroundEmpty = situation.backgroundEmpty;
  // Off until a layout turns it on; the recording-end panel leaves it off.
  MouseCheck = false;
  // LayoutDropObj replaces this tag with 132 once it has a board.
  Button("SrcImgBitBtn").tag = 121;
  switch (PanelMode) {
    case kObjEditMode:
      LayoutObjEdit();
      break;
    case kDropObjMode:
      LayoutDropObj();
      break;
    case kRecEndMode:
      LayoutRecEnd();
      break;
    default:
      break;
  }
}

// Depends on Focused, which the layouts choose, so it is meaningful only after Show. A 600 by 400
// panel gives (236, 136) for caller type 3 and (200, 0) for type 2; otherwise, with the delete
// button focused, it gives (200, 70).
platform::Point TKRExePanel3::PlacementOffset(int32_t width, int32_t height) const {
  if (PanelMode == kObjEditMode) {
    if (CallerType == 3) return {width / 2 - 64, height / 2 - 64};
    if (CallerType == 2) return {width / 3, 0};
    if (Focused == "DeleteBtn") return {width / 3, 70};
    if (Focused == "DupBtn") return {width / 3, 0};
    return {width / 3, -50};
  }
  if (PanelMode == kDropObjMode) return {width / 4, 20};
  return {0, 0};
}

void TKRExePanel3::LayoutObjEdit() {
  TObj* b = BoardPart;
  // No target, or the board as target, means the page as a whole is edited; anything else is a
  // single part.
  const bool board = EditTarget == nullptr || EditTarget == b;
  TObj* t = board ? b : EditTarget;
  if (t == nullptr) return;
  // These sums over the page's parts serve the board branch below; the part branch asks the target
  // itself.
  bool anyPart = false, anyFixed = false, anyScaled = false, anyOperation = false;
  for (TObj* p : PagePartsOf(*t)) {
    anyPart = true;
    anyFixed |= IsFixedPart(*p);
    anyScaled |= IsScaled(*p);
    anyOperation |= HasOperation(*p);
  }
  // A tag is the action code: Click hands it to the caller as PanelResult. These codes are the
  // same for a board and a part.
  Button("DeleteFromAllPageBtn").tag = 13;
  Button("DupToAllPageBtn").tag = 14;
  Button("ColorEditBtn").tag = 15;
  Button("ObjInfoBtn").tag = 16;
  Button("AnimConfigBtn").tag = 17;
  Button("ApplyMagBtn").tag = 20;
  Button("SaveBhnBitBtn").tag = 22;
  Button("FindObjBtn").tag = 23;
  SetCodes("CopyBtn", "コピー", 34, nullptr);
  SetCodes("PasteBtn", "貼付", 35, nullptr);
  SetCodes("ConnectorEditBtn", "ｺﾈｸﾀ", 26, nullptr);
  SetCodes("CloseBtn", "キャンセル", 0, nullptr);
  Button("PasteBtn").enabled = Situation.clipboardHasData;
  Button("DeleteFromAllPageBtn").hint =
      Hint("全ページから削除", "選択中の部品を全てのページから削除します。");
  Button("DupToAllPageBtn").hint = Hint("全ページに複写", "選択中の部品を全てのページに複写します。");
  Button("ObjInfoBtn").hint = Hint("部品情報", "部品の位置やサイズを表示します。");
  Button("AnimConfigBtn").hint = Hint("ｱﾆﾒｰｼｮﾝ設定", "ページの切替えや動きを設定します。");
  Button("SaveBhnBitBtn").hint = Hint("保存", "部品をファイルに保存します。");
  Button("FindObjBtn").hint = Hint("検索", "部品を検索します。");
  Button("ColorEditBtn").hint = Hint("色", "部品の色を変更します。");
  const bool camera = !board && Situation.cameraTarget;
  PanelButton& drag = Button("DragMoveBtn");
  PanelButton& click = Button("ClickBtn");
  PanelButton& mag = Button("ApplyMagBtn");
  PanelButton& text = Button("EditTextOrSoundBtn");
  // Both branches reuse the same buttons with different codes, for example DeleteBtn is 1 for a
  // page and 7 for a part. Since buttons outlive a showing, whatever one branch changes, such as
  // the width of PutObjBtn or the visibility of DrawObjToObjBtn, the other must set as well.
  if (board) {
    Caption = "編集 - (ボード)";
    SetCodes("DeleteBtn", "", 1, "DeletePageBtn");
    Button("DeleteBtn").hint = Hint("ページ削除 表示中のページを削除します。", "ページと描画を削除します。");
    SetCodes("DupBtn", "", 4, "DupPageBtn");
    Button("DupBtn").hint = Hint("ページ複写 同じページを追加します。", "部品と描画も複写します。");
    SetCodes("DrawFrontAndDeleteBtn", "部品を前面に描画", 2, nullptr);
    Button("DrawFrontAndDeleteBtn").hint = Hint("部品を前面に描画", "全ての部品を前面の描画にします。");
    SetCodes("DrawBackAndDeleteBtn", "部品を背景に描画", 3, nullptr);
    Button("DrawBackAndDeleteBtn").hint = Hint("部品を背景に描画", "全ての部品を背景に描画します。");
    SetCodes("PutObjBtn", "ﾍﾟｰｼﾞを部品に変換", 5, "PageToObjBtn");
    Button("PutObjBtn").width = kDrawButtonWidth;
    Button("PutObjBtn").hint = Hint("ﾍﾟｰｼﾞを部品に変換", "ページの内容を一つの部品にします。");
    Button("DrawObjToObjBtn").visible = false;
    SetCodes("DupToNextPageBtn", "新ページ", 6, "AddNewPageBtn");
    Button("DupToNextPageBtn").hint =
        "新ページ 新しいページを追加します。同じページを追加する場合は複写ﾎﾞﾀﾝを使います。";
    // One fixed part is enough to offer "make all movable" (18). Only when none is fixed does the
    // button offer "fix all" (19). With three parts of which one is fixed, the code is 18.
    if (anyFixed)
      SetCodes("DragMoveBtn", "(移動)", 18, nullptr);
    else
      SetCodes("DragMoveBtn", "(固定)", 19, nullptr);
    drag.hint = anyFixed ? "全ての部品を移動可能に設定" : "全ての部品を固定（移動なし）に設定";
    if (anyOperation)
      SetCodes("ClickBtn", "(無効)", 25, nullptr);
    else
      SetCodes("ClickBtn", "(有効) ", 24, nullptr);
    click.hint = anyOperation ? "全ての部品の操作を無効に設定" : "全ての部品の操作を有効に設定";
    mag.caption = "(適用)";
    mag.hint = "全ての部品に拡大率をｻｲｽﾞに適用";
    text.caption = "ﾃｷｽﾄ作成";
    text.hint = Hint("ﾃｷｽﾄ作成", "新しいテキストを作成します。");
    for (const char* name :
         {"DeleteBtn", "DupBtn", "DupToNextPageBtn", "ClickBtn", "SaveBhnBitBtn", "ColorEditBtn"})
      Button(name).enabled = true;
    for (const char* name : {"DrawFrontAndDeleteBtn", "DrawBackAndDeleteBtn", "DragMoveBtn"})
      Button(name).enabled = anyPart;
    mag.enabled = anyScaled;
    Button("DeleteFromAllPageBtn").enabled = false;
    Button("DupToAllPageBtn").enabled = false;
    // Ink alone is enough to turn a page into a part, so a page without parts still qualifies when
    // its front or background is not empty.
    Button("PutObjBtn").enabled = anyPart || !FrontEmpty || !BackgroundEmpty;
  } else {
    Caption = "編集 - " + t->GetPath();
    SetCodes("DeleteBtn", "", 7, "DeleteBtn2");
    Button("DeleteBtn").hint =
        Hint("部品削除 選択中の部品をﾍﾟｰｼﾞから削除します。", "他のページの部品は残ります。");
    SetCodes("DupBtn", "", 10, "DupSBitBtn");
    Button("DupBtn").hint =
        Hint("部品複写 選択中の部品を複写します。", "複写した部品は少しずらして置かれます。");
    SetCodes("DrawFrontAndDeleteBtn", "前面に描画して削除", 8, nullptr);
    Button("DrawFrontAndDeleteBtn").hint = Hint("前面に描画して削除", "部品を前面の描画にして削除します。");
    // The drawing lands on the parent: the page background if that is the board, otherwise the
    // parent part. The code is 9 either way and only the wording differs.
    const char* back = t->parent == b ? "背景に描画して削除" : "部品に描画して削除";
    SetCodes("DrawBackAndDeleteBtn", back, 9, nullptr);
    Button("DrawBackAndDeleteBtn").hint = Hint(back, "部品を描画して削除します。");
    SetCodes("PutObjBtn", "部品配置", 11, "PutObjBtn2");
    Button("PutObjBtn").width = kPutObjPartWidth;
    Button("PutObjBtn").hint = Hint("子部品配置", "子部品を別々の部品として配置します。");
    SetCodes("DrawObjToObjBtn", "", 108, nullptr);
    Button("DrawObjToObjBtn").visible = true;
    Button("DrawObjToObjBtn").hint = Hint("子部品を描画して画像部品に変換", "子部品は削除されます。");
    SetCodes("DupToNextPageBtn", "次ページ", 12, "DupToNextPageBtn2");
    Button("DupToNextPageBtn").hint =
        Hint("次ページ 選択中の部品を親部品の次ページに複写します。", "次のページがない場合は追加します。");
    // The button offers the opposite of the present state, with the same codes 18 and 19 as for
    // the whole board.
    const bool fixed = IsFixedPart(*t);
    if (fixed)
      SetCodes("DragMoveBtn", "移動", 18, "DragMoveEnableBtn");
    else
      SetCodes("DragMoveBtn", "固定", 19, "DragMoveDisableBtn");
    drag.hint = fixed ? "選択中の部品を移動可能に設定" : "選択中の部品を固定（移動なし）に設定";
    const bool operation = HasOperation(*t);
    if (operation)
      SetCodes("ClickBtn", "無効", 25, "ClickDisableBtn");
    else
      SetCodes("ClickBtn", "有効", 24, "ClickEnableBtn");
    click.hint = operation ? "部品の操作を無効に設定" : "部品の操作を有効に設定";
    mag.caption = "適用";
    mag.hint = "拡大率をｻｲｽﾞに適用";
    text.caption = EditorCaption(*t, camera);
    text.hint = Hint(text.caption.c_str(),
                     t->kind == kindControl ? "ボタンの文字を編集します。" : "内容を編集します。");
    // The target need not be on a page now showing. Actions that change the page are then
    // disabled, while moving, operating and saving stay available. Without a board this is false.
    const bool onPage = b != nullptr && b->IsOnCurrentPages(t);
    for (const char* name :
         {"DeleteBtn", "DupBtn", "DrawFrontAndDeleteBtn", "DrawBackAndDeleteBtn", "DupToNextPageBtn"})
      Button(name).enabled = onPage;
    const bool hierarchy = TKRExeDM::HasPartHierarchy(t);
    Button("PutObjBtn").enabled = onPage && hierarchy;
    // Only a picture without children is refused, since it is already what the action would
    // produce.
    Button("DrawObjToObjBtn").enabled = onPage && (hierarchy || !IsPictureKind(t->kind));
    mag.enabled = onPage && IsScaled(*t);
    // The parent is tested before its page is read; a part without a parent has no other pages to
    // be removed from.
    Button("DeleteFromAllPageBtn").enabled =
        onPage && t->parent != nullptr && t->IsOnOtherPage(static_cast<int32_t>(t->parent->pageIndex));
    Button("DupToAllPageBtn").enabled = onPage && t->parent != nullptr && t->parent->PageCount() > 1;
    drag.enabled = click.enabled = Button("SaveBhnBitBtn").enabled = true;
    const uint8_t k = t->kind;
    Button("ColorEditBtn").enabled = t->HasImagePages() || k == kindFigure || k == kindControl ||
                                     k == kindRecording || k == kindText || k == kindSound || k == kindMidi ||
                                     k == kindTable;
  }
  // Any special caller starts on the editor button. Otherwise the delete button gets the focus,
  // unless it is disabled because the part is not on a current page.
  if (CallerType != 0)
    Focused = "EditTextOrSoundBtn";
  else
    Focused = Button("DeleteBtn").enabled ? "DeleteBtn" : "EditTextOrSoundBtn";
  // Must follow both branches, because each of them enables the save button.
  if (Situation.selfRunningEditable) Button("SaveBhnBitBtn").enabled = false;
  MouseCheck = true;
}

// A drag from outside starts with the plain close button and MouseCheck off. NumberAddButton calls
// this again with true after an add, which switches such a panel to the other look.
void TKRExePanel3::DropCloseLook(bool fromThisBoard) {
  PanelButton& close = Button("DropObjCanclelBtn");
  close.caption = "閉じる";
  close.tag = -1;
  if (fromThisBoard) {
    close.glyph = "CloseBtn";
    close.hint = "ﾀﾞｲｱﾛｸﾞを閉じて戻ります。青い[X]の場合は右ｸﾘｯｸやﾏｳｽを外側に移動でも閉じます。";
  } else {
    close.glyph = "RecEndCloseBtn";
    close.hint = "ﾀﾞｲｱﾛｸﾞを閉じて戻ります。外部からのﾄﾞﾗｯｸﾞの場合は通常の[X]になり、このﾎﾞﾀﾝで閉じます。";
  }
  MouseCheck = fromThisBoard;
}

void TKRExePanel3::DropExtras(TObj& s, TObj& d, TObj& b) {
  static const char* const kExtras[] = {"MoveToFrontBtn", "ColorEditBtn3",  "DragMoveBtn3",
                                        "ObjEditBtn",     "PutObjBtn4",     "DrawAndDelBtn",
                                        "PutChildObjBtn", "AnimEditBitBtn", "AddObjToNewPagetBtn"};
  // All extras are hidden first because the last showing may have used another set. A part of this
  // board dropped on the board gets eight of them, the board dropped on itself none, and any other
  // pair the image replacement.
  for (const char* name : kExtras) Button(name).visible = false;
  if (&d == &b && IsBelow(s, b)) {
    bool covered = false;
    if (s.parent != nullptr) {
      bool seen = false;
      for (TObj* p : PagePartsOf(*s.parent)) {
        // The order of these two steps keeps the part from covering itself. In the list A, S, B
        // the flag is set at B, so S can be moved forward; if S comes last it stays false and the
        // button is disabled.
        covered |= seen;
        seen |= p == &s;
      }
    }
    SetCodes("MoveToFrontBtn", "前へ", 113, nullptr);
    Button("MoveToFrontBtn").hint = Hint("前へ移動", "部品を一番前に移動します。");
    Button("MoveToFrontBtn").enabled = covered;
    SetCodes("ColorEditBtn3", "色", 15, nullptr);
    Button("ColorEditBtn3").hint = Hint("色", "部品の色を変更します。");
    SetCodes("DragMoveBtn3", "情報", 16, nullptr);
    Button("DragMoveBtn3").hint = "部品情報を表示します。位置やサイズを値で変更出来ます。";
    SetCodes("ObjEditBtn", "編集", 121, nullptr);
    Button("ObjEditBtn").hint = Hint("編集", "編集ﾀﾞｲｱﾛｸﾞを表示します。");
    SetCodes("PutObjBtn4", "ｺﾈｸﾀ", 26, "ConnectorEditBtn");
    Button("PutObjBtn4").width = kDropWideWidth / 2;
    // The low four bits hold the layer: 1 to 5 is in front of the ink and draws with code 102,
    // while 0 and 6 upward draw with 103. Flags of 0x13 have 3 there and so count as front.
    const bool front = (s.anim.dragFlags & 0x0F) >= 1 && (s.anim.dragFlags & 0x0F) <= 5;
    const char* drawHint = front            ? "前面に描画して削除"
                           : s.parent == &b ? "背景に描画して削除"
                                            : "部品に描画して削除";
    SetCodes("DrawAndDelBtn", "描画", front ? 102 : 103,
             front ? "DrawFrontAndDeleteBtn" : "DrawBackAndDeleteBtn");
    Button("DrawAndDelBtn").hint = Hint(drawHint, "部品を描画して削除します。");
    SetCodes("PutChildObjBtn", s.hidden ? "表示" : "透明", 36, nullptr);
    SetCodes("AnimEditBitBtn", "動き", 136, nullptr);
    Button("AnimEditBitBtn").hint = Hint("ｱﾆﾒｰｼｮﾝ設定", "部品の動きを設定します。");
    for (const char* name : {"MoveToFrontBtn", "ColorEditBtn3", "DragMoveBtn3", "ObjEditBtn", "PutObjBtn4",
                             "DrawAndDelBtn", "PutChildObjBtn", "AnimEditBitBtn"})
      Button(name).visible = true;
  } else if (!(&s == &b && &d == &b)) {
    // The earlier cases have taken the board and its own parts, so a drop on the board that gets
    // here comes from outside.
    if (&d == &b) {
      SetCodes("PutObjBtn4", "背景に設定", 122, "SetToBackImgObjBtn");
      Button("PutObjBtn4").hint = Hint("背景に設定", "画像を背景の部品にします。");
      // The same button may still have the halved width of 71 from the connector case.
      Button("PutObjBtn4").width = 0;
      Button("PutObjBtn4").visible = true;
    }
    SetCodes("AddObjToNewPagetBtn", "画像を置換え", 109, "DragBitBtnBackImg");
    Button("AddObjToNewPagetBtn").hint = &d == &b ? Hint("画像を置換え", "背景の画像を置き換えます。")
                                                  : Hint("画像を置換え", "部品の画像を置き換えます。");
    Button("AddObjToNewPagetBtn").visible = true;
  }
}

void TKRExePanel3::DropObjImgButtons(TObj& s, TObj& d, TObj& b, bool sHasChildren) {
  PanelButton& obj = Button("DragBitBtnObj");
  PanelButton& img = Button("DragBitBtnImg");
  obj.enabled = img.enabled = true;
  // The order of the tests matters: the board on itself must be caught before the general case of
  // source and destination being the same, and a source already on the destination's pages before
  // the plain drop on the board.
  if (&s == &b && &d == &b) {
    SetCodes("DragBitBtnObj", "ページを部品に変換", 110, "CutPageToObjBtn");
    obj.enabled = sHasChildren || !FrontEmpty || !BackgroundEmpty;
    SetCodes("DragBitBtnImg", "新しいページを追加", 129, "AddPageBtn");
  } else if (&s == &d) {
    SetCodes("DragBitBtnObj", "部品を複写", 0, "DupSBitBtn");
    SetCodes("DragBitBtnImg", "ページ追加 (ｸﾘｯｸ有)", 125, "AddPageAndClockBtn");
  } else if (d.IsOnCurrentPages(&s)) {
    const char* editor = DropEditorCaption(s, Situation.cameraTarget);
    SetCodes("DragBitBtnObj", editor != nullptr ? editor : "編集ウィンドウを開く",
             editor != nullptr ? 123 : 133, "DialogBitBtn");
    // Code 101 is used twice, for table settings here and for deleting a page below; Click tells
    // them apart by the source's kind.
    if (s.kind == kindTable)
      SetCodes("DragBitBtnImg", "表の設定", 101, "TableConfigBitBtn");
    else if (s.PageCount() == 1)
      SetCodes("DragBitBtnImg", "隠すページ追加", 112, "AddTrPageBitBtn");
    else
      SetCodes("DragBitBtnImg", "ﾍﾟｰｼﾞ削除", 101, "DeletePageBtn");
  } else if (&d == &b) {
    SetCodes("DragBitBtnObj", "新しいウィンドウを開く", 130, "FileAddLoadBtn");
    // Opening the drop in a new window would leave the window's own waiting part behind.
    obj.enabled = !OwnPartPending;
    SetCodes("DragBitBtnImg", "ページとして追加", 115, "DupPageBtn");
  } else {
    SetCodes("DragBitBtnObj", "部品を置換え", 106, "DragBitBtnReplace");
    SetCodes("DragBitBtnImg", "ページ追加 (ｸﾘｯｸ有)", 125, "AddPageAndClockBtn");
  }
  // Taken from the captions after the case is settled, so the hints always match them.
  obj.hint = obj.caption;
  img.hint = img.caption;
}

// Reads the tag that DropObjImgButtons has just given the image button, so it must run after it.
// The second button appears only beside tags 112 and 101.
void TKRExePanel3::DropTPager(TObj& s) {
  PanelButton& img = Button("DragBitBtnImg");
  PanelButton& pager = Button("AddTPagerBtn");
  pager.visible = true;
  if (img.tag == 112) {
    img.width = kDropNewWidth;
    SetCodes("AddTPagerBtn", "透明", 135, nullptr);
    pager.hint = Hint("透明", "透明なページを追加します。");
  } else if (img.tag == 101) {
    img.width = kDropWideWidth;
    // With 2 in the low four bits of the mouse modes the button offers the click operation (138),
    // otherwise the push button (137).
    if ((s.anim.mouseModes & 0x0F) == 2)
      SetCodes("AddTPagerBtn", "ｸﾘｯｸ操作", 138, "MouseActionBtn1");
    else
      SetCodes("AddTPagerBtn", "押しﾎﾞﾀﾝ", 137, "MouseActionBtn1");
    pager.hint = pager.caption;
  } else {
    img.width = 0;
    pager.visible = false;
  }
}

void TKRExePanel3::DropCaption(TObj& s, TObj& d, TObj& b) {
  // A source on this board is named by its path, one from outside only by its name. The page
  // suffix is added when source and destination are the same: the board with page index 2 of 5
  // pages reads "ボード (2/5)".
  if (IsBelow(s, b) || &s == &b) {
    const auto pages = [](TObj& part) {
      return " (" + std::to_string(part.pageIndex) + "/" + std::to_string(part.PageCount()) + ")";
    };
    if (&s == &d)
      Caption = s.parent == nullptr ? "ボード" + pages(s) : s.GetPath() + pages(s) + "->(同じ部品)";
    else if (&d == &b)
      Caption = s.GetPath();
    else if (&s == &b)
      Caption = "ボード->" + d.GetPath();
    else
      Caption = s.GetPath() + "->" + d.GetPath();
  } else {
    Caption = s.name;
    if (&d != &b) Caption += "->" + d.GetPath();
  }
}

void TKRExePanel3::LayoutDropObj() {
  TObj* b = BoardPart;
  if (b == nullptr) return;
  TObj& s = DropSource != nullptr ? *DropSource : *b;
  TObj& d = DropDest != nullptr ? *DropDest : *b;
  // The destination replaces any EditTarget the caller had set.
  EditTarget = &d;
  const bool fromThisBoard = &s == b || IsBelow(s, *b);
  DropCloseLook(fromThisBoard);
  const bool sHasChildren = !PagePartsOf(s).empty();
  DropExtras(s, d, *b);
  SetCodes("SrcImgBitBtn", "次ページに追加", 132, nullptr);
  Button("SrcImgBitBtn").hint = Hint("次のページに追加", "ページを追加して部品を置きます。");
  Button("SrcImgBitBtn").enabled = true;
  PanelButton& back = Button("BackColorToTrColorCBox");
  PanelButton& outside = Button("AdjustBrightCBox");
  back.caption = "背景色を透明";
  outside.caption = "外側を透明";
  back.checked = outside.checked = false;
  PanelButton& same = Button("AddPageSmallBtn");
  SetCodes("AddPageSmallBtn", "同じページ", 117, nullptr);
  same.hint = Hint("ﾍﾟｰｼﾞ追加", "同じページを追加します。");
  // The two transparency boxes are hidden when the source is the board, or one of its parts
  // dropped on the board itself. That second case shows the same-page button instead.
  bool boxes = true;
  same.visible = false;
  if (&s == b) {
    boxes = false;
  } else if (&d == b && fromThisBoard) {
    same.visible = true;
    boxes = false;
  }
  back.visible = outside.visible = boxes;
  DropCaption(s, d, *b);
  PanelButton& add = Button("DragBitBtnNew");
  add.enabled = true;
  // The tag is 0 for both destinations; Click turns it into 128 when the destination is a part.
  SetCodes("DragBitBtnNew", &d == b ? "部品として追加" : "子部品として追加", 0, "NewObjBtn");
  add.hint = &d == b ? Hint("部品として追加", "新しい部品として追加します。")
                     : Hint("子部品として追加", "選択中の部品の子部品として追加します。");
  SetCodes("AddObjBtn", "連続", 0, nullptr);
  Button("AddObjBtn").hint = Hint("連続", "ﾀﾞｲｱﾛｸﾞを閉じずに続けて追加します。");
  DropObjImgButtons(s, d, *b, sHasChildren);
  DropTPager(s);
  // Has to come after DropObjImgButtons, which enables the object button again, and before the
  // focus is chosen.
  if (Situation.runOnlyBorderless) add.enabled = Button("DragBitBtnObj").enabled = false;
  // The first enabled button gets the focus. The image button is always enabled here, so one is
  // always found, even when the line above has disabled the other two.
  Focused.clear();
  for (const char* name : {"DragBitBtnNew", "DragBitBtnObj", "DragBitBtnImg"})
    if (Focused.empty() && Button(name).enabled) Focused = name;
  if (CallerType == 1 && Button("SrcImgBitBtn").enabled) Focused = "SrcImgBitBtn";
}

// These tags are a numbering of their own: 1 saves a video here but deletes a page in the edit
// panel, so a result must be read together with PanelMode.
void TKRExePanel3::LayoutRecEnd() {
  SetCodes("RecEndPlayBtn", "", 0, nullptr);
  SetCodes("SaveAVIBtn", "動画保存", 1, nullptr);
  SetCodes("RecEdnFolderBtn", "保存", 2, nullptr);
  SetCodes("SaveImageBtn", "ｱﾆﾒGIF", 3, nullptr);
  SetCodes("RecEndClickAndKeepRecObjBtn", "残す", 4, nullptr);
  SetCodes("RecEndRecObjBtn", "自動", 5, nullptr);
  SetCodes("RecEndClickRecObjBtn", "ｸﾘｯｸ", 6, nullptr);
  SetCodes("RecEndRepRecAndPauseObjBtn", "", 7, nullptr);
  SetCodes("RecEndClickRepRecObjBtn", "繰返し", 8, nullptr);
  SetCodes("RecEndCloseBtn", "ｷｬﾝｾﾙ(保存しない)", -1, nullptr);
  Button("RecEndPlayBtn").hint = Hint("再生", "記録フォルダに保存してプレーヤーで再生します。");
  Button("SaveAVIBtn").hint = Hint("動画保存", "動画ファイルとして保存してフォルダを開きます。");
  Button("RecEdnFolderBtn").hint = Hint("保存", "保存してフォルダを開きます。");
  Button("SaveImageBtn").hint =
      Hint("ｱﾆﾒGIF", "アニメーションGIF（256色）として保存してフォルダを開きます。");
  Button("RecEndClickAndKeepRecObjBtn").hint = Hint("残す", "クリックで再生し、結果を残す記録部品にします。");
  Button("RecEndRecObjBtn").hint = Hint("自動", "表示時に自動で再生し、最後で止まる記録部品にします。");
  Button("RecEndClickRecObjBtn").hint = Hint("ｸﾘｯｸ", "クリックで再生する記録部品にします。");
  Button("RecEndRepRecAndPauseObjBtn").hint =
      Hint("一時停止付き繰返し", "一時停止付きで繰り返し再生します。");
  Button("RecEndClickRepRecObjBtn").hint = Hint("繰返し", "クリックで繰り返し再生します。");
  Button("RecEndCloseBtn").hint = Hint("ｷｬﾝｾﾙ", "記録を保存せずに終了します。");
  Button("UseRecSoundCBox").caption = "音声";
  Button("AddConnectorToRecObjCBox").caption = "ｺﾈｸﾀ";
  Button("UsePlayPauseCBox").caption = "一時停止";
  Button("NotRestoreCBox").caption = "元に戻す";
  const bool self = Situation.selfRunningEditable;
  for (const char* name : {"RecEdnFolderBtn", "RecEndPlayBtn", "SaveAVIBtn"}) Button(name).enabled = !self;
  // The play button has just been disabled for a self-running board, so the focus goes to one that
  // still works.
  Focused = self ? "SaveImageBtn" : "RecEndPlayBtn";
}

// Show has no case for this layout, so it is called directly and leaves PanelResult as it was.
void TKRExePanel3::LayoutNewKR(const SizeList& sizes) {
  Caption = "新規 - 新しいボードを作成";
  Sizes = sizes;
  SizeIndex = 0;
  Button("ChangeNewKROKBtn").caption = "OK";
  Button("ClearAllPageCBox").caption = "現在の内容を全て消して、置換える";
  Focused = "ChangeNewKROKBtn";
}

void TKRExePanel3::SetCustomSize(int32_t width, int32_t height) {
  // With no list there is no last entry to rewrite. The size itself is not checked here;
  // NewBoardArguments applies the limits.
  if (Sizes.items.empty()) return;
  Sizes.items.back() = std::to_string(width) + "x" + std::to_string(height) + " (ｶｽﾀﾑ設定)";
  SizeIndex = static_cast<int32_t>(Sizes.items.size()) - 1;
}

// A source with several pages has its own codes for two actions: 115 becomes 120 and 125 becomes
// 126. Other codes, sources of one page and execution parts pass unchanged.
int32_t TKRExePanel3::ConvertPageCode(int32_t code) const {
  TObj* s = DropSource != nullptr ? DropSource : BoardPart;
  if (s == nullptr || s->PageCount() <= 1 || s->kind == kindExecution) return code;
  return code == 115 ? 120 : code == 125 ? 126 : code;
}

// Runs after an add that leaves the panel open. The first call shows "(2)" and raises the count to
// 3 for the next.
void TKRExePanel3::NumberAddButton() {
  const bool child = DropDest != nullptr && DropDest != BoardPart;
  Button("DragBitBtnNew").caption =
      std::string(child ? "子部品を追加 (" : "部品を追加 (") + std::to_string(AddCount) + ")";
  ++AddCount;
  DropCloseLook(true);
  // Closing the panel after repeated adds must not report another action.
  PanelResult = -1;
}

TKRExePanel3::ClickAnswer TKRExePanel3::Click(const std::string& name) {
  const PanelButton& b = Button(name);
  TObj* s = DropSource != nullptr ? DropSource : BoardPart;
  TObj* d = DropDest != nullptr ? DropDest : BoardPart;
  const bool dIsPart = d != nullptr && d != BoardPart;
  if (name == "CloseBtn" || name == "DropObjCanclelBtn" || name == "RecEndCloseBtn") {
    PanelResult = -1;
    return ClickAnswer::Close;
  }
  if (name == "ObjEditBtn") {
    PanelResult = 121;
    return ClickAnswer::Close;
  }
  if (name == "EditTextOrSoundBtn") {
    TObj* t = EditTarget != nullptr ? EditTarget : BoardPart;
    // Sound, recording and camera targets go to the editor of their kind, all others to the text
    // editor. Which of the two pointers is set tells the caller what to open, so the result code
    // stays -1.
    const bool kindEditor =
        t != nullptr && (t->kind == kindSound || t->kind == kindRecording || Situation.cameraTarget);
    (kindEditor ? KindEditPart : TextEditPart) = t;
    PanelResult = -1;
    return ClickAnswer::HideAndClose;
  }
  if (name == "ChangeNewKROKBtn") return ClickAnswer::NewBoard;
  if (name == "DragBitBtnNew" || name == "AddTPagerBtn") {
    int32_t code = b.tag;
    // Adding to a part rather than to the board: tag 0 becomes 128, which ConvertPageCode leaves
    // alone.
    if (code == 0 && dIsPart) code = 128;
    PanelResult = ConvertPageCode(code);
    return ClickAnswer::Close;
  }
  if (name == "AddObjBtn") {
    if (dIsPart)
      ShellService().PostCommandToPart(kAddChildAtDropCommand, s, 0, d);
    else
      ShellService().PostCommand(kAddPartCommand, s, 0);
    NumberAddButton();
    return ClickAnswer::StayOpen;
  }
  // Outside the drop panel this button falls through to the end and returns its tag.
  if (name == "SrcImgBitBtn" && PanelMode == kDropObjMode) {
    TObj* b0 = BoardPart;
    if (s == b0 && d == b0) {
      if (TKRExeDM* engine = Engine; engine != nullptr && b0 != nullptr) {
        // The page position must be read before the page is added, because PageChanged needs the
        // one that was showing.
        const auto old = static_cast<int32_t>(std::lround(b0->pagePos));
        engine->AddPage(nullptr, true, true, false);
        RunService().PageChanged(*b0, old);
        b0->SetChangeFlags(b0->changeFlags | cfAllChanged);
      }
    } else {
      // A part of this board dropped on the board adds the page to its own parent, so a part
      // inside a group extends the group. In other cases the destination receives it.
      TObj* container = d == b0 && s != nullptr && IsBelow(*s, *b0) ? s->parent : d;
      ShellService().PostCommandToPart(kCapturedAsPageCommand, s, 0, container);
    }
    NumberAddButton();
    return ClickAnswer::StayOpen;
  }
  // The coded buttons of the part-edit, drop and recording-end panels.
  if (PanelMode == kDropObjMode && b.tag == 101 && s != nullptr && s->kind == kindTable) {
    // The table's 101 gets an answer of its own, so the caller never sees it as the code for
    // deleting a page.
    PanelResult = -1;
    return ClickAnswer::TableSettings;
  }
  // Only drop codes are converted; the edit and recording-end panels return their tags as laid
  // out.
  PanelResult = PanelMode == kDropObjMode ? ConvertPageCode(b.tag) : b.tag;
  return ClickAnswer::Close;
}

}  // namespace quillory
