// What a playing sound needs of the sound part that owns it.
#pragma once

namespace quillory {

class TObj;

class SoundOwner {
 public:
  virtual ~SoundOwner() = default;
  // The sound part: its angle, scales, alpha and place set the sound's speed, loop, pan and volume.
  virtual TObj& Part() = 0;
  // `TSoundObjData::ClearPlayer`: the sound has ended by itself; the owner forgets it (without freeing
  // it) and sets its restart flag. The sound frees itself right after.
  virtual void ClearPlayer() = 0;
};

}  // namespace quillory
