// TSoundObjData: the kind data of sound parts (kind 10). The part keeps one sound and plays it through
// the sound output while it stands on a page other than 0; how it plays comes from its placement on the
// current page: the angle sets the speed, the alpha the volume, a negative scale y lets the horizontal
// place set the balance, and a negative scale x makes it loop.
//
//   stream       content
//   "<path>!0"   a SoundStream:
//                offset size meaning
//                     0   18 WAVEFORMATEX (tag, channels, rate, bytes per second, block align, bits,
//                            extra size)
//                    18    4 int32 n: 0 (else extra bytes before the data)
//                    22    4 int32 byte count of the uncompressed samples
//                    26    . the samples, plain or delta-coded
//                an empty sound is the header and two zeros (26 bytes)
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "board/Objkind.h"
#include "media/Soundowner.h"

namespace quillory {

class TObj;
class TVFile;
class TWaveData;
struct DrawCall;

// `SoundFormatCode`: bits 28-31 channels (1 or 2), 24-27 bytes per sample (1 or 2), 0-23 samples per
// second; 0 stands for mono, 16 bits, 22050 Hz.
using SoundFormatCode = uint32_t;

class TSoundObjData final : public KindData, public SoundOwner {
 public:
  static constexpr int32_t kHeaderSize = 26;

  // Opens "<path>!0"; no player; Restart = 1.
  explicit TSoundObjData(TObj& owner);
  ~TSoundObjData() override;

  // After a rename: "<path>!0" under the new path, also for the player.
  void ReopenStream();
  // Fills "<path>!0": for "" or "0" an empty sound of `code` (false), else the WAV file at `path`
  // (false when the import fails; the stream is then empty). Refused (false) in the player.
  bool LoadFile(const std::string& path, SoundFormatCode code);
  // The 18 stored bytes of the PCM format `code` stands for.
  static std::array<uint8_t, 18> MakeWaveFormat(SoundFormatCode code);
  // The code of the stored header; 0 when "<path>!0" has 17 bytes or fewer.
  SoundFormatCode GetFormatCode();
  // Repairs the stored byte count after a document was loaded (`quick`: only when it looks wrong).
  // Reads nothing past the stream.
  void FixHeader(bool quick);
  // Mode 0 stops (1 when a sound was playing, else 2); other modes reopen "<path>!0" after new data
  // was written and free the player, mode 1 then plays the new sound (0).
  int32_t Reload(int32_t mode);
  // The part's page position was applied.
  void OnPagePosApplied();
  // Starts or adjusts playback from the placement; nothing during an offline run.
  void UpdatePlayback();
  // The part left the running board.
  void StopUnlessPlaying(bool parentIsRecording, bool ancestorPlaying);
  void Stop(bool removeMixed);
  // The loudspeaker icon of the part's size.
  void Draw(const DrawCall& call);

  // SoundOwner: `OnPlayerEnded` is ClearPlayer.
  TObj& Part() override { return *Obj; }
  void ClearPlayer() override;

  uint8_t Restart = 1;
  TObj* Obj;
  TWaveData* Player = nullptr;  // owned
  std::unique_ptr<TVFile> SoundFile;
};

// What sound and MIDI parts share.
// Keeps a looping part on its page while a board runs: the part's own page playback stops and its
// position stays just below the next page.
void HoldLoopingPage(TObj& part);
// Draws the 64 x 64 share icon `icon` (doubled) centred on the part, scaled to its size; with the part
// set to start when shown or to repeat its grey 0xFFC6C6C6 becomes 0xFF00C6C6 (except in the
// loudspeaker when `keepLoudspeaker`).
void DrawPlayerIcon(const TObj& part, int32_t icon, bool keepLoudspeaker, const DrawCall& call);

// The sound kind's (10) entries of the kind table and its draw routine.
void RegisterSoundKind();

}  // namespace quillory
