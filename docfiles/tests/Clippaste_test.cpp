// The paste through the drop panel on a shown board: the window's own signed picture brings the part the
// window keeps, which the panel places as copies, and another window's picture comes in as a picture.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "docfiles/Docfiles.h"
#include "docfiles/tests/Dropboard.h"
#include "platform/Clipboard.h"
#include "platform/Serviceslot.h"

namespace quillory::clippaste_test {
namespace {

using testing::kMidGrey;

constexpr uint32_t kClipId = 0x2468ACE0;

// The board window keeps the clip object of its copies.
class ClipWindow final : public testing::DocboardShell {
 public:
  using DocboardShell::DocboardShell;
  uint32_t ClipWindowId() override { return kClipId; }
  TObj* FetchClipObject(uint32_t id) override { return id == kClipId ? clip.get() : nullptr; }
  void SetClipObject(std::unique_ptr<TObj>& part) override { clip = std::move(part); }
  std::unique_ptr<TObj> clip;
};

class ClipPasteTest : public ::testing::Test, public testing::Dropboard {
 protected:
  ClipPasteTest() {
    window.root = board.get();
    window.pointer = {40, 30};
    engine.Settings.OptionWord2 = 0x40;  // a menu's paste asks for the panel
    engine.result = 0;                   // and the panel answers with the default way in
    QGuiApplication::clipboard()->clear();
  }
  ~ClipPasteTest() override { QGuiApplication::clipboard()->clear(); }

  // Copies the part as the copy command does with it selected.
  TObj* CopyPart() {
    TObj* part = AddPicture(board.get(), "Pic", 12, 8, kMidGrey);
    services.run.SetActivePart(part);
    engine.CopyToClipboard(nullptr);
    services.run.SetActivePart(nullptr);
    return window.clip.get();
  }

  ClipWindow window{services.log};
  platform::ScopedService<ShellSlot, ShellServices> windowSlot{&window};
  BoardDocfilesServices files;
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
};

TEST_F(ClipPasteTest, OwnSignedPictureOffersTheKeptPartAndThePanelPlacesCopiesOfIt) {
  TObj* clip = CopyPart();
  ASSERT_NE(clip, nullptr);
  const Snapshot before = State();

  engine.PasteFromClipboard(&engine);
  ASSERT_EQ(engine.shown.size(), 1u);
  EXPECT_EQ(engine.shown[0].part, clip);
  EXPECT_EQ(engine.shown[0].type, 1);
  EXPECT_EQ(ChildNames().size(), 2u);
  EXPECT_EQ(window.clip.get(), clip);
  EXPECT_EQ(clip->parent, nullptr);
  EXPECT_EQ(Drops().DropSourcePart, nullptr);
  EXPECT_EQ(engine.PendingPastedPart, nullptr);
  const Snapshot after = State();
  ExpectUndoRedo(before, after);

  // The kept part is not used up: the next paste places another copy.
  engine.PasteFromClipboard(&engine);
  EXPECT_EQ(engine.shown.size(), 2u);
  EXPECT_EQ(ChildNames().size(), 3u);
}

TEST_F(ClipPasteTest, AnotherWindowsPictureComesInAsAPicture) {
  CopyPart();
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  auto* data = new QMimeData;
  data->setData("image/png", copied->data("image/png"));
  data->setData(platform::kClipSignatureFormat, "LXQZ5");
  QGuiApplication::clipboard()->setMimeData(data);

  engine.PasteFromClipboard(nullptr);
  ASSERT_EQ(engine.shownNames, std::vector<std::string>{"Image"});
  EXPECT_NE(engine.shown[0].part, window.clip.get());
  const std::vector<std::string> names = ChildNames();
  ASSERT_EQ(names.size(), 2u);
  TObj* image = board->children.back().get();
  EXPECT_EQ(image->kind, kindPicture);
  EXPECT_EQ(image->width, 12);
  EXPECT_EQ(image->height, 8);
  // Opaque throughout: the signature's alpha bytes are gone.
  EXPECT_EQ(PixelOf(*image, -6, -4), kMidGrey);
  EXPECT_EQ(Drops().DropSourcePart, nullptr);
}

// The paste frees the picture part it made when the panel is cancelled: no drop keeps pointing at it.
TEST_F(ClipPasteTest, ACancelledPanelLeavesNoDropPointingAtTheFreedPart) {
  CopyPart();
  window.clip.reset();  // the copying window is gone: the picture comes in as a picture
  engine.result = -1;
  engine.PasteFromClipboard(&engine);
  ASSERT_EQ(engine.shownNames, std::vector<std::string>{"Image"});
  EXPECT_EQ(ChildNames(), std::vector<std::string>{"Pic"});
  EXPECT_EQ(Drops().DropSourcePart, nullptr);
}

}  // namespace
}  // namespace quillory::clippaste_test
