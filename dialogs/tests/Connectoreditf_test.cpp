// The connector editor driven as the user drives it: rows and boxes, presets and typed values, kinds,
// variables, adding and deleting, the preview's pixels, dragging, and the whole editing as one undo step
// of the board's connector command.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "board/Connector.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Numbers.h"
#include "dialogs/Connectoreditf.h"
#include "dialogs/Formservices.h"
#include "docfiles/tests/Pageboard.h"
#include "platform/Serviceslot.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory::connectoreditf_test {
namespace {

using testing::Pageboard;

// Drives a shown TConnectorEditF through its own widgets and checks the result in the part's
// connectors. A test builds a part with PlacedPart and AddConn, wraps it in ShownEditor, then
// clicks, types or chooses. It reads the outcome from the part, the list rows, the boxes or the
// preview pixels. Two conventions run through the expected values: the editor shows Y with the
// opposite sign to localY, and a selection of -1 means no connector is selected. The last test
// reaches the editor through the board's command instead, to cover undo and redo.
constexpr uint32_t kPartColour = 0xFFFF0000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The size is set before the page picture is filled, so a part is a solid block of kPartColour.
// The preview tests rely on this to tell part from background by a single pixel.
TObj* PlacedPart(Pageboard& t, const std::string& name, int32_t w, int32_t h) {
  TObj* part = TObj::CreateChild(*t.board, name, kindPicture, 0);
  part->width = w;
  part->height = h;
  testing::FillPagePicture(*part, 0, kPartColour);
  return part;
}

// Owner and local position are set before UpdateWorldPos, which has them to work from. The vector
// holds unique_ptrs, so the returned reference stays valid when later connectors are added or
// inserted.
TConnector& AddConn(TObj& part, double x, double y, int32_t radius, uint8_t kind) {
  auto k = std::make_unique<TConnector>();
  k->owner = &part;
  k->localX = x;
  k->localY = y;
  k->radius = radius;
  k->kind = kind;
  k->UpdateWorldPos();
  part.connectors.push_back(std::move(k));
  return *part.connectors.back();
}

// Every connector of the part as the editor's fields and its connections.
std::string ConnText(const TObj& part) {
  // std::to_string writes a double with six decimals, so a connector at the centre reads
  // "0.000000,0.000000 r10 k2 v-1 c0;". The order of the entries is the order in the part, so a
  // misplaced insertion changes the text as well.
  std::string s;
  for (const auto& k : part.connectors)
    s += std::to_string(k->localX) + "," + std::to_string(k->localY) + " r" + std::to_string(k->radius) +
         " k" + std::to_string(k->kind) + " v" + std::to_string(k->valueIndex) + " c" +
         std::to_string(k->connections.size()) + ";";
  return s;
}

// The editor shown for one part, with its controls.
struct ShownEditor {
  // The part is set before the form is shown, so the first display already has its rows and its
  // selection.
  explicit ShownEditor(TObj& part) {
    form.SetPart(&part);
    form.show();
  }
  // Hiding is part of the editing, because connected parts follow when the editor hides. It runs
  // here while the form member still exists.
  ~ShownEditor() { form.hide(); }
  template <typename T>
  T& Get(const char* name) {
    T* control = form.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return *control;
  }
  QListWidget& List() { return Get<QListWidget>("ConnectorListBox"); }
  QComboBox& Pos() { return Get<QComboBox>("PosComboBox"); }
  QComboBox& Size() { return Get<QComboBox>("SizeComboBox"); }
  QComboBox& Kind() { return Get<QComboBox>("ConnectorTypeCBox"); }
  QComboBox& Val() { return Get<QComboBox>("ValComboBox"); }
  QWidget& Paint() { return Get<QWidget>("PaintBox"); }
  std::string Row(int i) { return List().item(i)->text().toStdString(); }
  // Sends a real click to the viewport, whose coordinates visualItemRect uses. Setting the current
  // row from code would not do, since a click on the row already selected has to deselect it.
  void ClickRow(int i) {
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().visualItemRect(List().item(i)).center());
  }
  // Changing the text stores nothing by itself; the Return sent to the box makes the editor take
  // it.
  void Type(QComboBox& box, const std::string& text) {
    box.lineEdit()->setText(QString::fromStdString(text));
    QTest::keyClick(&box, Qt::Key_Return);
  }
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so the signal is
  // emitted by hand after the index has changed.
  void Choose(QComboBox& box, int index) {
    box.setCurrentIndex(index);
    Q_EMIT box.activated(index);
  }
  void Click(const char* button) { QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton); }
  // Colours come back as 0xAARRGGBB, the form of kPartColour and kWhite.
  uint32_t Pixel(int32_t x, int32_t y) { return form.PreviewImage()->GetPixel(x, y); }

  TConnectorEditF form;
};

