// The record editor on a recording part of a small board with the real edit event hub: building by
// Ctrl+Enter and by leaving the memo, warnings that select their token, the speed box and the angle,
// each option's property, clearing, and the visit that ends as one undo step.
#include "journal/Receditf.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextOption>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "journal/Hub.h"
#include "journal/Recobj.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "script/Scriptservices.h"
#include "shell/Services.h"
#include "tests/Formlayout.h"
#include "tests/fakes/RecordingServices.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory::receditf_test {
namespace {

constexpr double kPi = std::numbers::pi;

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// A shown and running board "Board" with a part "A" and the recording part "Rec", the hub as the journal
// service and the compiler's reports, and the editor set on "Rec" but not yet shown.
class RecEdit : public ::testing::Test {
 protected:
  RecEdit() {
    previousKind_ = KindTable(kindRecording);
    RegisterRecordingKind();
    a = TObj::CreateChild(*board, "A", kindControl, -1);
    rec = TObj::CreateChild(*board, "Rec", kindRecording, -1);
    if (!rec->kindData) rec->kindData = std::make_unique<TRecObjData>(*rec);
    services.shell.documentRoot = board.get();
    services.run.runningRoot = board.get();
    services.whiteboard.currentDocument = board.get();
    form->EditedPart = rec;
  }
  ~RecEdit() override {
    form.reset();
    board.reset();
    RegisterKind(kindRecording, previousKind_);
  }

  TRecObjData& j() { return *JournalOf(rec); }
  void Show() {
    form->show();
    QCoreApplication::processEvents();
  }
  void TypeSpeed(const char* text) {
    form->PlaySpeedComboBox->setEditText(QString::fromUtf8(text));
    QTest::keyClick(form->PlaySpeedComboBox, Qt::Key_Return);
  }
  static void LeaveMemo(QPlainTextEdit& memo) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&memo, &out);
  }
  std::string SpeedText() const { return Utf8(form->PlaySpeedComboBox->currentText()); }
  std::string Row(int row) const { return Utf8(form->MsgListBox->item(row)->text()); }
  void ClickRow(int row) {
    QListWidget& list = *form->MsgListBox;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
  }

  testing::RecordingServices services;
  testing::RecordingUiHost ui;
  CompilerReports reports;
  platform::ScopedService<ScriptReportSlot, ScriptReports> reportSlot{&reports};
  TCommToLXLinkF hub;
  platform::ScopedService<JournalSlot, JournalServices> hubSlot{&hub};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindControl);
  TObj* a;
  TObj* rec;
  std::unique_ptr<TRecEditF> form = std::make_unique<TRecEditF>();

 private:
  KindHandlers previousKind_;
};

// --- The form ---

TEST_F(RecEdit, TheControlsCarryTheirNamesCaptionsAndHints) {
  struct Control {
    const char* name;
    const char* caption;
    const char* hintStart;
  };
  const Control controls[] = {
      {"ClrTextBtn", "記録ｸﾘｱ", "クリア\n記録内容をｸﾘｱして"},
      {"CloseBtn", "閉じる", "閉じる\nこのﾀﾞｲｱﾛｸﾞを閉じます。"},
      {"AutoRestoreCBox", "一時停止", "一時停止あり\\途中での再生停止"},
      {"LoopPlayCBox", "繰返し再生", "繰返し再生\n繰返し再生を行います。"},
      {"UseAutoPlayCBox", "表示で再生開始", "表示で再生開始\n記録部品が表示されるたびに"},
      {"LocalCBox", "表示なし(ﾛｰｶﾙ）", "表示なし(ﾛｰｶﾙ)\n部品にﾛｰｶﾙを設定して"},
      {"NoMouseCBox", "ﾏｳｽ操作なし", "ﾏｳｽ操作なし\n部品のｸﾘｯｸでの実行"},
      {"NotRestoreCBox", "元に戻す", "再生後、元に戻す\\再生終了時に"},
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.name);
    auto* button = form->findChild<QAbstractButton*>(c.name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(Utf8(button->text()), c.caption);
    EXPECT_EQ(Utf8(button->toolTip()).rfind(c.hintStart, 0), 0u) << Utf8(button->toolTip());
  }
  EXPECT_EQ(Utf8(form->windowTitle()), "記録 -");
  EXPECT_EQ(form->size(), QSize(360, 250));
  EXPECT_EQ(form->PlaySpeedComboBox->count(), 8);
  EXPECT_EQ(Utf8(form->PlaySpeedComboBox->itemText(7)), "25:低速");
  EXPECT_EQ(Utf8(form->EquPasteMItem->text()), "貼り付け(&P)");
}

