// The placement fields of the part-information window: their rows, menus, steps and commits.
#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "board/Obj.h"
#include "dialogs/Hinteditform.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// One row of the table below: the object name BuildFieldRow gives the line edit, and its tooltip
// as UTF-8 text.
struct HintFieldInfo {
  const char* edit;
  const char* hint;
};

// Indexed by the numeric value of HintField, so the rows must stay in the enum's order: X is 3 and
// takes the PosXEdit row. A row left out would still compile, shift the later fields and leave a
// null pointer at the end.
const HintFieldInfo kHintFieldInfo[kHintFieldCount] = {
    {"PosZEdit",
     "ﾚｲﾔ\n部品の重なり順です。親部品の上にﾚｲﾔ0、ﾚｲﾔ1,2..."
     "の順に重なって表示されます。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"},
    {"DrawRateEdit",
     "透明度(@R)"
     "\n部品の透明度です。255で不透明、128で半透明、0で完全に透明です。透明度０の部品は、ﾏｳｽ操作が無効に"
     "なります。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"},
    {"AngleEdit",
     "角度(@A) "
     "\n部品の回転角度です。反時計回りで２π（３６０度）で一回転します。左側のアイコンをクリックして度と"
     "ラジアンの表示を切り替えることが出来ます。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"},
    {"PosXEdit", "位置(@X)\n部品の横方向の位置です。親部品の中心を(0,0)として右側がプラスになります。"},
    {"PosYEdit", "位置(@Ｙ)\n部品の縦方向の位置です。親部品の中心を(0,0)として上側がプラスです。"},
    {"WidthEdit",
     "横表示ｻｲｽﾞ\n部品の横方向の表示ｻｲｽﾞ（内部ｻｲｽﾞ(@W)ｘ横拡大率(@MX))です。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"},
    {"HeightEdit",
     "縦表示ｻｲｽﾞ\n部品の縦方向の表示ｻｲｽﾞ（内部ｻｲｽﾞ(@H)ｘ縦拡大率(@MY))です。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"},
    {"MagXEdit",
     "横拡大率(@MX)\n横方向の拡大率です。ﾏｲﾅｽの場合は左右反転になります。右ｸﾘｯｸﾒﾆｭｰでも変更可能です。"
     "拡大率を内部ｻｲｽに適用するには、拡大・縮小の適用で行います。"},
    {"MagYEdit",
     "縦拡大率(@MY)\n縦方向の拡大率です。ﾏｲﾅｽの場合は上下反転になります。拡大率を内部ｻｲｽに適用するには、"
     "拡大・縮小の適用で行います。"},
};

struct HintButtonHint {
  const char* button;
  const char* hint;
};

// The object name doubles as the caption: the last three characters are cut, so SizeBtn shows
// "Size". A name without a three-letter ending would lose part of its caption.
const HintButtonHint kHintButtonHints[] = {
    {"XYBtn", "位置(@X , @Y)\n部品の位置を示します。"},
    {"SizeBtn", "部品表示サイズ(@W*@MX , @H*@MY）\n部品の表示ｻｲｽﾞです。"},
    {"ZBtn", "ﾚｲﾔ\n部品の重なり順です。親部品の上にﾚｲﾔ0、ﾚｲﾔ1,2...の順に重なって表示されます。"},
    {"MagXBtn",
     "横拡大率(@MX)\n横方向の拡大率です。ﾏｲﾅｽの場合は左右反転になります。拡大率を内部ｻｲｽに適用するには、"
     "拡大・縮小の適用で行います。"},
    {"MagYBtn",
     "縦拡大率(@MY)\n縦方向の拡大率です。ﾏｲﾅｽの場合は上下反転になります。拡大率を内部ｻｲｽに適用するには、"
     "拡大・縮小の適用で行います。"},
    {"AngleBtn", "角度(@A) \n部品の回転角度です。ｸﾘｯｸしてラジアン表示と度表示を切り替えることが出来ます。"},
    {"DrawRateBtn",
     "透明度(@R)"
     "\n部品の透明度です。255で不透明、128で半透明、0で完全に透明です。透明度０の部品は、ﾏｳｽ操作が無効に"
     "なります。"},
};

