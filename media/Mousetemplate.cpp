/*
 * Draws a mouse picture for each of the four button states, synthesizes a click sound, and
 * assembles both into a document tree that is saved to bytes once and then served from memory.
 * BuildMousePart makes the picture pages first and adds the sound child after them, because the
 * child's placements go onto pages that must already exist. The page number doubles as the button
 * bit pattern.
 */
#include "media/Mousetemplate.h"

#include <cmath>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "core/Filem.h"
#include "core/Img.h"
#include "core/Vfile.h"
#include "media/Soundstream.h"
#include "media/Wavem.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"

namespace quillory {

namespace {

constexpr int32_t kMouseSide = 61;
constexpr uint32_t kOutline = 0xFF303030, kBody = 0xFFE8E8E8, kPressed = 0xFFE04848;
// The body: an ellipse around (30, 35); the buttons are its part above row 28, split at column 30.
constexpr double kCentreX = 30, kCentreY = 35, kRadiusX = 19, kRadiusY = 24;
constexpr int32_t kButtonsBottom = 28;

// The mouse with the buttons of `pressed` (bit 0 left, bit 1 right) held; clear around it.
std::unique_ptr<TImg> MousePicture(int32_t pressed) {
  auto picture = std::make_unique<TImg>(kMouseSide, kMouseSide);
  picture->Fill(0);
  for (int32_t y = 0; y < kMouseSide; ++y) {
    for (int32_t x = 0; x < kMouseSide; ++x) {
      const double dx = (x - kCentreX) / kRadiusX, dy = (y - kCentreY) / kRadiusY;
      const double d = dx * dx + dy * dy;
      if (d > 1.0) continue;
      // The outline is the ring where d lies above 0.82, plus the lines that part the buttons. On
      // row 35, x = 48 gives d = 0.90 and is outline, x = 47 gives 0.80 and is body.
      const bool edge = d > 0.82 || (y <= kButtonsBottom && x == 30) || y == kButtonsBottom;
      const bool button = y < kButtonsBottom && x != 30 && ((x < 30 && (pressed & 1)) || (x > 30 && (pressed & 2)));
      picture->Row(y)[x] = edge ? kOutline : button ? kPressed : kBody;
    }
  }
  // The cable, out of the top of the body.
  for (int32_t y = 0; y < 12; ++y) picture->Row(y)[30 + static_cast<int32_t>(std::lround(2 * std::sin(y * 0.6)))] = kOutline;
  return picture;
}

// A short click: a falling 1.5 kHz tone of 40 ms, 8-bit mono at 11025 Hz.
std::vector<uint8_t> ClickSound() {
  constexpr int32_t kRate = 11025, kSamples = kRate / 25;
  std::vector<uint8_t> pcm(kSamples);
  for (int32_t i = 0; i < kSamples; ++i) {
    const double fade = 1.0 - static_cast<double>(i) / kSamples;
    // The wave swings at most 100 around the 8-bit midpoint 128, so samples stay within 28 to 228
    // and the cast cannot wrap.
    pcm[i] = static_cast<uint8_t>(128 + std::lround(100 * fade * fade * std::sin(i * 2 * M_PI * 1500 / kRate)));
  }
  return pcm;
}

void AddClickChild(TObj& mouse) {
  TObj& sound = *TObj::CreateChild(mouse, "Sound", kindSound, 0);
  // The sound kind's own page entries are replaced whole: they carry no ID to keep.
  sound.pages[0].text = "停止";
  sound.pages[1].text = "再生";
  sound.hidden = true;
  // Page 0 has no button pressed, so the loop starts at 1: on pages 1 to 3 the child stands at its
  // own page 1, the entry renamed above.
  for (int32_t page = 1; page < mouse.PageCount(); ++page) {
    auto placement = std::make_unique<Placement>();
    placement->part = &sound;
    placement->pagePos = 1;
    mouse.EnsurePageList(page).push_back(std::move(placement));
  }
  auto* data = dynamic_cast<TSoundObjData*>(sound.kindData.get());
  // Without a sound stream the child stays, placed but with no click written.
  if (data == nullptr || !data->SoundFile) return;
  WaveFormat format;
  format.nChannels = 1;
  format.nSamplesPerSec = 11025;
  format.nAvgBytesPerSec = 11025;
  format.nBlockAlign = 1;
  format.wBitsPerSample = 8;
  TVFile pcm(FileM().scratchFile(), "*MouseClick");
  pcm.Clear();
  const std::vector<uint8_t> click = ClickSound();
  pcm.Write(click.data(), static_cast<int64_t>(click.size()));
  TWaveM::WriteSoundStream(format, pcm, *data->SoundFile);
  pcm.Clear();
  data->Reload(0);
}

}  // namespace

std::unique_ptr<TObj> BuildMousePart() {
  std::unique_ptr<TObj> mouse = TObj::CreateRoot("ﾏｳｽ（音入り）", kindPicture);
  mouse->text = "「マウス」の画像です。";
  mouse->SetSizeCentered(kMouseSide, kMouseSide, nullptr);
  auto* pictures = dynamic_cast<TImageObjData*>(mouse->kindData.get());
  for (int32_t pressed = 0; pressed < 4; ++pressed) {
    if (pressed > 0) mouse->InsertPage(pressed, "", -1);
    const std::unique_ptr<TImg> picture = MousePicture(pressed);
    if (pictures != nullptr) pictures->SetPageImage(pressed, picture.get(), nullptr);
  }
  AddClickChild(*mouse);
  return mouse;
}

const std::vector<uint8_t>& MousePartTemplate() {
  // Built on the first call and kept until the program ends, so callers may hold the reference;
  // the language runs the initialization once even when several threads call.
  static const std::vector<uint8_t> image = [] {
    std::vector<uint8_t> bytes;
    BuildMousePart()->SaveToMemoryStream(bytes, -1);
    return bytes;
  }();
  return image;
}

}  // namespace quillory
