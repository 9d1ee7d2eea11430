/*
 * Selects a rectangle of the desktop and turns it into a picture part, either a still cut from a
 * snapshot or a recording grabbed live. CaptureDesktop has to run first: the still is cut from
 * DesktopPicture and clicks are matched against WindowList, and it fills both. The pointer and
 * area-list handlers then change Selection in desktop coordinates, and SetSelection derives the
 * scaled frame, caption and button place from it before telling the form. Past their checks,
 * GetSimpleImage and RecordScreenSequence both empty the snapshot and the list, so another still
 * needs a new CaptureDesktop.
 */
#include "media/Recscreen.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Clock.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Vfile.h"
#include "media/Recordedpages.h"
#include "media/Recsoundforrec.h"
#include "media/Screenrecsound.h"
#include "media/Soundstream.h"
#include "parts/Imageobj.h"
#include "platform/Freespace.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

// Compared with dx*dx + dy*dy, so a drag begins 20 pixels from the press: a move of 12 across and
// 16 down gives 144 + 256 = 400 and just counts.
constexpr int32_t kDragDistanceSquared = 400;
constexpr int32_t kSettleTries = 5;
constexpr int32_t kBandRows = 4;
constexpr uint32_t kStartWaitMostMs = 60000;
constexpr uint32_t kStartAfterMs = 3000;
constexpr uint32_t kMouseButtons = platform::kPressLeft | platform::kPressRight | platform::kPressMiddle;
// Row i belongs to area-list entry i + 3; AreaComboBoxChange checks for 3 to 6 before it indexes
// here, so a new size needs that range widened too.
constexpr int32_t kAreaSizes[][2] = {{800, 600}, {640, 480}, {320, 240}, {160, 120}};

int32_t Trunc(double v) { return static_cast<int32_t>(std::trunc(v)); }

