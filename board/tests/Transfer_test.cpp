// Moving parts between documents as data: releasing a part, the transfer streams, taking up replaced
// streams, and the NetImageData block sent and applied (built by hand where it arrives from a peer).
#include <array>
#include <cmath>
#include <limits>

#include "board/Connector.h"
#include "board/Netimage.h"
#include "board/tests/Docfixture.h"
#include "core/Img.h"

namespace quillory::transfer_test {
namespace {

using testing::DocTest;
using testing::HandBytes;
using testing::PutStream;
using testing::StreamText;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Turns a block into the string form that StreamText returns, so the two can be compared directly.
std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The raw picture of a w x h image of one colour.
std::string RawPicture(int32_t w, int32_t h, uint32_t colour) {
  std::string bytes;
  // A pixel is the four bytes of the colour as they lie in memory, without a header: 4 x 3 gives
  // 48 bytes, and 1 x 1, used for the solid colour, just 4.
  for (int32_t i = 0; i < w * h; ++i) bytes.append(reinterpret_cast<const char*>(&colour), 4);
  return bytes;
}

// An ImageBlob of a w x h image of one colour, as our writer makes it.
std::string BlobOf(TPFile& file, int32_t w, int32_t h, uint32_t colour) {
  TImg img(w, h);
  img.Fill(colour);
  TVFile stream(&file, "*blob");
  img.SaveToStream(&stream, 100);
  const std::string bytes = StreamText(file, "*blob");
  // The scratch stream is emptied so that a later, shorter blob does not end in bytes of this one.
  stream.Clear();
  return bytes;
}

// The colour of every pixel of a w x h image decoded from an ImageBlob; 1 when the pixels differ.
uint32_t BlobColour(const std::string& blob, int32_t w, int32_t h) {
  // The result 1 cannot be mistaken for a real colour here, since the colours used in these tests
  // have 0xFF in their top byte.
  TImg img(w, h);
  img.LoadFromMemory(reinterpret_cast<const uint8_t*>(blob.data()), blob.size());
  for (int32_t i = 1; i < w * h; ++i)
    if (img.pixels()[i] != img.pixels()[0]) return 1;
  return img.pixels()[0];
}

// ---- transfer stream names ----

struct StreamCase {
  // The label also becomes the name of the test case, so it must be unique and made of letters,
  // digits and underscores.
  const char* label;
  uint8_t kind;
  const char* requested;  // suffix asked for
  const char* stored;     // suffix of the stream the document holds
  const char* content;    // "raw", "solid", "blob", "empty" or "none" (no stream)
  const char* answer;     // suffix answered, "*" in front when packed; "refused" for nullopt
};

// googletest finds this overload by argument type and prints the label instead of the struct's raw
// bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.label; }

class TransferStreamName : public DocTest, public ::testing::WithParamInterface<StreamCase> {};

// Each case stores one stream, asks for a name and checks three things: the name answered, the
// content behind a packed name, and that the stored stream has not been altered by packing.
TEST_P(TransferStreamName, AnswersAndPacksAsTheKindAsks) {
  const StreamCase& c = GetParam();
  auto root = NewDocument();
  TObj* part = TObj::CreateChild(*root, "P", c.kind, -1);
  // The size has to fit the stored picture: 4 x 3 at four bytes a pixel is the 48 bytes of the
  // "raw" content.
  part->width = 4;
  part->height = 3;
  TPFile& file = *root->container;
  const std::string path = part->GetFullPath() + "!";
  const std::string content = c.content;
  std::string bytes = content == "raw"     ? RawPicture(4, 3, 0xFF336699)
                      : content == "solid" ? RawPicture(1, 1, 0xFF336699)
                      : content == "blob"  ? BlobOf(file, 4, 3, 0xFF336699)
                                           : "";
  // "empty" makes a stream of no bytes, while "none" makes no stream at all; the two cases go
  // different ways from here.
  if (content != "none") PutStream(file, path + c.stored, bytes);

  // "foreign" asks part P for a stream of Board/Q, which has to be refused. Other requests are
  // suffixes behind the part's own path.
  const std::optional<std::string> answer =
      part->GetTransferStreamName(std::string(c.requested) == "foreign" ? "Board/Q!0" : path + c.requested);
  const std::string expected = c.answer;
  if (expected == "refused") {
    EXPECT_FALSE(answer);
    return;
  }
  ASSERT_TRUE(answer);
  const bool packed = expected[0] == '*';
  // The star goes in front of the whole path and not of the suffix, so "*7" in the table stands
  // for "*Board/P!7".
  EXPECT_EQ(*answer, (packed ? "*" : "") + path + (packed ? expected.substr(1) : expected));
  if (packed) {
    const std::string blob = StreamText(file, *answer);
    ASSERT_GE(blob.size(), 4u);
    // The length is given because the text starts with zero bytes; without it the string would end
    // before the first one.
    EXPECT_EQ(blob.substr(0, 3), std::string("\0\0\x64", 3));  // an ImageBlob at quality 100
    EXPECT_EQ(BlobColour(blob, 4, 3), 0xFF336699u);
    EXPECT_EQ(StreamText(file, path + c.stored), bytes);  // the stored picture stays as it was
  } else {
    // A name answered without a star must not leave a packed copy behind in the container.
    EXPECT_FALSE(file.HasStream("*" + path + c.stored));
  }
}

// The digits at the front of a suffix are read as a number: "007" is answered as 7 and "1i" as 1,
// while "Icon" has none and comes back as asked. For text the kind decides by stream: 1 is packed
// and 0 is not, although both hold the same raw picture.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransferStreamName,
    ::testing::Values(
        StreamCase{"RawPicturePageIsPacked", kindPicture, "0", "0", "raw", "*0"},
        StreamCase{"SolidColourPageIsPacked", kindStoredPicture, "1", "1", "solid", "*1"},
        StreamCase{"BlobPageIsSentAsStored", kindPicture, "0", "0", "blob", "0"},
        StreamCase{"EmptyPageIsSentEmpty", kindPicture, "0", "0", "empty", "0"},
        StreamCase{"MissingPageIsNotMade", kindPicture, "2", "0", "none", "2"},
        StreamCase{"SuffixWithLeadingZerosIsServedByItsNumber", kindPicture, "007", "7", "raw", "*7"},
        StreamCase{"TrailingCharactersAreDropped", kindTool, "1i", "1", "raw", "*1"},
        StreamCase{"PictureSuffixWithoutDigitsIsLeftAlone", kindPicture, "Icon", "0", "raw", "Icon"},
        StreamCase{"TextLookIsPacked", kindText, "1", "1", "raw", "*1"},
        StreamCase{"TextContentIsLeftAlone", kindText, "0", "0", "raw", "0"},
        StreamCase{"ExecutionPictureIsPacked", kindExecution, "0", "0", "raw", "*0"},
        StreamCase{"ShapePictureIsPacked", kindShape, "0", "0", "raw", "*0"},
        StreamCase{"OtherKindsAreLeftAlone", kindPen, "0", "0", "raw", "0"},
        StreamCase{"StreamOfAnotherPartIsRefused", kindPicture, "foreign", "0", "raw", "refused"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.label); });

// ---- taking up replaced streams ----

struct ReloadKindData final : KindData {
  // Kind data that does nothing but tie a handler call to its part, so the call can be logged
  // under the part's name.
  explicit ReloadKindData(TObj& part) : part(part) {}
  TObj& part;
  // One list for the whole fixture keeps the order of calls across parts; it outlives a test and
  // is cleared at the start of the next.
  static inline std::vector<std::string> calls;
};

// For six kinds this fixture swaps the registered handlers for ones that log, and puts the old
// ones back at the end. The documents are locals of the test bodies, so they are gone before the
// old handlers return.
class TransferReload : public DocTest {
 protected:
  TransferReload() {
    KindHandlers h;
    h.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<ReloadKindData>(part); };
    h.Reload = [](KindData& d) { Log(d, "reload"); };
    h.MarkChanged = [](KindData& d, TObj* sender) { Log(d, "mark:" + testing::NameOf(sender)); };
    h.FreeReadCache = [](KindData& d) { Log(d, "free-read-cache"); };
    h.FreeEditImage = [](KindData& d) { Log(d, "free-edit-image"); };
    h.UpdateKind = [](KindData& d) { Log(d, "update-kind"); };
    h.ReopenStreams = [](KindData& d) { Log(d, "reopen"); };
    h.RenderIfOutdated = [](KindData& d) { Log(d, "render-if-outdated"); };
    // RegisterKind hands back the handlers it replaces. They are kept in the order of kinds_,
    // which lets the destructor pair them up again by index.
    for (uint8_t kind : kinds_) previous_.push_back(RegisterKind(kind, h));
    ReloadKindData::calls.clear();
    receiver = TObj::CreateBlank();
    receiver->name = "RecForRecive";
    // The receiver stands for the network as the sender of a change; its name is what the "mark:"
    // entry is expected to carry.
    services.net.receivePart = receiver.get();
  }
  ~TransferReload() override {
    for (size_t i = 0; i < kinds_.size(); ++i) RegisterKind(kinds_[i], previous_[i]);
  }
  static void Log(KindData& d, const std::string& what) {
    // The cast holds because create makes a ReloadKindData for each kind that has these handlers.
    ReloadKindData::calls.push_back(static_cast<ReloadKindData&>(d).part.name + ":" + what);
  }

