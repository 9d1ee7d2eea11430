// The pen and eraser panel's model: every kind and size transition with its closing rule, the line
// mode, the size faces per kind, the option bits, the colour swatches and the marker, the cancel, values
// from settings that no button shows, and the eraser panel's enabling, captions, codes and drags.
#include <gtest/gtest.h>

#include <string>

#include "whiteboard/Krexepanel.h"

namespace quillory::krexepanel_test {
namespace {

using Answer = TKRExePanel::Answer;

// A pen panel shown for a pen of `kind`, `size` and `options`.
TKRExePanel PenPanel(int32_t kind, int32_t size, int32_t options = 0, uint32_t colour = 0) {
  // Kind, size, options and colour go in before Show, because Show works out the down buttons,
  // size faces, marker and first result from them and takes the values that a cancel brings back.
  // A field set after it would leave the panel showing the old state.
  TKRExePanel panel;
  panel.ResetResult();
  panel.PenKind = kind;
  panel.SizeIndex = size;
  panel.PenOptions = options;
  panel.CurColor = colour;
  panel.Show({});
  return panel;
}

// The second byte of PenOptions holds the line mode: 0 is off, and 1 to 8 are the widths that the
// size buttons choose. For example 0x304 gives 3, with option bit 4 left in the low byte.
int32_t Selector(const TKRExePanel& panel) { return (panel.PenOptions >> 8) & 0xFF; }

// A second click on the same kind closes only where the button has nothing more to switch, as for
// kinds 1, 6 and 8 here. Buttons 2 and 3 each swap a pair of kinds (2 and 9, 4 and 3), and buttons
// 4 and 5 switch the line mode between 0 and 5, so all four answer Stay.
TEST(PenPanelTest, KindButtonsChangeKindAndSizeAndCloseOnTheSameKind) {
  // The first three columns are the state at the show, the last four the state and answer after
  // one click. Where a size must stay, it mostly differs from the one the kind starts with, as in
  // {8, 4} against a start of 0, so a wrong reset would show.
  const struct {
    int32_t kind, size, selector;
    const char* sender;
    int32_t newKind, newSize, newSelector;
    bool closes;
  } cases[] = {
      {1, 3, 0, "PenType1Btn", 1, 3, 0, true},     // the same kind again returns
      {1, 3, 0, "PenType2Btn", 2, 3, 0, false},    // pen to marker keeps the size
      {2, 3, 0, "PenType2Btn", 9, 3, 0, false},    // marker and drop pen alternate
      {9, 5, 0, "PenType2Btn", 2, 5, 0, false},
      {3, 6, 0, "PenType1Btn", 1, 1, 0, false},    // from a straight line: size 1
      {0, 6, 0, "PenType1Btn", 1, 1, 0, false},    // from no kind
      {1, 3, 0, "PenType3Btn", 4, 4, 0, false},    // to the straight marker: size 4
      {4, 2, 0, "PenType3Btn", 3, 2, 0, false},    // straight kinds alternate and keep the size
      {3, 2, 0, "PenType3Btn", 4, 2, 0, false},
      {1, 3, 3, "PenType4Btn", 5, 7, 0, false},    // to the hide pen: size 7, line mode off
      {5, 7, 0, "PenType4Btn", 5, 7, 5, false},    // again: line mode on, no close
      {5, 7, 5, "PenType4Btn", 5, 7, 0, false},    // and off
      {1, 3, 3, "PenType5Btn", 10, 0, 0, false},   // to the transparent pen: size 0, line mode off
      {10, 0, 0, "PenType5Btn", 10, 0, 5, false},
      {5, 4, 2, "PenType5Btn", 10, 0, 0, false},   // from the hide pen: a new kind, line mode off
      {1, 3, 0, "PenType6Btn", 6, 1, 0, false},
      {6, 0, 0, "PenType6Btn", 6, 0, 0, true},
      {1, 3, 0, "PenType7Btn", 7, 0, 0, false},    // to the bucket: size 0
      {1, 3, 0, "PenType8Btn", 8, 0, 0, false},
      {8, 4, 0, "PenType8Btn", 8, 4, 0, true},
  };
  for (const auto& c : cases) {
    // The shift binds tighter than the or, so selector 3 gives 0x304. Bit 4 is set in every row to
    // prove that a kind change rewrites the line mode byte alone. Each row has its own panel, so
    // no click carries over to the next.
    TKRExePanel panel = PenPanel(c.kind, c.size, c.selector << 8 | 0x4);
    const std::string name = std::to_string(c.kind) + " " + c.sender;
    EXPECT_EQ(panel.PenTypeBtnClick(c.sender), c.closes ? Answer::Close : Answer::Stay) << name;
    EXPECT_EQ(panel.PenKind, c.newKind) << name;
    EXPECT_EQ(panel.SizeIndex, c.newSize) << name;
    EXPECT_EQ(Selector(panel), c.newSelector) << name;
    EXPECT_EQ(panel.PenOptions & 0xFF, 0x4) << name << ": the option bits stay";
  }
}

// One set of buttons serves two values. With the line mode off, button N sets size N - 1; with it
// on, button N sets line width N and leaves the size alone. Clicking the button already down
// changes nothing and closes.
TEST(PenPanelTest, SizeButtonsSetTheSizeOrTheLineWidthAndCloseOnTheDownOne) {
  // Row {5, 7, 3, "PenSize6Btn"} shows the split: the selector goes from 3 to 6 while the size
  // stays 7. With selector 0 the same kind takes PenSize7Btn as size 6.
  const struct {
    int32_t kind, size, selector;
    const char* sender;
    int32_t newSize, newSelector;
    bool closes;
  } cases[] = {
      {1, 3, 0, "PenSize5Btn", 4, 0, false},
      {1, 3, 0, "PenSize4Btn", 3, 0, true},  // the down size button returns, the size unchanged
      {7, 0, 0, "PenSize8Btn", 7, 0, false},
      {5, 7, 0, "PenSize7Btn", 6, 0, false},  // the hide pen's transparency
      {5, 7, 3, "PenSize6Btn", 7, 6, false},  // in line mode the buttons choose the line width
      {5, 7, 3, "PenSize3Btn", 7, 3, true},
      {10, 2, 8, "PenSize8Btn", 2, 8, true},
  };
  for (const auto& c : cases) {
    TKRExePanel panel = PenPanel(c.kind, c.size, c.selector << 8);
    const std::string name = std::to_string(c.kind) + " " + c.sender;
    EXPECT_EQ(panel.PenTypeBtnClick(c.sender), c.closes ? Answer::Close : Answer::Stay) << name;
    EXPECT_EQ(panel.SizeIndex, c.newSize) << name;
    EXPECT_EQ(Selector(panel), c.newSelector) << name;
    // SizeDown counts from 0 in both modes, but line widths count from 1, hence the - 1: selector
    // 6 puts index 5 down, which is PenSize6Btn. With the line mode off it equals the size itself.
    EXPECT_EQ(panel.SizeDown, c.selector != 0 ? c.newSelector - 1 : c.newSize) << name;
  }
}

// The faces depend on the kind and, for kinds 5 and 10, on the line mode too: the same buttons
// show transparency steps when it is off and line widths when it is on, with another group
// caption, shape, height and colour.
TEST(PenPanelTest, SizeFacesFollowTheKind) {
  const struct {
    int32_t kind, selector;
    const char* group;
    const char* first;
    const char* last;
    int32_t height0, height7;
    // The byte order here is the reverse of the pen colour's: 0x0000FF is blue on a face, while
    // the swatches and CurColor have red in the low byte.
    uint32_t colour0, colour1, colour7;  // 0x00RRGGBB
    const char* kindDown;
  } cases[] = {
      {1, 0, "サイズ", "●", "●", 4, 30, 0, 0, 0, "PenType1Btn"},
      {2, 0, "サイズ", "●", "●", 4, 30, 0x0000FF, 0x0000FF, 0x0000FF, "PenType2Btn"},
      {9, 0, "サイズ", "●", "●", 4, 30, 0, 0, 0, "PenType2Btn"},
      {0, 0, "サイズ", "●", "●", 4, 30, 0, 0, 0, ""},
      {3, 0, "サイズ", "■", "◆", 4, 15, 0, 0, 0, "PenType3Btn"},
      {4, 0, "サイズ", "■", "◆", 4, 15, 0x0000FF, 0x0000FF, 0x0000FF, "PenType3Btn"},
      {5, 0, "透明度", "◆", "◆", 20, 20, 0xFFFFFF, 0xE0E0E0, 0x000000, "PenType4Btn"},
      {10, 0, "透明度", "◆", "◆", 20, 20, 0xFFFFFF, 0xE0E0FF, 0x0000FF, "PenType5Btn"},
      {5, 2, "サイズ", "■", "■", 16, 30, 0x808080, 0x808080, 0x808080, "PenType4Btn"},
      {10, 2, "サイズ", "■", "■", 16, 30, 0x0000FF, 0x0000FF, 0x0000FF, "PenType5Btn"},
      {6, 0, "形状", "―", "◇", 20, 30, 0, 0, 0, "PenType6Btn"},
      {7, 0, "形状", "●", "◇", 10, 30, 0, 0x0000FF, 0x0000FF, "PenType7Btn"},
      {8, 0, "背景", "  ", "■", 20, 20, 0, 0x8080FF, 0xFFFFFF, "PenType8Btn"},
  };
  for (const auto& c : cases) {
    // The size is held at 1 for each row, so the differences between rows come from the kind and
    // the selector alone.
    const TKRExePanel panel = PenPanel(c.kind, 1, c.selector << 8);
    const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.selector);
    EXPECT_EQ(panel.SizeGroupCaption, c.group) << name;
    EXPECT_EQ(panel.SizeFaces[0].caption, c.first) << name;
    EXPECT_EQ(panel.SizeFaces[7].caption, c.last) << name;
    EXPECT_EQ(panel.SizeFaces[0].fontHeight, c.height0) << name;
    EXPECT_EQ(panel.SizeFaces[7].fontHeight, c.height7) << name;
    EXPECT_EQ(panel.SizeFaces[0].fontColour, c.colour0) << name;
    EXPECT_EQ(panel.SizeFaces[1].fontColour, c.colour1) << name;
    EXPECT_EQ(panel.SizeFaces[7].fontColour, c.colour7) << name;
    EXPECT_EQ(panel.KindDown, c.kindDown) << name;
  }
  // The figure pen's and the bucket's shapes, the straight line's heights.
  const TKRExePanel figure = PenPanel(6, 1);
  std::string shapes;
  // Joining the eight captions in button order checks the whole sequence at once: each of the four
  // shapes takes two neighbouring buttons.
  for (const SizeFace& face : figure.SizeFaces) shapes += face.caption;
  EXPECT_EQ(shapes, "――□□○○◇◇");
  const TKRExePanel bucket = PenPanel(7, 1);
  EXPECT_EQ(bucket.SizeFaces[1].caption, "●");
  EXPECT_EQ(bucket.SizeFaces[2].caption, "□");
  EXPECT_EQ(bucket.SizeFaces[2].fontColour, 0u);
  const TKRExePanel line = PenPanel(3, 1);
  // The straight line's heights grow up to button 7, at 28. The last button leaves the series with
  // another shape and a height of 15, so both ends need their own check.
  EXPECT_EQ(line.SizeFaces[6].fontHeight, 28);
  EXPECT_EQ(line.SizeFaces[6].caption, "■");
}

// For kinds 5 and 10 the bit means the opposite of the button. Starting from 0x300 the button is
// already down; a click to down keeps 0x300, and a click to up gives 0x304. For kind 1 a click to
// down gives 0x301 and one to up gives 0x300 again.
TEST(PenPanelTest, TheOptionButtonServesOneBitPerKind) {
  const struct {
    int32_t kind;
    const char* caption;
    int32_t bit;
    bool inverse;  // the button shows the bit cleared as down
  } cases[] = {{1, "筆圧", 1, false}, {5, "繰返し", 4, true}, {10, "繰返し", 4, true}, {6, "ｺﾈｸﾀ", 2, false}};
  for (const auto& c : cases) {
    // The options start with line mode 3 and no option bit, so the exact comparisons below also
    // prove that the option click leaves the second byte alone.
    TKRExePanel panel = PenPanel(c.kind, 1, 0x300);
    EXPECT_TRUE(panel.OptionVisible) << c.kind;
    EXPECT_EQ(panel.OptionCaption, c.caption) << c.kind;
    // The hint's first line repeats the caption, and the explanation follows after the line break,
    // so only the part before it is compared.
    EXPECT_EQ(panel.OptionHint.substr(0, panel.OptionHint.find('\n')), c.caption) << c.kind;
    EXPECT_EQ(panel.OptionDown, c.inverse) << c.kind;
    panel.PenOptionBtnClick(true);
    EXPECT_EQ(panel.PenOptions, c.inverse ? 0x300 : 0x300 | c.bit) << c.kind;
    EXPECT_TRUE(panel.OptionDown) << c.kind;
    panel.PenOptionBtnClick(false);
    EXPECT_EQ(panel.PenOptions, c.inverse ? 0x300 | c.bit : 0x300) << c.kind;
    EXPECT_FALSE(panel.OptionDown) << c.kind;
  }
  // All three option bits, 1, 2 and 4, are set at the start, so a click to up that cleared one of
  // them would be seen.
  for (int32_t kind : {0, 2, 3, 4, 7, 8, 9}) {
    TKRExePanel panel = PenPanel(kind, 1, 0x7);
    EXPECT_FALSE(panel.OptionVisible) << kind;
    panel.PenOptionBtnClick(false);
    EXPECT_EQ(panel.PenOptions, 0x7) << kind << ": a hidden option changes no bit";
  }
  EXPECT_EQ(PenPanel(1, 1, 1).OptionHint,
            "筆圧\nﾍﾟﾝの筆圧によってﾍﾟﾝ幅を変化させます。対応しているﾀﾌﾞﾚｯﾄ使用時にのみ有効です。");
}

// Colours are laid out as 0x00BBGGRR. The swatches form a grid of eight columns, numbered row by
// row, so swatch 24 is row 3, column 0.
TEST(PenPanelTest, SwatchesAndTheMarkerAgree) {
  EXPECT_EQ(SwatchColor(0), 0x000000u);
  EXPECT_EQ(SwatchColor(7), 0x55FF00u) << "row 0 ends with full green and 0x55 blue";
  EXPECT_EQ(SwatchColor(63), 0xFFFFFFu);
  EXPECT_EQ(SwatchColor(3 * 8), 0x0000FFu) << "row 3 begins with pure red";
  // A round trip over every swatch: its colour must lead the marker back to its own cell, 6 pixels
  // in from the corner. This holds only while no two swatches share a colour and both functions
  // use the same grid order.
  for (int32_t i = 0; i < kSwatchCount; ++i) {
    const auto [left, top] = ColorMarkerPlace(SwatchColor(i));
    EXPECT_EQ(left, kSwatchLeft + kSwatchPitch * (i % 8) + 6) << i;
    EXPECT_EQ(top, kSwatchTop + kSwatchPitch * (i / 8) + 6) << i;
  }
  // A colour between the swatches is marked by the top two bits of each channel.
  EXPECT_EQ(ColorMarkerPlace(0x3F7FC0), std::make_pair(kSwatchLeft + 32 + 6, 3 * 32 + 14));
}

// A pick takes a press and a release. The press sets the colour, the result and the marker at once
// but leaves the panel open; the release closes it. A release alone must do nothing, since its
// press may have happened before the panel was shown.
TEST(PenPanelTest, ASwatchClickCommitsAndAPressFromBeforeDoesNot) {
  TKRExePanel panel = PenPanel(1, 3, 0, 0xFFFFFF);
  // PanelResult carries either the colour or -1 for a cancel, so leaving without touching a swatch
  // commits the colour the panel was shown with.
  EXPECT_EQ(panel.PanelResult, 0xFFFFFF) << "the panel commits its colour from the show on";
  EXPECT_EQ(std::make_pair(panel.MarkerLeft, panel.MarkerTop), ColorMarkerPlace(0xFFFFFF));
  EXPECT_EQ(panel.Shape1MouseUp(24), Answer::Stay) << "a release without a press on a swatch";
  EXPECT_EQ(panel.CurColor, 0xFFFFFFu);
  panel.Shape1MouseDown(24, 2);
  EXPECT_FALSE(panel.SwatchPressed) << "the right button picks nothing";
  panel.Shape1MouseDown(24, 1);
  EXPECT_TRUE(panel.SwatchPressed);
  EXPECT_EQ(panel.CurColor, 0x0000FFu);
  EXPECT_EQ(panel.PanelResult, 0x0000FF);
  EXPECT_EQ(std::make_pair(panel.MarkerLeft, panel.MarkerTop), ColorMarkerPlace(0x0000FF));
  EXPECT_FALSE(panel.SecondMarkerVisible);
  EXPECT_EQ(panel.Shape1MouseUp(24), Answer::Close);
  EXPECT_EQ(panel.PanelResult, 0x0000FF);
}

TEST(PenPanelTest, CancelRestoresWhatTheShowSaw) {
  // The clicks below change every part of the state: kind 1 becomes 5 with size 7, the second
  // click turns the line mode on (0x501), and the option click to up sets bit 4 (0x505). The
  // cancel has to undo all of it, not just the last step.
  TKRExePanel panel = PenPanel(1, 3, 0x1);
  panel.PenTypeBtnClick("PenType4Btn");
  panel.PenTypeBtnClick("PenType4Btn");
  panel.PenOptionBtnClick(false);
  panel.Shape1MouseDown(5, 1);
  panel.PenConfigCancelBtnClick();
  EXPECT_EQ(panel.PenKind, 1);
  EXPECT_EQ(panel.SizeIndex, 3);
  EXPECT_EQ(panel.PenOptions, 0x1);
  EXPECT_EQ(panel.PanelResult, -1);
}

// Kinds, sizes and line widths come from settings files: values that no button shows press none down
// and draw the faces as for the pen, and the values themselves stay.
TEST(PenPanelTest, ValuesNoButtonShowsPressNothingDown) {
  // The rows cover both sides of each range: kinds 200 and -5, sizes 42 and -3, and line widths
  // 255 and 9, the latter just one above the last button. With an unknown kind a valid size still
  // puts its button down.
  const struct {
    int32_t kind, size, options;
    int32_t sizeDown;
  } cases[] = {{200, 3, 0, 3}, {-5, 3, 0, 3},       {1, 42, 0, -1},
               {1, -3, 0, -1}, {5, 2, 0xFF00, -1}, {10, 2, 9 << 8, -1}};
  for (const auto& c : cases) {
    const TKRExePanel panel = PenPanel(c.kind, c.size, c.options);
    const std::string name = std::to_string(c.kind) + "/" + std::to_string(c.size);
    const bool kindShown = c.kind >= 0 && c.kind <= 10;
    EXPECT_EQ(panel.KindDown.empty(), !kindShown) << name;
    EXPECT_EQ(panel.SizeDown, c.sizeDown) << name;
    // The odd values must survive the show unchanged; clamping them for display would overwrite
    // the user's settings when the panel commits.
    EXPECT_EQ(panel.PenKind, c.kind) << name;
    EXPECT_EQ(panel.SizeIndex, c.size) << name;
    EXPECT_EQ(panel.PenOptions, c.options) << name;
    if (!kindShown) {
      EXPECT_EQ(panel.SizeGroupCaption, "サイズ") << name;
    }
  }
  TKRExePanel eraser;
  eraser.PanelMode = kErasePanelMode;
  eraser.SizeIndex = 15;
  eraser.Show({});
  EXPECT_EQ(eraser.EraseSizeDown, -1);
  // The size has to stay at 15 here: a tag without a button is ignored, neither stored nor clamped
  // to the nearest size.
  eraser.EraseSizeBtnClick(12);
  EXPECT_EQ(eraser.SizeIndex, 15) << "no button has that tag";
}

// ---- eraser panel ----

TKRExePanel ErasePanel(const EraseSituation& situation, int32_t size = 2) {
  // PanelMode has to be set before Show, which picks the eraser's side of the panel by it and
  // works out the enabling from the situation passed in.
  TKRExePanel panel;
  panel.ResetResult();
  panel.PanelMode = kErasePanelMode;
  panel.PenKind = 0;
  panel.SizeIndex = size;
  panel.Show(situation);
  return panel;
}

// Clearing the front needs ink, and clearing the background needs a background or a window mode.
// The swap needs either of these, and the undo button depends on undo data alone. The delete
// button stays enabled in all rows, even on an empty board.
TEST(ErasePanelTest, ActionsAreEnabledByWhatThereIsToClear) {
  const struct {
    const char* name;
    EraseSituation s;
    bool eraseAll, eraseBack, swap, undo;
  } cases[] = {
      {"empty board", {true, true, false, false, false}, false, false, false, false},
      {"ink only", {false, true, false, false, false}, true, false, true, false},
      {"background only", {true, false, false, false, false}, false, true, true, false},
      {"empty page in a window mode", {true, true, true, false, false}, false, true, true, false},
      {"undo data", {true, true, false, true, false}, false, false, false, true},
  };
  for (const auto& c : cases) {
    const TKRExePanel panel = ErasePanel(c.s);
    EXPECT_EQ(panel.EraseButtons.at("EraseAllBtn").enabled, c.eraseAll) << c.name;
    EXPECT_EQ(panel.EraseButtons.at("EraseBKBtn").enabled, c.eraseBack) << c.name;
    EXPECT_EQ(panel.EraseButtons.at("SwapDrawBkBtn").enabled, c.swap) << c.name;
    EXPECT_EQ(panel.EraseButtons.at("DeleteUndoBuffBtn").enabled, c.undo) << c.name;
    EXPECT_TRUE(panel.EraseButtons.at("DeleteObjBtn").enabled) << c.name;
    EXPECT_EQ(panel.FrontEmpty, c.s.frontEmpty) << c.name;
    EXPECT_EQ(panel.BackgroundEmpty, c.s.backgroundEmpty) << c.name;
  }
}

TEST(ErasePanelTest, CaptionsCodesAndTheDeleteButtonsTwoFaces) {
  const TKRExePanel page = ErasePanel({});
  EXPECT_EQ(page.Caption, "消しゴム");
  EXPECT_EQ(page.Focused, "BitBtn7");
  EXPECT_EQ(page.EraseSizeDown, 2);
  // The code is what the panel returns in PanelResult when the button's action is taken, so these
  // numbers are a contract with the caller and must not be renumbered along with the buttons.
  const struct {
    const char* name;
    const char* caption;
    int32_t code;
  } buttons[] = {{"EraseAllBtn", "前面をクリア", 1},
                 {"DeleteObjBtn", "ページをクリア", 3},
                 {"EraseBKBtn", "背景をクリア", 5},
                 {"SwapDrawBkBtn", "前面と背景を交換", 7},
                 {"DeleteUndoBuffBtn", "元に戻すをクリア", 8}};
  for (const auto& b : buttons) {
    EXPECT_EQ(page.EraseButtons.at(b.name).caption, b.caption) << b.name;
    EXPECT_EQ(page.EraseButtons.at(b.name).code, b.code) << b.name;
  }
  EXPECT_EQ(page.EraseButtons.at("DeleteObjBtn").hint, "ページをクリア\n表示中のページをクリアします。");
  EXPECT_EQ(page.EraseButtons.at("DeleteObjBtn").glyph, "DeletePageBtn");
  EXPECT_EQ(page.EraseButtons.at("EraseBKBtn").hint,
            "背景をクリア\n背景と取込済みの背景画像をクリアします。"
            "ファイル背景やカメラ背景等は何もない背景（背景色）に切替わります。");
  // With an active part the same button changes caption, hint and glyph together, so the user sees
  // that it will delete the part and not clear the page.
  EraseSituation withPart;
  withPart.activePart = true;
  const TKRExePanel part = ErasePanel(withPart);
  EXPECT_EQ(part.EraseButtons.at("DeleteObjBtn").caption, "選択中部品を削除");
  EXPECT_EQ(part.EraseButtons.at("DeleteObjBtn").hint, "選択中部品を削除\n選択中の部品をページから削除します");
  EXPECT_EQ(part.EraseButtons.at("DeleteObjBtn").glyph, "DeleteBtn");
}

TEST(ErasePanelTest, ActionsSizesAndDrags) {
  // Neither layer is empty and there is undo data, so no action used below is held back for being
  // disabled.
  EraseSituation full{false, false, false, true, false};
  TKRExePanel panel = ErasePanel(full);
  panel.AnimConfigBtnClick("SwapDrawBkBtn");
  EXPECT_EQ(panel.PanelResult, 7);
  // A new panel is needed, since the one above still holds result 7 and would hide whether the
  // size click sets a result.
  panel = ErasePanel(full, 4);
  panel.EraseSizeBtnClick(9);
  EXPECT_EQ(panel.SizeIndex, 9);
  EXPECT_EQ(panel.PanelResult, -1) << "a size applies no action";
  panel = ErasePanel({});
  panel.AnimConfigBtnClick("EraseAllBtn");
  EXPECT_EQ(panel.PanelResult, -1) << "a disabled action does nothing";
  panel = ErasePanel(full);
  panel.BtnEndDrag("EraseAllBtn", true);
  EXPECT_EQ(panel.PanelResult, 1) << "a drag that ends over the panel is a click";
  // The same panel still holds 1 from the drag before, so this also proves that a drop outside
  // takes back an earlier result.
  panel.BtnEndDrag("EraseBKBtn", false);
  EXPECT_EQ(panel.PanelResult, -1) << "dropped outside: no action";
  panel.CloseBtnClick();
  EXPECT_EQ(panel.PanelResult, -1);
}

}  // namespace
}  // namespace quillory::krexepanel_test
