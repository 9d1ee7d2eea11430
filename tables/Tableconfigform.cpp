/*
 * Builds the table settings dialog from Qt widgets and keeps it in step with a `TTableConfig`
 * model that holds the state. Widgets and model controls are matched by object name, so a name
 * used here has to agree with the model's. A user action is written into the model's control, a
 * model handler works on it, and `ShowControls` then copies the model's states back to the
 * widgets. `showing_` marks that copying, so that signals caused by it are not taken for user
 * input. Showing the dialog loads the table data into the model, and hiding it, by whatever
 * button, ends the session through `FormHide`.
 */
#include "tables/Tableconfigform.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Colors.h"
#include "core/Msgbox.h"
#include "platform/qt/Formfit.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Hintcombobox.h"
#include "tables/Tabledialogs.h"

namespace quillory {
namespace {

// Model texts and captions pass through `ToDisplayText` on their way to a widget. Edit contents do
// not: they are copied unconverted in both directions, so that what is read back equals what was
// stored.
QString ConfigText(const std::string& text) { return QString::fromStdString(platform::ToDisplayText(text)); }

// Membership here decides three things: which class `Combo` creates, which handler `Connect`
// attaches, and whether `ShowControls` fills in a tag or an item list. A new colour combo has to
// be added here as well as to a page.
const char* const kColorCombos[] = {"FontColor1CBox",   "BkColor1CBox",       "BkColor2CBox",     "FrameLineColorCBox",
                                    "AxisLineColorCBox", "HLineColorCBox",     "VLineColorCBox",   "SubLineColorCBox",
                                    "BkWallColor1CBox", "BkWallColor2CBox",   "LineColorSCBox",   "LineColorECBox",
                                    "ImgColorSCBox",    "ImgColorECBox"};

// The ten text edits that store on leaving and on Enter.
const char* const kTextEdits[] = {"XTitleEdit", "XMinEdit", "XMaxEdit", "XIncEdit", "XScaleFmtEdit",
                                  "YTitleEdit", "YMinEdit", "YMaxEdit", "YIncEdit", "YScaleFmtEdit"};

bool IsColorCombo(const QString& name) {
  for (const char* c : kColorCombos)
    if (name == QLatin1String(c)) return true;
  return false;
}

// Colour combos draw their items as swatches: the list's lines inset by 2 pixels, the closed box's face
// over the whole item, item 8 "設定" in the list and the combo's own colour on the face.
class ColorComboDelegate final : public QStyledItemDelegate {
 public:
  // The combo is also the QObject parent and so deletes the delegate; `setItemDelegate` alone
  // would not take ownership.
  explicit ColorComboDelegate(QComboBox& combo) : QStyledItemDelegate(&combo), combo_(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    ColorComboBoxDrawItem(*painter, option.rect, index.row(), true);
  }
  // Draws both the list's lines and the closed face. Items below 8 show a basic colour; item 8
  // shows its caption in the list, but on the face the colour actually chosen.
  void ColorComboBoxDrawItem(QPainter& p, const QRect& rect, int item, bool inList) const {
    p.setPen(Qt::black);
    p.fillRect(rect, Qt::white);
    const QRect inset = rect.adjusted(2, 2, -2, -2);
    if (item < TTableConfig::kCustomColorItem) {
      p.setBrush(QColor(QRgb(BasicComboColor(item))));
      // A one-pixel outline drawn by `drawRect` reaches one pixel past the rectangle's width and
      // height, so the face is shrunk by 1 at the right and bottom to stay inside `rect`.
      p.drawRect(inList ? inset : rect.adjusted(0, 0, -1, -1));
    } else if (inList) {
      p.setBrush(Qt::white);
      p.drawRect(inset);
      p.drawText(rect.left() + 6, rect.top() + 2 + p.fontMetrics().ascent(), QString::fromUtf8("設定"));
    } else {
      // `ShowControls` puts the model's colour into the "Tag" property. The mask keeps the
      // 0x00RRGGBB part, and QColor built from a QRgb is opaque whatever the top byte holds.
      p.setBrush(QColor(QRgb(combo_.property("Tag").toInt() & 0xFFFFFF)));
      p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
  }

 private:
  QComboBox& combo_;
};

class ColorComboBox final : public QComboBox {
 public:
  explicit ColorComboBox(QWidget* parent) : QComboBox(parent) {
    delegate_ = new ColorComboDelegate(*this);
    setItemDelegate(delegate_);
    setMaxVisibleItems(9);
    // The texts stay empty because the delegate paints the items; only the row number matters.
    // Rows 0 to 7 are the basic colours and row 8 is `kCustomColorItem`.
    for (int i = 0; i < 9; ++i) addItem(QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The face leaves 2 pixels free at the left, top and bottom and 18 at the right: a box 100
    // pixels wide gets a face 80 pixels wide.
    delegate_->ColorComboBoxDrawItem(p, rect().adjusted(2, 2, -18, -2), currentIndex(), false);
  }

 private:
  ColorComboDelegate* delegate_;
};

// The preview paints the model's preview picture.
class PreviewWidget final : public QWidget {
 public:
  // Keeps a reference to the model, which therefore has to outlive the widget. The fixed size
  // equals the picture's, so the picture is painted unscaled.
  explicit PreviewWidget(const TTableConfig& model) : model_(model) {
    setObjectName("PreViewImage");
    setFixedSize(TTableConfig::kPreviewWidth, TTableConfig::kPreviewHeight);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    model_.Preview().DrawToCanvasRect(p, {0, 0, width(), height()});
  }

