/*
 * Builds the camera settings dialog and moves values between its controls and a CameraSettings
 * struct. LoadSettings has to run before the dialog is used: it remembers the part, lists the
 * cameras and shows the loaded settings. OK reads the controls back and stores them into that
 * part, or into the defaults when there is none. The combo boxes work by item number, so their
 * order must agree with the tables the settings code indexes. The transparent colour is held in
 * tag_, because the colour list can name only its basic colours.
 */
#include "media/Camerasettingsform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <memory>

#include "board/Obj.h"
#include "core/Colors.h"
#include "dialogs/Services.h"
#include "media/Captureimage.h"

namespace quillory {
namespace {

constexpr int32_t kBasicColours = 8;
// Follows directly after the basic colours, which take items 0 to 7.
constexpr int32_t kCustomColourItem = 8;
constexpr std::array<const char*, 10> kRecordIntervals{"0.1", "0.2", "0.5", "1", "2", "5", "10", "30", "60", "180"};

QString SettingsText(const char* text) { return QString::fromUtf8(text); }
QString SettingsText(const std::string& text) { return QString::fromStdString(text); }

// The brackets set a size outside the fixed list apart, as in "(400x300)".
QString SizeItem(std::pair<int32_t, int32_t> size) {
  return "(" + QString::number(size.first) + "x" + QString::number(size.second) + ")";
}

QPixmap Swatch(uint32_t colour) {
  QPixmap p(24, 12);
  p.fill(QColor::fromRgb(colour & 0xFFFFFF));
  return p;
}

// Holds the single dialog; it is empty before the first use and again after
// FreeCameraSettingsForm.
std::unique_ptr<CameraSettingsDialog>& OwnedSettingsForm() {
  static std::unique_ptr<CameraSettingsDialog> form;
  return form;
}

}  // namespace


CameraSettingsDialog::CameraSettingsDialog() {
  setObjectName("CaptureImageF");
  setWindowTitle(SettingsText("カメラ設定"));
  auto* grid = new QGridLayout(this);  // owned by the dialog
  const auto combo = [this](const char* name, bool editable = false) {
    auto* box = new QComboBox(this);  // owned by the dialog
    box->setObjectName(name);
    box->setEditable(editable);
    return box;
  };
  const auto check = [this](const char* name, const char* caption) {
    auto* box = new QCheckBox(SettingsText(caption), this);  // owned by the dialog
    box->setObjectName(name);
    return box;
  };
  // Stays empty here; LoadSettings refills it on each call, so the list follows the cameras
  // present at that time.
  DeviceNoCBox = combo("DeviceNoCBox");
  SizeCBox = combo("SizeCBox");
  // The item index is what gets stored, so the list is built from the same table that
  // StoreCameraSettings indexes.
  for (const auto& [w, h] : CameraCaptureSizes) SizeCBox->addItem(QString::number(w) + "x" + QString::number(h));
  DispSizeCBox = combo("DispSizeCBox");
  for (const char* item : kDisplaySizeItems) DispSizeCBox->addItem(SettingsText(item));
  BackColorToTrColorCBox = check("BackColorToTrColorCBox", "指定した色を透明にする");
  TrColorComboBox = combo("TrColorComboBox");
  for (int32_t i = 0; i < kBasicColours; ++i) TrColorComboBox->addItem(Swatch(BasicComboColor(i)), QString());
  // Lands at index 8, kCustomColourItem; its swatch is set once a colour is loaded.
  TrColorComboBox->addItem(SettingsText("設定"));
  CaptRevHCBox = check("CaptRevHCBox", "左右反転取込み");
  CaptRevVCBox = check("CaptRevVCBox", "上下反転取込み");
  AddjustSizeToScreenCBox = check("AddjustSizeToScreenCBox", "画面の縦横比率にサイズを合わせる");
  AddjustSizeToScreenCBox->setChecked(true);
  // Editable, so an interval outside the list can be typed; the text itself is passed on, not an
  // index.
  RecSpeedCBox = combo("RecSpeedCBox", true);
  for (const char* item : kRecordIntervals) RecSpeedCBox->addItem(SettingsText(item));
  RecSizeCBox = combo("RecSizeCBox");
  for (const char* item : kRecordSizeItems) RecSizeCBox->addItem(SettingsText(item));
  auto* sizeLabel = new QLabel(SettingsText("取り込み画像ｻｲｽﾞ"), this);  // owned by the dialog
  sizeLabel->setToolTip(SettingsText("取り込み画像ｻｲｽﾞ\nカメラから取り込む画像ｻｲｽﾞを設定します。ｻｲｽﾞは部品の実サイズとして設定されます。"
                          "ｻｲｽﾞが大きい場合は動きが遅くなります。"));
  auto* record = new QGroupBox(SettingsText("●ボタンでの録画動作"), this);  // owned by the dialog
  auto* recordGrid = new QGridLayout(record);                   // owned by the group
  recordGrid->addWidget(new QLabel(SettingsText("記録間隔(秒/ﾍﾟｰｼﾞ）"), record), 0, 0);
  recordGrid->addWidget(RecSpeedCBox, 0, 1);
  recordGrid->addWidget(new QLabel(SettingsText("録画の画像ｻｲｽﾞ"), record), 1, 0);
  recordGrid->addWidget(RecSizeCBox, 1, 1);
  SetDefaultBtn = new QPushButton(SettingsText("標準設定"), this);  // owned by the dialog
  SetDefaultBtn->setObjectName("SetDefaultBtn");
  OKBtn = new QPushButton(SettingsText("OK"), this);  // owned by the dialog
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(SettingsText("キャンセル"), this);  // owned by the dialog
  CancelBtn->setObjectName("CancelBtn");
  // The counter moves on with the last widget of a row, so widgets that share a row use the same
  // value.
  int row = 0;
  grid->addWidget(DeviceNoCBox, row++, 0, 1, 2);
  grid->addWidget(sizeLabel, row, 0);
  grid->addWidget(SizeCBox, row++, 1);
  grid->addWidget(new QLabel(SettingsText("画面上の表示ｻｲｽﾞ"), this), row, 0);
  grid->addWidget(DispSizeCBox, row++, 1);
  grid->addWidget(BackColorToTrColorCBox, row, 0);
  grid->addWidget(TrColorComboBox, row++, 1);
  grid->addWidget(CaptRevHCBox, row, 0);
  grid->addWidget(CaptRevVCBox, row++, 1);
  grid->addWidget(AddjustSizeToScreenCBox, row++, 0, 1, 2);
  grid->addWidget(record, row++, 0, 1, 2);
  grid->addWidget(SetDefaultBtn, row, 0);
  auto* buttons = new QHBoxLayout();  // owned by the grid
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  grid->addLayout(buttons, row, 1);
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  connect(SetDefaultBtn, &QPushButton::clicked, this, [this] { SetDefaultBtnClick(); });
  // Qt emits activated for a choice by the user and not for setCurrentIndex, so loading settings
  // does not open the colour editor.
  connect(TrColorComboBox, &QComboBox::activated, this, [this](int item) { TrColorComboBoxSelect(item); });
}

// Relies on the list holding exactly `item` fixed entries at first. The display list has 7, so the
// first call appends index 7 and later calls rewrite its text. The entry then stays in the list,
// and choosing it makes StoreCameraSettings keep the part's current size.
void CameraSettingsDialog::SetOtherItem(QComboBox& box, int32_t item, std::pair<int32_t, int32_t> size) {
  if (box.count() > item)
    box.setItemText(item, SizeItem(size));
  else
    box.addItem(SizeItem(size));
}

void CameraSettingsDialog::LoadSettings(TObj* part, bool useDefaults) {
  // Only the pointer is kept, so the part has to stay alive until OK has stored the settings.
  part_ = part;
  setWindowTitle(part ? SettingsText("カメラ設定 - " + part->name) : SettingsText("カメラ設定"));
  const std::vector<std::string> devices = TCaptureImageF::ListDevices();
  DeviceNoCBox->clear();
  // With no camera, CameraListItems gives one message line, so the list still has an item 0 to
  // select.
  for (const std::string& item : CameraListItems(devices)) DeviceNoCBox->addItem(SettingsText(item));
  ShowSettings(LoadCameraSettings(part, useDefaults, static_cast<int32_t>(devices.size())));
}

void CameraSettingsDialog::ShowSettings(const CameraSettings& s) {
  // A device past the end of the list shows the first entry.
  DeviceNoCBox->setCurrentIndex(s.device < DeviceNoCBox->count() ? s.device : 0);
  // The extra entry has to exist before it can be selected on the next line.
  if (s.displayItem == kOtherDisplayItem) SetOtherItem(*DispSizeCBox, kOtherDisplayItem, s.otherDisplay);
  // An unknown item clears the selection. For example, a missing selection (-1) stored in the
  // defaults comes back as 31 and is shown as none again.
  DispSizeCBox->setCurrentIndex(s.displayItem < DispSizeCBox->count() ? s.displayItem : -1);
  if (s.captureItem == kOtherCaptureItem) SetOtherItem(*SizeCBox, kOtherCaptureItem, s.otherCapture);
  SizeCBox->setCurrentIndex(s.captureItem < SizeCBox->count() ? s.captureItem : -1);
  BackColorToTrColorCBox->setChecked(s.transparent);
  CaptRevHCBox->setChecked(s.flipH);
  CaptRevVCBox->setChecked(s.flipV);
  AddjustSizeToScreenCBox->setChecked(s.fitting);
  // Shows the interval as text even when it matches no list entry.
  RecSpeedCBox->setCurrentText(SettingsText(s.interval));
  RecSizeCBox->setCurrentIndex(s.recordSizeItem);
  SetColorComboIndex(s.colour);
}

// A colour of pure channels is one of the basic items; any other is the custom item.
void CameraSettingsDialog::SetColorComboIndex(uint32_t colour) {
  // The exact colour is kept here because an item index cannot express a custom one; Shown reads
  // it from here and not from the list.
  tag_ = static_cast<int32_t>(colour & 0xFFFFFF);
  TrColorComboBox->setItemIcon(kCustomColourItem, Swatch(colour));
  TrColorComboBox->setCurrentIndex(ColorComboIndex(colour & 0xFFFFFF));
}

// The "other" sizes stay at zero, since storing takes the part's own size for those items. An
// empty selection is passed on as -1, except for the device, which becomes 0.
CameraSettings CameraSettingsDialog::Shown() const {
  CameraSettings s;
  s.device = std::max(DeviceNoCBox->currentIndex(), 0);
  s.displayItem = DispSizeCBox->currentIndex();
  s.captureItem = SizeCBox->currentIndex();
  s.transparent = BackColorToTrColorCBox->isChecked();
  s.flipH = CaptRevHCBox->isChecked();
  s.flipV = CaptRevVCBox->isChecked();
  s.fitting = AddjustSizeToScreenCBox->isChecked();
  s.interval = RecSpeedCBox->currentText().toStdString();
  s.recordSizeItem = RecSizeCBox->currentIndex();
  // Before the first load the tag is -1, which the mask turns into white.
  s.colour = static_cast<uint32_t>(tag_) & 0xFFFFFF;
  return s;
}

void CameraSettingsDialog::OKBtnClick() {
  if (part_)
    StoreCameraSettings(Shown(), *part_);
  else
    StoreCameraDefaults(Shown());
  // The part is forgotten once stored, so a further OK without a new LoadSettings would write the
  // defaults.
  part_ = nullptr;
  accept();
}

void CameraSettingsDialog::CancelBtnClick() { reject(); }

void CameraSettingsDialog::SetDefaultBtnClick() {
  std::array<int32_t, 4>& words = CameraDefaults();
  const std::array<int32_t, 4> kept = words;
  // Zeroed words make LoadDefaults choose its built-in values: interval 0.2, record size 320x240,
  // device 0 and white. CameraDefaults is shared, so the kept words must go back right after the
  // controls are filled.
  words = {};
  // Passing the same part on keeps it as the target of a later OK.
  LoadSettings(part_, true);
  words = kept;
}

void CameraSettingsDialog::TrColorComboBoxSelect(int item) {
  if (item == kCustomColourItem) {
    TrColorComboBox->hidePopup();
    // The colour editor works with red and blue exchanged, so the colour is swapped on the way in
    // and out: 0xFF8000 goes in as 0x0080FF. If the editor is cancelled, tag_ keeps its old value.
    uint32_t colour = SwapRedBlue(static_cast<uint32_t>(tag_) & 0xFFFFFF);
    if (DialogsService().EditColor("", colour)) tag_ = static_cast<int32_t>(SwapRedBlue(colour) & 0xFFFFFF);
    TrColorComboBox->setItemIcon(kCustomColourItem, Swatch(static_cast<uint32_t>(tag_)));
  } else if (item >= 0 && item < kBasicColours) {
    // The basic colours have the same channel order as tag_, so no swap is needed.
    tag_ = static_cast<int32_t>(BasicComboColor(item));
  }
  TrColorComboBox->update();
}

// The reference is valid until FreeCameraSettingsForm; a call after that builds a new dialog,
// which needs LoadSettings again.
CameraSettingsDialog& CameraSettingsForm() {
  if (!OwnedSettingsForm()) OwnedSettingsForm() = std::make_unique<CameraSettingsDialog>();
  return *OwnedSettingsForm();
}

// Does nothing when no dialog was made.
void FreeCameraSettingsForm() { OwnedSettingsForm().reset(); }

}  // namespace quillory
