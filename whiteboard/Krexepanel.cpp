// The pen and eraser panel's state: kinds, sizes, options, the colour marker and the eraser's actions.
// The form shows what is decided here.
#include "whiteboard/Krexepanel.h"

#include <utility>

namespace quillory {

namespace {

// Four evenly spaced levels per channel give 4 x 4 x 4 = 64 colours, one for each swatch.
constexpr std::array<uint32_t, 4> kSwatchLevels = {0x00, 0x55, 0xAA, 0xFF};
constexpr uint32_t kFaceBlack = 0x000000;
constexpr uint32_t kFaceBlue = 0x0000FF;  // 0x00RRGGBB
constexpr uint32_t kFaceGrey = 0x808080;
// Option bits.
constexpr int32_t kPenOptPressure = 1 << 0;
constexpr int32_t kPenOptConnectors = 1 << 1;
// Stored inverted: the bit is set while the repeat button is up, so options of 0 mean repeating.
constexpr int32_t kPenOptNoRepeat = 1 << 2;
// Bits 8 to 15 hold the line width button plus one; 0 there means line mode is off.
constexpr int32_t kSelectorShift = 8;
constexpr int32_t kSelectorMask = 0xFF << kSelectorShift;
constexpr int32_t kLineModeSelector = 5;

// The kind each kind button selects, by the kind shown now.
int32_t KindOfButton(const std::string& sender, int32_t kind) {
  if (sender == "PenType1Btn") return 1;
  // A second click on this button or on PenType3Btn swaps between the two kinds it stands for, so
  // the result always differs from the current kind and such a click never closes the panel.
  if (sender == "PenType2Btn") return kind == 2 ? 9 : 2;
  if (sender == "PenType3Btn") return kind == 4 ? 3 : 4;
  if (sender == "PenType4Btn") return 5;
  if (sender == "PenType5Btn") return 10;
  if (sender == "PenType6Btn") return 6;
  if (sender == "PenType7Btn") return 7;
  if (sender == "PenType8Btn") return 8;
  return -1;
}

// The button that shows `kind` down; empty for no kind or one that is none of ours.
std::string KindButton(int32_t kind) {
  // Indexed by kind, the reverse of KindOfButton: 2 and 9 share one button, as do 3 and 4.
  static constexpr std::array<const char*, 11> kButtons = {
      "",           "PenType1Btn", "PenType2Btn", "PenType3Btn", "PenType3Btn", "PenType4Btn",
      "PenType6Btn", "PenType7Btn", "PenType8Btn", "PenType2Btn", "PenType5Btn"};
  return kind >= 0 && kind < static_cast<int32_t>(kButtons.size()) ? kButtons[kind] : "";
}

// Button names count from 1 and sizes from 0: "PenSize3Btn" gives 2. Kind buttons and the empty
// refresh sender give -1.
int32_t SizeOfButton(const std::string& sender) {
  for (int32_t s = 0; s < kPenSizeCount; ++s)
    if (sender == "PenSize" + std::to_string(s + 1) + "Btn") return s;
  return -1;
}

bool IsPenOrMarker(int32_t kind) { return kind == 1 || kind == 2 || kind == 9; }
bool IsStraightKind(int32_t kind) { return kind == 3 || kind == 4; }
bool IsHidingKind(int32_t kind) { return kind == 5 || kind == 10; }

// Red is in the high byte here, the opposite of the 0x00BBGGRR values that SwatchColor makes; the
// two must not be mixed.
constexpr uint32_t FaceRgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

// The size buttons' faces for a kind; a kind that is none of ours looks like the pen.
std::pair<const char*, std::array<SizeFace, kPenSizeCount>> SizeFacesOf(int32_t kind, bool lineMode) {
  std::array<SizeFace, kPenSizeCount> faces;
  if (IsStraightKind(kind)) {
    constexpr std::array<int32_t, 8> heights = {4, 8, 12, 16, 20, 24, 28, 15};
    for (int32_t i = 0; i < kPenSizeCount; ++i)
      faces[i] = {i < 7 ? "■" : "◆", heights[i], kind == 4 ? kFaceBlue : kFaceBlack};
    return {"サイズ", faces};
  }
  // Must be tested before the plain hiding case below, which would otherwise show the transparency
  // faces in line mode too. Heights run from 16 to 30.
  if (IsHidingKind(kind) && lineMode) {
    for (int32_t i = 0; i < kPenSizeCount; ++i) faces[i] = {"■", 16 + 2 * i, kind == 10 ? kFaceBlue : kFaceGrey};
    return {"サイズ", faces};
  }
  if (IsHidingKind(kind)) {
    // Kind 5 fades from white to black. Kind 10 lowers only red and green, so it goes from white
    // to full blue.
    constexpr std::array<uint32_t, 8> ramp = {0xFF, 0xE0, 0xC0, 0xA0, 0x80, 0x60, 0x40, 0x00};
    for (int32_t i = 0; i < kPenSizeCount; ++i)
      faces[i] = {"◆", 20, kind == 10 ? FaceRgb(ramp[i], ramp[i], 0xFF) : FaceRgb(ramp[i], ramp[i], ramp[i])};
    return {"透明度", faces};
  }
  if (kind == 6 || kind == 7) {
    constexpr std::array<const char*, 8> shapes = {"―", "―", "□", "□", "○", "○", "◇", "◇"};
    for (int32_t i = 0; i < kPenSizeCount; ++i) {
      // Kind 6 tells the two buttons of a shape apart by height, 20 or 30; kind 7 does it by
      // colour, black or blue.
      if (kind == 6)
        faces[i] = {shapes[i], i % 2 == 0 ? 20 : 30, kFaceBlack};
      else
        faces[i] = {i < 2 ? "●" : shapes[i], i < 2 ? 10 : 30, i % 2 == 0 ? kFaceBlack : kFaceBlue};
    }
    return {"形状", faces};
  }
  if (kind == 8) {
    constexpr std::array<uint32_t, 8> backgrounds = {kFaceBlack,
                                                     FaceRgb(0x80, 0x80, 0xFF),
                                                     FaceRgb(0x80, 0xFF, 0x80),
                                                     FaceRgb(0x80, 0xFF, 0xFF),
                                                     FaceRgb(0xFF, 0x80, 0x80),
                                                     FaceRgb(0xFF, 0x80, 0xFF),
                                                     FaceRgb(0xFF, 0xFF, 0x80),
                                                     FaceRgb(0xFF, 0xFF, 0xFF)};
    for (int32_t i = 0; i < kPenSizeCount; ++i) faces[i] = {i == 0 ? "  " : "■", 20, backgrounds[i]};
    return {"背景", faces};
  }
  // Kinds 1, 2 and 9 end here, as does -1 when no kind is chosen.
  constexpr std::array<int32_t, 8> heights = {4, 6, 8, 10, 12, 20, 25, 30};
  for (int32_t i = 0; i < kPenSizeCount; ++i) faces[i] = {"●", heights[i], kind == 2 ? kFaceBlue : kFaceBlack};
  return {"サイズ", faces};
}

std::string PenPanelHint(const char* title, const char* text) { return std::string(title) + "\n" + text; }

}  // namespace

uint32_t SwatchColor(int32_t index) {
  const int32_t r = (index / 8) & 7, c = index % 8;
  // Red follows the row within a half of the grid, green the column within a half, and blue the
  // quadrant. Index 10 is row 1, column 2: red 0x55, green 0xAA, blue 0, so 0x00AA55. The index
  // must not be negative; the mouse handlers check the range before calling.
  return kSwatchLevels[(2 * (r / 4) + c / 4) & 3] << 16 | kSwatchLevels[c % 4] << 8 | kSwatchLevels[r % 4];
}

std::pair<int32_t, int32_t> ColorMarkerPlace(uint32_t colour) {
  // The top two bits of a channel give its level, 0x55 to 1 and 0xAA to 2, which undoes
  // SwatchColor. A colour outside the palette lands on the swatch sharing those bits. 0x00AA55
  // gives row 1, column 2, so left 2 * 32 + 115 + 6 = 185 and top 32 + 14 = 46.
  const uint32_t r = (colour & 0xFF) >> 6, g = ((colour >> 8) & 0xFF) >> 6, b = ((colour >> 16) & 0xFF) >> 6;
  const int32_t row = static_cast<int32_t>((b >= 2 ? 4 : 0) + r);
  const int32_t column = static_cast<int32_t>(4 * (b & 1) + g);
  return {column * kSwatchPitch + kSwatchLeft + 6, row * kSwatchPitch + 14};
}

// The colour, the options and the saved copies are left as they are.
void TKRExePanel::ResetResult() {
  PanelMode = kPenPanelMode;
  SwatchPressed = false;
  PanelResult = -1;
  PenKind = -1;
  SizeIndex = -1;
}

void TKRExePanel::Show(const EraseSituation& situation) {
  PanelResult = -1;
  // Taken before any click can change them; PenConfigCancelBtnClick puts these values back.
  SavedKind = PenKind;
  SavedSize = SizeIndex;
  SavedOptions = PenOptions;
  if (PanelMode == kErasePanelMode) {
    ShowErasePanel(situation);
    return;
  }
  Caption = "ペン・バケツ";
  Focused = "PenConfigCancelBtn";
  // The current colour is the result from the start, so a kind or size can be applied without
  // touching a swatch. Only -1 means nothing to apply.
  PanelResult = static_cast<int32_t>(CurColor);
  // An empty sender matches no kind and no size button, so this only refreshes the faces.
  PenTypeBtnClick("");
}

bool TKRExePanel::LineMode() const {
  // Other kinds ignore the selector bits even when they are set.
  return IsHidingKind(PenKind) && (PenOptions & kSelectorMask) != 0;
}

// Handles kind and size buttons alike, since a sender matches at most one of the two lookups. A
// click on what is already chosen asks the form to close, except where the button has a second
// meaning. The faces are refreshed in every case.
TKRExePanel::Answer TKRExePanel::PenTypeBtnClick(const std::string& sender) {
  Answer answer = Answer::Stay;
  const int32_t k = KindOfButton(sender, PenKind);
  const bool toggles = sender == "PenType4Btn" || sender == "PenType5Btn";
  if (toggles && k == PenKind) {
    const bool on = (PenOptions & kSelectorMask) != 0;
    // Clicking the shown hiding kind again switches line mode instead of closing. It starts at
    // selector 5, which is the fifth size button, and leaves SizeIndex alone, so the transparency
    // chosen before returns when line mode goes off.
    PenOptions = (PenOptions & ~kSelectorMask) | (on ? 0 : kLineModeSelector << kSelectorShift);
  }
  if (k != -1 && k == PenKind && !toggles) answer = Answer::Close;
  if (k != -1 && k != PenKind) {
    const int32_t old = PenKind;
    if (IsPenOrMarker(k)) {
      // Changing between pen and marker kinds keeps the size; coming from another group sets the
      // second button, as a size index means something different there. Straight kinds do the same
      // with the fifth.
      if (!IsPenOrMarker(old)) SizeIndex = 1;
    } else if (IsStraightKind(k)) {
      if (!IsStraightKind(old)) SizeIndex = 4;
    } else if (k == 5) {
      // The last step of the ramp, black for kind 5, while kind 10 starts at the first, white.
      // Clearing the selector makes both start with transparency, not line width.
      SizeIndex = 7;
      PenOptions &= ~kSelectorMask;
    } else if (k == 6) {
      SizeIndex = 1;
    } else if (k == 7 || k == 8) {
      SizeIndex = 0;
    } else if (k == 10) {
      SizeIndex = 0;
      PenOptions &= ~kSelectorMask;
    }
    PenKind = k;
  }
  const int32_t s = SizeOfButton(sender);
  if (LineMode()) {
    // Compared before the next line stores the new selector; afterwards it would match on every
    // click. PenSize3Btn has s = 2 and stores selector 3, which is 0x300 in the options.
    if (s != -1 && ((PenOptions & kSelectorMask) >> kSelectorShift) == s + 1) answer = Answer::Close;
    if (s != -1) PenOptions = (PenOptions & ~kSelectorMask) | ((s + 1) << kSelectorShift);
  } else {
    if (s != -1 && s == SizeIndex) answer = Answer::Close;
    if (s != -1) SizeIndex = s;
  }
  RefreshFaces();
  return answer;
}

void TKRExePanel::PenOptionBtnClick(bool down) {
  const auto set = [this](int32_t bit, bool on) { PenOptions = on ? (PenOptions | bit) : (PenOptions & ~bit); };
  if (PenKind == 1) set(kPenOptPressure, down);
  // Button down means repeating, so the bit takes the opposite value; RefreshFaces inverts it
  // again when reading.
  if (IsHidingKind(PenKind)) set(kPenOptNoRepeat, !down);
  if (PenKind == 6) set(kPenOptConnectors, down);
  RefreshFaces();
}

// Derives everything the form shows from PenKind, SizeIndex, PenOptions and CurColor, so it must
// run after each change to the kind, size or options.
void TKRExePanel::RefreshFaces() {
  const auto [group, faces] = SizeFacesOf(PenKind, LineMode());
  SizeGroupCaption = group;
  SizeFaces = faces;
  OptionVisible = true;
  if (PenKind == 1) {
    OptionCaption = "筆圧";
    OptionHint = PenPanelHint("筆圧", "ﾍﾟﾝの筆圧によってﾍﾟﾝ幅を変化させます。対応しているﾀﾌﾞﾚｯﾄ使用時にのみ有効です。");
    OptionDown = (PenOptions & kPenOptPressure) != 0;
  } else if (IsHidingKind(PenKind)) {
    OptionCaption = "繰返し";
    OptionHint = PenPanelHint("繰返し",
                      "隠すと表示を繰り返します。指定がない場合はペンで表示後に書き込みが出来ます。"
                      "矢印の場合は再度隠します.");
    OptionDown = (PenOptions & kPenOptNoRepeat) == 0;
  } else if (PenKind == 6) {
    OptionCaption = "ｺﾈｸﾀ";
    OptionHint = PenPanelHint("ｺﾈｸﾀ", "線の両端にコネクタを追加します。閉じた図形の場合は追加しません。");
    OptionDown = (PenOptions & kPenOptConnectors) != 0;
  } else {
    OptionVisible = false;
    OptionDown = false;
  }
  KindDown = KindButton(PenKind);
  // Values from settings files may lie outside the buttons: then none is down.
  const int32_t size = LineMode() ? ((PenOptions & kSelectorMask) >> kSelectorShift) - 1 : SizeIndex;
  // In line mode selector 8 gives button 7, while a stored selector of 9 gives 8 and shows none.
  SizeDown = size >= 0 && size < kPenSizeCount ? size : -1;
  MoveMarker();
}

void TKRExePanel::MoveMarker() {
  std::tie(MarkerLeft, MarkerTop) = ColorMarkerPlace(CurColor);
  SecondMarkerVisible = false;
}

void TKRExePanel::Shape1MouseDown(int32_t index, int32_t button) {
  // The right button picks nothing, and neither does an index outside the grid.
  if (button == 2 || index < 0 || index >= kSwatchCount) return;
  CurColor = SwatchColor(index);
  PanelResult = static_cast<int32_t>(CurColor);
  MoveMarker();
  // Lets the following release close the panel; a release with no press before it is ignored.
  SwatchPressed = true;
}

TKRExePanel::Answer TKRExePanel::Shape1MouseUp(int32_t index) {
  if (!SwatchPressed || index < 0 || index >= kSwatchCount) return Answer::Stay;
  // The swatch under the release wins, so a press on one swatch and a release on another takes the
  // second.
  CurColor = SwatchColor(index);
  PanelResult = static_cast<int32_t>(CurColor);
  MoveMarker();
  return Answer::Close;
}

// CurColor has no saved copy and keeps its value; the result of -1 is what tells the caller not to
// apply it.
void TKRExePanel::PenConfigCancelBtnClick() {
  PenKind = SavedKind;
  SizeIndex = SavedSize;
  PenOptions = SavedOptions;
  PanelResult = -1;
}

void TKRExePanel::EraseSizeBtnClick(int32_t tag) {
  // SizeIndex serves the eraser here and the pen in the other mode, with ten eraser sizes against
  // eight pen sizes.
  if (tag >= 0 && tag < kEraserSizeCount) SizeIndex = tag;
}

void TKRExePanel::AnimConfigBtnClick(const std::string& name) {
  const auto it = EraseButtons.find(name);
  // An unknown or disabled button leaves the result as it was.
  if (it != EraseButtons.end() && it->second.enabled) PanelResult = it->second.code;
}

void TKRExePanel::BtnEndDrag(const std::string& name, bool insidePanel) {
  // Cleared first, so a drag that ends outside the panel or on a disabled button yields nothing.
  PanelResult = -1;
  if (insidePanel) AnimConfigBtnClick(name);
}

void TKRExePanel::ShowErasePanel(const EraseSituation& s) {
  Caption = "消しゴム";
  Focused = "BitBtn7";
  FrontEmpty = s.frontEmpty;
  BackgroundEmpty = s.backgroundEmpty;
  EraseButtons["EraseAllBtn"] = {"前面をクリア", "前面をクリア。前面の描画を全て消します。Ctrl+Eキーでも消せます。", "",
                                 1, !s.frontEmpty};
  // Both forms of this button carry code 3 and are always enabled; only the caption, hint and
  // glyph depend on the active part.
  EraseButtons["DeleteObjBtn"] =
      s.activePart
          ? EraseButton{"選択中部品を削除", PenPanelHint("選択中部品を削除", "選択中の部品をページから削除します"),
                        "DeleteBtn", 3, true}
          : EraseButton{"ページをクリア", PenPanelHint("ページをクリア", "表示中のページをクリアします。"),
                        "DeletePageBtn", 3, true};
  EraseButtons["EraseBKBtn"] = {
      "背景をクリア",
      PenPanelHint("背景をクリア",
           "背景と取込済みの背景画像をクリアします。ファイル背景やカメラ背景等は何もない背景（背景色）に切替わります。"),
      "", 5, !s.backgroundEmpty || s.pageWindowMode};
  // Enabled when either layer holds something or the page is in a window mode; with both empty and
  // no such mode there is nothing to swap.
  EraseButtons["SwapDrawBkBtn"] = {
      "前面と背景を交換", "前面と背景を交換。前面の描画と背景を交換します。背景は色数を６４色に減らし前面に表示されます。",
      "", 7, !(s.frontEmpty && s.backgroundEmpty) || s.pageWindowMode};
  EraseButtons["DeleteUndoBuffBtn"] = {
      "元に戻すをクリア",
      "元に戻すためのﾃﾞｰﾀをｸﾘｱします。やり直すも同時にｸﾘｱされます。また、元に戻すためのﾃﾞｰﾀはﾌｧｲﾙには保存されません。",
      "", 8, s.undoOrRedo};
  EraseSizeDown = SizeIndex >= 0 && SizeIndex < kEraserSizeCount ? SizeIndex : -1;
}

TKRExePanel& KRExePanel() {
  // Constructed on the first call, which runs ResetResult once. Later calls return the same object
  // with the kind, size, options and colour last left in it.
  static TKRExePanel panel;
  return panel;
}

}  // namespace quillory
