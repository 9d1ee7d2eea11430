// The print dialog's form: Qt widgets named as the dialog's controls over the model `TPrinterF`. Every
// handler copies the controls into the model, runs the model and shows its state again; changes rebuild
// the preview after 250 ms of quiet.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>

#include "board/Obj.h"
#include "core/Msgbox.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Printboard.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// The position in this list is the value itself: the combo index goes unchanged into
// `settings.type`, so reordering the texts changes what a stored type means.
const char* const kPrintTypes[kPrintTypeCount] = {
    "１ﾍﾟｰｼﾞを１枚に印刷", "２ﾍﾟｰｼﾞを１枚に印刷", "４ﾍﾟｰｼﾞを１枚に印刷",   "６ﾍﾟｰｼﾞを１枚に印刷",
    "８ﾍﾟｰｼﾞを１枚に印刷", "９ﾍﾟｰｼﾞを１枚に印刷", "１２ﾍﾟｰｼﾞを１枚に印刷", "１６ﾍﾟｰｼﾞを１枚に印刷",
    "ﾍﾟｰｼﾞ一覧を印刷",     "部品一覧を印刷"};
// As with the types, the index is the setting, with 0 for no page number. The constructor passes
// the length as a literal 7, which has to follow any change here.
const char* const kPageNumberPositions[] = {"なし", "下", "右下", "左下", "上", "右上", "左上"};

// QSpinBox clamps whatever it is given, so a model value outside the range is shown as the nearest
// limit, and the next `Push` writes that limit back.
QSpinBox* MakeUpDown(const char* name, int low, int high) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  box->setRange(low, high);
  return box;
}

