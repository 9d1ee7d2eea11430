// Camera execution parts: the live picture, its control bar and buttons, and recording frames.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "board/Geometry.h"
#include "board/Obj.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "media/Services.h"
#include "parts/Exeobj.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

namespace {

// The bar's final text spells this number out, so the two must change together.
constexpr size_t kMaxFrames = 1000;
constexpr uint32_t kBarGrey = 0xE0E0E0E0;
constexpr uint32_t kBarRed = 0xE0FF0000;
constexpr uint32_t kBarGreen = 0xE0008000;

// The elapsed intervals with as many decimals as the interval's size asks for.
std::string ElapsedText(double intervals, double interval) {
  // The bounds are inclusive: an interval of 10 still gets one decimal, and 2.5 elapsed intervals
  // of 50 read "2.50".
  const int decimals = interval <= 10      ? 1
                       : interval <= 100   ? 2
                       : interval <= 1000  ? 3
                       : interval <= 10000 ? 4
                                           : 5;
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, intervals);
  return text;
}

// Divides 64 by the part's scale so that the bar keeps its size on the screen when the part is
// scaled: scale 2 gives 32 and scale -0.5 gives 128. A scale of 0 makes the quotient infinite and
// falls back to 64.
int32_t BarUnit(double scale) {
  const double v = 64.0 / std::fabs(scale);
  return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, 1.0, 1e6)) : 64;
}

// The half `half` of a two-button bar grown inwards by (dx, dy).
TRect Inset(const TRect& half, int32_t dx, int32_t dy) {
  return {half.left + dx, half.top + dy, half.right - dx, half.bottom - dy};
}

}  // namespace

// Moving from an optional leaves it engaged, and an engaged frames_ means that a recording is
// going on; hence the explicit reset.
std::optional<RecordedFrames> TExeObjData::TakeRecordedFrames() {
  std::optional<RecordedFrames> taken = std::move(frames_);
  frames_.reset();
  return taken;
}

// Engages frames_ with an empty list, which is what makes DrawCamera record. Start and next due
// time are the same step, so the first picture drawn is taken at once.
void TExeObjData::StartRecording() {
  RunService().StopPlay(*owner_, nullptr);
  recording_ = ParseRecordingText(owner_->text, owner_->width, owner_->height);
  recordingStart_ = nextFrameDue_ = static_cast<uint32_t>(RunService().StepCounter());
  frames_.emplace();
}

// Called from drawing, so a frame is stored only when the part is painted. Frames go to the
// streams "rec0", "rec1" and so on, numbered by how many are already kept.
void TExeObjData::RecordFrame(TImg& image) {
  const uint32_t now = static_cast<uint32_t>(RunService().StepCounter());
  if (now < nextFrameDue_ || !frames_) return;
  if (frames_->times.size() < kMaxFrames && image.HasPixels()) {
    TVFile stream(File(), StreamName("rec" + std::to_string(frames_->times.size())));
    std::unique_ptr<TImg> scaled;
    TImg* frame = &image;
    if (image.width() != recording_.width || image.height() != recording_.height) {
      scaled = TImg::CreateScaled(recording_.width, recording_.height, image);
      frame = scaled.get();
    }
    WriteBlob(&stream, *frame, 100);
    // Width and height share one number: 640 by 480 gives 640 + 480 * 65536 = 31457920. It can be
    // taken apart only while the width stays below 65536.
    frames_->sizes.push_back(frame->width() + frame->height() * 65536);
    frames_->times.push_back(now);
  }
  // The schedule keeps its pace after the cap, so the elapsed text stays right.
  const double step = recording_.interval * 100;
  // Intervals missed between two paints are skipped, not made up. With interval 2 the step is 200;
  // started at 1000 and painted at 1450, n is 2.25 and the next frame is due at 3 * 200 + 1000 =
  // 1600.
  const double n = (now - recordingStart_) / step;
  nextFrameDue_ = static_cast<uint32_t>((std::floor(n) + 1) * step + recordingStart_);
}