// Covers the empty state first: no rows, boxes and Delete disabled, and a press in the preview
// that finds nothing to select. The first Add then has to bring the controls back to life.
TEST(ConnectorEditTest, APartWithoutConnectorsGetsTheFirstAtItsCentre) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "Gear", 100, 60);
  ShownEditor e(*part);
  EXPECT_EQ(e.form.windowTitle().toStdString(), "ｺﾈｸﾀ編集 - Gear");
  EXPECT_EQ(e.List().count(), 0);
  EXPECT_FALSE(e.Pos().isEnabled());
  EXPECT_FALSE(e.Size().isEnabled());
  EXPECT_FALSE(e.Val().isEnabled());
  EXPECT_FALSE(e.Get<QPushButton>("DeleteBtn").isEnabled());
  QTest::mouseClick(&e.Paint(), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(e.form.Selection(), -1);
  e.Click("AddBtn");
  ASSERT_EQ(part->connectors.size(), 1u);
  // These are the values a new connector starts with: the centre, radius 10, kind 2, no variable
  // and no connection.
  EXPECT_EQ(ConnText(*part), "0.000000,0.000000 r10 k2 v-1 c0;");
  // A row is built from the index, the position with one decimal, the radius, the kind's suffix
  // and a space, with the variable's name after it. Without a variable the row therefore ends in
  // that space.
  EXPECT_EQ(e.Row(0), "ｺﾈｸﾀ0 (X=0.0,Y=0.0),10 [固定用(入力)] ");
  EXPECT_EQ(e.Kind().currentText().toStdString(), "固定用ｺﾈｸﾀ（入力）");
  EXPECT_EQ(e.form.Selection(), 0);
  EXPECT_TRUE(e.Get<QPushButton>("DeleteBtn").isEnabled());
  EXPECT_EQ(e.Pos().currentText().toStdString(), "0.0,0.0");
  EXPECT_EQ(e.Size().currentText().toStdString(), "10");
}

