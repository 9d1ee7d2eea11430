// Saving and save-as on a small shown board: which writer runs, what the dialog offers, and what a save
// remembers (the document path, the last saved board) when it succeeds, is cancelled or fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Picfile.h"
#include "core/tests/Containertest.h"
#include "core/tests/Storedfile.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Exportform.h"
#include "docfiles/tests/Gifdecode.h"
#include "net/Netf.h"
#include "net/Serverrecord.h"
#include "net/Services.h"
#include "parts/Textobj.h"
#include "platform/Sysfile.h"
#include "platform/Uihost.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"

namespace quillory::save_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::TempDir;

// The board window as saving uses it: the data folder, the documents folder and what it was asked.
class SaveShell : public quillory::testing::DocboardShell {
 public:
  using DocboardShell::DocboardShell;
  std::string DataFolder() override { return dataFolder; }
  std::string GetDocumentsFolder() override { return documentsFolder; }
  void UpdateCaption() override { ++captions; }
  void CaptureTransparentBackground(TObj&) override { ++captures; }
  bool IsEditLink() override { return editLink; }
  bool SendEditLinkResult() override {
    ++editLinkSaves;
    return editLinkWrites;
  }
  std::string dataFolder, documentsFolder;
  int captions = 0, captures = 0, editLinkSaves = 0;
  bool editLink = false, editLinkWrites = true;
};

class SaveWhiteboard : public quillory::testing::DocboardWhiteboard {
 public:
  using DocboardWhiteboard::DocboardWhiteboard;
  void WriteSettings(TPFile*) override { ++settingsWrites; }
  void ClearInkChanged() override { ++inkMarksCleared; }
  int settingsWrites = 0, inkMarksCleared = 0;
};

constexpr char kUntouched[] = "/untouched/last.jpeg";

class SaveTest : public ::testing::Test {
 protected:
  SaveTest() {
    shell.root = d.board.get();
    whiteboard.root = d.board.get();
    shell.dataFolder = dir.path() + "/data";
    shell.documentsFolder = dir.path() + "/home/Documents";
    std::filesystem::create_directories(shell.dataFolder);
    savedPath_ = CurrentDocumentPath();
    savedLast_ = ReadLastSaveFileName();
    savedFlags_ = ModeFlags();
    WriteLastSaveFileName(kUntouched);
    CurrentDocumentPath().clear();
    // 2026-03-04 05:06:07 local time.
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 2, t.tm_mday = 4, t.tm_hour = 5, t.tm_min = 6, t.tm_sec = 7, t.tm_isdst = -1;
    clock.wallSeconds = std::mktime(&t);
  }
  ~SaveTest() override {
    CurrentDocumentPath() = savedPath_;
    WriteLastSaveFileName(savedLast_);
    ModeFlags() = savedFlags_;
  }
  void Answer(std::vector<std::string> typed, int32_t filterIndex = 0) {
    d.ui.fileDialogAnswers.push_back({true, std::move(typed), filterIndex});
  }
  void Cancel() { d.ui.fileDialogAnswers.push_back({false, {}, 0}); }
  // The board as a file of its own, opened again: its root's kind (0 when it does not open).
  static uint8_t OpenedKind(const std::string& path) { return TObj::OpenDocument(path)->kind; }
  // A stand-in runtime program in the program folder, which self-running saves copy: its bytes.
  std::string ProvideRuntime() {
    const std::string runtime = "stand-in runtime program";
    shell.programFolder = dir / "programs";
    std::filesystem::create_directories(shell.programFolder);
    quillory::testing::WriteAll(shell.programFolder + "/QuilloryPro", {runtime.begin(), runtime.end()});
    return runtime;
  }
  bool Shown(const std::string& text) const {
    for (const auto& box : d.ui.boxes)
      if (box.text == text) return true;
    return false;
  }

