#include "media/Captureimage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Procutil.h"
#include "core/Progress.h"
#include "core/Rowworkers.h"
#include "media/Captureserver.h"
#include "net/Services.h"
#include "parts/Exeobj.h"
#include "platform/Cameradevice.h"
#include "platform/Shellopen.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr int32_t kFrameRate = 10;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kCopyChunkRows = 32;

// The decimal number at `at` of `text`, truncated; 0 when none.
double NumberAt(const std::string& text, size_t at) {
  if (at >= text.size()) return 0;
  const char* begin = text.c_str() + at;
  char* end = nullptr;
  const double v = std::strtod(begin, &end);
  return end == begin || !std::isfinite(v) ? 0 : std::clamp(std::trunc(v), -2e9, 2e9);
}

// "ReqSize": the number after the first "=" that follows it, up to the next ",", and the one after that.
std::pair<int32_t, int32_t> ParseRequestedSize(const std::string& text) {
  const size_t key = text.find("ReqSize");
  if (key == std::string::npos) return {0, 0};
  const size_t eq = text.find('=', key);
  if (eq == std::string::npos) return {0, 0};
  const size_t comma = text.find(',', eq);
  return {static_cast<int32_t>(NumberAt(text, eq + 1)),
          comma == std::string::npos ? 0 : static_cast<int32_t>(NumberAt(text, comma + 1))};
}

std::array<int32_t, 4>& LooseCameraDefaults() {
  static std::array<int32_t, 4> words{};
  return words;
}

uint32_t BoardFillColour() {
  const TKRExeDM* engine = ExeDM();
  return 0xFF000000u | ((engine ? engine->Settings.BoardBackColor : kWhite) & 0xFFFFFF);
}

// Where the picture's columns come from in a frame row: byte offsets, over the stretch [first, last) of
// picture columns that shows the frame.
struct FrameColumns {
  std::vector<uint32_t> offset;
  int32_t first = 0, last = 0;
  // The distance in bytes between the sources of neighbouring columns when it is one for the whole
  // stretch (a frame shown at its own width, mirrored or not); none otherwise.
  std::optional<int32_t> step;

  void FindStep() {
    if (last - first < 2) return;
    const int64_t d = int64_t{offset[static_cast<size_t>(first) + 1]} - offset[static_cast<size_t>(first)];
    for (int32_t x = first + 1; x < last; ++x)
      if (int64_t{offset[static_cast<size_t>(x)]} - offset[static_cast<size_t>(x) - 1] != d) return;
    step = static_cast<int32_t>(d);
  }

  // One picture row from one frame row, the bars filled with `fill`. A pixel is read as four bytes, the
  // fourth one (the next pixel's) covered by the opaque alpha, except in the frame's last row, where
  // nothing follows.
  void CopyRow(uint32_t* __restrict out, int32_t w, const uint8_t* __restrict row, bool lastRow,
               uint32_t fill) const {
    std::fill(out, out + first, fill);
    std::fill(out + last, out + w, fill);
    const uint32_t* __restrict from = offset.data();
    if (lastRow) {
      for (int32_t x = first; x < last; ++x) {
        const uint8_t* p = row + from[x];
        out[x] = 0xFF000000u | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
      }
    } else if (step) {
      const uint8_t* p = row + from[first];
      const std::ptrdiff_t d = *step;
      for (int32_t x = first; x < last; ++x, p += d) out[x] = 0xFF000000u | LoadBytes(p);
    } else {
      for (int32_t x = first; x < last; ++x) out[x] = 0xFF000000u | LoadBytes(row + from[x]);
    }
  }

  static uint32_t LoadBytes(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
};

}  // namespace

std::array<int32_t, 4>& CameraDefaults() {
  TKRExeDM* engine = ExeDM();
  return engine ? engine->Settings.CameraWords : LooseCameraDefaults();
}

uint32_t PartKeyColour(const std::string& text) {
  const size_t key = text.find("TrColor=");
  const uint32_t colour =
      key == std::string::npos
          ? 0
          : static_cast<uint32_t>(static_cast<int64_t>(NumberAt(text, key + 8))) & 0xFFFFFF;
  return colour == 0 ? kWhite : colour;
}