  std::unique_ptr<TObj> receiver;

 private:
  // Member initialisers run before the constructor's body, so the loop there already finds the six
  // kinds.
  std::vector<uint8_t> kinds_ = {kindFigure,    kindText,     kindTable,
                                 kindExecution, kindMetafile, kindStoredPicture};
  std::vector<KindHandlers> previous_;
};

TEST_F(TransferReload, EachKindTakesUpItsStreamsOnce) {
  auto root = NewDocument();
  TObj* figure = TObj::CreateChild(*root, "F", kindFigure, -1);
  TObj* text = TObj::CreateChild(*root, "T", kindText, -1);
  TObj* table = TObj::CreateChild(*root, "G", kindTable, -1);
  TObj* exe = TObj::CreateChild(*root, "E", kindExecution, -1);
  TObj* metafile = TObj::CreateChild(*root, "M", kindMetafile, -1);
  TObj* picture = TObj::CreateChild(*root, "P", kindStoredPicture, -1);
  // The reload is asked for "!0", yet this second stream of the metafile has to end up empty, as
  // it was made from the old content.
  PutStream(*root->container, "Board/M!2", "stale pixels");
  // The list pairs received streams with the parts still waiting for them. T is in it twice, and
  // one reload has to settle both entries, so that it is not reloaded again for "!1".
  std::vector<std::pair<std::string, TObj*>> received = {
      {"Board/T!0", text}, {"Board/T!1", text}, {"Board/E!0", exe}};
  for (TObj* part : {figure, text, table, exe, metafile, picture}) part->SetChangeFlags(0);
  // Creating the parts may already have logged handler calls, and the comparison below is with the
  // complete list.
  ReloadKindData::calls.clear();

  for (TObj* part : {figure, text, table, exe, metafile, picture})
    part->ReloadContent(part->GetFullPath() + "!0", &received);

  // Each part reopens its streams before anything else, so later steps read the new content. After
  // that the kinds differ: text also marks the change in the receiver's name, an execution drops
  // its cache and edit image, and a metafile and a stored picture need nothing more.
  EXPECT_EQ(ReloadKindData::calls,
            (std::vector<std::string>{"F:reopen", "F:reload", "T:reopen", "T:reload", "T:mark:RecForRecive",
                                      "G:reopen", "G:reload", "E:reopen", "E:free-read-cache",
                                      "E:free-edit-image", "E:update-kind", "M:reopen", "P:reopen"}));
  EXPECT_EQ(StreamText(*root->container, "Board/M!2"), "");
  for (TObj* part : {figure, text, table, exe, metafile, picture})
    EXPECT_EQ(part->changeFlags & cfAllChanged, cfAllChanged) << part->name;
  // A null part marks an entry as done; the entry itself stays in the list.
  for (const auto& entry : received) EXPECT_EQ(entry.second, nullptr) << entry.first;
  EXPECT_EQ(services.log.Starting({"page-list-part:"}),
            (std::vector<std::string>{"page-list-part:F:Board/F!0", "page-list-part:T:Board/T!0",
                                      "page-list-part:G:Board/G!0", "page-list-part:E:Board/E!0",
                                      "page-list-part:M:Board/M!0", "page-list-part:P:Board/P!0"}));
}

// The look of a NetImageData block: its first d bytes, d read from the trailer.
std::string LookOf(const std::vector<uint8_t>& block) {
  // The trailer is five doubles, 40 bytes, and d is the first of them. It is copied out because
  // its position need not be aligned for a double. The result is right just for a block made at
  // offset 0, where the look starts at the first byte.
  double d;
  std::memcpy(&d, block.data() + block.size() - 40, 8);
  return std::string(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(d));
}