  Docboard d;
  TempDir dir;
  SaveShell shell{d.services.log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  SaveWhiteboard whiteboard{d.services.log};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot{&whiteboard};
  quillory::testing::ManualClock clock;

 private:
  std::string savedPath_, savedLast_;
  BoardModeFlags savedFlags_;
};

TEST_F(SaveTest, ANewBoardAsksWithTheDatedProposalAndRemembersTheName) {
  Answer({"lesson"});
  const std::string written = Save();
  ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
  const platform::FileDialogRequest& dialog = d.ui.fileDialogs[0];
  EXPECT_EQ(dialog.title, "保存");
  EXPECT_EQ(dialog.filter, "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg");
  EXPECT_EQ(dialog.fileName, "Board 0304_050607.jpeg");
  EXPECT_EQ(dialog.initialFolder, shell.dataFolder);
  EXPECT_EQ(dialog.filterIndex, 1);
  EXPECT_TRUE(dialog.save);
  const std::string expected = shell.dataFolder + "/lesson.jpeg";
  EXPECT_EQ(written, expected);
  EXPECT_EQ(CurrentDocumentPath(), expected);
  EXPECT_EQ(ReadLastSaveFileName(), expected);
  EXPECT_EQ(TObj::OpenDocument(expected)->name, "Board");
  EXPECT_EQ(whiteboard.inkMarksCleared, 1);
}

// The name typed into the save dialog decides what is written, as the opener reads that name, whatever
// the dialog's filter offers: the board opens again from the file. Only a JPEG parts file is remembered
// as the last saved board.
TEST_F(SaveTest, TheNameTypedIntoTheDialogDecidesTheCarrier) {
  const std::string runtime = ProvideRuntime();
  struct Case {
    const char* typed;
    const char* written;
    Carrier carrier;
  };
  const Case cases[] = {
      {"lesson.bhn", "lesson.bhn", Carrier::Plain},   {"record.krr", "record.krr", Carrier::Plain},
      {"photo.JPG", "photo.JPG", Carrier::JpegParts}, {"untyped", "untyped.jpeg", Carrier::JpegParts},
      {"show.exe", "show.exe", Carrier::Program},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    CurrentDocumentPath().clear();
    WriteLastSaveFileName(kUntouched);
    Answer({c.typed});
    const std::string path = shell.dataFolder + "/" + c.written;
    EXPECT_EQ(Save(), path);
    EXPECT_EQ(CurrentDocumentPath(), path);
    const std::vector<uint8_t> bytes = quillory::testing::ReadAll(path);
    const std::string front(bytes.begin(),
                            bytes.begin() + static_cast<ptrdiff_t>(std::min<size_t>(bytes.size(), 4096)));
    switch (c.carrier) {
      case Carrier::Plain:
        EXPECT_EQ(front.substr(2254, 16), "Lumetrixa 021000");
        break;
      case Carrier::JpegParts: {
        const auto stored = quillory::testing::ReadStoredDirectory(bytes);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->jpegParts);
        break;
      }
      case Carrier::Program:
        EXPECT_EQ(front.substr(0, runtime.size()), runtime);
        break;
    }
    std::unique_ptr<TObj> opened = TObj::OpenDocument(path);
    EXPECT_EQ(opened->name, "Board");
    EXPECT_EQ(ReadLastSaveFileName(), c.carrier == Carrier::JpegParts ? path : kUntouched);
  }
  EXPECT_EQ(d.ui.fileDialogs.size(), std::size(cases));
  EXPECT_TRUE(d.ui.boxes.empty());
}

TEST_F(SaveTest, ACancelledDialogWritesAndRemembersNothing) {
  Cancel();
  EXPECT_EQ(Save(), "");
  EXPECT_EQ(CurrentDocumentPath(), "");
  EXPECT_EQ(ReadLastSaveFileName(), kUntouched);
  EXPECT_EQ(whiteboard.settingsWrites, 0);
  EXPECT_TRUE(std::filesystem::is_empty(shell.dataFolder));
}

// Boards that have a name they can be saved under are written there without a dialog.
TEST_F(SaveTest, ByExtensionOfTheBoardsOwnFile) {
  struct Case {
    const char* name;
    bool remembered;
  };
  for (const Case& c : {Case{"rec.krr", false}, Case{"pic.jpg", true}, Case{"parts.JPEG", true}}) {
    SCOPED_TRACE(c.name);
    WriteLastSaveFileName(kUntouched);
    const std::string path = dir / c.name;
    CurrentDocumentPath() = path;
    EXPECT_EQ(Save(), path);
    EXPECT_TRUE(d.ui.fileDialogs.empty());
    EXPECT_NE(OpenedKind(path), 0);
    EXPECT_EQ(ReadLastSaveFileName(), c.remembered ? path : kUntouched);
  }
}

using quillory::testing::AnswerExportForm;

TEST_F(SaveTest, APictureBoardSavesThroughTheExportDialog) {
  CurrentDocumentPath() = dir / "photo.png";
  AnswerExportForm(d.ui, "OKBtn");
  EXPECT_EQ(Save(), dir / "photo.png");
  Bitmap32 written;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadFileBytes(dir / "photo.png", bytes));
  ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), written));
  EXPECT_EQ(written.width, Docboard::kWidth);
  AnswerExportForm(d.ui, "CancelBtn");
  EXPECT_EQ(Save(), "");
}

TEST_F(SaveTest, AFailedWriteKeepsTheUnsavedMarksAndReturnsEmpty) {
  CurrentDocumentPath() = dir / "no-such-folder/board.jpeg";
  EXPECT_EQ(Save(), "");
  EXPECT_EQ(ReadLastSaveFileName(), kUntouched);
  EXPECT_EQ(whiteboard.inkMarksCleared, 0);
}

// A picture of 8 x 8 blocks in colours from `seed`, which JPEG cannot shrink to nothing.
void PaintBlocks(TObj& part, uint32_t seed) {
  TImg picture(part.width, part.height);
  for (int32_t y = 0; y < part.height; ++y)
    for (int32_t x = 0; x < part.width; ++x) {
      const uint32_t block = static_cast<uint32_t>((y / 8) * 1000 + x / 8) * 2654435761u + seed * 40503u;
      picture.Row(y)[x] = 0xFF000000u | (block >> 8);
    }
  Docboard::PictureOf(part).SetPageImage(0, &picture, nullptr);
}

