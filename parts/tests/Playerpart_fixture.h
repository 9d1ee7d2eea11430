// What the sound and MIDI part tests share: a board holding the part, the sound output on the silent
// device paced by a manual clock, the run engine's speed, run and offline flags, and the share icons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "media/Cameraservices.h"
#include "media/Wavem.h"
#include "platform/Audioout.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"

namespace quillory {

class PlayerPartRun final : public NullRunServices {
 public:
  double SpeedValue() override { return 100; }
  bool OfflineRunActive() override { return offline; }
  bool SoundsMuted() override { return muted; }
  bool IsRunning() override { return running; }
  void StopPlay(TObj& part, TObj*) override { stopped.push_back(&part); }
  bool offline = false;
  bool muted = false;  // a screen recording is under way
  bool running = true;
  std::vector<TObj*> stopped;
};

class PlayerPartShell final : public NullShellServices {
 public:
  const TImg* ShareIcon(int32_t index) override { return index == icon ? share.get() : nullptr; }
  int32_t icon = -1;
  std::unique_ptr<TImg> share = std::make_unique<TImg>(32, 32);
};

class PlayerPartTest : public ::testing::Test {
 protected:
  using Bytes = std::vector<uint8_t>;

  PlayerPartTest(uint8_t kind, const char* name)
      : kind_(kind), name_(name), previousCache_(InstallFileM(&cache_)) {
    RunSlot::Install(&run);
    ShellSlot::Install(&shell);
    InstallWaveM(&module);
    MediaSlot::Install(&media);
  }
  ~PlayerPartTest() override {
    root.reset();
    MediaSlot::Install(nullptr);
    InstallWaveM(nullptr);
    ShellSlot::Install(nullptr);
    RunSlot::Install(nullptr);
    InstallFileM(previousCache_);
  }
  void SetUp() override {
    ModeFlags() = BoardModeFlags{};
    root = TObj::CreateRoot("Board", kindControl);
    root->width = 999;
    part = TObj::CreateChild(*root, name_, kind_, 0);
  }
  void TearDown() override { ModeFlags() = BoardModeFlags{}; }

  TVFile Stream() { return TVFile(root->container.get(), part->GetFullPath() + "!0"); }
  void Put(const Bytes& b) {
    TVFile f = Stream();
    f.Clear();
    f.Write(b.data(), static_cast<int64_t>(b.size()));
  }
  Bytes Stored() { return Stream().ReadWhole().value_or(Bytes{}); }
  // Plays `ms` milliseconds a millisecond at a time, with a mixer pass after each.
  void PlayMs(int ms) {
    for (int i = 0; i < ms; ++i) {
      clock.Advance(1);
      module.WaveTimerTimer();
    }
  }
  // The largest sample the device played from byte `from` on.
  int32_t Peak(size_t from = 0) const {
    int32_t peak = 0;
    for (size_t i = from; i + 1 < output.played.size(); i += 2) {
      int16_t s;
      std::memcpy(&s, output.played.data() + i, 2);
      peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    }
    return peak;
  }
  // Runs the kind's draw routine into a 64 x 64 image centred on the part at identity transform.
  std::unique_ptr<TImg> DrawIcon() {
    auto target = TImg::CreateInRect(-32, -32, 32, 32);
    DrawTransform t;
    t.toLocal = {1, 0, 0, 0, 1, 0};
    t.toTarget = {1, 0, 0, 0, 1, 0};
    DrawRoutineOf(kind_)(*part->kindData, DrawCall{*target, target->placeRect(), t, 255, 1, 1, part});
    return target;
  }

  testing::ManualClock clock;
  testing::RecordingUiHost ui;
  PlayerPartRun run;
  PlayerPartShell shell;
  platform::SilentOutput output{[this] { return clock.NowMs(); }, true};
  TWaveM module{output};
  CameraMediaServices media{module};
  std::unique_ptr<TObj> root;
  TObj* part = nullptr;

 private:
  uint8_t kind_;
  const char* name_;
  TFileM cache_{16 << 20};
  TFileM* previousCache_;
};

}  // namespace quillory
