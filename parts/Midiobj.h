// TMidiObjData: the kind data of MIDI parts (kind 11). The part keeps a Standard MIDI File and plays
// it on the one MIDI player (`TMidiM`, reached through the media services) while it stands on a page
// other than 0; its placement sets tempo (angle), volume (alpha), balance (horizontal place, when
// scale y is negative) and looping (scale x negative). One piece plays at a time.
//
//   stream       content
//   "<path>!0"   the Standard MIDI File byte for byte as imported
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Objkind.h"

namespace quillory {

class TObj;
class TVFile;
class MidiPlayer;
struct DrawCall;

class TMidiObjData final : public KindData {
 public:
  // Opens "<path>!0"; no copy.
  explicit TMidiObjData(TObj& owner);
  // Stops the player (whichever piece it plays) and frees the copy.
  ~TMidiObjData() override;

  // After a rename: "<path>!0" under the new path.
  void ReopenStream();
  // Copies the file at `path` into "<path>!0"; false when it cannot be read (the stream is then
  // empty). Refused (false) in the player.
  bool LoadFile(const std::string& path);
  // The part's page position was applied.
  void OnPagePosApplied();
  // Starts or adjusts playback from the placement; nothing during an offline run.
  void UpdatePlayback();
  // Stops this part's piece.
  void Stop();
  // The MIDI icon of the part's size.
  void Draw(const DrawCall& call);

  TObj* Obj;
  std::unique_ptr<TVFile> MidiFile;
  uint8_t Restart = 1;
  std::unique_ptr<std::vector<uint8_t>> MidiData;  // what the player reads while this part plays

 private:
  void StopLooping(MidiPlayer* player);
};

// The MIDI kind's (11) entries of the kind table and its draw routine.
void RegisterMidiKind();

}  // namespace quillory