int32_t CameraDeviceOf(const TObj& part) { return part.kindOptions & 0xFF; }

std::vector<std::string> CameraListItems(const std::vector<std::string>& devices) {
  std::vector<std::string> items;
  for (size_t i = 0; i < devices.size(); ++i) items.push_back(std::to_string(i) + ":" + devices[i]);
  if (items.empty()) items.emplace_back("使用可能なｶﾒﾗが見つかりません");
  return items;
}

TCaptureImageF*& CaptureImageF() {
  static TCaptureImageF* client = nullptr;
  return client;
}

TCaptureImageF::TCaptureImageF(CameraLink& link)
    : StartServer([](const std::vector<std::string>& words, int32_t& pid) {
        return platform::StartProgramWithId(words, pid);
      }),
      link_(link) {
  if (!CaptureImageF()) CaptureImageF() = this;
}

TCaptureImageF::~TCaptureImageF() {
  std::unique_ptr<TObj> none;
  if (TObj* background = ShellService().PageBackgroundCamera()) {
    DetachPart(*background, true);
    ShellService().SetPageBackgroundCamera(none);
  }
  if (CaptureImageF() == this) CaptureImageF() = nullptr;
}

// --- slots ---

CameraSlot* TCaptureImageF::SlotOf(const TObj& part) {
  const auto it =
      std::find_if(slots_.begin(), slots_.end(), [&](const CameraSlot& s) { return s.part == &part; });
  return it == slots_.end() ? nullptr : &*it;
}

CameraSlot* TCaptureImageF::FirstSlotOfDevice(int32_t device) {
  const auto it = std::find_if(slots_.begin(), slots_.end(),
                               [&](const CameraSlot& s) { return s.part && s.device == device; });
  return it == slots_.end() ? nullptr : &*it;
}

std::pair<int32_t, int32_t> TCaptureImageF::LargestRequest(int32_t device) const {
  int32_t w = 0, h = 0;
  for (const CameraSlot& s : slots_) {
    if (!s.part || s.device != device) continue;
    const auto [rw, rh] = GetRequestedSize(s.part);
    w = std::max(w, rw), h = std::max(h, rh);
  }
  return {w, h};
}

void TCaptureImageF::PostSizeRequest(platform::WindowId server, int32_t device) {
  const auto [w, h] = LargestRequest(device);
  link_.Post(server, {static_cast<int64_t>(link_.OwnWindow()), PackFrameSize(w, h)});
}

void TCaptureImageF::StartServerFor(CameraSlot& slot, int32_t device) {
  starting_.push_back(device);
  const auto [w, h] = LargestRequest(device);
  const std::string request = "/*2" + std::to_string(link_.OwnWindow()) + "," + std::to_string(device) + "," +
                              std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(kFrameRate);
  int32_t pid = 0;
  if (StartServer({"/proc/self/exe", request}, pid) == 0) slot.serverProcess = pid;
}

void TCaptureImageF::AttachPart(TObj& part) {
  if (SlotOf(part)) return;
  const int32_t d = CameraDeviceOf(part);
  const bool shared = std::find(devicesInUse_.begin(), devicesInUse_.end(), d) != devicesInUse_.end();
  if (!shared) devicesInUse_.push_back(d);
  CameraSlot* first = FirstSlotOfDevice(d);
  CameraSlot fresh{&part, 0, 0, d, nullptr, false};
  if (shared && first)
    fresh.serverProcess = first->serverProcess, fresh.serverWindow = first->serverWindow,
    fresh.view = first->view;
  else
    fresh.serverWindow = link_.FindServerWindow(d, 0);
  const bool hadSlot = first != nullptr;
  auto freeSlot = std::find_if(slots_.begin(), slots_.end(), [](const CameraSlot& s) { return !s.part; });
  CameraSlot& slot = freeSlot != slots_.end() ? (*freeSlot = fresh) : slots_.emplace_back(fresh);
  if (slot.serverWindow) {
    // The connect is waited for, so that the size request after it finds this client registered. The
    // server sends this client nothing before, so neither side waits for the other.
    if (!hadSlot) link_.Send(slot.serverWindow, {static_cast<int64_t>(link_.OwnWindow()), kCameraConnect});
    PostSizeRequest(slot.serverWindow, d);
  } else if (!shared && std::find(starting_.begin(), starting_.end(), d) == starting_.end()) {
    StartServerFor(slot, d);
  }
}

