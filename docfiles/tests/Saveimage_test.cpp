// The picture and movie export dialog on a small shown board: what it offers by file name and stored
// settings, the files each type writes (read back by decoders of their own), numbered names, masks, the
// icon, page ranges on a clone, the animated GIF through giflib and PIL, Cancel and unwritable targets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>

#include "core/Filem.h"
#include "core/Picfile.h"
#include "core/Vfile.h"
#include "core/tests/Containertest.h"
#include "docfiles/Saveimage.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Gifdecode.h"
#include "docfiles/tests/Shownform.h"
#include "render/Render.h"
#include "run/Simmain.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::saveimage_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::TempDir;

// Page colours as alpha, red, green, blue with full alpha. The translucent band of page 1 uses the
// same red, green and blue as kPage1, so only alpha sets it apart.
constexpr uint32_t kPage0 = 0xFF2050C0;
constexpr uint32_t kPage1 = 0xFFC03020;

// Holds a two-page board, a temporary folder and the dialog's model. Most tests call Show, change
// the model's fields as a user would change the controls, then call OKBtnClick or OKBtn2Click and
// read the files back. Because OK stores the choices in the board's header, a later Show in the
// same test starts from the previous export's settings.
class SaveImageTest : public ::testing::Test {
 protected:
  SaveImageTest() {
    // The mode flags are global to the process; the destructor puts them back so one test's
    // changes do not reach the next.
    savedFlags_ = ModeFlags();
    ModeFlags().BoardRunning = false;
    // Page 0 one colour; page 1 another with a half-transparent band and a fully transparent one.
    d.board->SetPagePos(0);
    Docboard::SetPicture(*d.board, kPage0);
    d.board->SetPagePos(1);
    TImg picture(Docboard::kWidth, Docboard::kHeight);
    picture.Fill(kPage1);
    // Coordinates run from the centre with y downwards, so on 96 rows the half-transparent band is
    // rows 0 to 19 and the fully transparent one rows 76 to 95. Rows 20 to 75 stay opaque.
    picture.FillRect({-64, -48, 64, -28}, 0x80C03020);
    picture.FillRect({-64, 28, 64, 48}, 0x00000000);
    Docboard::PictureOf(*d.board).SetPageImage(-1, &picture, nullptr);
    d.board->SetPagePos(0);
    form.part = d.board.get();
    form.image.OpenAfterSaveCBox = false;
  }
  ~SaveImageTest() override { ModeFlags() = savedFlags_; }

