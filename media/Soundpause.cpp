/*
 * Pauses or resumes a sound part's player, returning true only when the request is passed on to
 * it.
 */
#include "board/Obj.h"
#include "media/Wavedata.h"
#include "media/Waveservices.h"
#include "parts/Soundobj.h"

namespace quillory {

bool WaveMediaServices::SetSoundPaused(TObj& sound, bool paused) {
  auto* data = dynamic_cast<TSoundObjData*>(sound.kindData.get());
  TWaveData* player = data ? data->Player : nullptr;
  if (player == nullptr) return false;
  // Pausing needs a playing player; resuming needs a held `pausedFrame`, -1 meaning none.
  if (paused ? !player->playing : player->pausedFrame == -1) return false;
  player->Pause(paused);
  return true;
}

}  // namespace quillory