// Gives a grey text bar during a recording, and otherwise two buttons for a camera part with more
// than one page. Null means that no bar is shown, which DrawCamera passes on to HitControlBar as
// width 0.
std::unique_ptr<TImg> TExeObjData::BuildControlImage() {
  if (execKind_ != execCamera || !IsShownDocument()) return nullptr;
  const int32_t w = BarUnit(owner_->scaleX), h = BarUnit(owner_->scaleY);
  if (frames_) {
    const std::string text =
        frames_->times.size() >= kMaxFrames
            ? "録画終了 1000"
            : "録画" + ElapsedText((RunService().StepCounter() - double(recordingStart_)) /
                                       (recording_.interval * 100),
                                   recording_.interval);
    // One character is about half the bar's height wide.
    const int32_t width = std::max<int32_t>(h, static_cast<int32_t>(text.size() / 3 + 2) * h / 2);
    // The width takes three UTF-8 bytes as one character: "録画2.5" has 9 bytes, so at h = 64 the
    // bar is (3 + 2) * 64 / 2 = 160 wide.
    auto bar = std::make_unique<TImg>(width, h);
    bar->Fill(kBarGrey);
    bar->DrawText(text, h * 2 / 3, 0xFF0000, true);
    return bar;
  }
  if (owner_->PageCount() == 1) return nullptr;
  const bool on = owner_->pageIndex != 0;
  auto bar = std::make_unique<TImg>(2 * w, h);
  const TRect place = bar->placeRect();
  const TRect left{place.left, place.top, place.left + w, place.bottom};
  const TRect right{place.left + w, place.top, place.right, place.bottom};
  for (const TRect& half : {left, right}) bar->FillRect(Inset(half, w / 10, h / 10), kBarGrey);
  if (on) {
    // While the camera is on, the left button is the one that starts a recording; CameraButton
    // gives it number 0.
    bar->FillEllipse(Inset(left, w / 5, h / 5), kBarRed);
  } else {
    // Pause bars: the camera is off.
    const int32_t top = place.top + h / 5, bottom = top + (h - (2 * h) / 5);
    // The offsets count from -w, the left edge of a centred bar 2 * w wide. With w = 64 the strips
    // begin at -48 and -29 and are 12 wide.
    for (const int32_t x : {w * 5 / 20 - w, w * 11 / 20 - w})
      bar->FillRect({x, top, x + w / 5, bottom}, kBarRed);
  }
  bar->FillRect(Inset(right, w / 5, h / 5), kBarGreen);
  return bar;
}

// Works on the bar size left by the last DrawCamera, so it must follow a paint. With no bar, a
// camera part reports a hit at every point and presses no button.
bool TExeObjData::HitControlBar(double x, double y, bool click) {
  if (barWidth_ == 0) return execKind_ == execCamera;
  DrawTransform t;
  owner_->GetBoundsRect(nullptr, 1, 1, &t);
  const int32_t px = static_cast<int32_t>(t.toLocal.X(x, y)), py = static_cast<int32_t>(t.toLocal.Y(x, y));
  const int32_t w = owner_->width, h = owner_->height;
  // Local coordinates have their origin at the part's centre. For a part of 640 by 480 with a bar
  // of 128 by 64, the bar covers x from -320 to -193 and y from 176 to 239.
  const int32_t bottom = h - h / 2, left = -(w / 2);
  // To the right the strip reaches the part's edge, not the bar's end; a click beyond the bar
  // becomes button 2.
  if (px < left || px >= left + w || py < bottom - barHeight_ || py >= bottom) return false;
  if (!click) return true;
  // A click on the bar is the user switching the camera on: no further question.
  clickConsent_ = true;
  if (px < left + barWidth_ / 2)
    CameraButton(0);
  else if (px < left + barWidth_)
    CameraButton(1);
  else
    CameraButton(2);
  // Cleared even if no attachment used it up, so that the consent cannot carry over to a later one
  // the user did not click for.
  clickConsent_ = false;
  return true;
}

// Frames already recorded come first: whichever button was hit, they are handed on. Otherwise,
// with the camera on, button 0 records, 1 switches off and 2 does nothing; with it off, button 1
// stays at page 0 and the others switch it on.
void TExeObjData::CameraButton(int32_t button) {
  if (ModeFlags().player) return;
  if (frames_ && !frames_->times.empty()) {
    PostFramesCommand();
    return;
  }
  if (owner_->pageIndex != 0) {
    if (button == 0) {
      StartRecording();
    } else if (button == 1) {
      owner_->SetPagePos(0);
      owner_->anim.mouseModes = 0;
      owner_->MarkChanged();
    }
    return;
  }
  if (button == 1) {
    owner_->SetPagePos(0);
    owner_->anim.mouseModes = 0;
  } else {
    owner_->SetPagePos(1.0);
  }
  owner_->MarkChanged();
}