// What a saved file stores, by name: no stream moved aside for the save (":" in front) and no stream
// without bytes.
void ExpectOnlyOwnStreams(const std::string& path) {
  const std::optional<quillory::testing::StoredDirectory> stored =
      quillory::testing::ReadStoredDirectory(quillory::testing::ReadAll(path));
  ASSERT_TRUE(stored.has_value());
  std::string strays;
  for (const quillory::testing::StoredStream& s : stored->streams)
    if (s.name[0] == ':' || s.size == 0) strays += " " + s.name + "(" + std::to_string(s.size) + ")";
  EXPECT_EQ(strays, "");
  EXPECT_TRUE(stored->Has("/"));
}

// A 40-page board whose picture was edited since it was opened: Ctrl+S writes it in place into its own
// JPEG parts file. The file holds the board's streams only, and saving the unchanged board again keeps
// its size, save after save.
TEST_F(SaveTest, SavingInPlaceStoresNeitherMovedAsideNorEmptyStreams) {
  d.board->width = 640;
  d.board->height = 480;
  for (int32_t page = 2; page < 40; ++page) d.board->InsertPage(page, "", -1);
  PaintBlocks(*d.board, 1);
  const std::string path = dir / "board.jpeg";
  CurrentDocumentPath() = path;
  ASSERT_EQ(Save(), path);
  ExpectOnlyOwnStreams(path);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(path);
  ASSERT_EQ(opened->PageCount(), 40);
  shell.root = whiteboard.root = opened.get();
  PaintBlocks(*opened, 2);
  std::vector<uintmax_t> sizes;
  for (int save = 0; save < 4; ++save) {
    ASSERT_EQ(Save(), path);
    ExpectOnlyOwnStreams(path);
    sizes.push_back(std::filesystem::file_size(path));
  }
  EXPECT_LT(sizes[0], 640u * 480u * 4u) << "the edited picture is stored compressed only";
  EXPECT_EQ(sizes[2], sizes[1]);
  EXPECT_EQ(sizes[3], sizes[1]);
  shell.root = whiteboard.root = d.board.get();
}

// A board opened from its JPEG parts file and saved unchanged, twice: both saves leave the file the same
// size.
TEST_F(SaveTest, SavingAnUnchangedBoardInPlaceTwiceKeepsItsSize) {
  d.board->width = 320;
  d.board->height = 240;
  for (int32_t page = 2; page < 10; ++page) d.board->InsertPage(page, "", -1);
  PaintBlocks(*d.board, 3);
  const std::string path = dir / "board.jpeg";
  CurrentDocumentPath() = path;
  ASSERT_EQ(Save(), path);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(path);
  shell.root = whiteboard.root = opened.get();
  ASSERT_EQ(Save(), path);
  const auto size = std::filesystem::file_size(path);
  ASSERT_EQ(Save(), path);
  EXPECT_EQ(std::filesystem::file_size(path), size);
  ExpectOnlyOwnStreams(path);
  shell.root = whiteboard.root = d.board.get();
}

// --- The board picture in front of a JPEG parts file ---

// The columns and rows of a picture that hold dark pixels: x0, y0, x1, y1 (inclusive); x1 < x0 for none.
std::array<int, 4> DarkBounds(const quillory::testing::DecodedPicture& picture) {
  std::array<int, 4> b{picture.width, picture.height, -1, -1};
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const uint32_t p = picture.Pixel(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) >= 240) continue;
      b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
    }
  return b;
}

// The white board, `width` x `height`, with one text part of 300 x 80 at x = `x` on its page, saved as
// a JPEG parts file: the file's bytes.
std::vector<uint8_t> SavedBoardWithText(Docboard& d, const std::string& path, int32_t width, int32_t height,
                                        double x) {
  d.board->width = width;
  d.board->height = height;
  d.board->container->header.backgroundColor = 0xFFFFFF;
  TObj* label = d.board->FindChild("Label");
  if (!label) label = TObj::CreateChild(*d.board, "Label", kindText, -1);
  label->SetSize(300, 80, nullptr);
  label->SetX(x);
  label->SetY(0);
  label->text = "■■■■";
  auto& text = dynamic_cast<TTextObjData&>(*label->kindData);
  text.Rtf.clear();
  text.NeedRender = 1;
  CurrentDocumentPath() = path;
  EXPECT_EQ(Save(), path);
  return quillory::testing::ReadAll(path);
}

