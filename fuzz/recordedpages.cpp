// Fuzzes the pages built from a screen recording's record stream: the first bytes give the recorded
// rectangle's size (1..64 each), the screen depth, the cursor display with the mouse part chosen,
// whether the board runs, the cursors seen (each present or hidden, with a hot spot); the rest is the
// stream.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "fuzz/Documenthost.h"
#include "fuzz/Fuzzinput.h"
#include "media/Recordedpages.h"
#include "parts/Imageobj.h"
#include "parts/Soundobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quillory;
  fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    RegisterImageKinds();
    RegisterSoundKind();  // the mouse part clicks through a sound child
    return true;
  }();
  (void)registered;
  if (size > (1u << 16)) return 0;
  fuzz::Input in{bytes, size};
  static constexpr int32_t kDepths[4] = {15, 16, 24, 32};
  const int32_t w = in.Byte() % 64 + 1, h = in.Byte() % 64 + 1;
  RecordedScreen screen;
  screen.bitsPerPixel = kDepths[in.Byte() % 4];
  // One byte for both display choices, so that the stored inputs keep their layout.
  const uint8_t display = in.Byte();
  screen.cursorDisplay = display % 5;
  screen.mouseChoice = display / 5 % 5;
  screen.runMode = in.Byte() % 2 == 1;
  screen.left = static_cast<int8_t>(in.Byte());
  screen.top = static_cast<int8_t>(in.Byte());
  const int32_t cursors = in.Byte() % 4;
  for (int32_t i = 0; i < cursors; ++i) {
    const uint8_t kind = in.Byte();
    if (kind % 3 == 0) {
      screen.cursors.emplace_back(std::nullopt);
      continue;
    }
    platform::CursorPicture picture;
    picture.width = kind % 40 + 1;
    picture.height = in.Byte() % 40 + 1;
    picture.hotX = static_cast<int8_t>(in.Byte());
    picture.hotY = static_cast<int8_t>(in.Byte());
    picture.argb.assign(static_cast<size_t>(picture.width) * picture.height, 0x80FF8040u * (kind & 1));
    screen.cursors.emplace_back(std::move(picture));
  }
  const std::vector<uint8_t> stream = in.Bytes(in.size);

  auto root = TObj::CreateRoot("Board", kindControl);
  TObj* part = TObj::CreateChild(*root, "Image", kindPicture, -1);
  part->SetSizeCentered(w, h, nullptr);
  RecordedPageBuilder builder(*part, screen);
  builder.BuildRecordedPages(stream.data(), stream.size());
  FinishRecordingPart(*part, nullptr, nullptr);
  return 0;
}
