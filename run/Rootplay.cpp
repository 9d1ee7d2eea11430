#include <cstdint>

#include "board/Obj.h"
#include "board/Placement.h"
#include "core/Clock.h"
#include "media/Services.h"
#include "run/Simmain.h"
#include "shell/Services.h"

namespace quillory {
namespace {

// 44100 Hz 16-bit stereo: the bytes of one 10 ms run step, and the ring's block and length in blocks.
constexpr int64_t kStepBytes = 1764, kBlockBytes = 2048, kRingBlocks = 256;
constexpr uint32_t kSilentSeekLimitMs = 1000;

// The parts placed on the root's current page, as they stand before the page's parts change.
std::vector<TObj*> PartsOnCurrentPage(const TObj& root) {
  std::vector<TObj*> parts;
  if (const PlacementList* list = root.PageList(root.pageIndex))
    for (const auto& placement : *list)
      if (placement && placement->part) parts.push_back(placement->part);
  return parts;
}

}  // namespace

void TSimMainF::ToggleRootPlay() {
  // The pause goes through the run slot, as every other pause command does.
  RunServices& run = RunService();
  ShellServices& shell = ShellService();
  if (!ModeFlags().RecordingPlayback) {
    run.TogglePause();
  } else if (TObj* root = shell.DocumentRoot(); root != nullptr) {
    if (run.IsPaused() || !root->anim.playing) {
      if (run.IsPaused()) run.TogglePause();
      if (!root->anim.playing) StartRootPlay(*root, root->anim.loopCount == 0 ? 0 : 1, 0);
    } else {
      run.TogglePause();
    }
  }
  shell.UpdateCaption();
}

void TSimMainF::StartRootPlay(TObj& root, int32_t loops, int32_t wait) {
  // The run showed the first page when the board opened, and a recording there played by itself while
  // the root stood still; without a page change nothing would start it again with the root. A root at
  // its last page starts over at page 0, whose parts its page change shows.
  const AnimSettings& a = root.anim;
  if (!a.playing && !(a.animMode == 3 && root.pagePos >= root.PageCount() - 1)) {
    const std::vector<TObj*> parts = PartsOnCurrentPage(root);
    for (TObj* part : parts) HidePart(*part);
    for (TObj* part : parts) ShowPart(*part);
  }
  StartPlay(root, loops, wait, nullptr);
}

void TSimMainF::SeekRoot(int32_t page, int32_t ms, bool feedSound) {
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr) return;
  const uint32_t start = TickCount();
  root->SetPagePos(page);
  root->anim.animPos = root->pagePos;
  root->anim.targetPage = -1;
  for (TObj* part : PartsOnCurrentPage(*root)) HidePart(*part);
  MediaServices& media = MediaService();
  if (feedSound) {
    // The blocks turned here and those the steps turn below make whole turns of the ring.
    const int64_t k = (static_cast<int64_t>(ms / 10) * kStepBytes / kBlockBytes) % kRingBlocks;
    for (int64_t i = 0; i < (kRingBlocks - k) % kRingBlocks; ++i) media.MixBlock();
  }
  for (TObj* part : PartsOnCurrentPage(*root)) ShowPart(*part);
  int64_t bytes = 0;
  for (int64_t left = ms; left >= 10; left -= 10) {
    DrainChangedValues();
    AnimateRunningParts();
    if (feedSound) {
      bytes += kStepBytes;
      for (; bytes >= kBlockBytes; bytes -= kBlockBytes) media.MixBlock();
    } else if (TickCount() - start > kSilentSeekLimitMs) {
      break;
    }
  }
}

}  // namespace quillory
