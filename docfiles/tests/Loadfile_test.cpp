// Opening files by extension on the hand-made files of tests/fixtures/docfiles (make.py) and the boards
// of tests/fixtures/documents: the part each extension builds, kinds without a loader, documents and
// their password, numbered sequences, preload, the page limit of mode 3, the link part of mode 118, mode
// 130 and the selection.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Procutil.h"
#include "core/tests/Containertest.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "media/Services.h"
#include "parts/Imageobj.h"
#include "parts/Metafileobj.h"
#include "parts/Textobj.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::loadfile_test {
namespace {

// Compared as a part of the message, since the box also holds the path.
const char kNotYet[] = "この種類のﾌｧｲﾙをまだ開けません。";
const char kReadErrorTail[] = "\rの読み込みｴﾗｰが発生しました。";
// The offset of the option word and of the password in a container header.
constexpr size_t kOptionWordAt = 2316;
// Both offsets count from the start of the container header, not of the file. Where a picture
// stands in front of the board, the header's own position has to be added.
constexpr size_t kPasswordAt = 2456;

// The name is simply appended, so it may lead out of the folder, as "../gif/cross.gif" does in the
// extension rows.
std::string DocfilesFixture(const std::string& name) {
  return std::string(QUILLORY_FIXTURES) + "/docfiles/" + name;
}
std::string DocumentFixture(const std::string& name) {
  return std::string(QUILLORY_FIXTURES) + "/documents/" + name;
}

// Kind data of the kinds whose loaders are faked here: what the loader was given.
struct LoaderProbe final : KindData {
  // Both stay empty until the fake LoadFile accepts a file, so a test can compare them with what
  // it passed in.
  std::string path, label;
};

// Stand-in loaders for the kinds whose own loaders these tests do not register (table, sound, MIDI,
// execution).
struct FakeLoaders {
  // With `accepts` false the loader reports failure and stores nothing, which lets a test follow
  // what opening does after a refusal.
  static KindHandlers Make(bool accepts) {
    KindHandlers k;
    k.create = [](TObj&) -> std::unique_ptr<KindData> { return std::make_unique<LoaderProbe>(); };
    // The unary plus turns each lambda into a plain function pointer. Without it the two branches
    // would have different closure types. Neither lambda may capture anything, or the conversion
    // is lost.
    k.LoadFile = accepts ? +[](KindData& d, const std::string& path, const std::string& label) {
      // The cast holds because `create` of the same handlers makes a LoaderProbe for the part.
      static_cast<LoaderProbe&>(d).path = path;
      static_cast<LoaderProbe&>(d).label = label;
      return true;
    }
                         : +[](KindData&, const std::string&, const std::string&) { return false; };
    return k;
  }
};

// Gives fixed counts whatever the kind data, because the fake table loader keeps a path and a
// label but no cells.
class TableOfThreeByFour final : public NullTablesServices {
 public:
  int32_t ColumnCount(KindData&) override { return 3; }
  int32_t RowCount(KindData&) override { return 4; }
};

class ScriptedMedia final : public NullMediaServices {
 public:
  bool available = true;
  bool video = false;
  bool returnsPart = true;
  std::vector<std::string> imported;
  // The path is recorded before `available` is looked at, so `imported` also shows calls that were
  // turned down. The part leaves as a raw pointer that the caller has to own. Available without a
  // part stands for an import that ran and built nothing.
  MediaImportResult ImportMediaFile(const std::string& path) override {
    imported.push_back(path);
    MediaImportResult r;
    r.available = available;
    if (available && returnsPart) r.part = TObj::CreateRoot("media", kindPicture).release();
    r.hasVideo = video;
    return r;
  }
};

class ScriptedPasswordDialog final : public NullDialogsServices {
 public:
  // Refusing is the default, so a test has to allow a protected document explicitly.
  bool accept = false;
  std::vector<std::string> captions, expected, files;
  bool AskDocumentPassword(const std::string& caption, const std::string& password,
                           const std::string& file) override {
    captions.push_back(caption);
    expected.push_back(password);
    files.push_back(file);
    return accept;
  }
};

class BoardShell final : public NullShellServices {
 public:
  TObj* root = nullptr;
  // Owns the part handed over and keeps it alive for the test's checks. `root` above it is a plain
  // pointer that the test sets and clears, and switching does not change it.
  std::unique_ptr<TObj> switchedTo;
  TObj* DocumentRoot() override { return root; }
  void SwitchDocument(std::unique_ptr<TObj>& part) override { switchedTo = std::move(part); }
};

class SelectionRun final : public NullRunServices {
 public:
  std::vector<TObj*> selected;
  // Null is recorded like any other value, so a test can tell "selected nothing" from "was not
  // called". The pointers are not owned and may be followed only while their board lives.
  void SetActivePart(TObj* part) override { selected.push_back(part); }
};

class LoadFileTest : public ::testing::Test {
 protected:
  // The program-wide cache and drop state are replaced for the test. `cache_` is declared before
  // `previousCache_`, so it is fully built when its address is installed here; swapping the two
  // declarations would break that.
  LoadFileTest() : previousCache_(InstallFileM(&cache_)) {
    RegisterImageKinds();
    RegisterMetafileKind();
    RegisterTextKind();
    Drops() = DropState{};
  }
  ~LoadFileTest() override {
    for (const auto& [kind, handlers] : replaced_) RegisterKind(kind, handlers);
    // The held part is a raw pointer, so it has to be deleted before the state is overwritten, or
    // its address would be lost. Deleting null is harmless when a test left nothing behind.
    delete Drops().PreloadedPart;
    Drops() = DropState{};
    // Runs while `cache_` still exists, because members are destroyed after this body. The program
    // is therefore not left with the address of a dead cache.
    InstallFileM(previousCache_);
  }
  // RegisterKind hands back the handlers it displaces, and the destructor registers them again in
  // the order of replacement. Fake a kind at most once per test, so that the handlers saved for it
  // are the real ones.
  void FakeLoader(uint8_t kind, bool accepts) {
    replaced_.emplace_back(kind, RegisterKind(kind, FakeLoaders::Make(accepts)));
  }
  // Opens `path` in preload mode and takes the part it built.
  std::unique_ptr<TObj> Preload(const std::string& path, int32_t* result = nullptr, int32_t sequence = 0) {
    const int32_t r = LoadFile(path, nullptr, 0, 0, 0, true, 0, sequence);
    if (result) *result = r;
    // Takes over the raw pointer. Clearing it on the next line keeps the fixture's destructor, or
    // a later load, from freeing the same part a second time.
    std::unique_ptr<TObj> part(Drops().PreloadedPart);
    Drops().PreloadedPart = nullptr;
    return part;
  }
  std::string CopyFixture(const std::string& from, const std::string& name) {
    // copy_file throws if the target exists, so a name can be used once per test unless the old
    // file is removed first.
    std::filesystem::copy_file(from, dir_ / name);
    return dir_ / name;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : ui_.boxes) texts.push_back(box.text);
    return texts;
  }

