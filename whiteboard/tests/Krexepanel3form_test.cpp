// The part panel's form under the offscreen platform: its size and panels per mode, its place at the
// pointer, the focused button, keys handed to the board window, the pointer watch's close rules, and
// the answers that reach the part-edit, drop and recording-end callers and the new-board process.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Cmdline.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "platform/Shellopen.h"
#include "tests/Formlayout.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Glyphs.h"
#include "whiteboard/Krexepanel3.h"
#include "whiteboard/tests/Parteditboard.h"

namespace quillory::krexepanel3form_test {
namespace {

using testing::EditLog;
using testing::Parteditboard;

// The board window as the form sees it: the document root and the keys it is handed.
class PanelShell final : public NullShellServices {
 public:
  // Returns whatever root the fixture stored; FormFixture sets it in its constructor, and until
  // then it is null.
  TObj* DocumentRoot() override { return root; }
  // Records the code and leaves key unchanged, although the reference would let a board window
  // swallow or replace it.
  void ForwardKeyDown(uint16_t& key, ShiftState) override { keys.push_back(key); }
  std::pair<int32_t, int32_t> ClientSize() override { return {200, 100}; }
  // Keeps only the command code, one entry per post, so a test can check how often a command went
  // out as well as which one.
  void PostCommand(int32_t code, TObj*, int32_t) override { posted.push_back(code); }
  // Appends each report instead of keeping the last state, so a repeated or missing report shows
  // up in the comparison.
  void SuspendHints(bool suspend) override { hintsSuspended.push_back(suspend); }
  // Keeps only the latest state. A test that wants to see it true has to read it from inside the
  // answer callback, while the panel is still open.
  void SetPanelOpen(bool open) override { panelOpen = open; }
  TObj* root = nullptr;
  std::vector<bool> hintsSuspended;
  bool panelOpen = false;
  std::vector<uint16_t> keys;
  std::vector<int32_t> posted;
};

// Joins a board, its engine and the fake host so that a panel can be opened without a user. The
// hook in the constructor takes the place of the modal loop: it notes the form, runs answer while
// the engine is still inside its call, then returns. Opening a panel is therefore synchronous, and
// results can be read on the next line.
struct FormFixture {
  FormFixture() {
    shell.root = t.board.get();
    ui.monitors = {{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
    ui.pointer = {800, 600};
    // Reports mrOk however the panel was answered, so the results tests see must come from the
    // buttons and the form, not from this value. The form is not shown here; a test that needs it
    // visible calls show() itself.
    ui.onShowModal = [this](platform::WindowId id) {
      form = reinterpret_cast<QDialog*>(id);
      // Registers a rectangle for an unknown window only. On later opens the entry stays as the
      // placement or the test left it, even when the mode has changed the form's size.
      if (!ui.windows.count(id)) ui.windows[id] = {0, 0, form->width(), form->height()};
      ++shows;
      if (answer) answer();
      return platform::mrOk;
    };
  }
  // Gives null when no child has that name and type. Most callers dereference the result at once,
  // so a renamed control crashes the test instead of failing it, except where ASSERT_NE comes
  // first.
  template <class T = QPushButton>
  T* Child(const char* name) const {
    return form->findChild<T*>(name);
  }
  // Asks isHidden() and not isVisible(), because a child of a form that was never shown is not
  // visible even when it is the chosen panel. All four panels must exist in every mode, since the
  // lookup is dereferenced unchecked.
  QWidget* Shown() const {
    for (const char* name : {"ObjEditPanel", "DropObjPanel", "RecEndPanel", "NewKRPanel"})
      if (QWidget* panel = form->findChild<QWidget*>(name); !panel->isHidden()) return panel;
    return nullptr;
  }

  Parteditboard t;
  PanelShell shell;
  // Declared after shell, so it is destroyed first and the slot lets go of the shell before the
  // shell is gone.
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  testing::RecordingUiHost ui;
  testing::ManualClock clock;
  QDialog* form = nullptr;
  int shows = 0;
  // Acts as the user while the panel is open. Left empty, the panel closes at once with no button
  // pressed. It often captures locals by reference, so set it anew before opening a panel once
  // those locals are out of scope.
  std::function<void()> answer;
};

// All modes run on one fixture in turn, so each case also checks that the size and panel of the
// mode before it are gone.
TEST(PartPanelFormTest, EachModeShowsOnePanelAtTheOriginAndTakesItsSize) {
  FormFixture f;
  const struct {
    std::function<void(FormFixture&)> open;
    const char* panel;
    int w, h;
  } cases[] = {
      {[](FormFixture& f) { f.t.engine.RunPartEditPanel(f.t.a, 0); }, "ObjEditPanel", 311, 255},
      {[](FormFixture& f) {
         DropPanelRequest request;
         request.part = f.t.a;
         request.target = f.t.board.get();
         f.t.engine.ShowDropPanel(request);
       },
       "DropObjPanel", 262, 292},
      {[](FormFixture& f) {
         RecordingEndChoice choice;
         f.t.engine.ShowRecordingEndPanel("記録終了 - 1ﾍﾟｰｼﾞ 約 1 秒", choice);
       },
       "RecEndPanel", 316, 162},
      {[](FormFixture& f) { f.t.engine.ShowNewBoardPanel(); }, "NewKRPanel", 314, 115},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    bool showing = false, windowFlag = false;
    // Samples both flags while the panel is open; after open returns they must be back to false,
    // which the checks below compare.
    f.answer = [&] {
      showing = f.t.engine.DropPanelShowing();
      windowFlag = f.shell.panelOpen;
    };
    c.open(f);
    ASSERT_NE(f.form, nullptr);
    EXPECT_TRUE(showing) << "the panel counts as showing while it is open";
    EXPECT_FALSE(f.t.engine.DropPanelShowing());
    EXPECT_TRUE(windowFlag) << "the board window hears that a panel is open";
    EXPECT_FALSE(f.shell.panelOpen) << "and that it closed";
    EXPECT_EQ(f.form->size(), QSize(c.w, c.h));
    ASSERT_NE(f.Shown(), nullptr);
    EXPECT_EQ(f.Shown()->objectName().toStdString(), c.panel);
    EXPECT_EQ(f.Shown()->pos(), QPoint(0, 0));
    EXPECT_TRUE(f.form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  }
  // Reads the title left by the last case, the new-board panel, so that case has to stay last in
  // the table.
  EXPECT_EQ(f.form->windowTitle().toStdString(), "新規 - 新しいボードを作成");
}

TEST(PartPanelFormTest, PlacedAtThePointerWithTheModesOffsetAndFocused) {
  FormFixture f;
  f.t.engine.RunPartEditPanel(f.t.a, 0);  // makes the form; the host learns its rectangle
  const platform::WindowId id = platform::WindowId(reinterpret_cast<uintptr_t>(f.form));
  f.t.engine.RunPartEditPanel(f.t.a, 0);
  const platform::Rect work{0, 0, 1600, 1200};
  // Works out the expected corner with PlaceNear from the size the host holds, and compares it
  // with where the form was put. With the pointer at (800, 600) and an offset of 311 / 3 = 103 and
  // 70, the panel's centre is aimed at (903, 670).
  const auto at = [&](int32_t dx, int32_t dy) {
    const platform::Point p =
        PlaceNear(work, {800, 600}, dx, dy, f.ui.windows[id].Width(), f.ui.windows[id].Height(), {});
    return platform::Point{f.ui.windows[id].left, f.ui.windows[id].top} == p;
  };
  // Centred on the pointer plus (width / 3, 70): the pointer rests on the delete button.
  EXPECT_TRUE(at(311 / 3, 70));
  EXPECT_EQ(f.form->focusWidget()->objectName(), "DeleteBtn");
  // The second argument moves the starting focus: 0 gave the delete button, 1 gives the edit
  // button.
  f.t.engine.RunPartEditPanel(f.t.a, 1);
  EXPECT_EQ(f.form->focusWidget()->objectName(), "EditTextOrSoundBtn");

  DropPanelRequest request;
  request.part = f.t.a;
  request.target = f.t.board.get();
  // The host still holds the part-edit panel's 311 by 255, because the hook registers a size only
  // once. Without this line the placement would be worked out from the wrong width and height.
  f.ui.windows[id] = {0, 0, 262, 292};
  f.t.engine.ShowDropPanel(request);
  EXPECT_TRUE(at(262 / 4, 20));
  EXPECT_EQ(f.form->focusWidget()->objectName(), "DragBitBtnNew");
  // The request's type picks the focused button: the default focuses the add button, 1 the source
  // picture.
  request.type = 1;
  f.t.engine.ShowDropPanel(request);
  EXPECT_EQ(f.form->focusWidget()->objectName(), "SrcImgBitBtn");

  RecordingEndChoice choice;
  f.ui.windows[id] = {0, 0, 316, 162};
  f.t.engine.ShowRecordingEndPanel("t", choice);
  EXPECT_TRUE(at(0, 0));
  EXPECT_EQ(f.form->focusWidget()->objectName(), "RecEndPlayBtn");
}

// The form receives Qt keys, but the board window expects Windows virtual-key codes: F5 arrives as
// 0x74 and Page Down as 0x22, in the order pressed.
TEST(PartPanelFormTest, KeysGoOnToTheBoardWindow) {
  FormFixture f;
  f.answer = [&] {
    QTest::keyClick(f.form, Qt::Key_F5);
    QTest::keyClick(f.form, Qt::Key_PageDown);
  };
  f.t.engine.RunPartEditPanel(f.t.a, 0);
  EXPECT_EQ(f.shell.keys, (std::vector<uint16_t>{0x74, 0x22}));
}

TEST(PartPanelFormTest, ThePointerWatchClosesByItsRules) {
  // leaveTo is an absolute screen point, except that x = 0 marks the case whose point is worked
  // out from the frame. Far outside closes the panel, but the same point with the left button held
  // does not.
  const struct {
    const char* name;
    bool fromOutside;  // a drop from outside: the watch stays off
    platform::Point leaveTo;
    uint32_t buttons;
    bool closes;
  } cases[] = {
      {"pointer far outside", false, {2000, 2000}, 0, true},
      {"pointer 32 outside", false, {0, 0}, 0, false},  // moved to the frame's corner less 32 below
      {"left button held", false, {2000, 2000}, 1, false},
      {"right button", false, {5, 5}, 2, true},
      {"a drop from outside", true, {2000, 2000}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per case, so the clock, the mouse buttons and what the watch has noted do not
    // carry over.
    FormFixture f;
    auto outside = TObj::CreateRoot("Photo", kindShape);
    bool closedByWatch = false;
    f.answer = [&] {
      // The watch closes the panel by hiding it, which isVisible() can only reveal if the form was
      // really shown first.
      f.form->show();
      const platform::WindowId id = platform::WindowId(reinterpret_cast<uintptr_t>(f.form));
      const platform::Rect frame = f.ui.windows[id];
      auto* timer = f.form->findChild<QTimer*>("DialogMouseCheckTimer");
      EXPECT_EQ(timer->isActive(), !c.fromOutside);
      // With the watch off there is nothing to tick, so the case ends here and closedByWatch stays
      // false.
      if (c.fromOutside) return f.form->hide();
      // Fires the timer's signal directly, so no real time passes; the watch's sense of time comes
      // from the manual clock alone.
      const auto tick = [&] { QMetaObject::invokeMethod(timer, "timeout"); };
      f.ui.pointer = {frame.left + 5, frame.top + 5};
      // The first tick comes at 700 and the second at 800, so the grace period must be over by the
      // second one. The pointer is seen inside before it leaves, so the cases test a pointer that
      // went out and not one that never came in.
      f.clock.Advance(700);
      tick();  // within the grace period
      f.clock.Advance(100);
      tick();  // the pointer is inside: noted
      EXPECT_TRUE(f.form->isVisible());
      // The frame's bottom is one past its last row, so bottom + 31 lies 32 below that row, just
      // as left - 32 lies 32 left of the first column. At that distance the panel must still stay
      // open.
      f.ui.pointer = c.leaveTo.x == 0 ? platform::Point{frame.left - 32, frame.bottom + 31} : c.leaveTo;
      f.ui.mouseButtons = c.buttons;
      tick();
      closedByWatch = !f.form->isVisible();
      // Hides the form in the cases where the watch left it open, after the outcome has been
      // noted.
      f.form->hide();
    };
    if (c.fromOutside) {
      DropPanelRequest request;
      request.part = outside.get();
      request.target = f.t.board.get();
      f.t.engine.ShowDropPanel(request);
      EXPECT_EQ(request.result, -1);
    } else {
      f.t.engine.RunPartEditPanel(f.t.a, 0);
      // No button was pressed, so the result is -1 whether the watch closed the panel or the test
      // did.
      EXPECT_EQ(f.t.engine.PartEditPanel.ResultAction, -1);
    }
    EXPECT_EQ(closedByWatch, c.closes);
  }
}

TEST(PartPanelFormTest, AnswersReachThePartEditCaller) {
  FormFixture f;
  // The engine carries the answer out before RunPartEditPanel returns, so the board already holds
  // the copy when the checks run.
  f.answer = [&] { f.Child("DupBtn")->click(); };
  f.t.engine.RunPartEditPanel(f.t.a, 0);
  EXPECT_EQ(f.t.engine.PartEditPanel.ResultAction, 10);
  EXPECT_EQ(f.t.board->children.size(), 3u) << "duplicated";

  TObj* sound = TObj::CreateChild(*f.t.board, "Sound", kindShape, 0);
  sound->kind = kindSound;
  // Drops what the duplication may have logged, so front() is the first entry of the sound's run.
  f.t.log.clear();
  f.answer = [&] { f.Child("EditTextOrSoundBtn")->click(); };
  f.t.engine.RunPartEditPanel(sound, 1);
  EXPECT_EQ(f.t.engine.PartEditPanel.EditTarget2, sound);
  EXPECT_EQ(f.t.log.front(), "sound editor Sound");
}

TEST(PartPanelFormTest, AnswersAndBoxesReachTheDropCaller) {
  FormFixture f;
  auto photo = TObj::CreateRoot("Photo", kindShape);
  // Gives the photo a second page, which changes the outcome of the same button: its tag is 115,
  // yet the request comes back with 120.
  photo->InsertPage(1, "", -1);
  DropPanelRequest request;
  request.part = photo.get();
  request.target = f.t.board.get();
  f.answer = [&] {
    EXPECT_EQ(f.Child("DragBitBtnImg")->text().toStdString(), "ページとして追加");
    EXPECT_EQ(f.Child("DragBitBtnImg")->property("tag").toInt(), 115);
    f.Child<QCheckBox>("AdjustBrightCBox")->setChecked(true);
    f.Child("DragBitBtnImg")->click();
  };
  f.t.engine.ShowDropPanel(request);
  EXPECT_EQ(request.result, 120) << "a source of several pages";
  EXPECT_TRUE(request.adjustBright);
  EXPECT_FALSE(request.backColorToTransparent);
  // "連続" keeps the panel open and posts its command each time.
  f.answer = [&] {
    // The caption counts the part to be added next: after three clicks it reads 4.
    for (int i = 0; i < 3; ++i) f.Child("AddObjBtn")->click();
    EXPECT_EQ(f.Child("DragBitBtnNew")->text().toStdString(), "部品を追加 (4)");
    // A drop from outside opens with the watch off, but once parts have been added this way it is
    // expected to run.
    EXPECT_TRUE(f.form->findChild<QTimer*>("DialogMouseCheckTimer")->isActive());
    f.Child("DropObjCanclelBtn")->click();
  };
  f.t.engine.ShowDropPanel(request);
  // The request is reused and still held 120, so -1 shows that cancelling writes the result too.
  EXPECT_EQ(request.result, -1);
  // The list covers both openings, so it also shows that the first one, answered with 120, posted
  // no command.
  EXPECT_EQ(f.shell.posted, (std::vector<int32_t>{1, 1, 1}));
}

// "表の設定" on a table already on the destination's page opens the table's display settings.
TEST(PartPanelFormTest, TheTableSettingsButtonOpensTheTablesDisplaySettings) {
  FormFixture f;
  TObj* table = TObj::CreateChild(*f.t.a, "Tbl", kindTable, -1);
  DropPanelRequest request;
  request.part = table;
  request.target = f.t.a;
  f.answer = [&] {
    EXPECT_EQ(f.Child("DragBitBtnImg")->text().toStdString(), "表の設定");
    f.Child("DragBitBtnImg")->click();
  };
  // The table's own parent is the target, which turns the page button into the settings button.
  // The engine opens the settings itself and gives the caller -1, so no drop follows.
  f.t.engine.ShowDropPanel(request);
  EXPECT_EQ(request.result, -1);
  EXPECT_EQ(f.t.log, (EditLog{"table settings Tbl"}));
}

TEST(PartPanelFormTest, TheDropPanelShowsTheSourceAndTheDestination) {
  FormFixture f;
  auto photo = TObj::CreateRoot("Photo", kindShape);
  DropPanelRequest request;
  request.part = photo.get();
  request.target = f.t.a;
  f.answer = [&] {
    const QIcon icon = f.Child("SrcImgBitBtn")->icon();
    ASSERT_FALSE(icon.isNull());
    // Samples the top middle of the picture, near the edge, where the background should show.
    const QImage source = icon.pixmap(QSize(90, 80)).toImage();
    EXPECT_EQ(source.pixel(source.width() / 2, 2), qRgb(255, 255, 255)) << "on white";
    auto* dest = f.form->findChild<QLabel*>("DragToImage");
    EXPECT_FALSE(dest->isHidden()) << "a part as destination is shown";
    ASSERT_FALSE(dest->pixmap().isNull());
    EXPECT_EQ(dest->pixmap().size(), QSize(100, 100));
    // rfind with position 0 tests for a prefix only, as the tool tip goes on after the first line.
    EXPECT_EQ(dest->toolTip().toStdString().rfind("追加・置換え先 A\n", 0), 0u);
  };
  f.t.engine.ShowDropPanel(request);
  // With the board itself as destination there is no part to picture, so the label must be hidden
  // again after having been shown.
  request.target = f.t.board.get();
  f.answer = [&] { EXPECT_TRUE(f.form->findChild<QLabel*>("DragToImage")->isHidden()); };
  f.t.engine.ShowDropPanel(request);
}

// Whatever the drop, the panel's captions are whole and no control covers another.
TEST(PartPanelFormTest, TheDropPanelsControlsCanBeReadInEverySituation) {
  FormFixture f;
  auto photo = TObj::CreateRoot("Photo", kindShape);
  auto album = TObj::CreateRoot("Album", kindShape);
  album->InsertPage(1, "", -1);
  TObj* table = TObj::CreateChild(*f.t.a, "Tbl", kindTable, -1);
  const struct {
    const char* situation;
    TObj* part;
    TObj* target;
  } cases[] = {
      {"a picture from outside onto the board", photo.get(), f.t.board.get()},
      {"a picture from outside onto a part", photo.get(), f.t.a},
      {"a picture of several pages onto the board", album.get(), f.t.board.get()},
      {"a part of this board onto the board", f.t.a, f.t.board.get()},
      {"a part onto itself", f.t.a, f.t.a},
      {"the board onto the board", f.t.board.get(), f.t.board.get()},
      {"a table onto the part it lies on", table, f.t.a},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    DropPanelRequest request;
    request.part = c.part;
    request.target = c.target;
    // Starts with a fault, so a panel that never opens fails the case; an empty list would pass
    // without any layout having been looked at.
    std::vector<std::string> faults{"not shown"};
    f.answer = [&] { faults = testing::LayoutFaults(*f.form); };
    f.t.engine.ShowDropPanel(request);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

// Whatever the part, the part-edit panel's captions are whole and no control covers another.
TEST(PartPanelFormTest, ThePartEditPanelsControlsCanBeReadForEveryPart) {
  FormFixture f;
  // Every part is created as a shape and given its kind afterwards, on the same page; the part of
  // another page is made separately below.
  const auto partOf = [&f](const char* name, uint8_t kind) {
    TObj* part = TObj::CreateChild(*f.t.board, name, kindShape, 0);
    part->kind = kind;
    return part;
  };
  TObj* fixedWithOperation = partOf("Held", kindShape);
  fixedWithOperation->anim.dragFlags = 5;
  fixedWithOperation->anim.mouseModes = 1;
  TObj* elsewhere = TObj::CreateChild(*f.t.board, "Elsewhere", kindShape, 1);
  const struct {
    const char* situation;
    TObj* part;
  } cases[] = {
      {"the board", f.t.board.get()},
      {"a shape", f.t.a},
      {"a text", partOf("Text", kindText)},
      {"a sound", partOf("Sound", kindSound)},
      {"a table", partOf("Table", kindTable)},
      {"a recording", partOf("Recording", kindRecording)},
      {"a fixed part with an operation", fixedWithOperation},
      {"a part of another page", elsewhere},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.situation);
    std::vector<std::string> faults{"not shown"};
    f.answer = [&] { faults = testing::LayoutFaults(*f.form); };
    f.t.engine.RunPartEditPanel(c.part, 0);
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

TEST(PartPanelFormTest, AnswersAndBoxesReachTheRecordingEndCaller) {
  FormFixture f;
  RecordingEndChoice choice;
  // Set before opening to show that the choice also fills the boxes; unticking it in the panel
  // must then come back as false.
  choice.useSound = true;
  f.answer = [&] {
    EXPECT_EQ(f.form->windowTitle().toStdString(), "記録終了 - 2ﾍﾟｰｼﾞ 約 3 秒");
    EXPECT_TRUE(f.Child<QCheckBox>("UseRecSoundCBox")->isChecked());
    f.Child<QCheckBox>("UseRecSoundCBox")->setChecked(false);
    f.Child<QCheckBox>("NotRestoreCBox")->setChecked(true);
    f.Child("RecEdnFolderBtn")->click();
  };
  // True comes back for a saved recording and for a rejected panel alike, so a caller has to look
  // at choice.result to tell them apart.
  EXPECT_TRUE(f.t.engine.ShowRecordingEndPanel("記録終了 - 2ﾍﾟｰｼﾞ 約 3 秒", choice));
  EXPECT_EQ(choice.result, 2);
  EXPECT_FALSE(choice.useSound);
  EXPECT_TRUE(choice.notRestore);
  EXPECT_FALSE(choice.usePlayPause);
  f.answer = [&] { f.form->reject(); };
  EXPECT_TRUE(f.t.engine.ShowRecordingEndPanel("t", choice));
  EXPECT_EQ(choice.result, -1) << "Esc ends without saving";
}

// The pictures an icon shows at the glyph size, to compare two icons by what they show.
QImage IconPicture(const QAbstractButton& button) {
  // Converts to one fixed format, since QImage's comparison treats images of different formats as
  // unequal; it also gives every picture an alpha channel to read.
  return button.icon().pixmap(QSize(kGlyphSize, kGlyphSize)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Buttons that show only a glyph wear the tool bar's glyph, not a text; the invisible store carries
// the glyphs the layout copies onto the shown buttons.
TEST(PartPanelFormTest, ButtonsWearTheGlyphsOfTheStore) {
  FormFixture f;
  f.answer = [&] {
    for (const char* name : {"DeletePageBtn", "DupPageBtn", "DeleteBtn2", "DupSBitBtn", "NewObjBtn",
                             "FileAddLoadBtn", "DialogBitBtn", "SetToBackImgObjBtn", "SendToNetBtn"}) {
      SCOPED_TRACE(name);
      QPushButton* store = f.Child(name);
      ASSERT_NE(store, nullptr);
      EXPECT_TRUE(store->isHidden());
      EXPECT_FALSE(store->icon().isNull());
    }
    for (const char* name : {"RecEndPlayBtn", "RecEndRepRecAndPauseObjBtn"}) {
      SCOPED_TRACE(name);
      EXPECT_TRUE(f.Child(name)->text().isEmpty());
      EXPECT_FALSE(f.Child(name)->icon().isNull());
    }
    const QImage play = IconPicture(*f.Child("RecEndPlayBtn"));
    // The glyph stands on nothing: its corner is transparent.
    EXPECT_EQ(qAlpha(play.pixel(0, 0)), 0);
    f.form->reject();
  };
  RecordingEndChoice choice;
  f.t.engine.ShowRecordingEndPanel("t", choice);

  // A part's delete and copy buttons wear the store's part glyphs.
  f.answer = [&] {
    // A failed ASSERT leaves only this callback, not the test, but that is enough to keep the
    // comparisons below from dereferencing null.
    ASSERT_NE(f.Child("DeleteBtn2"), nullptr);
    ASSERT_NE(f.Child("DupSBitBtn"), nullptr);
    EXPECT_EQ(IconPicture(*f.Child("DeleteBtn")), IconPicture(*f.Child("DeleteBtn2")));
    EXPECT_EQ(IconPicture(*f.Child("DupBtn")), IconPicture(*f.Child("DupSBitBtn")));
    // Guards the two comparisons above: if every icon were the same blank picture they would hold
    // as well.
    EXPECT_NE(IconPicture(*f.Child("DeleteBtn")), IconPicture(*f.Child("DupBtn")));
    f.form->reject();
  };
  f.t.engine.RunPartEditPanel(f.t.a, 0);
}

TEST(PartPanelFormTest, TheNewBoardPanelQueuesTheChosenSize) {
  FormFixture f;
  // Set before the panel opens, because the last entry of the size list is captioned from these
  // two values.
  f.t.engine.Settings.BoardWidth = 1000;
  f.t.engine.Settings.BoardHeight = 500;
  TFileM files;
  // Keeps the earlier instance so it can be put back before files goes out of scope. The restoring
  // call stands ahead of the ASSERT below, which would otherwise leave the test with a dangling
  // pointer installed.
  TFileM* const previous = InstallFileM(&files);
  f.answer = [&] {
    auto* sizes = f.Child<QComboBox>("KRSizeCBox");
    EXPECT_EQ(sizes->count(), 17);
    EXPECT_EQ(sizes->currentText().toStdString(), "1600x1200 (全画面)");
    EXPECT_EQ(sizes->itemText(16).toStdString(), "1000x500 (ｶｽﾀﾑ設定)");
    f.t.dialogs.sizeAnswer = TRect{0, 0, 640, 360};
    // Emits the signal a user's pick would send, which setCurrentIndex() does not. Index 16 is the
    // last of 17 entries, the custom size; picking it takes the dialog's 640 by 360 and rewrites
    // the caption.
    sizes->activated(16);
    EXPECT_EQ(sizes->currentText().toStdString(), "640x360 (ｶｽﾀﾑ設定)");
    f.Child("ChangeNewKROKBtn")->click();
  };
  f.t.engine.ShowNewBoardPanel();
  InstallFileM(previous);
  ASSERT_EQ(files.commandQueue().size(), 2u);
  EXPECT_EQ(files.commandQueue()[0], ProgramPath());
  // The second entry is a whole argument line, so it is split before comparing. It carries the 640
  // and 360 chosen in the panel, not the 1000 and 500 from the settings.
  EXPECT_EQ(platform::SplitArguments(files.commandQueue()[1]),
            (std::vector<std::string>{"*****", "640", "360", "KR"}));
}

TEST(PartPanelFormTest, TheOpenSizeListSuspendsTheHints) {
  FormFixture f;
  // Reports must come in pairs: a true when the list opens and one false when it goes, with
  // nothing for a close that had no open. Hiding the panel with the list open must still give the
  // false, or the hints would stay suspended.
  const struct {
    const char* name;
    std::function<void(QDialog&, QComboBox&)> act;
    std::vector<bool> reported;
  } cases[] = {
      {"open then close",
       [](QDialog&, QComboBox& sizes) { sizes.showPopup(), sizes.hidePopup(); },
       {true, false}},
      {"a close without an open", [](QDialog&, QComboBox& sizes) { sizes.hidePopup(); }, {}},
      {"closed twice",
       [](QDialog&, QComboBox& sizes) { sizes.showPopup(), sizes.hidePopup(), sizes.hidePopup(); },
       {true, false}},
      {"the panel hides with the list open",
       [](QDialog& form, QComboBox& sizes) { form.show(), sizes.showPopup(), form.hide(); },
       {true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared, so reports of the case before have to be cleared; an open state left
    // over from it would show up here as an extra report.
    f.shell.hintsSuspended.clear();
    f.answer = [&] { c.act(*f.form, *f.Child<QComboBox>("KRSizeCBox")); };
    f.t.engine.ShowNewBoardPanel();
    EXPECT_EQ(f.shell.hintsSuspended, c.reported);
  }
}

}  // namespace
}  // namespace quillory::krexepanel3form_test
