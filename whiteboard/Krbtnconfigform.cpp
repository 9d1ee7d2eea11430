// The configuration form's widgets over `TKRBtnConfigF`, and the drag of controls that stand for
// tool-bar buttons onto the board.
#include "whiteboard/Krbtnconfigform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDrag>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <array>
#include <string_view>

#include "core/Img.h"
#include "core/Msgbox.h"
#include "platform/Uihost.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"
#include "whiteboard/Krbtnconfig.h"

namespace quillory {

// Shows the tool-bar button configuration as a Qt dialog and turns drags of dialog controls into
// board buttons. The model holds the dialog's state: a list or edit click hands its input to a
// model handler, and `Refresh` then writes the result back to the widgets. A drag takes another
// path: `StartButtonDrag` looks the control up in a table, carries its button id as decimal text
// under this MIME type, and leaves a drop that no target accepted to `BtnEndDrag`, which maps the
// screen point onto the board.
const char* const kButtonIdMimeType = "application/x-quillory-button-id";

namespace {

constexpr int kItemHeight = 27;
constexpr int kListTop = 8;
constexpr int kListWidth = 244;
// The item role that carries the button id. The row cannot stand in for it, since the rows of the
// slot list follow the bar's order and not the ids.
constexpr int kObjectRole = Qt::UserRole + 1;

// The list items show the button's thumbnail and caption, bold while selected.
class ButtonItemDelegate final : public QStyledItemDelegate {
 public:
  explicit ButtonItemDelegate(const TKRBtnConfigF& model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // Paints the whole row without the base class, so the style draws no selection highlight and
  // bold text alone marks the selected row.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, Qt::white);
    if (const TImg* thumbnail = model_.Thumbnail(index.data(kObjectRole).toInt());
        thumbnail != nullptr && thumbnail->HasPixels()) {
      // The image wraps the thumbnail's pixels without copying them, so it may live no longer than
      // the thumbnail. A row is width * 4 bytes, 100 for a 25-pixel thumbnail, whose height leaves
      // one pixel free above and below in the 27-pixel item.
      const QImage image(reinterpret_cast<const uchar*>(thumbnail->pixels()), thumbnail->width(),
                         thumbnail->height(), thumbnail->width() * 4, QImage::Format_ARGB32);
      painter->drawImage(r.left() + 2, r.top() + 1, image);
    }
    QFont font = option.font;
    font.setBold((option.state & QStyle::State_Selected) != 0);
    painter->setFont(font);
    painter->setPen(Qt::black);
    const QRect text(r.left() + 32, r.top() + 7, r.width() - 32, r.height() - 7);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignTop, index.data(Qt::DisplayRole).toString());
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), kItemHeight};
  }

 private:
  const TKRBtnConfigF& model_;
};

