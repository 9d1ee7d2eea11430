// A scratch container for fuzz targets that need streams: made once for the whole run, memory-backed.
#pragma once

#include <memory>

#include "core/Filem.h"
#include "core/Pfile.h"

namespace quillory::fuzz {

inline TPFile* ScratchFile() {
  static TFileM cache{16 << 20};
  static const std::unique_ptr<TPFile> file = cache.OpenFile("").file;
  return file.get();
}

}  // namespace quillory::fuzz