// A camera part with one page is steered by its page position alone: a position other than 0
// attaches the device, exactly 0.2 also starts a recording, and any other position hands on the
// frames recorded so far.
void TExeObjData::SingleCameraPageChanged() {
  if (execKind_ != execCamera || ModeFlags().player) return;
  if (owner_->pagePos != 0) AttachCamera(1);
  if (owner_->pagePos == 0.2)
    StartRecording();
  else if (frames_ && !frames_->times.empty())
    PostFramesCommand();
}

void TExeObjData::Deactivate() {
  if (ModeFlags().player) return;
  if (frames_) owner_->SetPagePos(0);
  // During a run a hidden camera keeps its device; it is let go only when the board has stopped.
  if (!BoardRunning() && execKind_ == execCamera) {
    DetachCamera();
    // The next run attaches it again.
    attachPending_ = true;
  }
}

// The frame is recorded before the bar is blended in, so the bar does not show up in recordings.
void TExeObjData::DrawCamera(TImg& target, const DrawTransform& t, int32_t opacity) {
  const int32_t w = owner_->width, h = owner_->height;
  if (!currentImage_) currentImage_ = LoadImage(picture_.get(), {0, 0, w, h});
  TImg& image = *currentImage_;
  if (!image.HasPixels()) return;
  if (execKind_ == execCamera && frames_ && !ModeFlags().player) RecordFrame(image);
  std::unique_ptr<TImg> bar = BuildControlImage();
  // Kept for HitControlBar, which has to match clicks against the bar as it was last painted.
  barWidth_ = bar ? bar->width() : 0;
  barHeight_ = bar ? bar->height() : 0;
  std::unique_ptr<TImg> saved;
  TRect barPlace;
  if (bar && !WhiteboardService().RenderingForSelf() && bar->width() < image.width() &&
      bar->height() < image.height()) {
    // Only the pixels under the bar are kept aside, not the whole frame.
    const TRect place = image.placeRect();
    barPlace = {place.left, place.bottom - bar->height(), place.left + bar->width(), place.bottom};
    // currentImage_ outlives this paint. Without putting these pixels back at the end, the
    // half-transparent bar would build up with each repaint and get into the next recorded frame.
    saved = TImg::CreateInRect(barPlace.left, barPlace.top, barPlace.right, barPlace.bottom);
    for (int32_t y = 0; y < saved->height(); ++y)
      std::copy_n(image.Row(barPlace.top - place.top + y), saved->width(), saved->Row(y));
    bar->DrawTo(image, barPlace, 128);
  }
  const Affine& m = t.toLocal;
  const TRect targetPlace = target.placeRect();
  if (!IsWholePixelShift(m)) {
    const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    image.DrawAffine(target, targetPlace, matrix, opacity, w * 0.5, h * 0.5);
  } else {
    const int32_t dx = static_cast<int32_t>(m.c), dy = static_cast<int32_t>(m.f);
    // The target's place is moved into the part's coordinates, cut to the part's box and moved
    // back, so r holds just the target pixels the picture covers.
    const TRect r = Shifted(Intersect(Shifted(targetPlace, dx, dy), CenteredRect(w, h)), -dx, -dy);
    if (!r.IsEmpty() && image.width() == w && image.height() == h) {
      const int32_t sx = r.left + dx + w / 2, sy = r.top + dy + h / 2;
      // The start index counts rows of w pixels, which is why the image must have exactly the
      // part's size. Column 10 of row 2 in a width of 640 is 10 + 640 * 2 = 1290.
      image.DrawPartTo(target, r, opacity, sx + w * sy);
    }
  }
  if (saved) {
    const TRect place = image.placeRect();
    for (int32_t y = 0; y < saved->height(); ++y)
      std::copy_n(saved->Row(y), saved->width(), image.Row(barPlace.top - place.top + y));
  }
}

}  // namespace quillory
