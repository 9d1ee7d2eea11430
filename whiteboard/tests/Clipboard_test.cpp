// Copy, cut and paste through the test process's own clipboard: the signature in the picture's alpha
// bytes and beside it, what a copy of a part, a text part and a page with ink leaves there and in the
// board window, the cut that takes a part off the current page only, and which offer a paste takes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Placement.h"
#include "core/Img.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"
#include "parts/tests/Metabytes.h"
#include "platform/Clipboard.h"
#include "platform/Serviceslot.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Clipboard.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krpopupmenu.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::clipboard_test {
namespace {

// The four bytes 81, A2, B3 and C4 all differ, so a signature written in the wrong byte order
// cannot pass. The set top bit makes the text form carry a minus sign.
constexpr uint32_t kWindowId = 0x81A2B3C4;  // negative as a signed number
constexpr uint32_t kRed = 0xFFE01020;

// The board window: its clip id, the clip object it keeps and the commands posted to it.
class ClipShell final : public NullShellServices {
 public:
  // `installed_` is the last member, so the recording fields exist before the slot is filled and
  // are destroyed after `installed_`.
  ClipShell() : installed_(this) {}
  uint32_t ClipWindowId() override { return id; }
  // Each request is recorded, refused ones too, so a test can tell "asked and found nothing" from
  // "did not ask". The pointer returned is borrowed: `clip` goes on owning the part. It is null
  // for another id and also when nothing has been kept yet.
  TObj* FetchClipObject(uint32_t asked) override {
    fetched.push_back(asked);
    return asked == id ? clip.get() : nullptr;
  }
  // Moving out of the reference empties the caller's pointer and frees the part kept before.
  void SetClipObject(std::unique_ptr<TObj>& part) override { clip = std::move(part); }
  void PostCommand(int32_t code, TObj*, int32_t parameter) override { commands.push_back({code, parameter}); }
  // The address is stored without being read, so tests compare identity and may pass any object.
  void PostPointerCommand(int32_t code, TObj*, const void* parameter) override {
    pointerCommands.push_back({code, parameter});
  }

  // A test changes this after a copy to make the window stop answering to the id already written
  // on the clipboard.
  uint32_t id = kWindowId;
  std::unique_ptr<TObj> clip;
  std::vector<uint32_t> fetched;
  std::vector<std::pair<int32_t, int32_t>> commands;
  std::vector<std::pair<int32_t, const void*>> pointerCommands;

 private:
  platform::ScopedService<ShellSlot, ShellServices> installed_;
};

// Document files as the paste reaches them: files taken as a drop, picture parts made, parts prepared
// and the drop panel shown.
class PasteFiles final : public NullDocfilesServices {
 public:
  PasteFiles() : installed_(this) {}
  struct Panel {
    // Useful for comparing addresses; the part behind it may no longer exist when a test looks,
    // which is why the other fields are copies.
    TObj* part;
    std::string name;
    uint8_t kind;
    bool ask;
    std::string script;  // as shown: the part may be freed after the panel
  };
  void TakeDroppedFiles(const std::vector<std::string>& names, bool centre) override {
    files = names;
    centred = centre;
  }
  // The bare part named "Image" marks the route taken: a panel showing that name got its part from
  // clipboard pixels, not from the window's kept object. The picture itself is recorded by its
  // size alone.
  void MakePicturePart(TImg& picture, std::unique_ptr<TObj>& part) override {
    pictureSizes.push_back({picture.width(), picture.height()});
    part = TObj::CreateRoot("Image", kindPicture);
  }
  void PrepareDroppedPart(TObj& part) override { prepared.push_back(part.name); }
  // Everything a test needs is read during the call. The cast yields null for parts of other
  // kinds, so `texts` grows for text parts alone and its indexes need not match those of `panels`.
  void ShowPastePanel(TObj& part, bool ask) override {
    panels.push_back({&part, part.name, part.kind, ask, part.scriptData.script});
    if (auto* text = dynamic_cast<TTextObjData*>(part.kindData.get()))
      texts.push_back(std::u16string(text->GetText()));
  }

  std::vector<std::string> files;
  bool centred = false;
  std::vector<std::pair<int32_t, int32_t>> pictureSizes;
  std::vector<std::string> prepared;
  std::vector<Panel> panels;
  std::vector<std::u16string> texts;