// The editor can be read on a part at the slowest and the fastest speed, after a build with warnings and
// without a part, when its options are off.
TEST_F(RecEdit, ItsControlsCanBeReadInEveryMode) {
  const struct {
    const char* mode;
    bool part;
    double angle;
    const char* text;
  } cases[] = {
      {"standard speed", true, 0, ""},
      {"held still", true, -1e10, ""},
      {"slowest moving", true, 99 * kPi, ""},
      {"warnings", true, 0, "C/@x=1;\r\nNoSuchPart/v=2;"},
      {"no part", false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    rec->angle = c.angle;
    form->EditedPart = c.part ? rec : nullptr;
    Show();
    if (*c.text != 0) {
      form->RecMemo->setPlainText(QString::fromUtf8(c.text));
      QTest::keyClick(form->RecMemo, Qt::Key_Return, Qt::ControlModifier);
      EXPECT_GT(form->MsgListBox->count(), 1);
    }
    EXPECT_EQ(testing::LayoutFaults(*form), std::vector<std::string>{}) << SpeedText();
    form->hide();
  }
}

TEST_F(RecEdit, TheMemoKeepsFortyTabStopsTwoLettersApart) {
  Show();
  const QList<QTextOption::Tab> tabs = form->RecMemo->document()->defaultTextOption().tabs();
  ASSERT_EQ(tabs.size(), 40);
  // Stop n lies 2n letters "A" in; each is kept in whole points, so a pixel and a third may go.
  const int fortyA = QFontMetrics(form->RecMemo->font()).horizontalAdvance(QString(40, 'A'));
  EXPECT_NEAR(tabs[0].position, fortyA / 20.0, 2);
  EXPECT_NEAR(tabs[39].position, 2.0 * fortyA, 2);
  EXPECT_EQ(Utf8(form->windowTitle()), "記録 - Rec");
}

TEST_F(RecEdit, FontsFollowTheBoardFontSize) {
  Show();
  // The standard board font size is 6.
  EXPECT_EQ(form->RecMemo->font().pixelSize(), 15);
  EXPECT_EQ(form->MsgListBox->font().pixelSize(), 15);
  EXPECT_EQ(form->MsgListBox->visualItemRect(form->MsgListBox->item(0)).height(), 17);
}

// Whether some pixel of `rect` in `image` is near `colour`, as the text of a line is drawn.
bool HasColour(const QImage& image, const QRect& rect, QColor colour) {
  const QRect inside = rect & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) < 40 && std::abs(c.green() - colour.green()) < 40 &&
          std::abs(c.blue() - colour.blue()) < 40)
        return true;
    }
  return false;
}

TEST_F(RecEdit, WarningsAreDrawnBlueAndHeadersGreen) {
  Show();
  form->RecMemo->setPlainText("C/@x=1;");
  QTest::keyClick(form->RecMemo, Qt::Key_Return, Qt::ControlModifier);
  QListWidget& list = *form->MsgListBox;
  list.setCurrentRow(-1);
  QCoreApplication::processEvents();
  const QImage image = list.viewport()->grab().toImage();
  const QRect header = list.visualItemRect(list.item(0));
  const QRect warning = list.visualItemRect(list.item(1));
  EXPECT_TRUE(HasColour(image, header, QColor(0, 0x80, 0)));
  EXPECT_FALSE(HasColour(image, header, QColor(0, 0, 0xFF)));
  EXPECT_TRUE(HasColour(image, warning, QColor(0, 0, 0xFF)));
  EXPECT_FALSE(HasColour(image, warning, QColor(0, 0x80, 0)));
}

// --- Building ---

