/*
 * Runs the dialog that lists, adds, deletes and edits the connectors of one part, working directly
 * on the part's own connector list. SetPart comes before showing. FormShow then fills the boxes
 * and creates the preview image, and FormHide drops that image again. A row change, a click in the
 * preview or a rebuilt list ends in ConnectorListBoxClick, which sets `selection_`, loads the
 * boxes and redraws. Typed values go back through ApplyEdits, while a drag in the preview writes
 * the position directly. Coordinates are stored with y pointing down and shown with y pointing up,
 * so each crossing between boxes and connector flips the sign.
 */
#include "dialogs/Connectoreditf.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>
#include <limits>

#include "board/Connector.h"
#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Numbers.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "render/Render.h"
#include "script/Bindings.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// `CloseBtn`'s modal result.
constexpr int kConnCloseResult = 6;
// In part units, added on both sides before the zoom is worked out: bounds 352 wide give a span of
// 400, which fills the 400 pixel box at zoom 1.
constexpr int32_t kConnBoundsMargin = 24;
// The preview keeps its arithmetic well inside int32: offsets and marks beyond this lie off the image.
constexpr double kConnDrawLimit = 1 << 28;

// ConnKindSuffix indexes the rows by position, so a row's place in the table must equal its code.
struct ConnKindRow {
  uint8_t code;
  const char* suffix;
};
// By code: the list row's suffix and the kind box's index.
constexpr ConnKindRow kConnKinds[] = {{0, " [接続用(自動)]"}, {1, " [変形用]"},       {2, " [固定用(入力)]"},
                                      {3, " [変形用(回転)]"}, {4, " [固定用(出力)]"}, {5, " [接続用(固定)]"}};
// The kind box's items in index order, and the kind each index stands for.
constexpr const char* kConnKindItems[] = {"固定用ｺﾈｸﾀ（入力）", "固定用ｺﾈｸﾀ（出力）", "変形用ｺﾈｸﾀ",
                                          "変形用ｺﾈｸﾀ（回転）", "接続用ｺﾈｸﾀ（自動）", "接続用ｺﾈｸﾀ（固定）"};
// Must stay in step with kConnKindItems: index 0 is kind 2, index 4 is kind 0. ConnKindIndex
// searches the same table for the way back.
constexpr uint8_t kConnKindOfIndex[] = {2, 4, 1, 3, 0, 5};

int ConnKindIndex(uint8_t kind) {
  for (int i = 0; i < 6; ++i)
    if (kConnKindOfIndex[i] == kind) return i;
  // A kind outside the table is shown as index 1, which reads back as kind 4.
  return 1;
}

// An empty box reports index -1, which falls to kind 2 here instead of reading before the table.
uint8_t ConnKindOfIndex(int index) { return index >= 0 && index < 6 ? kConnKindOfIndex[index] : 2; }

const char* ConnKindSuffix(uint8_t kind) { return kind < 6 ? kConnKinds[kind].suffix : ""; }

// A number typed into a box: the decimal number at its start; what is not finite counts as 0.
double ConnTypedNumber(const std::string& text) {
  const double v = LeadingDecimal(text);
  return std::isfinite(v) ? v : 0;
}

// Truncated toward zero and saturated into int32 (NaN: 0).
int32_t ConnSaturated(double v) {
  // Must come before the clamp: NaN passes through comparisons unchanged, and casting it to an
  // integer is undefined.
  if (std::isnan(v)) return 0;
  // Both int32 limits are exact as doubles, so the clamped value always fits the cast.
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(std::trunc(v), lo, hi));
}

// The y the user sees: pointing up, a y within 1e-10 of zero as 0.
double ConnShownY(double y) { return std::fabs(y) < 1e-10 ? 0.0 : -y; }

// The form ApplyEdits reads back: localX 12.5 and localY -30 give "12.5,30.0". ConnShownY keeps a
// y of zero from appearing as "-0.0".
std::string ConnPositionText(const TConnector& k) {
  return FormatDecimalsFixed(k.localX, 1) + "," + FormatDecimalsFixed(ConnShownY(k.localY), 1);
}

