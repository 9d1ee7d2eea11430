// The journal's stored form: the stream "<part>!0" (content, entries, side lists, reference tables,
// recording state and ink baseline) and the block stream "<part>!1", and kind 6's kind-table entry
// through which the part records save, load, clone and measure a recording part.
#include <cstring>
#include <span>

#include "board/Obj.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"
#include "journal/Recobj.h"
#include "render/Drawkind.h"

namespace quillory {

namespace {

// "<part>!0", little-endian; a string is an int32 byte length and that many UTF-8 bytes.
// | field | size                  | meaning                                                          |
// |  1    | string                | Content                                                          |
// |  2    | 4                     | message count n; -1 when there is no message list                |
// |  3    | n x (string, 4)       | each message's text and object value                             |
// |  4    | 4                     | entry word count w                                               |
// |  5    | w x 4                 | the entry words                                                  |
// |  6    | 4                     | m = allocated double slots; 0 without a double list              |
// |  7    | m x 8                 | the double list, slot 0 first                                    |
// |  8    | 4                     | k = strings; 0 without a string list                             |
// |  9    | k x string            | the string list                                                  |
// | 10    | 4                     | block count; 0 without a block list                              |
// | 11    | 4                     | reserved, 0                                                      |
// | 12    | 2 x 4                 | StoredInt1, StoredInt2                                           |
// | 13    | 2 x 8                 | StoredDouble1, StoredDouble2                                     |
// | 14    | 4 x 4                 | InkBounds left, top, right, bottom                               |
// | 15    | 2 x 8                 | StoredDouble3, StoredDouble4                                     |
// | 16    | 4                     | kMarkerReferences                                                |
// | 17    | 4 + count x string    | PartRefs' paths                                                  |
// | 18    | 4 + count x string    | VarRefs' paths                                                   |
// | 19    | 4                     | kMarkerPlayback                                                  |
// | 20    | 4                     | State                                                            |
// | 21    | 4                     | 1 when Playing                                                   |
// | 22    | 6 x 4                 | PlayCounters                                                     |
// | 23    | 4                     | InkWidth; 0 without an ink baseline                              |
// | 24    | 2 x 4                 | InkHeight, InkPage; only for a width other than 0                |
// | 25    | BaselineBytes(w, h)   | InkBase: ink plane, change-mask plane, 4 bytes                   |
// | 26    | 4 x 8                 | SavedView left, top, right, bottom                               |
// | 27    | 1                     | HasViewEntries                                                   |
// | 28    | 4                     | ReturnPage                                                       |
// Streams written before a marker end in front of it.
constexpr int32_t kMarkerReferences = 20111229;
constexpr int32_t kMarkerPlayback = 20160406;
constexpr int32_t kNoMessageList = -1;

// The bytes of an ink baseline: two planes of (height + 2) x width bytes and 4 more; 0 unless both
// sides are positive.
uint64_t BaselineBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return (static_cast<uint64_t>(height) + 2) * static_cast<uint64_t>(width) * 2 + 4;
}

TPFile* ContainerOf(const TObj& part) { return part.root ? part.root->container.get() : nullptr; }

std::string JournalStreamName(const TObj& part) { return part.GetFullPath() + "!0"; }
std::string BlockStreamName(const TObj& part) { return part.GetFullPath() + "!1"; }

// A reference table: its count, then each path.
template <class Ref>
void WritePaths(ByteWriter& out, const std::vector<Ref>& refs) {
  out.I32(static_cast<int32_t>(refs.size()));
  for (const Ref& r : refs) out.Text(r.path);
}

// The size of a stream; 0, without entering it, when the container has none of that name.
int64_t StreamSize(TPFile& file, const std::string& name) {
  return file.HasStream(name) ? TVFile(&file, name).GetSize() : 0;
}

// A count of items of at least `minBytesEach` bytes that the reader must still hold; a negative
// count or one beyond the bytes left damages the reader and gives 0.
uint32_t CountHeld(ByteReader& in, int32_t count, uint32_t minBytesEach) {
  if (!in.Ok()) return 0;
  if (count < 0 || static_cast<uint64_t>(count) * minBytesEach > in.Remaining()) {
    in.Fail();
    return 0;
  }
  return static_cast<uint32_t>(count);
}

TRecObjData& Journal(KindData& data) { return static_cast<TRecObjData&>(data); }

void DropBaseline(TRecObjData& j) {
  j.InkBase.clear();
  j.InkMask = nullptr;
  j.InkWidth = 0;
  j.InkHeight = 0;
  j.InkPage = -1;
}

// Fields 23 to 25; sides whose planes the bytes left cannot hold damage the reader and leave no
// baseline.
void ReadBaseline(ByteReader& in, TRecObjData& j) {
  DropBaseline(j);
  const int32_t width = in.I32();
  if (width == 0) return;
  const int32_t height = in.I32();
  const int32_t page = in.I32();
  const uint64_t size = BaselineBytes(width, height);
  if (!in.Ok() || size > in.Remaining()) {
    in.Fail();
    return;
  }
  j.InkWidth = width;
  j.InkHeight = height;
  j.InkPage = page;
  if (size > 0) {
    j.InkBase = in.Bytes(size);
    j.InkMask = j.InkBase.data() + (static_cast<size_t>(height) + 2) * static_cast<size_t>(width);
  }
}

// Fields 1 to 28.
void WriteJournalStream(const TRecObjData& j, ByteWriter& out) {
  out.Text(j.Content);
  if (j.Messages) {
    out.I32(static_cast<int32_t>(j.Messages->size()));
    for (const JournalMessage& m : *j.Messages) {
      out.Text(m.text);
      out.I32(m.object);
    }
  } else {
    out.I32(kNoMessageList);
  }
  out.I32(static_cast<int32_t>(j.Entries.size()));
  out.Bytes(j.Entries.data(), j.Entries.size() * sizeof(int32_t));
  out.I32(static_cast<int32_t>(j.Doubles.size()));
  out.Bytes(j.Doubles.data(), j.Doubles.size() * sizeof(double));
  out.I32(static_cast<int32_t>(j.Strings.size()));
  for (const std::string& s : j.Strings) out.Text(s);
  out.I32(static_cast<int32_t>(j.Blocks.size()));
  out.I32(0);
  out.I32(j.StoredInt1);
  out.I32(j.StoredInt2);
  out.F64(j.StoredDouble1);
  out.F64(j.StoredDouble2);
  out.I32(j.InkBounds.left);
  out.I32(j.InkBounds.top);
  out.I32(j.InkBounds.right);
  out.I32(j.InkBounds.bottom);
  out.F64(j.StoredDouble3);
  out.F64(j.StoredDouble4);
  out.I32(kMarkerReferences);
  WritePaths(out, j.PartRefs);
  WritePaths(out, j.VarRefs);
  out.I32(kMarkerPlayback);
  out.I32(j.State);
  out.I32(j.Playing ? 1 : 0);
  for (int32_t counter : j.PlayCounters) out.I32(counter);
  // A baseline whose planes do not match its sides is not one: it is stored as none rather than as
  // bytes that would not read back.
  const bool hasBaseline = j.InkWidth != 0 && j.InkBase.size() == BaselineBytes(j.InkWidth, j.InkHeight);
  out.I32(hasBaseline ? j.InkWidth : 0);
  if (hasBaseline) {
    out.I32(j.InkHeight);
    out.I32(j.InkPage);
    out.Bytes(j.InkBase);
  }
  for (double side : j.SavedView) out.F64(side);
  out.U8(j.HasViewEntries ? 1 : 0);
  out.I32(j.ReturnPage);
}

}  // namespace