void TCaptureImageF::DetachPart(TObj& part, bool post) {
  CameraSlot* slot = SlotOf(part);
  if (!slot) return;
  const CameraSlot old = std::exchange(*slot, CameraSlot{});
  if (lastFound_ >= 0 && &slots_[lastFound_] == slot) lastFound_ = -1;
  if (FirstSlotOfDevice(old.device)) return;
  std::erase(devicesInUse_, old.device);
  platform::WindowId server = old.serverWindow;
  if (!server && old.serverProcess) server = link_.FindServerWindow(old.device, old.serverProcess);
  if (!server) return;
  const CameraLinkMessage bye{static_cast<int64_t>(link_.OwnWindow()), kCameraDisconnect};
  if (post)
    link_.Post(server, bye);
  else
    link_.Send(server, bye);
}

void TCaptureImageF::SendSizeRequest(TObj& part) {
  CameraSlot* slot = SlotOf(part);
  if (!slot) return;
  const int32_t d = slot->device;
  // A server this client is starting asks nothing yet: the size goes with its first frame notice.
  if (!slot->serverWindow && std::find(starting_.begin(), starting_.end(), d) != starting_.end()) return;
  const platform::WindowId server = slot->serverWindow ? slot->serverWindow : link_.FindServerWindow(d, 0);
  if (server) PostSizeRequest(server, d);
}

void TCaptureImageF::CameraPartEvent(int32_t code, TObj& part) {
  switch (code) {
    case 1:
      AttachPart(part);
      break;
    case 4:
      if (part.pagePos != 0) AttachPart(part);
      break;
    case 5:
      SendSizeRequest(part);
      break;
    case 8:
      DetachPart(part, true);
      break;
    default:
      break;
  }
}

// --- the camera message ---

void TCaptureImageF::MapFrames(int32_t device, platform::WindowId server) {
  std::shared_ptr<platform::SharedMemory> view;
  bool tried = false;
  for (CameraSlot& s : slots_) {
    if (!s.part || s.device != device) continue;
    s.newFrame = true;
    if (s.view) continue;
    if (!tried) {
      tried = true;
      // The memory of a server this client started is taken only while that process serves the camera.
      if (!s.serverProcess || link_.ServerProcess(device) == s.serverProcess)
        view = platform::SharedMemory::OpenReadOnly(CameraMemoryName(device));
    }
    if (!view) {
      LogMessage(s.part->GetFullPath(), "ｶﾒﾗとの接続に失敗しました。");
      LogMessage(s.part->GetFullPath(),
                 "ｶﾒﾗが接続されていないか、別ｱﾌﾟﾘｹｰｼｮﾝがｶﾒﾗを使用中の可能性があります。 ");
      // Only the other user or the administrator can clear the name; they need to know it.
      const std::string held = platform::SharedMemory::HeldByAnotherUser(CameraMemoryName(device));
      if (!held.empty()) LogMessage(s.part->GetFullPath(), "共有ﾒﾓﾘ " + held + " を別のﾕｰｻﾞｰが使用中です。");
    }
    s.view = view;
    s.serverWindow = server;
  }
  if (tried) PostSizeRequest(server, device);
}

std::optional<int32_t> TCaptureImageF::HandleLinkMessage(const CameraLinkMessage& message) {
  const auto d = static_cast<int32_t>(message.wParam >> 16);
  const auto code = static_cast<int32_t>(message.wParam & 0xFFFF);
  const auto server = static_cast<platform::WindowId>(message.lParam);
  std::erase(starting_, d);
  if (code == ServerClosedCode) {
    for (CameraSlot& s : slots_) {
      if (!s.part || s.device != d) continue;
      s.serverWindow = server;
      s.view.reset();
    }
    return std::nullopt;
  }
  if (code != FrameReadyCode) return std::nullopt;
  MapFrames(d, server);
  frameArrived_ = true;
  return FrameReadyCode;
}

// --- frames ---

