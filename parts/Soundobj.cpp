/*
 * Keeps one sound in a container stream and drives a media player from the page its part stands
 * on. Page changes and showing lead to UpdatePlayback, which creates the player when needed, lets
 * it follow the part and restarts it when Restart is set; Stop and Reload free it. The player is
 * given a raw pointer to SoundFile, so a stream that is replaced must be handed to it again, or
 * the player freed first. FixHeader corrects the stored byte count after loading, and
 * RegisterSoundKind connects all this to the kind table.
 */
#include "parts/Soundobj.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Img.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "media/Services.h"
#include "render/Drawkind.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

constexpr int32_t kIcon = 64;
constexpr uint32_t kGrey = 0xFFC6C6C6u;
constexpr uint32_t kCyanGrey = 0xFF00C6C6u;
constexpr int32_t kSilentIcon = 9;
constexpr int32_t kPlayingIcon = 10;

// The cast is unchecked: it relies on these handlers being registered for kindSound alone, whose
// create makes a TSoundObjData.
TSoundObjData& SoundData(KindData& d) { return static_cast<TSoundObjData&>(d); }

TPFile* SoundFileOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

bool SoundEditing() { return !ModeFlags().player; }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutLe16(uint8_t* p, uint32_t v) { p[0] = v & 0xFF, p[1] = (v >> 8) & 0xFF; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The stream's bytes in 64 KB pieces; positions past its end read as 0 and are never read.
class StreamBytes {
 public:
  StreamBytes(TVFile& stream, int64_t size) : stream_(stream), size_(size), piece_(65536) {}
  // Reloads the window from pos when pos lies outside it, so a forward scan reads each piece once.
  // A failed read leaves zeros in the window and the scan goes on.
  uint8_t At(int64_t pos) {
    if (pos >= size_) return 0;
    if (pos < start_ || pos >= start_ + filled_) {
      start_ = pos;
      filled_ = std::min<int64_t>(static_cast<int64_t>(piece_.size()), size_ - pos);
      if (!stream_.Seek(pos).Read(piece_.data(), filled_)) std::fill_n(piece_.begin(), filled_, uint8_t{0});
    }
    return piece_[pos - start_];
  }

 private:
  TVFile& stream_;
  int64_t size_;
  std::vector<uint8_t> piece_;
  int64_t start_ = 0;
  int64_t filled_ = 0;
};

// The samples the 8-bit decoder gives from `start` until its read position passes the end of the
// stream; none when it reaches `stored` (the end of its data) first. Codes: a high nibble first, then
// the low one; the nibble 8 takes the next byte (high: the low nibble of this byte and the high one of
// the next make the value) as an escape.
std::optional<int64_t> CountSamples8(StreamBytes& bytes, int64_t start, int64_t size, int64_t stored) {
  // With start 26, size 28 and bytes 0x12 0x34 the four nibbles give four samples; the fifth step
  // moves pos to 29 and 4 is returned. A stored count of 4 ends the loop first, with nullopt.
  int64_t pos = start;
  int64_t count = 0;
  bool pending = false;
  uint8_t last = 0;
  for (;;) {
    if (count >= stored) return std::nullopt;
    if (!pending) {
      const uint8_t a = bytes.At(pos++);
      // After an escape the whole next byte becomes `last`, so its low nibble is still waiting as
      // the following code: 0x85 0x73 gives one sample here and the 3 gives the next.
      last = (a >> 4) == 8 ? bytes.At(pos++) : a;
      pending = true;
    } else {
      // A low-nibble escape uses up the next byte completely, so the following code starts on a
      // fresh byte.
      if ((last & 0x0F) == 8) last = bytes.At(pos++);
      pending = false;
    }
    if (pos > size) return count;
    ++count;
  }
}

// The loudspeaker of the sound icon keeps its grey.
bool InLoudspeaker(int32_t x, int32_t y) {
  if (((x >= 8 && x <= 13) || (x >= 28 && x <= 31)) && y >= 26 && y <= 38) return true;
  if (x >= 26 && x <= 27 && ((y >= 13 && y <= 15) || (y >= 26 && y <= 38))) return true;
  // The slanted edge of the cone: column 14 covers rows 24 to 35, column 25 rows 13 to 35.
  return x >= 14 && x <= 25 && 37 - x < y && y < 36;
}

}  // namespace

// --- Shared with MIDI parts ---

void HoldLoopingPage(TObj& part) {
  if (!RunService().IsRunning() || !(part.scaleX < 0)) return;
  RunService().StopPlay(part, &part);
  // On page 1 the position becomes 1.9999999999, which still counts as page 1.
  part.pagePos = part.pageIndex + 0.9999999999;
}