// --- "<part>!0" ---

void TRecObjData::Save() {
  // Measuring the ink builds an empty journal from its text.
  if (IsEmpty()) ComputeInkBounds();
  // A sound below the recording starts from its beginning whenever the saved board is played.
  for (auto& child : Part->children)
    if (child->kind == kindSound) child->SetPagePos(0);
  if (TPFile* file = ContainerOf(*Part))
    SaveRecordIfChanged(*file, JournalStreamName(*Part),
                        [this](ByteWriter& out) { WriteJournalStream(*this, out); });
}

void TRecObjData::Load() {
  TPFile* file = ContainerOf(*Part);
  std::optional<TVFile> stream;
  if (file != nullptr && file->HasStream(JournalStreamName(*Part)))
    stream.emplace(file, JournalStreamName(*Part));
  Messages.reset();
  PartRefs.clear();
  VarRefs.clear();
  BlockStream.reset();
  NextBlockToRead = 0;
  BlockReadPos = 0;
  if (!stream || stream->GetSize() == 0) {
    Content.clear();
    Entries.clear();
    Doubles.clear();
    DoubleCount = 0;
    Strings.clear();
    Blocks.clear();
    State = jsEmpty;
    return;
  }
  // Read in place: the entry words and doubles go straight from the stream into their lists.
  const VFileBytes source(*stream);
  ByteReader in(source);

  Content = ReadStoredText(in);
  const int32_t messageCount = in.I32();
  if (messageCount != kNoMessageList) {
    const uint32_t n = CountHeld(in, messageCount, 8);
    Messages.emplace();
    Messages->reserve(n);
    for (uint32_t i = 0; i < n && in.Ok(); ++i) {
      JournalMessage m;
      m.text = ReadStoredText(in);
      m.object = in.I32();
      Messages->push_back(std::move(m));
    }
  }

  // A word count that is not a whole number of entries holds no entries, and the next field follows
  // the count directly.
  const int32_t words = in.I32();
  Entries.clear();
  if (words > 0 && words % 3 == 0) {
    Entries.resize(CountHeld(in, words, sizeof(int32_t)));
    in.Bytes(Entries.data(), Entries.size() * sizeof(int32_t));
  }

  const int32_t doubles = in.I32();
  if (doubles > 0) {
    Doubles.assign(CountHeld(in, doubles, sizeof(double)), 0.0);
    in.Bytes(Doubles.data(), Doubles.size() * sizeof(double));
  } else {
    Doubles.clear();
  }
  // The stream keeps the list's slots but not how many are in use: the entries may name any of them.
  DoubleCount = static_cast<int32_t>(Doubles.size());

  const int32_t strings = in.I32();
  Strings.clear();
  if (strings > 0) {
    const uint32_t k = CountHeld(in, strings, sizeof(int32_t));
    Strings.reserve(k);
    for (uint32_t i = 0; i < k && in.Ok(); ++i) Strings.push_back(ReadStoredText(in));
  }

  // The blocks stay in "<part>!1" until asked for; every block takes at least its 4-byte range count
  // there, which bounds the list.
  const int32_t blocks = in.I32();
  Blocks.clear();
  if (blocks > 0 && in.Ok()) {
    if (static_cast<int64_t>(blocks) * 4 <= StreamSize(*file, BlockStreamName(*Part)))
      Blocks.resize(static_cast<size_t>(blocks));
    else
      in.Fail();
  }

  in.I32();  // reserved
  StoredInt1 = in.I32();
  StoredInt2 = in.I32();
  StoredDouble1 = in.F64();
  StoredDouble2 = in.F64();
  InkBounds.left = in.I32();
  InkBounds.top = in.I32();
  InkBounds.right = in.I32();
  InkBounds.bottom = in.I32();
  StoredDouble3 = in.F64();
  StoredDouble4 = in.F64();
  State = Content.empty() ? jsEmpty : jsStopped;

  // The entries name parts and variables only through the reference tables; without them (an older
  // stream, or one damaged before them) they cannot be resolved and are dropped.
  const bool hasReferences = in.I32() == kMarkerReferences;
  if (hasReferences) {
    for (uint32_t i = CountHeld(in, in.I32(), sizeof(int32_t)); i > 0 && in.Ok(); --i)
      PartRefs.push_back({ReadStoredText(in), nullptr});
    for (uint32_t i = CountHeld(in, in.I32(), sizeof(int32_t)); i > 0 && in.Ok(); --i)
      VarRefs.push_back({ReadStoredText(in), nullptr});
  }
  if (!hasReferences || !in.Ok()) {
    Entries.clear();
    PartRefs.clear();
    VarRefs.clear();
  }
  if (in.I32() != kMarkerPlayback || !in.Ok()) return;

  const int32_t storedState = in.I32();
  const bool storedPlaying = in.I32() != 0;
  for (int32_t& counter : PlayCounters) counter = in.I32();
  ReadBaseline(in, *this);
  for (double& side : SavedView) side = in.F64();
  HasViewEntries = in.U8() != 0;
  ReturnPage = in.I32();
  if (!in.Ok()) {
    // Cut short as a stream without its last marker: no baseline, and the state of the content.
    DropBaseline(*this);
    return;
  }
  if (storedPlaying) ResumeLoadedPlayback();
  State = static_cast<uint8_t>(storedState);
}