QString FormText(std::string_view text) {
  // The length is passed on because a `string_view` need not end in a zero byte.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class TKRBtnConfigForm final : public QDialog {
 public:
  // Builds the widgets only; `Begin` loads the state and starts the timer. The form keeps a
  // reference to the model, which must therefore outlive it.
  explicit TKRBtnConfigForm(TKRBtnConfigF& model) : model_(model) {
    setObjectName("KRBtnConfigF");
    setWindowTitle(FormText("ﾎﾞﾀﾝ配置設定 (ダイレクトアクセス)"));
    setFixedSize(600, 457);
    DispBtnListBox = MakeList("DispBtnListBox", 8);
    BtnListBox = MakeList("BtnListBox", 343);
    AddBtn =
        MakeButton("AddBtn", "<< 追加", {262, 120, 73, 25}, [this] { Run(&TKRBtnConfigF::AddBtnClick); });
    DelBtn =
        MakeButton("DelBtn", "削除 >>", {262, 160, 73, 25}, [this] { Run(&TKRBtnConfigF::DelBtnClick); });
    MoveUpBtn =
        MakeButton("MoveUpBtn", "△上へ", {8, 422, 75, 25}, [this] { Run(&TKRBtnConfigF::MoveUpBtnClick); });
    MoveDownBtn = MakeButton("MoveDownBtn", "▽下へ", {88, 422, 75, 25},
                             [this] { Run(&TKRBtnConfigF::MoveDownBtnClick); });
    Button1 = MakeButton("Button1", "標準に戻す", {176, 422, 90, 25},
                         [this] { Run(&TKRBtnConfigF::Button1Click); });
    OKBtn = MakeButton("OKBtn", "OK", {432, 422, 75, 25}, [this] { OKBtnClick(); });
    OKBtn->setToolTip(
        FormText("ＯＫ\nＯＫボタン。このﾀﾞｲｱﾛｸﾞを閉じて設定を適用します。設定に変更があった場合には、保存のダ"
                 "イアログが表示されます。"));
    // Goes through `reject`, which Qt also calls for the Escape key and for closing the window, so
    // all three ways out tell the model.
    CancelBtn = MakeButton("CancelBtn", "ｷｬﾝｾﾙ", {512, 422, 75, 25}, [this] { reject(); });
    CancelBtn->setToolTip(FormText("キャンセル\nこのﾀﾞｲｱﾛｸﾞを閉じて、戻ります。"));
    KeyStrCBox = new QCheckBox(
        FormText("キー文字列を選択中ボタンに割り当てる（14文字まで比較、通常キー入力はなくなります）"), this);
    KeyStrCBox->setObjectName("KeyStrCBox");
    KeyStrCBox->setGeometry(8, 340, 580, 20);
    // `clicked` comes from the user's action and not from `setChecked`, so `Refresh` can set the
    // box without running the handler again.
    connect(KeyStrCBox, &QCheckBox::clicked, this, [this](bool checked) {
      model_.KeyStrCBoxChecked = checked;
      Run(&TKRBtnConfigF::KeyStrCBoxClick);
    });
    KeyStrLabel = new QLabel(FormText(model_.KeyStrLabelCaption), this);
    KeyStrLabel->setObjectName("KeyStrLabel");
    KeyStrLabel->setGeometry(8, 362, 580, 16);
    KeyStrMemo = new QPlainTextEdit(this);
    KeyStrMemo->setObjectName("KeyStrMemo");
    KeyStrMemo->setGeometry(8, 380, 580, 36);
    // The key strings have no use yet: their controls stay hidden and the lists reach down to the
    // bottom row, as far above it as they start below the top.
    for (QWidget* control : std::array<QWidget*, 3>{KeyStrCBox, KeyStrLabel, KeyStrMemo})
      control->setVisible(false);
    // The height is 422 - 2 * 8 = 406, so the lists run from 8 to 414 and end 8 pixels above the
    // button row.
    for (QListWidget* list : {DispBtnListBox, BtnListBox})
      list->setGeometry(list->x(), kListTop, kListWidth, MoveUpBtn->y() - 2 * kListTop);
    StartTimer = new QTimer(this);
    StartTimer->setObjectName("StartTimer");
    StartTimer->setInterval(10);
    connect(StartTimer, &QTimer::timeout, this, [this] { StartTimerTimer(); });
  }

  // Must run before each showing, because the same form can be shown again and `FormShow` starts a
  // new copy of the bar. The widgets are refreshed before the first tick, so they don't show what
  // the last showing left behind.
  void Begin(bool atCursor) {
    model_.FormShow();
    const platform::WindowId id = platform::IdOf(this);
    platform::Ui().SetStayOnTop(id, true);
    if (atCursor) PlaceFormAtCursor(id);
    Refresh();
    StartTimer->start();
  }

  TKRBtnConfigF& Model() { return model_; }

  // Stops the timer as well, so a form cancelled while it still waits for the tool icons does not
  // go on polling.
  void reject() override {
    model_.CancelBtnClick();
    StartTimer->stop();
    QDialog::reject();
  }

 private:
  QListWidget* MakeList(const char* name, int left) {
    auto* list = new QListWidget(this);
    list->setObjectName(name);
    list->setGeometry(left, kListTop, kListWidth, 400);
    list->setUniformItemSizes(true);
    // `setItemDelegate` does not take ownership; the list is given as parent so that the delegate
    // is freed with it.
    list->setItemDelegate(new ButtonItemDelegate(model_, list));
    // The signal also comes when code changes the row. While `Refresh` fills the lists it must be
    // ignored, or a half-filled list would write its row into the model and run a handler inside
    // the refresh.
    connect(list, &QListWidget::currentRowChanged, this, [this, list](int row) {
      if (refreshing_) return;
      // `BtnListBox` is read when the signal arrives, by which time the constructor has stored the
      // pointer this function returns.
      TKRBtnConfigF::ListBoxState& state = list == BtnListBox ? model_.BtnListBox : model_.DispBtnListBox;
      state.itemIndex = row;
      Run(list == BtnListBox ? &TKRBtnConfigF::BtnListBoxClick : &TKRBtnConfigF::DispBtnListBoxClick);
    });
    return list;
  }

  template <class Click>
  QPushButton* MakeButton(const char* name, const char* caption, QRect place, Click click) {
    auto* button = new QPushButton(FormText(caption), this);
    button->setObjectName(name);
    button->setGeometry(place);
    // Push buttons in a dialog are auto-default otherwise, and Enter would then press one of them.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, click);
    return button;
  }

  // The memo's text goes to the model before a handler and the model's state to the widgets after it.
  void Run(void (TKRBtnConfigF::*handler)()) {
    // Has to come before the handler: one that switches to another key-string button stores the
    // memo's text for the button it leaves.
    model_.KeyStrMemoText = KeyStrMemo->toPlainText().toStdString();
    (model_.*handler)();
    Refresh();
  }

  // Polls every 10 ms until the model clears `StartTimerEnabled`, which ends the wait for the
  // engine's icons. The refresh comes after the model's step, so the tick that fills the lists
  // also shows them.
  void StartTimerTimer() {
    model_.StartTimerTimer();
    if (!model_.StartTimerEnabled) StartTimer->stop();
    Refresh();
  }

  void OKBtnClick() {
    // The model writes the bar into the engine here, before `accept` ends the dialog.
    Run(&TKRBtnConfigF::OKBtnClick);
    StartTimer->stop();
    accept();
  }

  // Fits the row count to the model and reuses the rows there are: going from 14 slots to 13
  // deletes just the last row and rewrites the others. `takeItem` passes ownership to the caller,
  // hence the `delete`. `objects` must hold at least as many entries as `items`.
  static void Fill(QListWidget& list, const TKRBtnConfigF::ListBoxState& state) {
    while (list.count() > static_cast<int>(state.items.size())) delete list.takeItem(list.count() - 1);
    while (list.count() < static_cast<int>(state.items.size())) list.addItem(QString());
    for (int i = 0; i < list.count(); ++i) {
      QListWidgetItem* item = list.item(i);
      item->setText(FormText(state.items[static_cast<size_t>(i)]));
      item->setData(kObjectRole, state.objects[static_cast<size_t>(i)]);
      item->setSizeHint({kListWidth - 4, kItemHeight});
    }
    // An `itemIndex` of -1 leaves the list without a current row. This comes after the filling,
    // since adding and deleting rows can move the current row.
    list.setCurrentRow(state.itemIndex);
    // The thumbnails are read from the model during painting and are no item data, so a change in
    // them alone would not make the list repaint.
    list.viewport()->update();
  }

  void Refresh() {
    refreshing_ = true;
    Fill(*BtnListBox, model_.BtnListBox);
    Fill(*DispBtnListBox, model_.DispBtnListBox);
    AddBtn->setEnabled(model_.AddBtnEnabled);
    DelBtn->setEnabled(model_.DelBtnEnabled);
    MoveUpBtn->setEnabled(model_.MoveUpBtnEnabled);
    MoveDownBtn->setEnabled(model_.MoveDownBtnEnabled);
    KeyStrCBox->setChecked(model_.KeyStrCBoxChecked);
    KeyStrLabel->setText(FormText(model_.KeyStrLabelCaption));
    // Setting the text moves the cursor to the start and clears the undo history, so it is done
    // just when the text differs.
    if (KeyStrMemo->toPlainText().toStdString() != model_.KeyStrMemoText)
      KeyStrMemo->setPlainText(FormText(model_.KeyStrMemoText));
    refreshing_ = false;
  }

  TKRBtnConfigF& model_;
  // True while `Refresh` writes to the widgets; the lists' row signal is ignored meanwhile.
  bool refreshing_ = false;
  QListWidget* DispBtnListBox = nullptr;
  QListWidget* BtnListBox = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* DelBtn = nullptr;
  QPushButton* MoveUpBtn = nullptr;
  QPushButton* MoveDownBtn = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QCheckBox* KeyStrCBox = nullptr;
  QLabel* KeyStrLabel = nullptr;
  QPlainTextEdit* KeyStrMemo = nullptr;
  QTimer* StartTimer = nullptr;
};