void DrawPlayerIcon(const TObj& part, int32_t icon, bool keepLoudspeaker, const DrawCall& call) {
  std::unique_ptr<TImg> image = TImg::CreateInRect(-kIcon / 2, -kIcon / 2, kIcon / 2, kIcon / 2);
  if (!image || !image->HasPixels()) return;
  const TImg* share = ShellService().ShareIcon(icon);
  if (share && share->HasPixels() && share->width() == kIcon / 2 && share->height() == kIcon / 2)
    for (int32_t y = 0; y < kIcon; ++y)
      for (int32_t x = 0; x < kIcon; ++x) image->Row(y)[x] = share->Row(y / 2)[x / 2] | 0xFF000000u;
  // Runs on the doubled pixels, whose alpha was forced to 0xFF above; kGrey could not match
  // otherwise.
  if (part.anim.dispAnim || part.anim.loopAnim)
    for (int32_t y = 0; y < kIcon; ++y)
      for (int32_t x = 0; x < kIcon; ++x)
        if (uint32_t& p = image->Row(y)[x]; p == kGrey && !(keepLoudspeaker && InLoudspeaker(x, y)))
          p = kCyanGrey;
  const TRect dst = Intersect(call.clip, call.target.placeRect());
  // The size test also guards the divisions below.
  if (dst.IsEmpty() || part.width <= 0 || part.height <= 0) return;
  // The icon is stretched to the part's size in the same draw.
  const double sx = static_cast<double>(kIcon) / part.width, sy = static_cast<double>(kIcon) / part.height;
  const Affine& m = call.transform.toLocal;
  // toLocal leads from target pixels to part units, and the factors lead on to icon pixels: in a
  // part 128 wide sx is 0.5, so local x 64 falls on icon x 32.
  const double matrix[6] = {m.a * sx, m.b * sx, m.c * sx, m.d * sy, m.e * sy, m.f * sy};
  image->DrawAffine(call.target, dst, matrix, call.alpha, 0, 0);
}

// --- TSoundObjData ---

TSoundObjData::TSoundObjData(TObj& owner) : Obj(&owner) {
  TPFile* file = SoundFileOf(owner);
  SoundFile = file ? std::make_unique<TVFile>(file, owner.GetFullPath() + "!0") : nullptr;
}

// The exchange empties Player before the media service is called, so nothing reached from that
// call finds the old pointer.
TSoundObjData::~TSoundObjData() { MediaService().FreePartSound(std::exchange(Player, nullptr), true); }

void TSoundObjData::ReopenStream() {
  const std::string name = Obj->GetFullPath() + "!0";
  // With the name unchanged a running player keeps its stream undisturbed.
  if (Player && SoundFile && SoundFile->IsNamed(name)) return;
  TPFile* file = SoundFileOf(*Obj);
  SoundFile = file ? std::make_unique<TVFile>(file, name) : nullptr;
  if (Player) MediaService().SetPartSoundStream(*Player, SoundFile.get());
}

std::array<uint8_t, 18> TSoundObjData::MakeWaveFormat(SoundFormatCode code) {
  uint32_t channels = 1, bits = 16, rate = 22050;
  if (code != 0) {
    // Channel or byte values other than 1 and 2 keep the defaults, while the rate is taken as it
    // stands. 0x2200AC44 gives stereo, 16 bits, 44100 Hz, hence align 4 and 176400 bytes per
    // second.
    if (const uint32_t c = code >> 28; c == 1 || c == 2) channels = c;
    if (const uint32_t b = (code >> 24) & 0x0F; b == 1 || b == 2) bits = 8 * b;
    rate = code & 0xFFFFFF;
  }
  const uint32_t align = channels * bits / 8;
  std::array<uint8_t, 18> f{};
  PutLe16(&f[0], 1);
  PutLe16(&f[2], channels);
  PutLe32(&f[4], rate);
  PutLe32(&f[8], align * rate);
  PutLe16(&f[12], align);
  PutLe16(&f[14], bits);
  PutLe16(&f[16], 0);
  return f;
}

bool TSoundObjData::LoadFile(const std::string& path, SoundFormatCode code) {
  if (!SoundEditing() || !SoundFile) return false;
  // The old sound is gone from here on, even if the import then fails.
  SoundFile->Clear();
  if (path.empty() || path == "0") {
    uint8_t header[kHeaderSize] = {};
    const std::array<uint8_t, 18> format = MakeWaveFormat(code);
    std::memcpy(header, format.data(), format.size());
    SoundFile->Seek(0).Write(header, kHeaderSize);
    // False here does not mean failure: the empty sound has been written, with n and the byte
    // count 0.
    return false;
  }
  return MediaService().ImportWav(path, *SoundFile) >= 0;
}

SoundFormatCode TSoundObjData::GetFormatCode() {
  if (!SoundFile || SoundFile->GetSize() <= 17) return 0;
  uint8_t f[18];
  if (!SoundFile->Seek(0).Read(f, sizeof f)) return 0;
  return Le16(f + 2) * (1u << 28) + (Le16(f + 14) / 8u) * (1u << 24) + Le32(f + 4);
}