// --- "<part>!1" ---

void TRecObjData::SaveBlocks() {
  if (!Blocks.empty() && !Blocks.back()) EnsureBlockLoaded(static_cast<int32_t>(Blocks.size()) - 1);

  // Blocks are renumbered in the order the entries first name them. A wait entry's value word is a
  // number of steps, never a block.
  constexpr int32_t kUnused = -1;
  std::vector<int32_t> renumbered(Blocks.size(), kUnused);
  std::vector<std::unique_ptr<TRecArrayData>> kept;
  for (size_t i = 0; i + 2 < Entries.size(); i += 3) {
    const auto value = static_cast<JournalValue>(Entries[i + 2]);
    if (Entries[i] == kWaitRef || ValueKind(value) != jvBlock) continue;
    const auto index = static_cast<size_t>(ValueIndex(value));
    if (index >= Blocks.size()) continue;
    if (renumbered[index] == kUnused) {
      renumbered[index] = static_cast<int32_t>(kept.size());
      kept.push_back(std::move(Blocks[index]));
    }
    Entries[i + 2] = static_cast<int32_t>(MakeValue(jvBlock, renumbered[index]));
  }
  Blocks = std::move(kept);
  NextBlockToRead = static_cast<int32_t>(Blocks.size());

  TPFile* file = ContainerOf(*Part);
  if (file == nullptr) return;
  if (!BlockStream) BlockStream = std::make_unique<TVFile>(file, BlockStreamName(*Part));
  BlockStream->Clear();
  for (auto& block : Blocks) block->WriteTo(BlockStream.get());
  BlockReadPos = static_cast<int32_t>(BlockStream->Position());
}

