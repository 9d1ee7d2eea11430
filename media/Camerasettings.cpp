/*
 * Converts camera settings between the struct the dialog works with, the four packed words of
 * CameraDefaults, and a part's option word, size, scales and comma-separated text. Loading and
 * storing mirror each other, so a change to the bit layout or the text format has to be made on
 * both sides. New camera parts and the page-background camera take the same route: the defaults
 * are loaded and then stored into the part. Storing also drives the capture client, which reads
 * the device and the requested size back from the part, so the order of writes and client calls
 * matters.
 */
#include "media/Camerasettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "journal/Services.h"
#include "media/Captureimage.h"
#include "parts/Exeobj.h"
#include "parts/Imageobj.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr const char* kCameraPartMemo = "下側のボタンで録画と一時停止が出来ます。";
constexpr const char* kCameraScript = "_CommandLine$ = \"*CaptureImage.sys\";\r\n_CommandArg$ = \"\";\r\n\r\n";
// A click toggles @@P between 0.2 and 0; the pause script does the same with 0.1. A click here at
// 0.1 gives 0.2, so one state replaces the other.
constexpr const char* kRecButtonScript = "if(@MouseClick){(@@P!=0.2)?@@P=0.2:@@P=0;}\r\n@R =(@@P == 0)?0:255\r\n";
constexpr const char* kPauseButtonScript = "if(@MouseClick){(@@P!=0.1)?@@P=0.1:@@P=0;}\r\n";
// Runs parallel to kDisplaySizeItems, index for index. The {0, 0} at item 3 only holds the place
// of the full-screen entry, whose size comes from the parent part.
constexpr std::array<std::pair<int32_t, int32_t>, 7> kDisplaySizes{
    {{160, 120}, {320, 240}, {640, 480}, {0, 0}, {160, 90}, {320, 180}, {640, 360}}};
constexpr int32_t kFullScreenItem = 3;
constexpr int32_t kButtonSize = 64;
constexpr uint32_t kColourBit = 0x1000000;

// The leading decimal number of `text`; 0 when it has none.
double LeadingNumber(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Parsing stops at the first character that is not part of the number, so "0.2,320x240" gives
  // 0.2. Infinity and NaN count as no number.
  return end == text.c_str() || !std::isfinite(v) ? 0 : v;
}

// A number as the dialog writes it: the shortest general form.
std::string GeneralNumber(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", v);
  return buffer;
}

int32_t RecordSizeItemOf(const std::string& text) {
  // An unlisted size falls back to item 1, 320x240.
  const auto it = std::find(kRecordSizeItems.begin(), kRecordSizeItems.end(), text);
  return it == kRecordSizeItems.end() ? 1 : static_cast<int32_t>(it - kRecordSizeItems.begin());
}

// Stands in for the engine's flag while there is no engine.
bool& LooseDefaultsChanged() {
  static bool changed = false;
  return changed;
}

void LoadDefaults(CameraSettings& s, int32_t deviceCount) {
  const std::array<int32_t, 4>& words = CameraDefaults();
  // A zero word means nothing was stored yet; StoreCameraDefaults sets the top bit, so a stored
  // word cannot be zero.
  const int32_t flags = words[0] == 0 ? kBuiltinCameraFlags : words[0];
  s.transparent = flags & 0x100000;
  s.flipH = flags & 0x400000;
  s.flipV = flags & 0x800000;
  s.fitting = !(flags & 0x1000000);
  const int32_t device = words[2] & 0xFFFF;
  // With no camera listed, device 0 is still accepted; a number past the list falls back to 0.
  s.device = device < std::max(deviceCount, 1) ? device : 0;
  s.displayItem = flags & 0x1F;
  s.captureItem = (flags >> 8) & 0xFF;
  // The high half holds the record item plus one, so an unset word gives -1 and then item 1. For
  // example 0x00030001 is device 1 with record item 2.
  const int32_t record = static_cast<int32_t>(static_cast<uint32_t>(words[2]) >> 16) - 1;
  s.recordSizeItem = record >= 0 && record < static_cast<int32_t>(kRecordSizeItems.size()) ? record : 1;
  // The word counts hundredths of a second: 50 becomes "0.5".
  s.interval = words[1] == 0 ? "0.2" : GeneralNumber((words[1] & 0x7FFFFFFF) * 0.01);
  s.colour = (words[3] & 0xFFFFFF) == 0 ? 0xFFFFFF : words[3] & 0xFFFFFF;
}