  TFileM cache_{16 << 20};
  TFileM* previousCache_;
  testing::RecordingUiHost ui_;
  testing::TempDir dir_;
  std::vector<std::pair<uint8_t, KindHandlers>> replaced_;
  TableOfThreeByFour tables_;
  // Members are destroyed in reverse order, so declaring each slot after its service makes the
  // slot go first. Keep the pairs in this order.
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot_{&tables_};
  ScriptedMedia media_;
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot_{&media_};
  ScriptedPasswordDialog dialog_;
  platform::ScopedService<DialogsSlot, DialogsServices> dialogSlot_{&dialog_};
  BoardShell shell_;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot_{&shell_};
  SelectionRun run_;
  platform::ScopedService<RunSlot, RunServices> runSlot_{&run_};
};

// --- One file per row of the extension table ---

struct ExtensionRow {
  const char* caseName;
  const char* fixture;
  const char* fileName;
  uint8_t kind;
  // A width of 0 leaves the size unchecked, as for the MIDI and sound rows.
  int32_t width, height;
  const char* hint;
  uint8_t mouseModes;
};

class LoadFileByExtensionTest : public LoadFileTest, public ::testing::WithParamInterface<ExtensionRow> {};

TEST_P(LoadFileByExtensionTest, BuildsThePartOfTheRow) {
  // Tables, MIDI and sounds get fake loaders that accept; the picture rows run through the real
  // loaders that the fixture registered.
  for (uint8_t kind : {kindTable, kindMidi, kindSound}) FakeLoader(kind, true);
  const ExtensionRow& row = GetParam();
  // The copy carries the row's own file name, so the kind, the part name and the hint text follow
  // from that name and not from the fixture's. For example seq_blue.bmp becomes blue.BMP, which
  // also covers an extension in capitals.
  const std::string path = CopyFixture(DocfilesFixture(row.fixture), row.fileName);
  int32_t result = 0;
  std::unique_ptr<TObj> part = Preload(path, &result);
  ASSERT_NE(part, nullptr) << ::testing::PrintToString(BoxTexts());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(part->kind, row.kind);
  EXPECT_EQ(part->name, std::filesystem::path(row.fileName).stem().string());
  // A preloaded part belongs to no board yet.
  EXPECT_EQ(part->parent, nullptr);
  if (row.width) {
    EXPECT_EQ(part->width, row.width);
    EXPECT_EQ(part->height, row.height);
  }
  EXPECT_EQ(part->memo, row.hint);
  EXPECT_EQ(part->anim.mouseModes, row.mouseModes);
  // The cast gives null for parts built by a real loader, so the path is checked for the faked
  // kinds alone.
  if (auto* probe = dynamic_cast<LoaderProbe*>(part->kindData.get())) {
    EXPECT_EQ(probe->path, path);
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits. The hints of MIDI and sound quote the file name without its extension: bell.wav gives
// "bell".
INSTANTIATE_TEST_SUITE_P(
    Rows, LoadFileByExtensionTest,
    ::testing::Values(ExtensionRow{"Png", "seq_red.png", "red.png", kindPicture, 2, 2, "", 0},
                      ExtensionRow{"BmpUpperCase", "seq_blue.bmp", "blue.BMP", kindPicture, 2, 2, "", 0},
                      ExtensionRow{"Icon", "mono32.ico", "mono.ico", kindPicture, 32, 32, "", 0},
                      ExtensionRow{"BitmapNamedIcon", "bitmap_named.ico", "bm.ico", kindPicture, 2, 2, "", 0},
                      // three frames: the pages turn by themselves
                      ExtensionRow{"AnimatedGif", "../gif/cross.gif", "anim.gif", kindPicture, 3, 3, "", 4},
                      ExtensionRow{
                          "Table", "table.csv", "values.csv", kindTable, 300, 125,
                          "上下のﾄﾞﾗｯｸﾞで表の値が変化します。左右のﾄﾞﾗｯｸﾞで上下の変化量が変わります。"
                          "ﾏｳｽｶｰｿﾙが枠上にある時はｷｰﾎﾞｰﾄﾞからの入力も可能です。",
                          0},
                      ExtensionRow{"MidiUnchecked", "tune.mid", "tune.mid", kindMidi, 0, 0,
                                   "ｸﾘｯｸで\"tune\"MIDIを再生します。", 3},
                      ExtensionRow{"Sound", "sound.wav", "bell.wav", kindSound, 0, 0,
                                   "ｸﾘｯｸで\"bell\"ｻｳﾝﾄﾞを再生します。", 3}),
    [](const ::testing::TestParamInfo<ExtensionRow>& info) { return std::string(info.param.caseName); });

TEST_F(LoadFileTest, IconKeyRulesMakeTheRightPixelsTransparent) {
  const struct {
    const char* fixture;
    int32_t x, y;
    bool transparent;
  } cases[] = {{"bitmap_named.ico", 0, 0, true},
               {"bitmap_named.ico", 1, 1, true},
               {"bitmap_named.ico", 1, 0, false},
               {"mono32.ico", 5, 2, true},
               {"mono32.ico", 5, 20, false}};
  for (const auto& c : cases) {
    // The difference of the addresses is the row's index, giving k0.ico to k4.ico. Two fixtures
    // serve five rows, and a second copy under the same name would fail.
    std::unique_ptr<TObj> part =
        Preload(CopyFixture(DocfilesFixture(c.fixture), "k" + std::to_string(&c - cases) + ".ico"));
    ASSERT_NE(part, nullptr);
    auto& data = static_cast<TImageObjData&>(*part->kindData);
    TImg image(part->width, part->height);
    const TRect r = image.placeRect();
    // Decodes page 0 into an image of the part's own size, so that x and y of the row count from
    // the top-left corner of the picture.
    image.ReloadRegion(data.GetPageImageStream(0, true), r.left, r.top, r.right, r.bottom);
    const uint32_t pixel = image.Row(c.y)[c.x];
    // The top byte of a pixel is its alpha, and 0 means fully transparent. The colour is not
    // compared.
    EXPECT_EQ((pixel >> 24) == 0, c.transparent)
        << c.fixture << " at " << c.x << "," << c.y << ": " << std::hex << pixel;
  }
}

TEST_F(LoadFileTest, AKindWithoutALoaderSaysSoAndBuildsNothing) {
  // Takes the media import out as well; otherwise it could supply a part for the files that no
  // loader accepts.
  media_.available = false;
  const struct {
    const char* fixture;
    const char* name;
  } cases[] = {{"table.csv", "a.csv"},
               {"tune.mid", "b.mid"},
               {"sound.wav", "c.wav"},
               {"tune.mid", "e.avi"},
               {"tune.mid", "f.url"}};
  for (const auto& c : cases) {
    ui_.boxes.clear();
    const std::string path = CopyFixture(DocfilesFixture(c.fixture), c.name);
    int32_t result = 0;
    EXPECT_EQ(Preload(path, &result), nullptr) << c.name;
    // The result is 1 although no part was built, so it does not tell success from failure here.
    // The null part does.
    EXPECT_EQ(result, 1);
    ASSERT_EQ(ui_.boxes.size(), 1u) << c.name;
    EXPECT_NE(ui_.boxes[0].text.find(path), std::string::npos);
    EXPECT_NE(ui_.boxes[0].text.find(kNotYet), std::string::npos);
  }
}

TEST_F(LoadFileTest, ARefusedSoundGoesOnToTheMediaImport) {
  // A loader that is present but returns false is a different case from a kind without a loader:
  // opening moves on to the next way instead of giving the "cannot open yet" message.
  FakeLoader(kindSound, false);
  media_.video = true;
  const std::string path = CopyFixture(DocfilesFixture("sound.wav"), "x.wav");
  int32_t result = 0;
  std::unique_ptr<TObj> part = Preload(path, &result);
  ASSERT_NE(part, nullptr);
  // The result is 2 for an import that reports video, against 1 for the plain files of the
  // extension rows.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(media_.imported, std::vector<std::string>{path});
  // The name is the one the import gave its part, not "x" from the file.
  EXPECT_EQ(part->name, "media");
}

TEST_F(LoadFileTest, AnUnreadableBoardBecomesAnExecutionPartSilently) {
  FakeLoader(kindExecution, true);
  // MIDI bytes under a board's extension: the document reader cannot make a board of them, and the
  // file is kept as an execution part that remembers its path.
  const std::string path = CopyFixture(DocfilesFixture("tune.mid"), "lesson.bhn");
  std::unique_ptr<TObj> part = Preload(path);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->kind, kindExecution);
  EXPECT_EQ(static_cast<LoaderProbe&>(*part->kindData).path, path);
  // Only the document reader's own notice, none of opening.
  for (const std::string& text : BoxTexts()) EXPECT_EQ(text.find(kNotYet), std::string::npos);
  // The execution part is made without trying the media import on the way.
  EXPECT_TRUE(media_.imported.empty());
}

// --- Documents ---

std::string WriteDocumentCopy(const std::string& from, const std::string& to, size_t headerAt,
                              uint32_t setBits, const std::string& password) {
  std::vector<uint8_t> bytes = testing::ReadAll(from);
  uint32_t flags;
  // Copied byte by byte because the word need not be aligned: with the header at 177 it lies at
  // 177 + 2316 = 2493, an odd offset. The bits already set are kept.
  std::memcpy(&flags, bytes.data() + headerAt + kOptionWordAt, 4);
  flags |= setBits;
  std::memcpy(bytes.data() + headerAt + kOptionWordAt, &flags, 4);
  // The whole field of 32 bytes is cleared first, so no rest of an earlier password follows a
  // shorter new one. The password given must fit into these 32 bytes.
  std::memset(bytes.data() + headerAt + kPasswordAt, 0, 32);
  std::memcpy(bytes.data() + headerAt + kPasswordAt, password.data(), password.size());
  testing::WriteAll(to, bytes);
  return to;
}

// The JPEG parts file's container begins behind its picture.
constexpr size_t kPartsFileHeaderAt = 177;

TEST_F(LoadFileTest, AJpegPartsFileOpensAsItsBoardAndWithOptionBit28AsAPicture) {
  std::unique_ptr<TObj> board = Preload(CopyFixture(DocumentFixture("parts570.jpg"), "board.jpg"));
  ASSERT_NE(board, nullptr);
  EXPECT_NE(board->kind, kindPicture);
  EXPECT_NE(board->container, nullptr);

  // The same file with nothing changed but bit 28 and an emptied password field, so the different
  // outcome comes from the option word.
  const std::string plain = WriteDocumentCopy(DocumentFixture("parts570.jpg"), dir_ / "plain.jpg",
                                              kPartsFileHeaderAt, 1u << 28, "");
  std::unique_ptr<TObj> picture = Preload(plain);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, kindPicture);
  EXPECT_EQ(picture->name, "plain");
}