// One menu action. BuildFieldMenu picks the rows by menu name and keeps their table order as the
// display order.
struct HintMenuItem {
  const char* menu;
  const char* submenu;  // "" for the menu itself
  const char* name;     // "" for a separator
  const char* caption;
  const char* hint = nullptr;  // none; kCaptionHint repeats the caption
};

// Recognised by its address, not its contents, so a row must name this array; another empty
// literal would not count as the marker.
const char kCaptionHint[] = "";

const char kHintLeft[] = "左回転 （反時計回り）";
const char kHintRight[] = "右回転 （時計回り）";

// Rows of one submenu must stand together within their menu, because BuildFieldMenu remembers only
// the submenu opened last. The names are also the commands MenuItemClick receives, so renaming one
// here cuts it off from its handling.
const HintMenuItem kHintMenuItems[] = {
    {"PosXYMenu", "", "PosXY0MItem", "中央に移動(&C)"},
    {"PosXYMenu", "", "PosXYXMItem", "左右の中央に移動(&X)"},
    {"PosXYMenu", "", "PosXYYMItem", "上下の中央に移動(&Y)"},
    {"SizeMenu", "", "MagXY1MItem", "縦横１倍に戻す"},
    {"SizeMenu", "", "MagXYM2MItem", "縦横２倍に拡大"},
    {"SizeMenu", "", "MagXYD2MItem", "縦横1/2に縮小"},
    {"SizeMenu", "", "ApplyMagMItem", "拡大縮小の適用",
     "拡大率を内部ｻｲｽに適用します。拡大率は１になります。"},
    {"SizeMenu", "", "ResizeMItem", "ｻｲｽﾞ調整・透明削除",
     "部品サイズの調整を行います。ﾀﾞｲｱﾛｸﾞには、部品の透明部分を削除したサイズが表示されます。新しいｻｲｽﾞを入力"
     "してｻｲｽﾞの変更を行います。"},
    {"MagXMenu", "", "MagX1MItem", "横を１倍に戻す"},
    {"MagXMenu", "", "MagXM2MItem", "横を２倍に拡大"},
    {"MagXMenu", "", "MagXD2MItem", "横を1/2に縮小"},
    {"MagXMenu", "", "MagXRevMItem", "左右反転"},
    {"MagXMenu", "", "MagXSameYMItem", "縦の倍率と同じにする"},
    {"MagYMenu", "", "MagY1MItem", "縦を１倍に戻す"},
    {"MagYMenu", "", "MagYM2MItem", "縦を２倍に拡大"},
    {"MagYMenu", "", "MagYD2MItem", "縦を1/2に縮小"},
    {"MagYMenu", "", "MagYRevMItem", "上下反転"},
    {"MagYMenu", "", "MagYSameXMItem", "横の倍率と同じにする"},
    {"AngleMenu", "", "Angle0MItem", "０度に戻す", kCaptionHint},
    {"AngleMenu", kHintLeft, "Left15MItem", "１５度"},
    {"AngleMenu", kHintLeft, "Left45MItem", "４５度"},
    {"AngleMenu", kHintLeft, "Left90MItem", "９０度"},
    {"AngleMenu", kHintLeft, "Left180MItem", "１８０度"},
    {"AngleMenu", kHintLeft, "Left360MItem", "３６０度"},
    {"AngleMenu", kHintRight, "Right15MItem", "１５度"},
    {"AngleMenu", kHintRight, "Right45MItem", "４５度"},
    {"AngleMenu", kHintRight, "Right90MItem", "９０度"},
    {"AngleMenu", kHintRight, "Right180MItem", "１８０度"},
    {"AngleMenu", kHintRight, "Right360MItem", "３６０度"},
    {"AngleMenu", "", "AngleScaleDMItem", "度 ( 0～360 ）", "角度の表示単位を度にします。"},
    {"AngleMenu", "", "AngleScaleRMItem", "ﾗｼﾞｱﾝ ( 0～2π )", "角度の表示単位をﾗｼﾞｱﾝにします。"},
    {"PosZMenu", "", "ZMFMItem", "一番手前のﾚｲﾔへ", kCaptionHint},
    {"PosZMenu", "", "ZMBMItem", "一番後ろのﾚｲﾔへ", kCaptionHint},
    {"PosZMenu", "", "ZFMItem", "１つ手前のﾚｲﾔへ", kCaptionHint},
    {"PosZMenu", "", "ZBMItem", "１つ後ろのﾚｲﾔへ", kCaptionHint},
    {"PosZMenu", "", "ZMFAllMItem", "一番手前へ(全ﾍﾟｰｼﾞ)", "全ﾍﾟｰｼﾞに対して一番手前のﾚｲﾔへ"},
    {"PosZMenu", "", "ZMBAllMItem", "一番後ろへ(全ﾍﾟｰｼﾞ)", "全ﾍﾟｰｼﾞに対して一番後ろのﾚｲﾔへ"},
    {"DrawRateMenu", "", "Tr100MItem", "不透明 (255) に設定", kCaptionHint},
    {"DrawRateMenu", "", "Tr25MItem", "75% 不透明 (192) に設定", kCaptionHint},
    {"DrawRateMenu", "", "Tr50MItem", "50% 不透明 (128) に設定", kCaptionHint},
    {"DrawRateMenu", "", "Tr75MItem", "25% 不透明 (64) に設定", kCaptionHint},
    {"DrawRateMenu", "", "Tr0MItem", "完全に透明 (0) に設定", kCaptionHint},
};