 private:
  const TTableConfig& model_;
};

// Clicking into a text edit selects its whole text.
class SelectAllOnRelease final : public QObject {
 public:
  using QObject::QObject;
  // Acts on the release because the press before it places the cursor and drops any selection.
  // Returning false lets the edit still handle the event itself.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease)
      if (auto* edit = qobject_cast<QLineEdit*>(watched)) edit->selectAll();
    return false;
  }
};

// The object name is the key by which `findChild` and `ShowControls` find the widget again, so it
// has to be unique within the dialog.
template <class W>
W* Named(const char* name, QWidget* parent) {
  auto* w = new W(parent);
  w->setObjectName(name);
  return w;
}

// The caller gets a plain QComboBox pointer either way; the name alone selects the swatch version
// or the text version.
QComboBox* Combo(const char* name, QWidget* parent) {
  QComboBox* box = IsColorCombo(name) ? static_cast<QComboBox*>(new ColorComboBox(parent))
                                      : new HintHoldingComboBox(parent);
  box->setObjectName(name);
  return box;
}

QCheckBox* Check(const char* name, const char* caption, QWidget* parent) {
  auto* box = Named<QCheckBox>(name, parent);
  box->setText(ConfigText(caption));
  return box;
}

QLabel* Caption(const char* text, QWidget* parent) { return new QLabel(ConfigText(text), parent); }

// An edit with its up-down beside it, both named; the pair as one row widget.
QWidget* UpDownEdit(const char* edit, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* line = Named<QLineEdit>(edit, row);
  line->setMaximumWidth(56);
  layout->addWidget(line);
  // The up-down's name and range come from the model's table. The names are compared as strings,
  // since equal literals need not share an address. An edit without an entry gets no up-down.
  for (const ConfigUpDown& u : ConfigUpDowns()) {
    if (std::string(u.edit) != edit) continue;
    auto* spin = Named<QSpinBox>(u.upDown, row);
    spin->setRange(u.min, u.max);
    // At 18 pixels there is room for little more than the arrows; the value is read and typed in
    // the edit beside it.
    spin->setFixedWidth(18);
    spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    layout->addWidget(spin);
  }
  layout->addStretch(1);
  return row;
}

}  // namespace

// The order matters: the pages are built first, because the caption loop, the event filters and
// `Connect` look widgets up by name and use the result without a null check. `Connect` comes
// before the first `ShowControls`, whose changes are kept from the handlers by `showing_`.
TTableConfigF::TTableConfigF(QWidget* parent) : QDialog(parent) {
  setObjectName("TTableConfigF");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  BasePageControl = Named<QTabWidget>("BasePageControl", this);
  BuildBasePages(BasePageControl);
  top->addWidget(BasePageControl, 1);
  PreViewImage = new PreviewWidget(model_);
  PreViewImage->setParent(this);
  top->addWidget(PreViewImage);
  outer->addLayout(top);
  auto* layerButtons = new QHBoxLayout;
  PageControl = Named<QTabWidget>("PageControl", this);
  PageControl->setUsesScrollButtons(true);
  PageControl->tabBar()->setExpanding(false);
  layerButtons->addWidget(PageControl, 1);
  for (const char* name : {"LeftBtn", "RightBtn", "AddButton", "DeleteButton"})
    layerButtons->addWidget(Named<QPushButton>(name, this));
  outer->addLayout(layerButtons);
  auto* panel = Named<QWidget>("Panel2", this);
  BuildLayerPanel(panel);
  outer->addWidget(panel);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Named<QPushButton>("DefaultBtn", this));
  bottom->addStretch(1);
  bottom->addWidget(Named<QPushButton>("OKBtn", this));
  bottom->addWidget(Named<QPushButton>("CancelBtn", this));
  outer->addLayout(bottom);
  for (auto [name, caption] : {std::pair{"LeftBtn", "<<"}, std::pair{"RightBtn", ">>"},
                               std::pair{"AddButton", "表示追加"}, std::pair{"DeleteButton", "表示削除"},
                               std::pair{"DefaultBtn", "標準 (表形式の表示) に戻す"}, std::pair{"OKBtn", "OK"},
                               std::pair{"CancelBtn", "ｷｬﾝｾﾙ"}}) {
    auto* button = findChild<QPushButton*>(name);
    button->setText(ConfigText(caption));
    // Enter in an edit stores the edit; it never presses a button.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  auto* selectAll = new SelectAllOnRelease(this);
  // Only the ten free text edits select everything on a click; in the edits with an up-down a
  // click just places the cursor.
  for (const char* name : kTextEdits) findChild<QLineEdit*>(name)->installEventFilter(selectAll);
  // Hints are read once, from what the model's constructor has set. `ShowControls` does not touch
  // tooltips, so a hint changed later would not appear.
  for (const auto& [name, state] : model_.Controls())
    if (!state.hint.empty())
      if (auto* w = findChild<QWidget*>(QString::fromStdString(name))) w->setToolTip(ConfigText(state.hint));
  Connect();
  ShowControls();
  // Taller than a 768-line screen: kept within the work area, it scrolls.
  platform::ScrollWhenTaller(*this);
}

// `parent` must be the QTabWidget itself: it is cast without a check when the pages are added.
void TTableConfigF::BuildBasePages(QWidget* parent) {
  auto* str = Named<QWidget>("StrTabSheet", parent);
  auto* g = new QGridLayout(str);
  g->addWidget(Caption("ﾌｫﾝﾄ", str), 0, 0);
  auto* font = Combo("FontCBox", str);
  font->setMaxVisibleItems(32);
  g->addWidget(font, 0, 1, 1, 3);
  g->addWidget(UpDownEdit("FontSizeEdit", str), 0, 4);
  g->addWidget(Combo("FontColor1CBox", str), 0, 5);
  g->addWidget(Check("BoldTextCBox", "太字", str), 1, 1);
  g->addWidget(Check("ItalicTextCBox", "斜体", str), 1, 2);
  g->addWidget(Caption("余白（％）", str), 2, 0);
  // The four margin edits take columns 1 to 4 of the row, after the caption in column 0.
  int column = 1;
  for (const char* edit : {"LeftOffEdit", "TopOffEdit", "RightOffEdit", "BottomOffEdit"})
    g->addWidget(UpDownEdit(edit, str), 2, column++);
  g->addWidget(Caption("背景", str), 3, 0);
  g->addWidget(Combo("BkTypeCBox", str), 3, 1, 1, 3);
  g->addWidget(Combo("BkColor1CBox", str), 3, 4);
  g->addWidget(Combo("BkColor2CBox", str), 3, 5);
  static_cast<QTabWidget*>(parent)->addTab(str, ConfigText("文字・余白・背景"));

  auto* lines = Named<QWidget>("LineTabSheet", parent);
  auto* l = new QGridLayout(lines);
  const struct {
    const char* caption;
    const char* type;
    const char* colour;
    const char* width;
  } rows[] = {{"枠線", "FrameLineTypeCBox", "FrameLineColorCBox", "FrameLineWidthEdit"},
              {"横線", "HLineTypeCBox", "HLineColorCBox", "HLineWidthEdit"},
              {"縦線", "VLineTypeCBox", "VLineColorCBox", "VLineWidthEdit"},
              {"副線", "SubLineTypeCBox", "SubLineColorCBox", "SubLineWidthEdit"},
              {"軸線", "AxisLineTypeCBox", "AxisLineColorCBox", "AxisLineWidthEdit"}};
  // Counts on through the table, so after the five line kinds it is 5 and the sub-line counts land
  // in the row below them.
  int row = 0;
  for (const auto& r : rows) {
    l->addWidget(Caption(r.caption, lines), row, 0);
    l->addWidget(Combo(r.type, lines), row, 1);
    l->addWidget(Combo(r.colour, lines), row, 2);
    l->addWidget(UpDownEdit(r.width, lines), row, 3);
    ++row;
  }
  l->addWidget(Caption("横副線の数", lines), row, 0);
  l->addWidget(Combo("HSubLineCountCBox", lines), row, 1);
  l->addWidget(Caption("縦副線の数", lines), row, 2);
  l->addWidget(Combo("VSubLineCountCBox", lines), row, 3);
  static_cast<QTabWidget*>(parent)->addTab(lines, ConfigText("枠・格子"));
}

void TTableConfigF::BuildLayerPanel(QWidget* panel) {
  auto* v = new QVBoxLayout(panel);
  auto* types = new QHBoxLayout;
  auto* group = new QButtonGroup(panel);
  // Pressing one chart-type button releases the others, so at most one is down. The group ids 1 to
  // 13 match the number in the button's name.
  group->setExclusive(true);
  static const char* const kTypeCaptions[] = {"表", "折線", "面", "棒", "円", "XY", "時間", "ﾁｪｯｸ", "ﾎﾞﾀﾝ"};
  for (int i = 1; i <= 13; ++i) {
    const std::string name = "ChartTypeBtn" + std::to_string(i);
    auto* button = Named<QToolButton>(name.c_str(), panel);
    button->setCheckable(true);
    // There are nine captions for thirteen buttons; the test keeps the index within the array, and
    // buttons 10 to 13 get no text here.
    if (i <= 9) button->setText(ConfigText(kTypeCaptions[i - 1]));
    group->addButton(button, i);
    types->addWidget(button);
  }
  types->addStretch(1);
  v->addLayout(types);
  auto* g = new QGridLayout;
  g->addWidget(Caption("列範囲", panel), 0, 0);
  g->addWidget(Combo("ColSComboBox", panel), 0, 1);
  g->addWidget(Caption("～", panel), 0, 2);
  g->addWidget(Combo("ColEComboBox", panel), 0, 3);
  g->addWidget(Caption("項目名", panel), 0, 4);
  g->addWidget(Combo("ColNameComboBox", panel), 0, 5);
  g->addWidget(Caption("行範囲", panel), 1, 0);
  g->addWidget(Combo("RowSComboBox", panel), 1, 1);
  g->addWidget(Caption("～", panel), 1, 2);
  g->addWidget(Combo("RowEComboBox", panel), 1, 3);
  g->addWidget(Caption("選択列", panel), 1, 4);
  g->addWidget(Combo("SelectComboBox", panel), 1, 5);
  g->addWidget(Caption("背面ｲﾒｰｼﾞ", panel), 2, 0);
  g->addWidget(Combo("BkWallTypeCBox", panel), 2, 1, 1, 3);
  g->addWidget(Combo("BkWallColor1CBox", panel), 2, 4);
  g->addWidget(Combo("BkWallColor2CBox", panel), 2, 5);
  // Created without a text, since `ShowControls` sets it from the model's caption.
  auto* lineLabel = Named<QLabel>("LabelLineType", panel);
  g->addWidget(lineLabel, 3, 0);
  g->addWidget(Combo("LineComboBox", panel), 3, 1, 1, 3);
  g->addWidget(Combo("LineColorSCBox", panel), 3, 4);
  g->addWidget(Combo("LineColorECBox", panel), 3, 5);
  g->addWidget(UpDownEdit("LineWidthEdit", panel), 3, 6);
  g->addWidget(Caption("表示ｲﾒｰｼﾞ", panel), 4, 0);
  g->addWidget(Combo("ImageComboBox", panel), 4, 1, 1, 3);
  g->addWidget(Combo("ImgColorSCBox", panel), 4, 4);
  g->addWidget(Combo("ImgColorECBox", panel), 4, 5);
  g->addWidget(UpDownEdit("ImageSizeEdit", panel), 4, 6);
  v->addLayout(g);
  auto* checks = new QGridLayout;
  checks->addWidget(Check("ChangeColor1CheckBox", "ﾃﾞｰﾀごとに色変更", panel), 0, 0);
  checks->addWidget(Check("ChangeColor2CheckBox", "系列ごとに色変更", panel), 0, 1);
  checks->addWidget(Check("StackCheckBox", "重ねて表示", panel), 0, 2);
  checks->addWidget(Check("HorzDispCheckBox", "横向きに表示", panel), 1, 0);
  checks->addWidget(Check("InputEnable2CheckBox", "実行時にﾄﾞﾗｯｸﾞやｷｰで値を編集", panel), 1, 1, 1, 2);
  v->addLayout(checks);
  ScalePageControl = Named<QTabWidget>("ScalePageControl", panel);
  ScalePageControl->addTab(BuildScalePage("Y", true), ConfigText("縦軸・目盛り （Ｙ側）"));
  ScalePageControl->addTab(BuildScalePage("X", false), ConfigText("横軸・目盛り　(Ｘ側)"));
  v->addWidget(ScalePageControl);
}

// Builds the same page for either axis by prefixing the control names: "Y" and "TitleEdit" give
// "YTitleEdit", which must match the names in `kTextEdits` and in the model. The page starts
// without a parent and belongs to the tab widget once `addTab` has taken it.
QWidget* TTableConfigF::BuildScalePage(const char* axis, bool y) {
  const std::string a = axis;
  auto* page = Named<QWidget>(y ? "ScaleYTabSheet" : "ScaleXTabSheet", nullptr);
  auto* g = new QGridLayout(page);
  auto name = [&](const char* rest) { return a + rest; };
  g->addWidget(Caption("ﾗﾍﾞﾙ", page), 0, 0);
  g->addWidget(Named<QLineEdit>(name("TitleEdit").c_str(), page), 0, 1, 1, 3);
  g->addWidget(UpDownEdit(name("TitleSizeEdit").c_str(), page), 0, 4);
  g->addWidget(Caption("軸位置(%)", page), 1, 0);
  g->addWidget(UpDownEdit(name("DispAxisPosEdit").c_str(), page), 1, 1);
  g->addWidget(Caption("表示位置(%)", page), 1, 2);
  g->addWidget(UpDownEdit(name("DispSPosEdit").c_str(), page), 1, 3);
  g->addWidget(UpDownEdit(name("DispEPosEdit").c_str(), page), 1, 4);
  g->addWidget(Caption("書式", page), 2, 0);
  g->addWidget(Named<QLineEdit>(name("ScaleFmtEdit").c_str(), page), 2, 1, 1, 2);
  g->addWidget(Combo(name("ScaleAlignCBox").c_str(), page), 2, 3, 1, 2);
  g->addWidget(Caption("最小", page), 3, 0);
  g->addWidget(Named<QLineEdit>(name("MinEdit").c_str(), page), 3, 1);
  g->addWidget(Caption("最大", page), 3, 2);
  g->addWidget(Named<QLineEdit>(name("MaxEdit").c_str(), page), 3, 3);
  g->addWidget(Caption("増分", page), 4, 0);
  g->addWidget(Named<QLineEdit>(name("IncEdit").c_str(), page), 4, 1);
  g->addWidget(Check(name("HideScaleCheckBox").c_str(), "目盛りを表示しない", page), 5, 0, 1, 2);
  g->addWidget(Check(name("HideLatticeCheckBox").c_str(), "格子を表示しない", page), 5, 2, 1, 2);
  g->addWidget(Check(name("InnerScaleCheckBox").c_str(), "内側に設定", page), 5, 4);
  return page;
}

// Where Qt offers a signal that only user action emits (`activated`, `clicked`, `textEdited`),
// that one is used, so `ShowControls` cannot set it off. `valueChanged` and `currentChanged` also
// fire on changes made by code, so their handlers test `showing_` first.
void TTableConfigF::Connect() {
  for (QComboBox* box : findChildren<QComboBox*>()) {
    const std::string name = box->objectName().toStdString();
    if (IsColorCombo(box->objectName())) {
      connect(box, &QComboBox::activated, this, [this, box, name](int item) {
        // The list is closed before the model is called, because item 8 opens the colour dialog
        // inside that call.
        box->hidePopup();
        model_.ColorComboBoxChange(name, item);
        ShowControls();
      });
    } else {
      connect(box, &QComboBox::activated, this, [this, name](int item) {
        model_.Control(name).index = item;
        UserChange(name);
      });
    }
  }
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    const std::string name = box->objectName().toStdString();
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
      model_.Control(name).checked = on;
      UserChange(name);
    });
  }
  for (const ConfigUpDown& u : ConfigUpDowns()) {
    auto* edit = findChild<QLineEdit*>(u.edit);
    auto* spin = findChild<QSpinBox*>(u.upDown);
    const std::string name = u.edit;
    // Edits with an up-down store at every keystroke: typing "12" runs the whole update once with
    // "1" and again with "12".
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
      model_.Control(name).text = text.toStdString();
      UserChange(name);
    });
    connect(spin, &QSpinBox::valueChanged, this, [this, name](int value) {
      if (showing_) return;
      // The up-down has no state of its own in the model. Its value is stored as the edit's text,
      // and `ShowControls` then brings it into the edit.
      model_.Control(name).text = std::to_string(value);
      UserChange(name);
    });
  }
  for (const char* name : kTextEdits) {
    auto* edit = findChild<QLineEdit*>(name);
    const std::string n = name;
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, n] {
      // `editingFinished` comes on Enter and again when the focus leaves, even if nothing was
      // typed. The comparison lets only a changed text through, so the second signal does not
      // store again.
      if (model_.Control(n).text == edit->text().toStdString()) return;
      model_.Control(n).text = edit->text().toStdString();
      UserChange(n);
    });
  }
  for (int i = 1; i <= 13; ++i) {
    auto* button = findChild<QToolButton*>(QString("ChartTypeBtn%1").arg(i));
    connect(button, &QToolButton::clicked, this, [this] {
      // The states of all thirteen buttons are copied, not just the clicked one: the group has
      // released the previous button without a `clicked` signal, and the model takes the first
      // pressed button it finds.
      for (int k = 1; k <= 13; ++k)
        model_.Control("ChartTypeBtn" + std::to_string(k)).checked =
            findChild<QToolButton*>(QString("ChartTypeBtn%1").arg(k))->isChecked();
      model_.DispTypeChange();
      ShowControls();
    });
  }
  const std::pair<const char*, void (TTableConfig::*)()> buttons[] = {
      {"DefaultBtn", &TTableConfig::DefaultBtnClick}, {"AddButton", &TTableConfig::AddButtonClick},
      {"DeleteButton", &TTableConfig::DeleteButtonClick}, {"LeftBtn", &TTableConfig::LeftBtnClick},
      {"RightBtn", &TTableConfig::RightBtnClick}};
  for (const auto& button : buttons) {
    // Copied so that the lambda holds the member pointer by value; the `buttons` array is gone
    // once `Connect` returns.
    const auto handler = button.second;
    connect(findChild<QPushButton*>(button.first), &QPushButton::clicked, this, [this, handler] {
      (model_.*handler)();
      ShowControls();
    });
  }
  connect(findChild<QPushButton*>("OKBtn"), &QPushButton::clicked, this, [this] {
    // Must come before `accept`, which hides the dialog and so runs `FormHide`. A backup still
    // held at that moment would be put back and the user's changes lost.
    model_.OKBtnClick();
    accept();
  });
  // Nothing needs undoing here: `reject` hides the dialog, and `hideEvent` lets the model restore
  // its backup.
  connect(findChild<QPushButton*>("CancelBtn"), &QPushButton::clicked, this, &QDialog::reject);
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int tab) {
    // `ShowLayerTabs` adds, removes and selects tabs, and each can emit this signal. Without the
    // test the model would be told of a layer change in the middle of a refresh.
    if (showing_) return;
    model_.PageControlChange(tab);
    ShowControls();
  });
  for (QTabWidget* tabs : {BasePageControl, ScalePageControl})
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
      if (showing_) return;
      // Switching a settings or scale page reloads the controls from the table data, so the page
      // that appears shows the current values.
      model_.LoadControls();
      ShowControls();
    });
}