TEST_F(TransferReload, LookIsRenderedWhenOutdatedAndTakenFromTheLookStream) {
  auto root = NewDocument();
  TPFile& file = *root->container;
  TObj* text = TObj::CreateChild(*root, "T", kindText, -1);
  text->width = 2;
  text->height = 1;
  PutStream(file, "Board/T!1", BlobOf(file, 2, 1, 0xFF00FF00));
  ReloadKindData::calls.clear();
  // Without an offset no block is returned, but an outdated look is still rendered.
  EXPECT_FALSE(text->GetNetImageData(nullptr));
  EXPECT_EQ(ReloadKindData::calls, (std::vector<std::string>{"T:render-if-outdated"}));

  int32_t offset = 0;
  const std::optional<std::vector<uint8_t>> block = text->GetNetImageData(&offset);
  ASSERT_TRUE(block);
  EXPECT_EQ(BlobColour(LookOf(*block), 2, 1), 0xFF00FF00u);
  EXPECT_EQ(StreamText(file, "Board/T!2"), RawPicture(2, 1, 0xFF00FF00));  // the render stream follows
}

TEST_F(TransferReload, ExecutionLookIsItsCameraFrameAndItsStoredPictureStays) {
  auto root = NewDocument();
  TPFile& file = *root->container;
  TObj* exe = TObj::CreateChild(*root, "E", kindExecution, -1);
  exe->width = 2;
  exe->height = 1;
  // The stored picture and the camera frame get different colours, so the colour of the look tells
  // which stream it came from.
  const std::string stored = BlobOf(file, 2, 1, 0xFF0000FF);
  PutStream(file, "Board/E!0", stored);
  PutStream(file, "Board/E!1", BlobOf(file, 2, 1, 0xFF00FF00));
  ReloadKindData::calls.clear();
  int32_t offset = 0;
  std::optional<std::vector<uint8_t>> block = exe->GetNetImageData(&offset);
  ASSERT_TRUE(block);
  EXPECT_EQ(BlobColour(LookOf(*block), 2, 1), 0xFF00FF00u);
  EXPECT_EQ(StreamText(file, "Board/E!0"), stored);
  // The edit image is dropped, and unlike with text there is no rendering step.
  EXPECT_EQ(ReloadKindData::calls, (std::vector<std::string>{"E:free-edit-image"}));

  // Now "!0" holds raw pixels instead of a blob, and the look comes from there although the camera
  // frame in "!1" is still present.
  PutStream(file, "Board/E!0", RawPicture(2, 1, 0xFF808080));
  // The call moves the offset to the end of the block it wrote, so it has to be set back before
  // the next one.
  offset = 0;
  block = exe->GetNetImageData(&offset);
  ASSERT_TRUE(block);
  EXPECT_EQ(BlobColour(LookOf(*block), 2, 1), 0xFF808080u);
}

// ---- releasing a part ----

TEST_F(DocTest, ReleaseContentsLeavesABareShellWithItsOwnFields) {
  auto root = RichBoard();
  root->scriptData.script = "v = 1";
  root->x = 7;
  root->width = 300;
  root->anim.loopCount = 5;
  root->text = "kept";
  // Its own connectors joined to each other and, as a record may have it, to a child's connector.
  for (int i = 0; i < 2; ++i) {
    root->connectors.push_back(std::make_unique<TConnector>());
    root->connectors.back()->owner = root.get();
  }
  root->connectors[0]->ConnectTo(*root->connectors[1], nullptr);
  // This link crosses from the root to a child that is released in the same call. Neither end may
  // be used through the other once its owner has been taken apart.
  root->connectors[1]->ConnectTo(*root->FindChild("B")->connectors[0], nullptr);
  // Kept to show that the very same container remains, not a new one put in its place.
  TPFile* container = root->container.get();
  services.log.calls.clear();

  root->ReleaseContents();

  EXPECT_TRUE(root->children.empty());
  EXPECT_TRUE(root->connectors.empty());
  EXPECT_TRUE(root->pages.empty());
  EXPECT_TRUE(root->scriptData.script.empty());
  EXPECT_TRUE(root->scriptData.variables.empty());
  EXPECT_TRUE(root->scriptData.equations.empty());
  EXPECT_TRUE(root->scriptData.events.empty());
  EXPECT_TRUE(root->scriptRegistry.empty());
  EXPECT_FALSE(root->pageAttributes.pageDurations);
  EXPECT_FALSE(root->pageAttributes.pageEffects);
  EXPECT_FALSE(root->pageAttributes.pageIds);
  EXPECT_EQ(root->kindData, nullptr);
  EXPECT_EQ(root->name, "Board");
  EXPECT_EQ(root->x, 7);
  EXPECT_EQ(root->width, 300);
  EXPECT_EQ(root->anim.loopCount, 5);
  EXPECT_EQ(root->text, "kept");
  EXPECT_EQ(root->container.get(), container);
  // The order matters: players stop first, and the emptied script is compiled while no board is
  // set as running. The running root is set again after that.
  EXPECT_EQ(
      services.log.Starting({"stop-players", "running-root:", "compile:"}),
      (std::vector<std::string>{"stop-players", "running-root:none", "compile:Board", "running-root:Board"}));

  // A shell that a whole board is then read into.
  auto sender = RichBoard();
  sender->AssignObjectNumbers(0);
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  // The object count has to come first, because LoadObjectForNet reads it from the front of the
  // data and SaveObjectForNet leaves it to the caller.
  out.I32(sender->CountSubtree() + 8);
  sender->SaveObjectForNet(out);
  // The source is made after the last write, when the vector has its final size and no longer
  // moves its storage.
  MemorySource source(bytes);
  ByteReader in(source);
  // Loading into the released root shows that it is still a usable part and not just an empty one.
  ASSERT_TRUE(root->LoadObjectForNet(in));
  ASSERT_NE(root->FindByPath("B/C"), nullptr);
}

// ---- pages as one-page documents ----

// Picture kind data that keeps each page as raw pixels in "<path>!<page>".
struct PagePictureData final : KindData {
  explicit PagePictureData(TObj& part) : part(part) {}
  TObj& part;
};

std::string PageStreamOf(TObj& part, int32_t page) { return part.GetFullPath() + "!" + std::to_string(page); }