bool HintIsMagnification(HintField field) { return field == HintField::MagX || field == HintField::MagY; }

// The width of the field buttons: at least 40 pixels, and as wide as the widest caption asks.
int HintFieldButtonWidth(const QWidget& panel) {
  // Measures with the panel's own font and style, over all captions rather than one row's, so each
  // row gets the same button width and the edits line up.
  QStyleOptionToolButton option;
  option.initFrom(&panel);
  int width = 40;
  for (const HintButtonHint& h : kHintButtonHints) {
    const QSize text = panel.fontMetrics().size(Qt::TextShowMnemonic, QString::fromUtf8(h.button).chopped(3));
    width = std::max(width, panel.style()->sizeFromContents(QStyle::CT_ToolButton, &option, text, nullptr).width());
  }
  return width;
}

}  // namespace

// Lays out one row at height `y`: the menu button, then for each field an edit with two arrows.
// All fields of the row share one button and one popup. With a 40 pixel button the first edit
// starts at x = 44, and in a two-field row the second starts at 44 + 66 + 2 = 112.
void THintEditF::BuildFieldRow(QWidget& panel, int y, const std::vector<HintField>& fields,
                               const char* button, const char* menu) {
  QMenu* popup = BuildFieldMenu(menu);
  auto* pop = new QToolButton(&panel);
  pop->setObjectName(button);
  const int buttonWidth = HintFieldButtonWidth(panel);
  pop->setGeometry(2, y, buttonWidth, 20);
  pop->setText(QString::fromUtf8(button).chopped(3));
  for (const HintButtonHint& h : kHintButtonHints)
    if (std::string(h.button) == button) pop->setToolTip(QString::fromUtf8(h.hint));
  // exec returns only once the menu has closed, so hints stay suspended for the whole time it is
  // open.
  connect(pop, &QToolButton::clicked, this, [popup] {
    ShellService().SuspendHints(true);
    popup->exec(QCursor::pos());
    ShellService().SuspendHints(false);
  });
  // A lone field takes nearly the room of two. The width includes 14 pixels for the arrows, so the
  // edit itself gets 124 or 52.
  const int width = fields.size() == 1 ? 138 : 66;
  int x = 2 + buttonWidth + 2;
  for (const HintField field : fields) {
    const auto f = static_cast<size_t>(field);
    fieldMenus_[f] = popup;
    auto* edit = new QLineEdit(&panel);
    edit->setObjectName(kHintFieldInfo[f].edit);
    edit->setToolTip(QString::fromUtf8(kHintFieldInfo[f].hint));
    edit->setGeometry(x, y, width - 14, 20);
    // Turns off the line edit's built-in context menu and delivers right clicks to the edit as
    // mouse events, where the event filter installed next can see them.
    edit->setContextMenuPolicy(Qt::PreventContextMenu);
    edit->installEventFilter(this);
    Edits[f] = edit;
    auto* up = new QToolButton(&panel);
    up->setArrowType(Qt::UpArrow);
    // The two arrows are 10 pixels high each and stacked, together matching the 20 pixel edit.
    up->setGeometry(x + width - 14, y, 12, 10);
    // `field` is captured by value because the loop variable is gone by the time of a click. The
    // arrows pass neither Ctrl nor Shift; those steps come from the keyboard through FieldKey.
    connect(up, &QToolButton::clicked, this, [this, field] { StepField(field, true, false, false); });
    auto* down = new QToolButton(&panel);
    down->setArrowType(Qt::DownArrow);
    down->setGeometry(x + width - 14, y + 10, 12, 10);
    connect(down, &QToolButton::clicked, this, [this, field] { StepField(field, false, false, false); });
    UpButtons[f] = up;
    DownButtons[f] = down;
    // Fields of one row store the same button, so disabling it for one field disables it for its
    // neighbours too.
    MenuButtons[f] = pop;
    x += width + 2;
  }
}