// Callers put the new value into the model's control first; `DataChange` then stores the controls
// into the records and loads them again, so one change can alter or disable other controls.
void TTableConfigF::UserChange(const std::string&) {
  model_.DataChange();
  ShowControls();
}

// Adjusts the number of tabs to the model's layers, working at the end of the row. With three tabs
// and two captions the tab at index 2 goes; with one tab and three captions, captions 1 and 2 are
// added. Call it with `showing_` set, since these steps emit `currentChanged`.
void TTableConfigF::ShowLayerTabs() {
  const auto& captions = model_.LayerTabs();
  while (PageControl->count() > static_cast<int>(captions.size())) {
    QWidget* page = PageControl->widget(PageControl->count() - 1);
    PageControl->removeTab(PageControl->count() - 1);
    // `removeTab` only takes the page out of the tab widget, so it has to be deleted here.
    delete page;
  }
  while (PageControl->count() < static_cast<int>(captions.size()))
    PageControl->addTab(new QWidget, ConfigText(captions[static_cast<size_t>(PageControl->count())]));
  // The tabs only choose the layer: the panel below them shows it.
  if (PageControl->count() > 0) PageControl->setFixedHeight(PageControl->tabBar()->sizeHint().height() + 2);
  // With no active layer (-1) the selection is left as it is.
  if (model_.ActiveLayerTab() >= 0) PageControl->setCurrentIndex(model_.ActiveLayerTab());
}