// The suffix brings its own leading space, and the name of the assigned variable comes last.
std::string ConnRowText(int32_t index, const TConnector& k) {
  std::string row = "ｺﾈｸﾀ" + std::to_string(index) + " (X=" + FormatDecimalsFixed(k.localX, 1) +
                    ",Y=" + FormatDecimalsFixed(ConnShownY(k.localY), 1) + ")," + std::to_string(k.radius) +
                    ConnKindSuffix(k.kind);
  return row + " " + k.GetValueName();
}

QString ConnText(const std::string& text) { return QString::fromStdString(text); }

// Half-and-half with pure green, alpha opaque.
uint32_t ConnCrossPixel(uint32_t old) {
  // Weights are 128/255 for the old pixel and 127/255 for green, so white becomes 0xFF80FF80 and
  // black 0xFF007F00. The cross stays visible on both while the picture shows through.
  const uint32_t r = ((old >> 16) & 0xFF) * 128 / 255;
  const uint32_t g = (((old >> 8) & 0xFF) * 128 + 255 * 127) / 255;
  const uint32_t b = (old & 0xFF) * 128 / 255;
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Marks the pixel at half the width and half the height, the same point on which DrawPreview
// places the selected connector. The crossing pixel is blended twice. The image must have pixels,
// which DrawPreview checks beforehand.
void DrawConnCross(TImg& image) {
  const int32_t cx = image.width() / 2, cy = image.height() / 2;
  for (int32_t y = 0; y < image.height(); ++y) image.Row(y)[cx] = ConnCrossPixel(image.Row(y)[cx]);
  uint32_t* row = image.Row(cy);
  for (int32_t x = 0; x < image.width(); ++x) row[x] = ConnCrossPixel(row[x]);
}

// The paint box: shows the preview image and hands the left button to the form.
class ConnPreviewBox final : public QWidget {
 public:
  explicit ConnPreviewBox(TConnectorEditF& form) : QWidget(&form), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    // The form holds a preview only between FormShow and FormHide; outside that time nothing is
    // painted.
    if (const TImg* image = form_.PreviewImage(); image && image->HasPixels()) {
      QPainter painter(this);
      image->DrawToCanvas(painter, 0, 0, image->width(), image->height());
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) form_.PaintBoxMouseDown(event->pos().x(), event->pos().y());
  }
  // Passed on without a button check, because PaintBoxMouseMove ignores moves while no drag is
  // running.
  void mouseMoveEvent(QMouseEvent* event) override {
    form_.PaintBoxMouseMove(event->pos().x(), event->pos().y());
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) form_.PaintBoxMouseUp();
  }

 private:
  TConnectorEditF& form_;
};

// The form becomes the label's Qt parent and deletes it; the same holds for the boxes and buttons
// made below.
QLabel* ConnLabel(QWidget& form, const char* text, int x, int y) {
  auto* label = new QLabel(QString::fromUtf8(text), &form);
  label->move(x, y);
  return label;
}

QComboBox* ConnComboBox(QWidget& form, const char* name, const char* hint, bool editable, int x, int y,
                        int w) {
  auto* box = new QComboBox(&form);
  box->setObjectName(name);
  box->setEditable(editable);
  // Without this, Enter would add the typed text as a new item. The position box relies on its
  // item order, with item 0 reserved for the current position.
  if (editable) box->setInsertPolicy(QComboBox::NoInsert);
  box->setMaxVisibleItems(24);
  if (hint) box->setToolTip(QString::fromUtf8(hint));
  box->setGeometry(x, y, w, 22);
  return box;
}

QPushButton* ConnButton(QWidget& form, const char* name, const char* caption, const char* hint, int x) {
  auto* button = new QPushButton(QString::fromUtf8(caption), &form);
  button->setObjectName(name);
  button->setToolTip(QString::fromUtf8(hint));
  // In a dialog Enter would otherwise press an auto-default button, although here it should apply
  // the text of a box.
  button->setAutoDefault(false);
  button->setGeometry(x, 493, 97, 27);
  return button;
}

}  // namespace