// The picture in front of a saved JPEG parts file is the page as the board shows it, its text parts
// included: a board twice as wide as the picture shows its text at half size, all of it, where the
// board has it. The header icon carries the palette the format fixes, the 5-level colour cube first.
TEST_F(SaveTest, TheFrontPictureShowsTheTextPartsAndTheIconHasTheFixedPalette) {
  RegisterTextKind();
  using quillory::testing::DecodeJpegBytes;
  using quillory::testing::ReadStoredDirectory;
  // Drawn at full size: the text part's centre at 256 - 50 of the 512-wide picture.
  const std::vector<uint8_t> whole = SavedBoardWithText(d, dir / "whole.jpeg", 512, 384, -50);
  const auto wholeDir = ReadStoredDirectory(whole);
  ASSERT_TRUE(wholeDir && wholeDir->jpegParts);
  const auto full = DecodeJpegBytes(whole, static_cast<size_t>(wholeDir->pictureEnd));
  ASSERT_TRUE(full && full->width == 512);
  const std::array<int, 4> at1 = DarkBounds(*full);
  ASSERT_LT(at1[0], at1[2]) << "the text is drawn at full size";
  // Drawn at half size: the centre again at 256 + (-100) / 2.
  const std::vector<uint8_t> wide = SavedBoardWithText(d, dir / "wide.jpeg", 1024, 768, -100);
  const auto wideDir = ReadStoredDirectory(wide);
  ASSERT_TRUE(wideDir && wideDir->jpegParts);
  const auto half = DecodeJpegBytes(wide, static_cast<size_t>(wideDir->pictureEnd));
  ASSERT_TRUE(half && half->width == 512 && half->height == 384);
  const std::array<int, 4> at2 = DarkBounds(*half);
  const int cx = 206, cy = 192;
  for (int i = 0; i < 4; ++i) {
    const int centre = i % 2 ? cy : cx;
    EXPECT_NEAR(at2[i], centre + (at1[i] - centre) / 2.0, 2.0) << "edge " << i;
  }
  // The text's own colour, black, where it is drawn.
  int darkest = 3 * 255;
  for (int y = at2[1]; y <= at2[3]; ++y)
    for (int x = at2[0]; x <= at2[2]; ++x) {
      const uint32_t p = half->Pixel(x, y);
      darkest = std::min(darkest, static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
    }
  EXPECT_LT(darkest, 3 * 0x30);

  // The icon: palette entry r x 25 + g x 5 + b of the levels 0, 64, 128, 192, 255, as blue, green, red, 0.
  constexpr size_t kPaletteAt = 0x10000 + 62;
  const uint8_t levels[5] = {0, 64, 128, 192, 255};
  std::string wrong;
  for (int i = 0; i < 125; ++i) {
    const uint8_t* e = wide.data() + kPaletteAt + 4 * i;
    if (e[0] != levels[i % 5] || e[1] != levels[i / 5 % 5] || e[2] != levels[i / 25] || e[3] != 0)
      wrong += " " + std::to_string(i);
  }
  EXPECT_EQ(wrong, "") << "palette entries not of the cube";
}

TEST_F(SaveTest, AnEditLinkWritesBackThroughTheLinkAndSaysWhetherItWrote) {
  shell.editLink = true;
  for (const bool writes : {true, false}) {
    SCOPED_TRACE(writes);
    shell.editLinkWrites = writes;
    CurrentDocumentPath() = dir / "part.bhn";
    EXPECT_EQ(Save(), writes ? dir / "part.bhn" : std::string());
    EXPECT_TRUE(d.ui.fileDialogs.empty());
    EXPECT_EQ(ReadLastSaveFileName(), kUntouched);
    EXPECT_EQ(whiteboard.settingsWrites, 0);
    EXPECT_EQ(shell.captures, 0) << "no page background is captured for the owner";
  }
  EXPECT_EQ(shell.editLinkSaves, 2);
}

TEST_F(SaveTest, NothingIsSavedInAnEditableSelfRunningFileOrThePlayer) {
  for (const bool player : {false, true}) {
    ModeFlags().SelfRunningEditable = !player;
    ModeFlags().player = player;
    Answer({"x"});
    EXPECT_EQ(Save(), "");
    EXPECT_TRUE(d.ui.fileDialogs.empty());
    d.ui.fileDialogAnswers.clear();
  }
}

// --- Save-as ---

TEST_F(SaveTest, SaveAsFiltersAndTitlesByTypeCode) {
  const std::string desktopTitle = ShortenPathForTitle(GetDesktopFolder());
  struct Case {
    int32_t code;
    bool part;
    const char* current;
    std::string filter;
    std::string title;
  };
  const std::vector<Case> cases{
      {1, false, "",
       "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|記録ﾌｧｲﾙ (*.krr)|*.krr|古いバージョン用(12.10)用JPEG部品ﾌｧｲﾙ "
       "(*.jpeg)|*.jpeg|",
       "別名保存 - " + desktopTitle},
      {1, false, "a.krr",
       "記録ﾌｧｲﾙ (*.krr)|*.krr|JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|古いバージョン用(12.10)JPEG部品ﾌｧｲﾙ "
       "(*.jpeg)|*.jpeg|",
       "別名保存 - " + desktopTitle},
      {1, true, "", "JPEG部品ﾌｧｲﾙ (*.jpeg)|*.jpeg|", "部品保存"},
      {2, false, "",
       "画像ﾌｧｲﾙ (*.gif,*.bmp,*.jpg,*.ico,*.png)|*.gif;*.bmp;*.jpg;*.ico;*.png|GIF画像ﾌｧｲﾙ "
       "(*.gif)|*.gif|BMP画像ﾌｧｲﾙ "
       "(*.bmp)|*.bmp|JPEG画像ﾌｧｲﾙ (*.jpg)|*.jpg|256色ｱｲｺﾝﾌｧｲﾙ (*.ico)|*.ico|PNG画像ﾌｧｲﾙ (*.png)|*.png",
       "画像保存 - " + desktopTitle},
      {3, false, "", "実行ﾌｧｲﾙ (*.exe)|*.exe", "単体実行ﾌｧｲﾙ保存 - " + desktopTitle},
      {7, false, "",
       "動画・ｱﾆﾒGIF・記録ﾌｧｲﾙ (*.wmv,*.gif,*.krr)|*.wmv;*.gif;*.krr|動画ﾌｧｲﾙ (*.wmv)|*.wmv|ｱﾆﾒGIFﾌｧｲﾙ "
       "(*.gif)|*.gif|記録ﾌｧｲﾙ (*.krr)|*.krr",
       "動画・ｱﾆﾒGIF・記録ﾌｧｲﾙ保存 - " + desktopTitle},
  };
  TObj* part = d.AddPicture(d.board.get(), "Star", 8, 8, quillory::testing::kMidGrey);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.current);
    d.ui.fileDialogs.clear();
    CurrentDocumentPath() = c.current[0] ? dir / c.current : "";
    Cancel();
    EXPECT_EQ(SaveFileAs(c.code, c.part ? *part : *d.board), "");
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    EXPECT_EQ(d.ui.fileDialogs[0].filter, c.filter);
    EXPECT_EQ(d.ui.fileDialogs[0].title, c.title);
    EXPECT_EQ(d.ui.fileDialogs[0].filterIndex, 1);
    EXPECT_EQ(d.ui.fileDialogs[0].initialFolder, GetDesktopFolder());
  }
}