// Copies the whole model state to the widgets; it reads no user input. `showing_` is simply
// cleared at the end, not restored to an earlier value, so a caller that sets the flag itself must
// not count on it after this call.
void TTableConfigF::ShowControls() {
  showing_ = true;
  ShowLayerTabs();
  const QColor window = palette().color(QPalette::Base), face = palette().color(QPalette::Button);
  for (const auto& [name, state] : model_.Controls()) {
    QWidget* w = findChild<QWidget*>(QString::fromStdString(name));
    // The model makes a control for any name it is asked for, so a state without a widget is
    // possible and is skipped.
    if (w == nullptr) continue;
    w->setEnabled(state.enabled);
    w->setVisible(state.visible);
    if (auto* box = qobject_cast<QComboBox*>(w)) {
      QSignalBlocker block(box);
      if (IsColorCombo(box->objectName())) {
        // The delegate reads this property when it paints the face of a combo that stands on item
        // 8.
        box->setProperty("Tag", state.tag);
      } else {
        QStringList items;
        for (const std::string& item : state.items) items << ConfigText(item);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        // The list is rebuilt only when its texts differ, which spares the clearing and refilling
        // at every refresh.
        if (shown != items) {
          box->clear();
          box->addItems(items);
        }
      }
      // Set after the items, because refilling the list changes the current index. An index of -1
      // leaves the combo without a selection.
      box->setCurrentIndex(state.index);
      // Needed for colour combos: going from one custom colour to another changes the tag while
      // the index stays 8, and an unchanged index causes no repaint.
      box->update();
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
      const QString text = QString::fromStdString(state.text);
      // `setText` moves the cursor to the end. Skipping it for an equal text lets the user type in
      // the middle of an edit, where each keystroke leads back here.
      if (edit->text() != text) edit->setText(text);
      QPalette p = edit->palette();
      // A disabled edit takes the button colour as its background, so that it looks inactive.
      p.setColor(QPalette::Base, state.enabled ? window : face);
      edit->setPalette(p);
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      check->setChecked(state.checked);
      // An empty caption in the model keeps the text given when the page was built.
      if (!state.caption.empty()) check->setText(ConfigText(state.caption));
    } else if (auto* button = qobject_cast<QToolButton*>(w)) {
      // In an exclusive group the pressed button cannot be released by itself; it comes up when
      // another one is checked. The order in which the names are visited therefore does not
      // matter.
      button->setChecked(state.checked);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(ConfigText(state.caption));
    }
  }
  // Runs after the loop above because it reads the edits' new texts and enabled states.
  for (const ConfigUpDown& u : ConfigUpDowns()) {
    auto* spin = findChild<QSpinBox*>(u.upDown);
    QSignalBlocker block(spin);
    // An empty or non-numeric text counts as 0, and `setValue` moves the number into the range:
    // with a minimum of 1, an empty edit sets the up-down to 1. Signals are blocked, so this
    // adjusted value is not written back over what the user is typing.
    spin->setValue(findChild<QLineEdit*>(u.edit)->text().toInt());
    spin->setEnabled(findChild<QLineEdit*>(u.edit)->isEnabled());
  }
  PreViewImage->update();
  showing_ = false;
}

