// Recording fakes of the services the whiteboard engine calls: the board window (presented images,
// posted commands, update requests and the window fields the engine reads), the journal's and the
// network's pointers and status, the run engine's active part and the renderer's selection frames. Each
// fake installs itself for its life and puts back what was installed before.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Rect.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "render/Services.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory::testing {

// Puts `colour` on the window pixel (x, y) of an image placed in window pixels, when it lies inside
// both the image and `rect`.
inline void MarkPixel(TImg& image, const TRect& rect, int32_t x, int32_t y, uint32_t colour) {
  const TRect& place = image.placeRect();
  const TRect area = Intersect(rect, place);
  if (x >= area.left && x < area.right && y >= area.top && y < area.bottom)
    image.Row(y - place.top)[x - place.left] = colour;
}

// The board window.
class FakeShell : public NullShellServices {
 public:
  struct Presented {
    TRect rect;
    std::unique_ptr<TImg> image;  // a copy of what was presented
  };
  struct Command {
    int32_t code;
    TObj* part;
    int32_t parameter;
  };

  FakeShell() : installed_(this) {}

  void RequestBoardUpdate() override {
    ++updateRequests;
    ModeFlags().UpdateNeeded = true;
  }
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    commands.push_back({code, part, parameter});
  }
  void PresentLayeredImage(const TImg& image, const TRect& rect) override {
    presented.push_back({rect, TImg::CreateCopy(image)});
  }
  bool IsBoardWindowShown() override { return windowShown; }
  std::pair<int32_t, int32_t> ClientSize() override { return clientSize; }
  TRect GetBoardRect() override { return boardRect; }
  bool UsesBoardArea() override { return usesBoardArea; }
  uint32_t MinimumFaceValue() override { return minimumFaceValue; }
  int32_t RecordingTime() override { return recordingTime; }
  int32_t WindowMode() override { return windowMode; }
  std::pair<int32_t, int32_t> ScrollOffset() override { return scrollOffset; }
  std::pair<double, double> ZoomFactors() override { return zoomFactors; }
  const std::vector<DisplayItem>* ToolPartItems() override {
    return toolPartItems.empty() ? nullptr : &toolPartItems;
  }
  bool CameraHoldActive() override { return cameraHold; }

  // --- What the engine did ---
  int32_t updateRequests = 0;
  std::vector<Command> commands;
  std::vector<Presented> presented;
  // --- What the window answers ---
  bool windowShown = true;
  std::pair<int32_t, int32_t> clientSize{0, 0};
  TRect boardRect;
  bool usesBoardArea = false;
  uint32_t minimumFaceValue = 0x02000000;
  int32_t recordingTime = -1;
  int32_t windowMode = 0;
  std::pair<int32_t, int32_t> scrollOffset{0, 0};
  std::pair<double, double> zoomFactors{1.0, 1.0};
  std::vector<DisplayItem> toolPartItems;
  bool cameraHold = false;

 private:
  platform::ScopedService<ShellSlot, ShellServices> installed_;
};

// The edit event hub: its recording parts draw their pointer as one pixel.
class FakeJournal : public NullJournalServices {
 public:
  FakeJournal() : installed_(this) {}

  void DrawRecordingPointers(TImg& image, const TRect& rect) override {
    pointerRects.push_back(rect);
    MarkPixel(image, rect, pointerX, pointerY, pointerColour);
    if (onDrawPointers) onDrawPointers();
  }
  bool IsRecordingPending() override { return recordingPending; }
  bool IsRecordingPaused() override { return recordingPaused; }

  std::vector<TRect> pointerRects;
  int32_t pointerX = -1, pointerY = -1;  // off the board until a test places it
  uint32_t pointerColour = 0xFF123456;
  // Runs while the pointers are drawn (a paint that pumps messages, say).
  void (*onDrawPointers)() = nullptr;
  bool recordingPending = false;
  bool recordingPaused = false;

 private:
  platform::ScopedService<JournalSlot, JournalServices> installed_;
};

// The network form: its peers' pointers are one pixel; the status word is given.
class FakeNet : public NullNetServices {
 public:
  FakeNet() : installed_(this) {}

  bool NetFormExists() override { return formExists; }
  std::optional<int32_t> GetStatusWord() override { return statusWord; }
  void DrawPointers(TImg& image, const TRect& rect) override {
    pointerRects.push_back(rect);
    MarkPixel(image, rect, pointerX, pointerY, pointerColour);
  }

  bool formExists = false;
  std::optional<int32_t> statusWord;
  std::vector<TRect> pointerRects;
  int32_t pointerX = -1, pointerY = -1;  // off the board until a test places it
  uint32_t pointerColour = 0xFF654321;

 private:
  platform::ScopedService<NetSlot, NetServices> installed_;
};

// The run engine: only its active part.
class FakeRun : public NullRunServices {
 public:
  FakeRun() : installed_(this) {}
  TObj* ActivePart() override { return activePart; }
  void SetActivePart(TObj* part) override { activePart = part; }

  TObj* activePart = nullptr;

 private:
  platform::ScopedService<RunSlot, RunServices> installed_;
};

// The renderer's selection frames: recorded, and marked by one pixel at the frame's top-left corner.
class FakeFrames : public NullRenderServices {
 public:
  struct Frame {
    std::string part;
    TRect place;  // the placement of the image drawn into
    TRect rect;
    int32_t style;
    int32_t band;
  };

  FakeFrames() : installed_(this) {}

  void DrawSelectionFrame(TObj& part, TImg* image, const TRect& rect, const DrawTransform&, const TObj*,
                          int32_t style, int32_t band, int32_t, int32_t) override {
    if (image == nullptr) return;
    frames.push_back({part.name, image->placeRect(), rect, style, band});
    MarkPixel(*image, image->placeRect(), rect.left, rect.top, frameColour);
  }

  std::vector<Frame> frames;
  uint32_t frameColour = 0xFF00FF00;

 private:
  platform::ScopedService<RenderSlot, RenderServices> installed_;
};

}  // namespace quillory::testing
