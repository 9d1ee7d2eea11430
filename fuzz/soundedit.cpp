// Fuzzes the sound editor's model: the input's head is a sound part's SoundStream, opened as the editor
// opens it; its last 16 bytes, when there are more than 16, are 8 operations (an operation byte and a
// selection byte each): selections, the button operations, format changes and insertions of the sound
// itself; then OK's write back into a SoundStream. Sounds stored at more than 192 kHz are left out: a
// conversion to or from them makes gigabytes (refused only beyond a stream's limit), which is slow, not
// wrong.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Progress.h"
#include "core/Vfile.h"
#include "fuzz/Scratchfile.h"
#include "media/Soundedit.h"
#include "media/Wavem.h"

namespace {

using quillory::SoundEditModel;

constexpr size_t kScript = 16;
constexpr uint32_t kMaxRate = 192000;

void Apply(SoundEditModel& model, uint8_t op, uint8_t arg) {
  const int64_t frames = model.Frames();
  switch (op % 16) {
    case 0: model.Select(frames * (arg & 0x0F) / 15, frames * (arg >> 4) / 15); break;
    case 1: model.ChangeLevel(SoundEditModel::Level::Up); break;
    case 2: model.ChangeLevel(SoundEditModel::Level::Down); break;
    case 3: model.ChangeLevel(SoundEditModel::Level::DownToZero); break;
    case 4: model.ApplyFade(SoundEditModel::Fade::In); break;
    case 5: model.ApplyFade(SoundEditModel::Fade::Out); break;
    case 6: model.ApplyFade(SoundEditModel::Fade::Smooth); break;
    case 7: model.ApplyCut(SoundEditModel::Cut::Inside); break;
    case 8: model.ApplyCut(SoundEditModel::Cut::Outside); break;
    case 9: model.ApplyCut(SoundEditModel::Cut::Duplicate); break;
    case 10: model.ApplyCut(SoundEditModel::Cut::InsertSilence); break;
    case 11:
      model.ConvertToChosenFormat(arg % 12);
      quillory::SetProgressTitle("", false);
      break;
    case 12: model.Make16Bit(); break;
    default: {
      // A piece of the sound itself, given in another of the twelve formats.
      quillory::TVFile piece(quillory::fuzz::ScratchFile(), "*piece");
      piece.Clear();
      std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(model.Bytes(), 4096)));
      model.Pcm().Seek(0);
      model.Pcm().Read(bytes.data(), static_cast<int64_t>(bytes.size()));
      piece.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
      piece.Seek(0);
      const quillory::WaveFormat from = quillory::EditFormatOfIndex(arg % 12);
      model.InsertPcm(op % 2 ? &from : nullptr, piece);
      piece.Clear();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 8 && (data[4] | data[5] << 8 | data[6] << 16 | uint32_t{data[7]} << 24) > kMaxRate) return 0;
  const size_t script = size > kScript ? kScript : 0;
  quillory::TVFile sound(quillory::fuzz::ScratchFile(), "sound!0");
  sound.Clear();
  sound.Write(data, static_cast<int64_t>(size - script));
  {
    SoundEditModel model(*quillory::fuzz::ScratchFile());
    model.Load(sound);
    for (size_t i = size - script; i + 1 < size; i += 2) Apply(model, data[i], data[i + 1]);
    model.ConvertToChosenFormat(model.FormatIndex());
    quillory::TVFile written(quillory::fuzz::ScratchFile(), "written!0");
    quillory::TWaveM::WriteSoundStream(model.Format(), model.Pcm(), written);
    quillory::SetProgressTitle("", false);
    written.Clear();
    model.Close();
  }
  sound.Clear();
  return 0;
}
