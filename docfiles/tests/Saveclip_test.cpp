// The recording clip dialog on a small shown board: the stored choice and its defaults, area modes,
// size presets with the 480 rule, drags and clicks stepping through overlapping parts, OK writing the
// target's and the board's headers, and the form passing its controls on.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

#include "core/Pfile.h"
#include "docfiles/Saveclip.h"
#include "docfiles/Services.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Shownform.h"

namespace quillory::saveclip_test {
namespace {

using quillory::testing::Docboard;

class SaveClipTest : public ::testing::Test {
 protected:
  // The dialog shown over the board resized to w x h, its preview at one board pixel per pixel.
  void Show(int32_t w = Docboard::kWidth, int32_t h = Docboard::kHeight) {
    d.board->width = w;
    d.board->height = h;
    form.ClipTarget = d.board.get();
    form.panel = QSize(w + 4, h + 4);
    form.FormShow();
  }
  std::string Size() const { return form.SaveSizeWEdit + "x" + form.SaveSizeHEdit; }
  std::string Area() const {
    return std::to_string(form.clip.left) + "," + std::to_string(form.clip.top) + "," +
           std::to_string(form.clip.right) + "," + std::to_string(form.clip.bottom);
  }

  Docboard d;
  TSaveClipF form;
};

TEST_F(SaveClipTest, ANewDocumentStartsWithTheWholeBoardAtItsSize) {
  Show(1000, 400);
  EXPECT_EQ(form.AreaComboBox, 0);
  EXPECT_EQ(Area(), "0,0,1000,400");
  EXPECT_EQ(Size(), "1000x400");
  EXPECT_EQ(form.FPSUpDown, 10);
  EXPECT_EQ(form.LoopCountCBox, 0);
  EXPECT_FALSE(form.TrGIFCBox);
  EXPECT_TRUE(form.MovieSizeAutoAddjustCBox);
  EXPECT_EQ(form.Shape2, QRect(2, 2, 1000, 400));
  EXPECT_TRUE(form.OKBtn2Visible);
}

TEST_F(SaveClipTest, PresetsAndThe480Rule) {
  struct PresetCase {
    int32_t preset;
    bool rule;
    std::string size;
  };
  for (const PresetCase& c : {PresetCase{0, true, "640x480"},
                              {1, true, "640x480"},
                              {2, true, "512x384"},
                              {9, true, "1920x1080"},
                              {5, true, "640x480"},
                              {1, false, "2048x1536"},
                              {0, false, "1024x768"}}) {
    Show(1024, 768);
    form.MovieSizeAutoAddjustCBox = c.rule;
    form.MovieSizeAutoAddjustCBoxClick();
    form.SaveSizeSelectCBox = c.preset;
    form.SaveSizeSelectCBoxChange();
    EXPECT_EQ(Size(), c.size) << "preset " << c.preset << " rule " << c.rule;
  }
}

TEST_F(SaveClipTest, AreaModesAndTypedAreas) {
  Show(1000, 700);
  form.AreaComboBox = 1;
  form.AreaComboBoxChange();
  EXPECT_EQ(Area(), "250,175,750,525");
  EXPECT_EQ(form.LeftEdit, "250");
  form.RightEdit = "600";
  form.AreaEditsChanged();
  EXPECT_EQ(form.AreaComboBox, 2);
  EXPECT_EQ(Area(), "250,175,600,525");
  EXPECT_EQ(Size(), "350x350");
  form.AreaComboBox = 0;
  form.AreaComboBoxChange();
  EXPECT_EQ(Area(), "0,0,1000,700");
}

TEST_F(SaveClipTest, DragsSetTheAreaAndClicksStepThroughOverlappingParts) {
  TObj* a = d.AddPicture(d.board.get(), "a", 40, 40, 0xFF102030);
  TObj* b = d.AddPicture(d.board.get(), "b", 40, 40, 0xFF302010);
  b->x = 10;
  Show();
  // A drag beyond 20 pixels, run past the picture's edge.
  form.Image1MouseDown(10, 10);
  form.Image1MouseMove(15, 15);
  EXPECT_EQ(form.AreaComboBox, 0);  // still a click
  form.Image1MouseMove(500, 50);
  form.Image1MouseUp(500, 50);
  EXPECT_EQ(form.AreaComboBox, 2);
  EXPECT_EQ(Area(), "10,10,128,50");
  // Clicks at board point (5, 0): both parts lie there.
  const auto click = [&](int32_t bx) {
    form.Image1MouseDown(64 + bx, 48);
    form.Image1MouseUp(64 + bx, 48);
    return Area();
  };
  EXPECT_EQ(click(5), "44,28,84,68");
  EXPECT_EQ(form.ClipPickedPart, a);
  EXPECT_EQ(click(5), "54,28,94,68");
  EXPECT_EQ(form.ClipPickedPart, b);
  EXPECT_EQ(click(5), "44,28,84,68");
  // Where only the picked part lies, the whole board.
  EXPECT_EQ(click(-15), "0,0,128,96");
  EXPECT_EQ(form.ClipPickedPart, d.board.get());
  EXPECT_EQ(click(-15), "44,28,84,68");
  // Empty board.
  EXPECT_EQ(click(-60), "0,0,128,96");
}

TEST_F(SaveClipTest, OkWritesTheTargetsAndTheBoardsHeaders) {
  TObj* other = d.AddPicture(nullptr, "other", 200, 100, 0xFF808080);
  ASSERT_TRUE(other->container);
  form.ClipTarget = other;
  form.ClipGifMode = true;
  form.panel = QSize(204, 104);
  form.FormShow();
  form.TrGIFCBox = true;
  form.TrGIFCBoxClick();
  form.FPSUpDown = 25;
  form.FPSEditChange();
  form.LoopCountCBox = 3;
  form.LoopCountCBoxChange();
  form.AreaComboBox = 1;
  form.AreaComboBoxChange();
  form.SaveSizeWEdit = "0";
  form.SaveSizeHEdit = "-5";
  form.OKBtnClick();
  EXPECT_TRUE(form.ClipAccepted);
  for (TObj* doc : {other, d.board.get()}) {
    const ClipSettings& s = doc->container->header.clipExport;
    EXPECT_EQ(s.areaMode, 1) << doc->name;
    EXPECT_EQ(s.left, 50);
    EXPECT_EQ(s.bottom, 75);
    EXPECT_EQ(s.flags & 1, 1);
    EXPECT_EQ((s.flags >> 8) & 0xFF, 25);
    EXPECT_EQ(s.flags >> 16, 3);
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.height, 1);
  }
  SaveClipChoice choice;
  form.Result(choice);
  EXPECT_TRUE(choice.transparent);
  EXPECT_EQ(choice.framesPerSecond, 25);
  EXPECT_EQ(choice.loopCount, 3);
  EXPECT_EQ(choice.area, (TRect{50, 25, 150, 75}));
}

TEST_F(SaveClipTest, StoredChoicesAreHeldToTheControlsRanges) {
  ClipSettings stored{2, -5, 10, 20000, 30, 0x00FF0001, 42, 0, 0};
  const ClipSettings s = ReadClipSettings(stored);
  EXPECT_EQ(s.areaMode, 0);  // the area outside 0..9999: the whole board
  EXPECT_EQ(s.sizePreset, 0);
  EXPECT_EQ(s.flags >> 16, 10);
  EXPECT_EQ(s.flags & 0xFFFF, 1);
  d.board->container->header.clipExport = stored;
  Show();
  EXPECT_EQ(Area(), "0,0,128,96");
  EXPECT_EQ(form.LoopCountCBox, 10);
}

TEST_F(SaveClipTest, TheFormHidesTheGifControlsForAMovieAndPassesOkOn) {
  BoardDocfilesServices services;
  for (const bool gif : {false, true}) {
    bool fpsShown = !gif;
    d.ui.onShowModal = [&](platform::WindowId id) {
      auto* widget = reinterpret_cast<QWidget*>(id);
      fpsShown = !widget->findChild<QSpinBox*>("FPSUpDown")->isHidden();
      auto* sizes = widget->findChild<QComboBox*>("SaveSizeSelectCBox");
      sizes->setCurrentIndex(3);
      Q_EMIT sizes->activated(3);
      widget->findChild<QPushButton*>("OKBtn")->click();
      return 1;
    };
    SaveClipChoice clip;
    EXPECT_TRUE(services.ShowSaveClipDialog(*d.board, gif, clip));
    EXPECT_EQ(fpsShown, gif);
    EXPECT_EQ(clip.width, 160);
    EXPECT_EQ(clip.height, 120);
    EXPECT_EQ(clip.area, (TRect{0, 0, Docboard::kWidth, Docboard::kHeight}));
  }
  d.ui.onShowModal = [](platform::WindowId id) {
    reinterpret_cast<QWidget*>(id)->findChild<QPushButton*>("CancelBtn")->click();
    return 2;
  };
  SaveClipChoice clip;
  EXPECT_FALSE(services.ShowSaveClipDialog(*d.board, false, clip));
}


// The form, for a movie and for an animated GIF, can be read as it shows. The area's frames and its
// corner OK button lie over the board's preview: that is how the area is shown and confirmed.
TEST_F(SaveClipTest, TheFormCanBeReadAsItShowsForAMovieAndAGif) {
  std::vector<std::string> overPreview;
  const char* preview[] = {"Image1", "Shape1", "Shape2", "OKBtn2"};  // bottom to top
  for (size_t i = 0; i < std::size(preview); ++i)
    for (size_t j = i + 1; j < std::size(preview); ++j)
      overPreview.push_back(std::string(preview[i]) + " overlaps " + preview[j]);
  BoardDocfilesServices services;
  for (const bool gif : {false, true}) {
    SCOPED_TRACE(gif ? "gif" : "movie");
    std::vector<std::string> faults{"not shown"};
    d.ui.onShowModal = [&](platform::WindowId id) {
      faults = quillory::testing::ShownFormFaults(id, overPreview);
      return 2;
    };
    SaveClipChoice clip;
    services.ShowSaveClipDialog(*d.board, gif, clip);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace quillory::saveclip_test