// The right and bottom edges lie outside, so a point on the border of two adjoining windows
// belongs to one of them.
bool Contains(const platform::Rect& r, platform::Point p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// The PCM format of a sound-format choice as the sound part stores it.
WaveFormat RecordedWaveFormat(int32_t choice) {
  const RecordSoundFormat pcm = SoundFormatForChoice(choice);
  WaveFormat format;
  format.nChannels = static_cast<uint16_t>(pcm.channels);
  format.nSamplesPerSec = static_cast<uint32_t>(pcm.rate);
  format.wBitsPerSample = static_cast<uint16_t>(pcm.bits);
  // The block size must come before the byte rate, which is built from it: 2 channels of 16 bits
  // make 4 bytes a block, and at 22050 blocks a second 88200 bytes.
  format.nBlockAlign = static_cast<uint16_t>(pcm.channels * pcm.bits / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  return format;
}

// Depths without a case of their own go to 32. RecordScreenSequence refuses 8 bits and fewer
// beforehand, so from there the first case means 9 to 15.
int32_t CaptureBits(int32_t depth) {
  if (depth <= 15) return 15;
  if (depth == 16 || depth == 24) return depth;
  return 32;
}

}  // namespace

// One object for the whole program, made on the first call. Callers get a reference, so what
// RecordScreenSequence assigns is what the next reader sees.
RecScreenSettings& TheRecScreenSettings() {
  static RecScreenSettings settings;
  return settings;
}

// --- The start dialog's choices ---

RecordingChoices RecordingChoices::From(const RecScreenSettings& settings) {
  RecordingChoices c;
  c.cursorDisplay = settings.cursorDisplay + 1;
  c.stop = settings.stopMode & 3;
  c.stopOnPrintScreen = (settings.stopMode & 4) == 0;
  c.sound = settings.soundFormat < 0 ? 1 : settings.soundFormat;
  c.start = settings.startMode & 3;
  c.startOnPrintScreen = (settings.startMode & 4) == 0;
  c.rate = settings.checkRate;
  return c;
}

RecScreenSettings RecordingChoices::Settings() const {
  RecScreenSettings s;
  s.mousePartName = mouse < 1 ? "" : mouseCaption;
  s.cursorDisplay = cursorDisplay - 1;
  // A group with no button chosen is -1 and has to become 0 before the flag is added: -1 + 4 would
  // be 3, which From reads back as choice 3 with PrintScreen on.
  s.stopMode = std::max(stop, 0) + (stopOnPrintScreen ? 0 : 4);
  s.soundFormat = sound;
  s.startMode = std::max(start, 0) + (startOnPrintScreen ? 0 : 4);
  s.checkRate = rate;
  return s;
}

// --- The desktop of a recording ---

uint32_t DesktopRecorderHost::NowMs() { return TickCount(); }

// The deadline is set after the events have been pumped, so the time they take comes on top of the
// pause. No events are handled while it sleeps; a negative `ms` counts as 0.
void DesktopRecorderHost::Wait(int32_t ms) {
  ProcessMessagesGuarded();
  const uint64_t until = TheClock().NowMs() + static_cast<uint64_t>(std::max(ms, 0));
  while (TheClock().NowMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool DesktopRecorderHost::Grab(const platform::Rect& area, CaptureBitmap& into) {
  platform::ScreenGrab grab;
  // A grab of another size than the bitmap is refused and leaves `into` as it was, so a caller
  // must be ready for a frame that does not come.
  if (!platform::Ui().GrabScreen(area, grab) || grab.width != into.width() || grab.height != into.height())
    return false;
  // The top byte of each pixel is forced to 255, whatever the grab left there, so that it makes no
  // difference between two frames.
  for (uint32_t& pixel : grab.pixels) pixel |= 0xFF000000u;
  into.Store(grab.pixels);
  return true;
}

// No value means that the desktop's cursor cannot be read; RecordScreenSequence asks once before
// it starts, to warn the user.
std::optional<uint64_t> DesktopRecorderHost::CursorSerial() {
  platform::DesktopCursorShape shape;
  if (!platform::Ui().DesktopCursor(shape)) return std::nullopt;
  return shape.serial;
}

std::optional<platform::CursorPicture> DesktopRecorderHost::CursorCopy() {
  platform::DesktopCursorShape shape;
  if (!platform::Ui().DesktopCursor(shape)) return std::nullopt;
  return shape.picture;
}

platform::Point DesktopRecorderHost::Pointer() { return platform::Ui().PointerPos(); }
uint32_t DesktopRecorderHost::ButtonsDown() { return platform::Ui().DesktopButtonsDown(); }
uint32_t DesktopRecorderHost::TakePresses(uint32_t which) { return platform::Ui().TakeDesktopPresses(which); }
bool DesktopRecorderHost::TaskbarActivated() { return ShellService().TaskbarActivated(); }
void DesktopRecorderHost::SetTaskbarActivated(bool on) { ShellService().SetTaskbarActivated(on); }

void DesktopRecorderHost::SetRecordingTitle() {
  // Calling an empty std::function throws, so a host without a title handler must be let through
  // here.
  if (setTitle) setTitle("[録画中]");
}

void DesktopRecorderHost::DropSound() {
  // Null in a recording without sound and outside the capture loop, since RecordScreenSequence
  // lends the pointer just for that loop.
  if (sound) sound->DropCaptured();
}

void DesktopRecorderHost::DrainSound() {
  if (sound && recordedSound) sound->Drain(*recordedSound);
}

void DesktopRecorderHost::ShowMessage(const std::string& text) { ShowInfoMessage(text); }

void DesktopRecorderHost::RestoreApplication() {
  if (!platform::Ui().IsAppActive()) ShellService().BringToFront();
}

// With this fixed depth the 256-colour check of RecordScreenSequence passes; an override can reach
// the other depths.
int32_t DesktopRecorderHost::ScreenDepth() { return 32; }

// --- The model ---

RecScreenModel::RecScreenModel(RecScreenForm& form, DesktopRecorderHost& host) : form_(form), host_(host) {
  const std::vector<platform::MonitorInfo> monitors = platform::Ui().Monitors();
  if (!monitors.empty()) {
    // DesktopRect grows from the first monitor to the union of them all, so its left and top can
    // be negative: a 1280 wide monitor left of a 1920 wide one at 0 gives left -1280 and width
    // 3200. Code that indexes the picture must subtract these origins.
    DesktopRect = monitors.front().bounds;
    for (const platform::MonitorInfo& m : monitors) {
      DesktopRect.left = std::min(DesktopRect.left, m.bounds.left);
      DesktopRect.top = std::min(DesktopRect.top, m.bounds.top);
      DesktopRect.right = std::max(DesktopRect.right, m.bounds.right);
      DesktopRect.bottom = std::max(DesktopRect.bottom, m.bounds.bottom);
    }
  }
  // Without a monitor the scales stay at 1, as a desktop of no size would mean a division by zero.
  if (DesktopRect.Width() > 0 && DesktopRect.Height() > 0) {
    PictureScaleX = static_cast<double>(ImageWidth) / DesktopRect.Width();
    PictureScaleY = static_cast<double>(ImageHeight) / DesktopRect.Height();
  }
}

// The whole desktop; black where it cannot be read, so that the dialog still offers its windows.
void RecScreenModel::GrabDesktop(platform::ScreenGrab& into) {
  if (platform::Ui().GrabScreen(DesktopRect, into)) return;
  into.width = std::max(DesktopRect.Width(), 0);
  into.height = std::max(DesktopRect.Height(), 0);
  // The pixel count has to match width times height, because BandsEqual and GetSimpleImage index
  // the picture by these two numbers.
  into.pixels.assign(static_cast<size_t>(into.width) * static_cast<size_t>(into.height), 0);
}

// The rows at the board window's top and bottom edges, which change while the forms go.
bool RecScreenModel::BandsEqual(const platform::ScreenGrab& a, const platform::ScreenGrab& b) const {
  if (a.width != b.width || a.height != b.height) return false;
  const int32_t t = BoardBounds.top - DesktopRect.top, bottom = BoardBounds.bottom - DesktopRect.top;
  for (int32_t r = std::max(t, 0); r < std::min(bottom, a.height); ++r) {
    // Skips the middle of the board window. With t = 100 and bottom = 500, rows 100 to 104 and 497
    // to 499 are compared; bounds of no height compare nothing and count as equal.
    if (r > t + kBandRows && r <= bottom - kBandRows) continue;
    const size_t at = static_cast<size_t>(r) * static_cast<size_t>(a.width);
    if (!std::equal(a.pixels.begin() + at, a.pixels.begin() + at + a.width, b.pixels.begin() + at)) return false;
  }
  return true;
}

// Grabs until two pictures in a row agree in the bands, at most five times. With waits of 20 and
// 100 ms that is up to 600 ms of waiting. If it never settles, the last grab stays in
// DesktopPicture and is used all the same.
void RecScreenModel::SettleGrabs(int32_t firstWaitMs, int32_t againWaitMs) {
  platform::ScreenGrab previous;
  GrabDesktop(previous);
  ScreenDepth = host_.ScreenDepth();
  for (int32_t i = 0; i < kSettleTries; ++i) {
    host_.Wait(firstWaitMs);
    GrabDesktop(DesktopPicture);
    if (BandsEqual(DesktopPicture, previous)) return;
    previous = DesktopPicture;
    if (againWaitMs > 0) host_.Wait(againWaitMs);
  }
}

void RecScreenModel::CaptureDesktop(const RecScreenSettings& settings) {
  // The grab has to settle before the selection is set up, and the area change at the end also
  // clears SelectedWindow. ResizeSelectedWindow therefore puts its window back after calling this.
  SettleGrabs(20, 100);
  WindowList.clear();
  for (const platform::DesktopWindow& window : platform::Ui().DesktopWindows()) ListTopWindow(window);
  AreaIndex = 1;
  form_.ShowAreaIndex(AreaIndex);
  MousePartName = settings.mousePartName;
  AreaComboBoxChange(AreaIndex);
}

void RecScreenModel::ListTopWindow(const platform::DesktopWindow& window) {
  if (platform::Ui().GetFormInfo(window.handle) || !window.visible || window.title.empty()) return;
  ListedWindow entry{window.handle, window.title, window.frame, std::nullopt};
  // A window with an empty client area is listed without one, so that a second click on it cannot
  // select an area of no size.
  if (window.client.Width() > 0 && window.client.Height() > 0) entry.client = window.client;
  WindowList.push_back(std::move(entry));
}

void RecScreenModel::FormResize(int32_t width, int32_t height) {
  ImageLeft = 4;
  ImageTop = 32;
  // Leaves margins of 4 at the sides and the bottom and 32 at the top.
  const double availableWidth = width - 8, availableHeight = height - 36;
  const double dw = std::max(DesktopRect.Width(), 1), dh = std::max(DesktopRect.Height(), 1);
  // The tighter direction sets the scale, so the desktop keeps its proportions. A client area of
  // 500 x 405 leaves 492 x 369; for a 1920 x 1080 desktop the width is tighter, and the height
  // becomes 276.75, cut to 276.
  if (availableHeight / dh < availableWidth / dw) {
    ImageHeight = static_cast<int32_t>(availableHeight);
    ImageWidth = Trunc(availableHeight / dh * dw);
  } else {
    ImageWidth = static_cast<int32_t>(availableWidth);
    ImageHeight = Trunc(availableWidth / dw * dh);
  }
  // The scales are taken from the whole-pixel sizes just worked out, so that pointer positions map
  // back over exactly the picture shown. They can differ slightly between the two directions.
  PictureScaleX = ImageWidth / dw;
  PictureScaleY = ImageHeight / dh;
  // The selection stays the same in desktop coordinates, but its frame and the OK button have to
  // follow the new scale.
  SetSelection(Selection);
}

// Every display value is worked out again from `selection`, so code that assigns Selection
// directly must call this afterwards or the form shows the old frame.
void RecScreenModel::SetSelection(const platform::Rect& selection) {
  Selection = selection;
  const int32_t l = selection.left - DesktopRect.left, t = selection.top - DesktopRect.top;
  const int32_t r = selection.right - DesktopRect.left, b = selection.bottom - DesktopRect.top;
  Frame.left = Trunc(l * PictureScaleX + ImageLeft);
  Frame.top = Trunc(t * PictureScaleY + ImageTop);
  // The size is scaled by itself instead of scaling the right edge, so a selection of a given size
  // gets the same frame size wherever it lies.
  Frame.right = Frame.left + Trunc((r - l) * PictureScaleX);
  Frame.bottom = Frame.top + Trunc((b - t) * PictureScaleY);
  Caption = "PC画面の取り込み (" + std::to_string(selection.left) + "," + std::to_string(selection.top) + ") - (" +
            std::to_string(selection.right) + "," + std::to_string(selection.bottom) + ") サイズ [" +
            std::to_string(selection.Width()) + "x" + std::to_string(selection.Height()) +
            "] ﾄﾞﾗｯｸﾞで範囲を指定しOKﾎﾞﾀﾝで静止画取込";
  // Hidden while the button is held, so that it does not sit under the drag, and for an empty
  // selection, which has nothing to capture.
  OkVisible = !Pressed && l != r && t != b;
  if (OkVisible) {
    // Puts the button inside the lower right corner of the selection, reaching one pixel past it.
    OkAt.x = Trunc(r * PictureScaleX + ImageLeft - OkWidth + 1);
    OkAt.y = Trunc(b * PictureScaleY + ImageTop - OkHeight + 1);
  }
  form_.ShowSelection();
}

void RecScreenModel::Image1MouseDown(bool left, int32_t x, int32_t y) {
  if (!left) return;
  // Each press starts out as a click; Image1MouseMove turns it into a drag once the pointer has
  // gone far enough.
  Dragging = false;
  Pressed = true;
  press_ = {x, y};
}

void RecScreenModel::Image1MouseMove(bool leftHeld, int32_t x, int32_t y) {
  if (!leftHeld || !Pressed) return;
  const int32_t dx = x - press_.x, dy = y - press_.y;
  // Dragging stays set until the next press, so coming back near the start still sizes the
  // rectangle and does not turn it into a click.
  if (dx * dx + dy * dy >= kDragDistanceSquared) Dragging = true;
  if (!Dragging) return;
  // A pointer held beyond the picture selects up to its edge.
  x = std::clamp(x, 0, ImageWidth);
  y = std::clamp(y, 0, ImageHeight);
  platform::Rect r;
  // The smaller and larger coordinates are sorted out so that a drag can go in any direction. At a
  // scale of 0.25625, a drag from x 100 to 200 covers desktop columns 390 to 780, counted from
  // DesktopRect.left.
  r.left = Trunc(std::min(x, press_.x) / PictureScaleX) + DesktopRect.left;
  r.right = Trunc(std::max(x, press_.x) / PictureScaleX) + DesktopRect.left;
  r.top = Trunc(std::min(y, press_.y) / PictureScaleY) + DesktopRect.top;
  r.bottom = Trunc(std::max(y, press_.y) / PictureScaleY) + DesktopRect.top;
  SetSelection(r);
}

// The first match wins, so where windows overlap the order of WindowList decides. The result
// points into that list and dies with its next change.
const ListedWindow* RecScreenModel::WindowAt(platform::Point at) const {
  for (const ListedWindow& window : WindowList)
    if (Contains(window.bounds, at)) return &window;
  return nullptr;
}

const ListedWindow* RecScreenModel::Listed(platform::WindowId handle) const {
  for (const ListedWindow& window : WindowList)
    if (window.handle == handle) return &window;
  return nullptr;
}

void RecScreenModel::SelectWindow(const ListedWindow& window) {
  SelectedWindow = window.handle;
  const platform::Rect before = Selection;
  // Repeated clicks alternate: the bounds, then the client area, then the bounds again, as the
  // client area no longer equals them. Just Selection is set; the caller has to run SetSelection.
  Selection = window.bounds;
  if (Selection == before && window.client) Selection = *window.client;
}

bool RecScreenModel::Image1MouseUp(bool left, bool right, int32_t x, int32_t y) {
  if (right) return true;
  if (!left || !Pressed) return false;
  Pressed = false;
  if (Dragging) {
    AreaIndex = 0;
    form_.ShowAreaIndex(AreaIndex);
    // Run again with the same rectangle because Pressed is now false, which is what lets the OK
    // button appear.
    SetSelection(Selection);
    return false;
  }
  const platform::Point at{Trunc(DesktopRect.left + x / PictureScaleX), Trunc(DesktopRect.top + y / PictureScaleY)};
  if (const ListedWindow* window = WindowAt(at)) SelectWindow(*window);
  // Any selection other than the desktop-sized one at 0,0 is shown as entry 0. With that one,
  // entry 1 moves on to 2 and other entries go to 1, and AreaComboBoxChange sets the rectangle
  // anew.
  if (Selection != platform::Rect{0, 0, DesktopRect.Width(), DesktopRect.Height()}) {
    AreaIndex = 0;
    form_.ShowAreaIndex(AreaIndex);
  } else {
    AreaIndex = AreaIndex == 1 ? 2 : 1;
    form_.ShowAreaIndex(AreaIndex);
    AreaComboBoxChange(AreaIndex);
  }
  SetSelection(Selection);
  return false;
}

void RecScreenModel::AreaComboBoxChange(int32_t index) {
  AreaIndex = index;
  const std::vector<platform::MonitorInfo> monitors = platform::Ui().Monitors();
  const platform::MonitorInfo primary = monitors.empty() ? platform::MonitorInfo{} : monitors.front();
  if (index == 1) {
    SelectedWindow = 0;
    SetSelection(primary.bounds);
  } else if (index == 2) {
    SetSelection(primary.workArea);
  } else if (index >= 3 && index <= 6) {
    const int32_t w = kAreaSizes[index - 3][0], h = kAreaSizes[index - 3][1];
    // The question comes up just when a window is selected. Refusing it drops that window and
    // selects a plain rectangle of the size at 0,0.
    if (SelectedWindow != 0 && AskYesNo("選択中のｳｨﾝﾄﾞｳｻｲｽﾞを指定ｻｲｽﾞに変更しますか？")) {
      ResizeSelectedWindow(w, h);
      return;
    }
    SelectedWindow = 0;
    SetSelection({0, 0, w, h});
  }
}

// Resizes the selected window, then takes the desktop picture and the window list afresh, since
// both show the old size.
void RecScreenModel::ResizeSelectedWindow(int32_t w, int32_t h) {
  const platform::Rect before = Selection;
  const platform::WindowId handle = SelectedWindow;
  const ListedWindow* window = Listed(handle);
  bool clientSelected = false;
  if (window != nullptr) {
    Selection = window->bounds;
    // If the selection was not the window's bounds, it was the client area that should get the new
    // size, so the frame is added. With bounds of 816 x 639 around a client area of 800 x 600, a
    // wish for 640 x 480 asks for 656 x 519.
    clientSelected = Selection != before && window->client;
    if (clientSelected) {
      w += window->bounds.Width() - window->client->Width();
      h += window->bounds.Height() - window->client->Height();
    }
  }
  if (!platform::Ui().ResizeDesktopWindow(handle, w, h)) {
    Selection = before;
    ShowErrorMessage("ｳｨﾝﾄﾞｳｻｲｽﾞの変更に失敗しました。");
    return;
  }
  ProcessMessagesGuarded();
  // The form must be gone before the new grab, or it would be in the picture.
  form_.HideForm();
  WindowList.clear();
  AreaIndex = 1;
  form_.ShowAreaIndex(AreaIndex);
  CaptureDesktop(TheRecScreenSettings());
  host_.SetTaskbarActivated(false);
  AreaIndex = 0;
  form_.ShowAreaIndex(AreaIndex);
  form_.ShowForm();
  // Looked up anew because the list was rebuilt and the old pointer is invalid. A window no longer
  // listed leaves the selection that CaptureDesktop made.
  const ListedWindow* again = Listed(handle);
  if (again == nullptr) return;
  SelectedWindow = handle;
  Selection = clientSelected && again->client ? *again->client : again->bounds;
  SetSelection(Selection);
}

// Cuts the selection out of the snapshot, so the picture shows the desktop as it was at
// CaptureDesktop and not at this call. The empty-selection exit keeps the snapshot for another
// try.
std::unique_ptr<TObj> RecScreenModel::GetSimpleImage() {
  const int32_t w = Selection.Width(), h = Selection.Height();
  if (w <= 0 || h <= 0) {
    ShowErrorMessage("範囲のサイズが０です。");
    return nullptr;
  }
  std::unique_ptr<TObj> part = TObj::CreateRoot("Image", kindPicture);
  part->SetSizeCentered(w, h, nullptr);
  // A window reaching past the desktop's edge leaves black where the desktop picture has no pixels.
  TImg image(w, h);
  // The selection's corner in picture coordinates, negative if it starts before the desktop: with
  // sx = -8 the first eight columns come out black.
  const int32_t sx = Selection.left - DesktopRect.left, sy = Selection.top - DesktopRect.top;
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = image.Row(y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t px = sx + x, py = sy + y;
      const bool inside = px >= 0 && py >= 0 && px < DesktopPicture.width && py < DesktopPicture.height;
      const uint32_t pixel =
          inside ? DesktopPicture.pixels[static_cast<size_t>(py) * static_cast<size_t>(DesktopPicture.width) +
                                         static_cast<size_t>(px)]
                 : 0;
      row[x] = pixel | 0xFF000000u;
    }
  }
  if (auto* pictures = dynamic_cast<TImageObjData*>(part->kindData.get())) pictures->SetPageImage(0, &image, nullptr);
  ForgetDesktop();
  SetProgressTitle("", false);
  return part;
}

void RecScreenModel::ForgetDesktop() {
  WindowList.clear();
  DesktopPicture = {};
}

// The start conditions, tested in their order every 10 ms; a minute ends the wait in any case.
void RecScreenModel::WaitForStart(const RecordingChoices& c) {
  // Throws away presses from before the wait; otherwise the click that closed the dialog could
  // count as the mouse button that starts the recording.
  host_.TakePresses(platform::kPressEscape | platform::kPressNumLock | kMouseButtons | platform::kPressPrintScreen);
  const uint32_t begin = host_.NowMs();
  for (;;) {
    if (host_.TaskbarActivated()) break;
    // The unsigned difference stays right when the 32-bit counter wraps: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    const uint32_t waited = host_.NowMs() - begin;
    if (waited > kStartWaitMostMs || c.start == 0) break;
    if (c.start == 2) {
      // Looks at buttons held now and at presses since the last round, so a click shorter than one
      // wait is noticed too.
      if ((host_.ButtonsDown() & kMouseButtons) != 0 || host_.TakePresses(kMouseButtons) != 0) break;
    } else if (c.start == 1 && waited >= kStartAfterMs) {
      break;
    }
    if (c.startOnPrintScreen && host_.TakePresses(platform::kPressPrintScreen) != 0) break;
    // A key that would stop the recording also ends the wait. It does not cancel: the caller goes
    // on to record whichever condition ended the loop.
    if (c.stopCondition == RecordingStop::EscapeOrMinute && host_.TakePresses(platform::kPressEscape) != 0) break;
    if (c.stopCondition == RecordingStop::NumLock && host_.TakePresses(platform::kPressNumLock) != 0) break;
    host_.Wait(10);
  }
  // Uses up a PrintScreen still pending, so that the press that started the recording does not
  // stop it at once.
  host_.TakePresses(platform::kPressPrintScreen);
}

TObj* RecScreenModel::RecordScreenSequence(const RecordingChoices& choices, TObj& parent) {
  // Stored before the checks, so the choices are remembered even if the recording is refused.
  TheRecScreenSettings() = choices.Settings();
  MousePartName = TheRecScreenSettings().mousePartName;
  if (Selection.Width() <= 0 || Selection.Height() <= 0) {
    ShowErrorMessage("範囲のサイズが０です。");
    return nullptr;
  }
  if (ScreenDepth <= 8) {
    ShowErrorMessage("画面の色数が256色以下です。\r32000色以上の色数で行って下さい。");
    return nullptr;
  }
  // Without the desktop's cursor the recording shows the standard one.
  if (!host_.CursorSerial().has_value())
    ShowInfoMessage("ｶｰｿﾙ形状所得が出来ません。\rｶｰｿﾙ形状は、常に標準ｶｰｿﾙになります。\r");
  // Stays in force up to the SetMuteSounds(false) at the end; a return added in between would have
  // to undo it.
  RunService().SetMuteSounds(true);
  form_.SetTitles("[開始待ち(PrintScreen)]");
  form_.LeaveScreen();
  host_.SetTaskbarActivated(false);
  host_.Wait(1);
  // Waits for the forms to leave the screen and refreshes ScreenDepth. Its picture is not needed
  // and is dropped next, as the recorder grabs for itself.
  SettleGrabs(100, 0);
  ForgetDesktop();

  TObj& part = *TObj::CreateChild(parent, "Image", kindPicture, -1);
  std::unique_ptr<ScreenRecordingSound> sound;
  std::unique_ptr<TVFile> recordedSound;
  if (choices.sound != 0) {
    TRecSoundForRecF* microphone = RecSoundForRec();
    if (microphone != nullptr) sound = std::make_unique<ScreenRecordingSound>(microphone->Input());
    if (!sound || !sound->OpenWaveIn(choices.sound))
      ShowWarningMessage(
          "録音デバイスが開けません。録音なしで動作します。\rｻｳﾝﾄﾞﾚｺｰﾀﾞｰやｺﾝﾄﾛｰﾙﾊﾟﾈﾙ等で録音可能かどうかを確認下さい。");
    recordedSound = std::make_unique<TVFile>(FileM().scratchFile(), "*RecSound");
    // The stream has a fixed name in the scratch file, so it is emptied before use as well as
    // after.
    recordedSound->Clear();
  }
  WaitForStart(choices);

  const int32_t w = Selection.Width(), h = Selection.Height();
  CaptureBitmap bitmap(w, h, CaptureBits(ScreenDepth));
  part.SetSizeCentered(w, h, nullptr);
  TVFile temp(FileM().scratchFile(), "*TempData");
  temp.Clear();
  // The writer keeps a reference to `temp`, which therefore has to be declared before it and
  // outlive it.
  ScreenRecordWriter writer(h, bitmap.stride(),
                            [&temp](const uint8_t* data, size_t size) { temp.Write(data, static_cast<int64_t>(size)); });
  ScreenRecordingSettings settings;
  settings.area = Selection;
  settings.rateIndex = choices.rate;
  settings.stop = choices.stopCondition;
  settings.stopOnPrintScreen = choices.stopOnPrintScreen;
  settings.mouseChoice = choices.mouse;
  // Free space that cannot be read counts as 0 bytes in working out the limit.
  settings.diskLimit = FreeSpaceLimit(platform::FreeDiskBytes(ShellService().TempFolder()).value_or(0));
  host_.sound = sound.get();
  host_.recordedSound = recordedSound.get();
  ScreenRecorder recorder(host_, settings);
  recorder.RecordScreen(bitmap, writer);
  // The host outlives this call but the sound objects do not, so the borrowed pointers are taken
  // back as soon as the loop ends.
  host_.sound = nullptr;
  host_.recordedSound = nullptr;
  if (sound) sound->CloseWaveIn();

  form_.SetTitles("");
  SetProgressTitle("録画ﾃﾞｰﾀ処理中", true);
  RecordedScreen screen;
  screen.bitsPerPixel = bitmap.bitsPerPixel();
  screen.left = Selection.left;
  screen.top = Selection.top;
  screen.cursorDisplay = choices.cursorDisplay;
  screen.cursors = recorder.cursorCopies();
  screen.runMode = ModeFlags().BoardRunning;
  screen.mouseChoice = choices.mouse;
  // A stream that cannot be read becomes an empty one, and the builder runs with a size of 0.
  const std::vector<uint8_t> stream = temp.ReadWhole().value_or(std::vector<uint8_t>{});
  RecordedPageBuilder builder(part, screen);
  builder.BuildRecordedPages(stream.data(), stream.size());
  SetProgressTitle("", false);
  temp.Clear();

  // Choice 0 is raised to 1 just to have a valid format to work out; without sound a null pointer
  // is passed on instead of it.
  const WaveFormat format = RecordedWaveFormat(std::max(choices.sound, 1));
  // Recording leaves the position behind the last sound written, so it goes back to the start for
  // reading.
  if (recordedSound) recordedSound->Seek(0);
  FinishRecordingPart(part, recordedSound ? &format : nullptr, recordedSound.get());
  if (recordedSound) recordedSound->Clear();
  RunService().SetMuteSounds(false);
  return &part;
}

}  // namespace quillory