// Checks both directions of the mapping between stored kinds and box items, whose orders differ.
// Kind 0 is shown as item 4, for example, and choosing item 4 stores kind 0. The unlisted kind 9
// gets no suffix and shows item 1.
TEST(ConnectorEditTest, EachKindShowsItsSuffixAndBoxItemAndIsStoredBack) {
  const struct {
    uint8_t kind;
    const char* suffix;
    int boxIndex;
  } cases[] = {{0, " [接続用(自動)]", 4},
               {1, " [変形用]", 2},
               {2, " [固定用(入力)]", 0},
               {3, " [変形用(回転)]", 3},
               {4, " [固定用(出力)]", 1},
               {5, " [接続用(固定)]", 5},
               {9, "", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    Pageboard t(1);
    TObj* part = PlacedPart(t, "P", 100, 60);
    AddConn(*part, 12.5, -3, 7, c.kind);
    ShownEditor e(*part);
    // The stored localY of -3 appears as Y=3.0, because the editor counts upwards as positive.
    EXPECT_EQ(e.Row(0), std::string("ｺﾈｸﾀ0 (X=12.5,Y=3.0),7") + c.suffix + " ");
    EXPECT_EQ(e.Kind().currentIndex(), c.boxIndex);
  }
  // Indexed by box item, so this is the inverse of the boxIndex column above for kinds 0 to 5.
  const uint8_t stored[] = {2, 4, 1, 3, 0, 5};
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  AddConn(*part, 0, 0, 10, 0);
  ShownEditor e(*part);
  for (int index = 5; index >= 0; --index) {
    e.Choose(e.Kind(), index);
    EXPECT_EQ(part->connectors[0]->kind, stored[index]) << index;
  }
}

TEST(ConnectorEditTest, TypedPositionsSizesAndPresets) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Position text is split at the comma and each half is read as a leading number. " 4px, 2.5e1
  // mm" gives 4 and 25, stored as localY -25. Without a comma the number counts as Y, so "7" gives
  // x 0 and localY -7. The radius loses its fraction, so "12.9" becomes 12.
  const struct {
    const char* position;
    const char* size;
    double x, y;
    int32_t radius;
    const char* shown;
  } cases[] = {
      {"12.5,-3", "12.9", 12.5, 3, 12, "12.5,-3.0"},
      {"7", "-4", 0, -7, -4, "0.0,7.0"},
      {"abc,", "0", 0, 0, 0, "0.0,0.0"},
      {" 4px, 2.5e1 mm", "3 dots", 4, -25, 3, "4.0,25.0"},
      // What is not a finite number counts as 0; a radius beyond int32 keeps its sign at the limit.
      {"1e999,-1e999", "1e999", 0, 0, 0, "0.0,0.0"},
      {"-2,1e400", "1e12", -2, 0, kMax, "-2.0,0.0"},
      {"5,5", "-1e12", 5, -5, kMin, "5.0,5.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    Pageboard t(1);
    TObj* part = PlacedPart(t, "P", 100, 60);
    AddConn(*part, 1, 1, 10, 2);
    ShownEditor e(*part);
    // Only the text of the size box is set, with no Return there. The Return in the position box
    // must store both, so taking one box takes the other's pending text too.
    e.Size().lineEdit()->setText(c.size);
    e.Type(e.Pos(), c.position);
    const TConnector& k = *part->connectors[0];
    EXPECT_EQ(k.localX, c.x);
    EXPECT_EQ(k.localY, c.y);
    EXPECT_EQ(k.radius, c.radius);
    EXPECT_EQ(e.Pos().currentText().toStdString(), c.shown);
    // Item 0 of the list holds the current position and has to be rewritten after an edit, not
    // just the text in the box.
    EXPECT_EQ(e.Pos().itemText(0).toStdString(), c.shown);
  }
  Pageboard t(1);
  // The odd height shows how the presets are halved: 61 / 2 gives 30, not 30.5.
  TObj* part = PlacedPart(t, "P", 100, 61);
  AddConn(*part, 1, 1, 10, 2);
  ShownEditor e(*part);
  const char* presets[] = {"", "0,0 (中央)", "-50,0 (左側)", "50,0 (右側)", "0,30 (上側)", "0,-30 (下側)"};
  ASSERT_EQ(e.Pos().count(), 6);
  // Item 0 is the connector's own position, (1, 1) shown as "1.0,-1.0". The five presets follow
  // it.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.Pos().itemText(i).toStdString(), i ? presets[i] : "1.0,-1.0");
  // Expected localY for presets 1 to 5. The upper preset "0,30" stores -30 and the lower one 30,
  // because of the sign change.
  const double ys[] = {0, 0, 0, -30, 30};
  const double xs[] = {0, -50, 50, 0, 0};
  for (int i = 1; i < 6; ++i) {
    // The preset's text goes through the same reading as typed text, which ignores the words after
    // the numbers.
    e.Choose(e.Pos(), i);
    EXPECT_EQ(part->connectors[0]->localX, xs[i - 1]) << presets[i];
    EXPECT_EQ(part->connectors[0]->localY, ys[i - 1]) << presets[i];
  }
  e.Choose(e.Size(), 3);
  EXPECT_EQ(part->connectors[0]->radius, 20);
}

// Keys reach the box that has the focus, not its line edit: a position typed as the user types it is
// taken by Enter, by leaving the box and by the close button, each the first time.
TEST(ConnectorEditTest, ATypedPositionIsTakenByEnterLeavingTheBoxOrClosing) {
  const struct {
    const char* ending;
    std::function<void(ShownEditor&)> end;
  } cases[] = {
      {"Enter", [](ShownEditor& e) { QTest::keyClick(&e.Pos(), Qt::Key_Return); }},
      {"Tab", [](ShownEditor& e) { QTest::keyClick(&e.Pos(), Qt::Key_Tab); }},
      {"close", [](ShownEditor& e) { e.Click("CloseBtn"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ending);
    Pageboard t(1);
    TObj* part = PlacedPart(t, "P", 100, 60);
    AddConn(*part, 1, 1, 10, 2);
    ShownEditor e(*part);
    // A widget gets the keyboard focus only in the active window, so the focus check below would
    // fail without this wait.
    e.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e.form));
    e.Pos().setFocus(Qt::MouseFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), &e.Pos());
    // The box still shows "1.0,-1.0". Selecting it makes the first typed character replace it
    // instead of being added to it.
    e.Pos().lineEdit()->selectAll();
    QTest::keyClicks(&e.Pos(), "7,8");
    // Makes sure the keys arrived and that nothing has rewritten the text yet, so a failure
    // further down belongs to the ending under test.
    ASSERT_EQ(e.Pos().currentText().toStdString(), "7,8");
    c.end(e);
    EXPECT_EQ(part->connectors[0]->localX, 7);
    EXPECT_EQ(part->connectors[0]->localY, -8);
  }
}