TConnectorEditF::TConnectorEditF() {
  setObjectName("ConnectorEditF");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  setFixedSize(414, 528);
  PaintBox = new ConnPreviewBox(*this);
  PaintBox->setObjectName("PaintBox");
  PaintBox->setGeometry(6, 7, 400, 300);
  PaintBox->setCursor(Qt::SizeAllCursor);
  PaintBox->setToolTip(
      QString::fromUtf8("ｺﾈｸﾀ表示\nｺﾈｸﾀ一覧でｺﾈｸﾀ選択時にはｺﾈｸﾀ位置を中心に表示した表示になりﾄﾞﾗｯｸﾞで移動して"
                        "ｺﾈｸﾀ位置を調整することが出来ます。"));
  ConnectorListBox = new QListWidget(this);
  ConnectorListBox->setObjectName("ConnectorListBox");
  ConnectorListBox->setGeometry(4, 313, 406, 119);
  ConnectorListBox->setToolTip(
      QString::fromUtf8("コネクタ一覧\n部品のｺﾈｸﾀ一覧です。選択して編集や削除が出来ます。選択中をｸﾘｯｸすること"
                        "で選択解除になります。"));
  ConnLabel(*this, "位置", 16, 442);
  PosComboBox = ConnComboBox(
      *this, "PosComboBox",
      "位置(X,Y)\nｺﾈｸﾀの部品上の位置です。値を入力して編集出来ます。XとYの値の間には,(ｶﾝﾏ)を入れて下さい。",
      true, 49, 438, 177);
  ConnLabel(*this, "ｻｲｽﾞ", 240, 442);
  SizeComboBox = ConnComboBox(
      *this, "SizeComboBox",
      "ｻｲｽﾞ\nｺﾈｸﾀのｻｲｽﾞ(半径)です。ｺﾈｸﾀｻｲｽﾞは部品を拡大しても変化しません。値を入力して編集出来ます。", true,
      277, 438, 129);
  for (const char* item : {"2", "5", "10", "20", "30", "40", "50"}) SizeComboBox->addItem(item);
  ConnLabel(*this, "種類", 16, 470);
  ConnectorTypeCBox = ConnComboBox(*this, "ConnectorTypeCBox", nullptr, false, 48, 466, 178);
  for (const char* item : kConnKindItems) ConnectorTypeCBox->addItem(QString::fromUtf8(item));
  ConnLabel(*this, "変数", 240, 470);
  ValComboBox =
      ConnComboBox(*this, "ValComboBox", "変数割当\nｺﾈｸﾀに変数を割り当てて接続することで値の共有が出来ます。",
                   false, 277, 466, 129);
  DeleteBtn = ConnButton(*this, "DeleteBtn", "ｺﾈｸﾀ削除", "ｺﾈｸﾀ削除\n選択中のｺﾈｸﾀを削除します。", 48);
  AddBtn = ConnButton(*this, "AddBtn", "ｺﾈｸﾀ追加", "ｺﾈｸﾀ追加\n選択中のｺﾈｸﾀの次にｺﾈｸﾀを追加します。", 151);
  CloseBtn = ConnButton(*this, "CloseBtn", "閉じる", "閉じる\nｺﾈｸﾀ編集を閉じます。", 304);

  // Covers row changes by keyboard and by mouse. Code that sets the row itself blocks this signal
  // and calls ConnectorListBoxClick afterwards, so the work is done once.
  connect(ConnectorListBox, &QListWidget::currentRowChanged, this, [this] { ConnectorListBoxClick(false); });
  // Mouse presses on the rows arrive at the viewport, not at the list widget itself.
  ConnectorListBox->viewport()->installEventFilter(this);
  for (QComboBox* box : {PosComboBox, SizeComboBox, ConnectorTypeCBox, ValComboBox}) {
    // `activated` fires for the user's choices only, so filling the boxes from a connector does
    // not write back into it.
    connect(box, &QComboBox::activated, this, [this] { ApplyEdits(); });
    box->installEventFilter(this);
  }
  connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
  connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
  connect(CloseBtn, &QPushButton::clicked, this, [this] { done(kConnCloseResult); });
}

