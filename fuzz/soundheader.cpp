// Fuzzes the repair of a sound part's stored header after loading: the input is the part's stream
// "<path>!0"; its format code is read and the header is repaired, quickly and fully.
#include <cstdint>
#include <memory>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "fuzz/Documenthost.h"
#include "parts/Soundobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quillory::fuzzing::QuietDocumentHost();
  static const bool registered = [] {
    quillory::RegisterSoundKind();
    return true;
  }();
  (void)registered;
  if (size > (1u << 20)) return 0;
  auto root = quillory::TObj::CreateRoot("Board", quillory::kindControl);
  quillory::TObj* part = quillory::TObj::CreateChild(*root, "S", quillory::kindSound, 0);
  {
    quillory::TVFile stream(root->container.get(), part->GetFullPath() + "!0");
    stream.Write(data, static_cast<int64_t>(size));
  }
  auto& sound = static_cast<quillory::TSoundObjData&>(*part->kindData);
  sound.ReopenStream();
  (void)sound.GetFormatCode();
  sound.FixHeader(true);
  sound.FixHeader(false);
  return 0;
}