// `Pull` and `Push` are the two directions between model and controls, and `pulling_` keeps the
// signals of the first from triggering the second. `SheetEvent` answers a changed setting at once
// but leaves the costly preview to `UpDateTimer_`, whose tick ends in another `Pull`. The order of
// use is construct, `Activate`, then show.
class PrinterDialog : public QDialog {
 public:
  explicit PrinterDialog(TPrinterF& model) : model_(model) {
    setObjectName("TPrinterF");
    setWindowTitle(Q(model.caption));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    PrintTypeComboBox_ = Combo("PrintTypeComboBox", kPrintTypes, kPrintTypeCount);
    PrintPageNoComboBox_ = Combo("PrintPageNoComboBox", kPageNumberPositions, 7);
    OutPutNumUpDown_ = MakeUpDown("OutPutNumUpDown", 1, 999);
    TextSizeUpDown_ = MakeUpDown("TextSizeUpDown", 1, 50);
    const char* marginNames[4] = {"LeftSpaceEdit", "RightSpaceEdit", "TopSpaceEdit", "BottomSpaceEdit"};
    // The order left, right, top, bottom is relied on by index in both `Pull` and `Push`.
    for (int i = 0; i < 4; ++i) margins_[i] = MakeUpDown(marginNames[i], -500, 500);
    const char* fitNames[4] = {"FitSizeRBtn", "FitSize2RBtn", "NoZoomCenterRBtn", "NoZoomTopRBtn"};
    const char* fitTexts[4] = {"用紙に収まるｻｲｽﾞに調整して印刷", "用紙に合わせて縦横を変形して印刷",
                               "画面と同じｻｲｽﾞで中央に印刷 (96dpi)", "画面と同じｻｲｽﾞで左上に印刷 (96dpi)"};
    // The button id given here is the `fitMode` value, which `Push` reads back with `checkedId`.
    for (int i = 0; i < 4; ++i) {
      fit_[i] = Make<QRadioButton>(fitNames[i], fitTexts[i]);
      fitGroup_.addButton(fit_[i], i);
    }
    PrintAllPageRBtn_ = Make<QRadioButton>("PrintAllPageRBtn", "全てのページを印刷");
    Print1PageRBtn_ = Make<QRadioButton>("Print1PageRBtn", "現在、表示中の１ページを印刷");
    PrintSelectPageRBtn_ = Make<QRadioButton>("PrintSelectPageRBtn", "指定範囲のページを印刷");
    // Fit and range buttons share one parent, so they need separate groups; otherwise choosing a
    // range would clear the fit choice.
    for (auto* b : {PrintAllPageRBtn_, Print1PageRBtn_, PrintSelectPageRBtn_}) rangeGroup_.addButton(b);
    StartPageComboBox_ = new QComboBox;
    StartPageComboBox_->setObjectName("StartPageComboBox");
    EndPageComboBox_ = new QComboBox;
    EndPageComboBox_->setObjectName("EndPageComboBox");
    LastPageTo1stPagePrintCBox_ = Make<QCheckBox>("LastPageTo1stPagePrintCBox", "後ろのページから先に印刷");
    PrinterNameEdit_ = MakeEdit("PrinterNameEdit");
    PrinterNameEdit_->setReadOnly(true);
    PrinterSetupBtn_ = Make<QPushButton>("PrinterSetupBtn", "プリンタ設定");
    PrintBtn_ = Make<QPushButton>("PrintBtn", "印刷");
    CancelBtn_ = Make<QPushButton>("CancelBtn", "閉じる");
    SetDefaultButton_ = Make<QPushButton>("SetDefaultButton", "標準に戻す");
    PageScrollBar_ = new QScrollBar(Qt::Horizontal);
    PageScrollBar_->setObjectName("PageScrollBar");
    PageLabel_ = Make<QLabel>("PageLabel");
    ZoomScrollBar_ = new QScrollBar(Qt::Horizontal);
    ZoomScrollBar_->setObjectName("ZoomScrollBar");
    ZoomScrollBar_->setRange(5, 200);
    ZoomScrollBar_->setPageStep(10);
    ZoomLabel_ = Make<QLabel>("ZoomLabel");
    Image_ = Make<QLabel>("Image");
    // The pixmap is stretched to the label's size, so zooming only has to resize the label and
    // needs no new preview.
    Image_->setScaledContents(true);
    ScrollBox_ = new QScrollArea;
    ScrollBox_->setObjectName("ScrollBox");
    ScrollBox_->setWidget(Image_);
    ScrollBox_->setMinimumSize(400, 400);

    int row = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{PrintTypeComboBox_,
                                                      PrintPageNoComboBox_,
                                                      TextSizeUpDown_,
                                                      OutPutNumUpDown_,
                                                      margins_[0],
                                                      margins_[1],
                                                      margins_[2],
                                                      margins_[3],
                                                      fit_[0],
                                                      fit_[1],
                                                      fit_[2],
                                                      fit_[3],
                                                      PrintAllPageRBtn_,
                                                      Print1PageRBtn_,
                                                      PrintSelectPageRBtn_,
                                                      StartPageComboBox_,
                                                      EndPageComboBox_,
                                                      LastPageTo1stPagePrintCBox_,
                                                      PrinterNameEdit_,
                                                      PrinterSetupBtn_,
                                                      SetDefaultButton_,
                                                      PrintBtn_,
                                                      CancelBtn_})
      grid->addWidget(w, row++, 0);
    // The left column has filled 23 rows by now, so the preview spans rows 0 to 18 and the zoom
    // and page controls take rows 19 to 22, level with the last four widgets on the left.
    grid->addWidget(ScrollBox_, 0, 1, row - 4, 1);
    grid->addWidget(ZoomLabel_, row - 4, 1);
    grid->addWidget(ZoomScrollBar_, row - 3, 1);
    grid->addWidget(PageLabel_, row - 2, 1);
    grid->addWidget(PageScrollBar_, row - 1, 1);