  // Shows the form for `name` in the temporary folder with the open-folder boxes off.
  void Show(const std::string& name, bool movieMode = false) {
    // Mode and name go in before FormShow, which derives the types, the captions and the enabled
    // controls from them.
    form.movieMode = movieMode;
    form.fileName = dir / name;
    form.FormShow();
    // Comes after FormShow because that loads the boxes from the stored settings or the defaults
    // and would undo it.
    form.image.OpenAfterSaveCBox = form.movie.OpenAfterSaveCBox2 = false;
  }
  // The board's page rendered directly at the given size over `fill`.
  std::vector<uint32_t> DirectRender(int32_t page, int32_t w, int32_t h, uint32_t fill) {
    // Gives an independent expectation for the exported pixels. It leaves the board on the page it
    // drew, which later steps of a test may notice.
    TImg image(w, h);
    image.Fill(fill);
    d.board->SetPagePos(page);
    // Width and height scale separately: 64 x 40 from 128 x 96 is 0.5 across and about 0.417 down.
    DrawTreeToImage(*d.board, *d.board, image, -1, double(w) / Docboard::kWidth,
                    double(h) / Docboard::kHeight);
    return {image.pixels(), image.pixels() + size_t(w) * h};
  }
  // A file that cannot be read gives an empty bitmap, so callers check the size before they look
  // at pixels.
  static Bitmap32 ReadPicture(const std::string& path) {
    std::vector<uint8_t> bytes;
    Bitmap32 out;
    if (!ReadFileBytes(path, bytes)) return out;
    if (path.ends_with(".png"))
      DecodePng(bytes.data(), bytes.size(), out);
    else
      DecodeBmp(bytes.data(), bytes.size(), out);
    return out;
  }
  // For formats that keep no alpha: the decoded file has full alpha everywhere, so the direct
  // render must be raised to it before comparing. The argument is a copy, and the caller's pixels
  // stay as they are.
  static std::vector<uint32_t> Opaque(std::vector<uint32_t> pixels) {
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return pixels;
  }
  // Looks for the whole text of a recorded message box, so line breaks and the path inside it
  // count too.
  bool Shown(const std::string& text) const {
    for (const auto& box : d.ui.boxes)
      if (box.text == text) return true;
    return false;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the list comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  Docboard d;
  TempDir dir;
  TSaveImageF form;
  quillory::testing::ManualClock clock;
  BoardModeFlags savedFlags_;
};

TEST_F(SaveImageTest, TheFileNameChoosesTypeAndPanel) {
  const struct {
    const char* name;
    ImageType image;
    MovieType movie;
    bool longJpeg;
    const char* caption;  // image panel
  } cases[] = {
      {"a.bmp", ImageType::Bmp, MovieType::Video, false, "保存 a.bmp"},
      {"a.JPG", ImageType::Jpeg, MovieType::Video, false, "保存 a.jpg"},
      {"a.jpeg", ImageType::Jpeg, MovieType::Video, true, "保存 a.jpg"},
      {"a.ico", ImageType::Icon, MovieType::Video, false, "保存 a.ico"},
      {"a.gif", ImageType::Gif, MovieType::Gif, false, "保存 a.gif"},
      {"a.png", ImageType::Png, MovieType::Video, false, "保存 a.png"},
      {"a.krr", ImageType::Gif, MovieType::Recording, false, "保存 a.gif"},
      {"a.avi", ImageType::Gif, MovieType::Video, false, "保存 a.gif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.name);
    EXPECT_EQ(form.image.type, c.image);
    EXPECT_EQ(form.movie.type, c.movie);
    EXPECT_EQ(form.jpegLongExt, c.longJpeg);
    EXPECT_EQ(form.caption, c.caption);
  }
  // In movie mode the caption follows the movie type, so the same name now keeps its .krr.
  Show("a.krr", true);
  EXPECT_EQ(form.caption, "保存 a.krr");
  form.videoAsWmv = false;
  Show("a.avi", true);
  EXPECT_EQ(form.caption, "保存 a.avi");
  EXPECT_EQ(form.videoCaption, "動画ﾌｧｲﾙ(*.avi)");
  EXPECT_EQ(form.videoHint, "動画ﾌｧｲﾙ (*.avi)\r動画ファイルとして保存します。");
}

// FileTypeRBtnClick works out the enabled set from the current type and mode, so setting the type
// alone changes nothing until it is called.
TEST_F(SaveImageTest, TypesEnableTheirControls) {
  struct Case {
    ImageType type;
    bool allPage, track, gif, png, mask, size;
  };
  for (const Case& c : {Case{ImageType::Bmp, 1, 0, 0, 0, 1, 1}, Case{ImageType::Jpeg, 1, 1, 0, 0, 1, 1},
                        Case{ImageType::Icon, 0, 0, 0, 0, 0, 0}, Case{ImageType::Gif, 0, 0, 1, 0, 0, 1},
                        Case{ImageType::Png, 1, 0, 0, 1, 0, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.type));
    form.image.type = c.type;
    form.FileTypeRBtnClick();
    const SaveImageEnabling& e = form.enabled;
    EXPECT_EQ(e.AllPageCBox, c.allPage);
    EXPECT_EQ(e.CompTrackBar, c.track);
    EXPECT_EQ(e.GIFTrColorCBox, c.gif);
    EXPECT_EQ(e.GIFTrColorCBox2, c.gif);
    EXPECT_EQ(e.PNGTrColorCBox, c.png);
    EXPECT_EQ(e.ImageAndMaskCBox, c.mask);
    EXPECT_EQ(e.imageSize, c.size);
    // The frame rate belongs to the movie panel and stays off for pictures, GIF included.
    EXPECT_FALSE(e.rate);
  }
  form.movieMode = true;
  for (MovieType t : {MovieType::Video, MovieType::Recording, MovieType::Gif}) {
    form.movie.type = t;
    form.FileTypeRBtnClick();
    EXPECT_EQ(form.enabled.rate, t == MovieType::Gif);
    EXPECT_EQ(form.enabled.loop, t == MovieType::Gif);
    EXPECT_EQ(form.enabled.GIFTrColorCBox2, t == MovieType::Gif);
    // A recording has no pixel size to choose, while video and GIF do.
    EXPECT_EQ(form.enabled.movieSize, t != MovieType::Recording);
  }
}

// Entries 3 to 6 are fixed heights of 120, 240, 480 and 600 lines with the width taken from the
// board's ratio and rounded: 1920 / 1080 x 240 is 426.67, shown as 427. Entry 0 is the board's
// size, 1 doubles the typed size and 2 halves it.
TEST_F(SaveImageTest, SizeListsAndTheirChoices) {
  const struct {
    int32_t w, h;
    std::vector<std::string> items;
  } boards[] = {{1024, 768, {"160x120", "320x240", "640x480", "800x600"}},
                {1920, 1080, {"213x120", "427x240", "853x480", "1067x600"}}};
  for (const auto& b : boards) {
    d.board->width = b.w;
    d.board->height = b.h;
    Show("a.png");
    ASSERT_EQ(form.image.sizeItems.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(form.image.sizeItems.begin() + 3, form.image.sizeItems.end()),
              b.items);
    EXPECT_EQ(form.image.SizeSelectCBox, 0);
    // No entry is selected on the movie panel, while the picture panel starts on the board's size.
    EXPECT_EQ(form.movie.SizeSelectCBox2, -1);
  }
  const struct {
    int32_t index;
    const char* typedW;
    const char* w;
    const char* h;
  } choices[] = {{1, "300", "600", "2160"},
                 {2, "301", "150", "540"},
                 {2, "1", "1", "540"},
                 {4, "9", "427", "240"},
                 {0, "5", "1920", "1080"}};
  for (const auto& c : choices) {
    SCOPED_TRACE(c.index);
    form.image.SaveSizeWEdit = c.typedW;
    // Typed afresh for each choice, because the choice before rewrote the edits. Halving rounds
    // down, 301 to 150, but stops at 1, and entries 0 and 4 ignore what was typed.
    form.image.SaveSizeHEdit = "1080";
    form.SizeSelectCBoxClick(c.index, c.index == 4);
    EXPECT_EQ(form.image.SaveSizeWEdit, c.w);
    EXPECT_EQ(form.image.SaveSizeHEdit, c.h);
    // One choice fills the edits of both panels, whichever value the second argument has.
    EXPECT_EQ(form.movie.SaveSizeWEdit2, c.w);
    EXPECT_EQ(form.movie.SaveSizeHEdit2, c.h);
  }
  // The movie panel keeps to 480 lines when the board setting asks.
  form.movieHeightLimit = true;
  // The board is still 1920 x 1080 from the loop above, so the limit brings it to 480 lines and
  // 1920 x 480 / 1080 = 853 across.
  Show("a.gif", true);
  EXPECT_EQ(form.movie.SaveSizeWEdit2, "853");
  EXPECT_EQ(form.movie.SaveSizeHEdit2, "480");
}

// Every control the settings word carries comes back the next time the dialog opens.
TEST_F(SaveImageTest, SettingsRoundTripThroughTheHeader) {
  // An extension that names no type, so the type shown on reopening can only come from the stored
  // word.
  Show("a.xyz");
  form.image.type = ImageType::Bmp;
  form.image.CompTrackBar = 7;
  form.movie.FPSUpDown = 25;
  form.image.AllPageCBox = true;
  form.image.ImageAndMaskCBox = true;
  form.image.GIFTrColorCBox = true;
  form.image.PNGTrColorCBox = false;
  form.image.HideRecSoundMidiObjCBox = false;
  form.image.SaveSizeWEdit = "64";
  form.image.SaveSizeHEdit = "48";
  form.image.SizeSelectCBox = 2;
  form.movie.range = PageRange::Given;
  form.movie.type = MovieType::Recording;
  form.OKBtnClick();
  const ExportSettings& stored = d.board->container->header.imageExport;
  // Recording, size entry 2, given range, hide / PNG / open-folder boxes off, GIF transparency, mask,
  // numbered, 25 frames per second, track bar 7, BMP.
  EXPECT_EQ(static_cast<uint32_t>(stored.word), 0x12BF1970u);
  // In the word above, the lowest byte 0x70 is the track bar's 7 over the type's 0, and the next
  // byte 0x19 is the rate of 25.
  EXPECT_EQ(stored.width, 64);
  // The part's size is kept with the export size, so that a size chosen for one part size is not
  // applied to another.
  EXPECT_EQ(stored.partWidth, Docboard::kWidth);

  TSaveImageF again;
  again.part = d.board.get();
  again.fileName = dir / "b.xyz";
  again.FormShow();
  EXPECT_EQ(again.image.type, ImageType::Bmp);
  EXPECT_EQ(again.image.CompTrackBar, 7);
  EXPECT_EQ(again.movie.FPSUpDown, 25);
  EXPECT_TRUE(again.image.AllPageCBox);
  EXPECT_TRUE(again.image.ImageAndMaskCBox);
  EXPECT_TRUE(again.image.GIFTrColorCBox);
  // Only the picture panel's box was ticked; the stored choice is shared by the boxes of both
  // panels.
  EXPECT_TRUE(again.movie.GIFTrColorCBox2);
  EXPECT_FALSE(again.image.PNGTrColorCBox);
  EXPECT_FALSE(again.image.HideRecSoundMidiObjCBox);
  EXPECT_FALSE(again.image.OpenAfterSaveCBox);
  EXPECT_EQ(again.movie.range, PageRange::Given);
  EXPECT_EQ(again.movie.type, MovieType::Recording);
  EXPECT_EQ(again.image.SaveSizeWEdit, "64");
  EXPECT_EQ(again.image.SaveSizeHEdit, "48");

  // A stored size for another part size, and a damaged word, give the part's size and in-range values.
  d.board->container->header.imageExport = {-1, 100000, 5, Docboard::kWidth, Docboard::kHeight};
  again.FormShow();
  // The part size recorded here matches the board, so it is the width of 100000 that sends the
  // form back to 128.
  EXPECT_EQ(again.image.SaveSizeWEdit, std::to_string(Docboard::kWidth));
  EXPECT_EQ(again.image.type, ImageType::Gif);
  EXPECT_EQ(again.movie.type, MovieType::Video);
  // With every bit set the track bar's four bits read 15 and the rate's eight read 255; they are
  // held to 10 and 100, while the types and the range fall back to their defaults.
  EXPECT_EQ(again.image.CompTrackBar, 10);
  EXPECT_EQ(again.movie.FPSUpDown, 100);
  EXPECT_EQ(again.movie.range, PageRange::Shown);

  again.SetDefaultBtnClick();
  EXPECT_FALSE(again.image.AllPageCBox);
  EXPECT_TRUE(again.image.PNGTrColorCBox);
  EXPECT_EQ(again.movie.FPSUpDown, 10);
  EXPECT_EQ(again.movie.LoopCountCBox, "0(連続)");
  // Page numbers start at 0, so the last of two pages is 1.
  EXPECT_EQ(again.movie.EndPageNoEdit, "1");
}

// Lossless types hold the direct render's pixels; JPEG comes close.
TEST_F(SaveImageTest, EveryTypeWritesThePageAsRendered) {
  // The background as an opaque colour, which is what a format without transparency shows through
  // the page's translucent bands.
  const uint32_t fill = 0xFF000000u | d.board->container->header.backgroundColor;
  const struct {
    const char* name;
    ImageType type;
    bool alpha;
  } cases[] = {
      {"p.bmp", ImageType::Bmp, false}, {"p.png", ImageType::Png, true}, {"q.png", ImageType::Png, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.name);
    form.image.PNGTrColorCBox = c.alpha;
    form.image.SaveSizeWEdit = "64";
    form.image.SaveSizeHEdit = "40";
    // Export takes the page shown when OK is clicked. Page 1 is chosen because its bands make a
    // wrong fill or a lost alpha visible.
    d.board->SetPagePos(1);
    form.OKBtnClick();
    EXPECT_TRUE(form.saved);
    const Bitmap32 written = ReadPicture(dir / c.name);
    ASSERT_EQ(written.width, 64);
    ASSERT_EQ(written.height, 40);
    // With transparency kept the page is drawn over nothing; otherwise over the background.
    const std::vector<uint32_t> direct = DirectRender(1, 64, 40, c.alpha ? 0 : fill);
    EXPECT_EQ(written.pixels, c.alpha ? direct : Opaque(direct));
  }
  Show("j.jpeg");
  form.image.CompTrackBar = 0;
  form.OKBtnClick();
  EXPECT_TRUE(std::filesystem::exists(dir / "j.jpeg"));
  TImg jpeg;
  // JPEG loses detail, so only its size is compared, not its pixels.
  ASSERT_TRUE(jpeg.LoadJpegFile(dir / "j.jpeg", false));
  EXPECT_EQ(jpeg.width(), 64) << "the size stored by the last export for this part size";
}

TEST_F(SaveImageTest, NumberedNamesMasksAndStaleMasks) {
  // A stale mask of an earlier export goes when no mask is asked for.
  std::ofstream(dir / "board_001_M.bmp") << "old";
  Show("board_007.bmp");
  form.image.AllPageCBox = true;
  form.OKBtnClick();
  // The _007 at the end of the typed name is taken as a page number and replaced, not extended to
  // board_007_000. The old mask of page 1 is gone as well.
  EXPECT_EQ(Files(), (std::vector<std::string>{"board_000.bmp", "board_001.bmp"}));

  Show("board7.png");
  form.image.AllPageCBox = true;
  form.image.ImageAndMaskCBox = true;  // disabled for PNG but kept: the mask is a BMP
  form.OKBtnClick();
  // The 7 in board7 follows no underscore, so it stays part of the name. The two BMP files are
  // left from the first export.
  EXPECT_EQ(Files(), (std::vector<std::string>{"board7_000.png", "board7_000_M.bmp", "board7_001.png",
                                               "board7_001_M.bmp", "board_000.bmp", "board_001.bmp"}));
  // The mask is the page's alpha as grey.
  const Bitmap32 mask = ReadPicture(dir / "board7_001_M.bmp");
  // Drawn over zero so that the alpha is the page's own and no background raises it.
  const std::vector<uint32_t> direct = DirectRender(1, Docboard::kWidth, Docboard::kHeight, 0);
  ASSERT_EQ(mask.pixels.size(), direct.size());
  for (size_t i = 0; i < direct.size(); ++i) {
    const uint32_t a = direct[i] >> 24;
    // The alpha is repeated in red, green and blue under full alpha: 0x80 gives 0xFF808080.
    ASSERT_EQ(mask.pixels[i], 0xFF000000u | a << 16 | a << 8 | a) << i;
  }
}

// The expected bytes are made by building the icon in the live header, copying the header's first
// 2238 bytes and then restoring it. The restore has to come before the export, or the later check
// that the document kept its icon would compare against the wrong one.
TEST_F(SaveImageTest, IconFileHoldsTheHeaderIconAndTheDocumentKeepsItsOwn) {
  d.board->SetPagePos(1);
  PutDocumentIconInHeader(*d.board);
  const ContainerHeader own = d.board->container->header;
  // What the icon file must hold: page 1 over the background word as stored, made the header's icon.
  std::unique_ptr<TImg> picture = TImg::CreateInRect(-16, -16, 16, 16);
  // Uses the background word without raising its alpha, unlike the fill for BMP; an opaque fill
  // would give other icon bytes.
  picture->Fill(d.board->container->header.backgroundColor);
  DrawThumbnail(*d.board, *picture, 1);
  d.board->container->SetHeaderIcon(*picture);
  const auto* header = reinterpret_cast<const uint8_t*>(&d.board->container->header);
  const std::vector<uint8_t> expected(header, header + 2238);
  d.board->container->header = own;

  Show("i.ico");
  form.OKBtnClick();
  EXPECT_TRUE(form.saved);
  EXPECT_EQ(quillory::testing::ReadAll(dir / "i.ico"), expected);
  EXPECT_EQ(std::memcmp(&d.board->container->header, &own, 2238), 0);
  // Guards the check above: if both icons were equal, an export that overwrote the document's icon
  // would pass.
  EXPECT_NE(std::memcmp(&own, expected.data(), 2238), 0) << "the export's icon differs from the document's";
}

TEST_F(SaveImageTest, UnwritableTargetAndCancel) {
  Show("p.bmp");
  // Replaces the path after Show with one in a folder that does not exist, so the write itself
  // fails.
  form.fileName = dir / "missing/p.bmp";
  form.OKBtnClick();
  EXPECT_FALSE(form.saved);
  EXPECT_TRUE(Shown("ﾌｧｲﾙ保存ｴﾗｰが発生しました。 " + dir / "missing/p" +
                    "\r\rﾌｧｲﾙが書き込み禁止の場合は別名保存で保存下さい。"));

  Show("i.ico");
  form.fileName = dir / "missing/i.ico";
  form.OKBtnClick();
  EXPECT_FALSE(form.saved);
  // The icon takes another route with its own message, which names the full path; the page
  // export's message leaves the extension out.
  EXPECT_TRUE(Shown("保存できません。 " + dir / "missing/i.ico"));

  // Cancel once the progress window shows: the pages after it are not written.
  d.ui.onPump = [this] {
    // The clock moves before the click because the progress window, and with it the Cancel button,
    // appears only after some time has passed.
    clock.Advance(1500);
    d.ui.ClickCancel();
  };
  Show("c.bmp");
  form.image.AllPageCBox = true;
  form.image.OpenAfterSaveCBox = true;
  const size_t queued = FileM().commandQueue().size();
  form.OKBtnClick();
  EXPECT_FALSE(form.saved);
  // Cancel may land before or after page 0 is written, so both outcomes are accepted; page 1 must
  // not exist in either.
  EXPECT_TRUE(std::filesystem::exists(dir / "c_000.bmp") || Files().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "c_001.bmp"));
  EXPECT_EQ(FileM().commandQueue().size(), queued) << "no folder opened";
}

TEST_F(SaveImageTest, AFinishedExportOpensTheFolder) {
  Show("o.bmp");
  form.image.OpenAfterSaveCBox = true;
  form.OKBtnClick();
  EXPECT_TRUE(form.saved);
  const auto& queue = FileM().commandQueue();
  // Opening the folder is a queued command holding its path, so nothing is launched during the
  // test.
  EXPECT_NE(std::find(queue.begin(), queue.end(), dir.path()), queue.end());
}

TEST_F(SaveImageTest, ThePlayerOffersNoPng) {
  ModeFlags().player = true;
  Show("p.png");
  EXPECT_FALSE(form.enabled.PNGRBtn);
  EXPECT_EQ(form.image.type, ImageType::Gif);
  // Forces the type past the disabled button: OK has to refuse it by itself and leave the folder
  // empty.
  form.image.type = ImageType::Png;
  form.OKBtnClick();
  EXPECT_FALSE(form.saved);
  EXPECT_TRUE(Files().empty());
}

TEST_F(SaveImageTest, ShownPageBecomesARecordingFileWithItsInk) {
  {
    // The inner braces end the stream object before the export reads the container.
    TVFile ink(d.board->container.get(), "DrawData.1");
    ink.WriteString("ink of page 1");
  }
  d.board->SetPagePos(1);
  Show("r.krr", true);
  form.movie.range = PageRange::Shown;
  form.OKBtn2Click();
  EXPECT_TRUE(form.saved);
  // The export works on a document with one page, yet the form must point at the board again
  // afterwards and the board must still have both pages.
  EXPECT_EQ(form.part, d.board.get());
  EXPECT_EQ(d.board->PageCount(), 2);
  std::unique_ptr<TObj> written = TObj::OpenDocument(dir / "r.krr");
  ASSERT_TRUE(written);
  EXPECT_EQ(written->PageCount(), 1);
  // The ink stream is named by page number. Page 1 is the only page of the written file and
  // becomes page 0, so its stream has to be renamed with it.
  ASSERT_TRUE(written->container->HasStream("DrawData.0"));
  TVFile ink(written->container.get(), "DrawData.0");
  EXPECT_EQ(ink.ReadString(), "ink of page 1");
  // Point (0, 0) is the centre, between the two bands, so the colour there is opaque.
  EXPECT_EQ(Docboard::PixelOf(*written, 0, 0), kPage1);
}

// The still GIF: one frame with the rate's delay, no looping block, read back by giflib.
TEST_F(SaveImageTest, StillGifHasOneFrame) {
  Show("s.gif");
  form.OKBtnClick();
  EXPECT_TRUE(form.saved);
  const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "s.gif");
  ASSERT_TRUE(gif.ok);
  EXPECT_EQ(gif.width, Docboard::kWidth);
  // -1 stands for a file without a looping block.
  EXPECT_EQ(gif.loopRepeats, -1);
  ASSERT_EQ(gif.frames.size(), 1u);
  // GIF delays count hundredths of a second: 10 is one frame at the default rate of 10 per second.
  EXPECT_EQ(gif.frames[0].delay, 10);
  EXPECT_EQ(gif.frames[0].disposal, 1);
  EXPECT_EQ(gif.frames[0].transparentIndex, -1);
  // A single-colour page: the 2-entry table holds it.
  EXPECT_EQ(gif.colourResolutionBits, 1);
  // The palette holds three bytes a colour, so index times three finds the entry of the first
  // pixel.
  const uint8_t* entry = gif.palette.data() + 3 * gif.frames[0].indices[0];
  EXPECT_EQ(entry[0] << 16 | entry[1] << 8 | entry[2], kPage0 & 0xFFFFFF);
}