// Pictures get handlers that keep each page as raw pixels in the container, so a test can read a
// transferred page directly as a stream. The previous handlers return in the destructor.
class PageTransferTest : public DocTest {
 protected:
  PageTransferTest() {
    KindHandlers h;
    h.create = [](TObj& part) -> std::unique_ptr<KindData> {
      return std::make_unique<PagePictureData>(part);
    };
    h.GetPageImageStream = [](KindData& d, int32_t page) {
      return PageStreamOf(static_cast<PagePictureData&>(d).part, page);
    };
    h.SetPageImage = [](KindData& d, int32_t page, const TImg& image, TObj*) {
      TObj& part = static_cast<PagePictureData&>(d).part;
      const auto* bytes = reinterpret_cast<const char*>(image.pixels());
      // The image goes to the container of the part's root, since parts further down have none.
      // The width is widened before multiplying, so the byte count is computed in size_t.
      PutStream(*part.root->container, PageStreamOf(part, page),
                std::string(bytes, static_cast<size_t>(image.width()) * image.height() * 4));
    };
    previous_ = RegisterKind(kindPicture, h);
  }
  ~PageTransferTest() override { RegisterKind(kindPicture, previous_); }

  // A board of three pages with durations, effects, a script and ink on page 2; A is on pages 0 and 2,
  // B on page 1 only, C on page 2.
  std::unique_ptr<TObj> ThreePageBoard() {
    auto root = NewDocument();
    root->InsertPage(1, "one", -1);
    root->InsertPage(2, "two", -1);
    root->pageAttributes.pageDurations = std::vector<int32_t>{100, 200, 300};
    root->pageAttributes.pageEffects = std::vector<uint32_t>{1, 2, 3};
    root->scriptData.script = "x = 1";
    TObj* a = TObj::CreateChild(*root, "A", kindControl, 0);
    TObj::CreateChild(*root, "B", kindControl, 1);
    TObj* c = TObj::CreateChild(*root, "C", kindControl, 2);
    // A already sits on page 0. This keyframe is appended behind that of C, so the order on page 2
    // is C, then A, with values unlike the defaults.
    root->EnsurePageList(2).push_back(std::make_unique<Placement>(Placement{a, 90, 0, 11, 12, 2, 3, 0.5, 0}));
    c->GetPlacement(2)->x = -40;
    PutStream(*root->container, "DrawData.2", "ink of page two");
    return root;
  }

  // A picture part of 2 x 1 under a new board whose page `page` is one colour.
  TObj* PictureWith(TObj& root, int32_t pages, int32_t page, uint32_t colour) {
    TObj* picture = TObj::CreateChild(root, "P", kindPicture, -1);
    picture->width = 2;
    picture->height = 1;
    // The count starts at 1 because a new part already has its first page.
    for (int32_t i = 1; i < pages; ++i) picture->InsertPage(i, "", -1);
    PutStream(*root.container, PageStreamOf(*picture, page), RawPicture(2, 1, colour));
    return picture;
  }

  // The page's entry and its keyframes with the names of the parts they place.
  static std::string PageText(TObj& part, int32_t page) {
    // Parts are written by name and not by address, so a page and its copy in another document
    // give the same text.
    std::string s = part.pages[static_cast<size_t>(page)].text;
    if (const PlacementList* list = part.PageList(page))
      for (const auto& k : *list)
        s += " " + k->part->name + ":" + std::to_string(k->alpha) + "," + testing::Num(k->x) + "," +
             testing::Num(k->y) + "," + testing::Num(k->scaleX) + "," + testing::Num(k->scaleY) + "," +
             testing::Num(k->angle);
    return s;
  }

 private:
  KindHandlers previous_;
};

// A page number beyond the end is brought down to the last page: 5 becomes 2 on a board of three.
TEST_F(PageTransferTest, ExtractingBeyondTheLastPageCutsOutTheLastPage) {
  auto root = ThreePageBoard();
  services.run.runningRoot = root.get();
  services.log.calls.clear();

  std::unique_ptr<TObj> doc = root->ExtractPage(5);

  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->parent, nullptr);
  ASSERT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->pages[0].text, root->pages[2].text);
  EXPECT_EQ(doc->GetPageId(0), root->GetPageId(2));
  EXPECT_EQ(doc->GetPageName(0), "two");
  // A and C have keyframes on page 2. B is on page 1 and must not come along.
  ASSERT_EQ(doc->children.size(), 2u);
  EXPECT_NE(doc->FindChild("A"), nullptr);
  EXPECT_NE(doc->FindChild("C"), nullptr);
  // The clones sit on exactly the page's keyframes.
  std::string expected = doc->pages[0].text;
  for (const auto& k : *root->PageList(2))
    expected += " " + k->part->name + ":" + std::to_string(k->alpha) + "," + testing::Num(k->x) + "," +
                testing::Num(k->y) + "," + testing::Num(k->scaleX) + "," + testing::Num(k->scaleY) + "," +
                testing::Num(k->angle);
  EXPECT_EQ(PageText(*doc, 0), expected);
  // The extracted page is number 0 in its new document, so its ink moves from "DrawData.2" to
  // "DrawData.0".
  EXPECT_EQ(StreamText(*doc->container, "DrawData.0"), "ink of page two");
  // The single page's duration and effect, 300 and 3, become the running settings of the new
  // document.
  EXPECT_EQ(doc->anim.pageTime, 300);
  EXPECT_EQ(doc->anim.defaultEffect, 3u);
  EXPECT_EQ(doc->scriptData.script, "x = 1");
  // The clones are made while the new document is the running board, which is given back after.
  const std::vector<std::string> roots = services.log.Starting({"running-root:"});
  // Two entries: one for setting the new document as running and one for giving the old board
  // back.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(services.run.runningRoot, root.get());
  EXPECT_EQ(services.log.Starting({"compile:Board"}).back(), "compile:Board");
}

TEST_F(PageTransferTest, ExtractedPageRestoresIntoAnotherBoardWithItsInk) {
  auto source = ThreePageBoard();
  std::unique_ptr<TObj> doc = source->ExtractPage(2);
  ASSERT_NE(doc, nullptr);

  auto target = NewDocument();
  target->InsertPage(1, "x", -1);
  target->InsertPage(2, "y", -1);
  TObj::CreateChild(*target, "B", kindControl, 0);
  services.log.calls.clear();
  ASSERT_TRUE(target->RestorePage(*doc, 1));

  EXPECT_EQ(target->GetPageName(1), "two");
  // Cutting at the first space drops the page's own entry and leaves the keyframes, which is the
  // part that must agree between the two boards.
  EXPECT_EQ(PageText(*target, 1).substr(PageText(*target, 1).find(' ')),
            PageText(*source, 2).substr(PageText(*source, 2).find(' ')));
  EXPECT_NE(target->FindChild("A"), nullptr);
  EXPECT_NE(target->FindChild("C"), nullptr);
  // B was there before and stays, and A and C are added, which makes three.
  EXPECT_EQ(target->children.size(), 3u);
  EXPECT_EQ(StreamText(*target->container, "DrawData.1"), "ink of page two");
  EXPECT_EQ(services.log.Starting({"free-ink"}), (std::vector<std::string>{"free-ink"}));
}