TEST_F(RecEdit, CtrlEnterBuildsWithoutALineBreakAndAgainWithoutAChange) {
  Show();
  EXPECT_EQ(Row(0), "--構築前のためﾒｯｾｰｼﾞはありません-- (Ctrl+Enterで構築)");
  form->RecMemo->setPlainText("C/@x=1;");
  QTest::keyClick(form->RecMemo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(Utf8(form->RecMemo->toPlainText()), "C/@x=1;");
  EXPECT_EQ(j().Content, "C/@x=1;");
  ASSERT_EQ(form->MsgListBox->count(), 2);
  EXPECT_EQ(Row(0).rfind("--記録内容に警告が 1 あります ", 0), 0u) << Row(0);
  EXPECT_EQ(Row(1), "** 警告 ** Board/Rec (1,1) \"C\" << 部品名 C が見つかりません。 >>");
  j().Content = "changed behind the memo";
  QTest::keyClick(form->RecMemo, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(j().Content, "C/@x=1;");
  // A plain Enter is a line break, not a build.
  QTest::keyClick(form->RecMemo, Qt::Key_Return);
  EXPECT_EQ(j().Content, "C/@x=1;");
  EXPECT_NE(Utf8(form->RecMemo->toPlainText()).find('\n'), std::string::npos);
}

TEST_F(RecEdit, LeavingTheMemoBuildsOnlyOnAChange) {
  j().Content = "A/@x=1;";
  Show();
  j().Content = "not built";
  form->RecMemo->setPlainText("  A/@x=1;\n ");
  LeaveMemo(*form->RecMemo);
  EXPECT_EQ(j().Content, "not built");
  form->RecMemo->setPlainText("A/@x=2;");
  LeaveMemo(*form->RecMemo);
  EXPECT_EQ(j().Content, "A/@x=2;");
  EXPECT_EQ(Row(0).rfind("--記録内容に警告はありません -- ", 0), 0u) << Row(0);
}

TEST_F(RecEdit, AWarningsClickSelectsItsTokenAndTheHeaderClearsTheSelection) {
  Show();
  form->RecMemo->setPlainText("A/@x=1;\n\n    Abcd/@x=1;");
  QTest::keyClick(form->RecMemo, Qt::Key_Return, Qt::ControlModifier);
  ASSERT_EQ(form->MsgListBox->count(), 2);
  ASSERT_NE(Row(1).find("(3,5)"), std::string::npos) << Row(1);
  ClickRow(1);
  EXPECT_EQ(Utf8(form->RecMemo->textCursor().selectedText()), "Abcd");
  ClickRow(0);
  EXPECT_FALSE(form->RecMemo->textCursor().hasSelection());
  // The arrow keys move to a warning as a click does.
  QTest::keyClick(form->MsgListBox, Qt::Key_Down);
  EXPECT_EQ(Utf8(form->RecMemo->textCursor().selectedText()), "Abcd");
}

TEST_F(RecEdit, AWarningAfterWideCharactersSelectsTheWholeToken) {
  Show();
  // The column counts the bytes of the text the journal keeps; the memo counts characters.
  form->RecMemo->setPlainText(QString::fromUtf8("\"あい\";Xyz/@x=1;"));
  QTest::keyClick(form->RecMemo, Qt::Key_Return, Qt::ControlModifier);
  int row = -1;
  for (int i = 1; i < form->MsgListBox->count(); ++i)
    if (Row(i).find("\"Xyz\"") != std::string::npos) row = i;
  ASSERT_GT(row, 0) << Row(1);
  ClickRow(row);
  EXPECT_EQ(Utf8(form->RecMemo->textCursor().selectedText()), "Xyz");
}

// --- Speed ---

TEST_F(RecEdit, TheSpeedBoxShowsTheAngleAsASpeed) {
  struct Case {
    double angle;
    const char* text;
  };
  const Case cases[] = {{0, "100:標準"}, {-kPi, "200:高速"}, {kPi, "50:低速"}, {-1e10, "99999:高速"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    rec->angle = c.angle;
    form->LoadFromPart();
    EXPECT_EQ(SpeedText(), c.text);
  }
}

TEST_F(RecEdit, ATypedSpeedSetsTheAngleAndIsWrittenBack) {
  struct Case {
    const char* typed;
    const char* text;
    double angle;
  };
  const Case cases[] = {
      {"300", "300:高速", -2 * kPi},    {"0", "0:低速", -1e10},       {"50:低速", "50:低速", kPi},
      {"125abc", "125:高速", -kPi / 4}, {"abc", "0:低速", -1e10},     {"100", "100:標準", 0},
      {"123456", "99999:高速", -(99999 - 100) * kPi / 100},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TypeSpeed(c.typed);
    EXPECT_EQ(SpeedText(), c.text);
    EXPECT_DOUBLE_EQ(rec->angle, c.angle);
  }
  rec->angle = -1e10;
  form->LoadFromPart();
  EXPECT_EQ(SpeedText(), "99999:高速");
}

TEST_F(RecEdit, LeavingTheSpeedBoxAppliesItsText) {
  Show();
  form->PlaySpeedComboBox->setEditText("150");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(form->PlaySpeedComboBox, &out);
  EXPECT_EQ(SpeedText(), "150:高速");
  EXPECT_DOUBLE_EQ(rec->angle, -kPi / 2);
}

TEST_F(RecEdit, EscInTheSpeedBoxAppliesSpeedZeroAndKeepsTheDialog) {
  Show();
  QTest::keyClick(form->PlaySpeedComboBox, Qt::Key_Escape);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(SpeedText(), "0:低速");
  EXPECT_DOUBLE_EQ(rec->angle, -1e10);
}

// --- Options ---

TEST_F(RecEdit, EachOptionSetsItsPropertyOfThePart) {
  struct Case {
    const char* box;
    std::function<bool(const TObj&)> set;  // the property as the checked box leaves it
  };
  const Case cases[] = {
      {"AutoRestoreCBox", [](const TObj& p) { return p.anim.autoZeroPage == 0; }},
      {"NotRestoreCBox", [](const TObj& p) { return p.anim.stepAnim == 0; }},
      {"LoopPlayCBox", [](const TObj& p) { return p.scaleX == -2; }},
      {"UseAutoPlayCBox", [](const TObj& p) { return p.scaleY == 3; }},
      {"LocalCBox", [](const TObj& p) { return p.hidden; }},
      {"NoMouseCBox", [](const TObj& p) { return (p.anim.mouseModes & 0x0F) == 0; }},
  };
  rec->SetScaleX(2);
  rec->SetScaleY(-3);
  rec->anim.autoZeroPage = 1;
  rec->anim.stepAnim = 1;
  rec->anim.mouseModes = 0x25;
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = form->findChild<QCheckBox*>(c.box);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(c.set(*rec));
    box->click();
    EXPECT_TRUE(c.set(*rec));
    form->LoadFromPart();
    EXPECT_TRUE(box->isChecked());
  }
  EXPECT_EQ(rec->anim.mouseModes, 0x20);
  // The saved mode comes back, however many other boxes were clicked meanwhile.
  form->LocalCBox->click();
  form->NoMouseCBox->click();
  EXPECT_EQ(rec->anim.mouseModes, 0x25);
  EXPECT_FALSE(rec->hidden);
}

TEST_F(RecEdit, UncheckingNoMouseWithoutASavedModeSetsModeThree) {
  rec->anim.mouseModes = 0x40;
  Show();
  ASSERT_TRUE(form->NoMouseCBox->isChecked());
  form->NoMouseCBox->click();
  EXPECT_EQ(rec->anim.mouseModes, 0x43);
}

TEST_F(RecEdit, WithoutAPartTheOptionsAreOffAndChangeNothing) {
  form->EditedPart = nullptr;
  Show();
  EXPECT_FALSE(form->LocalCBox->isEnabled());
  EXPECT_TRUE(form->AutoRestoreCBox->isChecked());
  EXPECT_EQ(SpeedText(), "100:標準");
  EXPECT_EQ(form->MsgListBox->count(), 0);
  form->hide();
}

// --- Clearing ---

TEST_F(RecEdit, ClearingEmptiesTheJournalAndTakesItsSoundPartsOff) {
  j().Content = "A/@x=1;";
  j().Build();
  TObj* sound = TObj::CreateChild(*rec, "Snd", kindSound, -1);
  TObj* other = TObj::CreateChild(*rec, "Note", kindControl, -1);
  Show();
  QTest::mouseClick(form->ClrTextBtn, Qt::LeftButton);
  EXPECT_EQ(form->RecMemo->toPlainText(), QString());
  EXPECT_EQ(j().Content, "");
  EXPECT_TRUE(j().IsEmpty());
  EXPECT_EQ(rec->FindByPath("Snd"), nullptr);
  EXPECT_EQ(rec->FindByPath("Note"), other);
  static_cast<void>(sound);
  EXPECT_EQ(Row(0).rfind("--記録内容がありません -- ", 0), 0u) << Row(0);
}

// --- Hiding ---

TEST_F(RecEdit, TheWholeVisitIsOneUndoStep) {
  // An earlier step, which one undo must leave alone.
  const double oldX = a->x;
  a->x = 7;
  a->CommitX(nullptr, &oldX);
  hub.MarkUndoStep();
  Show();
  TypeSpeed("200");
  form->LoopPlayCBox->click();
  form->LocalCBox->click();
  form->hide();
  const auto state = [&] {
    TObj* part = board->FindByPath("Rec");
    return part ? std::to_string(part->angle) + " " + std::to_string(part->scaleX) + " " +
                      std::to_string(part->hidden)
                : std::string("gone");
  };
  const std::string after = state();
  EXPECT_EQ(after, std::to_string(-kPi) + " " + std::to_string(-1.0) + " 1");
  hub.RequestUndo();
  hub.RunUndoRequest();
  EXPECT_EQ(state(), "0.000000 1.000000 0");
  EXPECT_EQ(a->x, 7);
  hub.RequestRedo();
  hub.RunUndoRequest();
  EXPECT_EQ(state(), after);
}

// The step before the visit is still open (as a recording's end leaves it): the visit's own removals
// of sound parts join the visit's step, not that one.
TEST_F(RecEdit, AClearingVisitIsOneStepAfterAnOpenOne) {
  j().Content = "A/@x=1;";
  j().Build();
  TObj::CreateChild(*rec, "Snd", kindSound, -1);
  const double oldX = a->x;
  a->x = 7;
  a->CommitX(nullptr, &oldX);
  Show();
  QTest::mouseClick(form->ClrTextBtn, Qt::LeftButton);
  form->hide();
  ASSERT_EQ(board->FindByPath("Rec/Snd"), nullptr);
  const auto sounds = [&] {
    TObj* part = board->FindByPath("Rec");
    if (part == nullptr) return -1;
    return static_cast<int>(std::count_if(part->children.begin(), part->children.end(),
                                           [](const auto& c) { return c->kind == kindSound; }));
  };
  hub.RequestUndo();
  hub.RunUndoRequest();
  EXPECT_EQ(sounds(), 1);
  EXPECT_EQ(JournalOf(board->FindByPath("Rec"))->Content, "A/@x=1;");
  EXPECT_EQ(a->x, 7);
  hub.RequestUndo();
  hub.RunUndoRequest();
  EXPECT_EQ(a->x, oldX);
  EXPECT_EQ(sounds(), 1);
}

TEST_F(RecEdit, HidingAnEmptiedJournalOnARunningBoardStopsIt) {
  j().Content = "A/@x=1;";
  j().Build();
  j().State = jsStopped;
  ModeFlags().BoardRunning = true;
  Show();
  form->RecMemo->setFocus();
  form->RecMemo->clear();
  // Hiding takes the focus from the memo, which builds the emptied text first.
  form->hide();
  ModeFlags().BoardRunning = false;
  EXPECT_EQ(j().State, jsEmpty);
  EXPECT_EQ(j().Content, "");
}

// --- The hub opens it ---

TEST_F(RecEdit, TheHubOpensTheEditorOutsideThePlayerOnly) {
  ModeFlags().player = true;
  hub.ShowRecordEditor(*rec);
  ModeFlags().player = false;
  EXPECT_EQ(hub.RecEditForm, nullptr);
  hub.ShowRecordEditor(*rec);
  ASSERT_NE(hub.RecEditForm, nullptr);
  EXPECT_EQ(hub.RecEditForm->EditedPart, nullptr);
}

// Through the programs' own host: the editor is in sight while its modal loop runs, and its close button
// ends the loop.
TEST_F(RecEdit, TheEditorOpenedByTheHubIsShownAndClosingItEndsItsLoop) {
  platform::QtUiHost host;
  const platform::ScopedService<platform::UiHostSlot, platform::UiHost> programHost(&host);
  bool shownInLoop = false;
  QTimer::singleShot(0, [&] {
    TRecEditF& shown = *hub.RecEditForm;
    shownInLoop = shown.isVisible();
    // A hidden editor could not be closed by the user; shown again, its close ends the loop all the same.
    if (!shown.isVisible()) shown.show();
    shown.CloseBtn->click();
  });
  hub.ShowRecordEditor(*rec);
  EXPECT_TRUE(shownInLoop);
  ASSERT_NE(hub.RecEditForm, nullptr);
  EXPECT_FALSE(hub.RecEditForm->isVisible());
}

}  // namespace
}  // namespace quillory::receditf_test
