// The board-operations dialog of the file-list board: what it offers for each kind of entry, how the
// board command reaches it, and that each button carries out the list menu's operation on its entry.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "dialogs/Formservices.h"
#include "dialogs/Openmenu.h"
#include "docfiles/tests/Listboardfixture.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {
namespace {

using testing::ListBoardFixture;

// Puts an environment variable for the life of the object.
class OpenMenuEnv {
 public:
  OpenMenuEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~OpenMenuEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  OpenMenuEnv(const OpenMenuEnv&) = delete;
  OpenMenuEnv& operator=(const OpenMenuEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Which of delete, rename and shortcut a shown dialog offers, as "DRS" with "-" for an offer left out.
std::string OpenMenuOffers(TOpenMenuF& form) {
  std::string offers;
  for (const char* name : {"DeleteBtn2", "ChangeNameBtn", "MakeShortCutBtn"}) {
    auto* button = form.findChild<QPushButton*>(name);
    offers += button != nullptr && button->isEnabled() ? name[0] : '-';
  }
  return offers;
}

class OpenMenuTest : public ListBoardFixture {
 protected:
  OpenMenuTest() {
    std::filesystem::create_directories(dir.path() + "/home/Desktop");
    std::filesystem::create_directories(dir.path() + "/home/.local/share");
    board = WriteBoard("my board", 0xFF808080, LocalTime(2020, 1, 1, 0, 0, 0));
    ReloadFileList();
  }
  // The listed entry of the board file `stem`.
  TObj& BoardEntry(const std::string& stem) {
    for (auto& child : Root().children)
      if (child->height == 195 && std::filesystem::path(FileListField(child->text, 1)).stem() == stem)
        return *child;
    ADD_FAILURE() << "no entry " << stem;
    return Root();
  }
  // A hand-made part of the list page (its name made unique among the parts).
  TObj& Part(const std::string& name, int32_t w, int32_t h, const std::string& text) {
    TObj* part = TObj::CreateChild(Root(), name, kindText, 0);
    part->width = w;
    part->height = h;
    part->text = text;
    return *part;
  }

  std::string board;
  OpenMenuEnv home{"HOME", dir.path() + "/home"};
  OpenMenuEnv config{"XDG_CONFIG_HOME", dir.path() + "/home/.config"};
  OpenMenuEnv dataHome{"XDG_DATA_HOME", dir.path() + "/home/.local/share"};
};

TEST_F(OpenMenuTest, EachEntrySizeAndTextOffersItsOperations) {
  struct Case {
    const char* name;
    int32_t w, h;
    std::string text;
    std::string offers;
  };
  const Case cases[] = {
      {"board", 255, 195, "key\n/data/a.jpeg\n2020/01/01\n1KB", "DCM"},
      {"pathless", 255, 195, "key\n\n2020/01/01", "--M"},
      {"oneline", 255, 195, "no lines", "--M"},
      {"新しいボード", 255, 48, "?", "--M"},
      {"設定の変更", 255, 48, "?", "---"},
      {"設定A", 255, 48, "a?b", "---"},
      {"設定済み", 255, 48, "/data/設定/quiet.krs", "DCM"},
      {"quiet", 255, 48, "/data/設定/quiet.krs", "DCM"},
      {"emptyblock", 255, 48, "", "--M"},
      {"taller", 255, 196, "key\n/data/a.jpeg", "---"},
      {"turned", 195, 255, "key\n/data/a.jpeg", "---"},
      {"small", 255, 47, "/data/a.krs", "---"},
  };
  for (const Case& c : cases) {
    TObj& part = Part(c.name, c.w, c.h, c.text);
    TOpenMenuF form(nullptr);
    form.Entry = &part;
    form.show();
    EXPECT_EQ(OpenMenuOffers(form), c.offers) << c.name;
    EXPECT_EQ(form.windowTitle().toStdString(), part.name);
    EXPECT_TRUE(form.findChild<QPushButton*>("CancelBtn")->isEnabled()) << c.name;
  }
  TOpenMenuF form(nullptr);
  form.show();
  EXPECT_EQ(OpenMenuOffers(form), "---");
  EXPECT_EQ(form.windowTitle().toStdString(), "ボード操作");
  EXPECT_EQ(form.size(), QSize(185, 111));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The board command hands over the part under the pointer; a label stands for its entry.
TEST_F(OpenMenuTest, TheBoardCommandShowsTheDialogModallyForTheEntryUnderThePointer) {
  FormDialogsServices services;
  TObj& entry = BoardEntry("my board");
  TObj* label = entry.FindChild("更新日時");
  ASSERT_NE(label, nullptr);
  std::string shown;
  d.ui.onShowModal = [&](platform::WindowId window) {
    auto* form = dynamic_cast<TOpenMenuF*>(platform::WidgetOf(window));
    if (form == nullptr) return int{platform::mrCancel};
    form->show();
    shown = form->windowTitle().toStdString() + " " + OpenMenuOffers(*form);
    form->hide();
    return int{platform::mrCancel};
  };
  services.ShowBoardOperations(reinterpret_cast<intptr_t>(label));
  EXPECT_EQ(shown, entry.name + " DCM");
}

// Each button runs the list menu's own operation on the entry and closes the dialog; Cancel runs none.
TEST_F(OpenMenuTest, EachButtonRunsTheListMenusOperationOnItsEntry) {
  const std::string renamed = data() + "/renamed.jpeg";
  const std::string link = dir.path() + "/home/Desktop/my board.desktop";
  const std::string trashed = dir.path() + "/home/.local/share/Trash/files/my board.jpeg";
  dialogs.answer = "renamed";
  struct Case {
    const char* button;
    int result;
    bool boardLeft, renamedMade, linkMade, trashedMade;
  };
  const Case cases[] = {
      {"CancelBtn", 6, true, false, false, false},
      {"MakeShortCutBtn", 2, true, false, true, false},
      {"ChangeNameBtn", 2, false, true, false, false},
      {"DeleteBtn2", 2, false, false, false, true},
  };
  for (const Case& c : cases) {
    board = WriteBoard("my board", 0xFF808080, LocalTime(2020, 1, 1, 0, 0, 0));
    std::filesystem::remove(renamed);
    std::filesystem::remove(link);
    std::filesystem::remove_all(dir.path() + "/home/.local/share/Trash");
    ReloadFileList();
    TObj& entry = BoardEntry("my board");
    TOpenMenuF form(nullptr);
    form.Entry = &entry;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.findChild<QPushButton*>(c.button)->click();
    EXPECT_FALSE(form.isVisible()) << c.button;
    EXPECT_EQ(form.result(), c.result) << c.button;
    EXPECT_EQ(std::filesystem::exists(board), c.boardLeft) << c.button;
    EXPECT_EQ(std::filesystem::exists(renamed), c.renamedMade) << c.button;
    EXPECT_EQ(std::filesystem::exists(link), c.linkMade) << c.button;
    EXPECT_EQ(std::filesystem::exists(trashed), c.trashedMade) << c.button;
  }
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"ﾌｧｲﾙ名の変更・日時更新|my board"});
}

}  // namespace
}  // namespace quillory