TEST(ConnectorEditTest, TheVariableListHoldsTheOwnVariablesAndLinks) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  TObj* other = PlacedPart(t, "Q", 20, 20);
  // Adds a variable with a value of its own and no link. The entry "far" below is the reverse: its
  // own value is null and it carries a link to a value.
  auto own = [&](const char* name) {
    part->scriptData.variables.push_back(
        {name, 1 << 20, "", OwnedValue(t.services.script.NewValue(name, 0)), nullptr});
  };
  own("speed");
  part->scriptData.variables.push_back({"far", 2 << 20, "Q", nullptr, t.services.script.NewValue("far", 0)});
  own("level");
  TConnector& a = AddConn(*part, 0, 0, 10, 2);
  AddConn(*part, 5, 0, 10, 2);
  TConnector& q = AddConn(*other, 0, 0, 10, 2);
  // Index 4 selects "level", which is variables[2] and row 2 of the box, while "speed" is index 0,
  // variables[0] and row 1. A valueIndex is therefore neither the box row nor the position in the
  // variables list.
  a.SetValueIndex(4);
  a.ConnectTo(q, nullptr);
  ShownEditor e(*part);
  // One blank item for no variable, then "speed" and "level". The linked "far" gets no item.
  ASSERT_EQ(e.Val().count(), 3);
  EXPECT_EQ(e.Val().itemText(1).toStdString(), "speed");
  EXPECT_EQ(e.Val().itemText(2).toStdString(), "level");
  EXPECT_EQ(e.Val().currentText().toStdString(), "level");
  EXPECT_EQ(e.Row(0), "ｺﾈｸﾀ0 (X=0.0,Y=0.0),10 [固定用(入力)] level");
  // Only the variable changes, and every connection of the part is cut.
  e.Choose(e.Val(), 1);
  EXPECT_EQ(a.valueIndex, 0);
  EXPECT_EQ(e.Row(0), "ｺﾈｸﾀ0 (X=0.0,Y=0.0),10 [固定用(入力)] speed");
  EXPECT_TRUE(a.connections.empty());
  // Cutting works on both ends, so the connector on the other part must have lost its entry too.
  EXPECT_TRUE(q.connections.empty());
  // The variable's value is told the index of the first connector that uses it, here connector 0.
  EXPECT_EQ(testing::RecordingScript::Fake(*part->scriptData.variables[0].Value()).firstConnector, 0);
  // A connector inserted before the linked one moves the variable's first connector along.
  e.ClickRow(0);
  // The click on the selected row has deselected it. Add then inserts at the front, which pushes
  // the linked connector from index 0 to 1.
  ASSERT_EQ(e.form.Selection(), -1);
  e.Click("AddBtn");
  // Compares addresses: the connector object itself has moved along in the list and was not
  // replaced by a copy.
  EXPECT_EQ(part->connectors[1].get(), &a);
  EXPECT_EQ(testing::RecordingScript::Fake(*part->scriptData.variables[0].Value()).firstConnector, 1);
  // Add left the new connector selected, so the linked one at row 1 has to be selected before its
  // variable is changed.
  e.ClickRow(1);
  // The blank item removes the variable, which is stored as -1.
  e.Choose(e.Val(), 0);
  EXPECT_EQ(a.valueIndex, -1);
}