TEST_F(SaveTest, SaveAsProposesTheBoardsNameOrTheDatedOne) {
  struct Case {
    std::string current;
    const char* proposal;
  };
  for (const Case& c : {Case{"", "Board 0304_050607"}, Case{dir / "own.jpeg", "own"},
                        Case{dir / "rec.krr", "rec"}, Case{dir / "pic.jpg", "Board 0304_050607"}}) {
    SCOPED_TRACE(c.current);
    d.ui.fileDialogs.clear();
    CurrentDocumentPath() = c.current;
    Cancel();
    SaveFileAs(kSaveStandard, *d.board);
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    EXPECT_EQ(d.ui.fileDialogs[0].fileName, c.proposal);
  }
}

TEST_F(SaveTest, SaveAsOfTheBoardByFilterEntry) {
  struct Case {
    int32_t filterIndex;
    const char* typed;
    const char* written;
    bool remembered;
  };
  for (const Case& c : {Case{1, "a", "a.jpeg", true}, Case{2, "b", "b.krr", false},
                        Case{3, "c", "c.jpeg", false}, Case{1, "d.txt", "d.jpeg", true}}) {
    SCOPED_TRACE(c.typed);
    WriteLastSaveFileName(kUntouched);
    Answer({dir / c.typed}, c.filterIndex);
    SaveFileAs(kSaveStandard, *d.board);
    const std::string written = dir / c.written;
    EXPECT_NE(OpenedKind(written), 0);
    EXPECT_EQ(CurrentDocumentPath(), written);
    EXPECT_EQ(ReadLastSaveFileName(), c.remembered ? written : kUntouched);
  }
}

// A name typed into save-as with an extension of a format that dialog writes is written under that very
// name, in that format; any other gets the dialog's own extension. The dialog is told the name written,
// so that it asks before replacing that file (not the typed one): a typed "lesson.bhn" beside an
// existing "lesson.jpeg" asks about "lesson.jpeg". Nothing else is written.
TEST_F(SaveTest, SaveAsWritesTheNameItTellsTheDialog) {
  ProvideRuntime();
  struct Case {
    int32_t code;
    int32_t filterIndex;
    const char* typed;
    const char* written;
  };
  const Case cases[] = {
      {kSaveStandard, 1, "lesson.bhn", "lesson.jpeg"}, {kSaveStandard, 1, "photo.jpg", "photo.jpg"},
      {kSaveStandard, 1, "Upper.JPEG", "Upper.JPEG"},  {kSaveStandard, 3, "older.JPG", "older.JPG"},
      {kSaveStandard, 1, "rec.KRR", "rec.KRR"},        {kSaveStandard, 2, "show.exe", "show.jpeg"},
      {kSaveSelfRunning, 1, "show.bhn", "show.exe"},   {kSaveSelfRunning, 1, "run.exe", "run.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::filesystem::path folder = dir / ("case" + std::to_string(&c - cases));
    std::filesystem::create_directories(folder);
    d.ui.fileDialogs.clear();
    Answer({folder / c.typed}, c.filterIndex);
    SaveFileAs(c.code, *d.board);
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    ASSERT_TRUE(d.ui.fileDialogs[0].writtenName);
    EXPECT_EQ(d.ui.fileDialogs[0].writtenName(folder / c.typed), folder / c.written);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.written});
    EXPECT_NE(OpenedKind(folder / c.written), 0);
  }
}