 private:
  platform::ScopedService<DocfilesSlot, DocfilesServices> installed_;
};

// Counts the undo marks, so tests can check that a paste or cut marks one step and that a refused
// one marks none.
class UndoSteps final : public NullJournalServices {
 public:
  UndoSteps() : installed_(this) {}
  void MarkUndoStep() override { ++steps; }
  int32_t steps = 0;

 private:
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

class Engine final : public TKRExeDM {
 public:
  using TKRExeDM::InvalidateRect;
  // Redrawing is dropped here. The using-declaration above keeps the base class's other overloads
  // callable, which this override would otherwise hide.
  void InvalidateRect(const TRect&) override {}
};

// The clipboard holds `data` (taken over).
void Offer(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

// The clipboard's picture as its PNG decodes, in `Format_ARGB32`.
QImage ClipboardPicture() {
  // Going through the PNG bytes tests what another program would receive. `Format_ARGB32` keeps
  // colour and alpha apart; a premultiplied format would lose colour bits wherever a signature
  // byte makes the alpha small. A missing format gives a null image.
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasFormat("image/png")) return {};
  return QImage::fromData(data->data("image/png")).convertToFormat(QImage::Format_ARGB32);
}

std::string ClipboardFormat(const char* format) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasFormat(format) ? data->data(format).toStdString() : std::string("<none>");
}

// A picture of w x h whose pixel i is 0xFF000000 | i + 1 (distinct colours, opaque).
std::unique_ptr<TImg> Numbered(int32_t w, int32_t h) {
  // The factor gives each colour byte its own step: pixel 0 is 0xFF010203 and pixel 4 is
  // 0xFF050A0F. The largest picture used here has 24 pixels, so no byte carries into its neighbour
  // (24 * 3 = 72) and a swapped channel or a shifted pixel shows up.
  auto image = std::make_unique<TImg>(w, h);
  for (int32_t i = 0; i < w * h; ++i) image->pixels()[i] = 0xFF000000u | uint32_t(i + 1) * 0x010203u;
  return image;
}

// The expected bytes are spelled out here instead of being taken from the code under test. The id
// goes high byte first, so `kWindowId` gives 81 A2 B3 C4, then the tag's 4C 58 51 5A.
std::vector<uint8_t> Signature(uint32_t id) {
  return {uint8_t(id >> 24), uint8_t(id >> 16), uint8_t(id >> 8), uint8_t(id), 'L', 'X', 'Q', 'Z'};
}

QByteArray Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// --- The signature ---

struct SizeCase {
  int32_t width, height;
};

class SignatureSizes : public ::testing::TestWithParam<SizeCase> {};

// The bytes run along the rows into the next ones; a picture of fewer than eight pixels holds the first
// ones only, and no colour byte changes. The PNG on the clipboard keeps them all.
TEST_P(SignatureSizes, FillTheFirstPixelsInScanLineOrderAndSurviveThePng) {
  const auto [w, h] = GetParam();
  std::unique_ptr<TImg> picture = Numbered(w, h);
  // The signature is written into the picture in place, so the untouched pixels have to be saved
  // first.
  std::unique_ptr<TImg> before = TImg::CreateCopy(*picture);
  WriteClipSignature(*picture, kWindowId);
  const std::vector<uint8_t> bytes = Signature(kWindowId);
  const int32_t n = w * h;
  platform::ClipboardCopy copy;
  copy.picture = QImage(w, h, QImage::Format_ARGB32);
  picture->AssignToBitmap(copy.picture);
  // This round trip goes through the clipboard data and back without touching the real clipboard,
  // so it checks the encoding by itself.
  const platform::ClipboardOffer offer = platform::ReadClipboardOffer(*platform::MakeClipboardData(copy));
  ASSERT_FALSE(offer.picture.isNull());
  for (int32_t i = 0; i < n; ++i) {
    // Alpha is replaced and the 24 colour bits stay: pixel 0 goes from 0xFF010203 to 0x81010203,
    // and pixel 4 from 0xFF050A0F to 0x4C050A0F. From pixel 8 on, nothing changes.
    const uint32_t expected =
        i < 8 ? (before->pixels()[i] & 0xFFFFFFu) | uint32_t{bytes[i]} << 24 : before->pixels()[i];
    EXPECT_EQ(picture->pixels()[i], expected) << "pixel " << i;
    // Pixel i sits at row i / w, column i % w. In the 5 x 2 picture, byte 5 of the signature is
    // therefore the first pixel of the second row.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(offer.picture.constScanLine(i / w))[i % w], expected)
        << "pixel " << i << " after the PNG";
  }
  // Read back without a text signature: four bytes hold the id; the tag bytes the picture lacks count.
  const std::optional<uint32_t> id = ReadClipSignature(*picture, std::nullopt);
  // A 2 x 2 picture holds the id and none of the tag, yet it is accepted. Pictures of five or
  // seven pixels are checked against the part of the tag that fits. With three pixels or fewer the
  // id itself is incomplete, so there is no result.
  if (n >= 4)
    EXPECT_EQ(id, kWindowId);
  else
    EXPECT_EQ(id, std::nullopt);
}

// The sizes cover pictures too small for the id, ones that cut the tag short, an exact fit of
// eight, and larger ones. Widths 1, 2 and 5 make the signature cross row ends.
INSTANTIATE_TEST_SUITE_P(Widths, SignatureSizes,
                         ::testing::Values(SizeCase{1, 1}, SizeCase{1, 3}, SizeCase{1, 8}, SizeCase{1, 12},
                                           SizeCase{2, 1}, SizeCase{2, 2}, SizeCase{2, 5}, SizeCase{3, 1},
                                           SizeCase{5, 1}, SizeCase{5, 2}, SizeCase{5, 3}, SizeCase{7, 1},
                                           SizeCase{8, 1}, SizeCase{8, 3}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(ClipSignature, AlphaBytesNeedTheTagWhereThePictureHoldsIt) {
  std::unique_ptr<TImg> picture = Numbered(8, 1);
  WriteClipSignature(*picture, kWindowId);
  // Pixel 6 carries the third tag byte. The id in pixels 0 to 3 is still whole, so the refusal
  // comes from the damaged tag alone.
  picture->pixels()[6] &= 0x00FFFFFFu;  // the tag's "Q" gone
  EXPECT_EQ(ReadClipSignature(*picture, std::nullopt), std::nullopt);
  // Alpha FF everywhere would read as the id 0xFFFFFFFF; the tag check is what keeps an ordinary
  // opaque picture from being taken for a signed one.
  std::unique_ptr<TImg> opaque = Numbered(8, 1);
  EXPECT_EQ(ReadClipSignature(*opaque, std::nullopt), std::nullopt);
}

struct TextCase {
  std::string text;
  std::optional<uint32_t> id;
};

class TextSignatures : public ::testing::TestWithParam<TextCase> {};

// Beside a picture only the text counts, whatever the alpha bytes hold.
TEST_P(TextSignatures, NameTheNumberAfterTheTag) {
  // The pixels hold a complete signature with a different id. If the reader fell back on them, the
  // result would be 0x01020304 instead of the expected number or nothing.
  std::unique_ptr<TImg> picture = Numbered(4, 4);
  WriteClipSignature(*picture, 0x01020304);
  EXPECT_EQ(ReadClipSignature(*picture, GetParam().text), GetParam().id);
}

// The number is read as a signed 32-bit value and returned as its bit pattern, so -2120043580
// gives 0x81A2B3C4. 2147483647 is the largest accepted; one more is refused, not wrapped. The tag
// must stand at the very start in capitals, with a number after it.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextSignatures,
    ::testing::Values(TextCase{ClipSignatureText(kWindowId), kWindowId}, TextCase{"LXQZ-2120043580", kWindowId},
                      TextCase{"LXQZ123", 123u}, TextCase{"LXQZ2147483647", 0x7FFFFFFFu},
                      TextCase{"LXQZ2147483648", std::nullopt}, TextCase{"LXQZ", std::nullopt},
                      TextCase{"LXQZabc", std::nullopt}, TextCase{"lxqz123", std::nullopt},
                      TextCase{" LXQZ123", std::nullopt}, TextCase{"", std::nullopt}));

TEST(ClipSignature, TextIsTheTagAndTheSignedNumber) {
  EXPECT_EQ(ClipSignatureText(kWindowId), "LXQZ-2120043580");
  EXPECT_EQ(ClipSignatureText(7), "LXQZ7");
}

// --- Copy, cut and paste on a board ---

class ClipboardTest : public ::testing::Test {
 protected:
  // The suites derived from this fixture inherit this function, and the test framework runs it
  // once for each suite. Registering a kind must therefore bear being repeated in one process.
  static void SetUpTestSuite() {
    RegisterImageKinds();
    RegisterTextKind();
    RegisterExeKind();
    RegisterMetafileKind();
  }
  // Mode flags and clipboard outlive a single test, so both are reset before the board starts. The
  // members, services included, are already built when this body runs, which lets the board setup
  // call them.
  ClipboardTest() {
    ModeFlags() = BoardModeFlags{};
    QGuiApplication::clipboard()->clear();
    testing::StartInkBoard(engine, *root, 40, 30, false);
  }
  // The body runs before any member is destroyed, so the engine can still release its ink caches.
  // The flags are reset because a test may have left the player mode on.
  ~ClipboardTest() override {
    engine.ink.FreeDrawDataCaches(true);
    QGuiApplication::clipboard()->clear();
    ModeFlags() = BoardModeFlags{};
  }
  // A w x h picture part of one colour on page `page` of the board.
  TObj* AddPicture(const std::string& name, int32_t w, int32_t h, uint32_t colour, int32_t page = 0) {
    // The board owns the new part; the returned pointer is valid as long as the board keeps it.
    TObj* part = TObj::CreateChild(*root, name, kindPicture, page);
    part->SetSizeCentered(w, h, nullptr);
    TImg image(w, h);
    image.Fill(colour);
    dynamic_cast<TImageObjData&>(*part->kindData).SetPageImage(-1, &image, nullptr);
    return part;
  }
  // Adds a second placement of the same part instead of a copy, so one part shows on two pages and
  // can be taken off one of them.
  void PlaceOnPage(TObj& part, int32_t page) {
    auto placement = std::make_unique<Placement>();
    placement->part = &part;
    root->EnsurePageList(page).push_back(std::move(placement));
  }
  TMenuItem Item(const std::string& name) {
    TMenuItem item;
    item.name = name;
    return item;
  }

  // The order of these members matters. The recording services come first and so outlive the board
  // and the engine that call them. The engine is destroyed before the board it draws, and
  // `boardSlot` comes last because it needs the finished engine's address.
  testing::RecordingUiHost ui;
  ClipShell shell;
  testing::FakeRun run;
  PasteFiles files;
  UndoSteps undo;
  std::unique_ptr<TObj> root = TObj::CreateRoot("Board", kindShell);
  Engine engine;
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> boardSlot{&engine};
};

TEST_F(ClipboardTest, CopiedPartIsASignedPictureBesideItsTextSignatureAndTheWindowKeepsACopy) {
  // Ten pixels in two rows: the signature takes eight, wrapping after the fifth, and leaves two of
  // plain red to show where it stops.
  TObj* part = AddPicture("Pic", 5, 2, kRed);
  run.activePart = part;
  engine.CopyToClipboard(nullptr);

  const QImage picture = ClipboardPicture();
  ASSERT_EQ(picture.width(), 5);
  ASSERT_EQ(picture.height(), 2);
  const std::vector<uint8_t> bytes = Signature(kWindowId);
  for (int32_t i = 0; i < 10; ++i) {
    // The first pixel should be 0x81E01020 and the ninth the unchanged 0xFFE01020.
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(picture.constScanLine(i / 5))[i % 5];
    EXPECT_EQ(pixel, i < 8 ? (kRed & 0xFFFFFFu) | uint32_t{bytes[i]} << 24 : kRed) << "pixel " << i;
  }
  EXPECT_EQ(ClipboardFormat(platform::kClipSignatureFormat), "LXQZ-2120043580");
  EXPECT_EQ(ClipboardFormat("text/plain"), "<none>");
  ASSERT_NE(shell.clip, nullptr);
  EXPECT_EQ(shell.clip->name, "Pic");
  EXPECT_EQ(shell.clip->kind, kindPicture);
  // The kept part is a root of its own with no parent, while the original stays in the board with
  // its placement. Later changes to the board's tree thus leave the window's copy in place.
  EXPECT_EQ(shell.clip->parent, nullptr);
  EXPECT_EQ(part->parent, root.get());
  EXPECT_NE(part->GetPlacement(0), nullptr);
}

TEST_F(ClipboardTest, CopiedTextPartLeavesItsTextAsUtf8) {
  TObj* part = TObj::CreateChild(*root, "Words", kindText, 0);
  // Characters of several bytes and a CR LF pair show that the text is encoded as UTF-8 and its
  // line ends are left alone.
  part->SetObjText("あい\r\nQ");
  run.activePart = part;
  engine.CopyToClipboard(nullptr);
  EXPECT_EQ(ClipboardFormat("text/plain"), "あい\r\nQ");
  // The same text is read again through Qt's own decoding, as a program asking for plain text
  // would get it.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "あい\r\nQ");
  ASSERT_NE(shell.clip, nullptr);
  EXPECT_EQ(shell.clip->kind, kindText);
}

// The page is copied as it shows, ink not yet stored included: the ink becomes a picture part of the
// copy, and the board keeps its page, parts and ink.
TEST_F(ClipboardTest, CopyWithoutActivePartTakesTheWholePageWithItsInk) {
  AddPicture("Pic", 6, 4, kRed);
  // The ink is written straight into the engine's buffer on row 3, clear of the part in the
  // middle, so the two can be checked at separate points.
  for (int32_t x = 2; x < 30; ++x) testing::InkAt(engine, x, 3) = 0xC3;
  // Writing the buffer directly skips the drawing code, so the flag has to be set by hand.
  engine.ink.InkDirty = true;  // as a stroke leaves it: drawn, not yet stored
  engine.CopyToClipboard(nullptr);

  ASSERT_NE(shell.clip, nullptr);
  std::vector<std::string> names;
  for (const auto& child : shell.clip->children) names.push_back(child->name);
  // Sorting makes the check independent of the children's order; "$" sorts before "P", which puts
  // the ink part first.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with("$DrawImage")) << names[0];
  EXPECT_EQ(names[1], "Pic");
  const QImage picture = ClipboardPicture();
  ASSERT_EQ(picture.width(), 40);
  ASSERT_EQ(picture.height(), 30);
  EXPECT_EQ(picture.pixel(10, 3), 0xFFFF0000u);  // the ink's red
  EXPECT_EQ(picture.pixel(20, 15), kRed);         // the part in the middle
  EXPECT_EQ(picture.pixel(5, 25), 0xFFFFFFFFu);   // the board's white
  // The picture part made from the ink belongs to the copy. A second child here would mean that
  // copying had altered the board.
  EXPECT_EQ(root->children.size(), 1u);
  EXPECT_EQ(testing::InkAt(engine, 10, 3), 0xC3);
}

struct CutCase {
  const char* name;
  std::string item;  // a menu item's name, or "#n" for the keys' number n
  bool removed;
};

class CutItems : public ClipboardTest, public ::testing::WithParamInterface<CutCase> {};

// Only the parent's current page loses the part; the copy goes on the clipboard either way.
TEST_P(CutItems, TakeThePartOffTheCurrentPageOnly) {
  // The part is placed on pages 1 and 2, and page 2 is made current. A cut that removed the part
  // altogether, or took it off the wrong page, would fail the check on page 1.
  root->InsertPage(1, "", -1);
  root->InsertPage(2, "", -1);
  TObj* part = AddPicture("Pic", 4, 4, kRed, 1);
  PlaceOnPage(*part, 2);
  root->GoToPagePos(nullptr, 2, 2);
  run.activePart = part;
  TMenuItem item = Item(GetParam().item);
  const TMenuItem* given = &item;
  // Keys pass a small number in place of the item's address: "#2" becomes a pointer whose value is
  // 2. No object lies there, so the engine must recognise such values before reading a name from
  // the item.
  if (GetParam().item.starts_with("#"))
    given = reinterpret_cast<const TMenuItem*>(intptr_t{std::stoi(GetParam().item.substr(1))});
  // Only the difference counts, so marks made while the pages were set up do not disturb the
  // result.
  const int32_t stepsBefore = undo.steps;
  engine.CopyToClipboard(given);

  EXPECT_NE(part->GetPlacement(1), nullptr);
  ASSERT_NE(shell.clip, nullptr);
  EXPECT_FALSE(ClipboardPicture().isNull());
  EXPECT_EQ(part->GetPlacement(2) != nullptr, !GetParam().removed);
  EXPECT_EQ(undo.steps - stepsBefore, GetParam().removed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Items, CutItems,
                         ::testing::Values(CutCase{"CutMenuItem", "CutMItem", true},
                                           CutCase{"CopyMenuItem", "CopyMItem", false},
                                           CutCase{"CutKey", "#2", true}, CutCase{"CopyKey", "#1", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Cut and copy post the same code, 48, and are told apart by the address of the clicked item.
// Paste posts 25 with the engine's address, the same argument the paste tests pass for a paste
// from the menu.
TEST_F(ClipboardTest, MenuItemsPostThemselvesAndPastePostsTheEngine) {
  TMenuItem cut = Item("CutMItem"), copy = Item("CopyMItem"), paste = Item("PasteMItem");
  engine.CopyMItemClick(&cut);
  engine.CopyMItemClick(&copy);
  engine.PasteMItemClick(&paste);
  ASSERT_EQ(shell.pointerCommands.size(), 3u);
  EXPECT_EQ(shell.pointerCommands[0], std::make_pair(48, static_cast<const void*>(&cut)));
  EXPECT_EQ(shell.pointerCommands[1], std::make_pair(48, static_cast<const void*>(&copy)));
  EXPECT_EQ(shell.pointerCommands[2], std::make_pair(25, static_cast<const void*>(&engine)));
}

TEST_F(ClipboardTest, ThePlayerNeitherCopiesNorPastes) {
  ModeFlags().player = true;
  run.activePart = AddPicture("Pic", 4, 4, kRed);
  TMenuItem cut = Item("CutMItem");
  // The click and the direct call are both tried, since a command could reach the copy without
  // passing through the click handler.
  engine.CopyMItemClick(&cut);
  engine.CopyToClipboard(&cut);
  EXPECT_TRUE(shell.pointerCommands.empty());
  EXPECT_EQ(shell.clip, nullptr);
  EXPECT_TRUE(ClipboardPicture().isNull());
  // The clipboard takes ownership of this object in `Offer`, so the test does not delete it. It
  // holds pasteable text, so the empty panel list comes from the player mode and not from a lack
  // of offers.
  auto* data = new QMimeData;
  data->setText("typed");
  Offer(data);
  engine.PasteFromClipboard(nullptr);
  EXPECT_TRUE(files.panels.empty());
}

// Pasting the window's own signed picture offers the kept part itself to the drop panel, which places
// copies of it: the part stays the window's, ready for the next paste.
TEST_F(ClipboardTest, OwnSignedPictureOffersTheClipObjectToTheDropPanel) {
  TObj* part = AddPicture("Pic", 5, 2, kRed);
  // Cleared before the copy, so the value 4 checked later in the low four bits was set by copying
  // or pasting and not carried over from the part.
  part->anim.dragFlags = 0;
  run.activePart = part;
  engine.CopyToClipboard(nullptr);
  TObj* const clip = shell.clip.get();
  ASSERT_NE(clip, nullptr);
  const int32_t stepsBefore = undo.steps;

  // The argument decides whether the panel asks: an object, as the menu passes, gives `ask` true,
  // and null gives false. Pasting twice shows that the first paste did not use up the kept part.
  engine.PasteFromClipboard(&engine);
  engine.PasteFromClipboard(nullptr);
  ASSERT_EQ(files.panels.size(), 2u);
  EXPECT_EQ(files.panels[0].part, clip);
  EXPECT_TRUE(files.panels[0].ask);
  EXPECT_EQ(files.panels[1].part, clip);
  EXPECT_FALSE(files.panels[1].ask);
  EXPECT_EQ(shell.clip.get(), clip);
  EXPECT_EQ(clip->anim.dragFlags & 0x0F, 4);
  // No picture part was made, so the clipboard's pixels served to find the kept part and not as
  // content.
  EXPECT_TRUE(files.pictureSizes.empty());
  EXPECT_EQ(undo.steps - stepsBefore, 2);
  EXPECT_EQ(engine.PendingPastedPart, nullptr);
  EXPECT_EQ(shell.fetched, (std::vector<uint32_t>{kWindowId, kWindowId}));
}

// Another window's id (another process, or a window gone) and a text that is no signature both paste
// the picture itself.
TEST_F(ClipboardTest, ForeignOrUnsignedPicturePastesAsAPlainPicture) {
  run.activePart = AddPicture("Pic", 5, 2, kRed);
  engine.CopyToClipboard(nullptr);
  // The clipboard still names the old id. The window is asked for it once and answers null, after
  // which the paste falls back on the 5 x 2 picture.
  shell.id = 99;
  engine.PasteFromClipboard(nullptr);
  ASSERT_EQ(files.panels.size(), 1u);
  EXPECT_EQ(files.panels[0].name, "Image");
  EXPECT_EQ(files.pictureSizes, (std::vector<std::pair<int32_t, int32_t>>{{5, 2}}));
  EXPECT_EQ(files.prepared, std::vector<std::string>{"Image"});
  EXPECT_EQ(shell.fetched, std::vector<uint32_t>{kWindowId});

  // The window answers to its id again and the pixels still carry the full signature. The
  // unrelated text beside them overrides it, so the window is not asked a second time. The picture
  // must be read here, before `Offer` replaces the clipboard's content.
  shell.id = kWindowId;
  auto* data = new QMimeData;
  data->setData("image/png", Png(ClipboardPicture()));
  data->setData(platform::kClipSignatureFormat, "ABCD1");
  Offer(data);
  engine.PasteFromClipboard(nullptr);
  ASSERT_EQ(files.panels.size(), 2u);
  EXPECT_EQ(files.panels[1].name, "Image");
  EXPECT_EQ(shell.fetched.size(), 1u);
}

// Text is on offer, so a paste would succeed if the gesture did not stop it. The zero step count
// shows that the refusal comes before an undo step is marked.
TEST_F(ClipboardTest, NothingIsPastedDuringAPointerGesture) {
  auto* data = new QMimeData;
  data->setText("typed");
  Offer(data);
  engine.GestureState = 3;
  engine.PasteFromClipboard(nullptr);
  EXPECT_TRUE(files.panels.empty());
  EXPECT_EQ(undo.steps, 0);
}

// --- The paste's order ---

// A PNG whose header claims 60000 x 60000 pixels: more than `QImage` allocates.
QByteArray HugePng() {
  QByteArray png = Png(QImage(1, 1, QImage::Format_ARGB32));
  // PNG stores numbers high byte first: 60000 is written as 00 00 EA 60. The width lies at byte 16
  // and the height at byte 20.
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) png[at + k] = char(v >> (24 - 8 * k));
  };
  put32(16, 60000);
  put32(20, 60000);
  // The header's checksum must be computed again for the changed size. With the old one a reader
  // could reject the file as damaged, and the size limit would not be tested.
  uint32_t crc = 0xFFFFFFFFu;  // over the chunk type and data: bytes 12 .. 28
  // Bytes 12 to 28 are the four of the chunk type and the thirteen of the header data; the
  // checksum follows at byte 29 and is stored inverted.
  for (int i = 12; i < 29; ++i) {
    crc ^= uint8_t(png[i]);
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  put32(29, ~crc);
  return png;
}

// Each value is a separate bit, so a case can combine offers. The three picture values write the
// same format and the last one set would win, so a case uses one of them at most.
enum Offers : uint32_t {
  kFiles = 1,
  kWebList = 2,
  kMozUrl = 4,
  kPicture = 8,
  kText = 16,
  kMetafile = 32,
  kBrokenPicture = 64,
  kHugePicture = 128,
  kFtpList = 256,
};

struct OrderCase {
  const char* name;
  uint32_t offers;
  std::string outcome;  // "files", the name of the part shown, or "nothing"
};

class PasteOrder : public ClipboardTest, public ::testing::WithParamInterface<OrderCase> {
 protected:
  QMimeData* Build(uint32_t offers) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    // Files, web and FTP addresses go into one shared list, which is why the order of choice
    // between them is decided by the paste and not by the format.
    if (offers & kFiles) urls << QUrl::fromLocalFile("/tmp/a.png") << QUrl::fromLocalFile("/tmp/b.txt");
    if (offers & kWebList) urls << QUrl("https://example.org/page");
    if (offers & kFtpList) urls << QUrl("ftp://example.org/file");
    if (!urls.isEmpty()) data->setUrls(urls);
    if (offers & kMozUrl) {
      // This format is UTF-16 in the machine's byte order: the address, a line feed and the title.
      // The length is given in bytes, two for each unit, so these 28 units make 56 bytes.
      const std::u16string moz = u"http://example.org/moz\ntitle";
      data->setData("text/x-moz-url", QByteArray(reinterpret_cast<const char*>(moz.data()),
                                                 static_cast<qsizetype>(moz.size() * 2)));
    }
    if (offers & kPicture) {
      // The fill is fully opaque, so the alpha bytes hold no signature and the picture has to
      // paste as a plain one.
      QImage image(3, 2, QImage::Format_ARGB32);
      image.fill(0xFF00FF00u);
      data->setData("image/png", Png(image));
    }
    if (offers & kBrokenPicture) data->setData("image/png", "not a picture");
    if (offers & kHugePicture) data->setData("image/png", HugePng());
    if (offers & kText) data->setText("pasted words");
    if (offers & kMetafile) {
      testing::EmfBytes builder(20, 10);
      const testing::MetaBytes emf = builder.Finish();
      data->setData("image/x-emf", QByteArray(reinterpret_cast<const char*>(emf.data()),
                                              static_cast<qsizetype>(emf.size())));
    }
    return data;
  }
};

TEST_P(PasteOrder, TheFirstOfferInOrderDecides) {
  Offer(Build(GetParam().offers));
  // Confirms that the text really is readable from the clipboard, so a case where another offer
  // wins, or nothing does, is not passing for want of text.
  if (GetParam().offers & kText) ASSERT_EQ(QGuiApplication::clipboard()->text().toStdString(), "pasted words");
  engine.PasteFromClipboard(nullptr);
  std::string outcome = "nothing";
  if (!files.files.empty()) {
    outcome = "files";
    EXPECT_EQ(files.files, (std::vector<std::string>{"/tmp/a.png", "/tmp/b.txt"}));
    // With a null argument the files are centred; the menu's paste further down passes the engine
    // and is not.
    EXPECT_TRUE(files.centred);
    EXPECT_TRUE(files.panels.empty());
  } else if (!files.panels.empty()) {
    ASSERT_EQ(files.panels.size(), 1u);
    outcome = files.panels[0].name;
  }
  EXPECT_EQ(outcome, GetParam().outcome);
  if (outcome == "Text") {
    ASSERT_EQ(files.texts.size(), 1u);
    EXPECT_EQ(files.texts[0], u"pasted words");
  }
  // A paste that shows a part marks one undo step. Handing files over marks none here, and neither
  // does a paste that finds nothing usable.
  EXPECT_EQ(undo.steps, outcome == "files" || outcome == "nothing" ? 0 : 1);
}

// Together the cases fix the order: files, web address, picture, text, metafile. An FTP address is
// passed over and the text after it is used. A picture that is offered but cannot be read ends the
// paste, even with text available.
INSTANTIATE_TEST_SUITE_P(
    Offers, PasteOrder,
    ::testing::Values(
        OrderCase{"FilesBeforeAll", kFiles | kWebList | kMozUrl | kPicture | kText | kMetafile, "files"},
        OrderCase{"WebAddressOfTheListBeforeAPicture", kWebList | kPicture | kText, "Link"},
        OrderCase{"MozUrlBeforeAPicture", kMozUrl | kPicture | kText, "Link"},
        OrderCase{"OtherSchemesAreNoWebAddress", kFtpList | kText, "Text"},
        OrderCase{"PictureBeforeText", kPicture | kText | kMetafile, "Image"},
        OrderCase{"TextBeforeAMetafile", kText | kMetafile, "Text"},
        OrderCase{"Metafile", kMetafile, "Picture"},
        OrderCase{"UnreadablePicturePastesNothing", kBrokenPicture | kText, "nothing"},
        OrderCase{"PictureBeyondTheAllocationLimitPastesNothing", kHugePicture | kText, "nothing"},
        OrderCase{"EmptyClipboard", 0, "nothing"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, PastedFilesFromAMenuKeepTheirDropPoint) {
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile("/tmp/a.png")});
  Offer(data);
  // Passing the engine stands for a paste from the menu, which leaves `centred` false.
  engine.PasteFromClipboard(&engine);
  EXPECT_EQ(files.files, std::vector<std::string>{"/tmp/a.png"});
  EXPECT_FALSE(files.centred);
}

TEST_F(ClipboardTest, PastedLinkOpensItsAddress) {
  auto* data = new QMimeData;
  data->setUrls({QUrl("https://example.org/page")});
  // The text competes with the address, so a link part shows that the address was chosen.
  data->setText("something else");
  Offer(data);
  engine.PasteFromClipboard(nullptr);
  ASSERT_EQ(files.panels.size(), 1u);
  EXPECT_EQ(files.panels[0].kind, kindExecution);
  EXPECT_EQ(files.prepared, std::vector<std::string>{"Link"});
  // The script was copied while the panel was shown. The check looks for the assignment anywhere
  // in it, so other lines in the script do not matter.
  EXPECT_NE(files.panels[0].script.find("_CommandLine$ = \"https://example.org/page\""), std::string::npos)
      << files.panels[0].script;
}

}  // namespace
}  // namespace quillory::clipboard_test