TEST(ConnectorEditTest, AddingDeletingAndDeselecting) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  // Radii 5, 6 and 7 tell the connectors apart in the checks that follow, and kind 4 tells them
  // from added ones, which get kind 2.
  for (int i = 0; i < 3; ++i) AddConn(*part, i * 10, 0, 5 + i, 4);
  ShownEditor e(*part);
  EXPECT_EQ(e.form.Selection(), 0);
  e.ClickRow(1);
  EXPECT_EQ(e.form.Selection(), 1);
  e.Click("AddBtn");
  ASSERT_EQ(part->connectors.size(), 4u);
  // A new connector goes in right after the selected one. With row 1 selected the radii become 5,
  // 6, 10, 7.
  EXPECT_EQ(part->connectors[2]->radius, 10);
  EXPECT_EQ(e.form.Selection(), 2);
  EXPECT_EQ(e.List().currentRow(), 2);
  // The last row deleted selects the new last one.
  e.ClickRow(3);
  e.Click("DeleteBtn");
  EXPECT_EQ(part->connectors.size(), 3u);
  EXPECT_EQ(e.form.Selection(), 2);
  // A middle row deleted leaves its place selected.
  e.ClickRow(1);
  e.Click("DeleteBtn");
  // Deleting row 3 removed radius 7 and deleting row 1 removed radius 6, which leaves 5 and the
  // added 10.
  EXPECT_EQ(ConnText(*part), "0.000000,0.000000 r5 k4 v-1 c0;0.000000,0.000000 r10 k2 v-1 c0;");
  EXPECT_EQ(e.form.Selection(), 1);
  // Clicking the selected row deselects it: boxes off, the preview on the part's centre.
  e.ClickRow(1);
  EXPECT_EQ(e.form.Selection(), -1);
  EXPECT_FALSE(e.Pos().isEnabled());
  EXPECT_EQ(e.Pos().currentText().toStdString(), "");
  EXPECT_FALSE(e.Get<QPushButton>("DeleteBtn").isEnabled());
  // The button is disabled now, so this click must leave both connectors in place.
  e.Click("DeleteBtn");
  EXPECT_EQ(part->connectors.size(), 2u);
  // Without a selection a connector goes to the front.
  e.Click("AddBtn");
  EXPECT_EQ(part->connectors[0]->kind, 2);
  EXPECT_EQ(e.form.Selection(), 0);
  // Three connectors are left. Each deletion must select a remaining one for the next click to
  // work, until the list is empty and the selection is -1.
  e.Click("DeleteBtn");
  e.Click("DeleteBtn");
  e.Click("DeleteBtn");
  EXPECT_TRUE(part->connectors.empty());
  EXPECT_EQ(e.form.Selection(), -1);
}