TEST_F(PageTransferTest, RestoringAnExistingChildAddsAKeyframeInsteadOfASecondChild) {
  auto source = ThreePageBoard();
  std::unique_ptr<TObj> doc = source->ExtractPage(0);
  auto target = NewDocument();
  target->InsertPage(1, "x", -1);
  // The existing child is "a" and the document brings "A". The two count as the same child, so
  // case is ignored here, unlike in the name check of a snapshot.
  TObj* existing = TObj::CreateChild(*target, "a", kindControl, 0);

  ASSERT_TRUE(target->RestorePage(*doc, 1));

  EXPECT_EQ(target->children.size(), 1u);
  ASSERT_NE(existing->GetPlacement(1), nullptr);
  EXPECT_EQ(existing->GetPlacement(1)->x, source->FindChild("A")->GetPlacement(0)->x);
  // The new keyframe must point to the target's own child; one that kept pointing to the
  // document's part would dangle once that document is gone.
  EXPECT_EQ(existing->GetPlacement(1)->part, existing);
}

TEST_F(PageTransferTest, PicturePageTravelsWithItsImage) {
  auto source = NewDocument();
  TObj* picture = PictureWith(*source, 2, 1, 0xFF112233);
  std::unique_ptr<TObj> doc = picture->ExtractPage(1);
  ASSERT_NE(doc, nullptr);
  // The extracted part is the root of its document, so the path is "P" and no longer "Board/P".
  EXPECT_EQ(StreamText(*doc->container, "P!0"), RawPicture(2, 1, 0xFF112233));
  EXPECT_EQ(StreamText(*doc->container, "DrawData.0"), "");  // only a document root sends its ink

  auto target = NewDocument();
  // The target is itself a child, so the image has to be stored under "Board/P" and on page 0
  // instead of page 1.
  TObj* other = PictureWith(*target, 2, 0, 0xFF000000);
  ASSERT_TRUE(other->RestorePage(*doc, 0));
  EXPECT_EQ(StreamText(*target->container, "Board/P!0"), RawPicture(2, 1, 0xFF112233));
}

TEST_F(PageTransferTest, MalformedDocumentsAreRefusedWithNothingChanged) {
  auto source = ThreePageBoard();
  std::unique_ptr<TObj> good = source->ExtractPage(2);
  std::unique_ptr<TObj> foreignKeyframe = source->ExtractPage(2);
  // The keyframe now places a part of another board, which is not a child of the document being
  // restored.
  foreignKeyframe->PageList(0)->front()->part = source->FindChild("B");
  std::unique_ptr<TObj> released = source->ExtractPage(2);
  // After release the document has no page left that could be restored.
  released->ReleaseContents();
  auto picture = NewDocument();
  TObj* pictureSource = PictureWith(*picture, 1, 0, 0xFF445566);

  auto target = NewDocument();
  target->InsertPage(1, "x", -1);
  TObj* pictureTarget = PictureWith(*target, 1, 0, 0xFF000000);
  PutStream(*target->container, "DrawData.1", "own ink");
  // Collects what a restore could touch: the text and keyframes of both pages, the number of
  // children, the ink and the picture. Equal text before and after means a refused document left
  // none of it changed.
  const auto state = [&] {
    return PageText(*target, 0) + "|" + PageText(*target, 1) + "|" + std::to_string(target->children.size()) +
           "|" + StreamText(*target->container, "DrawData.1") + "|" +
           StreamText(*target->container, "Board/P!0");
  };
  const std::string before = state();

  // The target has pages 0 and 1. RestorePage refuses a number outside them, where ExtractPage
  // takes the last page instead.
  EXPECT_FALSE(target->RestorePage(*good, 2));
  EXPECT_FALSE(target->RestorePage(*good, -1));
  EXPECT_FALSE(target->RestorePage(*foreignKeyframe, 1));
  EXPECT_FALSE(target->RestorePage(*released, 1));
  EXPECT_FALSE(target->RestorePage(*pictureSource, 1));  // a part, not a document
  // Page 0 exists on this picture, so the refusal can only come from the kinds not matching.
  EXPECT_FALSE(pictureTarget->RestorePage(*good, 0));    // a board is no picture page
  EXPECT_EQ(state(), before);
}

// ---- the look for board sharing ----

// A board whose text part T of 4 x 2 is on both of its pages, with children A and B on both pages of T.
struct SharedBoard {
  // Returning or moving this struct hands over the root without moving the parts themselves, so
  // the plain pointers stay valid.
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TObj* a = nullptr;
  TObj* b = nullptr;
};

SharedBoard MakeSharedBoard() {
  SharedBoard s;
  s.root = TObj::CreateRoot("Board", kindControl);
  s.root->InsertPage(1, "second", -1);
  s.part = TObj::CreateChild(*s.root, "T", kindText, 0);
  s.part->PlaceOnAllPages();
  s.part->width = 4;
  s.part->height = 2;
  // T needs its second page before A and B are placed on all pages, or they would get a keyframe
  // on the first one alone.
  s.part->InsertPage(1, "t1", -1);
  s.a = TObj::CreateChild(*s.part, "A", kindControl, 0);
  s.a->PlaceOnAllPages();
  s.b = TObj::CreateChild(*s.part, "B", kindControl, 0);
  s.b->PlaceOnAllPages();
  return s;
}