// Two pages of 1 s each played by the offline run at 10 frames per second: two frames of 1 s.
TEST_F(SaveImageTest, AnimatedGifFramesAndDelaysThroughGiflibAndPil) {
  TSimMainF engine;
  // The run is reached through this installed pointer to a local object, which is taken out again
  // with nullptr at the end of the test.
  InstallSimMain(&engine);
  d.board->anim.pageTime = 1000;
  const struct {
    const char* loop;
    int32_t repeats;
    bool transparent;
  } cases[] = {{"0 (連続)", 0, false}, {"1", -1, true}, {"3", 2, false}};
  // The list counts plays but the file counts repeats after the first: 3 plays store 2, a single
  // play needs no looping block and reads as -1, and 0 means endless.
  std::string pil;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loop);
    Show("a.gif", true);
    form.movie.LoopCountCBox = c.loop;
    form.movie.GIFTrColorCBox2 = c.transparent;
    form.OKBtn2Click();
    ASSERT_TRUE(form.saved);
    const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "a.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.loopRepeats, c.repeats);
    std::vector<int32_t> delays;
    for (const auto& f : gif.frames) {
      delays.push_back(f.delay);
      // A transparent frame must be cleared before the next (disposal 2), or the old page would
      // show through its holes. An opaque one can be left in place (1).
      EXPECT_EQ(f.disposal, c.transparent ? 2 : 1);
      EXPECT_EQ(f.transparentIndex, c.transparent ? 0 : -1);
    }
    // At 10 frames per second a page of 1 s covers ten steps of 10 hundredths, which end up as one
    // frame of 100.
    EXPECT_EQ(delays, (std::vector<int32_t>{100, 100}));
    if (c.transparent) {
      // Page 1's box ends above its transparent band; its half-transparent band is dithered: row 1 loses
      // its odd pixels to index 0 (a colour no pixel has), row 0 keeps them.
      const auto& second = gif.frames[1];
      EXPECT_EQ(second.top, 0);
      // 96 rows less the 20 fully transparent ones at the bottom.
      EXPECT_EQ(second.height, Docboard::kHeight - 20);
      ASSERT_EQ(second.width, Docboard::kWidth);
      // Index 129 is row 1, column 1.
      EXPECT_EQ(second.indices[Docboard::kWidth + 1], 0);
      EXPECT_NE(second.indices[1], 0);
      const uint8_t* entry0 = gif.palette.data();
      EXPECT_NE(entry0[0] << 16 | entry0[1] << 8 | entry0[2], kPage1 & 0xFFFFFF);
    }
    pil = quillory::testing::DescribeGifWithPil(dir / "a.gif");
    // An empty description means PIL is not installed. Otherwise it gives the frame count and then
    // the durations in milliseconds, 1000 for a stored 100.
    if (!pil.empty()) {
      EXPECT_EQ(pil, "2 1000 1000");
    }
  }
  InstallSimMain(nullptr);
  if (pil.empty()) GTEST_SKIP() << "giflib read the files; PIL is not installed";
  ASSERT_FALSE(engine.OfflineRunActive());
}