// Builds the popup from the rows whose menu name matches; the form owns it as its parent. An
// unknown name gives an empty menu.
QMenu* THintEditF::BuildFieldMenu(const char* menu) {
  auto* popup = new QMenu(this);
  popup->setObjectName(menu);
  // QMenu does not show its actions' tooltips unless told to.
  popup->setToolTipsVisible(true);
  QMenu* sub = nullptr;
  std::string subName;
  for (const HintMenuItem& item : kHintMenuItems) {
    if (std::string(item.menu) != menu) continue;
    QMenu* into = popup;
    if (*item.submenu != '\0') {
      // A new submenu opens when the caption text changes: Left15MItem opens the left one,
      // Left45MItem to Left360MItem reuse it, and Right15MItem opens the next.
      if (subName != item.submenu) {
        sub = popup->addMenu(QString::fromUtf8(item.submenu));
        sub->menuAction()->setToolTip(QString::fromUtf8(item.submenu));
        subName = item.submenu;
      }
      into = sub;
    }
    QAction* action = into->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(item.name);
    // Without a hint the action keeps Qt's default tooltip, which is derived from its text.
    if (item.hint != nullptr)
      action->setToolTip(QString::fromUtf8(item.hint == kCaptionHint ? item.caption : item.hint));
    const std::string name = item.name;
    // Qt flips a checkable action on each click, even when its unit is already in use; the
    // aboutToShow handler below sets both ticks from radians_ before the menu is seen again.
    if (name == "AngleScaleDMItem" || name == "AngleScaleRMItem") action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, name] { MenuItemClick(name); });
  }
  if (std::string(menu) == "AngleMenu")
    connect(popup, &QMenu::aboutToShow, this, [this, popup] {
      // Only top-level actions are listed here, which suffices because both display items sit
      // outside the submenus.
      for (QAction* a : popup->actions()) {
        if (a->objectName() == "AngleScaleDMItem") a->setChecked(!radians_);
        if (a->objectName() == "AngleScaleRMItem") a->setChecked(radians_);
      }
    });
  return popup;
}