// Holds the one form kept between showings, returned by reference so that the caller can replace
// it. The static flag registers the clean-up once, on the first call.
std::unique_ptr<QDialog>& ProgramForm() {
  static std::unique_ptr<QDialog> form;
  // Freed while the application can still free its window.
  static const bool freedWithTheApplication = (qAddPostRoutine([] { form.reset(); }), true);
  (void)freedWithTheApplication;
  return form;
}

// The forms whose controls stand for buttons, by the control's name; names are unique across them.
struct ControlButton {
  const char* form;
  const char* control;
  int32_t id;
};
// An id may stand here twice, as 34 does for `AddRecImgBtn` and `AddRecImgBtn2`, but a pair of
// form and control leads to one id.
constexpr ControlButton kControlButtons[] = {
    {"TKRExePanelF", "EraseAllBtn", 63},   {"TKRExePanelF", "EraseBKBtn", 64},
    {"TKRExePanelF", "SwapDrawBkBtn", 65}, {"TKRExePanelF", "DeleteObjBtn", 68},
    {"TKRNewF", "NewKRBitBtn", 31},        {"TKRNewF", "OpenKRBitBtn", 32},
    {"TKRNewF", "AddObjFromCBBtn", 33},    {"TKRNewF", "AddRecImgBtn", 34},
    {"TKRNewF", "AddTextBitBtn", 35},      {"TKRNewF", "AddSoundObjBtn", 36},
    {"TKRNewF", "AddQAPageBtn", 75},       {"TKRNewF", "AddRecObjBtn", 38},
    {"TKRNewF", "AddTableObjBtn", 37},     {"TKRExePanel2F", "AddRecImgBtn2", 34},
    {"TKRExePanel2F", "DrawToObjBtn", 40}, {"TKRExePanel2F", "BkToObjBtn", 41},
    {"TKRExePanel2F", "PageToObjBtn", 42}, {"TKRDialogF", "NewBtn", 14},
    {"TKRDialogF", "SaveBtn", 15},         {"TKRDialogF", "SaveAsBtn", 16},
    {"TKRDialogF", "ExitBtn", 17},         {"TKRDialogF", "OpenBtn", 18},
    {"TKRDialogF", "SendBtn", 19},         {"TKRDialogF", "PrintBtn", 20},
    {"TKRDialogF", "ConfigBtn", 21},
};

