/*
 * Paints the small pictures of dialog and panel buttons in code, chosen by control name.
 * ControlGlyph finds the name's row in a constant table, which gives a background shape, a short
 * caption and a colour for each. It fills a new image with the ground colour, then DrawShape
 * paints the shape and DrawCaption sets the text on top; each step covers the one before, so their
 * order matters. No state is kept between calls.
 */
#include "whiteboard/Glyphs.h"

#include <array>

#include "platform/Textengine.h"

namespace quillory {
namespace {

// Stays visible wherever the shape does not reach, such as the corners around a disc or diamond.
// No row uses it as a shape colour; one that did would melt into the ground.
constexpr uint32_t kKey = 0xFFC0C0C0;  // the button face colour the pictures stand on
constexpr uint32_t kInk = 0xFF000000;
constexpr uint32_t kGlyphWhite = 0xFFFFFFFF;

// What a glyph shows behind its characters.
enum class Shape : uint8_t {
  Sheet,    // a page or document
  Folder,   // files on disk
  Disk,     // storing
  Window,   // the board window and what it shows
  Disc,     // a device, a mode or a piece of information
  Box,      // a part on the board
  Diamond,  // how a part reacts to the pointer
  Grid,     // ruled lines and tables
};

struct GlyphRecipe {
  // Compared whole and case-sensitively with the name asked for, so a control that is renamed
  // needs its row renamed too.
  const char* control;
  Shape shape;
  uint32_t colour;  // of the shape
  // May be empty, which leaves the shape bare, but not null, because DrawCaption builds a
  // std::string_view from it.
  const char* text;
  uint32_t textColour;
};

// The element count is deduced, so a new button needs just another row. The lookup stops at the
// first matching name, so a second row under the same name would never be drawn. For example,
// "SaveBtn" gives a disk in dark blue, 0xFF2040A0, with a white 保 on it.
constexpr std::array kRecipes = {
    // Board command dialog.
    GlyphRecipe{"NewBtn", Shape::Sheet, kGlyphWhite, "新", 0xFF0000C0},
    GlyphRecipe{"SaveBtn", Shape::Disk, 0xFF2040A0, "保", kGlyphWhite},
    GlyphRecipe{"SaveAsBtn", Shape::Disk, 0xFF208040, "名", kGlyphWhite},
    GlyphRecipe{"ExitBtn", Shape::Box, 0xFFC02020, "終", kGlyphWhite},
    GlyphRecipe{"OpenBtn", Shape::Folder, 0xFFE0B030, "開", kInk},
    GlyphRecipe{"MailBitBtn", Shape::Sheet, 0xFFFFF0C0, "送", 0xFFC02020},
    GlyphRecipe{"PrintBtn", Shape::Box, 0xFF606060, "印", kGlyphWhite},
    GlyphRecipe{"ConfigBtn", Shape::Disc, 0xFF505050, "設", kGlyphWhite},
    GlyphRecipe{"PageBackKRBtn", Shape::Sheet, kGlyphWhite, "白", kInk},
    GlyphRecipe{"PageBackPCBtn", Shape::Window, 0xFFE0F0FF, "透", 0xFF0000C0},
    GlyphRecipe{"PageBackFileBtn", Shape::Folder, 0xFFE0B030, "背", 0xFF0000C0},
    GlyphRecipe{"PageBackCameraBtn", Shape::Disc, 0xFF303030, "カ", kGlyphWhite},
    GlyphRecipe{"NormalWindowBtn", Shape::Window, kGlyphWhite, "通", kInk},
    GlyphRecipe{"TopMostWindowBtn", Shape::Window, kGlyphWhite, "前", 0xFFC02020},
    GlyphRecipe{"FullScreenBtn", Shape::Window, kGlyphWhite, "全", 0xFF0000C0},
    GlyphRecipe{"GridDispBtn", Shape::Grid, kGlyphWhite, "", kInk},
    GlyphRecipe{"HintDispBtn", Shape::Disc, 0xFFFFE040, "?", kInk},
    GlyphRecipe{"SendToNetBtn", Shape::Disc, 0xFF20A040, "網", kGlyphWhite},
    GlyphRecipe{"HelpBtn", Shape::Disc, 0xFF2050D0, "?", kGlyphWhite},
    // New and add dialog.
    GlyphRecipe{"NewKRBitBtn", Shape::Sheet, kGlyphWhite, "板", 0xFF208040},
    GlyphRecipe{"OpenKRBitBtn", Shape::Folder, 0xFFE0B030, "読", kInk},
    GlyphRecipe{"AddObjFromCBBtn", Shape::Box, 0xFFD0A070, "貼", kInk},
    GlyphRecipe{"AddRecImgBtn", Shape::Window, 0xFFFFFFC0, "写", kInk},
    GlyphRecipe{"AddTextBitBtn", Shape::Sheet, kGlyphWhite, "字", kInk},
    GlyphRecipe{"AddSoundObjBtn", Shape::Disc, 0xFF8040C0, "音", kGlyphWhite},
    GlyphRecipe{"AddTableObjBtn", Shape::Grid, 0xFFE0FFE0, "表", 0xFF0000C0},
    GlyphRecipe{"AddRecObjBtn", Shape::Disc, 0xFFD02020, "録", kGlyphWhite},
    GlyphRecipe{"AddQAPageBtn", Shape::Sheet, kGlyphWhite, "問", 0xFFC02020},
    // Conversions.
    GlyphRecipe{"DrawToObjBtn", Shape::Box, 0xFF4080FF, "描", kGlyphWhite},
    GlyphRecipe{"BkToObjBtn", Shape::Box, 0xFF40A080, "背", kGlyphWhite},
    GlyphRecipe{"PageToObjBtn", Shape::Box, 0xFF806040, "頁", kGlyphWhite},
    // Part edit panel.
    GlyphRecipe{"DeleteBtn", Shape::Box, 0xFFE04040, "×", kGlyphWhite},
    GlyphRecipe{"DrawFrontAndDeleteBtn", Shape::Box, 0xFFFFFFFF, "前", 0xFFC02020},
    GlyphRecipe{"DrawBackAndDeleteBtn", Shape::Box, 0xFFFFFFFF, "後", 0xFF0000C0},
    GlyphRecipe{"DupBtn", Shape::Box, 0xFFA0D0FF, "複", kInk},
    GlyphRecipe{"PutObjBtn", Shape::Box, 0xFFA0FFA0, "置", kInk},
    GlyphRecipe{"DrawObjToObjBtn", Shape::Box, 0xFFFFD0A0, "子", kInk},
    GlyphRecipe{"DupToNextPageBtn", Shape::Sheet, 0xFFE0F0FF, "次", kInk},
    GlyphRecipe{"DeleteFromAllPageBtn", Shape::Sheet, 0xFFFFE0E0, "消", 0xFFC02020},
    GlyphRecipe{"DupToAllPageBtn", Shape::Sheet, 0xFFE0FFE0, "全", kInk},
    GlyphRecipe{"EditTextOrSoundBtn", Shape::Box, 0xFFFFFFA0, "編", kInk},
    GlyphRecipe{"ColorEditBtn", Shape::Disc, 0xFFFF8000, "色", kGlyphWhite},
    GlyphRecipe{"AddTrPageBitBtn", Shape::Sheet, 0xFFD0D0FF, "隠", kInk},
    GlyphRecipe{"ObjInfoBtn", Shape::Disc, 0xFF0080C0, "i", kGlyphWhite},
    GlyphRecipe{"AnimConfigBtn", Shape::Box, 0xFFC080FF, "動", kInk},
    GlyphRecipe{"DragMoveBtn", Shape::Diamond, 0xFF4060FF, "移", kGlyphWhite},
    GlyphRecipe{"ClickBtn", Shape::Diamond, 0xFFFF4060, "押", kGlyphWhite},
    GlyphRecipe{"ApplyMagBtn", Shape::Box, 0xFFFFFFFF, "1", kInk},
    GlyphRecipe{"SaveBhnBitBtn", Shape::Disk, 0xFF806020, "部", kGlyphWhite},
    GlyphRecipe{"FindObjBtn", Shape::Disc, 0xFF208080, "探", kGlyphWhite},
    GlyphRecipe{"ConnectorEditBtn", Shape::Diamond, 0xFF20A020, "繋", kGlyphWhite},
    // Part panel: the store of glyphs its layout copies onto the shown buttons, and the buttons that
    // show only a glyph.
    GlyphRecipe{"DeletePageBtn", Shape::Sheet, 0xFFFFE0E0, "×", 0xFFC02020},
    GlyphRecipe{"DupPageBtn", Shape::Sheet, 0xFFE0F0FF, "複", kInk},
    GlyphRecipe{"AddNewPageBtn", Shape::Sheet, kGlyphWhite, "新", 0xFF208040},
    GlyphRecipe{"PutObjBtn2", Shape::Box, 0xFFA0FFA0, "置", kInk},
    GlyphRecipe{"DupToNextPageBtn2", Shape::Sheet, 0xFFE0F0FF, "次", kInk},
    GlyphRecipe{"DeleteBtn2", Shape::Box, 0xFFE04040, "×", kGlyphWhite},
    GlyphRecipe{"DupSBitBtn", Shape::Box, 0xFFA0D0FF, "複", kInk},
    GlyphRecipe{"DragMoveEnableBtn", Shape::Diamond, 0xFF4060FF, "移", kGlyphWhite},
    GlyphRecipe{"DragMoveDisableBtn", Shape::Diamond, 0xFF808080, "固", kGlyphWhite},
    GlyphRecipe{"ClickEnableBtn", Shape::Diamond, 0xFFFF4060, "押", kGlyphWhite},
    GlyphRecipe{"ClickDisableBtn", Shape::Diamond, 0xFF808080, "無", kGlyphWhite},
    GlyphRecipe{"CutPageToObjBtn", Shape::Box, 0xFF806040, "切", kGlyphWhite},
    GlyphRecipe{"AddPageBtn", Shape::Sheet, kGlyphWhite, "+", 0xFF208040},
    GlyphRecipe{"AddPageAndClockBtn", Shape::Sheet, 0xFFFFE0C0, "押", 0xFFC02020},
    GlyphRecipe{"NewObjBtn", Shape::Box, 0xFFFFFFFF, "+", 0xFF208040},
    GlyphRecipe{"DragBitBtnReplace", Shape::Box, 0xFFFFD0A0, "換", kInk},
    GlyphRecipe{"DragBitBtnDrawAndDeleteFront", Shape::Box, 0xFFFFFFFF, "前", 0xFFC02020},
    GlyphRecipe{"DragBitBtnDrawAndDeleteBack", Shape::Box, 0xFFFFFFFF, "後", 0xFF0000C0},
    GlyphRecipe{"DragBitBtnBackImg", Shape::Sheet, 0xFFFFFFD0, "画", 0xFF0000C0},
    GlyphRecipe{"SetToBackImgObjBtn", Shape::Sheet, 0xFFFFFFD0, "背", 0xFF208040},
    GlyphRecipe{"FileAddLoadBtn", Shape::Window, kGlyphWhite, "窓", 0xFF0000C0},
    GlyphRecipe{"DialogBitBtn", Shape::Window, 0xFFFFFFC0, "編", kInk},
    GlyphRecipe{"MouseActionBtn1", Shape::Diamond, 0xFFFF8040, "操", kGlyphWhite},
    GlyphRecipe{"TableConfigBitBtn", Shape::Grid, 0xFFE0FFE0, "設", 0xFF0000C0},
    GlyphRecipe{"ConnectToNetBtn", Shape::Disc, 0xFF2080C0, "接", kGlyphWhite},
    GlyphRecipe{"RecEndPlayBtn", Shape::Disc, 0xFF20A040, "再", kGlyphWhite},
    GlyphRecipe{"RecEndRepRecAndPauseObjBtn", Shape::Disc, 0xFF8040C0, "繰", kGlyphWhite},
    GlyphRecipe{"CloseBtn", Shape::Box, 0xFF2050D0, "×", kGlyphWhite},
    GlyphRecipe{"RecEndCloseBtn", Shape::Box, 0xFFC02020, "×", kGlyphWhite},
    // Pen and eraser panel.
    GlyphRecipe{"EraseAllBtn", Shape::Sheet, kGlyphWhite, "消", kInk},
    GlyphRecipe{"EraseBKBtn", Shape::Sheet, 0xFFFFFFD0, "背", 0xFFC02020},
    GlyphRecipe{"SwapDrawBkBtn", Shape::Sheet, kGlyphWhite, "換", 0xFF208040},
    GlyphRecipe{"DeleteObjBtn", Shape::Box, 0xFFFFA0A0, "削", kInk},
    GlyphRecipe{"BitBtn11", Shape::Sheet, kGlyphWhite, "+", 0xFF208040},
    GlyphRecipe{"BitBtn12", Shape::Sheet, kGlyphWhite, "同", 0xFF0000C0},
    GlyphRecipe{"BitBtn13", Shape::Sheet, kGlyphWhite, "-", 0xFFC02020},
    GlyphRecipe{"SendPageNoBtn", Shape::Disc, 0xFF20A040, "番", kGlyphWhite},
    // Pen kinds of the pen panel.
    GlyphRecipe{"PenType2Btn", Shape::Disc, 0xFF2040FF, "", kInk},
    GlyphRecipe{"PenType3Btn", Shape::Box, kGlyphWhite, "直", 0xFF0000C0},
    GlyphRecipe{"PenType4Btn", Shape::Box, 0xFF808080, "隠", kGlyphWhite},
    GlyphRecipe{"PenType5Btn", Shape::Box, 0xFFC0D0FF, "透", 0xFF0000C0},
    GlyphRecipe{"PenType6Btn", Shape::Diamond, 0xFF40A040, "図", kGlyphWhite},
    GlyphRecipe{"PenType7Btn", Shape::Sheet, 0xFFFFE080, "塗", kInk},
};

// The coordinates are fixed pixels that suit a 32 x 32 picture and do not follow kGlyphSize. Right
// and bottom edges of the filled rectangles are excluded: the sheet's {5, 2, 27, 30} is 22 wide
// and 28 high, with margins of 5 at the sides and 2 above and below. The switch has no default, so
// a new Shape without a case would show only the ground and the caption.
void DrawShape(TImg& glyph, Shape shape, uint32_t colour) {
  switch (shape) {
    case Shape::Sheet:
      glyph.FillRect({5, 2, 27, 30}, colour);
      glyph.FrameRect({5, 2, 27, 30}, kInk);
      glyph.FillRect({21, 2, 27, 8}, kInk);
      break;
    case Shape::Folder:
      // The tab's last row, 9, is also the top row of the body, so the body and then the frame,
      // painted later, close the seam.
      glyph.FillRect({2, 5, 14, 10}, colour);
      glyph.FillRect({2, 9, 30, 29}, colour);
      glyph.FrameRect({2, 9, 30, 29}, kInk);
      break;
    case Shape::Disk:
      glyph.FillRect({3, 3, 29, 29}, colour);
      glyph.FillRect({9, 3, 23, 9}, 0xFFE0E0E0);
      break;
    case Shape::Window:
      glyph.FillRect({2, 4, 30, 29}, colour);
      glyph.FrameRect({2, 4, 30, 29}, 0xFF000080);
      // The title bar, rows 4 to 8, has the frame's colour, so the recipe's own colour shows only
      // below it.
      glyph.FillRect({2, 4, 30, 9}, 0xFF000080);
      break;
    case Shape::Disc:
      // The box ends at 29 where a fill would say 30; DrawShapeMark likewise gives FillEllipse a
      // box one pixel shorter.
      glyph.FillEllipse({2, 2, 29, 29}, colour);
      break;
    case Shape::Box:
      glyph.FillRect({3, 3, 29, 29}, colour);
      glyph.FrameRect({3, 3, 29, 29}, 0xFF404040);
      break;
    case Shape::Diamond:
      // This box is the largest of the shapes, 30 x 30, yet a diamond covers only about half of
      // it.
      glyph.FillDiamond({1, 1, 31, 31}, colour);
      break;
    case Shape::Grid:
      glyph.FillRect({2, 2, 30, 30}, colour);
      // v takes the values 2, 11, 20 and 29: four one-pixel lines each way, enclosing 3 x 3 cells
      // of 8 x 8 pixels. The fill has to come first or it would hide them.
      for (int32_t v = 2; v <= 29; v += 9) {
        glyph.FillRect({v, 2, v + 1, 30}, 0xFF404040);
        glyph.FillRect({2, v, 30, v + 1}, 0xFF404040);
      }
      glyph.FillRect({29, 2, 30, 30}, 0xFF404040);
      glyph.FillRect({2, 29, 30, 30}, 0xFF404040);
      break;
  }
}

// The characters centred on the shape, in the pinned gothic face.
void DrawCaption(TImg& glyph, const GlyphRecipe& recipe) {
  const std::string_view text = recipe.text;
  if (text.empty()) return;
  const platform::TextFont font{"ＭＳ ゴシック", 20};
  const int32_t width = platform::TextWidth(font, text);
  // The surface works on the glyph's own pixels, so text positions count from its first pixel,
  // wherever the image is placed.
  platform::TextSurface surface{glyph.pixels(), glyph.width(), glyph.height()};
  // Only the horizontal start is measured: a caption 20 pixels wide begins at kGlyphSize / 2 - 10.
  // The 8 is a fixed height that goes with the font size of 20, so the two should change together.
  // The mask drops the alpha byte: 0xFFC02020 is passed as 0xC02020.
  platform::DrawTextLine(surface, font, (kGlyphSize - width) / 2, 8, text, recipe.textColour & 0xFFFFFF);
}

}  // namespace

// Null means either that no row has this name or that the new image has no pixels; callers cannot
// tell which and must handle both. Otherwise they own the image.
std::unique_ptr<TImg> ControlGlyph(std::string_view control) {
  for (const GlyphRecipe& recipe : kRecipes) {
    if (control != recipe.control) continue;
    auto glyph = std::make_unique<TImg>(kGlyphSize, kGlyphSize);
    if (!glyph->HasPixels()) return nullptr;
    // Drawing rectangles count in the image's placed coordinates, which is why FaceRect shifts its
    // own by placeRect. At (0, 0) the numbers in DrawShape are plain pixel positions; placed
    // elsewhere, the shape would land off its spot.
    glyph->MovePlaceRect(0, 0);
    glyph->Fill(kKey);
    DrawShape(*glyph, recipe.shape, recipe.colour);
    DrawCaption(*glyph, recipe);
    // Puts the origin at the picture's centre. This has to wait until DrawShape is done, since it
    // relies on the placement at (0, 0).
    glyph->MovePlaceRect(-kGlyphSize / 2, -kGlyphSize / 2);
    return glyph;
  }
  return nullptr;
}

}  // namespace quillory