TConnectorEditF::~TConnectorEditF() = default;

// Escape and the title bar's close button end up here, so they give the same result as CloseBtn.
void TConnectorEditF::reject() { done(kConnCloseResult); }

// The part is only pointed to, not owned, and must outlive its use here. Call this before showing,
// because FormShow reads the name, size and connectors from it.
void TConnectorEditF::SetPart(TObj* part) {
  part_ = part;
  for (std::string& text : CallerTexts) text.clear();
  CallerNumber = 0;
}

// Guards every access to `connectors[selection_]`: it rejects a null part, the -1 of no selection
// and an index past the end of a shortened list.
bool TConnectorEditF::ValidSelection() const {
  return part_ && selection_ >= 0 && selection_ < static_cast<int32_t>(part_->connectors.size());
}

// --- Showing and hiding ---

void TConnectorEditF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. Running FormShow for those would reset the selection in the middle of the work.
  if (!event->spontaneous()) FormShow();
}

void TConnectorEditF::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!event->spontaneous()) FormHide();
}

void TConnectorEditF::FormShow() {
  PlaceFormAtCursor(platform::IdOf(this));
  setWindowTitle(ConnText("ｺﾈｸﾀ編集 - " + (part_ ? part_->name : std::string())));
  selection_ = -1;
  centreX_ = centreY_ = 0;
  // Selects the first connector if there is one. The redraw this triggers returns at once because
  // the preview does not exist yet, hence the separate DrawPreview at the end.
  FillLists(-1);
  ConnectorListBox->setFocus();
  preview_ = std::make_unique<TImg>(PaintBox->width(), PaintBox->height());
  // Pixel (0, 0) of the paint box is coordinate (0, 0) of the image.
  preview_->MovePlaceRect(0, 0);
  DrawPreview();
}

// Connected parts follow the moves a drag made only now, once.
void TConnectorEditF::FormHide() {
  // A drag cut short by hiding gets no button release, so it is ended here.
  dragging_ = false;
  if (part_) part_->UpdateConnectors(nullptr);
  preview_.reset();
}

// --- Lists ---

void TConnectorEditF::FillLists(int32_t index) {
  // Works in two ways. With an index it refreshes only that row and the position text, cheap
  // enough for every mouse move of a drag. With -1 it rebuilds all lists and selects row 0, so a
  // caller wanting another row must set it afterwards.
  if (part_ == nullptr) return;
  const auto count = static_cast<int32_t>(part_->connectors.size());
  if (index >= 0) {
    if (index >= count) return;
    const TConnector& k = *part_->connectors[index];
    if (QListWidgetItem* row = ConnectorListBox->item(index)) row->setText(ConnText(ConnRowText(index, k)));
    const QString position = ConnText(ConnPositionText(k));
    PosComboBox->setItemText(0, position);
    PosComboBox->setCurrentIndex(0);
    PosComboBox->setEditText(position);
    return;
  }
  {
    // Clearing and refilling changes the current row; without the blocker ConnectorListBoxClick
    // would run against a half-built list.
    const QSignalBlocker quiet(ConnectorListBox);
    ConnectorListBox->clear();
    for (int32_t i = 0; i < count; ++i) {
      auto* row = new QListWidgetItem(ConnText(ConnRowText(i, *part_->connectors[i])), ConnectorListBox);
      row->setSizeHint(QSize(0, 15));
    }
  }
  const int32_t w = part_->width, h = part_->height;
  PosComboBox->clear();
  // Item 0 is the slot for the connector's own position, which ShowSelected and the single-row
  // refresh overwrite. The presets follow it.
  PosComboBox->addItem(QString());
  const auto preset = [this](int32_t x, int32_t y, const char* label) {
    PosComboBox->addItem(ConnText(std::to_string(x) + "," + std::to_string(y) + " " + label));
  };
  // Presets use shown coordinates, with y up: a part of 100 by 60 offers "-50,0" for the left and
  // "0,30" for the top. The label after the number is dropped when ApplyEdits reads the leading
  // decimal.
  preset(0, 0, "(中央)");
  preset(-(w / 2), 0, "(左側)");
  preset(w / 2, 0, "(右側)");
  preset(0, h / 2, "(上側)");
  preset(0, -(h / 2), "(下側)");
  ValComboBox->clear();
  ValComboBox->addItem(QString());
  const ScriptData& script = part_->scriptData;
  // Item numbers advance by two for each variable, so item 6 belongs to `variables[3]`.
  for (int32_t item = 0; item < script.ItemCount(); item += 2)
    if (script.IsUserVariableItem(item)) ValComboBox->addItem(ConnText(script.variables[item / 2].name));
  {
    const QSignalBlocker quiet(ConnectorListBox);
    ConnectorListBox->setCurrentRow(0);
  }
  // Called directly because setting a row that is already current sends no signal, yet the boxes
  // must still be loaded. With no connectors the current row is -1 and the boxes are emptied.
  ConnectorListBoxClick(false);
}