// A board file that opens only as the picture in front of it says so; a photograph does not, nor a board
// that asks to be read as its picture (option bit 28).
TEST_F(LoadFileTest, ABoardReadAsItsPictureBecauseItIsDamagedSaysSo) {
  // The photograph: the picture in front of a JPEG parts file, as long as its trailer says.
  const std::vector<uint8_t> board = testing::ReadAll(DocumentFixture("parts571.jpg"));
  int32_t pictureEnd = 0;
  // The length of the picture is stored as four bytes that begin ten bytes before the end of the
  // file. Cutting the file there leaves a JPEG without any board behind it.
  std::memcpy(&pictureEnd, board.data() + board.size() - 10, 4);
  testing::WriteAll(dir_ / "photo.jpg", {board.begin(), board.begin() + pictureEnd});
  const std::string damaged = CopyFixture(DocumentFixture("damaged571.jpeg"), "damaged.jpeg");
  struct Case {
    std::string path;
    std::vector<std::string> boxes;
  };
  // The boxes are compared as a complete list, so an empty list demands that opening stays silent.
  // The damaged board must give exactly one box that names its path and says that it is read as a
  // picture.
  const Case cases[] = {
      {damaged,
       {damaged + "\r読み込みｴﾗｰが発生しました。\r\rﾎﾞｰﾄﾞのﾃﾞｰﾀが読込めないため、画像として読み込みます。"}},
      {dir_ / "photo.jpg", {}},
      {WriteDocumentCopy(DocumentFixture("parts570.jpg"), dir_ / "asked.jpg", kPartsFileHeaderAt, 1u << 28,
                         ""),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ui_.boxes.clear();
    std::unique_ptr<TObj> picture = Preload(c.path);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->kind, kindPicture);
    EXPECT_EQ(picture->width, 16);
    EXPECT_EQ(BoxTexts(), c.boxes);
  }
}

