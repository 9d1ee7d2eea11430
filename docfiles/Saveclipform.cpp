// The recording clip dialog's form: Qt widgets named as the dialog's controls over the model
// `TSaveClipF`. The preview's mouse and the panel's size go to the model; every handler copies the
// controls in first and shows the model's state after.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Msgbox.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Saveclip.h"
#include "docfiles/Services.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

// The style sheet picks the frame by its object name, so the name has to be set and the border
// does not spread to other frames. MakeShape("Shape1", "red", 2, ...) gives "QFrame#Shape1 {
// border: 2px dotted red; ... }". The parent owns the frame.
QFrame* MakeShape(const char* name, const char* colour, int width, QWidget* parent) {
  auto* shape = new QFrame(parent);
  shape->setObjectName(name);
  shape->setStyleSheet(QString("QFrame#%1 { border: %2px dotted %3; background: transparent; }")
                           .arg(name)
                           .arg(width)
                           .arg(colour));
  // The frames lie over Image1. Without this attribute they would take the presses and drags meant
  // for the picture, and eventFilter would miss them.
  shape->setAttribute(Qt::WA_TransparentForMouseEvents);
  return shape;
}

// The constructor builds and connects the widgets but fills in nothing; Show has to run before the
// dialog is displayed. After that, Push and Pull carry state between widgets and model, and Run
// puts both around a handler.
class SaveClipDialog : public QDialog {
 public:
  explicit SaveClipDialog(TSaveClipF& model) : model_(model) {
    setObjectName("TSaveClipF");
    setWindowTitle(Q("対象と保存サイズ ドラッグで範囲指定、クリックで部品サイズの範囲に設定"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setMinimumSize(800, 600);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    AreaComboBox_ = new QComboBox;
    AreaComboBox_->setObjectName("AreaComboBox");
    for (const char* item : {"全体", "1/2", "指定ｻｲｽﾞ"}) AreaComboBox_->addItem(Q(item));
    top->addWidget(AreaComboBox_);
    const char* names[4] = {"LeftEdit", "TopEdit", "RightEdit", "BottomEdit"};
    for (int i = 0; i < 4; ++i) {
      edits_[i] = new QSpinBox;
      edits_[i]->setObjectName(names[i]);
      edits_[i]->setRange(0, 9999);
      // With keyboard tracking off, typing 120 reports one change on Enter or on leaving the
      // field, not one for 1, 12 and 120. Otherwise Pull would rewrite the field in the middle of
      // typing.
      edits_[i]->setKeyboardTracking(false);
      top->addWidget(edits_[i]);
    }
    TrGIFCBox_ = Make<QCheckBox>("TrGIFCBox", "透過GIFﾌｧｲﾙ");
    FPSUpDown_ = new QSpinBox;
    FPSUpDown_->setObjectName("FPSUpDown");
    FPSUpDown_->setRange(1, 255);
    FPSLabel2_ = Make<QLabel>("FPSLabel2", "ﾌﾚｰﾑ数/秒");
    LoopCountCBox_ = new QComboBox;
    LoopCountCBox_->setObjectName("LoopCountCBox");
    LoopCountCBox_->addItem(Q("0(連続)"));
    // Entry 0 is the continuous loop and entries 1 to 10 sit at their own index, so the index that
    // Push stores is itself the count shown.
    for (int i = 1; i <= 10; ++i) LoopCountCBox_->addItem(QString::number(i));
    LoopCountLabel_ = Make<QLabel>("LoopCountLabel", "回数");
    for (QWidget* w :
         std::initializer_list<QWidget*>{TrGIFCBox_, FPSUpDown_, FPSLabel2_, LoopCountCBox_, LoopCountLabel_})
      top->addWidget(w);
    layout->addLayout(top);
    Panel1_ = new QWidget;
    Panel1_->setObjectName("Panel1");
    Panel1_->installEventFilter(this);
    Image1_ = new QLabel(Panel1_);
    Image1_->setObjectName("Image1");
    // The pixmap stretches to the label's geometry, which Pull takes from the model, so a resize
    // needs no new pixmap.
    Image1_->setScaledContents(true);
    Image1_->installEventFilter(this);
    Shape2_ = MakeShape("Shape2", "white", 1, Panel1_);
    Shape1_ = MakeShape("Shape1", "red", 2, Panel1_);
    OKBtn2_ = Make<QPushButton>("OKBtn2", "OK");
    OKBtn2_->setParent(Panel1_);
    // A child that was not hidden explicitly would appear together with its parent; this one waits
    // until Pull finds OKBtn2Visible set.
    OKBtn2_->hide();
    layout->addWidget(Panel1_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Make<QLabel>("SaveSizeLabel", "保存サイズ"));
    SaveSizeWEdit_ = MakeEdit("SaveSizeWEdit");
    SaveSizeHEdit_ = MakeEdit("SaveSizeHEdit");
    bottom->addWidget(SaveSizeWEdit_);
    bottom->addWidget(new QLabel("X"));
    bottom->addWidget(SaveSizeHEdit_);
    SaveSizeSelectCBox_ = new QComboBox;
    SaveSizeSelectCBox_->setObjectName("SaveSizeSelectCBox");
    for (const char* item : kClipSizePresets) SaveSizeSelectCBox_->addItem(Q(item));
    bottom->addWidget(SaveSizeSelectCBox_);
    MovieSizeAutoAddjustCBox_ = Make<QCheckBox>("MovieSizeAutoAddjustCBox", "縦480以下に調整");
    SetDefaultBtn_ = Make<QPushButton>("SetDefaultBtn", "標準に戻す");
    OKBtn_ = Make<QPushButton>("OKBtn", "OK");
    CancelBtn_ = Make<QPushButton>("CancelBtn", "ｷｬﾝｾﾙ");
    for (QWidget* w :
         std::initializer_list<QWidget*>{MovieSizeAutoAddjustCBox_, SetDefaultBtn_, OKBtn_, CancelBtn_})
      bottom->addWidget(w);
    layout->addLayout(bottom);

    // `activated` comes from the user's choice, even of the entry already shown, and not from
    // setCurrentIndex, so Pull does not set it off.
    connect(AreaComboBox_, &QComboBox::activated, this, [this](int i) {
      Run([&] {
        model_.AreaComboBox = i;
        model_.AreaComboBoxChange();
      });
    });
    // `valueChanged` also fires when Pull calls setValue; the `pulling_` test in Run stops those
    // calls.
    for (QSpinBox* e : edits_)
      connect(e, &QSpinBox::valueChanged, this, [this] { Run([&] { model_.AreaEditsChanged(); }); });
    connect(SaveSizeSelectCBox_, &QComboBox::activated, this, [this](int i) {
      Run([&] {
        model_.SaveSizeSelectCBox = i;
        model_.SaveSizeSelectCBoxChange();
      });
    });
    connect(MovieSizeAutoAddjustCBox_, &QCheckBox::clicked, this,
            [this] { Run([&] { model_.MovieSizeAutoAddjustCBoxClick(); }); });
    connect(TrGIFCBox_, &QCheckBox::clicked, this, [this] { Run([&] { model_.TrGIFCBoxClick(); }); });
    connect(FPSUpDown_, &QSpinBox::valueChanged, this, [this] { Run([&] { model_.FPSEditChange(); }); });
    connect(LoopCountCBox_, &QComboBox::activated, this,
            [this] { Run([&] { model_.LoopCountCBoxChange(); }); });
    connect(SetDefaultBtn_, &QPushButton::clicked, this,
            [this] { Run([&] { model_.SetDefaultBtnClick(); }); });
    // Both OK buttons take this path. The save size edits have no handler connected here, so typed
    // sizes reach the model through Push, which has to come before OKBtnClick. accept() then
    // closes the dialog, so no Pull follows.
    for (QPushButton* ok : {OKBtn_, OKBtn2_})
      connect(ok, &QPushButton::clicked, this, [this] {
        Push();
        model_.OKBtnClick();
        accept();
      });
    connect(CancelBtn_, &QPushButton::clicked, this, [this] { reject(); });
  }

  // FormShow has to run first: the mode, the preview and the control values are read from the
  // model after it.
  void Show() {
    model_.FormShow();
    const bool gif = model_.ClipGifMode;
    for (QWidget* w :
         std::initializer_list<QWidget*>{TrGIFCBox_, FPSLabel2_, FPSUpDown_, LoopCountLabel_, LoopCountCBox_})
      w->setVisible(gif);
    Image1_->setPixmap(QPixmap::fromImage(model_.preview));
    Pull();
  }

  // The model's state into the controls.
  void Pull() {
    pulling_ = true;
    AreaComboBox_->setCurrentIndex(model_.AreaComboBox);
    const std::string* texts[4] = {&model_.LeftEdit, &model_.TopEdit, &model_.RightEdit, &model_.BottomEdit};
    // Text that is no number reads as 0, and the spin box holds the value to 0..9999, so "12000"
    // shows as 9999.
    for (int i = 0; i < 4; ++i) edits_[i]->setValue(QString::fromStdString(*texts[i]).toInt());
    TrGIFCBox_->setChecked(model_.TrGIFCBox);
    MovieSizeAutoAddjustCBox_->setChecked(model_.MovieSizeAutoAddjustCBox);
    FPSUpDown_->setValue(model_.FPSUpDown);
    LoopCountCBox_->setCurrentIndex(model_.LoopCountCBox);
    SaveSizeWEdit_->setText(Q(model_.SaveSizeWEdit));
    SaveSizeHEdit_->setText(Q(model_.SaveSizeHEdit));
    SaveSizeSelectCBox_->setCurrentIndex(model_.SaveSizeSelectCBox);
    Image1_->setGeometry(model_.Image1);
    Shape2_->setGeometry(model_.Shape2);
    Shape1_->setGeometry(model_.Shape1);
    // The widget raised last lies on top: Shape1, then Shape2 over it, then the small OK button,
    // which stays clickable above both frames.
    Shape1_->raise();
    Shape2_->raise();
    OKBtn2_->adjustSize();
    // The corner is the button's last pixel, hence the 1 taken off each side. A 40x24 button with
    // its corner at (300, 200) goes to (261, 177). adjustSize has to come first because the size
    // is used here.
    OKBtn2_->move(model_.OKBtn2Corner - QPoint(OKBtn2_->width() - 1, OKBtn2_->height() - 1));
    OKBtn2_->setVisible(model_.OKBtn2Visible);
    OKBtn2_->raise();
    pulling_ = false;
  }

  // The controls into the model.
  void Push() {
    // The edits' text is taken, not their value, so digits typed but not yet committed count too.
    // The area and save size lists are left out; their handlers set the chosen index after Push.
    const QSpinBox* e = edits_[0];
    model_.LeftEdit = e->text().toStdString();
    model_.TopEdit = edits_[1]->text().toStdString();
    model_.RightEdit = edits_[2]->text().toStdString();
    model_.BottomEdit = edits_[3]->text().toStdString();
    model_.TrGIFCBox = TrGIFCBox_->isChecked();
    model_.MovieSizeAutoAddjustCBox = MovieSizeAutoAddjustCBox_->isChecked();
    model_.FPSUpDown = FPSUpDown_->value();
    model_.LoopCountCBox = LoopCountCBox_->currentIndex();
    model_.SaveSizeWEdit = SaveSizeWEdit_->text().toStdString();
    model_.SaveSizeHEdit = SaveSizeHEdit_->text().toStdString();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == Panel1_ && event->type() == QEvent::Resize) {
      // Qt sends the resize event once the geometry is set, so size() is already the new size.
      // Pull then moves the picture, the frames and the button to match.
      model_.panel = Panel1_->size();
      model_.Panel1Resize();
      Pull();
    } else if (watched == Image1_) {
      const QEvent::Type type = event->type();
      if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The position is relative to Image1, so the model works in the picture's own coordinates.
      const QPoint at = mouse->position().toPoint();
      if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        // A press goes to the model without Push or Pull; whatever it changes shows at the next
        // move or release.
        model_.Image1MouseDown(at.x(), at.y());
      } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton)) {
        // Move events carry the held buttons in buttons(), not in button(). Qt keeps sending them
        // to the pressed widget, so a drag can give coordinates beyond the picture, negative ones
        // included.
        Run([&] { model_.Image1MouseMove(at.x(), at.y()); });
      } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
        Run([&] { model_.Image1MouseUp(at.x(), at.y()); });
      }
    }
    return QDialog::eventFilter(watched, event);
  }
  // accept() and reject() both end here, and so do Escape and the window's close button, so
  // FormHide runs whichever way the dialog closes.
  void done(int result) override {
    model_.FormHide();
    QDialog::done(result);
  }

 private:
  template <class Handler>
  void Run(Handler handler) {
    // During Pull the controls are half updated; a Push now would write that mixture back over the
    // model.
    if (pulling_) return;
    Push();
    handler();
    Pull();
  }

  // Held by reference: the model has to outlive the dialog.
  TSaveClipF& model_;
  bool pulling_ = false;
  // The widgets belong to their Qt parents, which delete them; these pointers own nothing.
  QComboBox *AreaComboBox_ = nullptr, *LoopCountCBox_ = nullptr, *SaveSizeSelectCBox_ = nullptr;
  QSpinBox* edits_[4] = {};
  QSpinBox* FPSUpDown_ = nullptr;
  QCheckBox *TrGIFCBox_ = nullptr, *MovieSizeAutoAddjustCBox_ = nullptr;
  QLabel *FPSLabel2_ = nullptr, *LoopCountLabel_ = nullptr, *Image1_ = nullptr;
  QWidget* Panel1_ = nullptr;
  QFrame *Shape1_ = nullptr, *Shape2_ = nullptr;
  QPushButton *OKBtn2_ = nullptr, *SetDefaultBtn_ = nullptr, *OKBtn_ = nullptr, *CancelBtn_ = nullptr;
  QLineEdit *SaveSizeWEdit_ = nullptr, *SaveSizeHEdit_ = nullptr;
};

}  // namespace

// The dialog is local to this call while the model belongs to the caller, who reads the choice
// from it after the return.
int ShowSaveClipForm(TSaveClipF& model) {
  SaveClipDialog dialog(model);
  dialog.resize(800, 600);
  dialog.Show();
  const platform::WindowId id = platform::IdOf(&dialog);
  platform::Ui().SetStayOnTop(id, true);
  return ShowModalTracked(id);
}

}  // namespace quillory