// The picture and movie exports tell the dialog the file they write for the name typed, the type that
// name chooses in their form with its extension, so that the dialog asks before replacing that file;
// with OK in the form, that file is the one written. A name of none of their types takes the type the
// board stores (none yet: a BMP picture, a video). A video is only named here (its writer is tested
// with the export).
TEST_F(SaveTest, ExportsWriteTheNameTheyTellTheDialog) {
  struct Case {
    int32_t code;
    const char* typed;
    const char* written;
    const char* ok;  // the form's OK, or nullptr to cancel it
  };
  const Case cases[] = {
      {kSaveImage, "photo.bhn", "photo.bmp", "OKBtn"},   {kSaveVideo, "talk.bhn", "talk.wmv", nullptr},
      {kSaveImage, "photo.jpeg", "photo.jpeg", "OKBtn"}, {kSaveImage, "photo.JPG", "photo.jpg", "OKBtn"},
      {kSaveImage, "photo.krr", "photo.gif", "OKBtn"},   {kSaveImage, "photo.png", "photo.png", "OKBtn"},
      {kSaveVideo, "talk.GIF", "talk.gif", "OKBtn2"},    {kSaveVideo, "talk.krr", "talk.krr", "OKBtn2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const std::filesystem::path folder = dir / ("case" + std::to_string(&c - cases));
    std::filesystem::create_directories(folder);
    d.ui.fileDialogs.clear();
    Answer({folder / c.typed});
    quillory::testing::AnswerExportForm(d.ui, c.ok ? c.ok : "CancelBtn2");
    SaveFileAs(c.code, *d.board);
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    ASSERT_TRUE(d.ui.fileDialogs[0].writtenName);
    EXPECT_EQ(d.ui.fileDialogs[0].writtenName(folder / c.typed), folder / c.written);
    if (!c.ok) continue;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{c.written});
  }
}

// The player's video save tells the dialog the movie or animated GIF it writes for the name typed.
TEST_F(SaveTest, ThePlayersVideoSaveTellsTheDialogTheNameItWrites) {
  ModeFlags().player = true;
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"talk.bhn", "talk.wmv"}, {"talk.wmv", "talk.wmv"}, {"talk.GIF", "talk.gif"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    d.ui.fileDialogs.clear();
    Cancel();
    SaveRecordingAsVideo();
    ASSERT_EQ(d.ui.fileDialogs.size(), 1u);
    ASSERT_TRUE(d.ui.fileDialogs[0].writtenName);
    EXPECT_EQ(d.ui.fileDialogs[0].writtenName(dir / c.typed), dir / c.written);
  }
}

// A save under a new name that fails leaves the board under the name it had, whether the file cannot be
// made or the disk is full: the caption and the next save go on with the old name, and the container
// with its own file. A new board whose first save failed is asked for a name again.
TEST_F(SaveTest, AFailedSaveUnderANewNameKeepsTheOldName) {
  struct Case {
    const char* name;
    std::string typed;
    int32_t filterIndex;
    bool diskFull;
  };
  for (const Case& c : {Case{"JPEG parts, no such folder", dir / "missing/new", 1, false},
                        Case{"JPEG parts, disk full", dir / "new", 1, true},
                        Case{"recording, disk full", dir / "new", 2, true}}) {
    SCOPED_TRACE(c.name);
    const std::string old = dir / "old.jpeg";
    CurrentDocumentPath() = old;
    const std::string fileName = d.board->container->fileName, savePath = d.board->container->savePath;
    Answer({c.typed}, c.filterIndex);
    if (c.diskFull) platform::SetFileChangeHook([] { return ENOSPC; });
    SaveFileAs(kSaveStandard, *d.board);
    platform::SetFileChangeHook({});
    EXPECT_EQ(CurrentDocumentPath(), old);
    EXPECT_EQ(d.board->container->fileName, fileName);
    EXPECT_EQ(d.board->container->savePath, savePath);
    EXPECT_EQ(ReadLastSaveFileName(), kUntouched);
    EXPECT_FALSE(std::filesystem::exists(dir / "new.jpeg") || std::filesystem::exists(dir / "new.krr"));
  }
  CurrentDocumentPath().clear();
  const size_t asked = d.ui.fileDialogs.size();
  Answer({"first"});
  platform::SetFileChangeHook([] { return ENOSPC; });
  EXPECT_EQ(Save(), "");
  platform::SetFileChangeHook({});
  EXPECT_EQ(CurrentDocumentPath(), "");
  Answer({"first"});
  EXPECT_EQ(Save(), shell.dataFolder + "/first.jpeg");
  EXPECT_EQ(d.ui.fileDialogs.size(), asked + 2);
}

TEST_F(SaveTest, SavingAPartOrAPageRangeKeepsTheDocumentPath) {
  CurrentDocumentPath() = dir / "board.jpeg";
  TObj* part = d.AddPicture(d.board.get(), "Star", 8, 8, quillory::testing::kMidGrey);
  Answer({dir / "star"});
  SaveFileAs(kSaveStandard, *part);
  std::unique_ptr<TObj> copy = TObj::OpenDocument(dir / "star.jpeg");
  EXPECT_EQ(copy->name, "Star");
  EXPECT_EQ(copy->width, 8);

  std::unique_ptr<TObj> prepared = TObj::Clone(*d.board, true, -1);
  Answer({dir / "range"});
  SaveFileAs(kSavePrepared, *prepared);
  EXPECT_NE(OpenedKind(dir / "range.jpeg"), 0);
  EXPECT_EQ(CurrentDocumentPath(), dir / "board.jpeg");
  EXPECT_EQ(ReadLastSaveFileName(), kUntouched);
}