TEST_F(LoadFileTest, APasswordIsAskedForUnlessThePasswordFileHoldsItsCode) {
  const std::string path =
      WriteDocumentCopy(DocumentFixture("plain.bhn"), dir_ / "locked.bhn", 0, 1u << 24, "secret");
  // No dialog answer: refused without a message.
  EXPECT_EQ(Preload(path), nullptr);
  // The count of questions is followed through the test: 1 after the refusal, 2 after the accepted
  // answer, 3 with a password file that lacks the code, and still 3 once the file holds it.
  ASSERT_EQ(dialog_.captions.size(), 1u);
  EXPECT_EQ(dialog_.captions[0], "ﾊﾟｽﾜｰﾄﾞ入力 - locked.bhn");
  EXPECT_EQ(dialog_.expected[0], "secret");
  // The password file lies beside the document and takes its name without the extension, followed
  // by "_Password.txt".
  EXPECT_EQ(dialog_.files[0], dir_ / "locked_Password.txt");
  EXPECT_TRUE(ui_.boxes.empty());

  dialog_.accept = true;
  EXPECT_NE(Preload(path), nullptr);
  EXPECT_EQ(dialog_.captions.size(), 2u);

  dialog_.accept = false;
  testing::WriteAll(dir_ / "locked_Password.txt", {'x', '\n'});
  EXPECT_EQ(Preload(path), nullptr) << "a password file without the code";
  // The code stands between other text and a line end, so the check has to find it inside the file
  // and not compare the whole content.
  const std::string code = "saved " + MakeMachineBoundCode("secret") + "\n";
  testing::WriteAll(dir_ / "locked_Password.txt", std::vector<uint8_t>(code.begin(), code.end()));
  EXPECT_NE(Preload(path), nullptr);
  EXPECT_EQ(dialog_.captions.size(), 3u) << "no question with the code in the password file";
}