// `clicked`: the user clicked the row already selected, which deselects it.
void TConnectorEditF::ConnectorListBoxClick(bool clicked) {
  // Deselecting below changes the current row, which signals back into this method; `busy_` stops
  // that second run and also keeps ApplyEdits out meanwhile.
  if (busy_ || part_ == nullptr) return;
  busy_ = true;
  int32_t row = ConnectorListBox->currentRow();
  if (row >= static_cast<int32_t>(part_->connectors.size())) row = -1;
  if (clicked && row == selection_) {
    row = -1;
    ConnectorListBox->setCurrentRow(-1);
    ConnectorListBox->clearSelection();
  }
  DeleteBtn->setEnabled(row >= 0);
  const int32_t previous = selection_;
  selection_ = row;
  if (row >= 0)
    ShowSelected();
  else
    ShowNoSelection();
  // A call that is not a click redraws even when the row number is unchanged, because after an
  // insertion or deletion the same number can mean another connector.
  if (row != previous || !clicked) DrawPreview();
  busy_ = false;
}

// Needs a valid `selection_`. Loads the boxes from the connector; the kind box goes through
// ConnKindIndex because its order differs from the codes.
void TConnectorEditF::ShowSelected() {
  const TConnector& k = *part_->connectors[selection_];
  const QString position = ConnText(ConnPositionText(k));
  PosComboBox->setEnabled(true);
  PosComboBox->setItemText(0, position);
  PosComboBox->setCurrentIndex(0);
  PosComboBox->setEditText(position);
  SizeComboBox->setEnabled(true);
  SizeComboBox->setEditText(ConnText(std::to_string(k.radius)));
  ConnectorTypeCBox->setCurrentIndex(ConnKindIndex(k.kind));
  ValComboBox->setEnabled(true);
  const std::string name = k.GetValueName();
  // Index -1 leaves the box blank, both for a connector without a variable and for a name that is
  // not in the list.
  ValComboBox->setCurrentIndex(name.empty() ? -1 : ValComboBox->findText(ConnText(name)));
}

void TConnectorEditF::ShowNoSelection() {
  PosComboBox->setEnabled(false);
  // Right after construction the box has no items yet, so slot 0 may not exist.
  if (PosComboBox->count() > 0) PosComboBox->setItemText(0, QString());
  PosComboBox->setEditText(QString());
  SizeComboBox->setEnabled(false);
  SizeComboBox->setEditText(QString());
  ValComboBox->setEnabled(false);
  ValComboBox->setCurrentIndex(-1);
}

// --- Edits ---

