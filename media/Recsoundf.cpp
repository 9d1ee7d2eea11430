/*
 * Records from the microphone for the sound editor and shows the input level meanwhile. Showing
 * the form opens the device in the editor's format; a timer then empties the ring into
 * ProcessBuffer, which updates the level bars and, while recording, appends to a scratch stream.
 * Stopping inserts that stream into the editor, while cancelling or hiding drops it. The editor
 * pointer must be set before each show, because hiding clears it.
 */
#include "media/Recsoundf.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Vfile.h"
#include "media/Recsoundforrec.h"
#include "media/Soundedit.h"
#include "media/Soundeditf.h"
#include "platform/Shellopen.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// Time without a poll after which the slow timer polls in place of the fast one.
constexpr uint64_t kRecFallbackMs = 1000;

QString RecText(const char* utf8) { return QString::fromUtf8(utf8); }

QPushButton* RecButton(QWidget* parent, const char* name, const char* caption, const char* hint, int x,
                       int y) {
  auto* button = new QPushButton(RecText(caption), parent);
  button->setObjectName(name);
  button->setGeometry(x, y, 120, 28);
  button->setToolTip(RecText(hint));
  return button;
}

// Peak distance from the mean for one channel of interleaved PCM. Taking the mean away removes a
// constant offset, including the 128 around which unsigned 8-bit samples swing. Samples 120, 128
// and 140 have the mean 129, and the level is the larger of 11 and 9, so 11.
int32_t ChannelLevel(const uint8_t* data, size_t bytes, int32_t bits, int32_t channels, int32_t channel) {
  const size_t sampleBytes = bits == 8 ? 1 : 2;
  const size_t step = sampleBytes * static_cast<size_t>(channels);
  int64_t sum = 0;
  int64_t count = 0;
  int32_t high = INT32_MIN;
  int32_t low = INT32_MAX;
  // Starts at the channel's own sample and jumps a whole frame each time. The bound skips an
  // incomplete sample at the end of the buffer.
  for (size_t at = static_cast<size_t>(channel) * sampleBytes; at + sampleBytes <= bytes; at += step) {
    // 8-bit samples are unsigned; 16-bit ones are put together from a low and a high byte and then
    // read as signed.
    const int32_t v = bits == 8 ? data[at] : static_cast<int16_t>(data[at] | data[at + 1] << 8);
    sum += v;
    ++count;
    high = std::max(high, v);
    low = std::min(low, v);
  }
  // An empty buffer has no mean; leaving here also avoids a division by zero.
  if (count == 0) return 0;
  const auto mean = static_cast<int32_t>((sum + count / 2) / count);
  const int32_t level = std::max(high - mean, std::abs(low - mean));
  // Brings 16-bit levels to the 8-bit scale, so 32767 becomes 127 and both formats fit the same
  // bars.
  return bits == 8 ? level : level / 256;
}

}  // namespace

// Any channel count other than 2 reports the first channel's level on both sides.
std::pair<int32_t, int32_t> BufferLevels(const uint8_t* data, size_t bytes, int32_t bits, int32_t channels) {
  const int32_t left = ChannelLevel(data, bytes, bits, channels, 0);
  return {left, channels == 2 ? ChannelLevel(data, bytes, bits, channels, 1) : left};
}