// A protected board behind a JPEG picture, dropped or chosen in the open dialog, is asked for as well,
// and neither refused nor without a password dialog does it come in, not even as its picture.
TEST_F(LoadFileTest, AProtectedJpegPartsFileIsAskedForAndWithoutADialogRefused) {
  // In this fixture the container header begins at 0x10000, that is 65536, and not at 177 as in
  // parts570.jpg.
  const std::string path =
      WriteDocumentCopy(DocumentFixture("parts571.jpg"), dir_ / "locked.jpeg", 0x10000, 1u << 24, "secret");
  EXPECT_EQ(Preload(path), nullptr);
  EXPECT_EQ(dialog_.captions, std::vector<std::string>{"ﾊﾟｽﾜｰﾄﾞ入力 - locked.jpeg"});
  NullDialogsServices missing;
  // Covers the scripted dialog until the end of the test. `missing` is declared before it, so it
  // outlives its place in the slot.
  platform::ScopedService<DialogsSlot, DialogsServices> noDialog{&missing};
  EXPECT_EQ(Preload(path), nullptr);
  EXPECT_TRUE(ui_.boxes.empty());
}

// --- Numbered sequences ---

class SequenceTest : public LoadFileTest {
 protected:
  SequenceTest() {
    // Five of these belong together. Scan03.PNG differs in case alone, other04.png has another
    // stem, and scan04.bmp below has the right stem but another extension, so the last two must
    // stay out of the sequence.
    for (const char* name :
         {"scan01.png", "scan02.png", "Scan03.PNG", "scan9.png", "scan10.png", "other04.png"})
      CopyFixture(DocfilesFixture("seq_red.png"), name);
    CopyFixture(DocfilesFixture("seq_blue.bmp"), "scan04.bmp");
  }
};

