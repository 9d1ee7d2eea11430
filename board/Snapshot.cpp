// Part snapshots for the journal, the stream names of a subtree for board sharing, and the copy of a
// part's kind-data streams to its clone.
//
// PartSnapshot (texts: int32 byte length and UTF-8 bytes; a snapshot too short for what it lists is
// applied not at all):
// | order | size        | field                                                          |
// |     1 | text        | name                                                           |
// |     2 | text        | memo                                                           |
// |     3 | 112         | ObjectRecordHeader, as in the part's object record             |
// |     4 | text        | text                                                           |
// |     5 | text        | script                                                         |
// |     6 | 48          | AnimSettings                                                   |
// |     7 | 12 per page | int32 page ID, int32 display time (ms), uint32 page effect word |
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "board/Obj.h"
#include "board/Objrecord.h"
#include "core/Binio.h"
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "script/Services.h"

namespace quillory {

namespace {

// The highest numbered suffix of a kind's streams that a clone receives.
int64_t CopyLimit(const TObj& clone, uint8_t sourceKind) {
  switch (sourceKind) {
    case kindPicture:
    case kindStoredPicture:
      return clone.PageCount() - 1;
    case kindPen:
    case kindPaint:
    case kindFigure:
      return 0;
    case kindText:
    case kindTable:
    case kindMetafile:
      return 1;
    default:
      return 1000000;
  }
}

// The value of the leading decimal digits of `suffix` (0 without digits), saturating above the limits
// that matter.
int64_t SaturatedLeadingNumber(const std::string& suffix) {
  int64_t n = 0;
  for (char c : suffix) {
    if (c < '0' || c > '9') break;
    n = std::min<int64_t>(n * 10 + (c - '0'), int64_t{1} << 40);
  }
  return n;
}

bool StartsWithIgnoringCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// The suffixes numbered at most `limit` of the streams "<prefix><suffix>", scanned in directory order
// from "<prefix>0" on; none when that stream is missing.
std::vector<std::string> KindStreamSuffixes(const TPFile& file, const std::string& prefix, int64_t limit) {
  std::vector<std::string> suffixes;
  const auto past = [&prefix](const std::string& name) { return !StartsWithIgnoringCase(name, prefix); };
  for (const std::string& name : file.StreamNamesFrom(prefix + "0", past)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;  // another spelling of the prefix
    std::string suffix = name.substr(prefix.size());
    if (SaturatedLeadingNumber(suffix) <= limit) suffixes.push_back(std::move(suffix));
  }
  return suffixes;
}

}  // namespace

void TObj::SaveSnapshot(TVFile& stream) {
  if (std::isnan(pagePos)) pagePos = 0;
  VFileBytes bytes(stream);
  ByteWriter out(bytes, static_cast<uint64_t>(stream.Position()));
  out.Text(name);
  out.Text(memo);
  const ObjectRecordHeader header = MakeRecordHeader(*this);
  out.Bytes(&header, sizeof header);
  out.Text(text);
  out.Text(scriptData.script);
  MarkCurrentAnimLayout(*this);
  WriteAnimSettings(*this, out);
  for (int32_t i = 0; i < header.pageCount; ++i) {
    out.I32(GetPageId(i));
    out.I32(pageAttributes.DurationAt(i, anim.pageTime));
    out.U32(pageAttributes.EffectAt(i, anim.defaultEffect));
  }
  stream.Seek(static_cast<int64_t>(out.Pos()));
}

namespace {

// One page entry of a snapshot.
struct SnapshotPage {
  int32_t id;
  int32_t time;
  uint32_t effect;
};

}  // namespace

void TObj::LoadSnapshot(TVFile& stream) {
  VFileBytes bytes(stream);
  ByteReader in(bytes, static_cast<uint64_t>(stream.Position()));
  const std::string storedName = in.Text();
  const std::string storedMemo = in.Text();
  ObjectRecordHeader header;
  in.Bytes(&header, sizeof header);
  if (!in.Ok() || storedName != name) {
    stream.Seek(static_cast<int64_t>(in.Pos()));
    return;
  }
  in.Text();  // the text is the journal's business
  const std::string storedScript = in.Text();
  AnimSettings stored;
  in.Bytes(&stored, sizeof stored);
  std::vector<SnapshotPage> entries;
  if (header.pageCount < 0 || uint64_t{12} * static_cast<uint32_t>(header.pageCount) > in.Remaining()) {
    in.Fail();
  } else {
    entries.resize(static_cast<size_t>(header.pageCount));
    for (SnapshotPage& e : entries) e = {in.I32(), in.I32(), in.U32()};
  }
  stream.Seek(static_cast<int64_t>(in.Pos()));
  // A damaged snapshot changes nothing.
  if (!in.Ok()) return;

  if (storedMemo != memo) memo = storedMemo;
  ApplyRecordFlags(*this, header);
  kindOptions = header.kindOptions;
  if (storedScript != scriptData.script) {
    scriptData.script = storedScript;
    ScriptService().CompilePart(*this, true);
  }
  // The run state stays the part's own.
  stored.runFlags = anim.runFlags;
  stored.playDirection = anim.playDirection;
  stored.playing = anim.playing;
  stored.transitionState = anim.transitionState;
  stored.loopsLeft = anim.loopsLeft;
  stored.targetPage = anim.targetPage;
  stored.animPos = anim.animPos;
  stored.transitionTarget = anim.transitionTarget;
  anim = stored;
  playWaitMs = 0;
  PageAttributes& a = pageAttributes;
  if (header.pageCount > 1) {
    a.EnsureDurations(PageCount(), 0);
    a.EnsureEffects(PageCount(), 0);
  }
  for (const SnapshotPage& e : entries) {
    const int32_t index = FindPageById(e.id);
    if (index < 0 || index >= PageCount()) continue;
    const auto at = static_cast<size_t>(index);
    anim.pageTime = e.time;
    if (a.pageDurations && at < a.pageDurations->size()) (*a.pageDurations)[at] = e.time;
    if (a.pageEffects && at < a.pageEffects->size()) (*a.pageEffects)[at] = e.effect;
  }
  MarkChanged();
}

void TObj::CollectStreamNames(std::vector<std::string>& shown, std::vector<std::string>& hidden) const {
  const bool isShown = (anim.runFlags & 0x10) != 0;
  const std::string prefix = GetFullPath() + "!";
  switch (kind) {
    case kindPicture:
    case kindStoredPicture:
      for (int32_t i = 0; i < PageCount(); ++i)
        (isShown && i == pageIndex ? shown : hidden).push_back(prefix + std::to_string(i));
      break;
    case kindControl:
    case kindRecording:
    case kindText:
    case kindTable:
    case kindExecution:
    case kindMetafile:
    case kindTool:
      (isShown ? shown : hidden).push_back(prefix + "0");
      (isShown ? shown : hidden).push_back(prefix + "1");
      break;
    case kindPen:
    case kindPaint:
    case kindFigure:
    case kindSound:
    case kindMidi:
    case kindShape:
      (isShown ? shown : hidden).push_back(prefix + "0");
      break;
    default:
      break;
  }
  for (const auto& child : children) child->CollectStreamNames(shown, hidden);
}

void TObj::CopyKindStreams(TObj& source) {
  if (source.kindData)
    if (auto write = KindTable(source.kind).WriteForCopy) write(*source.kindData);
  TPFile* from = source.root ? source.root->container.get() : nullptr;
  TPFile* to = root ? root->container.get() : nullptr;
  if (from == nullptr || to == nullptr) return;
  const std::string p = source.GetFullPath() + "!";
  const std::string q = GetFullPath() + "!";
  for (const std::string& suffix : KindStreamSuffixes(*from, p, CopyLimit(*this, source.kind))) {
    TVFile in(from, p + suffix);
    TVFile out(to, q + suffix);
    in.CopyTo(&out);
  }
}

}  // namespace quillory
