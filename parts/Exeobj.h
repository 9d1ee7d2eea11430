// TExeObjData: the kind data of execution parts (kind 13), parts with one picture that act outside the
// board. Which action is chosen from the part's script variables (`ExecKind`). Streams:
//
//   name              contents
//   "<path>!0"        the picture: shorter than 5 bytes or exactly w*h*4 bytes: raw pixels (or one
//                     colour); any other length: an ImageBlob. A blob that happens to be w*h*4 bytes long
//                     gets 4 zero bytes appended so that it is never read as raw pixels.
//   "<path>!rec<n>"   recorded camera frame n (0..999), an ImageBlob at quality 100
//
// Launchers, camera and serial parts start nothing on their own: every launch and every first attach
// to a camera or serial device goes through the run engine's one launch permission.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
class TPFile;
class TVFile;
struct Affine;
struct DrawTransform;

enum ExecKind : int32_t {
  execLauncher = 0,   // none of the following
  execCamera = 1,     // `_CommandLine$` is "*CaptureImage.sys" (any case)
  execSerial = 2,     // `_USBDevice$` is not empty after trimming
  execTcpServer = 3,  // `_TCPServer$` is not empty after trimming; otherwise a launcher
};

// What the recording text of a camera part ("interval,WxH") gives for a part of w x h.
struct RecordingSettings {
  double interval = 0.01;  // seconds, at least 0.01
  int32_t width = 160;     // 160..w (w wins when smaller)
  int32_t height = 120;    // 120..h
};
RecordingSettings ParseRecordingText(const std::string& text, int32_t w, int32_t h);

// The target of an internet shortcut's bytes (the first 8192 are read): the text after the first
// "URL=", else "url=", else "=", up to the first control character, as UTF-8 when the bytes decode
// cleanly, else as CP932, trimmed. Empty without "=".
std::string UrlFileTarget(std::string_view bytes);

// The command as found relative to `baseFolder` (ending without "/"): for a command without a drive,
// scheme or leading "/", the shortest tail after a separator ("/" or "\") that names an existing file or
// folder under the base folder; the command unchanged when none does.
std::string FindInBaseFolder(const std::string& command, const std::string& baseFolder);

// The recorded frames a camera part hands to the picture built from them (board command 39).
struct RecordedFrames {
  std::vector<uint32_t> times;  // run-engine step per frame
  std::vector<int32_t> sizes;   // width + height * 65536 per frame
};

class TExeObjData final : public KindData {
 public:
  // A handle bound to "<path>!0"; launcher, quality 100, interval 0.01.
  explicit TExeObjData(TObj& owner);
  // During a run a camera part leaves the camera client and a serial part the serial link.
  ~TExeObjData() override;

  // Binds the picture handle to "<path>!0" again after the part's path changed.
  void ReopenStream();
  // Chooses the execution kind from the variables; detaches from the old service, attaches to the new.
  void UpdateKind();
  // The page hook: cameras on or off, serial ports open or closed, launchers run at page 0.
  void OnPageChanged();
  // Looks the command up under the board's folder, asks (the run's launch permission) and queues it on
  // the command thread as an argument vector. Nothing for a part of a board that is not shown.
  void RunCommand(const std::string& commandLine, const std::string& arguments);
  // The run's launch permission: asks whether the part may open `command` with `arguments` unless Yes to
  // All or No to All was answered earlier in the run.
  bool MayRun(const std::string& command, const std::string& arguments);
  // A run starts: the next launch, and the next device a part opens, asks again.
  static void ClearRunAnswers();
  // Makes the part a launcher of a file, folder, internet shortcut, shell link, "*name" or (empty path)
  // the clipboard text: script, memo, pages, label and icon. False when a ".url" file cannot be read.
  bool SetupFromPath(const std::string& path, const std::string& label);
  // Frames the picture (or `image`, changed in place) and adds the shortcut arrow; writes it raw.
  void AddShortcutMark(TImg* image);
  // Stores `image` (none: the stored picture) centred at w x h as an ImageBlob at the picture quality.
  void SetImage(const TImg* image);
  // The picture of `stream` on `rect`, remembering its quality; an empty image when the part's size does
  // not fit (board/Kinddata.h, PictureSizeFits).
  std::unique_ptr<TImg> LoadImage(TVFile* stream, const TRect& rect);
  // Nothing for a part whose size does not fit.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  // The camera control bar for the part's state; none for other parts.
  std::unique_ptr<TImg> BuildControlImage();
  // A run-mode release at board point (x, y): whether it hits the control strip; with `click` the
  // button acts (a click is the user's consent to switch the camera on).
  bool HitControlBar(double x, double y, bool click);
  void CameraButton(int32_t button);
  void SingleCameraPageChanged();
  // The camera part leaves the run or the visible page.
  void Deactivate();
  void Resize(const TRect& rect);
  TRect GetUsedRect();
  // Redraws the picture through `t` (target to source) into w x h, bilinear.
  void BakeTransform(const Affine& t, int32_t w, int32_t h);
  // For one save: a picture not yet stored at q or below moves to ":<path>!0" (listed in `names`) and
  // its encoding at q takes the name.
  void EncodeForSave(int32_t q, std::vector<std::string>& names);
  void Recompress(int32_t q);
  void FlushEditImage();
  void FreeEditImage();
  void FreeReadCache();
  uint32_t GetPixel(int32_t x, int32_t y);
  // A script changed the part's property `code`; a serial part sends its text as one byte.
  void OnTextChanged(SysVarCode code);

