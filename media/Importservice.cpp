/*
 * Imports a media file through a `MediaImport` that uses `TDShowF` as its dialog and releases the
 * finished part to the caller as a raw pointer; player mode returns a default result.
 */
#include "board/Obj.h"
#include "media/Dshowf.h"
#include "media/Mediaimport.h"
#include "media/Waveservices.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory {

MediaImportResult WaveMediaServices::ImportMediaFile(const std::string& path) {
  if (ModeFlags().player) return {};
  MediaImport import(TDShowF::ShowFor);
  import.limitHeight = WhiteboardService().SessionSettings().limitMovieHeight;
  std::unique_ptr<TObj> part = import.Import(path, false);
  return {true, part.release(), import.cancelled, import.foundVideo, import.foundSound};
}

}  // namespace quillory