void TSoundObjData::FixHeader(bool quick) {
  if (!SoundFile) return;
  const int64_t size = SoundFile->GetSize();
  uint8_t h[kHeaderSize];
  if (size < kHeaderSize || !SoundFile->Seek(0).Read(h, kHeaderSize)) return;
  const auto n = static_cast<int32_t>(Le32(h + 18));
  const int64_t count = Le32(h + 22);
  // The quick check accepts counts below 32 times the stream size without decoding: a 1026-byte
  // stream passes with up to 32831.
  if (quick && n == 0 && count < 32 * size) return;
  int64_t truth = size - kHeaderSize;
  if (Le16(h + 14) == 8) {
    StreamBytes bytes(*SoundFile, size);
    const int64_t start = int64_t{kHeaderSize} + std::max(n, 0);
    const std::optional<int64_t> decoded = CountSamples8(bytes, start, size, count);
    // The data reaches the stored count, so the header is kept.
    if (!decoded) return;
    truth = *decoded;
  }
  // Keeps the count within a positive int32.
  truth = std::min<int64_t>(truth, INT32_MAX);
  if (n == 0 && truth == count) return;
  PutLe32(h + 18, 0);
  PutLe32(h + 22, static_cast<uint32_t>(truth));
  SoundFile->Seek(0).Write(h, kHeaderSize);
}

int32_t TSoundObjData::Reload(int32_t mode) {
  if (mode == 0) {
    const bool playing = Player != nullptr;
    Stop(true);
    return playing ? 1 : 2;
  }
  // The player goes before the stream it was given is replaced.
  MediaService().FreePartSound(std::exchange(Player, nullptr), true);
  TPFile* file = SoundFileOf(*Obj);
  SoundFile = file ? std::make_unique<TVFile>(file, Obj->GetFullPath() + "!0") : nullptr;
  Restart = 1;
  if (mode == 1) UpdatePlayback();
  return 0;
}

void TSoundObjData::OnPagePosApplied() {
  // Back on page 0 only a looping sound is stopped; one that plays once is left to run out.
  if (Obj->pageIndex > 0) {
    HoldLoopingPage(*Obj);
    Restart = 1;
    UpdatePlayback();
  } else if (Obj->scaleX < 0) {
    Stop(true);
  }
}

void TSoundObjData::UpdatePlayback() {
  // Restart stays set on this path, so the next permitted call still starts the sound from its
  // beginning.
  if (RunService().OfflineRunActive() || RunService().SoundsMuted()) return;
  MediaServices& media = MediaService();
  if (Obj->pageIndex != 0) {
    if (!Player) Player = media.NewPartSound(SoundFile.get(), *this);
    if (!Player) return;
    media.UpdatePartSound(*Player);
    if (Restart) {
      media.RestartPartSound(*Player);
      Restart = 0;
    }
  } else if (Obj->scaleX < 0) {
    Stop(true);
  }
}

void TSoundObjData::StopUnlessPlaying(bool parentIsRecording, bool ancestorPlaying) {
  if (parentIsRecording) return;
  // A looping sound stops in any case; one that plays once goes on while its own animation or an
  // ancestor plays.
  if (!(Obj->scaleX < 0) && (Obj->anim.playing || ancestorPlaying)) return;
  Stop(true);
}

void TSoundObjData::Stop(bool removeMixed) {
  MediaService().FreePartSound(std::exchange(Player, nullptr), removeMixed);
  Restart = 1;
}

// Only forgets the player, where Stop also frees it.
void TSoundObjData::ClearPlayer() {
  Player = nullptr;
  Restart = 1;
}

void TSoundObjData::Draw(const DrawCall& call) {
  DrawPlayerIcon(*Obj, Obj->pagePos < 1 ? kSilentIcon : kPlayingIcon, true, call);
}

void RegisterSoundKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TSoundObjData>(part); };
  k.ReopenStreams = [](KindData& d) { SoundData(d).ReopenStream(); };
  k.PageChanged = [](KindData& d, TObj*) { SoundData(d).OnPagePosApplied(); };
  k.StopSound = [](KindData& d) { SoundData(d).Stop(true); };
  k.RunShow = [](KindData& d) { SoundData(d).UpdatePlayback(); };
  k.RunHide = [](KindData& d, bool parentIsRecording, bool ancestorPlaying) {
    SoundData(d).StopUnlessPlaying(parentIsRecording, ancestorPlaying);
  };
  k.RunReset = [](KindData& d) { SoundData(d).Stop(true); };
  k.Loaded = [](KindData& d, bool) { SoundData(d).FixHeader(true); };
  // Documents from version 555 on get the quick check, older ones the full count.
  k.LoadedOld = [](KindData& d, int32_t version) { SoundData(d).FixHeader(version >= 555); };
  k.LoadFile = [](KindData& d, const std::string& path, const std::string&) {
    // Code 0 makes an empty path produce a mono, 16-bit, 22050 Hz sound.
    return SoundData(d).LoadFile(path, 0);
  };
  RegisterKind(kindSound, k);
  RegisterDrawRoutine(kindSound, [](KindData& d, const DrawCall& call) { SoundData(d).Draw(call); });
}

}  // namespace quillory
