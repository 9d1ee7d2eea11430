// The WMV export's form, shown offscreen over the test library: the profiles that fit with the highest
// rate chosen, the description following the list and the size box, the caption and texts, OK writing
// with the profile picked in the list, and Cancel writing nothing.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/tests/Containertest.h"
#include "docfiles/Wmvexport.h"
#include "docfiles/tests/Docboard.h"
#include "docfiles/tests/Exportform.h"
#include "docfiles/tests/Shownform.h"
#include "movira/testlib/Moviratest.h"

namespace quillory::savewmvform_test {
namespace {

using quillory::testing::Docboard;
using quillory::testing::TempDir;
using quillory::testing::Find;
using quillory::testing::Text;

// The fixture keeps one handle on the test library while the form under test opens the same one,
// so what the export does can be read back from the shared state. Each test sets onShowModal
// before it calls ShowSaveWmvForm, because that callback runs in place of the modal loop and is
// where the widgets are worked. What the callback gathers is mostly checked after the call
// returns.
class SaveWmvForm : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test library stays loaded while the form has it open; its state starts afresh per test.
    handle = ::dlopen(QUILLORY_MOVIRA_TEST_DIR "/Movira.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto state = reinterpret_cast<MoviraTestState* (*)()>(::dlsym(handle, "MoviraTest_State"));
    ASSERT_NE(state, nullptr);
    // This points into the loaded library's own memory, so it may be read while the handle is held
    // and not after TearDown.
    library = state();
    *library = MoviraTestState{};
    for (int32_t page = 0; page < d.board->PageCount(); ++page) d.board->SetPageDuration(page, 500);
    // Neither side is a multiple of 4, which brings out the rounding up: 641 becomes 644 and 481
    // becomes 484.
    d.board->width = 641;
    d.board->height = 481;
    form = std::make_unique<TSaveWMVF>(QUILLORY_MOVIRA_TEST_DIR);
    form->part = d.board.get();
    form->path = dir / "movie.wmv";
  }
  // The form goes first, before the fixture gives up its handle. GoogleTest also runs this after a
  // failed assertion in SetUp, when the form or the handle may still be null.
  void TearDown() override {
    form.reset();
    if (handle) ::dlclose(handle);
  }