class NetImageTest : public DocTest {
 protected:
  void SetUp() override {
    receiver = TObj::CreateBlank();
    receiver->name = "RecForRecive";
    services.net.receivePart = receiver.get();
    SharedBoard s = MakeSharedBoard();
    root = std::move(s.root);
    part = s.part;
    a = s.a;
    b = s.b;
    // n runs over A on pages 0 and 1, then B on pages 0 and 1, so each keyframe has values of its
    // own. B on page 0 is the third and gets x 3, y -3, scales 4 and 5 and angle 0.3.
    int n = 0;
    for (TObj* child : {a, b})
      for (int32_t page = 0; page < 2; ++page) {
        Placement* k = child->GetPlacement(page);
        k->x = ++n;
        k->y = -n;
        k->scaleX = 1 + n;
        k->scaleY = 2 + n;
        k->angle = 0.1 * n;
      }
    // One scale differs on each of the board's pages, so a mix-up of pages or of the two axes
    // would show.
    part->GetPlacement(0)->scaleX = 3;
    part->GetPlacement(1)->scaleY = 5;
    PutStream(*root->container, "Board/T!0", "rich text");
    // The colour of the look is known from here: this is the rendered picture as raw pixels, 4 x 2
    // at four bytes each.
    PutStream(*root->container, "Board/T!2", RawPicture(4, 2, 0xFF204080));
  }

  // Everything a received block may change, as text.
  std::string State() {
    // The streams go in as hashes, which keeps a failure message short while a change in content
    // still shows.
    std::string s = std::to_string(part->width) + "x" + std::to_string(part->height) + " scale " +
                    testing::Num(part->scaleX) + "," + testing::Num(part->scaleY);
    for (const char* stream : {"Board/T!0", "Board/T!1", "Board/T!2"})
      s += std::string(" ") + stream + "=" +
           std::to_string(std::hash<std::string>()(StreamText(*root->container, stream)));
    // A part's keyframes lie on the pages of its parent, so the page count is taken from there:
    // from the board for T, and from T for A and B.
    for (TObj* p : {part, a, b})
      for (int32_t page = 0; page < p->parent->PageCount(); ++page)
        if (const Placement* k = p->GetPlacement(page))
          s += " " + p->name + std::to_string(page) + ":" + testing::Num(k->x) + "," + testing::Num(k->y) +
               "," + testing::Num(k->scaleX) + "," + testing::Num(k->scaleY) + "," + testing::Num(k->angle);
    return s + " flags " + std::to_string(part->changeFlags);
  }

  std::unique_ptr<TObj> receiver;
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;
  TObj* a = nullptr;
  TObj* b = nullptr;
};

TEST_F(NetImageTest, BlockHoldsTheLookTextKeyframesAndNamesInTheirPlaces) {
  // The caller reserves 16 bytes in front. They come back as zeros, and the offset ends up at the
  // size of the block.
  int32_t offset = 16;
  const std::optional<std::vector<uint8_t>> block = part->GetNetImageData(&offset);
  ASSERT_TRUE(block);
  ASSERT_EQ(static_cast<size_t>(offset), block->size());
  EXPECT_EQ(std::vector<uint8_t>(block->begin(), block->begin() + 16), std::vector<uint8_t>(16, 0));

  // Read by hand from the end: the trailer gives d, e and the parent-keyframe length.
  const auto f64 = [&](size_t at) {
    double v;
    std::memcpy(&v, block->data() + at, 8);
    return v;
  };
  // The block can be read just from its end, because the lengths of the look (d), the text (e) and
  // the parent keyframes (k) stand in the trailer, followed by the two scales.
  const size_t L = block->size();
  const auto d = static_cast<size_t>(f64(L - 40));
  const auto e = static_cast<size_t>(f64(L - 32));
  const auto k = static_cast<size_t>(f64(L - 24));
  EXPECT_EQ(f64(L - 16), 1.0);
  EXPECT_EQ(f64(L - 8), 1.0);
  const std::string look(block->begin() + 16, block->begin() + 16 + d);
  EXPECT_EQ(BlobColour(look, 4, 2), 0xFF204080u);
  EXPECT_EQ(std::string(block->begin() + 16 + d, block->begin() + 16 + d + e), "rich text");
  // Two pages with three doubles each (page ID and both scales) make 2 x 24 = 48 bytes.
  ASSERT_EQ(k, 48u);
  const size_t keys = 16 + d + e;
  // Parent keyframes carry page IDs of the board, on whose pages T lies. The child records further
  // down carry page IDs of T.
  EXPECT_EQ(f64(keys), root->GetPageId(0));
  EXPECT_EQ(f64(keys + 8), 3.0);
  EXPECT_EQ(f64(keys + 24), root->GetPageId(1));
  EXPECT_EQ(f64(keys + 40), 5.0);
  int32_t n;
  // A 32-bit byte count stands before the names. Each name is followed by a comma, the last one
  // too, so "A,B," counts 4.
  std::memcpy(&n, block->data() + keys + k, 4);
  EXPECT_EQ(std::string(block->begin() + keys + k + 4, block->begin() + keys + k + 4 + n), "A,B,");
  const size_t records = keys + k + 4 + n;
  // What remains before the trailer are four records of seven doubles, 56 bytes each.
  ASSERT_EQ(L - 40 - records, 4u * 56);
  // Page by page, then in z-order: A and B on page 0, then on page 1.
  const double expected[4][7] = {{double(part->GetPageId(0)), 0, 1, -1, 2, 3, 0.1},
                                 {double(part->GetPageId(0)), 1, 3, -3, 4, 5, 0.3},
                                 {double(part->GetPageId(1)), 0, 2, -2, 3, 4, 0.2},
                                 {double(part->GetPageId(1)), 1, 4, -4, 5, 6, 0.4}};
  for (size_t r = 0; r < 4; ++r)
    for (size_t i = 0; i < 7; ++i)
      EXPECT_DOUBLE_EQ(f64(records + r * 56 + i * 8), expected[r][i]) << r << "," << i;
}

TEST_F(NetImageTest, WithoutOffsetOnlyTheLookIsRefreshed) { EXPECT_FALSE(part->GetNetImageData(nullptr)); }