void LoadFromPart(CameraSettings& s, const TObj& part) {
  // The size on screen is scale times size, rounded to whole pixels so that it can be compared
  // with the listed sizes.
  const auto shownW = static_cast<int32_t>(part.EffectiveScaleX() * part.width + 0.5);
  const auto shownH = static_cast<int32_t>(part.EffectiveScaleY() * part.height + 0.5);
  const auto [rw, rh] = TCaptureImageF::GetRequestedSize(&part);
  const size_t comma = part.text.find(',');
  // The text starts with the interval and the record size, as in "0.2,320x240,ReqSize=...". A text
  // with no comma or a zero interval is taken as not written by StoreCameraSettings, and both
  // values get their built-in settings.
  if (comma != std::string::npos && LeadingNumber(part.text) != 0) {
    s.interval = part.text.substr(0, comma);
    const std::string rest = part.text.substr(comma + 1);
    s.recordSizeItem = RecordSizeItemOf(rest.substr(0, rest.find(',')));
  } else {
    s.interval = "0.2";
    s.recordSizeItem = 1;
  }
  s.transparent = part.kindOptions & kCameraTransparent;
  s.flipH = part.kindOptions & kCameraFlipH;
  s.flipV = part.kindOptions & kCameraFlipV;
  s.fitting = !(part.kindOptions & kCameraNoFitting);
  s.displayItem = kOtherDisplayItem;
  // The first match wins. A part shown at 640x480 under a parent of that size gets item 2, while
  // 640x360 under an equal parent gets item 3, full screen, before item 6 is reached.
  for (int32_t i = 0; i < static_cast<int32_t>(kDisplaySizes.size()); ++i) {
    const bool parentSize = i == kFullScreenItem && part.parent && part.parent->width == shownW &&
                            part.parent->height == shownH;
    if (parentSize || (i != kFullScreenItem && kDisplaySizes[i] == std::pair{shownW, shownH})) {
      s.displayItem = i;
      break;
    }
  }
  s.otherDisplay = {shownW, shownH};
  const auto capture = std::find(CameraCaptureSizes.begin(), CameraCaptureSizes.end(), std::pair{rw, rh});
  s.captureItem = capture == CameraCaptureSizes.end() ? kOtherCaptureItem
                                                      : static_cast<int32_t>(capture - CameraCaptureSizes.begin());
  // Kept even when a listed size matched; the dialog shows it only for the "other" item.
  s.otherCapture = {rw, rh};
  s.colour = PartKeyColour(part.text);
}

// The board's aspect: the shown document's root, else the part's own root.
double BoardAspect(const TObj& part) {
  const TObj* root = ShellService().DocumentRoot();
  if (!root) root = part.root ? part.root : &part;
  // The result 0 tells StoreCameraSettings that there is no usable aspect, and it then skips the
  // fitting.
  return root->height > 0 ? static_cast<double>(root->width) / root->height : 0;
}

uint16_t CameraWordOf(const CameraSettings& s) {
  // The low byte is the device number that CameraDeviceOf reads back; the options are or-ed on top
  // of it.
  return static_cast<uint16_t>((s.device & 0xFF) | (s.transparent ? kCameraTransparent : 0) |
                               (s.flipH ? kCameraFlipH : 0) | (s.flipV ? kCameraFlipV : 0) |
                               (s.fitting ? 0 : kCameraNoFitting));
}

// --- the buttons of a camera part ---

// The 64 x 64 face: a translucent grey square with a lighter inner square, and the mark.
std::unique_ptr<TImg> ButtonFace(bool record) {
  auto img = std::make_unique<TImg>(kButtonSize, kButtonSize);
  for (int32_t y = 0; y < kButtonSize; ++y) {
    uint32_t* row = img->Row(y);
    for (int32_t x = 0; x < kButtonSize; ++x) {
      const bool inner = x >= 6 && x < kButtonSize - 6 && y >= 6 && y < kButtonSize - 6;
      const bool mark = x >= 12 && x < kButtonSize - 12 && y >= 12 && y < kButtonSize - 12;
      // Measured from the centre of the face to the centre of the pixel, which keeps both marks
      // symmetric.
      const double cx = x + 0.5 - kButtonSize / 2.0, cy = y + 0.5 - kButtonSize / 2.0;
      uint32_t pixel = inner ? 0x40E0E0E0 : 0x40808080;
      // A disc of radius 20, which just fits the 40-pixel mark area.
      if (record && mark && cx * cx + cy * cy <= 20.0 * 20.0) pixel = 0x80FF0000;
      // Two bars with a gap between them: columns 12 to 28 and 35 to 51 are painted, 29 to 34 keep
      // the inner grey.
      if (!record && mark && (cx < -3 || cx > 3)) pixel = 0x80008000;
      row[x] = pixel;
    }
  }
  return img;
}

