// The form of the AVI export and its options box: Qt widgets named as the form's controls over the model
// `TSaveAVIF`. Every handler copies the controls into the model, runs the model's handler and shows the
// model's state again.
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
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <tuple>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Msgbox.h"
#include "docfiles/Formwidgets.h"
#include "docfiles/Aviexport.h"
#include "platform/qt/Qtuihost.h"

namespace quillory {

namespace {

// A size edit's number; text that is not one gives 0, which the writer replaces by the part's size.
int32_t EditNumber(const QLineEdit* edit) {
  // Blanks around the number are dropped, so " 320 " gives 320; "12.5", an empty edit and a number
  // too large for an int give 0. A negative number passes through unchanged.
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  return ok ? value : 0;
}

// Holds the model by reference, so the model must outlive the dialog. The constructor only builds
// and connects the controls; they don't show the model's values until Pull runs.
class SaveAviDialog : public QDialog {
 public:
  explicit SaveAviDialog(TSaveAVIF& model) : model_(model) {
    setObjectName("TSaveAVIF");
    setWindowTitle(Q("AVI動画ﾌｧｲﾙ保存 - "));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* grid = new QGridLayout(this);
    int row = 0;

    auto* sizes = new QGroupBox(Q("画像サイズ"));
    auto* sizeRow = new QHBoxLayout(sizes);
    SaveSizeWEdit_ = MakeEdit("SaveSizeWEdit");
    SaveSizeHEdit_ = MakeEdit("SaveSizeHEdit");
    SizeSelectCBox_ = new QComboBox;
    SizeSelectCBox_->setObjectName("SizeSelectCBox");
    for (const char* item : TSaveAVIF::kSizeItems) SizeSelectCBox_->addItem(Q(item));
    // `activated` fires for the user's choice, not for setCurrentIndex, so Pull can set the box
    // without starting this handler again. With `currentIndexChanged` each Pull that moves the
    // index would re-enter Run.
    QObject::connect(SizeSelectCBox_, QOverload<int>::of(&QComboBox::activated), this,
                     [this](int index) { Run([this, index] { model_.SizeSelectCBoxClick(index); }); });
    sizeRow->addWidget(SaveSizeWEdit_);
    sizeRow->addWidget(Make<QLabel>("SizeXLabel", "x"));
    sizeRow->addWidget(SaveSizeHEdit_);
    sizeRow->addWidget(SizeSelectCBox_);
    grid->addWidget(sizes, row++, 0, 1, 3);

    FPSUpDown_ = new QSpinBox;
    FPSUpDown_->setObjectName("FPSUpDown");
    // The spin box clamps what Pull gives it, and the next Push writes the clamped value back: a
    // model rate of 0 is shown as 1 and becomes 1 in the model.
    FPSUpDown_->setRange(1, 100);
    grid->addWidget(FPSUpDown_, row, 0);
    // `row` advances on the last widget of a grid row, so the controls added before it share that
    // row. The same holds for the time edits below.
    grid->addWidget(Make<QLabel>("FPSLabel", "フレーム数/秒"), row++, 1, 1, 2);

    UseMinMaxTimeCheckBox_ = Make<QCheckBox>("UseMinMaxTimeCheckBox", "１ファイルの保存時間(秒)");
    MinTimeEdit_ = MakeEdit("MinTimeEdit");
    MaxTimeEdit_ = MakeEdit("MaxTimeEdit");
    grid->addWidget(UseMinMaxTimeCheckBox_, row, 0);
    grid->addWidget(MinTimeEdit_, row, 1);
    grid->addWidget(MaxTimeEdit_, row++, 2);

    HideRecSoundMidiObjCBox_ =
        Make<QCheckBox>("HideRecSoundMidiObjCBox", "記録部品やｻｳﾝﾄﾞ,MIDI部品は表示しない");
    AVISaveOptionCBox_ = Make<QCheckBox>("AVISaveOptionCBox", "ファイル保存形式のオプション設定を行う.");
    OpenAfterSaveCBox_ = Make<QCheckBox>("OpenAfterSaveCBox", "保存後にフォルダを開く");
    for (QCheckBox* box : {HideRecSoundMidiObjCBox_, AVISaveOptionCBox_, OpenAfterSaveCBox_})
      grid->addWidget(box, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    auto* ok = Make<QPushButton>("OKBtn", "OK");
    auto* cancel = Make<QPushButton>("CancelBtn", "ｷｬﾝｾﾙ");
    auto* defaults = Make<QPushButton>("SetDefaultBtn", "標準に戻す");
    // The edits and check boxes have no handlers of their own, so Push must come before OKBtnClick
    // or the model would work with stale values. No Pull follows because the dialog closes.
    QObject::connect(ok, &QPushButton::clicked, this, [this] {
      Push();
      model_.OKBtnClick();
      accept();
    });
    // Cancel skips Push, so whatever was typed since the last handler never reaches the model.
    // Values that an earlier Run pushed stay there.
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QObject::connect(defaults, &QPushButton::clicked, this,
                     [this] { Run([this] { model_.SetDefaultBtnClick(); }); });
    for (QPushButton* button : {ok, cancel, defaults}) buttons->addWidget(button);
    grid->addLayout(buttons, row, 0, 1, 3);
  }

  // The model's state into the controls.
  void Pull() {
    // The title is taken from the model on each Pull and replaces the one set in the constructor.
    setWindowTitle(Q(model_.Caption()));
    SaveSizeWEdit_->setText(QString::number(model_.SaveSizeWEdit));
    SaveSizeHEdit_->setText(QString::number(model_.SaveSizeHEdit));
    SizeSelectCBox_->setCurrentIndex(model_.SizeSelectCBox);
    FPSUpDown_->setValue(model_.FPSUpDown);
    UseMinMaxTimeCheckBox_->setChecked(model_.UseMinMaxTimeCheckBox);
    MinTimeEdit_->setText(Q(model_.MinTimeEdit));
    MaxTimeEdit_->setText(Q(model_.MaxTimeEdit));
    HideRecSoundMidiObjCBox_->setChecked(model_.HideRecSoundMidiObjCBox);
    AVISaveOptionCBox_->setChecked(model_.AVISaveOptionCBox);
    OpenAfterSaveCBox_->setChecked(model_.OpenAfterSaveCBox);
  }

 private:
  // The controls into the model.
  void Push() {
    model_.SaveSizeWEdit = EditNumber(SaveSizeWEdit_);
    model_.SaveSizeHEdit = EditNumber(SaveSizeHEdit_);
    model_.SizeSelectCBox = SizeSelectCBox_->currentIndex();
    model_.FPSUpDown = FPSUpDown_->value();
    model_.UseMinMaxTimeCheckBox = UseMinMaxTimeCheckBox_->isChecked();
    model_.MinTimeEdit = MinTimeEdit_->text().toStdString();
    model_.MaxTimeEdit = MaxTimeEdit_->text().toStdString();
    model_.HideRecSoundMidiObjCBox = HideRecSoundMidiObjCBox_->isChecked();
    model_.AVISaveOptionCBox = AVISaveOptionCBox_->isChecked();
    model_.OpenAfterSaveCBox = OpenAfterSaveCBox_->isChecked();
  }

  // The order matters. Pull rewrites all the controls, so a width of 400 typed just before a click
  // on another control would be lost if Push had not saved it first; the handler then sees the
  // typed values and may replace them.
  void Run(const std::function<void()>& handler) {
    Push();
    handler();
    Pull();
  }

  TSaveAVIF& model_;
  // Plain pointers without a delete: putting a control into a layout makes it a child of the
  // dialog or of a group box in it, and Qt destroys it along with its parent.
  QLineEdit *SaveSizeWEdit_ = nullptr, *SaveSizeHEdit_ = nullptr;
  QComboBox* SizeSelectCBox_ = nullptr;
  QSpinBox* FPSUpDown_ = nullptr;
  QCheckBox* UseMinMaxTimeCheckBox_ = nullptr;
  QLineEdit *MinTimeEdit_ = nullptr, *MaxTimeEdit_ = nullptr;
  QCheckBox *HideRecSoundMidiObjCBox_ = nullptr, *AVISaveOptionCBox_ = nullptr, *OpenAfterSaveCBox_ = nullptr;
};

// Reads the given compression only in the constructor and never writes to it; the caller fetches
// the result with Chosen after the box was accepted.
class AviOptionsDialog : public QDialog {
 public:
  AviOptionsDialog(const AviCompression& compression, bool sound) {
    setObjectName("AviOptionsBox");
    setWindowTitle(Q("ファイル保存形式のオプション"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    auto* video = new QGroupBox(Q("ビデオ"));
    auto* videoColumn = new QVBoxLayout(video);
    Video1RBtn_ = Make<QRadioButton>("Video1RBtn", "Microsoft Video 1");
    FullFramesRBtn_ = Make<QRadioButton>("FullFramesRBtn", "フルフレーム (圧縮なし)");
    auto* sounds = new QGroupBox(Q("サウンド"));
    sounds->setObjectName("SoundGroup");
    auto* soundColumn = new QVBoxLayout(sounds);
    MonoRBtn_ = Make<QRadioButton>("Pcm22050MonoRBtn", "PCM 22,050 Hz, 16 ﾋﾞｯﾄ, ﾓﾉﾗﾙ");
    StereoRBtn_ = Make<QRadioButton>("Pcm44100StereoRBtn", "PCM 44,100 Hz, 16 ﾋﾞｯﾄ, ｽﾃﾚｵ");
    // Each pair in a group of its own: the two groups do not exclude each other.
    for (auto [first, second, layout] : {std::tuple{Video1RBtn_, FullFramesRBtn_, videoColumn},
                                         std::tuple{MonoRBtn_, StereoRBtn_, soundColumn}}) {
      // The button group is a child of the dialog and is freed with it. It only makes its two
      // buttons exclusive and doesn't own them.
      auto* group = new QButtonGroup(this);
      group->addButton(first);
      group->addButton(second);
      layout->addWidget(first);
      layout->addWidget(second);
    }
    // A value that matches neither button of a pair leaves both unchecked, and Chosen then falls
    // back to FullFrames or Pcm22050Mono.
    Video1RBtn_->setChecked(compression.video == AviVideoCodec::Video1);
    FullFramesRBtn_->setChecked(compression.video == AviVideoCodec::FullFrames);
    MonoRBtn_->setChecked(compression.sound == AviSoundFormat::Pcm22050Mono);
    StereoRBtn_->setChecked(compression.sound == AviSoundFormat::Pcm44100Stereo);
    // Disabling the group box disables both radio buttons in it; they still show the current sound
    // format.
    sounds->setEnabled(sound);
    column->addWidget(video);
    column->addWidget(sounds);
    auto* buttons = new QHBoxLayout;
    auto* ok = Make<QPushButton>("OKBtn", "OK");
    auto* cancel = Make<QPushButton>("CancelBtn", "ｷｬﾝｾﾙ");
    QObject::connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
  }

  // Tests one button per pair, since the other follows from it. It gives a sound format even when
  // the sound group is disabled, so the caller must decide whether to use it.
  AviCompression Chosen() const {
    return {Video1RBtn_->isChecked() ? AviVideoCodec::Video1 : AviVideoCodec::FullFrames,
            StereoRBtn_->isChecked() ? AviSoundFormat::Pcm44100Stereo : AviSoundFormat::Pcm22050Mono};
  }

 private:
  QRadioButton *Video1RBtn_ = nullptr, *FullFramesRBtn_ = nullptr;
  QRadioButton *MonoRBtn_ = nullptr, *StereoRBtn_ = nullptr;
};

}  // namespace

// Returns true only on OK; on any other result `compression` is left untouched.
bool ShowAviOptionsBox(AviCompression& compression, bool sound) {
  AviOptionsDialog dialog(compression, sound);
  dialog.adjustSize();
  const platform::WindowId id = platform::IdOf(&dialog);
  PlaceFormNearCursor(id, 0, 0);
  platform::Ui().SetStayOnTop(id, true);
  if (ShowModalTracked(id) != platform::mrOk) return false;
  const AviCompression chosen = dialog.Chosen();
  compression.video = chosen.video;
  // Without sound the sound format is not asked and stays as it was.
  if (sound) compression.sound = chosen.sound;
  return true;
}

// Returns the raw modal result. On OK the model has already run OKBtnClick by then, so the caller
// reads the outcome from `form`.
int ShowSaveAviForm(TSaveAVIF& form) {
  SaveAviDialog dialog(form);
  // A callback set by the caller is kept. The default one stays in `form` after this call and
  // holds the part as it is now: a later change of form.part is not seen, and the part must still
  // exist when the callback runs.
  if (!form.chooseOptions) {
    TObj* const part = form.part;
    form.chooseOptions = [part](AviCompression& compression) {
      // A null part counts as having no sound, which disables the sound group and keeps the sound
      // format.
      return ShowAviOptionsBox(compression, part != nullptr && part->ContainsKind(kindSound));
    };
  }
  // FormShow has to prepare the model before Pull copies it into the controls; the size is
  // adjusted last, once the texts are in place.
  form.FormShow();
  dialog.Pull();
  dialog.adjustSize();
  const platform::WindowId id = platform::IdOf(&dialog);
  PlaceFormNearCursor(id, 0, 0);
  platform::Ui().SetStayOnTop(id, true);
  return ShowModalTracked(id);
}

}  // namespace quillory