// A given range exports a clone holding those pages; the board keeps its pages, durations and shown
// parts.
TEST_F(SaveImageTest, GivenRangeGifLeavesTheBoardAsItWas) {
  TObj* sound = TObj::CreateChild(*d.board, "s", kindSound, -1);
  d.board->SetPageDuration(0, 700);
  // -1 means the page has no duration of its own and uses the board's page time.
  d.board->SetPageDuration(1, -1);
  d.board->anim.pageTime = 1500;
  Show("g.gif", true);
  form.movie.range = PageRange::Given;
  form.movie.StartPageNoEdit = "1";
  // Beyond the last page on purpose: the range is held to the pages there are, so 1 to 9 is page 1
  // alone.
  form.movie.EndPageNoEdit = "9";
  form.OKBtn2Click();
  EXPECT_TRUE(form.saved);
  EXPECT_EQ(d.board->PageCount(), 2);
  EXPECT_EQ(d.board->GetPageDuration(0), 700);
  EXPECT_EQ(d.board->GetPageDuration(1), -1);
  // Hiding sound parts is on by default, so a hidden flag here would mean the export had worked on
  // the board itself and not on its clone.
  EXPECT_FALSE(sound->hidden);
  const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "g.gif");
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.frames.size(), 1u);
  // Page 1 alone, its duration of -1 counted as the page time.
  EXPECT_EQ(gif.frames[0].delay, 150);
  // The first pixel of row 40, in the opaque rows between the bands.
  const uint8_t* entry = gif.palette.data() + 3 * gif.frames[0].indices[Docboard::kWidth * 40];
  EXPECT_EQ(entry[0] << 16 | entry[1] << 8 | entry[2], kPage1 & 0xFFFFFF);
}

