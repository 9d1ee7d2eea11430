// The media import behind the file dialog `TDShowF`: a video or sound file becomes a picture part with
// one page per frame taken, timed as the frames were, and a sound part. Widget-free: the form shows it,
// passes the user's choices and pumps its events through the hooks below.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/Mediareader.h"

namespace quillory {

class TImg;
class TObj;
class TVFile;

// What the dialog's controls chose: the start and stop bars (0-100) and the frame-rate bar (1-30).
struct MediaImportChoice {
  int32_t startPosition = 0;
  int32_t stopPosition = 100;
  int32_t fpsPosition = 5;
  bool playSound = true;  // `PlaySoundCBox`
};

class MediaImport {
 public:
  // Shows the dialog for this import modally; its buttons call Load, TestPlay and Cancel.
  using Dialog = std::function<void(MediaImport&)>;
  explicit MediaImport(Dialog dialog);
  ~MediaImport();

  // `TDShowF::Import`: the file at `path` as a new parentless part, or none (a refused type, no media
  // in it, cancelled, nothing loaded). With `soundOnly` the video is left out.
  std::unique_ptr<TObj> Import(const std::string& path, bool soundOnly);
  // The extension (in lower case) belongs to a type the import leaves to others.
  static bool IsRefusedType(const std::string& path);
  // `TDShowF::FormatTime`: "mm:ss.ss".
  static std::string FormatTime(double seconds);

  // The frame-rate bar's first position for the file.
  int32_t InitialFpsPosition() const;
  // The media time a start or stop bar position stands for.
  double ChosenTime(int32_t position) const;
  // The nominal rate the frame-rate bar's positions are fractions of.
  double FrameRate() const { return kFrameRate; }
  double Start() const { return reader_.Start(); }
  double Stop() const { return reader_.Stop(); }
  double Duration() const { return reader_.Stop() - reader_.Start(); }
  const std::string& PartName() const { return partName_; }

  // `OkBtnClick`'s work: loads the chosen range into the part; a second call while loading stops it
  // (the frames so far stay, the sound is skipped). Shows "読込に失敗しました。" when no frame came.
  void Load(const MediaImportChoice& choice);
  // `TestPlayBtnClick`'s work: plays from the beginning to the chosen stop in real time, frames through
  // `onFrame` scaled to `previewWidth` x `previewHeight`, sound through the sound output; a second
  // call while playing stops it. Nothing is loaded.
  void TestPlay(const MediaImportChoice& choice, int32_t previewWidth, int32_t previewHeight);
  // `ShowPreview`'s picture: the file's first frame scaled onto `target`; false without video.
  bool PreviewFirstFrame(TImg& target);
  // `CancelBtnClick`: nothing more is loaded and the caller learns the user cancelled.
  void Cancel();
  bool Loading() const { return loading_; }
  bool TestPlaying() const { return testPlaying_; }

  // What the caller reads after Import.
  bool cancelled = false;
  bool foundVideo = false;
  bool foundSound = false;
  // Ends a loading or test play at its next step.
  bool stopflag = false;
  // "動画を縦480以下に調整": pages taller than 480 rows are scaled down to 480.
  bool limitHeight = true;

  // Hooks for the form: the media time reached (`TimeLabel`), the state text (`ActionLabel`), the frame
  // a test play shows; `pump` runs between steps and lets the user's presses arrive.
  std::function<void(double)> onTime;
  std::function<void(const std::string&)> onAction;
  std::function<void(const TImg&)> onFrame;
  std::function<void()> pump;

  static constexpr double kFrameRate = 30.0;

 private:
  bool LoadVideo(double chosenStart, double chosenStop, double interval);
  void LoadSound(double chosenStart, double chosenStop);
  void GatherSound(double from, double to, TVFile& pcm, bool fromStart);
  void ImportStill();
  void Time(double t);
  void Action(const std::string& text);
  void Pump();

  Dialog dialog_;
  MediaReader reader_;
  std::string partName_;
  bool takevideo_ = false;
  bool takesound_ = false;
  bool loading_ = false;
  bool testPlaying_ = false;
  std::unique_ptr<TObj> part_;
};

}  // namespace quillory