  Docboard d;
  TempDir dir;
  void* handle = nullptr;
  MoviraTestState* library = nullptr;
  std::unique_ptr<TSaveWMVF> form;
};

TEST_F(SaveWmvForm, ListsTheProfilesAndDescribesTheChosenOne) {
  std::string title, okText, cancelText, sizeText, folderText;
  std::vector<std::string> items;
  std::vector<std::string> memos;
  int chosenRow = -1;
  // The texts are copied out to locals here. Should the callback not run, chosenRow stays -1 and
  // memos stays empty, and the checks below fail.
  d.ui.onShowModal = [&](platform::WindowId id) {
    title = Text(reinterpret_cast<QWidget*>(id)->windowTitle());
    okText = Text(Find<QPushButton>(id, "OkBtn")->text());
    cancelText = Text(Find<QPushButton>(id, "CancelBtn")->text());
    sizeText = Text(Find<QCheckBox>(id, "ChangeSizeCheckBox")->text());
    folderText = Text(Find<QCheckBox>(id, "OpenFolderCBox")->text());
    auto* list = Find<QListWidget>(id, "ProfNameListBox");
    for (int i = 0; i < list->count(); ++i) items.push_back(Text(list->item(i)->text()));
    chosenRow = list->currentRow();
    auto* memo = Find<QPlainTextEdit>(id, "ProfDescMemo");
    EXPECT_TRUE(memo->isReadOnly());
    memos.push_back(Text(memo->toPlainText()));
    // Moving the row in code, without a click, must already change the description, from Huge at
    // row 1 to Wide at row 0.
    list->setCurrentRow(0);
    memos.push_back(Text(memo->toPlainText()));
    // The box starts ticked, giving the board's rounded 644x484. One click unticks it, and the
    // description falls back to 640x480.
    Find<QCheckBox>(id, "ChangeSizeCheckBox")->click();
    memos.push_back(Text(memo->toPlainText()));
    EXPECT_EQ(list->count(), int(items.size())) << "the list keeps its items";
    Find<QPushButton>(id, "CancelBtn")->click();
    return int(platform::mrCancel);
  };
  ShowSaveWmvForm(*form);
  EXPECT_EQ(title, "動画ﾌｧｲﾙ保存 - Board");
  EXPECT_EQ(okText, "OK");
  EXPECT_EQ(cancelText, "ｷｬﾝｾﾙ");
  EXPECT_EQ(sizeText, "現在のサイズで保存する");
  EXPECT_EQ(folderText, "保存後にフォルダを開く");
  EXPECT_EQ(items, (std::vector<std::string>{"Wide", "Huge", "Huge again"}));
  EXPECT_EQ(chosenRow, 1) << "the first of the highest total rate";
  // Stops the test before the indexing below if a description is missing.
  ASSERT_EQ(memos.size(), 3u);
  // The total rate is the sum of the two streams: 8000 + 192 = 8192 here, and 1000 + 100 = 1100
  // for Wide.
  EXPECT_EQ(memos[0], "( 644x484 30fps,8192.0Kbps ,Video=8000.0Kbps,Audio=192.0Kbps )\nAbout Huge.");
  EXPECT_EQ(memos[1], "( 644x484 30fps,1100.0Kbps ,Video=1000.0Kbps,Audio=100.0Kbps )\nAbout Wide.");
  EXPECT_EQ(memos[2], "( 640x480 30fps,1100.0Kbps ,Video=1000.0Kbps,Audio=100.0Kbps )\nAbout Wide.");
  // The unticked box reaches the form's field even though the dialog ended with Cancel.
  EXPECT_FALSE(form->ChangeSizeCheckBox);
  EXPECT_EQ(library->opens, 0) << "Cancel writes nothing";
}

// The form with the library's profiles listed can be read as it shows.
TEST_F(SaveWmvForm, TheFormCanBeReadAsItShows) {
  // The placeholder makes the test fail if the callback never runs to replace it.
  std::vector<std::string> faults{"not shown"};
  d.ui.onShowModal = [&](platform::WindowId id) {
    faults = quillory::testing::ShownFormFaults(id);
    return int(platform::mrCancel);
  };
  ShowSaveWmvForm(*form);
  EXPECT_EQ(faults, std::vector<std::string>{});
}

TEST_F(SaveWmvForm, OkWritesWithTheProfilePickedInTheList) {
  d.ui.onShowModal = [&](platform::WindowId id) {
    // Row 0 differs from the preselected row 1, so the check of the profile below can tell the
    // user's pick from the default.
    Find<QListWidget>(id, "ProfNameListBox")->setCurrentRow(0);
    Find<QCheckBox>(id, "OpenFolderCBox")->setChecked(false);
    Find<QPushButton>(id, "OkBtn")->click();
    return int(platform::mrOk);
  };
  ShowSaveWmvForm(*form);
  EXPECT_EQ(form->message, "");
  EXPECT_FALSE(form->cancelled);
  EXPECT_FALSE(form->OpenFolderCBox);
  EXPECT_EQ(library->opens, 1);
  EXPECT_EQ(library->closes, 1);
  EXPECT_EQ(std::string(library->opened.path), dir / "movie.wmv");
  ASSERT_FALSE(form->ProfNameListBox.empty());
  // The library is given the index stored with the list item, not the row number, as the list
  // leaves out profiles that do not fit.
  EXPECT_EQ(library->opened.profile, form->ProfNameListBox[0].index);
  EXPECT_EQ(library->opened.width, 644);
  EXPECT_EQ(library->opened.height, 484);
}

}  // namespace
}  // namespace quillory::savewmvform_test
