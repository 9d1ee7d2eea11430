/*
 * Copies a MIDI part's stored piece into memory and plays it on the one shared player while the
 * part stands off page 0. Page changes and run events lead to UpdatePlayback or Stop, and the
 * placement is turned into tempo, volume and looping there. Two members carry the state between
 * calls: MidiData, the copy whose address tells whether the player is on this part's piece, and
 * Restart, which asks the next update to begin from the start.
 */
#include "parts/Midiobj.h"

#include <cmath>
#include <fstream>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "media/Services.h"
#include "parts/Soundobj.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kMidiSilentIcon = 11;
constexpr int32_t kMidiPlayingIcon = 12;
constexpr uint8_t kShownInRun = 0x10;

// The cast is unchecked; it holds because these handlers are registered for kindMidi alone, whose
// create makes a TMidiObjData.
TMidiObjData& MidiKindData(KindData& d) { return static_cast<TMidiObjData&>(d); }

TPFile* MidiFileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

void Apply(MidiPlayer& player, const MidiPlacement& p, bool loop) {
  player.SetLoop(loop);
  player.SetTempo(p.tempoPercent);
  player.SetVolume(p.left, p.right);
}

}  // namespace

TMidiObjData::TMidiObjData(TObj& owner) : Obj(&owner) {
  TPFile* file = MidiFileOf(owner);
  MidiFile = file ? std::make_unique<TVFile>(file, owner.GetFullPath() + "!0") : nullptr;
}

// A player reading this part's copy must stop before the copy goes.
TMidiObjData::~TMidiObjData() {
  if (MidiData)
    if (MidiPlayer* player = MediaService().MidiM()) player->Stop();
}

void TMidiObjData::ReopenStream() {
  const std::string name = Obj->GetFullPath() + "!0";
  // While a copy is held, a stream already open under the right name is kept.
  if (MidiData && MidiFile && MidiFile->IsNamed(name)) return;
  TPFile* file = MidiFileOf(*Obj);
  MidiFile = file ? std::make_unique<TVFile>(file, name) : nullptr;
}

bool TMidiObjData::LoadFile(const std::string& path) {
  if (ModeFlags().player || !MidiFile) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Clearing comes after the open test, so a path that cannot be opened leaves the stored piece as
  // it was.
  MidiFile->Clear();
  char chunk[4096];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) MidiFile->Write(chunk, in.gcount());
  // A short last chunk sets the fail and end-of-file bits, so only bad() tells of a read error. A
  // 5000-byte file is written as 4096 and then 904 bytes.
  return !in.bad();
}

void TMidiObjData::OnPagePosApplied() {
  if (Obj->pageIndex > 0 && (Obj->anim.runFlags & kShownInRun)) {
    HoldLoopingPage(*Obj);
    Restart = 1;
    UpdatePlayback();
  } else if (Obj->pageIndex == 0 && Obj->scaleX < 0) {
    StopLooping(MediaService().MidiM());
  }
}

void TMidiObjData::UpdatePlayback() {
  if (RunService().OfflineRunActive() || RunService().SoundsMuted()) return;
  // On page 0 a looping piece is ended, while a plain one is left to play out.
  if (static_cast<int64_t>(Obj->pagePos) == 0) {
    if (Obj->scaleX < 0) StopLooping(MediaService().MidiM());
    return;
  }
  MidiPlayer* player = MediaService().MidiM();
  if (!player) return;
  const auto playingCopy = [&] { return player->IsPlaying() && player->PlayData() == MidiData.get(); };
  if (MidiData && player->IsPlaying() && !playingCopy()) {
    player->Stop();
    Restart = 1;
  }
  const MidiPlacement p = player->FromPart(*Obj);
  const bool loop = Obj->scaleX < 0;
  if (!MidiData) {
    Restart = 1;
    std::optional<std::vector<uint8_t>> bytes = MidiFile ? MidiFile->ReadWhole() : std::nullopt;
    // A failed read leaves MidiData null and Restart set, so the next update tries again.
    if (!bytes) return;
    MidiData = std::make_unique<std::vector<uint8_t>>(std::move(*bytes));
  }
  if (player->IsPlaying()) {
    if (playingCopy()) {
      Apply(*player, p, loop);
    } else {
      player->Stop();
      Apply(*player, p, loop);
      player->Play(*Obj, *MidiData);
    }
    // A plain piece starts over on each new page; a looping one already playing goes on, with
    // Restart still set.
    if (Restart && !loop) {
      player->Stop();
      player->Play(*Obj, *MidiData);
      Restart = 0;
    }
  }
  // With Restart clear, a piece that has run to its end stays silent when RunShow calls again.
  if (!player->IsPlaying() && Restart) {
    Apply(*player, p, loop);
    player->Play(*Obj, *MidiData);
    player->SetTempo(p.tempoPercent);
    player->SetVolume(p.left, p.right);
    Restart = 0;
  }
}

// A looping piece ends when its part returns to page 0.
void TMidiObjData::StopLooping(MidiPlayer* player) {
  if (MidiData && player) player->Stop();
  MidiData.reset();
  Restart = 1;
}

void TMidiObjData::Stop() {
  if (RunService().OfflineRunActive()) return;
  MidiPlayer* player = MidiData ? MediaService().MidiM() : nullptr;
  if (player && player->PlayData() == MidiData.get()) {
    if (player->IsPlaying()) player->Stop();
    MidiData.reset();
  }
  Restart = 1;
}

void TMidiObjData::Draw(const DrawCall& call) {
  // Position 0.5 still counts as silent, just as UpdatePlayback truncates it to page 0.
  DrawPlayerIcon(*Obj, Obj->pagePos < 1 ? kMidiSilentIcon : kMidiPlayingIcon, false, call);
}

void RegisterMidiKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TMidiObjData>(part); };
  k.ReopenStreams = [](KindData& d) { MidiKindData(d).ReopenStream(); };
  k.PageChanged = [](KindData& d, TObj*) { MidiKindData(d).OnPagePosApplied(); };
  k.RunShow = [](KindData& d) { MidiKindData(d).UpdatePlayback(); };
  k.RunHide = [](KindData& d, bool, bool) { MidiKindData(d).Stop(); };
  k.RunReset = [](KindData& d) { MidiKindData(d).Stop(); };
  k.LoadFile = [](KindData& d, const std::string& path, const std::string&) {
    return MidiKindData(d).LoadFile(path);
  };
  RegisterKind(kindMidi, k);
  RegisterDrawRoutine(kindMidi, [](KindData& d, const DrawCall& call) { MidiKindData(d).Draw(call); });
}

}  // namespace quillory