// The cross: each channel (old * 128 + target * 127) / 255 toward pure green; the centre pixel lies on
// both lines and is mixed twice.
uint32_t Crossed(uint32_t old) {
  // Integer division drops the fraction. White becomes 0xFF80FF80 and kPartColour 0xFF807F00.
  // Mixing the part colour a second time, as at the centre, gives 0xFF40BE00.
  const uint32_t r = ((old >> 16) & 0xFF) * 128 / 255, g = (((old >> 8) & 0xFF) * 128 + 255 * 127) / 255,
                 b = (old & 0xFF) * 128 / 255;
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// The first column right of x = 200 on row `y` that is white or the cross: the part's right edge.
int32_t RightEdge(ShownEditor& e, int32_t y) {
  // The search starts at 201 because column 200 is the cross's vertical line. The row must not be
  // 150, the horizontal line, where white is tinted and would not be recognised.
  for (int32_t x = 201; x < 400; ++x)
    if (e.Pixel(x, y) == kWhite) return x;
  // The width of the preview image stands for no white pixel found.
  return 400;
}

TEST(ConnectorEditTest, ThePreviewShowsThePartCentredOnTheSelectionUnderTheCross) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  AddConn(*part, 40, 0, -5, 2);  // a radius below 0 draws no mark
  ShownEditor e(*part);
  // Zoom: the bounds with 24 on each side over the box, the larger ratio.
  EXPECT_DOUBLE_EQ(e.form.Zoom(), 148.0 / 400);
  const TImg& image = *e.form.PreviewImage();
  ASSERT_EQ(image.width(), 400);
  ASSERT_EQ(image.height(), 300);
  // Both points lie on a line of the cross but outside the part, so white shows through the tint.
  // The third point is off both lines and stays plain white.
  EXPECT_EQ(e.Pixel(200, 10), Crossed(kWhite));
  EXPECT_EQ(e.Pixel(390, 150), Crossed(kWhite));
  EXPECT_EQ(e.Pixel(10, 10), kWhite);
  // Selected: the connector 40 units right of the part's centre lies under the cross.
  EXPECT_EQ(e.form.Selection(), 0);
  // 40 / 0.37 is about 108 pixels. The part moves left by that much, so its right edge lands near
  // 200 - 108 + 135 = 227.
  const int32_t shift = static_cast<int32_t>(40 / e.form.Zoom());
  EXPECT_EQ(e.Pixel(200, 100), Crossed(kPartColour));
  EXPECT_EQ(e.Pixel(200, 150), Crossed(Crossed(kPartColour)));
  // The tolerance covers the rounding of the shift and of the scaled edge to whole pixels.
  EXPECT_NEAR(RightEdge(e, 100), 200 - shift + 50 / e.form.Zoom(), 1.5);
  // Deselected: the part's centre under the cross.
  e.ClickRow(0);
  EXPECT_EQ(e.Pixel(200, 150), Crossed(Crossed(kPartColour)));
  // With the shift gone the right edge is half the part's width from the centre, about column 335.
  EXPECT_NEAR(RightEdge(e, 100), 200 + 50 / e.form.Zoom(), 1.5);
  EXPECT_EQ(e.Pixel(10, 10), kWhite);
}

// A move names no button as its cause but lists the left one as held, which marks it as part of a
// drag. sendEvent returns after the widget has handled it, so the result can be checked at once.
void MoveWithButton(QWidget& widget, QPoint at) {
  QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &move);
}