// Reads the camera's size and scales, so the settings must have been stored in the camera before.
void AddCameraButton(TObj& camera, const std::string& name, bool record) {
  TObj& button = *TObj::CreateChild(camera, name, kindPicture, -1);
  button.InsertPage(button.PageCount(), "", -1);
  button.SetSizeCentered(kButtonSize, kButtonSize, nullptr);
  const std::unique_ptr<TImg> face = ButtonFace(record);
  if (button.kindData) static_cast<TImageObjData&>(*button.kindData).SetPageImage(0, face.get(), nullptr);
  button.anim.dragFlags = 0;
  // The inverse of the camera's scale cancels it, so a camera shown at half size gets buttons
  // scaled by 2. The lower bound avoids a division by zero.
  button.SetScaleX(1 / std::max(std::abs(camera.EffectiveScaleX()), 1e-10));
  button.SetScaleY(1 / std::max(std::abs(camera.EffectiveScaleY()), 1e-10));
  const int32_t l = -(camera.width / 2), t = -(camera.height / 2);
  const double halfW = button.EffectiveScaleX() * button.width * 0.5;
  // Positions count from the camera's centre. With a camera 640 wide and a half width of 32,
  // record lands at -288 and pause at -224, side by side from the left edge.
  button.SetX(std::trunc(halfW * (record ? 1 : 3) + l));
  // Places the button outside the camera's picture, 2 units off the edge.
  button.SetY(std::trunc(t - button.EffectiveScaleY() * button.height * 0.5 - 2));
  button.anim.mouseModes = 1;
  button.scriptData.script = record ? kRecButtonScript : kPauseButtonScript;
  ScriptService().CompilePart(button, false);
}

// Loads the defaults into `part` as the dialog's OK would after loading them.
void GiveDefaultSettings(TObj& part) {
  StoreCameraSettings(LoadCameraSettings(&part, true, static_cast<int32_t>(TCaptureImageF::ListDevices().size())),
                      part);
}

}  // namespace

bool& CameraDefaultsChanged() {
  TKRExeDM* engine = ExeDM();
  return engine ? engine->Settings.CameraDefaultsChanged : LooseDefaultsChanged();
}

CameraSettings LoadCameraSettings(const TObj* part, bool useDefaults, int32_t deviceCount) {
  CameraSettings s;
  // Matters for LoadFromPart, which leaves the device alone; LoadDefaults replaces it with the
  // stored one.
  if (part) s.device = CameraDeviceOf(*part) < deviceCount ? CameraDeviceOf(*part) : 0;
  if (!part || useDefaults)
    LoadDefaults(s, deviceCount);
  else
    LoadFromPart(s, *part);
  return s;
}

void StoreCameraDefaults(const CameraSettings& s) {
  std::array<int32_t, 4>& words = CameraDefaults();
  // The top bit marks the word as stored. Display item 2 with capture item 5, fitting on and no
  // other option gives 0x80000502.
  uint32_t flags = 0x80000000u | (s.displayItem & 0x1F) | (s.captureItem & 0xFF) << 8;
  if (s.transparent) flags |= 0x100000;
  if (s.flipH) flags |= 0x400000;
  if (s.flipV) flags |= 0x800000;
  if (!s.fitting) flags |= 0x1000000;
  words[0] = static_cast<int32_t>(flags);
  // At least 1, because LoadDefaults reads 0 as unset; a text without a number is therefore stored
  // as 0.01 seconds.
  words[1] = std::max(static_cast<int32_t>(std::clamp(std::trunc(100 * LeadingNumber(s.interval)), -2e9, 2e9)), 1);
  words[2] = (s.device & 0xFFFF) | (s.recordSizeItem + 1) << 16;
  if (ShellService().PageBackgroundCamera()) CameraDefaultsChanged() = true;
  words[3] = static_cast<int32_t>((s.colour & 0xFFFFFF) | kColourBit);
}