TEST_F(SequenceTest, FindsTheSequenceInLengthThenTextOrder) {
  // With the answer 2 the sequence is taken without a question; the value 1, used further down,
  // takes the single file, also without a question.
  Drops().SequenceLoadAnswer = 2;
  std::vector<std::string> list;
  EXPECT_EQ(FindNumberedSequence(dir_ / "scan02.png", list), 1);
  // Shorter names come first, so scan9 stands before scan01 although 9 is the larger number. Among
  // names of equal length the text decides without regard to case, which puts Scan03 between
  // scan02 and scan10.
  const std::vector<std::string> expected = {dir_ / "scan9.png", dir_ / "scan01.png", dir_ / "scan02.png",
                                             dir_ / "Scan03.PNG", dir_ / "scan10.png"};
  EXPECT_EQ(list, expected);
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(SequenceTest, AsksTheExactQuestionAndNoLoadsTheFileAlone) {
  std::vector<std::string> list;
  ui_.answers.push_back(platform::mrNo);
  EXPECT_EQ(FindNumberedSequence(dir_ / "scan01.png", list), 0);
  EXPECT_EQ(list, std::vector<std::string>{dir_ / "scan01.png"});
  ASSERT_EQ(ui_.boxes.size(), 1u);
  // The question quotes the first two names of the sorted list, so scan9.png leads even though
  // scan01.png is the file being opened.
  EXPECT_EQ(ui_.boxes[0].text,
            "フォルダ内に連番画像が見つかりました。\r\r[ scan9.png , scan01.png ... ]\r\r"
            "連番画像をまとめて読み込みますか？\rいいえを選ぶと１枚だけを読み込みます。");
  // The same call asks again, so the No before it was not remembered.
  ui_.answers.push_back(platform::mrYes);
  EXPECT_EQ(FindNumberedSequence(dir_ / "scan01.png", list), 1);
  EXPECT_EQ(list.size(), 5u);
  Drops().SequenceLoadAnswer = 1;
  EXPECT_EQ(FindNumberedSequence(dir_ / "scan01.png", list), 0);
  EXPECT_EQ(list.size(), 1u);
  // Still two boxes: the call with the preset answer 1 did not ask.
  EXPECT_EQ(ui_.boxes.size(), 2u);
}

TEST_F(SequenceTest, NoSequenceWithoutDigitsOrPartnersOrForOtherTypes) {
  Drops().SequenceLoadAnswer = 2;
  CopyFixture(DocfilesFixture("seq_red.png"), "lone7.png");
  CopyFixture(DocfilesFixture("seq_red.png"), "nodigits.png");
  CopyFixture(DocfilesFixture("mono32.ico"), "icon1.ico");
  CopyFixture(DocfilesFixture("mono32.ico"), "icon2.ico");
  // Each name fails for its own reason: no partner, no digits, a type that does not form sequences
  // although two numbered icons exist, and a single file of its extension. The list still holds
  // the file itself, so a caller can load from it either way.
  for (const char* name : {"lone7.png", "nodigits.png", "icon1.ico", "scan04.bmp"}) {
    std::vector<std::string> list;
    EXPECT_EQ(FindNumberedSequence(dir_ / name, list), 0) << name;
    EXPECT_EQ(list, std::vector<std::string>{dir_ / name});
  }
  EXPECT_TRUE(ui_.boxes.empty());
}

TEST_F(SequenceTest, OpensOnePicturePartWithAPagePerFileCroppedToTheFirst) {
  Drops().SequenceLoadAnswer = 2;
  // The last file in sorted order is replaced by a green one, which makes the last page
  // recognisable. The old copy has to go first because copy_file does not overwrite.
  std::filesystem::remove(dir_ / "scan10.png");
  std::filesystem::copy_file(DocfilesFixture("seq_green.png"), dir_ / "scan10.png");
  std::unique_ptr<TObj> part = Preload(dir_ / "scan01.png", nullptr, 1);
  ASSERT_NE(part, nullptr);
  // The part is named after the file that was opened, while its first page comes from scan9.png,
  // the first of the sorted list.
  EXPECT_EQ(part->name, "scan01");
  EXPECT_EQ(part->PageCount(), 5);
  EXPECT_EQ(part->width, 2);
  EXPECT_EQ(part->height, 2);
  auto& data = static_cast<TImageObjData&>(*part->kindData);
  TImg last(2, 2);
  const TRect r = last.placeRect();
  // Five pages are counted from 0, so page 4 is scan10.png. Its first pixel must be opaque green.
  last.ReloadRegion(data.GetPageImageStream(4, true), r.left, r.top, r.right, r.bottom);
  EXPECT_EQ(last.Row(0)[0], 0xFF00FF00u);
}

TEST_F(SequenceTest, ABrokenFileFailsTheWholeSequence) {
  Drops().SequenceLoadAnswer = 2;
  // scan02.png is third in the order, so two files before it can be read. They are given up too,
  // and the message names the broken file instead of the one opened.
  std::filesystem::remove(dir_ / "scan02.png");
  std::filesystem::copy_file(DocfilesFixture("broken.png"), dir_ / "scan02.png");
  EXPECT_EQ(Preload(dir_ / "scan01.png", nullptr, 1), nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"PNGﾌｧｲﾙ\r" + (dir_ / "scan02.png") + kReadErrorTail});
}