TEST(ConnectorEditTest, ADragMovesTheConnectorWithoutCuttingWhileAnEditCuts) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  TObj* other = PlacedPart(t, "Q", 20, 20);
  // The 10.3 is chosen off the half-unit grid, so the rounding at the start of a drag becomes
  // visible.
  TConnector& a = AddConn(*part, 10.3, 4, 10, 0);
  TConnector& q = AddConn(*other, 10.3, 4, 10, 0);
  a.ConnectTo(q, nullptr);
  const double worldX = a.worldX;
  {
    ShownEditor e(*part);
    // Cleared after the editor has opened, so flags found later come from the drag or the edit.
    part->changeFlags = 0;
    const double zoom = e.form.Zoom();
    QTest::mousePress(&e.Paint(), Qt::LeftButton, {}, QPoint(200, 150));
    MoveWithButton(e.Paint(), QPoint(190, 160));
    QTest::mouseRelease(&e.Paint(), Qt::LeftButton, {}, QPoint(190, 160));
    // From the position taken to the nearest half unit, the other way from the mouse.
    EXPECT_DOUBLE_EQ(a.localX, 10.5 + 10 * zoom);
    EXPECT_DOUBLE_EQ(a.localY, 4 - 10 * zoom);
    EXPECT_EQ(a.connections.size(), 1u);
    // A drag alone neither marks the part as changed nor cuts its connection.
    EXPECT_EQ(part->changeFlags, 0);
    EXPECT_EQ(e.Pos().currentText().toStdString(),
              FormatDecimalsFixed(a.localX, 1) + "," + FormatDecimalsFixed(-a.localY, 1));
    // Connected parts follow only when the editor hides.
    EXPECT_EQ(a.worldX, worldX);
    e.form.hide();
    EXPECT_DOUBLE_EQ(a.worldX, a.localX + part->x);
    // The same form is shown again to compare a typed edit with the drag: a new radius cuts the
    // connection at both ends.
    e.form.show();
    e.Type(e.Size(), "11");
    EXPECT_EQ(a.radius, 11);
    EXPECT_TRUE(a.connections.empty());
    EXPECT_TRUE(q.connections.empty());
    // All bits of the mask must be set; further bits are allowed.
    EXPECT_EQ(part->changeFlags & 0x73, 0x73);
  }
}

TEST(ConnectorEditTest, ThePressWithoutSelectionPicksTheNearestConnector) {
  Pageboard t(1);
  TObj* part = PlacedPart(t, "P", 100, 60);
  AddConn(*part, -30, 0, 5, 2);
  AddConn(*part, 30, 10, 5, 2);
  // An exact duplicate of the connector before it, so the pick has to settle a tie.
  AddConn(*part, 30, 10, 5, 2);
  ShownEditor e(*part);
  // Deselecting puts the part's centre under the cross, which makes preview offsets from (200,
  // 150) plain offsets from that centre.
  e.ClickRow(0);
  ASSERT_EQ(e.form.Selection(), -1);
  const double zoom = e.form.Zoom();
  // The press lands about 25 units right of the centre and 8 below it, roughly 5 units from the
  // two connectors at (30, 10) and 55 from the one at (-30, 0). The first of the equal pair, index
  // 1, must win.
  QTest::mouseClick(&e.Paint(), Qt::LeftButton, {},
                    QPoint(200 + static_cast<int>(25 / zoom), 150 + static_cast<int>(8 / zoom)));
  EXPECT_EQ(e.form.Selection(), 1);
  EXPECT_EQ(e.List().currentRow(), 1);
}

// The board window's key handling, which takes the keys it consumes.
class KeyTakingShell final : public NullShellServices {
 public:
  // Setting the key to 0 is how the shell tells the caller that it has used the key up.
  void ForwardKeyDown(uint16_t& key, ShiftState) override {
    downs.push_back(key);
    if (key == taken) key = 0;
  }
  void ForwardKeyPress(uint16_t& key) override { presses.push_back(key); }
  uint16_t taken = 0;
  std::vector<uint16_t> downs, presses;
};