// Picture save-as opens the image panel, video save-as the movie panel; both write a GIF for ".gif".
TEST_F(SaveTest, PictureAndVideoSaveAsOpenTheExportDialog) {
  const struct {
    int32_t code;
    const char* ok;
    const char* panel;
    int32_t delay;  // hundredths: one frame at the rate, or the whole animation of two 1 s pages
  } cases[] = {{kSaveImage, "OKBtn", "image", 10}, {kSaveVideo, "OKBtn2", "movie", 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    std::string panel;
    AnswerExportForm(d.ui, c.ok, &panel);
    Answer({dir / "out.gif"});
    EXPECT_EQ(SaveFileAs(c.code, *d.board), dir / "out.gif");
    EXPECT_EQ(panel, c.panel);
    const auto gif = quillory::testing::DecodeGifWithGiflib(dir / "out.gif");
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames.size(), 1u) << "a board without change gives one frame";
    EXPECT_EQ(gif.frames[0].delay, c.delay);
    std::filesystem::remove(dir / "out.gif");
  }
}

TEST_F(SaveTest, ASelfRunningCopyOfARunOnlyBoardOpensAndTheMarkStays) {
  constexpr uint32_t kRunOnly = 1u << 27;
  d.board->container->header.documentFlags |= kRunOnly;
  Answer({dir / "show"});
  SaveFileAs(kSaveSelfRunning, *d.board);
  const std::string program = dir / "show.exe";
  ASSERT_TRUE(std::filesystem::exists(program));
  EXPECT_NE(std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(program);
  ASSERT_NE(opened->kind, 0);
  EXPECT_EQ(opened->container->header.documentFlags & kRunOnly, 0u);
  EXPECT_NE(d.board->container->header.documentFlags & kRunOnly, 0u);
  EXPECT_EQ(ModeFlags().UpdateBusy, 0);
}

// A self-running program that could not be written leaves the folder closed: the save's own message
// names the file and the cause, and no second window comes up over it.
TEST_F(SaveTest, AFailedSelfRunningSaveOpensNoFolder) {
  const size_t queued = FileM().commandQueue().size();
  Answer({dir / "show"});
  platform::SetFileChangeHook([] { return ENOSPC; });
  SaveFileAs(kSaveSelfRunning, *d.board);
  platform::SetFileChangeHook({});
  EXPECT_FALSE(std::filesystem::exists(dir / "show.exe"));
  EXPECT_TRUE(Shown("Exeﾌｧｲﾙの保存エラーが発生しました。\r\r" + (dir / "show.exe") + "\rディスクの空き容量が足りません。"));
  EXPECT_EQ(FileM().commandQueue().size(), queued);
  Answer({dir / "show"});
  SaveFileAs(kSaveSelfRunning, *d.board);
  ASSERT_TRUE(std::filesystem::exists(dir / "show.exe"));
  EXPECT_EQ(FileM().commandQueue().size(), queued + 2) << "a written program opens its folder";
}

// A JPEG parts file that could not be written is named in the message, with the cause.
TEST_F(SaveTest, AFailedJpegPartsSaveNamesTheFileAndTheCause) {
  struct Case {
    int error;
    const char* cause;
  };
  for (const Case& c :
       {Case{ENOSPC, "ディスクの空き容量が足りません。"}, Case{EDQUOT, "ディスクの空き容量が足りません。"},
        Case{EROFS, "書き込み禁止のドライブです。"}, Case{EIO, "Input/output error"}}) {
    SCOPED_TRACE(c.cause);
    d.ui.boxes.clear();
    const std::string typed = dir / "lesson";
    Answer({typed});
    platform::SetFileChangeHook([&] { return c.error; });
    SaveFileAs(kSaveStandard, *d.board);
    platform::SetFileChangeHook({});
    EXPECT_TRUE(Shown("ファイルの保存エラーが発生しました。\r\r" + typed + ".jpeg\r" + c.cause));
    EXPECT_FALSE(std::filesystem::exists(typed + ".jpeg"));
  }
}

// access() answers for the real user: while one lives, the administrator's real user is another one,
// for whom the administrator's files are another user's.
class RealUserAs {
 public:
  explicit RealUserAs(uid_t user) : set_(::setreuid(user, static_cast<uid_t>(-1)) == 0) {}
  ~RealUserAs() {
    if (set_) (void)!::setreuid(0, static_cast<uid_t>(-1));
  }
  RealUserAs(const RealUserAs&) = delete;
  RealUserAs& operator=(const RealUserAs&) = delete;

 private:
  bool set_;
};

// Ctrl+S on a board whose own file this user cannot write (a read-only file; another user's) asks for a
// new name, and first says why.
TEST_F(SaveTest, ABoardWhoseFileCannotBeWrittenSaysWhyBeforeTheDialog) {
  const std::string own = dir / "lesson.jpeg";
  CurrentDocumentPath() = own;
  ASSERT_EQ(Save(), own);
  std::unique_ptr<TObj> opened = TObj::OpenDocument(own);
  shell.root = whiteboard.root = opened.get();
  CurrentDocumentPath().clear();
  Cancel();
  {
    std::optional<RealUserAs> other;
    if (::geteuid() == 0)
      other.emplace(4321);  // the administrator may write any file: the board is another user's
    else
      std::filesystem::permissions(own, std::filesystem::perms::owner_read);
    EXPECT_EQ(Save(), "");
  }
  const std::string why =
      "ﾌｧｲﾙ " + own + "\rは読み込み専用で開かれているため書き込み出来ません。\r別名で保存下さい。";
  const auto box = std::find(d.ui.calls.begin(), d.ui.calls.end(), "box:" + why);
  const auto dialog = std::find(d.ui.calls.begin(), d.ui.calls.end(), "file-dialog:保存");
  EXPECT_NE(box, d.ui.calls.end());
  EXPECT_LT(box, dialog) << "the reason comes before the dialog";
  shell.root = whiteboard.root = d.board.get();
}

// --- The default extension rule and folder settings ---

TEST(DefaultExtensionTest, EveryFilterEntryGivesItsPatternsExtension) {
  struct Case {
    int32_t code;
    bool krr;
    std::vector<const char*> extensions;
  };
  for (const Case& c : {Case{1, false, {".jpeg", ".krr", ".jpeg"}}, Case{1, true, {".krr", ".jpeg", ".jpeg"}},
                        Case{2, false, {".gif", ".gif", ".bmp", ".jpg", ".ico", ".png"}},
                        Case{3, false, {".exe"}}, Case{7, false, {".wmv", ".wmv", ".gif", ".krr"}}}) {
    const std::string filter = SaveFilterOf(c.code, true, c.krr).filter;
    for (size_t i = 0; i < c.extensions.size(); ++i)
      EXPECT_EQ(DefaultExtensionOf(filter, static_cast<int32_t>(i + 1)), c.extensions[i])
          << filter << " " << i + 1;
  }
  EXPECT_EQ(DefaultExtensionOf("全て|*", 1), "");
  EXPECT_EQ(DefaultExtensionOf("a|*.x|b|*.y", 3), "");
}

TEST_F(SaveTest, ChoosingAFilterEntrySetsTheExtensionOfATypedName) {
  Answer({"picture"}, 6);
  EXPECT_EQ(SaveFileAs(kSaveImage, *d.board), GetDesktopFolder() + "/picture.png");
}

TEST_F(SaveTest, ResolveFolderPathCases) {
  shell.dataFolder = "/home/t/Documents/Quillory/data";
  struct Case {
    const char* setting;
    std::string folder;
  };
  for (const Case& c :
       {Case{"", GetDesktopFolder()}, Case{"   ", GetDesktopFolder()},
        Case{"..\\..\\x/", "/home/t/Documents/x"}, Case{".\\", "/home/t/Documents/Quillory/data"},
        Case{"./記録", "/home/t/Documents/Quillory/data/記録"},
        Case{"../a\\b\\", "/home/t/Documents/Quillory/a/b"}, Case{"D:/a/b/", "D:/a/b"},
        Case{"/srv/boards\\", "/srv/boards"}}) {
    EXPECT_EQ(ResolveFolderPath(c.setting), c.folder) << c.setting;
  }
}

// A shared board holds its rendezvous file beside its own file. Saved under a new name, by save-as or by
// the first save of a new board (whose file is the data folder's), the file goes beside the new name, so
// that a board opening the new file finds the share; a save that fails, or one under the same name,
// leaves it where it is, and nothing is logged.
TEST_F(SaveTest, TheRendezvousFileOfASharedBoardFollowsItsNewName) {
  struct Case {
    const char* name;
    std::string document;
    std::string typed;
    int32_t filterIndex;  // 0: the save command, else save-as with this filter entry
    bool diskFull;
    std::string rendezvous;
  };
  const std::string data = shell.dataFolder;
  const Case cases[] = {
      {"save-as, JPEG parts file", dir / "old.jpeg", dir / "renamed", 1, false, dir / "renamed.krn"},
      {"save-as, recording file", dir / "old.jpeg", dir / "record", 2, false, dir / "record.krn"},
      {"first save of a new board", "", "lesson", 0, false, data + "/lesson.krn"},
      {"save-as under the same name", dir / "old.jpeg", dir / "old", 1, false, dir / "old.krn"},
      {"save-as that fails", dir / "old.jpeg", dir / "new", 1, true, dir / "old.krn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNetF net;
    const platform::ScopedService<NetSlot, NetServices> netSlot(&net);
    CurrentDocumentPath() = c.document;
    const std::string held = ShareInfoPath(c.document, data);
    net.WriteShareInfoFile(held);
    ASSERT_TRUE(net.HoldsShareInfoFile());
    const std::vector<uint8_t> bytes = quillory::testing::ReadAll(held);
    Answer({c.typed}, c.filterIndex);
    if (c.diskFull) platform::SetFileChangeHook([] { return ENOSPC; });
    c.filterIndex == 0 ? (void)Save() : (void)SaveFileAs(kSaveStandard, *d.board);
    platform::SetFileChangeHook({});
    EXPECT_EQ(net.OwnShareInfoPath(), c.rendezvous);
    EXPECT_EQ(quillory::testing::ReadAll(c.rendezvous), bytes);
    EXPECT_EQ(std::filesystem::exists(held), held == c.rendezvous);
    EXPECT_TRUE(d.services.run.lines.empty());
    net.RemoveShareInfoFile();
  }
}

}  // namespace
}  // namespace quillory::save_test