void TConnectorEditF::ApplyEdits() {
  // Reads all four boxes together, whichever of them changed. Reached by choosing an item, by
  // Enter in a typed box and by leaving an editable one.
  if (busy_ || !ValidSelection()) return;
  TConnector& k = *part_->connectors[selection_];
  const std::string position = PosComboBox->currentText().toStdString();
  const size_t comma = position.find(',');
  // Text without a comma counts as Y alone with X at 0, so "15" means 0,15.
  const double typedX = comma == std::string::npos ? 0 : ConnTypedNumber(position.substr(0, comma));
  const double typedY = ConnTypedNumber(comma == std::string::npos ? position : position.substr(comma + 1));
  // Back to the stored direction: "12.5,30" becomes localX 12.5 and localY -30.
  const double x = typedX, y = -typedY;
  const int32_t radius = ConnSaturated(ConnTypedNumber(SizeComboBox->currentText().toStdString()));
  const int32_t value = FindVariableIndex(*part_, TrimmedText(ValComboBox->currentText().toStdString()));
  const uint8_t kind = ConnKindOfIndex(ConnectorTypeCBox->currentIndex());
  // Merely tabbing through the boxes also gets here; unchanged values must not disturb the
  // connections or mark the part as changed.
  if (x == k.localX && y == k.localY && radius == k.radius && value == k.valueIndex && kind == k.kind) return;
  k.localX = x;
  k.localY = y;
  k.radius = radius;
  k.kind = kind;
  if (value != k.valueIndex) k.SetValueIndex(value);
  DrawPreview();
  // Rewrites the position box and the row from the stored values, so a preset's label disappears
  // from the text.
  FillLists(selection_);
  part_->DisconnectConnectors(nullptr);
  part_->UpdateConnectors(nullptr);
  part_->MarkChanged();
}

void TConnectorEditF::AddBtnClick() {
  if (part_ == nullptr) return;
  // Goes in right after the selected connector, or at the front when none is selected: with row 2
  // selected the new one gets index 3, and those behind it move up by one.
  const int32_t at = ValidSelection() ? selection_ + 1 : 0;
  auto k = std::make_unique<TConnector>();
  k->kind = ckReceive;
  // Set before the part's list takes over the connector, so the calls below find it complete.
  k->owner = part_;
  k->radius = 10;
  part_->connectors.insert(part_->connectors.begin() + at, std::move(k));
  FillLists(-1);
  part_->DisconnectConnectors(nullptr);
  // The variables' first-connector indexes follow the insertion.
  for (auto& each : part_->connectors) each->LinkValueByName(each->GetValueName());
  part_->UpdateConnectors(nullptr);
  part_->MarkChanged();
  {
    const QSignalBlocker quiet(ConnectorListBox);
    // FillLists has left row 0 selected, so the new connector's row is chosen again here.
    ConnectorListBox->setCurrentRow(at);
  }
  ConnectorListBoxClick(false);
}

void TConnectorEditF::DeleteBtnClick() {
  if (!ValidSelection()) return;
  // Kept in a local because FillLists moves `selection_` to row 0.
  const int32_t deleted = selection_;
  part_->DeleteConnector(deleted, nullptr);
  FillLists(-1);
  // The row number stays, so the next connector takes the deleted one's place. Deleting the last
  // of three selects row 1; deleting the only one gives -1, and FillLists has already emptied the
  // boxes.
  const int32_t row = std::min(deleted, static_cast<int32_t>(part_->connectors.size()) - 1);
  if (row < 0) return;
  {
    const QSignalBlocker quiet(ConnectorListBox);
    ConnectorListBox->setCurrentRow(row);
  }
  ConnectorListBoxClick(false);
}

// --- Preview ---