void TCaptureImageF::CopyNewFrames() {
  if (!frameArrived_) return;
  frameArrived_ = false;
  // A copy may resize a part, whose kind then resends its size: the slot table itself stays.
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].part || !slots_[i].newFrame) continue;
    slots_[i].newFrame = false;
    TObj& part = *slots_[i].part;
    if (part.pagePos != 0 && (part.anim.runFlags & 0x10)) CopyFrameToPart(part);
  }
}

const uint8_t* TCaptureImageF::GetFrame(TObj& part, int32_t& width, int32_t& height) {
  CameraSlot* slot = lastFound_ >= 0 && slots_[lastFound_].part == &part ? &slots_[lastFound_] : SlotOf(part);
  if (!slot) return nullptr;
  lastFound_ = static_cast<int32_t>(slot - slots_.data());
  if (!slot->view) return nullptr;
  CameraFrameHeader header;
  std::memcpy(&header, slot->view->data(), sizeof header);
  // A frame that outgrew the view is read after mapping the memory again.
  if (!FrameBytesInMapping(header, slot->view->size()) && slot->view->Remap())
    std::memcpy(&header, slot->view->data(), sizeof header);
  if (!FrameBytesInMapping(header, slot->view->size())) return nullptr;
  width = header.width;
  height = header.height;
  return slot->view->data() + kFrameHeaderBytes;
}

bool TCaptureImageF::IsBackgroundCamera(const TObj& part) const {
  return ShellService().PageBackgroundCamera() == &part;
}

void TCaptureImageF::CopyFrameToPart(TObj& part) {
  const bool background = IsBackgroundCamera(part);
  if (background && NetService().IsJoined()) return;
  if (part.kind != kindExecution || !part.kindData || IsRunPaused()) return;
  int32_t W = 0, H = 0;
  const uint8_t* frame = GetFrame(part, W, H);
  if (!frame) return;
  FitPartToFrame(part, W, H);
  auto& data = static_cast<TExeObjData&>(*part.kindData);
  if (!data.cameraImage() && data.cameraView())
    data.SetCameraFrame(TImg::CreateInRect(0, 0, part.width, part.height));
  TImg* picture = data.cameraImage();
  if (!picture || !picture->HasPixels()) return;
  if (background) {
    if (!backgroundLive && backgroundDrawn) return;
    backgroundDrawn = true;
  }
  const int32_t flip =
      ((part.kindOptions & kCameraFlipH) ? 1 : 0) + ((part.kindOptions & kCameraFlipV) ? 2 : 0);
  FillPicture(*picture, frame, W, H, flip);
  if (part.kindOptions & kCameraTransparent) picture->MakeBackgroundTransparent(1, PartKeyColour(part.text));
  MarkCopied(part, background);
}

// The whole frame, letterboxed into the picture with bars of the board colour; flips mirror the
// picture. Where each picture row and column comes from is worked out once per frame: column sources
// run monotonically, so the frame's columns fill one stretch of each row and the bars the rest, and a
// picture row that shows the same frame row as the row above it is a copy of that row.
void TCaptureImageF::FillPicture(TImg& picture, const uint8_t* frame, int32_t W, int32_t H, int32_t flip) {
  const int32_t w = picture.width(), h = picture.height();
  if (w <= 0 || h <= 0) return;
  int64_t sw, sh, x0, y0;
  if (int64_t{H} * w <= int64_t{W} * h) {
    sw = W, sh = int64_t{h} * W / w, x0 = 0, y0 = (H - sh) / 2;
  } else {
    sw = int64_t{w} * H / h, sh = H, x0 = (W - sw) / 2, y0 = 0;
  }
  FrameColumns columns;
  columns.offset.resize(static_cast<size_t>(w));
  columns.first = w;
  for (int32_t x = 0; x < w; ++x) {
    const int64_t fx = x0 + sw * x / w;
    const int32_t to = (flip & 1) ? w - 1 - x : x;
    if (fx < 0 || fx >= W) continue;
    columns.offset[static_cast<size_t>(to)] = static_cast<uint32_t>(fx * 3);
    columns.first = std::min(columns.first, to), columns.last = std::max(columns.last, to + 1);
  }
  columns.FindStep();
  // The frame row each picture row shows; -1 for a bar.
  std::vector<int32_t> source(static_cast<size_t>(h), -1);
  for (int32_t y = 0; y < h; ++y) {
    const int64_t fy = y0 + sh * (h - 1 - y) / h;
    if (fy >= 0 && fy < H && columns.first < columns.last)
      source[static_cast<size_t>((flip & 2) ? h - 1 - y : y)] = static_cast<int32_t>(fy);
  }
  const uint32_t fill = BoardFillColour();
  const size_t stride = static_cast<size_t>(W) * 3;
  // Large pictures share their rows among worker threads, each writing only its own rows.
  RunRowChunks(0, h, int64_t{w} * h, kCopyChunkRows, [&](int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y) {
      uint32_t* out = picture.Row(y);
      const int32_t fy = source[static_cast<size_t>(y)];
      if (fy < 0) {
        std::fill(out, out + w, fill);
      } else if (y > top && source[static_cast<size_t>(y - 1)] == fy) {
        std::memcpy(out, picture.Row(y - 1), static_cast<size_t>(w) * sizeof *out);
      } else {
        columns.CopyRow(out, w, frame + static_cast<size_t>(fy) * stride, fy + 1 == H, fill);
      }
    }
  });
}