// Refills the edits from the part. With `polite` the focused edit is skipped, so a refresh does
// not overwrite what the user is typing.
void THintEditF::UpdateNumberFields(bool polite) {
  if (!Live()) return;
  for (int32_t f = 0; f < kHintFieldCount; ++f) {
    QLineEdit& edit = *Edits[static_cast<size_t>(f)];
    if (polite && edit.hasFocus()) continue;
    const QString text =
        QString::fromStdString(HintEditFieldText(*part_, static_cast<HintField>(f), radians_));
    // setText moves the cursor and drops the selection even for equal text, so unchanged edits are
    // left alone.
    if (edit.text() != text) edit.setText(text);
  }
  // A part without a parent has no siblings to be layered among, so its layer controls are
  // disabled.
  const bool layered = part_->parent != nullptr;
  const auto z = static_cast<size_t>(HintField::Layer);
  for (QWidget* w : {static_cast<QWidget*>(Edits[z]), static_cast<QWidget*>(UpButtons[z]),
                     static_cast<QWidget*>(DownButtons[z]), static_cast<QWidget*>(MenuButtons[z])})
    w->setEnabled(layered);
}

// The result of the commit is not needed: the display is refreshed either way, so a refused entry
// gives way to the part's actual value. The text is read as degrees or radians according to
// radians_.
void THintEditF::CommitField(HintField field) {
  if (!Live()) return;
  HintEditCommitField(*part_, field, Edits[static_cast<size_t>(field)]->text().toStdString(), radians_);
  UpdateDisplay();
}

// Steps from the text in the edit, not from the part's value, so a number typed but not yet
// entered is the starting point. The result is committed at once.
void THintEditF::StepField(HintField field, bool up, bool ctrl, bool shift) {
  if (!Live()) return;
  QLineEdit& edit = *Edits[static_cast<size_t>(field)];
  edit.setText(QString::fromStdString(
      HintEditStepText(edit.text().toStdString(), up, ctrl, shift, HintIsMagnification(field))));
  CommitField(field);
}

// Returns true when the key has been dealt with. ForwardKey gets the first chance, so a key it
// takes never reaches the cases below.
bool THintEditF::FieldKey(HintField field, QKeyEvent& event) {
  if (ForwardKey(event)) return true;
  QLineEdit& edit = *Edits[static_cast<size_t>(field)];
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      CommitField(field);
      // Selected after the commit, since the refresh may have replaced the text; the next typing
      // then overwrites the whole value.
      edit.selectAll();
      return true;
    // Leaves the part untouched and refreshes the display without committing the typed text.
    case Qt::Key_Escape:
      UpdateDisplay();
      edit.selectAll();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      StepField(field, event.key() == Qt::Key_Up, (event.modifiers() & Qt::ControlModifier) != 0,
                (event.modifiers() & Qt::ShiftModifier) != 0);
      return true;
    default:
      return false;
  }
}

void THintEditF::MenuItemClick(const std::string& item) {
  if (!Live()) return;
  if (item == "ResizeMItem") {
    // The resize command is handed only the menu item, so the part must be made active before the
    // click is passed on. Without an engine or that menu item nothing is resized.
    RunService().SetActivePart(part_);
    if (TKRExeDM* engine = ExeDM())
      if (const TMenuItem* resize = engine->PopupMenu().Find("ResizeUsedRect"))
        engine->ChangeMItemClick(*resize);
  } else {
    // radians_ goes in by reference: the two angle display items change it here, and the refresh
    // below then shows the angle in the new unit.
    HintEditMenuCommand(*part_, item, radians_);
  }
  UpdateDisplay();
}

void THintEditF::ChkBoxClick(int32_t box) {
  if (!Live()) return;
  // The order must match the box numbers of HintEditSetFlag: 0 Lock, 1 Local, 2 Clip. `box` is
  // used as an index unchecked, so callers must keep it within 0 to 2.
  QCheckBox* flags[] = {LockChkBox, LocalChkBox, ClipChkBox};
  HintEditSetFlag(*part_, box, flags[box]->isChecked());
  UpdateDisplay();
}

}  // namespace quillory