void TConnectorEditF::DrawPreview() {
  if (!preview_ || !preview_->HasPixels() || part_ == nullptr) return;
  TImg& image = *preview_;
  // The bounds take in the part's whole tree, so child parts reaching beyond it count towards the
  // zoom as well.
  const TRect bounds = part_->GetTreeBounds(part_, 1, 1, false, false);
  // Widened to 64 bits before subtracting, since the difference of two int32 edges can overflow.
  const double spanX = static_cast<double>(int64_t{bounds.right} - bounds.left) + 2 * kConnBoundsMargin;
  const double spanY = static_cast<double>(int64_t{bounds.bottom} - bounds.top) + 2 * kConnBoundsMargin;
  // Part units per pixel, the larger of both directions so that everything fits. Bounds of 752 by
  // 252 give spans of 800 and 300, so max(800/400, 300/300) = 2 and a drawing scale of 0.5. A
  // small part is enlarged.
  const double zoom = std::max(spanX / std::max(image.width(), 1), spanY / std::max(image.height(), 1));
  zoom_ = std::isfinite(zoom) && zoom > 0 ? zoom : 1.0;
  centreX_ = centreY_ = 0;
  if (ValidSelection()) {
    const TConnector& k = *part_->connectors[selection_];
    // The centre is in preview pixels. At zoom 2 a connector at localX 100 gives 50, the shift
    // becomes 200 - 50 = 150, and the connector lands on 100 * 0.5 + 150 = 200, under the cross.
    centreX_ = ConnSaturated(std::clamp(k.localX / zoom_, -kConnDrawLimit, kConnDrawLimit));
    centreY_ = ConnSaturated(std::clamp(k.localY / zoom_, -kConnDrawLimit, kConnDrawLimit));
  }
  image.Fill(0xFFFFFFFF);
  const int32_t shiftX = image.width() / 2 - centreX_, shiftY = image.height() / 2 - centreY_;
  const double scale = 1 / zoom_;
  const double matrix[6] = {scale, 0, static_cast<double>(shiftX), 0, scale, static_cast<double>(shiftY)};
  DrawTreeWithMatrix(*part_, part_, image, matrix, -1);
  DrawTransform t;
  part_->GetBoundsRectUniform(part_, scale, &t);
  const TRect place = image.placeRect();
  // The marks take their transform from `t`, which lacks the shift, so the image's place is moved
  // the opposite way instead. With the place at -150, a mark at 50 falls on pixel 200.
  image.MovePlaceRect(place.left - shiftX, place.top - shiftY);
  for (size_t i = 0; i < part_->connectors.size(); ++i) {
    const TConnector& k = *part_->connectors[i];
    // Marks too large or too far out are skipped before their coordinates reach integer
    // arithmetic.
    const bool inRange = std::fabs(k.radius * scale) < kConnDrawLimit &&
                         std::fabs(t.toTarget.X(k.localX, k.localY)) < kConnDrawLimit &&
                         std::fabs(t.toTarget.Y(k.localX, k.localY)) < kConnDrawLimit;
    if (inRange) part_->DrawConnectorMark(&image, static_cast<int32_t>(i), t, scale);
  }
  // The place must return to its former origin, because painting and the next redraw start from
  // it.
  image.MovePlaceRect(place.left, place.top);
  // Drawn last so that parts and marks cannot cover it.
  DrawConnCross(image);
  PaintBox->update();
}

// --- Mouse in the preview ---

void TConnectorEditF::PaintBoxMouseDown(int32_t x, int32_t y) {
  if (!preview_ || part_ == nullptr) return;
  // With a selection a press starts a drag wherever it lands; without one it picks a connector.
  if (ValidSelection()) {
    const TConnector& k = *part_->connectors[selection_];
    dragging_ = true;
    pressX_ = x;
    pressY_ = y;
    // The start is rounded to the nearest half unit: 12.3 gives floor(25.1) / 2 = 12.5. The
    // connector itself changes only once the mouse moves.
    pressConnX_ = std::floor(k.localX * 2 + 0.5) / 2;
    pressConnY_ = std::floor(k.localY * 2 + 0.5) / 2;
    return;
  }
  if (part_->connectors.empty()) return;
  // Without a selection the part's origin lies at the middle of the image, so pixel 250 at zoom 2
  // is (250 - 200) * 2 = 100 in part units.
  const double px = (x - preview_->width() / 2) * zoom_;
  const double py = (y - preview_->height() / 2) * zoom_;
  int32_t nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < part_->connectors.size(); ++i) {
    const TConnector& k = *part_->connectors[i];
    const double d = (k.localX - px) * (k.localX - px) + (k.localY - py) * (k.localY - py);
    // Squared distances are enough for comparing. The strict comparison lets the lowest index win
    // a tie, and there is no distance limit, so any click selects something.
    if (d < best) {
      best = d;
      nearest = static_cast<int32_t>(i);
    }
  }
  {
    const QSignalBlocker quiet(ConnectorListBox);
    ConnectorListBox->setCurrentRow(nearest);
  }
  ConnectorListBoxClick(false);
}