void TCaptureImageF::MarkCopied(TObj& part, bool background) {
  if (!background) {
    part.MarkChanged();
    return;
  }
  TObj* root = ShellService().DocumentRoot();
  const TKRExeDM* engine = ExeDM();
  if (root && root->GetPageWindowMode(root->pageIndex) == 3 && !(engine && engine->CapturedBackgroundPart()))
    root->MarkChanged();
}

void TCaptureImageF::FitPartToFrame(TObj& part, int32_t frameWidth, int32_t frameHeight) {
  const auto [rw, rh] = GetRequestedSize(&part);
  if (frameWidth <= 0 || frameHeight <= 0 || rw <= 0 || rh <= 0) return;
  const double ax = static_cast<double>(frameWidth) / rw, ay = static_cast<double>(frameHeight) / rh;
  const int32_t nw = ax > ay ? rw : static_cast<int32_t>(frameWidth / ay);
  const int32_t nh = ax > ay ? static_cast<int32_t>(frameHeight / ax) : rh;
  if (nw <= 0 || nh <= 0 || (nw == part.width && nh == part.height)) return;
  const int32_t dx = (nw - part.width) / 2, dy = (nh - part.height) / 2;
  part.SetSizeCentered(nw, nh, nullptr);
  const PlacementList* placed = part.PageList(part.pageIndex);
  if (!placed) return;
  std::vector<TObj*> children;
  for (const auto& k : *placed)
    if (k && k->part) children.push_back(k->part);
  for (TObj* child : children) {
    child->SetX(child->x < 0 ? child->x - dx : child->x + dx);
    child->SetY(child->y < 0 ? child->y - dy : child->y + dy);
  }
}

std::pair<int32_t, int32_t> TCaptureImageF::GetRequestedSize(const TObj* part) {
  if (part && part->kind == kindExecution) {
    const auto [w, h] = ParseRequestedSize(part->text);
    return {w > 0 ? w : part->width, h > 0 ? h : part->height};
  }
  const int32_t flags = CameraDefaults()[0] == 0 ? kBuiltinCameraFlags : CameraDefaults()[0];
  const int32_t item = (flags >> 8) & 0xFF;
  return CameraCaptureSizes[item >= 14 ? 5 : item];
}

std::vector<std::string> TCaptureImageF::ListDevices() { return platform::ListCameraDevices(); }

bool TCaptureImageF::IsServerLost(TObj& part) {
  if (!starting_.empty()) return false;
  const CameraSlot* first = FirstSlotOfDevice(CameraDeviceOf(part));
  if (!first) return false;
  return !first->serverWindow || !link_.WindowExists(first->serverWindow) || !first->view;
}

void TCaptureImageF::HoldBackgroundCamera(bool live) {
  TObj* background = ShellService().PageBackgroundCamera();
  if (!background) return;
  if (IsServerLost(*background)) {
    DetachPart(*background, false);
    AttachPart(*background);
  }
  backgroundLive = live ? true : !backgroundLive;
}

}  // namespace quillory