// --- Kind 6 ---

void RegisterRecordingKind() {
  KindHandlers k;
  k.create = [](TObj& part) -> std::unique_ptr<KindData> { return std::make_unique<TRecObjData>(part); };
  k.WriteForRecord = [](KindData& d, bool forNet) {
    if (!forNet) Journal(d).Save();
  };
  k.WriteForCopy = [](KindData& d) { Journal(d).Save(); };
  k.Loaded = [](KindData& d, bool) { Journal(d).Load(); };
  // Documents before version 555 kept no journal a recording part could read.
  k.LoadedOld = [](KindData& d, int32_t version) {
    if (version >= 555) Journal(d).Load();
  };
  k.Cloned = [](KindData& d, KindData&) { Journal(d).Load(); };
  k.Reload = [](KindData& d) { Journal(d).Load(); };
  k.GetPlayingTime = [](KindData& d) { return Journal(d).GetDurationMs(); };
  // The block stream is opened again under the part's current path at the next block read.
  k.ReopenStreams = [](KindData& d) { Journal(d).BlockStream.reset(); };
  k.RecordMessageCount = [](KindData& d) {
    const TRecObjData& j = Journal(d);
    return j.Messages ? static_cast<int32_t>(j.Messages->size()) : 0;
  };
  k.AddRecordMessage = [](KindData& d, const std::string& line, int32_t object) {
    TRecObjData& j = Journal(d);
    if (!j.Messages) j.Messages.emplace();
    j.Messages->push_back(JournalMessage{line, object});
  };
  // --- Activation, stopping, the start when shown and the face ---
  k.PageChanged = [](KindData& d, TObj* sender) { Journal(d).OnPageChanged(sender); };
  k.StopRecording = [](KindData& d) { Journal(d).Stop(); };
  k.RunShow = [](KindData& d) { Journal(d).Play(); };
  k.RunHide = [](KindData& d, bool, bool) { Journal(d).Stop(); };
  k.RunReset = [](KindData& d) { Journal(d).Stop(); };
  RegisterDrawRoutine(kindRecording, [](KindData& d, const DrawCall& call) { Journal(d).DrawFace(call); });
  RegisterKind(kindRecording, k);
}

}  // namespace quillory
