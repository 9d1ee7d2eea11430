// Saving and opening whole boards: round trips through files and memory, the in-place save, the
// carriers, failed saves and the numbering of the tree.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "board/tests/Docfixture.h"
#include "platform/Sysfile.h"

namespace quillory::docsave_test {
namespace {

using testing::DocTest;
using testing::ExpectSameTree;
using testing::FakeKindData;
using testing::ReadAll;
using testing::StreamText;

// Saves, opens and compares twice: ExpectSameTree checks the fields it names, and the second save
// compares every byte, so a stored field the tree comparison doesn't look at still shows up when
// it is lost or changed on loading.
TEST_F(DocTest, FileRoundTripGivesTheSameTreeAndTheSameBytes) {
  auto board = RichBoard();
  ASSERT_EQ(board->SaveDocument(dir / "one.krb", false, -1), DocSaveResult::Saved);
  EXPECT_EQ(board->changeFlags, 0);

  auto opened = TObj::OpenDocument(dir / "one.krb");
  ASSERT_NE(opened->kind, kindShell);
  ASSERT_TRUE(opened->container);
  // A board opened from a file holds no object table, whereas one opened from a memory stream
  // does, as the memory round trip below expects.
  EXPECT_EQ(opened->objectTable, nullptr);
  ExpectSameTree(*board, *opened);
  // The text is "kind", the number of the part's kind, a colon and its name. WritePending puts it
  // into the stream only when the record is written, so finding it in the opened file shows that
  // the hook ran before the streams were stored.
  EXPECT_EQ(StreamText(*opened->container, "Board/A!0"), "kind2:A");
  EXPECT_EQ(StreamText(*opened->container, "Board/B/C!0"), "kind1:C");
  // The cast is unchecked. It holds because the fixture's FakeKinds registers FakeKindData for
  // pictures, and C is a picture.
  const auto* c = static_cast<FakeKindData*>(opened->FindByPath("B/C")->kindData.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->loaded, 1);
  // The value and the connector read before their records are the ones their owners' records filled.
  EXPECT_EQ(opened->FindChild("A")->scriptData.variables[0].Value(),
            opened->FindChild("B")->scriptData.variables[0].Value());
  // RichBoard joins these two connectors, and A's record comes before B's. Comparing addresses
  // proves that the early reference and the later record ended as one object, not as two equal
  // ones.
  EXPECT_EQ(opened->FindChild("A")->connectors[0]->connections.at(0),
            opened->FindChild("B")->connectors[0].get());
  // RichBoard gives code words to C and none to A, so the flag is expected on C alone.
  EXPECT_TRUE(opened->FindByPath("B/C")->scriptData.codeUnverified);
  EXPECT_FALSE(opened->FindChild("A")->scriptData.codeUnverified);

  ASSERT_EQ(opened->SaveDocument(dir / "two.krb", false, -1), DocSaveResult::Saved);
  EXPECT_EQ(ReadAll(dir / "one.krb"), ReadAll(dir / "two.krb"));
}

TEST_F(DocTest, MemoryRoundTripGivesTheSameTreeAndTheSameBytes) {
  auto board = RichBoard();
  board->FindChild("A")->SetChangeFlags(cfAllChanged);
  // Taken after the call on A, so that whatever that call does to the root's flags is part of the
  // expected value.
  const uint8_t rootFlags = board->changeFlags;
  std::vector<uint8_t> first;
  ASSERT_EQ(board->SaveToMemoryStream(first, 100), DocSaveResult::Saved);
  // A memory save must not count as saving the document: the flags of the root and of A stay as
  // they were, where SaveDocument sets the root's to 0.
  EXPECT_EQ(board->changeFlags, rootFlags);
  EXPECT_EQ(board->FindChild("A")->changeFlags, cfAllChanged);

  auto opened = TObj::OpenFromStream(first);
  ASSERT_NE(opened->kind, kindShell);
  EXPECT_NE(opened->objectTable, nullptr);
  ExpectSameTree(*board, *opened);
  std::vector<uint8_t> second;
  opened->SaveToMemoryStream(second, 100);
  EXPECT_EQ(first, second);
}

// The save over the own file writes the file anew, byte for byte what a full save writes, and the
// board goes on from it.
TEST_F(DocTest, SaveOverTheOwnFileWritesWhatAFullSaveWrites) {
  auto board = RichBoard();
  ASSERT_EQ(board->SaveDocument(dir / "doc.krb", false, -1), DocSaveResult::Saved);
  // The change makes doc.krb out of date, so the next save has something to write and the x of 99
  // read at the end can only come from it.
  board->FindChild("A")->SetX(99);
  // The empty name stands for the board's own file, and true allows the save over it.
  ASSERT_EQ(board->SaveDocument("", true, -1), DocSaveResult::Saved);
  EXPECT_EQ(board->changeFlags, 0);
  // Read through the open board, not a reopened one: after its file was replaced, the container
  // must still find the streams in it.
  EXPECT_EQ(StreamText(*board->container, "Board/B/C!0"), "kind1:C");
  ASSERT_EQ(board->SaveDocument(dir / "full.krb", false, -1), DocSaveResult::Saved);
  EXPECT_EQ(ReadAll(dir / "doc.krb"), ReadAll(dir / "full.krb"));
  auto opened = TObj::OpenDocument(dir / "doc.krb");
  ASSERT_NE(opened->kind, kindShell);
  EXPECT_EQ(opened->FindChild("A")->x, 99);
}

// A board that has no file yet, saved under a name with the save over the own file allowed (as a
// recording file is saved), gets its file.
TEST_F(DocTest, ANewBoardSavedWithTheFastSaveAllowedGetsItsFile) {
  auto board = RichBoard();
  board->FindChild("A")->SetX(55);
  ASSERT_EQ(board->SaveDocument(dir / "new.krr", true, 100), DocSaveResult::Saved);
  // The container takes over the target's name, so later saves with an empty name have a file to
  // go to.
  EXPECT_EQ(board->container->fileName, dir / "new.krr");
  auto opened = TObj::OpenDocument(dir / "new.krr");
  ASSERT_NE(opened->kind, kindShell);
  EXPECT_EQ(opened->FindChild("A")->x, 55);
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(DocTest, FailedSavesLeaveTheDocumentChanged) {
  auto board = RichBoard();
  // Cleared first, so that the flags found afterwards must have been set by the failing save
  // itself.
  board->SetChangeFlags(0);
  EXPECT_EQ(board->SaveDocument(dir / "missing/folder/doc.krb", false, -1),
            WriterResult(SaveResult::CannotWrite));
  EXPECT_EQ(board->changeFlags & cfAllChanged, cfAllChanged);

  board->SetChangeFlags(0);
  // Three bytes that are no board make it visible if the refused save touches the file.
  testing::WriteAll(dir / "locked.krb", {1, 2, 3});
  ::chmod((dir / "locked.krb").c_str(), 0444);
  EXPECT_EQ(board->SaveDocument(dir / "locked.krb", false, -1), DocSaveResult::ReadOnly);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_NE(ui.boxes.back().text.find("書込み禁止"), std::string::npos);
  EXPECT_EQ(testing::ReadAll(dir / "locked.krb"), (std::vector<uint8_t>{1, 2, 3}));
}

// Every file save onto a disk that fills up during the save, at each of its file changes in turn: the
// file on disk stays as it was, the user is told once, and the board keeps its changes unsaved; with
// room again the same save writes them.
TEST_F(DocTest, SavesOntoADiskThatFillsUpLeaveTheFileAndTellOnce) {
  // The program folder and the program file in it are there for the two cases that call
  // SaveSelfRunning.
  services.shell.programFolder = dir.path();
  testing::WriteAll(dir / "QuilloryPro", std::vector<uint8_t>(20000, 0x90));
  using Save = std::function<DocSaveResult(TObj&, const std::string&)>;
  // This save ignores the path it is given, so its row must name the same file as own and target.
  const Save inPlace = [](TObj& b, const std::string&) { return b.SaveDocument("", true, -1); };
  const Save full = [](TObj& b, const std::string& p) { return b.SaveDocument(p, false, -1); };
  const Save jpeg = [](TObj& b, const std::string& p) { return b.SaveDocumentAs(p); };
  const Save olderJpeg = [](TObj& b, const std::string& p) { return b.SaveDocumentAsOldJpeg(p); };
  const Save program = [](TObj& b, const std::string& p) { return b.SaveSelfRunning(p); };
  // Writes only the child A as a document of its own, so the board itself does not count as saved;
  // its row sets savesBoard to false for that reason.
  const Save part = [](TObj& b, const std::string& p) { return b.FindChild("A")->SavePartAsDocument(p); };
  // Each save names the file that could not be written, and the cause, below its own message.
  const auto DiskFull = [&](const char* message, const char* name) {
    return message + std::string("\r\r") + (dir / name) + "\rディスクの空き容量が足りません。";
  };
  constexpr char kSaveError[] = "ファイルの保存エラーが発生しました。";
  constexpr char kWriteError[] = "ファイルの書き込みエラーが発生しました。";
  constexpr char kProgramError[] = "Exeﾌｧｲﾙの保存エラーが発生しました。";
  struct Case {
    const char* name;
    const char* own;     // the board's file, opened before the save
    const char* target;  // the file the save writes
    Save save;
    std::string told;
    bool savesBoard = true;
  };
  // Where own and target are equal, the save replaces the very file the board was opened from. In
  // the other rows the target is a separate file that already exists with three bytes in it.
  const Case cases[] = {
      {"in place", "own.krb", "own.krb", inPlace, DiskFull(kWriteError, "own.krb")},
      {"over another file", "own.krb", "other.krb", full, DiskFull(kWriteError, "other.krb")},
      {"JPEG parts over the own file", "own.jpeg", "own.jpeg", jpeg, DiskFull(kSaveError, "own.jpeg")},
      {"JPEG parts over another file", "own.jpeg", "other.jpeg", jpeg, DiskFull(kSaveError, "other.jpeg")},
      {"older JPEG parts", "own.jpeg", "other.jpg", olderJpeg, DiskFull(kSaveError, "other.jpg")},
      {"self-running program", "own.jpeg", "other.exe", program, DiskFull(kProgramError, "other.exe")},
      {"self-running program over the own program", "own.exe", "own.exe", program,
       DiskFull(kProgramError, "own.exe")},
      {"a part as a document", "own.krb", "other.krb", part, DiskFull(kSaveError, "other.krb"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string own = dir / c.own, target = dir / c.target;
    // The loop has no upper limit and ends at the first save that succeeds. A save that makes
    // three file changes fails with fullFrom 1, 2 and 3 and passes with 4, since the hook then
    // never reports an error. Each round builds its files again because the retry at its end
    // overwrites the target.
    for (int fullFrom = 1;; ++fullFrom) {
      SCOPED_TRACE("full from file change " + std::to_string(fullFrom));
      {
        // The board that writes the file lives only in this block, so it is gone before the file
        // is opened for the test.
        auto written = RichBoard();
        const std::string kind = platform::LowerExtension(own);
        // The extension picks the save, so that own really has the layout its name promises: JPEG
        // parts for .jpeg, a self-running program for .exe and a plain board otherwise.
        ASSERT_EQ(kind == ".jpeg"  ? written->SaveDocumentAs(own)
                  : kind == ".exe" ? written->SaveSelfRunning(own)
                                   : written->SaveDocument(own, false, -1),
                  DocSaveResult::Saved);
      }
      if (target != own) testing::WriteAll(target, {1, 2, 3});
      auto board = TObj::OpenDocument(own);
      ASSERT_NE(board->kind, kindShell);
      board->FindChild("A")->SetX(77);
      const std::vector<uint8_t> before = ReadAll(target);
      // The list of names is compared after the failure, so a temporary file left behind by the
      // save fails the test even if the target is intact.
      const std::vector<std::string> files = testing::FileNames(dir);
      const size_t told = ui.boxes.size();
      int changes = 0;
      // The hook returns 0 to let a change through and an error number to make it fail. From
      // change number fullFrom on every change fails, as on a disk that stays full, so the save
      // cannot count on a later write working.
      platform::SetFileChangeHook([&changes, fullFrom] { return ++changes >= fullFrom ? ENOSPC : 0; });
      const DocSaveResult r = c.save(*board, target);
      // Removed straight after the save: the hook refers to the local counter, and the retry below
      // needs working file changes.
      platform::SetFileChangeHook({});
      if (r == DocSaveResult::Saved) {
        // Success with fullFrom 1 would mean that the hook was never called, and the case would
        // then have tested nothing.
        EXPECT_GT(fullFrom, 1) << "the save made no file change";
        break;
      }
      // EXPECT_TRUE on the comparison keeps a mismatch from printing the contents of whole files.
      EXPECT_TRUE(ReadAll(target) == before);
      EXPECT_EQ(testing::FileNames(dir), files);
      // Exactly one more box than before. The check stops the test on failure because the next
      // line reads the last box.
      ASSERT_EQ(ui.boxes.size(), told + 1);
      EXPECT_EQ(ui.boxes.back().text, c.told);
      if (c.savesBoard) {
        EXPECT_EQ(board->changeFlags & cfAllChanged, cfAllChanged);
      }
      // The same board object is saved again without reopening, which shows that the failed
      // attempt left it and its container usable.
      ASSERT_EQ(c.save(*board, target), DocSaveResult::Saved);
      board.reset();  // a JPEG parts file opens only once
      auto saved = TObj::OpenDocument(target);
      ASSERT_NE(saved->kind, kindShell);
      // The part's file is made from A itself, which has no child named A, so the x is checked
      // only for saves of the board.
      if (c.savesBoard) {
        EXPECT_EQ(saved->FindChild("A")->x, 77);
      }
    }
  }
}

TEST_F(DocTest, SaveWithoutContainerReportsIt) {
  auto root = TObj::CreateRoot("Loose", kindControl);
  root->container.reset();
  EXPECT_EQ(root->SaveDocument(dir / "x.krb", false, -1), DocSaveResult::NoContainer);
  ASSERT_FALSE(ui.boxes.empty());
  EXPECT_EQ(ui.boxes.back().text, "Obj Save No PFile");
}

TEST_F(DocTest, JpegPartsSavesInBothLayoutsOpenAgain) {
  auto board = RichBoard();
  ASSERT_EQ(board->SaveDocumentAs(dir / "board.jpg"), DocSaveResult::Saved);
  ASSERT_EQ(board->SaveDocumentAsOldJpeg(dir / "old.jpg"), DocSaveResult::Saved);
  for (const char* name : {"board.jpg", "old.jpg"}) {
    auto opened = TObj::OpenDocument(dir / name);
    ASSERT_NE(opened->kind, kindShell) << name;
    ExpectSameTree(*board, *opened);
  }
  // After a JPEG parts save the document is saved in full next time, and still opens.
  EXPECT_EQ(board->container->version, 1211);
  // The save over the own file is allowed here, so it is not the argument that asks for the full
  // save.
  ASSERT_EQ(board->SaveDocument(dir / "plain.krb", true, -1), DocSaveResult::Saved);
  EXPECT_NE(TObj::OpenDocument(dir / "plain.krb")->kind, kindShell);
}

TEST_F(DocTest, CarrierSaveWithRecompressionReturnsTheMovedPictures) {
  auto board = RichBoard();
  board->container->header.documentSettings = 0x10000 | 4;  // quality 80
  ASSERT_EQ(board->SaveDocumentAs(dir / "board.jpg"), DocSaveResult::Saved);
  // The open document keeps its own picture; the file holds the compressed copy.
  EXPECT_EQ(StreamText(*board->container, "Board/B/C!0"), "kind1:C");
  // FakePrepareForSave moves the original picture to its name with a colon in front and puts the
  // compressed bytes under the plain name. A name still beginning with a colon would be an
  // original that was not moved back.
  for (const std::string& name : board->container->StreamNames()) EXPECT_NE(name[0], ':') << name;
  auto opened = TObj::OpenDocument(dir / "board.jpg");
  ASSERT_NE(opened->kind, kindShell);
  // Settings of 0x10000 | 4 give quality 80, and the fake writes "q" and that number as the
  // compressed picture.
  EXPECT_EQ(StreamText(*opened->container, "Board/B/C!0"), "q80");
}

TEST_F(DocTest, CarrierSaveRefusesATargetItCannotWrite) {
  auto board = RichBoard();
  // A folder of that name cannot be opened for writing by anyone.
  std::filesystem::create_directory(dir / "taken.jpg");
  EXPECT_EQ(board->SaveDocumentAs(dir / "taken.jpg"), DocSaveResult::CannotWrite);
  // The whole text is compared: the message, an empty line, the path and a closing line break,
  // with no cause after it.
  EXPECT_EQ(ui.boxes.back().text, "ﾌｧｲﾙを書き込みﾓｰﾄﾞで開けません。\r\r" + (dir / "taken.jpg") + "\r");
}

TEST_F(DocTest, NumberingGoesPartThenConnectorsThenOwnValuesThenChildren) {
  auto root = NewDocument();
  root->connectors.push_back(std::make_unique<TConnector>());
  root->connectors.push_back(std::make_unique<TConnector>());
  root->scriptData.variables.push_back({"v", 1 << 20, "", OwnedValue(new TValData()), nullptr});
  root->scriptData.variables.push_back({"ref", 2 << 20, "", nullptr, nullptr});
  root->scriptData.variables.push_back({"unset", 1 << 20, "", nullptr, nullptr});  // stored with a new value
  root->scriptData.variables.push_back({"w", 1 << 20, "", OwnedValue(new TValData()), nullptr});
  TObj* child = TObj::CreateChild(*root, "Child", kindControl, -1);
  // Counting from 0: the root is 0, its connectors 1 and 2, v is 3, ref takes no number, unset
  // takes 4 although it has no value yet, w is 5 and the child 6. The result, 7, is the next free
  // number and so also the count.
  EXPECT_EQ(root->AssignObjectNumbers(0), 7);
  EXPECT_EQ(root->objectNumber, 0);
  EXPECT_EQ(root->connectors[0]->number, 1);
  EXPECT_EQ(root->connectors[1]->number, 2);
  EXPECT_EQ(root->scriptData.variables[0].Value()->objectNumber, 3);
  EXPECT_EQ(root->scriptData.variables[3].Value()->objectNumber, 5);
  EXPECT_EQ(child->objectNumber, 6);
}

TEST_F(DocTest, ShortPageListsAreFilledWithTheDefaults) {
  auto root = NewDocument();
  root->InsertPage(1, "", -1);
  root->InsertPage(2, "", -1);
  // The board has three pages. The one duration given stays and the two others become 1000; the
  // effects list is present but empty, so all three entries become 0.
  root->pageAttributes.pageDurations = std::vector<int32_t>{250};
  root->pageAttributes.pageEffects = std::vector<uint32_t>{};
  std::vector<uint8_t> image;
  root->SaveToMemoryStream(image, -1);
  auto opened = TObj::OpenFromStream(image);
  ASSERT_NE(opened->kind, kindShell);
  EXPECT_EQ(opened->pageAttributes.pageDurations, (std::vector<int32_t>{250, 1000, 1000}));
  EXPECT_EQ(opened->pageAttributes.pageEffects, (std::vector<uint32_t>{0, 0, 0}));
  // Checked on the board that was saved, not on the opened one: after the save both bits of 0xC0
  // are set in its own flags.
  EXPECT_EQ(root->anim.dragFlags & 0xC0, 0xC0);
}

}  // namespace
}  // namespace quillory::docsave_test

namespace quillory::docsave_test {
namespace {

using testing::DocTest;

TEST_F(DocTest, NetworkPairCarriesAWholeBoardWithoutSaveSideEffects) {
  auto board = RichBoard();
  // Set directly in the field, with no renaming call that could alter it.
  board->FindChild("B")->name = "B~x";  // a network name stays as it is
  board->SetChangeFlags(cfAllChanged);
  std::vector<uint8_t> bytes;
  VectorSink sink(bytes);
  ByteWriter out(sink);
  // The numbers must be assigned before the tree is written, and their count goes out ahead of it,
  // where the loading side reads it first.
  out.I32(board->AssignObjectNumbers(0));
  // Emptied here so that the list shows only what SaveObjectForNet calls. The board has a pen and
  // a picture, whose fake hook would add entries such as "net-write:A".
  testing::FakeKindData::calls.clear();
  board->SaveObjectForNet(out);
  EXPECT_TRUE(testing::FakeKindData::calls.empty());  // only tables write for the network
  EXPECT_EQ(board->changeFlags, cfAllChanged);

  auto receiver = NewDocument("Empty");
  // A new document has a page of its own; without it, the pages compared below are those that came
  // from the bytes.
  receiver->pages.clear();
  MemorySource source(bytes);
  ByteReader in(source);
  ASSERT_TRUE(receiver->LoadObjectForNet(in));
  testing::ExpectSameTree(*board, *receiver);
  // Half of the bytes break off inside the board, so loading must return false. It must do so
  // without a message box, which the count taken before the call checks.
  bytes.resize(bytes.size() / 2);
  auto truncated = NewDocument("Empty");
  MemorySource half(bytes);
  ByteReader halfIn(half);
  const size_t boxes = ui.boxes.size();
  EXPECT_FALSE(truncated->LoadObjectForNet(halfIn));
  EXPECT_EQ(ui.boxes.size(), boxes);
}

TEST_F(DocTest, NamesBeginningWithADigitGetAnUnderscoreAndTheirStreamsFollow) {
  auto root = NewDocument();
  TObj* part = TObj::CreateChild(*root, "Part", kindControl, -1);
  // The field is set directly, and the stream is stored under the path with the old name, so that
  // PrefixDigitNames has both a name and a stream to change.
  part->name = "3D";
  testing::PutStream(*root->container, "Board/3D!0", "data");
  root->PrefixDigitNames();
  EXPECT_EQ(part->name, "_3D");
  EXPECT_EQ(testing::StreamText(*root->container, "Board/_3D!0"), "data");
  // The renamed part is also compiled again, under its new name.
  EXPECT_NE(std::find(services.log.calls.begin(), services.log.calls.end(), "compile:_3D:run"),
            services.log.calls.end());
}

// Before a writer runs, the board empties the temporary streams, the working copies of page pictures
// and the ink layers of pages it does not have (by the number at the tenth character of the name), and
// removes every empty entry: none of them reaches the file.
TEST_F(DocTest, SavesLeaveOutTemporaryAndStaleStreams) {
  auto board = NewDocument();
  board->InsertPage(1, "second", -1);
  board->InsertPage(2, "third", -1);
  // "DrawData." has nine characters, so the page number starts at the tenth. The pages are 0 to 2:
  // DrawData.2 stays, DrawData.3 and DrawData.-1 go. BtnImgDrawData.5 stays because its name
  // begins differently. P!12i goes, while P!12, P!i and Pi each lack a part of that pattern and
  // stay.
  const std::vector<std::string> names = {
      "*tmp",       "a?b",        "P!12i",       "P!i", "P!12",
      "DrawData.2", "DrawData.3", "DrawData.-1", "Pi",  "BtnImgDrawData.5"};
  for (const auto& n : names) testing::PutStream(*board->container, n, "x");
  // An entry whose single run has no length counts as empty, so it must be missing from the file.
  board->container->GetExtentList("zero")->runs.push_back({0, 0});
  ASSERT_EQ(board->SaveDocument(dir / "doc.krb", false, -1), DocSaveResult::Saved);
  const std::vector<std::string> kept = {"BtnImgDrawData.5", "DrawData.2", "P!12", "P!i", "Pi"};
  std::vector<std::string> inFile;
  // Only names set up by this test are collected, so the board's own streams, such as "/", do not
  // disturb the comparison.
  for (const auto& n : cache.OpenFile(dir / "doc.krb").file->StreamNames())
    if (std::find(names.begin(), names.end(), n) != names.end() || n == "zero") inFile.push_back(n);
  EXPECT_EQ(inFile, kept);
  // The streams left out of the file are also gone from the open board, and the kept ones are
  // still there.
  for (const auto& n : names)
    EXPECT_EQ(board->container->HasStream(n), std::find(kept.begin(), kept.end(), n) != kept.end()) << n;
}

TEST_F(DocTest, MemoryImagesLeaveOutIconAndButtonStreams) {
  auto board = NewDocument();
  for (const char* n : {"Board!Icon0", "Board/A!Icon1", "BtnImgDrawData.0", "IconSysColorData.0", "kept"})
    testing::PutStream(*board->container, n, "x");
  std::vector<uint8_t> image;
  ASSERT_EQ(board->SaveToMemoryStream(image, -1), DocSaveResult::Saved);
  // The full list is compared, so nothing but the tree's stream "/" and the one ordinary stream
  // may be in the image.
  EXPECT_EQ(cache.NewFile(image).file->StreamNames(), (std::vector<std::string>{"/", "kept"}));
  EXPECT_TRUE(board->container->HasStream("Board!Icon0"));  // only the image goes without them
}

// The picture parts write their work streams back before the tree is written, once per save; the
// kind data rebind after the writer.
TEST_F(DocTest, PicturesFlushTheirWorkStreamsOnceBeforeTheTreeIsWritten) {
  // Static, so that the lambdas can reach it without a capture. It therefore outlives the test and
  // is cleared before the save.
  static std::vector<std::string> calls;
  KindHandlers h;
  h.create = [](TObj& part) -> std::unique_ptr<KindData> {
    return std::make_unique<testing::FakeKindData>(part);
  };
  h.WriteForRecord = [](KindData&, bool) { calls.push_back("write"); };
  h.ReleaseWorkStreams = [](KindData&) { calls.push_back("release"); };
  h.ReopenStreams = [](KindData&) { calls.push_back("reopen"); };
  // Must come before the picture is created, so that its kind data and hooks are these. The result
  // is the fixture's registration, which is put back at the end.
  const KindHandlers previous = RegisterKind(kindPicture, h);
  auto board = NewDocument();
  TObj::CreateChild(*board, "C", kindPicture, -1);
  calls.clear();
  // EXPECT and not ASSERT, because an early return would skip putting the previous handlers back.
  EXPECT_EQ(board->SaveDocument(dir / "doc.krb", false, -1), DocSaveResult::Saved);
  EXPECT_EQ(calls, (std::vector<std::string>{"release", "write", "reopen"}));
  RegisterKind(kindPicture, previous);
}

TEST_F(DocTest, DetachedCopyIsWrittenWithoutTakingTheFileOver) {
  auto source = RichBoard();
  testing::PutStream(*source->container, "DrawData.1", "ink of page 1");
  auto copy = NewDocument("Copy");
  // Gives the copy a page 1, the page that the ink stream DrawData.1 belongs to.
  copy->InsertPage(1, "", -1);
  const std::string before = copy->container->fileName;
  ASSERT_EQ(copy->SaveDetachedCopy(dir / "copy.krb", source.get()), DocSaveResult::Saved);
  // SaveDocument moves the container on to the file it wrote; this save must leave the copy's
  // container with the name it had.
  EXPECT_EQ(copy->container->fileName, before);
  auto opened = TObj::OpenDocument(dir / "copy.krb");
  ASSERT_NE(opened->kind, kindShell);
  // The tree in the file is the copy's, while the ink stream comes from the source's container.
  EXPECT_EQ(opened->name, "Copy");
  EXPECT_EQ(testing::StreamText(*opened->container, "DrawData.1"), "ink of page 1");
}

}  // namespace
}  // namespace quillory::docsave_test

namespace quillory::docsave_test {
namespace {

using testing::DocTest;

TEST_F(DocTest, SelfRunningBoardOpensAsADocument) {
  services.shell.programFolder = dir.path();
  testing::WriteAll(dir / "QuilloryPro", std::vector<uint8_t>(20000, 0x90));
  auto board = RichBoard();
  ASSERT_EQ(board->SaveSelfRunning(dir / "board.exe"), DocSaveResult::Saved);
  auto opened = TObj::OpenDocument(dir / "board.exe");
  ASSERT_NE(opened->kind, kindShell);
  testing::ExpectSameTree(*board, *opened);
  // Like a plain save, the self-running save leaves the root with no change flags.
  EXPECT_EQ(board->changeFlags, 0);
}

}  // namespace
}  // namespace quillory::docsave_test

namespace quillory::docsave_test {
namespace {

using testing::DocTest;

TEST_F(DocTest, BoardPictureOfJpegPartsFilesKeepsTheLongerSideAt512) {
  struct Case {
    int32_t width, height;
    int32_t expectWidth, expectHeight;
  };
  // 1024 x 300 is halved to 512 x 150, 600 x 600 shrinks to 512 x 512, and 400 x 300 is already
  // within the limit and is not enlarged.
  for (const Case& c : {Case{1024, 300, 512, 150}, Case{600, 600, 512, 512}, Case{400, 300, 400, 300}}) {
    auto root = NewDocument();
    root->width = c.width;
    root->height = c.height;
    // Emptied in each round, so that entry 0 is the drawing of SaveDocumentAs and entry 1 that of
    // SaveDocumentAsOldJpeg.
    services.render.treeDrawings.clear();
    ASSERT_EQ(root->SaveDocumentAs(dir / "p.jpg"), DocSaveResult::Saved);
    ASSERT_EQ(root->SaveDocumentAsOldJpeg(dir / "old.jpg"), DocSaveResult::Saved);
    ASSERT_EQ(services.render.treeDrawings.size(), 2u);
    const auto& limited = services.render.treeDrawings[0];
    EXPECT_EQ(limited.width, c.expectWidth) << c.width;
    EXPECT_EQ(limited.height, c.expectHeight) << c.width;
    EXPECT_TRUE(limited.controlsOpaque);
    // The older layout has no limit: its picture keeps the board's full size, 1024 x 300 in the
    // first case.
    EXPECT_EQ(services.render.treeDrawings[1].width, c.width);
    EXPECT_EQ(services.render.treeDrawings[1].height, c.height);
  }
}

}  // namespace
}  // namespace quillory::docsave_test
