// The form of the picture and movie export dialog: Qt widgets named as the form's controls over the
// model `TSaveImageF`. Every handler copies the controls into the model, runs the model's handler and
// shows the model's state again.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Msgbox.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Saveimage.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

// Shows the model's two panels as Qt controls and passes the user's clicks on to the model. The
// constructor builds the controls of both panels, and Pull shows the one that `movieMode` selects.
// A click on a type, range or defaults button, or a choice in a size list, goes through Run: Push
// copies the controls into the model, a model handler changes it, and Pull shows the result. OK
// pushes, exports and closes without a Pull, while Cancel closes without a Push. Pull and Push use
// the widget pointers set during construction, so both panels must be built before either runs.
class SaveImageDialog : public QDialog {
 public:
  explicit SaveImageDialog(TSaveImageF& model) : model_(model) {
    setObjectName("TSaveImageF");
    setWindowTitle(Q("画像・動画ﾌｧｲﾙ保存 - "));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildImagePanel());
    layout->addWidget(BuildMoviePanel());
  }

  // The model's state into the controls.
  void Pull() {
    const SaveImagePanel& i = model_.image;
    const SaveMoivePanel& m = model_.movie;
    const SaveImageEnabling& e = model_.enabled;
    setWindowTitle(Q(model_.caption));
    imagePanel_->setVisible(!model_.movieMode);
    moviePanel_->setVisible(model_.movieMode);
    // An exclusive radio button that is checked ignores `setChecked(false)`; it goes off only when
    // another of its group is checked. With JPEG shown and Bmp in the model, checking Bmp clears
    // JPEG, and the later false for JPEG changes nothing.
    for (auto [button, type] : ImageButtons()) button->setChecked(i.type == type);
    PNGRBtn_->setEnabled(e.PNGRBtn);
    SetBox(AllPageCBox_, i.AllPageCBox, e.AllPageCBox);
    SetBox(ImageAndMaskCBox_, i.ImageAndMaskCBox, e.ImageAndMaskCBox);
    SetBox(GIFTrColorCBox_, i.GIFTrColorCBox, e.GIFTrColorCBox);
    SetBox(PNGTrColorCBox_, i.PNGTrColorCBox, e.PNGTrColorCBox);
    SetBox(HideRecSoundMidiObjCBox_, i.HideRecSoundMidiObjCBox, true);
    SetBox(OpenAfterSaveCBox_, i.OpenAfterSaveCBox, true);
    CompTrackBar_->setValue(i.CompTrackBar);
    // The casts give the braced list a single element type. `QSlider*` and `QLabel*` differ, so
    // the loop would not compile without them.
    for (QWidget* w : {static_cast<QWidget*>(CompTrackBar_), static_cast<QWidget*>(JpegCompLabel1_),
                       static_cast<QWidget*>(JpegCompLabel2_)})
      w->setEnabled(e.CompTrackBar);
    SetEdit(SaveSizeWEdit_, i.SaveSizeWEdit, e.imageSize);
    SetEdit(SaveSizeHEdit_, i.SaveSizeHEdit, e.imageSize);
    SetList(SizeSelectCBox_, i.sizeItems, i.SizeSelectCBox, e.imageSize);

    RecRBtn_->setChecked(m.type == MovieType::Recording);
    GIFRBtn_->setChecked(m.type == MovieType::Gif);
    WMVRBtn_->setChecked(m.type == MovieType::Video);
    // Replaces the text given at construction on every Pull, because the video choice's caption
    // and hint come from the model.
    WMVRBtn_->setText(Q(model_.videoCaption));
    WMVRBtn_->setToolTip(Q(model_.videoHint));
    AllPageRBtn_->setChecked(m.range == PageRange::All);
    OnePageRBtn_->setChecked(m.range == PageRange::Shown);
    StartAndEndPageRBtn_->setChecked(m.range == PageRange::Given);
    // The page edits stay enabled for every range. Typing a number does not select the given
    // range; Push takes the range from the radio buttons alone.
    SetEdit(StartPageNoEdit_, m.StartPageNoEdit, true);
    SetEdit(EndPageNoEdit_, m.EndPageNoEdit, true);
    SetBox(GIFTrColorCBox2_, m.GIFTrColorCBox2, e.GIFTrColorCBox2);
    // The spin box clamps to 1..100, so a model rate of 120 would show as 100 and go back as 100
    // with the next Push.
    FPSUpDown_->setValue(m.FPSUpDown);
    FPSUpDown_->setEnabled(e.rate);
    // The combo box is editable, so this sets its text even when no item matches: a loop count of
    // "25" is shown although the list ends at 10.
    LoopCountCBox_->setCurrentText(QString::fromStdString(m.LoopCountCBox));
    LoopCountCBox_->setEnabled(e.loop);
    SetEdit(SaveSizeWEdit2_, m.SaveSizeWEdit2, e.movieSize);
    SetEdit(SaveSizeHEdit2_, m.SaveSizeHEdit2, e.movieSize);
    SetList(SizeSelectCBox2_, i.sizeItems, m.SizeSelectCBox2, e.movieSize);
    SetBox(OpenAfterSaveCBox2_, m.OpenAfterSaveCBox2, true);
  }

 private:
  // The controls into the model.
  void Push() {
    // Both panels are copied, the hidden one too, and it gets back what the last Pull put there.
    // The size list indexes are left out: a chosen index reaches the model only as the argument of
    // `SizeSelectCBoxClick`.
    SaveImagePanel& i = model_.image;
    SaveMoivePanel& m = model_.movie;
    // If no button is checked, the model keeps its earlier type, unlike the movie type and range
    // below, which fall back to Video and All.
    for (auto [button, type] : ImageButtons())
      if (button->isChecked()) i.type = type;
    i.AllPageCBox = AllPageCBox_->isChecked();
    i.ImageAndMaskCBox = ImageAndMaskCBox_->isChecked();
    i.GIFTrColorCBox = GIFTrColorCBox_->isChecked();
    i.PNGTrColorCBox = PNGTrColorCBox_->isChecked();
    i.HideRecSoundMidiObjCBox = HideRecSoundMidiObjCBox_->isChecked();
    i.OpenAfterSaveCBox = OpenAfterSaveCBox_->isChecked();
    i.CompTrackBar = CompTrackBar_->value();
    // Sizes go over as raw text, and so do page numbers and the loop count. Nothing is parsed or
    // checked here, so the model can receive empty or non-numeric strings.
    i.SaveSizeWEdit = SaveSizeWEdit_->text().toStdString();
    i.SaveSizeHEdit = SaveSizeHEdit_->text().toStdString();
    m.type = RecRBtn_->isChecked()   ? MovieType::Recording
             : GIFRBtn_->isChecked() ? MovieType::Gif
                                     : MovieType::Video;
    m.range = OnePageRBtn_->isChecked()           ? PageRange::Shown
              : StartAndEndPageRBtn_->isChecked() ? PageRange::Given
                                                  : PageRange::All;
    m.StartPageNoEdit = StartPageNoEdit_->text().toStdString();
    m.EndPageNoEdit = EndPageNoEdit_->text().toStdString();
    m.GIFTrColorCBox2 = GIFTrColorCBox2_->isChecked();
    m.FPSUpDown = FPSUpDown_->value();
    m.LoopCountCBox = LoopCountCBox_->currentText().toStdString();
    m.SaveSizeWEdit2 = SaveSizeWEdit2_->text().toStdString();
    m.SaveSizeHEdit2 = SaveSizeHEdit2_->text().toStdString();
    m.OpenAfterSaveCBox2 = OpenAfterSaveCBox2_->isChecked();
  }

  // Runs a model handler between Push and Pull.
  void Run(const std::function<void()>& handler) {
    // Drops a handler call that arrives while Pull is writing to the controls; otherwise Push
    // would copy a half-updated form back into the model.
    if (pulling_) return;
    // Must come before the handler and Pull. Typing in an edit triggers no handler of its own, so
    // without this step Pull would overwrite the typed text with the model's older value.
    Push();
    handler();
    pulling_ = true;
    Pull();
    pulling_ = false;
  }

  // Pairs each image button with its type for Pull, Push and the panel builder, so a new type
  // needs one entry here. The order is also the order on screen. The pointers are copied at the
  // call, so the five buttons must exist first.
  std::vector<std::pair<QRadioButton*, ImageType>> ImageButtons() const {
    return {{BmpRBtn_, ImageType::Bmp},
            {JPEGRBtn_, ImageType::Jpeg},
            {IconRBtn_, ImageType::Icon},
            {ImgGIFRBtn_, ImageType::Gif},
            {PNGRBtn_, ImageType::Png}};
  }

  // Disabling a box leaves its check mark in place, and Push reads the mark of disabled boxes as
  // well.
  static void SetBox(QCheckBox* box, bool checked, bool enabled) {
    box->setChecked(checked);
    box->setEnabled(enabled);
  }
  static void SetEdit(QLineEdit* edit, const std::string& text, bool enabled) {
    edit->setText(QString::fromStdString(text));
    edit->setEnabled(enabled);
  }
  // Rebuilds the list on each Pull. Clearing and refilling does not send `activated`, so no size
  // handler runs from here.
  static void SetList(QComboBox* list, const std::vector<std::string>& items, int32_t index, bool enabled) {
    list->clear();
    for (const std::string& item : items) list->addItem(Q(item));
    // Needed even for -1: adding the first item to an empty list selects it, so a list without a
    // choice would otherwise show item 0.
    list->setCurrentIndex(index);
    list->setEnabled(enabled);
  }

  QComboBox* MakeList(const char* name, bool moviePanel) {
    auto* list = new QComboBox;
    list->setObjectName(name);
    // `activated` comes only from the user, and also when the current item is picked again.
    // Choosing the same size a second time therefore puts it back into edits that were typed over.
    QObject::connect(list, QOverload<int>::of(&QComboBox::activated), this, [this, moviePanel](int index) {
      Run([this, index, moviePanel] { model_.SizeSelectCBoxClick(index, moviePanel); });
    });
    return list;
  }
  // `clicked` is not sent by `setChecked`, so Pull can switch buttons without starting handlers.
  // The handler is captured by value because the connection outlives this call.
  void OnClick(QAbstractButton* button, std::function<void()> handler) {
    QObject::connect(button, &QAbstractButton::clicked, this, [this, handler] { Run(handler); });
  }
  // Does not use Run: the dialog closes after the export, so there is nothing to show again.
  // `accept` follows whatever the export's outcome, so the modal result does not tell whether
  // files were written; the model's `saved` is there for that.
  void OnOk(QPushButton* button, std::function<void()> handler) {
    QObject::connect(button, &QPushButton::clicked, this, [this, handler] {
      Push();
      handler();
      accept();
    });
  }
  void TypeClicked(QAbstractButton* button) {
    OnClick(button, [this] { model_.FileTypeRBtnClick(); });
  }

  QWidget* BuildImagePanel() {
    imagePanel_ = new QWidget;
    imagePanel_->setObjectName("SaveImagePanel");
    auto* grid = new QGridLayout(imagePanel_);
    auto* types = new QGroupBox(Q("保存ﾌｧｲﾙ形式"));
    auto* typeColumn = new QVBoxLayout(types);
    BmpRBtn_ = Make<QRadioButton>("BmpRBtn", "Bmp画像ﾌｧｲﾙ (*.bmp)");
    JPEGRBtn_ = Make<QRadioButton>("JPEGRBtn", "JPEG画像ﾌｧｲﾙ (*.jpg,*.jpeg)");
    IconRBtn_ = Make<QRadioButton>("IconRBtn", "256色ｱｲｺﾝﾌｧｲﾙ (*.ico) [ｻｲｽﾞ 32x32]");
    ImgGIFRBtn_ = Make<QRadioButton>("ImgGIFRBtn", "静止画像GIFﾌｧｲﾙ (*.gif)");
    PNGRBtn_ = Make<QRadioButton>("PNGRBtn", "PNG画像ﾌｧｲﾙ(*.png)");
    // Has to follow the five Make calls above, since ImageButtons would otherwise return null
    // pointers. These buttons need no QButtonGroup: as the only radio buttons inside the group
    // box, they exclude each other by default.
    for (auto [button, type] : ImageButtons()) {
      typeColumn->addWidget(button);
      TypeClicked(button);
    }
    grid->addWidget(types, 0, 0, 1, 2);
    AllPageCBox_ = Make<QCheckBox>("AllPageCBox", "全ﾍﾟｰｼﾞを連番を付けて保存 (xxx_000)");
    ImageAndMaskCBox_ = Make<QCheckBox>("ImageAndMaskCBox", "画像とマスク画像を保存 (xxx_M)");
    grid->addWidget(AllPageCBox_, 1, 0, 1, 2);
    grid->addWidget(ImageAndMaskCBox_, 2, 0, 1, 2);
    JpegCompLabel1_ = Make<QLabel>("JpegCompLabel1", "高品質");
    JpegCompLabel2_ = Make<QLabel>("JpegCompLabel2", "高圧縮");
    CompTrackBar_ = new QSlider(Qt::Horizontal);
    CompTrackBar_->setObjectName("CompTrackBar");
    // Matches the positions the model expects: quality is 100 - 5 x position, so 0 gives 100 at
    // the left label and 10 gives 50 at the right one.
    CompTrackBar_->setRange(0, 10);
    auto* track = new QHBoxLayout;
    track->addWidget(JpegCompLabel1_);
    track->addWidget(CompTrackBar_);
    track->addWidget(JpegCompLabel2_);
    grid->addLayout(track, 3, 0, 1, 2);
    GIFTrColorCBox_ = Make<QCheckBox>("GIFTrColorCBox", "GIFﾌｧｲﾙ透明有効");
    PNGTrColorCBox_ = Make<QCheckBox>("PNGTrColorCBox", "PNGﾌｧｲﾙ透明有効");
    grid->addWidget(GIFTrColorCBox_, 4, 0);
    grid->addWidget(PNGTrColorCBox_, 4, 1);
    auto* sizes = new QGroupBox(Q("画像サイズ (GIF,Bmp,JPG,PNG)"));
    auto* sizeRow = new QHBoxLayout(sizes);
    SaveSizeWEdit_ = MakeEdit("SaveSizeWEdit");
    SaveSizeHEdit_ = MakeEdit("SaveSizeHEdit");
    SizeSelectCBox_ = MakeList("SizeSelectCBox", false);
    sizeRow->addWidget(SaveSizeWEdit_);
    sizeRow->addWidget(SaveSizeHEdit_);
    sizeRow->addWidget(SizeSelectCBox_);
    grid->addWidget(sizes, 5, 0, 1, 2);
    HideRecSoundMidiObjCBox_ =
        Make<QCheckBox>("HideRecSoundMidiObjCBox", "記録部品やｻｳﾝﾄﾞ,MIDI部品は表示しない");
    OpenAfterSaveCBox_ = Make<QCheckBox>("OpenAfterSaveCBox", "保存後にフォルダを開く");
    grid->addWidget(HideRecSoundMidiObjCBox_, 6, 0, 1, 2);
    grid->addWidget(OpenAfterSaveCBox_, 7, 0, 1, 2);
    grid->addLayout(Buttons("OKBtn", "CancelBtn", "SetDefaultBtn", [this] { model_.OKBtnClick(); }), 8, 0, 1,
                    2);
    return imagePanel_;
  }

  QWidget* BuildMoviePanel() {
    moviePanel_ = new QWidget;
    moviePanel_->setObjectName("SaveMoivePanel");
    auto* grid = new QGridLayout(moviePanel_);
    RecRBtn_ = Make<QRadioButton>("RecRBtn", "記録ﾌｧｲﾙ (*.krr) [専用ﾌﾟﾚｰﾔｰで再生]");
    GIFRBtn_ = Make<QRadioButton>("GIFRBtn", "ｱﾆﾒｰｼｮﾝGIFﾌｧｲﾙ (*.gif)　[最大999ﾌﾚｰﾑ]");
    WMVRBtn_ = Make<QRadioButton>("WMVRBtn", "動画ﾌｧｲﾙ(*.wmv)");
    // Type and range buttons share the panel as parent. Without separate groups Qt would treat all
    // six as one exclusive set, and choosing a range would clear the type.
    auto* types = new QButtonGroup(moviePanel_);
    // Next free grid row. Where controls share a row, only the last one advances it: types take
    // rows 0-2, ranges 3-5, both page edits 6, transparency 7, rate and loop 8, sizes 9, the
    // folder box 10 and the buttons 11.
    int row = 0;
    for (QRadioButton* button : {RecRBtn_, GIFRBtn_, WMVRBtn_}) {
      types->addButton(button);
      grid->addWidget(button, row++, 0, 1, 3);
      TypeClicked(button);
    }
    AllPageRBtn_ = Make<QRadioButton>("AllPageRBtn", "全ページが対象");
    OnePageRBtn_ = Make<QRadioButton>("OnePageRBtn", "表示中の１ページが対象");
    StartAndEndPageRBtn_ = Make<QRadioButton>("StartAndEndPageRBtn", "ページ範囲を指定");
    auto* ranges = new QButtonGroup(moviePanel_);
    for (QRadioButton* button : {AllPageRBtn_, OnePageRBtn_, StartAndEndPageRBtn_}) {
      ranges->addButton(button);
      grid->addWidget(button, row++, 0, 1, 3);
      // Range buttons run the same handler as the type buttons; its Push brings the new range into
      // the model.
      TypeClicked(button);
    }
    StartPageNoEdit_ = MakeEdit("StartPageNoEdit");
    EndPageNoEdit_ = MakeEdit("EndPageNoEdit");
    grid->addWidget(StartPageNoEdit_, row, 1);
    grid->addWidget(EndPageNoEdit_, row++, 2);
    GIFTrColorCBox2_ = Make<QCheckBox>("GIFTrColorCBox2", "透過GIFﾌｧｲﾙ(GIFファイルの透明有効)");
    grid->addWidget(GIFTrColorCBox2_, row++, 0, 1, 3);
    FPSUpDown_ = new QSpinBox;
    FPSUpDown_->setObjectName("FPSUpDown");
    FPSUpDown_->setRange(1, 100);
    LoopCountCBox_ = new QComboBox;
    LoopCountCBox_->setObjectName("LoopCountCBox");
    LoopCountCBox_->setEditable(true);
    LoopCountCBox_->addItem(Q("0 (連続)"));
    for (int n = 1; n <= 10; ++n) LoopCountCBox_->addItem(QString::number(n));
    grid->addWidget(FPSUpDown_, row, 0);
    grid->addWidget(LoopCountCBox_, row++, 1);
    auto* sizes = new QGroupBox(Q("画像サイズ"));
    auto* sizeRow = new QHBoxLayout(sizes);
    SaveSizeWEdit2_ = MakeEdit("SaveSizeWEdit2");
    SaveSizeHEdit2_ = MakeEdit("SaveSizeHEdit2");
    SizeSelectCBox2_ = MakeList("SizeSelectCBox2", true);
    sizeRow->addWidget(SaveSizeWEdit2_);
    sizeRow->addWidget(SaveSizeHEdit2_);
    sizeRow->addWidget(SizeSelectCBox2_);
    grid->addWidget(sizes, row++, 0, 1, 3);
    OpenAfterSaveCBox2_ = Make<QCheckBox>("OpenAfterSaveCBox2", "保存後にフォルダを開く");
    grid->addWidget(OpenAfterSaveCBox2_, row++, 0, 1, 3);
    grid->addLayout(Buttons("OKBtn2", "CancelBtn2", "SetDefaultBtn2", [this] { model_.OKBtn2Click(); }), row,
                    0, 1, 3);
    return moviePanel_;
  }

  // The returned row has no parent yet. The caller must add it to a layout, which then takes
  // ownership and gives the buttons their parent widget.
  QHBoxLayout* Buttons(const char* ok, const char* cancel, const char* defaults, std::function<void()> onOk) {
    auto* row = new QHBoxLayout;
    auto* okButton = Make<QPushButton>(ok, "OK");
    auto* cancelButton = Make<QPushButton>(cancel, "ｷｬﾝｾﾙ");
    auto* defaultButton = Make<QPushButton>(defaults, "標準に戻す");
    OnOk(okButton, onOk);
    // Edits made since the last handler never reach the model, but changes already pushed by
    // earlier clicks stay in it.
    QObject::connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    OnClick(defaultButton, [this] { model_.SetDefaultBtnClick(); });
    row->addWidget(okButton);
    row->addWidget(cancelButton);
    row->addWidget(defaultButton);
    return row;
  }

  // Held by reference, so the model must outlive the dialog.
  TSaveImageF& model_;
  // True only while Run is inside Pull. The first Pull, from `ShowSaveImageForm`, runs without it.
  bool pulling_ = false;
  // The widgets belong to Qt's parent chain: adding them to a layout makes them children of the
  // panel or group box, and they are deleted with the dialog. These pointers must not be deleted
  // by hand.
  QWidget* imagePanel_ = nullptr;
  QWidget* moviePanel_ = nullptr;
  QRadioButton *BmpRBtn_ = nullptr, *JPEGRBtn_ = nullptr, *IconRBtn_ = nullptr, *ImgGIFRBtn_ = nullptr,
               *PNGRBtn_ = nullptr;
  QCheckBox *AllPageCBox_ = nullptr, *ImageAndMaskCBox_ = nullptr, *GIFTrColorCBox_ = nullptr,
            *PNGTrColorCBox_ = nullptr, *HideRecSoundMidiObjCBox_ = nullptr, *OpenAfterSaveCBox_ = nullptr;
  QSlider* CompTrackBar_ = nullptr;
  QLabel *JpegCompLabel1_ = nullptr, *JpegCompLabel2_ = nullptr;
  QLineEdit *SaveSizeWEdit_ = nullptr, *SaveSizeHEdit_ = nullptr;
  QComboBox* SizeSelectCBox_ = nullptr;
  QRadioButton *RecRBtn_ = nullptr, *GIFRBtn_ = nullptr, *WMVRBtn_ = nullptr;
  QRadioButton *AllPageRBtn_ = nullptr, *OnePageRBtn_ = nullptr, *StartAndEndPageRBtn_ = nullptr;
  QLineEdit *StartPageNoEdit_ = nullptr, *EndPageNoEdit_ = nullptr;
  QCheckBox* GIFTrColorCBox2_ = nullptr;
  QSpinBox* FPSUpDown_ = nullptr;
  QComboBox* LoopCountCBox_ = nullptr;
  QLineEdit *SaveSizeWEdit2_ = nullptr, *SaveSizeHEdit2_ = nullptr;
  QComboBox* SizeSelectCBox2_ = nullptr;
  QCheckBox* OpenAfterSaveCBox2_ = nullptr;
};

}  // namespace

// The dialog can be built before `FormShow` because its constructor only stores the model
// reference and reads no state. `FormShow` must precede Pull, or the controls would show the
// model's values from before the stored settings were applied.
int ShowSaveImageForm(TSaveImageF& form) {
  SaveImageDialog dialog(form);
  form.FormShow();
  dialog.Pull();
  // Comes after Pull, which hides one panel and sets the captions, so the window is fitted to what
  // is visible.
  dialog.adjustSize();
  const platform::WindowId id = platform::IdOf(&dialog);
  PlaceFormNearCursor(id, 0, 0);
  platform::Ui().SetStayOnTop(id, true);
  const int result = ShowModalTracked(id);
  // Runs after OK and Cancel alike, once the modal loop has ended, so a clone left by the export
  // is given up before the caller goes on.
  form.FormClose();
  return result;
}

}  // namespace quillory
