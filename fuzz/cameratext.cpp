// Fuzzes the texts a camera reads: the "/*2" text of a capture server's command line, and a camera
// part's text with its "ReqSize" and "TrColor=" as the client and the settings read them. The first
// byte chooses the reader.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "media/Camerasettings.h"
#include "media/Captureimage.h"
#include "media/Captureserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quillory;
  if (size == 0 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  if (bytes[0] & 1) {
    ParseStartRequest(text);
    return 0;
  }
  const std::unique_ptr<TObj> part = TObj::CreateRoot("Camera", kindExecution);
  part->width = 1 + bytes[0];
  part->height = 1 + bytes[0] / 2;
  part->text = text;
  const auto [w, h] = TCaptureImageF::GetRequestedSize(part.get());
  const int64_t packed = PackFrameSize(w, h);
  const int64_t pw = packed >> 16, ph = packed & 0xFFFF;
  if (pw < 1 || pw > 4096 || ph < 1 || ph > 4096) std::abort();
  if (PartKeyColour(text) > 0xFFFFFF) std::abort();
  LoadCameraSettings(part.get(), false, 1);
  return 0;
}