void StoreCameraSettings(const CameraSettings& s, TObj& p) {
  p.memo = kCameraPartMemo;
  const uint16_t word = CameraWordOf(s);
  if ((s.device & 0xFF) != CameraDeviceOf(p)) {
    TCaptureImageF* client = CameraClient();
    // Detach comes first because AttachPart ignores a part that still has a slot, and the new
    // device byte goes in between because AttachPart reads it from the part.
    if (client) client->DetachPart(p, true);
    p.kindOptions = static_cast<uint16_t>((p.kindOptions & 0xFF00) | (s.device & 0xFF));
    if (client) client->AttachPart(p);
  }
  p.kindOptions = word;
  // Taken before the size changes below. This stays the display size when the item is "other" or
  // nothing is selected.
  double dw = p.EffectiveScaleX() * p.width, dh = p.EffectiveScaleY() * p.height;
  if (s.displayItem == kFullScreenItem) {
    const TObj& sized = p.parent ? *p.parent : p;
    dw = sized.width, dh = sized.height;
  } else if (s.displayItem >= 0 && s.displayItem < static_cast<int32_t>(kDisplaySizes.size())) {
    dw = kDisplaySizes[s.displayItem].first, dh = kDisplaySizes[s.displayItem].second;
  }
  int32_t cw = p.width, ch = p.height;
  if (s.captureItem >= 0 && s.captureItem < static_cast<int32_t>(CameraCaptureSizes.size()))
    std::tie(cw, ch) = CameraCaptureSizes[s.captureItem];
  // On a board of aspect 2, a 640x480 capture becomes 640x320 and a 320x240 display becomes
  // 320x160, so both scales come out as 0.5 and the picture is not distorted.
  const double A = BoardAspect(p);
  if (s.fitting && A > 0 && cw > 0 && ch > 0 && dw > 0 && dh > 0) {
    // One side gives way, never both: the truncated side would otherwise pull the other one down.
    if (A > static_cast<double>(cw) / ch)
      ch = static_cast<int32_t>(cw / A);
    else if (A < static_cast<double>(cw) / ch)
      cw = static_cast<int32_t>(ch * A);
    if (A > dw / dh)
      dh = dw / A;
    else if (A < dw / dh)
      dw = dh * A;
  }
  p.SetSizeCentered(cw, ch, nullptr);
  // LoadFromPart, GetRequestedSize and PartKeyColour parse this text. An example is
  // "0.2,320x240,ReqSize=640,320,TrColor=33554431", where the last number is white plus
  // kColourBit. The clamp turns a missing selection into item 0.
  p.SetObjText(s.interval + "," + kRecordSizeItems[std::clamp(s.recordSizeItem, 0, 6)] + ",ReqSize=" +
               std::to_string(cw) + "," + std::to_string(ch) + ",TrColor=" +
               std::to_string((s.colour & 0xFFFFFF) | kColourBit));
  // The scales are what turns the capture size into the display size; a zero side would divide by
  // zero.
  if (cw > 0 && ch > 0) {
    p.SetScaleX(dw / cw);
    p.SetScaleY(dh / ch);
  }
  if (p.kind == kindExecution && p.kindData) static_cast<TExeObjData&>(*p.kindData).SetImage(nullptr);
  p.anim.dragFlags = 0;
  // Comes last because the client works out the largest request of the device from the texts of
  // its parts. A part without a slot is ignored.
  if (TCaptureImageF* client = CaptureImageF()) client->SendSizeRequest(p);
}

TObj* AddCameraPart(TObj& parent) {
  TObj& part = *TObj::CreateChild(parent, "Camera", kindExecution, -1);
  part.RebuildPageIds();
  // CopyNewFrames copies frames only into parts that have this bit.
  part.anim.runFlags |= 0x10;
  part.text.clear();
  if (part.kindData) static_cast<TExeObjData&>(*part.kindData).ConsentToCamera();
  GiveDefaultSettings(part);
  part.scriptData.script = kCameraScript;
  ScriptService().CompilePart(part, true);
  // Follows GiveDefaultSettings, since the buttons are placed by the camera's final size and
  // scale.
  AddCameraButton(part, "$Rec", true);
  AddCameraButton(part, "$Pause", false);
  // CopyNewFrames passes over a part at page position 0, so the camera starts off it to show live
  // pictures.
  part.SetPagePos(0.1);
  RunServices& run = RunService();
  run.InitPartTreeForRun(part);
  run.ShowPart(part);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &part, -1, nullptr);
  if (TKRExeDM* engine = ExeDM()) engine->LayoutToolbar();
  run.SetActivePart(&part);
  return &part;
}

void StartBackgroundCamera() {
  TCaptureImageF* client = CameraClient();
  if (!client) return;
  // A second call keeps the existing camera and its settings and just makes it live again.
  if (ShellService().PageBackgroundCamera()) {
    client->backgroundLive = true;
    return;
  }
  std::unique_ptr<TObj> part = TObj::CreateRoot("Camera", kindExecution);
  part->InsertPage(part->PageCount(), "REC", -1);
  part->RebuildPageIds();
  part->SetPageDuration(0, -1);
  part->SetPageDuration(1, -1);
  part->anim.runFlags |= 0x10;
  GiveDefaultSettings(*part);
  part->scriptData.script += kCameraScript;
  ScriptService().CompilePart(*part, true);
  part->SetPagePos(1.0);
  // The shell empties `part` when it takes the camera, so the reference for AttachPart is taken
  // from the object beforehand.
  TObj& camera = *part;
  ShellService().SetPageBackgroundCamera(part);
  // Without a board window to keep it the camera goes again, unattached.
  if (part) {
    // Default settings with another device number have already attached the part, and its slot
    // must not keep a pointer to the part that is destroyed on return.
    client->DetachPart(*part, true);
    return;
  }
  client->backgroundLive = true;
  client->AttachPart(camera);
}

void ApplyCameraDefaultsToBackground() {
  if (TObj* background = ShellService().PageBackgroundCamera()) GiveDefaultSettings(*background);
}

}  // namespace quillory
