// `TRecSoundF`, the sound editor's recording dialog: live levels of the microphone's two channels, a
// recording in the editor's format that "録音終了" inserts at the editor's selection start, the system's
// recording and playback mixers, and the switch to loading a sound file instead. The full program only;
// made per use by the editor and shown modally.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Audioin.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace quillory {

class TSoundEditF;
class TVFile;

// The levels of one buffer, per channel: the larger distance of the maximum and the minimum from the
// rounded mean; 16-bit levels divided by 256. Mono gives both channels the same level.
std::pair<int32_t, int32_t> BufferLevels(const uint8_t* data, size_t bytes, int32_t bits, int32_t channels);

class TRecSoundF final : public QDialog {
 public:
  static constexpr size_t kBuffers = 128;
  static constexpr size_t kBufferBytes = 2048;

  TRecSoundF();
  ~TRecSoundF() override;
  TRecSoundF(const TRecSoundF&) = delete;
  TRecSoundF& operator=(const TRecSoundF&) = delete;

  // Set by the editor before showing.
  TSoundEditF* editor = nullptr;
  // Starts a mixer program (tests record the words).
  std::function<int(const std::vector<std::string>&)> startProgram;

  // --- The form's events ---
  void FormShow();
  void FormHide();
  void StartRecBtnClick();
  void StopRecBtnClick();
  void CancelBtnClick();
  void LoadFromFileClick();
  void BitBtn1Click();
  void BitBtn2Click();
  // Collects the filled buffers (the fast timer's and the fallback timer's work).
  void RecSoundTimerTimer();

  bool Recording() const { return recording_; }
  int32_t LeftLevel() const { return leftLevel_; }
  int32_t RightLevel() const { return rightLevel_; }
  bool DeviceOpen() const { return device_ != nullptr; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void OpenDevice();
  void CloseDevice();
  void ProcessBuffer(const uint8_t* data, size_t bytes);
  void FreeRecStream();
  // The dialog and its editor out of always-on-top, in front of the normal windows.
  void LeaveTopmost();
  void StartMixer(const char* page);

  int32_t formatIndex_ = 0;
  platform::PcmFormat format_;
  platform::CaptureRing ring_{kBuffers, kBufferBytes};
  std::unique_ptr<platform::CaptureDevice> device_;
  uint64_t lastPoll_ = 0;
  bool recording_ = false;
  bool loadFromFile_ = false;
  bool shown_ = false;
  int32_t leftLevel_ = 0;
  int32_t rightLevel_ = 0;
  std::unique_ptr<TVFile> recStream_;

  QPushButton* LoadFromFileBtn = nullptr;
  QPushButton* StartRecBtn = nullptr;
  QPushButton* StopRecBtn = nullptr;
  QProgressBar* LeftLevelBar2 = nullptr;
  QProgressBar* RightLevelBar2 = nullptr;
  QTimer* RecSoundModuleTimer = nullptr;
  QTimer* RecSoundModuleFastTimer = nullptr;
};

}  // namespace quillory