// The picture follows the mouse under the fixed cross, so the connector moves the other way on the part.
void TConnectorEditF::PaintBoxMouseMove(int32_t x, int32_t y) {
  if (!dragging_ || !ValidSelection()) return;
  TConnector& k = *part_->connectors[selection_];
  // Measured from the press, not from the previous move, so rounding does not add up. From 12.5 at
  // zoom 2, ten pixels to the right give 12.5 - 20 = -7.5.
  k.localX = pressConnX_ - (x - pressX_) * zoom_;
  k.localY = pressConnY_ - (y - pressY_) * zoom_;
  DrawPreview();
  FillLists(selection_);
}

void TConnectorEditF::PaintBoxMouseUp() { dragging_ = false; }

// --- Keys and menus of the boxes and the list ---

bool TConnectorEditF::ComboBoxKeyDown(QComboBox& box, int key, Qt::KeyboardModifiers modifiers) {
  uint16_t vk = platform::VirtualKeyOf(key, modifiers);
  if (vk != 0) {
    // The key is handed over by reference; a handler that sets it to 0 has used it up, and the box
    // must not see it.
    ShellService().ForwardKeyDown(vk, platform::ShiftStateOf(modifiers));
    if (vk == 0) return true;
  }
  const bool typed = &box == PosComboBox || &box == SizeComboBox;
  if (typed && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    ApplyEdits();
    return true;
  }
  // These keys open the list instead of stepping through the values, so the connector changes only
  // when an item is chosen.
  if (key == Qt::Key_Down || key == Qt::Key_Up || key == Qt::Key_PageDown || key == Qt::Key_PageUp) {
    box.showPopup();
    return true;
  }
  return false;
}

bool TConnectorEditF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ConnectorListBox->viewport()) {
    // A press on the row already selected deselects it.
    if (event->type() != QEvent::MouseButtonPress) return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() != Qt::LeftButton || selection_ < 0) return false;
    // A press on another row goes on to the list, whose row change then selects it.
    if (ConnectorListBox->indexAt(press->pos()).row() != selection_) return false;
    ConnectorListBoxClick(true);
    // Swallowed, because the list would otherwise select the row again straight after it was
    // deselected.
    return true;
  }
  QComboBox* box = nullptr;
  for (QComboBox* each : {PosComboBox, SizeComboBox, ConnectorTypeCBox, ValComboBox})
    if (watched == each) box = each;
  if (box == nullptr) return false;
  // An editable box's line edit hands the focus to the box, and the box passes its keys and focus changes
  // straight on to the line edit, past any filter: the box is where the user's typing can be seen.
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (ComboBoxKeyDown(*box, key->key(), key->modifiers())) return true;
      if (box->lineEdit() == nullptr) return false;
      // Characters come after the key-down step and only for editable boxes. Each is offered to
      // the shell first, and one set to 0 does not reach the line edit.
      for (char16_t c : platform::CharactersOf(key->key(), key->modifiers(), key->text())) {
        uint16_t ch = c;
        ShellService().ForwardKeyPress(ch);
        if (ch == 0) return true;
      }
      return false;
    }
    case QEvent::ContextMenu:
      box->showPopup();
      return true;
    case QEvent::FocusIn:
      // Typing then replaces the old value as a whole.
      if (box->lineEdit()) box->lineEdit()->selectAll();
      return false;
    case QEvent::FocusOut:
      // Opening the box's own list also takes the focus away. That is not leaving the box, so the
      // unfinished text is not applied yet.
      if (box->lineEdit() && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) ApplyEdits();
      return false;
    default:
      return false;
  }
}

}  // namespace quillory