// --- Insertion ---

TEST_F(LoadFileTest, APreloadedPartIsTakenByTheNextCallEvenWithoutAPath) {
  media_.video = true;
  int32_t result = 0;
  // Calls LoadFile directly, because the Preload helper would take the part out of the drop state
  // and nothing would be left for the second call.
  LoadFile(CopyFixture(DocfilesFixture("tune.mid"), "clip.avi"), nullptr, 0, 0, 0, true, 0, 1);
  ASSERT_NE(Drops().PreloadedPart, nullptr);
  TObj* held = Drops().PreloadedPart;
  // No path is given, so the part can come only from the drop state. It must arrive at the shell
  // as the very same object, not as a copy.
  result = LoadFile("", nullptr, kInsertPreloadOnly, 0, 0, false, 0, 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Drops().PreloadedPart, nullptr);
  EXPECT_EQ(shell_.switchedTo.get(), held);
}

TEST_F(LoadFileTest, APreloadReplacesAPartStillHeldWithoutLeakingIt) {
  const std::string path = CopyFixture(DocfilesFixture("seq_red.png"), "red.png");
  EXPECT_EQ(LoadFile(path, nullptr, 0, 0, 0, true, 0, 0), 1);
  TObj* first = Drops().PreloadedPart;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(LoadFile(path, nullptr, 0, 0, 0, true, 0, 0), 1);
  // The new pointer is not compared with the first one, since the allocator may give the second
  // part the address of the freed one.
  EXPECT_NE(Drops().PreloadedPart, nullptr);  // the fixture frees it; the leak check sees the first
}

TEST_F(LoadFileTest, Mode3IsRefusedPastAThousandPages) {
  std::unique_ptr<TObj> board = TObj::CreateRoot("board", kindShell);
  while (board->PageCount() < 1000) board->InsertPage(board->PageCount(), "", -1);
  // The limit is tried on both sides: at 1000 pages the part still goes in, at 1001 it is refused
  // with a message. The inner loop fills up to the count wanted, whatever the round before left.
  for (int32_t pages : {1000, 1001}) {
    while (board->PageCount() < pages) board->InsertPage(board->PageCount(), "", -1);
    ui_.boxes.clear();
    run_.selected.clear();
    // A new part is held in each round because the call uses it up, in the refused round too, as
    // the null check after it shows.
    Drops().PreloadedPart = TObj::CreateRoot("held", kindPicture).release();
    // The result is 0 in both rounds, so acceptance has to be read from the selection and the
    // boxes.
    EXPECT_EQ(LoadFile("", board.get(), 3, 0, 0, false, 0, 1), 0);
    EXPECT_EQ(Drops().PreloadedPart, nullptr);
    if (pages == 1000) {
      EXPECT_TRUE(ui_.boxes.empty());
      ASSERT_EQ(run_.selected.size(), 1u);
      ASSERT_NE(run_.selected[0], nullptr);
      EXPECT_EQ(run_.selected[0]->parent, board.get()) << "the inserted copy is selected";
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"すでにページ数が1000を超えているため追加出来ません。"});
      EXPECT_TRUE(run_.selected.empty());
    }
  }
}

// What the link of mode 118 drew its picture with.
class TreeDrawRecorder final : public NullRenderServices {
 public:
  struct Draw {
    int32_t w, h;
    double scaleX, scaleY;
  };
  std::vector<Draw> draws;
  // Draws nothing and keeps the image's size and the two scales, which is what the link test
  // calculates its expectations from.
  void DrawTreeToImage(TObj&, TObj&, TImg& image, double, double scaleX, double scaleY, bool) override {
    draws.push_back({image.width(), image.height(), scaleX, scaleY});
  }
};