void TTableConfigF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  platform::CentreInWorkArea(*this);
  // The first pages are selected under `showing_`, so that the tab handlers do not reload the
  // controls before `FormShow` has given the model its data.
  showing_ = true;
  BasePageControl->setCurrentIndex(0);
  ScalePageControl->setCurrentIndex(0);
  showing_ = false;
  // Uses the pointer given by `SetTableData`, which therefore has to be called before the dialog
  // is shown.
  model_.FormShow(tableData_);
  ShowControls();
}

// Runs for OK as well as for Cancel, Esc and the close button. The model tells them apart by
// whether it still holds its backup.
void TTableConfigF::hideEvent(QHideEvent* event) {
  model_.FormHide();
  QDialog::hideEvent(event);
}

// `part` must be a table part with its data present: `kindData` is dereferenced and cast without a
// check. The form lives only for this call, and the work of `FinishTableConfig` is left to the
// caller.
void ShowTableConfigDialog(TObj& part) {
  auto form = std::make_unique<TTableConfigF>();
  form->setWindowTitle(ConfigText("表ｸﾞﾗﾌ設定 - " + part.name));
  form->SetTableData(&static_cast<TTableObjData&>(*part.kindData));
  ShowModalTracked(platform::IdOf(form.get()));
}

}  // namespace quillory