TRecSoundF::TRecSoundF() : startProgram(platform::StartProgram) {
  setObjectName("RecSoundF");
  setWindowTitle(RecText("録音 - "));
  setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
  auto* panel = new QWidget(this);
  panel->setObjectName("RecPanel2");
  panel->setToolTip(RecText(
      "録音\n録音ﾚﾍﾞﾙを確認してから、録音開始ﾎﾞﾀﾝを押して録音を開始します。ﾌｧｲﾙからの読み込みも可能です。"));
  panel->setGeometry(0, 0, 330, 200);
  setFixedSize(330, 200);
  auto* recVolume = RecButton(panel, "RecVolumeBtn", "録音ﾎﾞﾘｭｰﾑ調整",
                              "録音ﾎﾞﾘｭｰﾑ調整\n録音ﾎﾞﾘｭｰﾑのミキサーが呼ばれます。録音ﾚﾍﾞﾙの調整に使用します。"
                              "再生ﾎﾞﾘｭｰﾑの調整とセットで使用します。",
                              8, 8);
  auto* playVolume = RecButton(panel, "PlayVolumeBtn", "再生ﾎﾞﾘｭｰﾑ調整",
                               "再生ﾎﾞﾘｭｰﾑ調整\n再生ﾎﾞﾘｭｰﾑのミキサーが呼ばれます。録音ﾚﾍﾞﾙの調整に使用します"
                               "。録音ﾎﾞﾘｭｰﾑの調整とセットで使用します。",
                               8, 40);
  LoadFromFileBtn =
      RecButton(panel, "LoadFromFileBtn", "ﾌｧｲﾙから読込み", "ﾌｧｲﾙからの読込みを行います。", 8, 72);
  StartRecBtn = RecButton(panel, "StartRecBtn", "録音開始", "録音を開始します。", 8, 112);
  StopRecBtn = RecButton(panel, "StopRecBtn", "録音終了", "録音を終了します。", 8, 144);
  StopRecBtn->setEnabled(false);
  auto* cancel = RecButton(panel, "CancelBtn", "録音キャンセル",
                           "録音キャンセル\nこのﾀﾞｲｱﾛｸﾞを閉じて、戻ります。", 140, 144);
  LeftLevelBar2 = new QProgressBar(panel);
  LeftLevelBar2->setObjectName("LeftLevelBar2");
  RightLevelBar2 = new QProgressBar(panel);
  RightLevelBar2->setObjectName("RightLevelBar2");
  for (QProgressBar* bar : {LeftLevelBar2, RightLevelBar2}) {
    bar->setOrientation(Qt::Vertical);
    // Matches the scale of ChannelLevel; ProcessBuffer cuts larger values to 128.
    bar->setRange(0, 128);
    bar->setTextVisible(false);
    bar->setToolTip(RecText("現在のﾚﾍﾞﾙ（音量）"));
  }
  LeftLevelBar2->setGeometry(280, 8, 16, 130);
  RightLevelBar2->setGeometry(302, 8, 16, 130);
  QObject::connect(recVolume, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  QObject::connect(playVolume, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  QObject::connect(LoadFromFileBtn, &QPushButton::clicked, this, [this] { LoadFromFileClick(); });
  QObject::connect(StartRecBtn, &QPushButton::clicked, this, [this] { StartRecBtnClick(); });
  QObject::connect(StopRecBtn, &QPushButton::clicked, this, [this] { StopRecBtnClick(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  RecSoundModuleTimer = new QTimer(this);
  RecSoundModuleTimer->setInterval(100);
  QObject::connect(RecSoundModuleTimer, &QTimer::timeout, this, [this] {
    // Steps in when no poll has got through for more than a second; otherwise the 10 ms timer does
    // the work.
    if (TheClock().NowMs() - lastPoll_ > kRecFallbackMs) RecSoundTimerTimer();
  });
  RecSoundModuleFastTimer = new QTimer(this);
  RecSoundModuleFastTimer->setInterval(10);
  QObject::connect(RecSoundModuleFastTimer, &QTimer::timeout, this, [this] { RecSoundTimerTimer(); });
}

TRecSoundF::~TRecSoundF() {
  // The device was opened on ring_, so it is released while the ring still exists.
  CloseDevice();
  FreeRecStream();
}

void TRecSoundF::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRecSoundF::hideEvent(QHideEvent* event) {
  // Runs before the base class, so the device is closed and the editor served for every way of
  // closing the form.
  FormHide();
  QDialog::hideEvent(event);
}

void TRecSoundF::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Escape takes the same path as the cancel button. Other keys that reach the form go to the
    // shell and not to QDialog, so its default handling of Enter does not apply.
    CancelBtnClick();
    return;
  }
  uint16_t code = platform::VirtualKeyOf(event->key(), event->modifiers());
  ShellService().ForwardKeyDown(code, platform::ShiftStateOf(event->modifiers()));
}

void TRecSoundF::FormShow() {
  if (editor == nullptr) {
    ShowErrorMessage("編集対象サウンドが見つかりません。");
    // The rejection waits for the event loop, because this still runs inside the show event.
    // shown_ stays false, so FormHide then has nothing to undo.
    QTimer::singleShot(0, this, [this] { reject(); });
    return;
  }
  shown_ = true;
  StopRecBtn->setEnabled(false);
  recording_ = false;
  loadFromFile_ = false;
  FreeRecStream();
  LoadFromFileBtn->setEnabled(true);
  StartRecBtn->setEnabled(true);
  setWindowTitle(RecText("録音開始ﾎﾞﾀﾝで録音開始"));
  // Recording in the editor's own format lets the raw samples be inserted into its sound.
  formatIndex_ = editor->FormatIndex();
  OpenDevice();
  if (!device_)
    ShowErrorMessage(
        "録音デバイスが開けません。録音なしで動作します。\rｻｳﾝﾄﾞﾚｺｰﾀﾞｰやｺﾝﾄﾛｰﾙﾊﾟﾈﾙ等で録音可能かどうかを確認"
        "下さい。");
  PlaceFormAtCursor(platform::IdOf(this));
  RecSoundModuleFastTimer->start();
}

// shown_ makes this run once for each completed FormShow.
void TRecSoundF::FormHide() {
  if (!shown_) return;
  shown_ = false;
  RecSoundModuleFastTimer->stop();
  RecSoundModuleTimer->stop();
  CloseDevice();
  // A recording not ended with "録音終了" is lost.
  FreeRecStream();
  // LoadFromFileClick just sets the flag and closes the form; the loading happens here, after the
  // timers have stopped and the device is released. The flag is cleared before the call.
  if (loadFromFile_ && editor != nullptr) {
    loadFromFile_ = false;
    editor->LoadSoundFile();
  }
  editor = nullptr;
}

void TRecSoundF::OpenDevice() {
  CloseDevice();
  TRecSoundForRecF* microphone = RecSoundForRec();
  // Without a microphone device_ stays empty, and the form goes on without recording.
  if (microphone == nullptr || !microphone->Input().HasDevice()) return;
  const WaveFormat format = EditFormatOfIndex(formatIndex_);
  format_ = platform::PcmFormat{format.nChannels, format.nSamplesPerSec, format.wBitsPerSample};
  device_ = microphone->Input().Open(format_, ring_);
  // A device that opens but does not start is treated as none.
  if (device_ && !device_->Start()) device_.reset();
  if (!device_) return;
  // Collecting begins with an empty ring, and the fallback time counts from now.
  ring_.Discard();
  lastPoll_ = TheClock().NowMs();
  RecSoundModuleTimer->start();
}

void TRecSoundF::CloseDevice() {
  RecSoundModuleTimer->stop();
  // The device goes before the ring is emptied, so that it cannot fill the ring again afterwards.
  device_.reset();
  ring_.Discard();
  recording_ = false;
}

void TRecSoundF::FreeRecStream() {
  if (!recStream_) return;
  recStream_->Clear();
  recStream_.reset();
}

void TRecSoundF::RecSoundTimerTimer() {
  // CaptureCollecting() is held during a poll, so a timer firing inside ProcessBuffer cannot start
  // a second one. A poll refused here leaves lastPoll_ alone, which lets the slow timer try again.
  if (!ModeFlags().BoardRunning || CaptureCollecting()) return;
  CaptureCollecting() = true;
  lastPoll_ = TheClock().NowMs();
  if (device_) {
    device_->CatchUp();
    // The last argument is the zero level of the format: 128 for unsigned 8-bit samples, 0 for
    // signed 16-bit ones.
    ring_.Collect([this](const uint8_t* data, size_t bytes) { ProcessBuffer(data, bytes); },
                  format_.bits == 8 ? 128 : 0);
  }
  CaptureCollecting() = false;
}

void TRecSoundF::ProcessBuffer(const uint8_t* data, size_t bytes) {
  if (!device_) return;
  std::tie(leftLevel_, rightLevel_) = BufferLevels(data, bytes, format_.bits, format_.channels);
  if (editor != nullptr) {
    LeftLevelBar2->setValue(std::min(leftLevel_, 128));
    RightLevelBar2->setValue(std::min(rightLevel_, 128));
  }
  // The levels above are shown before recording too, so the user can adjust the volume first.
  if (!recording_) return;
  // The stream is made with the first recorded buffer. If none arrives it stays null, and
  // StopRecBtnClick inserts nothing.
  if (!recStream_) {
    recStream_ = std::make_unique<TVFile>(FileM().scratchFile(), "*RecSound");
    recStream_->Clear();
  }
  recStream_->Seek(recStream_->GetSize());
  recStream_->Write(data, static_cast<int64_t>(bytes));
  // Bytes per second, computed in 64 bits: 22050 Hz with 16 bits in mono gives 44100, so 88200
  // bytes are 2000 ms and the title shows 2.0.
  const int64_t perSecond = int64_t{format_.bits / 8} * format_.rate * format_.channels;
  const int64_t ms = perSecond > 0 ? recStream_->GetSize() * 1000 / perSecond : 0;
  char caption[64];
  std::snprintf(caption, sizeof caption, "録音中 -%8.1f秒", static_cast<double>(ms) * 0.001);
  // Polls come far more often than the tenths change, so the title is set just when its text
  // differs.
  if (windowTitle() != QString::fromUtf8(caption)) setWindowTitle(QString::fromUtf8(caption));
}

void TRecSoundF::StartRecBtnClick() {
  RecSoundTimerTimer();
  setWindowTitle(QString::fromUtf8("録音中 -     0.0秒"));
  // What is still queued came before the press.
  RecSoundTimerTimer();
  // The order counts: the queue is drained while recording_ is still false, so old sound reaches
  // the bars but not the stream. The rest is discarded, and then recording begins.
  ring_.Discard();
  recording_ = true;
  LoadFromFileBtn->setEnabled(false);
  StartRecBtn->setEnabled(false);
  StopRecBtn->setEnabled(true);
}

void TRecSoundF::StopRecBtnClick() {
  // The last poll must come before CloseDevice, which empties the ring and ends the recording;
  // otherwise the final moments would be missing.
  RecSoundTimerTimer();
  CloseDevice();
  if (recStream_ && editor != nullptr) {
    // Writing left the position at the end, so it goes back to the start for the insertion. This
    // has to happen before accept(), because hiding the form clears editor.
    recStream_->Seek(0);
    editor->InsertPcm(nullptr, *recStream_);
  }
  FreeRecStream();
  accept();
}

void TRecSoundF::CancelBtnClick() {
  // The recording is dropped without reaching the editor.
  CloseDevice();
  FreeRecStream();
  reject();
}

void TRecSoundF::LoadFromFileClick() {
  loadFromFile_ = true;
  accept();
}

// The mixer opens as a normal window, which could not come in front of forms that stay on top.
void TRecSoundF::LeaveTopmost() {
  for (QWidget* form : {static_cast<QWidget*>(editor), static_cast<QWidget*>(this)}) {
    if (form == nullptr) continue;
    platform::Ui().SetStayOnTop(platform::IdOf(form), false);
    form->raise();
  }
}

// The desktop's mixer from the search path, on one of its pages; nothing when it is missing.
void TRecSoundF::StartMixer(const char* page) {
  // The forms give up staying on top even when no mixer is found afterwards.
  LeaveTopmost();
  const std::string mixer = platform::FindOnPath("pavucontrol");
  if (!mixer.empty()) startProgram({mixer, page});
}

// Connected to the recording volume button; BitBtn2Click serves the playback volume button.
void TRecSoundF::BitBtn1Click() { StartMixer("--tab=4"); }

void TRecSoundF::BitBtn2Click() { StartMixer("--tab=3"); }

}  // namespace quillory