TEST_F(SaveImageTest, CancelledAnimationLeavesAValidFile) {
  TSimMainF engine;
  InstallSimMain(&engine);
  d.services.run.runningRoot = nullptr;
  d.ui.onPump = [this] {
    // Same order as for pictures: time first, then the click. Here it interrupts the running
    // animation.
    clock.Advance(1500);
    d.ui.ClickCancel();
  };
  Show("c.gif", true);
  form.OKBtn2Click();
  EXPECT_FALSE(form.saved);
  const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "c.gif");
  ASSERT_TRUE(gif.ok);
  // How many frames got in before the click is left open; the file must still decode as a finished
  // GIF with at least one.
  EXPECT_GE(gif.frames.size(), 1u);
  InstallSimMain(nullptr);
}

// The form's controls follow the model: a type button enables its boxes and retitles the form; a size
// entry fills both panels' edits; Cancel writes nothing.
TEST_F(SaveImageTest, TheFormShowsTheModelAndPassesClicksOn) {
  form.fileName = dir / "f.bmp";
  std::string title;
  // Both start opposite to what is expected, so a handler that does not run cannot pass.
  bool pngBoxEnabled = false, maskEnabled = true;
  QString width;
  d.ui.onShowModal = [&](platform::WindowId id) {
    auto* widget = reinterpret_cast<QWidget*>(id);
    widget->findChild<QRadioButton*>("PNGRBtn")->click();
    title = widget->windowTitle().toStdString();
    pngBoxEnabled = widget->findChild<QCheckBox*>("PNGTrColorCBox")->isEnabled();
    maskEnabled = widget->findChild<QCheckBox*>("ImageAndMaskCBox")->isEnabled();
    auto* sizes = widget->findChild<QComboBox*>("SizeSelectCBox");
    sizes->setCurrentIndex(1);
    // Entry 1 doubles the 128 of the board. The click is on the picture panel's list, but the
    // width is read from the movie panel's edit to show that both are filled.
    Q_EMIT sizes->activated(1);
    width = widget->findChild<QLineEdit*>("SaveSizeWEdit2")->text();
    widget->findChild<QPushButton*>("CancelBtn")->click();
    return 2;
  };
  ShowSaveImageForm(form);
  EXPECT_EQ(title, "保存 f.png");
  EXPECT_TRUE(pngBoxEnabled);
  EXPECT_FALSE(maskEnabled);
  EXPECT_EQ(width.toStdString(), std::to_string(2 * Docboard::kWidth));
  // Cancel keeps the file from being written but does not roll the model back to the type it
  // opened with.
  EXPECT_EQ(form.image.type, ImageType::Png);
  EXPECT_FALSE(form.saved);
  EXPECT_TRUE(Files().empty());
}