TEST_F(NetImageTest, AppliedBlockCarriesSizeLookTextAndKeyframesToAnotherBoard) {
  int32_t offset = 0;
  const std::optional<std::vector<uint8_t>> block = part->GetNetImageData(&offset);
  ASSERT_TRUE(block);
  // Taken after the block is made, because making it can write the look streams. The same text at
  // the end shows that applying the block elsewhere left the sending board alone.
  const std::string sent = State();
  (void)sent;

  // The receiving board has the same tree with other keyframes, size and content.
  SharedBoard other = MakeSharedBoard();
  TObj* p = other.part;
  // Giving each keyframe just its part resets the other fields to their defaults, so matching
  // values later must come from the block.
  for (TObj* child : {other.a, other.b})
    for (int32_t page = 0; page < 2; ++page) *child->GetPlacement(page) = Placement{child};
  p->width = 8;
  PutStream(*other.root->container, "Board/T!0", "old text");
  PutStream(*other.root->container, "Board/T!2", "stale");
  services.log.calls.clear();

  ASSERT_TRUE(p->ApplyNetImageData(*block, 4, 2, true));

  EXPECT_EQ(p->width, 4);
  EXPECT_EQ(StreamText(*other.root->container, "Board/T!0"), "rich text");
  // The look is kept twice: as it arrived in "!1" and as raw pixels in "!2".
  EXPECT_EQ(BlobColour(StreamText(*other.root->container, "Board/T!1"), 4, 2), 0xFF204080u);
  EXPECT_EQ(StreamText(*other.root->container, "Board/T!2"), RawPicture(4, 2, 0xFF204080));
  for (TObj* child : {other.a, other.b})
    for (int32_t page = 0; page < 2; ++page) {
      const Placement& got = *child->GetPlacement(page);
      // The sender's child is picked by role, not by pointer, since the two boards have separate
      // parts.
      const Placement& want = *(child == other.a ? a : b)->GetPlacement(page);
      EXPECT_TRUE(got.x == want.x && got.y == want.y && got.scaleX == want.scaleX &&
                  got.scaleY == want.scaleY && got.angle == want.angle)
          << child->name << page;
    }
  EXPECT_EQ(p->GetPlacement(0)->scaleX, 3);
  EXPECT_EQ(p->GetPlacement(1)->scaleY, 5);
  EXPECT_EQ(State(), sent);
  // The shown page's keyframes are taken up by the children and the part, as changes from the network.
  EXPECT_EQ(other.a->x, 1);
  EXPECT_EQ(p->scaleX, 3);
  for (const std::string& notice : services.log.Starting({"notice:"}))
    EXPECT_NE(notice.find(":RecForRecive:"), std::string::npos) << notice;
  EXPECT_EQ(p->changeFlags & cfAllChanged, cfAllChanged);
}

// A full block of the test part built by hand: look "LOOK", no text, the given parent and child records
// and names.
struct HandBlock {
  // Build writes the fields in the order of a real block, and without overrides the trailer states
  // their true lengths. No text bytes are ever written, so any e other than 0 is a false claim.
  std::vector<std::array<double, 3>> parentKeys;
  std::string names = "A,B,";
  std::vector<std::array<double, 7>> childKeys;
  std::string look = "LOOK";
  std::optional<double> d, k;  // the trailer's lengths when they are not those of the fields
  double e = 0, scale = 1;
  std::vector<uint8_t> Build() const {
    HandBytes b;
    b.Raw(look);
    for (const auto& r : parentKeys)
      for (double v : r) b.F64(v);
    b.I32(static_cast<int32_t>(names.size())).Raw(names);
    for (const auto& r : childKeys)
      for (double v : r) b.F64(v);
    // The parent length defaults to 24 bytes for each record, three doubles. d and k replace the
    // true lengths when a test sets them.
    b.F64(d.value_or(double(look.size()))).F64(e).F64(k.value_or(24.0 * parentKeys.size()));
    b.F64(scale).F64(scale);
    return b.bytes;
  }
};

TEST_F(NetImageTest, UnknownPageIdsAndChildNumbersAreSkipped) {
  HandBlock hand;
  const double page1 = part->GetPageId(1);
  hand.parentKeys = {{12345, 9, 9}, {double(root->GetPageId(1)), 7, 8}};
  // The first record names an unknown page and the second a child number beyond A (0) and B (1).
  // Both are skipped without refusing the block, and the third still reaches B on page 1.
  hand.childKeys = {
      {12345, 0, 50, 50, 50, 50, 50}, {page1, 2, 60, 60, 60, 60, 60}, {page1, 1, 70, 71, 72, 73, 74}};
  const Placement before = *a->GetPlacement(1);
  const Placement parentBefore = *part->GetPlacement(0);

  ASSERT_TRUE(part->ApplyNetImageData(hand.Build(), 4, 2, true));

  EXPECT_EQ(a->GetPlacement(1)->x, before.x);
  EXPECT_EQ(a->GetPlacement(0)->x, 1);
  EXPECT_EQ(part->GetPlacement(0)->scaleX, parentBefore.scaleX);
  EXPECT_EQ(part->GetPlacement(1)->scaleX, 7);
  EXPECT_EQ(part->GetPlacement(1)->scaleY, 8);
  const Placement& got = *b->GetPlacement(1);
  EXPECT_TRUE(got.x == 70 && got.y == 71 && got.scaleX == 72 && got.scaleY == 73 && got.angle == 74);
  // "LOOK" is no picture, yet it is stored as it came: the bytes of the look are not checked
  // before they are written.
  EXPECT_EQ(StreamText(*root->container, "Board/T!1"), "LOOK");
}

TEST_F(NetImageTest, ShortFormChangesTheScalesOnlyWhenTheyDiffer) {
  // Events are logged just when a script listens to them, so all are bound first; otherwise the
  // empty list below would prove nothing.
  testing::BindAllEvents(*part);
  HandBytes same;
  // The short form is a look followed by two scales and has neither records nor a trailer. 1 and 1
  // are what the part already has, so no event or notice may follow.
  same.Raw(BlobOf(*root->container, 4, 2, 0xFF00FF00)).F64(1).F64(1);
  services.log.calls.clear();
  ASSERT_TRUE(part->ApplyNetImageData(same.bytes, 4, 2, false));
  EXPECT_TRUE(services.log.Starting({"event:T:6", "event:T:8", "notice:"}).empty());
  // The stream receives the complete block, including the 16 bytes of the scales behind the
  // picture.
  EXPECT_EQ(StreamText(*root->container, "Board/T!1"), Bytes(same.bytes));
  EXPECT_EQ(StreamText(*root->container, "Board/T!2"), RawPicture(4, 2, 0xFF00FF00));

  HandBytes other;
  other.Raw(BlobOf(*root->container, 4, 2, 0xFF00FF00)).F64(2).F64(0.5);
  ASSERT_TRUE(part->ApplyNetImageData(other.bytes, 4, 2, false));
  EXPECT_EQ(part->scaleX, 2);
  EXPECT_EQ(part->scaleY, 0.5);
  // The new scales also go into the keyframe of the page the board shows, so the part and its
  // keyframe agree.
  EXPECT_EQ(part->GetPlacement(root->pageIndex)->scaleX, 2);
  EXPECT_EQ(part->GetPlacement(root->pageIndex)->scaleY, 0.5);
  EXPECT_EQ(services.log.Starting({"event:T:6", "event:T:8"}),
            (std::vector<std::string>{"event:T:6", "event:T:8"}));
}