  // A clone takes a copy of `source`'s current image (none when it has none).
  void CopyCurrentImage(const TExeObjData& source);
  // The camera client's new frame becomes the current image.
  void SetCameraFrame(std::unique_ptr<TImg> frame);
  // The camera picture the client copies frames into; none before the first.
  TImg* cameraImage() { return currentImage_.get(); }
  // `image` becomes the live picture, drawn as a camera frame is (a shared board's background).
  void ShowLiveImage(std::unique_ptr<TImg> image);
  // The user made this camera part: it attaches without the launch question, as after a bar click.
  void ConsentToCamera() { cameraConsent_ = true; }
  // The frames recorded so far, handed over; the part forgets them.
  std::optional<RecordedFrames> TakeRecordedFrames();
  // Starts a recording now (button 0 with the camera on, or page position 0.2 of a one-page part).
  void StartRecording();

  ExecKind execKind() const { return execKind_; }
  bool cameraView() const { return cameraView_; }
  int32_t pictureQuality() const { return quality_; }
  const RecordingSettings& recording() const { return recording_; }
  int32_t controlBarWidth() const { return barWidth_; }
  int32_t controlBarHeight() const { return barHeight_; }
  const std::optional<RecordedFrames>& frames() const { return frames_; }
  TObj& owner() const { return *owner_; }
  TVFile* pictureStream() const { return picture_.get(); }

  // Fields the serial link keeps for the part.
  intptr_t portHandle = -1;
  std::string portSettings;
  std::string sendText;

 private:
  TPFile* File() const;
  std::string StreamName(const std::string& suffix) const;
  TRect Box() const;
  int64_t RawBytes() const;
  bool IsRawStream(TVFile* s);
  // The stored picture decoded on `rect` (LoadImage on the picture stream).
  std::unique_ptr<TImg> StoredPicture(const TRect& rect);
  // Writes `img` as an ImageBlob at `quality` with the length guard.
  void WriteBlob(TVFile* stream, TImg& img, int32_t quality);
  void WriteRaw(const TImg& img);
  ExecKind ChooseKind() const;
  bool IsShownDocument() const;
  bool BoardRunning() const;
  // Asks the run's launch permission before the part attaches to `device`; a bar click counts as consent,
  // and a Yes for the device holds until the run's answers are cleared.
  // A part that is not on the running board (before the run, a copy elsewhere) waits for the run's kind
  // update instead.
  bool MayAttach(const std::string& device);
  // The board window's own parts: those of the shown document and the page-background camera.
  bool OnRunningBoard() const;
  void AttachCamera(int32_t event);
  // The attach that waited for the running board, now that its kind is updated again.
  void AttachPending();
  void DetachCamera();
  void OpenSerial();
  void CloseSerial();
  void PostFramesCommand();
  // On the file-list board a board entry (".jpeg") or a command entry ("?") switches the board window
  // to another document instead of opening the file outside; true when `command` was such an entry.
  bool OpenFromListBoard(std::string command);
  void RecordFrame(TImg& image);
  void DrawCamera(TImg& target, const DrawTransform& t, int32_t opacity);
  void DrawPicture(TImg& target, const TRect& clip, const DrawTransform& t, int32_t opacity);
  void MakeLabel(const std::string& label);
  void SetIconPicture(const std::string& target);

  TObj* owner_;
  uint32_t recordingStart_ = 0;
  uint32_t nextFrameDue_ = 0;
  RecordingSettings recording_;
  int32_t quality_ = 100;
  int32_t barWidth_ = 0, barHeight_ = 0;
  std::unique_ptr<TVFile> picture_;
  std::unique_ptr<TImg> currentImage_;
  std::unique_ptr<TImg> readCache_;
  ExecKind execKind_ = execLauncher;
  bool cameraView_ = false;
  bool clickConsent_ = false;   // the user switched the camera on from its bar
  bool cameraConsent_ = false;  // the user added the camera part
  std::string allowedDevice_;   // the device the user let the part open when asked
  uint32_t allowedInRun_ = 0;   // the clearing of the run's answers that answer belongs to
  bool attachPending_ = false;  // an attach waits for the part to be on the running board
  std::optional<RecordedFrames> frames_;
};

// The execution kind's entry of the kind table and its draw routine.
void RegisterExeKind();

// The running program file is the full program, the only one that switches the board window to another
// document (file name compared without case).
bool IsFullProgramFile(const std::string& path);

}  // namespace quillory