// Each panel the dialog can show, with the type and video caption its file name gives it, can be read.
TEST_F(SaveImageTest, EveryPanelCanBeReadAsItShows) {
  const struct {
    const char* name;
    bool movieMode;
    bool wmv;
  } cases[] = {
      {"picture.bmp", false, true}, {"picture.jpeg", false, true}, {"picture.gif", false, true},
      {"movie.wmv", true, true},    {"movie.avi", true, false},    {"movie.gif", true, true},
      {"movie.krr", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form.movieMode = c.movieMode;
    // Decides the wording of the video button, so the .avi and .wmv cases measure different
    // captions on the same panel.
    form.videoAsWmv = c.wmv;
    form.fileName = dir / c.name;
    std::vector<std::string> faults{"not shown"};
    d.ui.onShowModal = [&](platform::WindowId id) {
      faults = quillory::testing::ShownFormFaults(id);
      return 2;
    };
    ShowSaveImageForm(form);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

// The list receives only the parts this call has hidden. The MIDI part was hidden before, so it is
// left out, and showing the listed parts again would not reveal it. The picture is of another kind
// and is not touched.
TEST_F(SaveImageTest, HidingListsOnlyShownRecordingSoundAndMidiParts) {
  TObj* sound = TObj::CreateChild(*d.board, "s", kindSound, -1);
  TObj* midi = TObj::CreateChild(*d.board, "m", kindMidi, -1);
  midi->hidden = true;
  TObj* picture = d.AddPicture(d.board.get(), "p", 4, 4, kPage0);
  std::vector<TObj*> list;
  HideRecSoundMidiParts(*d.board, list);
  EXPECT_EQ(list, std::vector<TObj*>{sound});
  EXPECT_TRUE(sound->hidden);
  EXPECT_FALSE(picture->hidden);
}

}  // namespace
}  // namespace quillory::saveimage_test