struct MalformedCase {
  const char* label;
  bool fullForm;
  int32_t w, h;
  std::vector<uint8_t> block;
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.label; }

// The smallest short form: zeros as the look, then the two scales. With no look bytes it is
// exactly 16 bytes long.
std::vector<uint8_t> ShortBlock(double sx, double sy, size_t lookBytes = 4) {
  HandBytes b;
  b.Zeros(lookBytes).F64(sx).F64(sy);
  return b.bytes;
}

std::vector<MalformedCase> MalformedCases() {
  HandBlock good;
  good.parentKeys = {{0, 1, 1}};
  good.childKeys = {{0, 0, 1, 2, 3, 4, 5}};
  // Changes one thing in a copy of the good block, so a refusal can be put down to that one
  // defect.
  auto with = [&](auto change) {
    HandBlock b = good;
    change(b);
    return b.Build();
  };
  std::vector<uint8_t> cut = good.Build();
  cut.erase(cut.begin() + 4);  // one byte of the look missing: every length is off by one
  std::vector<uint8_t> oddRecords = good.Build();
  // One byte in front of the 40-byte trailer makes the child records 57 bytes long, which is no
  // multiple of 56.
  oddRecords.insert(oddRecords.end() - 40, 0);
  std::vector<uint8_t> badNames = good.Build();
  const int32_t huge = 1 << 30;
  // The length of the names stands behind the 4 bytes of "LOOK" and one parent record of 24 bytes,
  // so at byte 28.
  std::memcpy(badNames.data() + 4 + 24, &huge, 4);
  std::vector<uint8_t> negativeNames = good.Build();
  // A negative length passes a check against an upper bound alone, and turns into a huge number
  // when converted to an unsigned size.
  const int32_t negative = -1;
  std::memcpy(negativeNames.data() + 4 + 24, &negative, 4);
  // Several cases lie right beside a limit: 39 bytes against a trailer of 40, 15 against two
  // scales of 16, and a width of 10001 against the largest side of 10000. 1e12 and -3e9 do not fit
  // 32 bits, and converting such a double, or a NaN, to an integer is undefined, so the range has
  // to be checked before the conversion.
  return {
      {"ShorterThanTheTrailer", true, 4, 2, std::vector<uint8_t>(39, 0)},
      {"FieldsDoNotAddUp", true, 4, 2, cut},
      {"LookLengthNaN", true, 4, 2, with([](HandBlock& b) { b.d = kNaN; })},
      {"LookLengthInfinite", true, 4, 2, with([](HandBlock& b) { b.d = kInf; })},
      {"LookLengthNegative", true, 4, 2, with([](HandBlock& b) { b.d = -4; })},
      {"LookLengthBeyondTheBlock", true, 4, 2, with([](HandBlock& b) { b.d = 1e9; })},
      {"TextLengthBeyondTheBlock", true, 4, 2, with([](HandBlock& b) { b.e = 1e300; })},
      {"ParentKeyframesNotWholeRecords", true, 4, 2, with([](HandBlock& b) { b.k = 20; })},
      {"NamesLengthBeyondTheBlock", true, 4, 2, badNames},
      {"NamesLengthNegative", true, 4, 2, negativeNames},
      {"ChildKeyframesNotWholeRecords", true, 4, 2, oddRecords},
      {"ParentPageIdNaN", true, 4, 2, with([](HandBlock& b) { b.parentKeys[0][0] = kNaN; })},
      {"ParentPageIdOutOfRange", true, 4, 2, with([](HandBlock& b) { b.parentKeys[0][0] = 1e12; })},
      {"ParentScaleInfinite", true, 4, 2, with([](HandBlock& b) { b.parentKeys[0][1] = -kInf; })},
      {"ChildPageIdNaN", true, 4, 2, with([](HandBlock& b) { b.childKeys[0][0] = kNaN; })},
      {"ChildNumberOutOfRange", true, 4, 2, with([](HandBlock& b) { b.childKeys[0][1] = -3e9; })},
      {"ChildNumberNaN", true, 4, 2, with([](HandBlock& b) { b.childKeys[0][1] = kNaN; })},
      {"ChildAngleNaN", true, 4, 2, with([](HandBlock& b) { b.childKeys[0][6] = kNaN; })},
      {"TrailerScaleNaN", true, 4, 2, with([](HandBlock& b) { b.scale = kNaN; })},
      {"ShortFormWithoutScales", false, 4, 2, std::vector<uint8_t>(15, 0)},
      {"ShortFormScaleNaN", false, 4, 2, ShortBlock(kNaN, 1)},
      {"ShortFormScaleInfinite", false, 4, 2, ShortBlock(2, kInf)},
      {"WidthZero", true, 0, 2, good.Build()},
      {"HeightNegative", false, 4, -2, ShortBlock(2, 2)},
      {"WidthBeyondAnyPart", false, 10001, 2, ShortBlock(2, 2)},
  };
}

class MalformedNetImage : public NetImageTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedNetImage, IsRefusedWholeWithNothingChanged) {
  const MalformedCase& c = GetParam();
  // State includes the change flags, so starting from 0 makes any flag set by a refused block
  // visible.
  part->SetChangeFlags(0);
  const std::string before = State();
  services.log.calls.clear();
  EXPECT_FALSE(part->ApplyNetImageData(c.block, c.w, c.h, c.fullForm));
  EXPECT_EQ(State(), before);
  // The log must be completely empty: a block is checked to its end before the first event, notice
  // or other recorded call goes out.
  EXPECT_TRUE(services.log.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedNetImage, ::testing::ValuesIn(MalformedCases()),
                         [](const ::testing::TestParamInfo<MalformedCase>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(NetImageTest, BlockAtExactlyTheLimitsIsTaken) {
  // The largest side a part may have, and a block holding only its trailer (no look, no records).
  HandBlock empty;
  // Without names and look, what remains is the 4-byte name count of 0 and the trailer, 44 bytes
  // in all.
  empty.names = "";
  empty.look = "";
  EXPECT_TRUE(part->ApplyNetImageData(empty.Build(), 4, 2, true));
  // 10000 is accepted here while the malformed cases refuse 10001, which fixes the limit from both
  // sides.
  EXPECT_TRUE(part->ApplyNetImageData(ShortBlock(1, 1, 0), 10000, 1, false));
  EXPECT_EQ(part->width, 10000);
}

}  // namespace
}  // namespace quillory::transfer_test