TEST(ConnectorEditTest, KeysGoToTheBoardWindowFirstAndArrowsOrTheRightButtonOpenTheList) {
  Pageboard t(1);
  KeyTakingShell shell;
  // Installed before the editor is created, so the editor is hidden and destroyed while the shell
  // is still in place.
  platform::ScopedService<ShellSlot, ShellServices> installed{&shell};
  TObj* part = PlacedPart(t, "P", 100, 60);
  AddConn(*part, 0, 0, 10, 2);
  ShownEditor e(*part);
  QTest::keyClick(&e.Size(), Qt::Key_7);
  // The same key arrives at the shell twice, once as a key down and once as a character.
  EXPECT_EQ(shell.downs, std::vector<uint16_t>{'7'});
  EXPECT_EQ(shell.presses, std::vector<uint16_t>{'7'});
  // Enter taken by the board window is not an edit.
  e.Size().lineEdit()->setText("33");
  // 13 is the key code of Enter. Taken by the shell, it must leave the pending "33" unstored, and
  // the next Enter, which the shell lets through, stores that text.
  shell.taken = 13;
  QTest::keyClick(&e.Size(), Qt::Key_Return);
  EXPECT_EQ(part->connectors[0]->radius, 10);
  shell.taken = 0;
  QTest::keyClick(&e.Size(), Qt::Key_Return);
  EXPECT_EQ(part->connectors[0]->radius, 33);
  QTest::keyClick(&e.Pos(), Qt::Key_Down);
  EXPECT_TRUE(e.Pos().view()->isVisible());
  // An open list takes keyboard and mouse input for itself, so it is closed before the next box is
  // tried.
  e.Pos().hidePopup();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), e.Kind().mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(&e.Kind(), &menu);
  EXPECT_TRUE(e.Kind().view()->isVisible());
  e.Kind().hidePopup();
}

TEST(ConnectorEditTest, TheConnectorCommandIsOneUndoStep) {
  Pageboard t(1);
  FormDialogsServices dialogs;
  platform::ScopedService<DialogsSlot, DialogsServices> installed{&dialogs};
  TObj* part = PlacedPart(t, "P", 100, 60);
  TObj* other = PlacedPart(t, "Q", 20, 20);
  AddConn(*part, 10, 0, 10, 0).ConnectTo(AddConn(*other, 10, 0, 10, 0), nullptr);
  AddConn(*part, -10, 0, 10, 2);
  // Closes the step holding the setup, so the single Undo below reverts the editing and not the
  // parts.
  t.hub.MarkUndoStep();
  std::string shownTitle;
  // Stands in for the modal loop: the whole editing happens inside this call, while
  // ShowConnectorEditor waits for its result.
  t.ui.onShowModal = [&](platform::WindowId id) {
    auto* form = dynamic_cast<TConnectorEditF*>(platform::WidgetOf(id));
    if (form == nullptr) return int{platform::mrCancel};
    form->show();
    shownTitle = form->windowTitle().toStdString();
    // The first connector is selected on opening, so Add inserts at index 1 and selects the new
    // one. The position typed next belongs to that.
    form->findChild<QPushButton*>("AddBtn")->click();
    QComboBox* pos = form->findChild<QComboBox*>("PosComboBox");
    pos->lineEdit()->setText("7,8");
    QTest::keyClick(pos, Qt::Key_Return);
    form->findChild<QPushButton*>("CloseBtn")->click();
    form->hide();
    return 6;
  };
  // The other part is included because editing can change its connection count as well, and undo
  // has to restore both ends.
  const std::string before = ConnText(*part) + "|" + ConnText(*other);
  t.engine.ShowConnectorEditor(*part);
  t.hub.MarkUndoStep();
  const std::string after = ConnText(*part) + "|" + ConnText(*other);
  EXPECT_EQ(shownTitle, "ｺﾈｸﾀ編集 - P");
  // If the editing had changed nothing, the undo and redo comparisons would pass without proving
  // anything.
  ASSERT_NE(before, after);
  EXPECT_EQ(part->connectors.size(), 3u);
  t.Undo();
  EXPECT_EQ(ConnText(*part) + "|" + ConnText(*other), before);
  t.Redo();
  EXPECT_EQ(ConnText(*part) + "|" + ConnText(*other), after);
}

}  // namespace
}  // namespace quillory::connectoreditf_test
