// What the recorder tests share: a whiteboard engine with the recording settings, the board view and the
// ink caches the test sets, and a microphone that logs what it is asked and hands back sound parts.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "render/Ink.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

class RecorderWhiteboard final : public NullWhiteboardServices {
 public:
  bool RecordsSound() override { return recordsSound; }
  bool RecordsPointer() override { return recordsPointer; }
  std::pair<int32_t, int32_t> PageSize() override { return pageSize; }
  bool GetViewRects(TRect& v, TRect& image) override {
    v = view;
    image = view;
    return true;
  }
  TKRDrawDataCache* GetDrawDataCache(int32_t page) override {
    return ink ? ink->GetDrawDataCache(page) : nullptr;
  }
  InkLayer* Ink() override { return ink; }
  TObj* CurrentDocument() override { return document; }
  void InvalidateRect(const TRect& r) override { invalidated.push_back(r); }
  TRect ViewToImageRect(const TRect& r) override { return r; }

  bool recordsSound = false;
  bool recordsPointer = false;
  std::pair<int32_t, int32_t> pageSize{16, 12};
  TRect view{0, 0, 16, 12};
  InkLayer* ink = nullptr;
  TObj* document = nullptr;
  std::vector<TRect> invalidated;

 private:
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> slot_{this};
};

class RecorderMedia final : public NullMediaServices {
 public:
  void PrepareMicrophone() override { log.push_back("prepare"); }
  void StartSoundCapture(TObj& part) override { log.push_back("start:" + part.name); }
  std::vector<std::pair<TObj*, int32_t>> EndSoundCapture(TObj& part) override {
    log.push_back("end:" + part.name);
    return std::exchange(captured, {});
  }
  void ReleaseMicrophone() override { log.push_back("release"); }
  bool SetSoundPaused(TObj& sound, bool paused) override {
    log.push_back((paused ? "pause:" : "resume:") + sound.name);
    return true;
  }

  std::vector<std::string> log;
  std::vector<std::pair<TObj*, int32_t>> captured;  // what the next EndSoundCapture hands back

 private:
  platform::ScopedService<MediaSlot, MediaServices> slot_{this};
};

}  // namespace quillory::testing
