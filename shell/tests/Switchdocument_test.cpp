// The document switch: another board becomes the running one in the same window, straight or through
// the command queue, and the save offer that comes before a board from elsewhere replaces this one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "run/Simmain.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "shell/tests/Programservices.h"
#include "whiteboard/Krexe.h"

namespace quillory::switchdocument_test {
namespace {

// Keeps the roots in call order without owning them, so comparing the whole vector shows both
// which board was announced and that it was announced exactly once.
class ReplacedNet final : public NullNetServices {
 public:
  void DocumentReplaced(TObj* root) override { replaced.push_back(root); }
  std::vector<TObj*> replaced;
};

// Member order matters here: the window must exist before ShowRoot puts the first board in it, and
// net is declared before netSlot so that the slot is torn down while the service it points at
// still lives.
class SwitchDocumentTest : public testing::ProgramServicesTest {
 protected:
  // The mode flags outlive a single test, so a player flag left set would change how the next
  // test's switch behaves.
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }

  // A parentless board of `kind` named `name` with one child.
  static std::unique_ptr<TObj> Board(const std::string& name, uint8_t kind) {
    std::unique_ptr<TObj> board = TObj::CreateRoot(name, kind);
    board->SetSize(320, 200, nullptr);
    TObj::CreateChild(*board, "Child", kindText, -1);
    return board;
  }

  // Runs the oldest queued command as the update pass does.
  void RunQueued() { window->RunCommand(*window->Commands().TakeFirst()); }

  // Held by pointer so that a test can destroy the window, and its command queue with it, before
  // the fixture ends.
  std::unique_ptr<TMainForRunF> window = std::make_unique<TMainForRunF>();
  TObj* first = testing::ShowRoot(*window, Board("First", kindPicture));
  ReplacedNet net;
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
};

TEST_F(SwitchDocumentTest, AQueuedSwitchBindsEngineRunAndNetworkToTheNewBoard) {
  ExeDM()->StartBoard(first);
  StartDocumentRun(*first);
  std::unique_ptr<TObj> received = Board("Received", kindText);
  // The address is taken beforehand because posting empties the caller's pointer; from then on
  // this one only serves for comparisons.
  TObj* const next = received.get();
  ShellService().PostSwitchDocument(received);
  EXPECT_EQ(received, nullptr);
  EXPECT_EQ(window->RootDocument, first) << "the switch waits for the update pass";

  // Up to here the window still shows the first board; taking the command off the queue and
  // running it does the whole switch synchronously, so the results can be checked at once.
  RunQueued();
  EXPECT_EQ(window->RootDocument, next);
  EXPECT_EQ(window->ShownDocument, next);
  EXPECT_EQ(next->kind, kindPicture) << "only a picture kind can be a board's root";
  EXPECT_EQ(ExeDM()->Container, next);
  EXPECT_EQ(SimMain()->RunningRoot(), next);
  EXPECT_EQ(net.replaced, std::vector<TObj*>{next});
  ASSERT_EQ(next->children.size(), 1u);
}

TEST_F(SwitchDocumentTest, AQueueFreedBeforeItsUpdatePassFreesTheBoardItHeld) {
  std::unique_ptr<TObj> received = Board("Received", kindPicture);
  ShellService().PostSwitchDocument(received);
  // The leak check of the sanitizer build catches a board the queue would drop unfreed.
  window.reset();
  SUCCEED();
}

// The stored picture kind survives the switch, while the text kind in the queued test becomes
// kindPicture.
TEST_F(SwitchDocumentTest, ThePlayerSwitchesWithoutTellingTheNetwork) {
  ModeFlags().player = true;
  std::unique_ptr<TObj> other = Board("Other", kindStoredPicture);
  TObj* const next = other.get();
  ShellService().SwitchDocument(other);
  EXPECT_EQ(window->RootDocument, next);
  EXPECT_EQ(next->kind, kindStoredPicture);
  EXPECT_TRUE(net.replaced.empty());
}

// Saving answers `saves`; the exit panel answers `exitAnswer`.
class OfferFiles final : public NullDocfilesServices {
 public:
  // An empty name reports failure. The attempt is counted either way, so the SaveFails row expects
  // saved to be true although the offer returns false.
  std::string SaveFile() override {
    ++saved;
    return saves ? lastName : std::string();
  }
  std::string LastSaveFileName() override { return lastName; }
  std::string lastName = "/tmp/board.jpeg";
  bool saves = true;
  int saved = 0;
};

class OfferDialogs final : public NullDialogsServices {
 public:
  int32_t ShowExitPanel() override {
    ++asked;
    return exitAnswer;
  }
  int32_t exitAnswer = 0;
  int asked = 0;
};

// The first four values after the name are the inputs, the last three the expected outcome:
// whether the panel was shown, whether a save was attempted, and whether the replacement may
// proceed.
struct OfferCase {
  const char* name;
  int32_t autoSaveMode;
  int32_t exitAnswer;
  bool saves;
  bool player;
  bool asked;
  bool saved;
  bool goesOn;
};

class OfferSaveTest : public SwitchDocumentTest, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(OfferSaveTest, SavesAsksOrGoesOnAsEndingTheBoardWould) {
  const OfferCase& c = GetParam();
  OfferFiles files;
  files.saves = c.saves;
  OfferDialogs dialogs;
  dialogs.exitAnswer = c.exitAnswer;
  // Both slots are declared after the fakes they install, so they are released first.
  platform::ScopedService<DocfilesSlot, DocfilesServices> filesSlot{&files};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  ModeFlags().player = c.player;
  ExeDM()->Settings.AutoSaveMode = c.autoSaveMode;
  EXPECT_EQ(ShellService().OfferSaveBeforeReplace(), c.goesOn);
  EXPECT_EQ(dialogs.asked > 0, c.asked);
  EXPECT_EQ(files.saved > 0, c.saved);
  // TearDown restores only the mode flags, so the setting is put back here; the checks above are
  // EXPECTs, which let a failing case still reach this line.
  ExeDM()->Settings.AutoSaveMode = 0;
}

// With mode 0 the panel decides: 1 saves, 0 goes on unsaved and -1 stops the replacement. Rows
// that must not ask carry -1 as well, so a panel shown by mistake would be counted in asked. The
// last row pairs mode 1, which saves unasked in SavedUnasked, with the player flag and expects no
// save at all.
INSTANTIATE_TEST_SUITE_P(
    Modes, OfferSaveTest,
    ::testing::Values(OfferCase{"AskedAndSaved", 0, 1, true, false, true, true, true},
                      OfferCase{"AskedAndNotSaved", 0, 0, true, false, true, false, true},
                      OfferCase{"AskedAndCancelled", 0, -1, true, false, true, false, false},
                      OfferCase{"SavedUnasked", 1, -1, true, false, false, true, true},
                      OfferCase{"SaveFails", 1, -1, false, false, false, true, false},
                      OfferCase{"SavedUnderItsLastName", 2, -1, true, false, false, true, true},
                      OfferCase{"NeverSaved", 3, -1, true, false, false, false, true},
                      OfferCase{"PlayerSavesNothing", 1, -1, true, true, false, false, true}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillory::switchdocument_test