TEST_F(LoadFileTest, Mode118PutsALinkShowingThePartScaledToAtMost256PixelsInItsPlace) {
  struct Case {
    int32_t w, h, linkW, linkH;
  } cases[] = {
      {400, 100, 256, 63},  // wide: 254 / 400 across, 61 / 100 down
      {100, 400, 63, 256},  // tall
      {50, 30, 52, 30},     // small: a margin of 2 across only
      {20, 20, 20, 22},     // square counts as tall
  };
  // The link is an execution part, so a fake loader for that kind records the path and the label
  // it is given.
  FakeLoader(kindExecution, true);
  TreeDrawRecorder recorder;
  platform::ScopedService<RenderSlot, RenderServices> renderSlot(&recorder);
  for (const Case& c : cases) {
    std::unique_ptr<TObj> board = TObj::CreateRoot("board", kindShell);
    shell_.root = board.get();
    recorder.draws.clear();
    Drops().DropLinkLabel = "Open me";
    // Released because the drop state holds a raw pointer that LoadFile takes over.
    TObj* held = TObj::CreateRoot("held", kindPicture).release();
    held->SetSizeCentered(c.w, c.h, nullptr);
    Drops().PreloadedPart = held;
    // This file is not created. The part is already held, so the path serves for the link's name
    // and for what its loader is told.
    const std::string path = dir_ / "clip.txt";
    LoadFile(path, nullptr, kInsertLink, 12, -7, false, 0, 1);
    // One child means that the inserted part itself is gone and the link stands in its place.
    ASSERT_EQ(board->children.size(), 1u) << c.w << "x" << c.h << ": the inserted copy gave way";
    const TObj& link = *board->children.begin()->get();
    EXPECT_EQ(link.kind, kindExecution);
    EXPECT_EQ(link.name, "clip");
    EXPECT_EQ(link.width, c.linkW) << c.w << "x" << c.h;
    EXPECT_EQ(link.height, c.linkH) << c.w << "x" << c.h;
    ASSERT_NE(link.kindData, nullptr);
    EXPECT_EQ(static_cast<const LoaderProbe&>(*link.kindData).path, path);
    EXPECT_EQ(static_cast<const LoaderProbe&>(*link.kindData).label, "Open me");
    ASSERT_EQ(recorder.draws.size(), 1u);
    const TreeDrawRecorder::Draw& d = recorder.draws[0];
    EXPECT_EQ(d.w, c.linkW);
    EXPECT_EQ(d.h, c.linkH);
    // Two pixels of each side are margin, and the scales are worked out separately. For 400 x 100
    // they are 254 / 400 = 0.635 and 61 / 100 = 0.61; for 50 x 30 they are 50 / 50 = 1 and 28 /
    // 30, so even a small part may be shrunk a little in one direction.
    EXPECT_DOUBLE_EQ(d.scaleX, double(c.linkW - 2) / c.w);
    EXPECT_DOUBLE_EQ(d.scaleY, double(c.linkH - 2) / c.h);
    // The board dies at the end of the round, so the shell must not keep its address.
    shell_.root = nullptr;
  }
}

TEST_F(LoadFileTest, WithNothingInsertedTheRootIsNotSelected) {
  std::unique_ptr<TObj> board = TObj::CreateRoot("board", kindShell);
  shell_.root = board.get();
  Drops().PreloadedPart = TObj::CreateRoot("held", kindPicture).release();
  // Adding an empty page makes no part.
  LoadFile("", nullptr, kInsertEmptyPage, 0, 0, false, 0, 1);
  // Exactly one call with null: the selection is cleared, and the board's root is not selected in
  // place of a missing part.
  EXPECT_EQ(run_.selected, std::vector<TObj*>{nullptr});
}

TEST_F(LoadFileTest, NothingBuiltIsReportedWithThePath) {
  // The import is present but brings no part, and the execution loader on the next line refuses as
  // well, so no way of opening is left for the file.
  media_.returnsPart = false;
  FakeLoader(kindExecution, false);
  LoadFile(CopyFixture(DocfilesFixture("tune.mid"), "x.lnk"), nullptr, 0, 0, 0, false, 0, 1);
  ASSERT_FALSE(ui_.boxes.empty());
  // The last box is the one checked, as other messages may come before it.
  EXPECT_EQ(ui_.boxes.back().text, "ﾌｧｲﾙ " + (dir_ / "x.lnk") + " の読み込みに失敗しました。");
}

}  // namespace
}  // namespace quillory::loadfile_test