    // The timer repeats, and each `start` begins the interval anew. A burst of changes therefore
    // gives one tick, 250 ms after the last of them.
    UpDateTimer_.setInterval(250);
    connect(&UpDateTimer_, &QTimer::timeout, this, [this] { UpDateTimerTimer(); });
    // `activated` comes only from the user's choice, not from `setCurrentIndex`, so `Pull` does
    // not set these off.
    for (QComboBox* c : {PrintTypeComboBox_, PrintPageNoComboBox_})
      connect(c, &QComboBox::activated, this, [this] { SheetEvent(); });
    for (QComboBox* c : {StartPageComboBox_, EndPageComboBox_})
      connect(c, &QComboBox::activated, this, [this] {
        // Picking a page implies the page range. Checking the button in code emits no
        // `buttonClicked`, hence the explicit `SheetEvent`.
        PrintSelectPageRBtn_->setChecked(true);
        SheetEvent();
      });
    connect(TextSizeUpDown_, &QSpinBox::valueChanged, this, [this] { SheetEvent(); });
    for (QSpinBox* m : margins_) connect(m, &QSpinBox::valueChanged, this, [this] { SheetEvent(); });
    // The copy count goes straight into the model and starts no preview. This also runs during
    // `Pull`: a stored 1500 is clamped to 999 and comes back into the model as 999.
    connect(OutPutNumUpDown_, &QSpinBox::valueChanged, this, [this](int v) { model_.settings.copies = v; });
    connect(&fitGroup_, &QButtonGroup::idClicked, this, [this] { SheetEvent(); });
    connect(&rangeGroup_, &QButtonGroup::buttonClicked, this, [this] { SheetEvent(); });
    connect(LastPageTo1stPagePrintCBox_, &QCheckBox::toggled, this,
            [this](bool on) { model_.settings.reverse = on; });
    // The guard protects `currentSheet` while `Pull` sets the range. With the bar at 7 and a new
    // count of 3, `setRange` moves it to 2 and emits that, which would overwrite the model's sheet
    // before `Pull` has read it.
    connect(PageScrollBar_, &QScrollBar::valueChanged, this, [this](int v) {
      if (model_.updating || pulling_) return;
      model_.currentSheet = v;
      UpDateTimer_.start();
    });
    // Not guarded by `pulling_`: when `Pull` moves the bar, the model's zoom is rounded to whole
    // percents and held within 5 to 200. A zoom of 2.5, for instance, comes back as 2.0.
    connect(ZoomScrollBar_, &QScrollBar::valueChanged, this, [this](int v) {
      model_.zoom = v / 100.0;
      ShowZoom();
    });
    // No `Push` here, since it would put the old control values over the defaults just set.
    connect(SetDefaultButton_, &QPushButton::clicked, this, [this] {
      model_.SetDefaultButtonClick();
      Pull();
      UpDateTimer_.start();
    });
    connect(PrinterSetupBtn_, &QPushButton::clicked, this, [this] {
      // `Pull` below overwrites the controls, so their current values must be in the model first.
      Push();
      setWindowFlag(Qt::WindowStaysOnTopHint, false);
      model_.PrinterSetupBtnClick(this);
      setWindowFlag(Qt::WindowStaysOnTopHint, true);
      Pull();
    });
    connect(PrintBtn_, &QPushButton::clicked, this, [this] {
      Push();
      // A pending preview is dropped, and the sheets are laid out through the model directly,
      // because the dialog's own `SheetEvent` would start the timer again.
      UpDateTimer_.stop();
      model_.SheetEvent();
      // On false the dialog stays open, and `Pull` shows the state the model was left in.
      if (model_.PrintBtnClick()) accept();
      Pull();
    });
    connect(CancelBtn_, &QPushButton::clicked, this, [this] {
      // `reject` still passes through `done`, so the settings are copied into the model on cancel
      // too.
      model_.cancel = true;
      reject();
    });
  }

  // Meant to run once, before the dialog is shown: the page lists are appended to, so a second
  // call would double them. `model_.target` must be set, as it is dereferenced unchecked.
  void Activate() {
    // Pages are labelled from 0, so a list index is the page number without any offset.
    for (int32_t i = 0; i < model_.target->PageCount(); ++i)
      for (QComboBox* c : {StartPageComboBox_, EndPageComboBox_}) c->addItem(Q(std::to_string(i) + "ﾍﾟｰｼﾞ"));
    const QSize box = ScrollBox_->viewport()->size();
    // 3780 pixels per metre is 96 dpi; a viewport 400 pixels wide gives 400 * 1000 / 3780 = 105
    // mm, rounded down.
    model_.boxWidthMm = box.width() * 1000 / 3780;
    model_.boxHeightMm = box.height() * 1000 / 3780;
    model_.FormActivate(*model_.target);
    Pull();
    PrintBtn_->setFocus();
  }

  // The model's state into the controls.
  void Pull() {
    // Setting spin boxes and scroll bars emits their change signals. Without this flag the first
    // changed box would run `Push` and overwrite model fields not yet shown with stale control
    // values.
    pulling_ = true;
    const PrintSettings& s = model_.settings;
    setWindowTitle(Q(model_.caption));
    PrinterNameEdit_->setText(Q(model_.printerName));
    PrintTypeComboBox_->setCurrentIndex(s.type);
    PrintPageNoComboBox_->setCurrentIndex(s.pageNumberPosition);
    TextSizeUpDown_->setValue(s.textSize);
    OutPutNumUpDown_->setValue(s.copies);
    const int32_t values[4] = {s.left, s.right, s.top, s.bottom};
    for (int i = 0; i < 4; ++i) margins_[i]->setValue(values[i]);
    // A mode outside the four buttons is brought to the nearest one, so 7 checks the last.
    fit_[std::clamp(s.fitMode, 0, 3)]->setChecked(true);
    (s.rangeStart == -1   ? PrintAllPageRBtn_
     : s.rangeStart == -2 ? Print1PageRBtn_
                          : PrintSelectPageRBtn_)
        ->setChecked(true);
    // A `rangeStart` of -1 means all pages and -2 the current one; in both cases the lists show
    // the whole document, first page to last.
    StartPageComboBox_->setCurrentIndex(s.rangeStart >= 0 ? model_.firstPage : 0);
    EndPageComboBox_->setCurrentIndex(s.rangeStart >= 0 ? model_.lastPage : EndPageComboBox_->count() - 1);
    LastPageTo1stPagePrintCBox_->setChecked(s.reverse);
    // The range goes before the value, or a sheet beyond the old maximum would be cut down to it.
    // With no sheets the maximum of -1 is raised by Qt to 0.
    PageScrollBar_->setRange(0, model_.sheetCount - 1);
    PageScrollBar_->setValue(model_.currentSheet);
    PageLabel_->setText(Q(model_.pageLabel));
    // Adding 0.5 rounds to nearest: 0.29 * 100 falls just below 29 in floating point and would
    // otherwise be cut to 28.
    ZoomScrollBar_->setValue(static_cast<int>(model_.zoom * 100 + 0.5));
    Image_->setPixmap(QPixmap::fromImage(model_.preview));
    ShowZoom();
    pulling_ = false;
  }

  // The controls into the model.
  void Push() {
    PrintSettings& s = model_.settings;
    s.type = PrintTypeComboBox_->currentIndex();
    s.pageNumberPosition = PrintPageNoComboBox_->currentIndex();
    s.textSize = TextSizeUpDown_->value();
    s.copies = OutPutNumUpDown_->value();
    s.left = margins_[0]->value();
    s.right = margins_[1]->value();
    s.top = margins_[2]->value();
    s.bottom = margins_[3]->value();
    // `checkedId` is -1 when no button is checked; that counts as mode 0.
    s.fitMode = std::max(fitGroup_.checkedId(), 0);
    if (PrintAllPageRBtn_->isChecked()) {
      s.rangeStart = -1;
    } else if (Print1PageRBtn_->isChecked()) {
      s.rangeStart = -2;
    } else {
      // An empty list has index -1, which must not get into `rangeStart`, where it would mean all
      // pages.
      s.rangeStart = std::max(StartPageComboBox_->currentIndex(), 0);
      s.rangeEnd = std::max(EndPageComboBox_->currentIndex(), 0);
    }
    // Clears the end left over from an earlier page range.
    if (s.rangeStart < 0) s.rangeEnd = 0;
    s.reverse = LastPageTo1stPagePrintCBox_->isChecked();
  }

  void SheetEvent() {
    // Drops signals caused by `Pull` or arriving while the model is at work, and does nothing
    // without a document.
    if (pulling_ || model_.updating || !model_.target) return;
    Push();
    model_.SheetEvent();
    // Shows the last page the model settled on. Only this control is refreshed now; the others
    // wait for the tick's `Pull`.
    if (model_.settings.rangeStart >= 0) EndPageComboBox_->setCurrentIndex(model_.lastPage);
    UpDateTimer_.start();
  }

  void UpDateTimerTimer() {
    // Returning without stopping the timer means another try 250 ms later, so the preview waits
    // until a dragged scroll bar is released.
    if (model_.updating || (QGuiApplication::mouseButtons() & Qt::LeftButton)) return;
    UpDateTimer_.stop();
    model_.UpdatePreview();
    Pull();
  }

  // Sizes the label at 3.78 pixels per millimetre, which is 96 dpi: a paper width of 210 at zoom
  // 0.5 gives 396 pixels.
  void ShowZoom() {
    const int n = static_cast<int>(model_.zoom * 100 + 0.5);
    ZoomLabel_->setText(Q("表示倍率 (" + std::to_string(n) + "%)"));
    Image_->resize(static_cast<int>(model_.paperWidth * model_.zoom * 3.78),
                   static_cast<int>(model_.paperHeight * model_.zoom * 3.78));
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    uint16_t key = platform::VirtualKeyOf(event->key(), event->modifiers());
    // Remembered before the call, because afterwards a zero `key` could mean either a key without
    // a mapping or one that was taken.
    const bool known = key != 0;
    if (known)
      ShellService().ForwardKeyDown(
          key, platform::ShiftStateOf(event->modifiers(), QGuiApplication::mouseButtons()));
    // A key the board window took is done with.
    if (!known || key != 0) QDialog::keyPressEvent(event);
  }
  // `accept` and `reject` both end here, which makes it the one place for the last copy of the
  // controls. `Push` comes before `FormDeactivate` so that the model closes with the final
  // settings.
  void done(int result) override {
    Push();
    model_.FormDeactivate();
    QDialog::done(result);
  }

 private:
  QComboBox* Combo(const char* name, const char* const* items, int count) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    for (int i = 0; i < count; ++i) box->addItem(Q(items[i]));
    return box;
  }

  // Not owned; the caller's model has to outlive the dialog, and holds the chosen settings after
  // it closes.
  TPrinterF& model_;
  bool pulling_ = false;
  QTimer UpDateTimer_;
  QButtonGroup fitGroup_, rangeGroup_;
  // The control pointers here and below do not own: the layout and the scroll area give the
  // widgets their parents, and Qt deletes them with the dialog.
  QComboBox *PrintTypeComboBox_ = nullptr, *PrintPageNoComboBox_ = nullptr;
  QComboBox *StartPageComboBox_ = nullptr, *EndPageComboBox_ = nullptr;
  QSpinBox *OutPutNumUpDown_ = nullptr, *TextSizeUpDown_ = nullptr;
  QSpinBox* margins_[4] = {};
  QRadioButton* fit_[4] = {};
  QRadioButton *PrintAllPageRBtn_ = nullptr, *Print1PageRBtn_ = nullptr, *PrintSelectPageRBtn_ = nullptr;
  QCheckBox* LastPageTo1stPagePrintCBox_ = nullptr;
  QLineEdit* PrinterNameEdit_ = nullptr;
  QPushButton *PrinterSetupBtn_ = nullptr, *PrintBtn_ = nullptr, *CancelBtn_ = nullptr,
              *SetDefaultButton_ = nullptr;
  QScrollBar *PageScrollBar_ = nullptr, *ZoomScrollBar_ = nullptr;
  QLabel *PageLabel_ = nullptr, *ZoomLabel_ = nullptr, *Image_ = nullptr;
  QScrollArea* ScrollBox_ = nullptr;
};

}  // namespace

// The dialog lives on this stack frame, so the modal call must return before it is destroyed; its
// result is passed on to the caller.
int ShowPrinterForm(TPrinterF& model) {
  PrinterDialog dialog(model);
  dialog.Activate();
  const platform::WindowId id = platform::IdOf(&dialog);
  platform::Ui().SetStayOnTop(id, true);
  return ShowModalTracked(id);
}

}  // namespace quillory
