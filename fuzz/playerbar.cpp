// Fuzzes the player's control bar over a recording of arbitrary pages: page times of any value (negative
// and huge ones too), play positions inside and outside the pages, hover, presses, drags and releases at
// any point, seek requests carried out, the progress update, and the bar and its seek tip drawn at any
// width. Nothing may crash, and every seek request lies inside the pages.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Img.h"
#include "fuzz/Fuzzinput.h"
#include "player/Playerbar.h"

namespace {

using quillory::TObj;

class FuzzBarHost final : public quillory::PlayerBarHost {
 public:
  TObj* Root() override { return root.get(); }
  int32_t ClientWidth() override { return width; }
  int32_t ClientHeight() override { return height; }
  bool FullScreen() override { return fullScreen; }
  bool PointerPresent() override { return true; }
  int32_t HeldButtons() override { return held; }
  bool RunPaused() override { return paused; }
  void ToggleRunPause() override { paused = !paused; }
  void StartPlay(int32_t, int32_t) override { root->anim.playing = 1; }
  void SeekRoot(int32_t, int32_t, bool) override {}
  void ToggleFullScreen() override { fullScreen = !fullScreen; }
  void SaveVideo() override {}
  void UpdateCaption() override {}
  int32_t Volume() override { return volume; }
  void SetVolume(int32_t v) override { volume = v; }
  void RepaintRectNow(const quillory::TRect&) override {}
  void SetCursor(int32_t) override {}

  std::unique_ptr<TObj> root = TObj::CreateRoot("Rec", quillory::kindControl);
  int32_t width = 1024, height = 600, held = 0, volume = 100;
  bool fullScreen = false, paused = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzz::Input in{data, size};
  FuzzBarHost host;
  const int32_t pages = 1 + in.Byte() % 64;
  while (host.root->PageCount() < pages) host.root->InsertPage(host.root->PageCount(), "", -1);
  for (int32_t i = 0; i < pages; ++i) host.root->SetPageDuration(i, static_cast<int32_t>(in.Word32()));
  host.width = static_cast<int32_t>(in.Word16() % 4096);
  host.height = 24 + static_cast<int32_t>(in.Byte());
  quillory::TPlayerBar bar(host);
  bar.RebuildEndTimes();
  while (in.size > 0) {
    const uint8_t op = in.Byte();
    const int32_t x = static_cast<int32_t>(in.Word16() % 4200) - 50;
    const int32_t y = host.height - 1 - static_cast<int32_t>(in.Byte() % 40);
    switch (op % 8) {
      case 0:
        host.held = 0;
        bar.PlayerBarMouseMove(x, y);
        break;
      case 1:
        host.held = 1;
        bar.PlayerBarMouseDown(x, y);
        break;
      case 2:
        bar.PlayerBarMouseMove(x, y);
        break;
      case 3:
        host.held = 0;
        bar.PlayerBarMouseUp(x, y);
        break;
      case 4: {
        const double pos = in.Double();
        host.root->anim.animPos = std::isfinite(pos) ? std::fmod(std::fabs(pos), pages + 1.0) : 0;
        bar.InvalidatePlayerBar(0);
        break;
      }
      case 5:
        bar.ApplySeekRequest();
        break;
      case 6: {
        auto image = quillory::TImg::CreateInRect(x, host.height - 30, x + 1 + in.Byte() * 16, host.height);
        bar.DrawPlayerBar(*image);
        bar.DrawSeekTip(*image);
        break;
      }
      default:
        bar.InvalidatePlayerBar(static_cast<int32_t>(op % 6) - 1);
        break;
    }
    if (bar.seekRequest != -1 && (bar.seekRequest < 0 || bar.seekRequest >= pages)) std::abort();
  }
  return 0;
}