// A form is known by its class name or by its window's object name, with or without the leading "T".
bool IsForm(const QWidget& window, std::string_view form) {
  // For "TKRNewF" both "TKRNewF" and "KRNewF" match. The object name is needed too, because a
  // class without `Q_OBJECT` reports the class name of its base. `form` must not be empty, or
  // `substr(1)` throws.
  const auto same = [form](std::string_view name) { return name == form || name == form.substr(1); };
  return same(window.metaObject()->className()) || same(window.objectName().toStdString());
}

}  // namespace

std::unique_ptr<QDialog> MakeBtnConfigForm(TKRBtnConfigF& model) {
  return std::make_unique<TKRBtnConfigForm>(model);
}

void BeginBtnConfigForm(QDialog& form, bool atCursor) {
  // A dialog of another class is left alone. `dynamic_cast` is used because the form has no
  // `Q_OBJECT`, which `qobject_cast` needs.
  if (auto* config = dynamic_cast<TKRBtnConfigForm*>(&form)) config->Begin(atCursor);
}

// True means that the form was shown, not that OK was chosen. It is false without a model, as in
// the player, or when the application object is no `QApplication`, without which widgets cannot
// exist.
bool ShowBtnConfigForm(bool atCursor) {
  TKRBtnConfigF* model = BtnConfig();
  if (model == nullptr || qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return false;
  std::unique_ptr<QDialog>& form = ProgramForm();
  // The form is bound to its model by reference, so a different model needs a new form. The
  // `static_cast` holds because this line alone fills the holder, with what `MakeBtnConfigForm`
  // returns.
  if (!form || &static_cast<TKRBtnConfigForm&>(*form).Model() != model) form = MakeBtnConfigForm(*model);
  BeginBtnConfigForm(*form, atCursor);
  ShowModalTracked(platform::IdOf(form.get()));
  return true;
}

// Gives -1 for null, for an object that is no widget and for a top-level window, which is no
// control on a form. `SaveBtn` on a window named "KRDialogF" gives 15.
int32_t ButtonIdOfControl(const QObject* control) {
  const auto* widget = qobject_cast<const QWidget*>(control);
  // The player makes no board buttons.
  if (ModeFlags().player || widget == nullptr || widget->window() == widget) return -1;
  const std::string name = widget->objectName().toStdString();
  for (const ControlButton& entry : kControlButtons)
    if (name == entry.control && IsForm(*widget->window(), entry.form)) return entry.id;
  return -1;
}

bool IsButtonControl(const QObject* control) { return ButtonIdOfControl(control) != -1; }

void CreateBoardButtonForControl(const QObject* control, int32_t x, int32_t y) {
  const int32_t id = ButtonIdOfControl(control);
  // The id is tested before the cast, which would turn -1 into 255.
  if (TKRBtnConfigF* config = BtnConfig(); config != nullptr && id >= 0)
    config->CreateBoardButton(static_cast<uint8_t>(id), x, y, nullptr);
}

int32_t ButtonIdOfDrag(const QMimeData& data) {
  if (!data.hasFormat(kButtonIdMimeType)) return -1;
  // Text that is no number leaves `ok` false and gives -1, as does a number outside the range:
  // "75" is accepted, "76" is not.
  bool ok = false;
  const int id = data.data(kButtonIdMimeType).toInt(&ok);
  return ok && id >= 0 && id <= kLastButtonId ? id : -1;
}

// Blocks until the drag has ended and returns the cursor's screen position at that time. A control
// without an id can still be dragged, but its data is empty and no button is made for it here.
QPoint StartButtonDrag(QWidget* control) {
  const int32_t id = ButtonIdOfControl(control);
  auto* data = new QMimeData;
  if (id >= 0) data->setData(kButtonIdMimeType, QByteArray::number(id));
  // Qt frees the drag once it has ended.
  auto* drag = new QDrag(control);
  drag->setMimeData(data);
  // `IgnoreAction` means that no target accepted the drop; any other result makes `BtnEndDrag`
  // return at once, so an accepted drop creates nothing here.
  const Qt::DropAction result = drag->exec(Qt::CopyAction);
  const QPoint at = QCursor::pos();
  // A drag that ends on the control's own window (a click on a dialog lying over the board) is that
  // window's to act on: the board under it gets no button.
  const bool onOwnWindow = control->window()->frameGeometry().contains(at);
  if (id >= 0 && !onOwnWindow) BtnEndDrag(control, result != Qt::IgnoreAction, at.x(), at.y());
  return at;
}

void BtnEndDrag(const QObject* control, bool taken, int32_t screenX, int32_t screenY) {
  if (taken) return;
  ShellServices& shell = ShellService();
  if (!shell.IsBoardWindowShown()) return;
  // Turns the screen point into a client point. With the client area at (100, 50) and 800 wide, a
  // drop at screen x 899 gives 799 and counts as inside, while 900 gives 800 and is outside.
  const auto [left, top] = shell.ClientToScreen(0, 0);
  const auto [width, height] = shell.ClientSize();
  const int32_t x = screenX - left, y = screenY - top;
  if (x >= 0 && y >= 0 && x < width && y < height) CreateBoardButtonForControl(control, x, y);
}

}  // namespace quillory
