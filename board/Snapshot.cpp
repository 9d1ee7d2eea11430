// Part snapshots for the journal, the stream names of a subtree for board sharing, and the copy of a
// part's kind-data streams to its clone.
//
// PartSnapshot (texts: int32 byte length and UTF-8 bytes):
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
#include "core/Pfile.h"
#include "core/Vfile.h"
#include "script/Services.h"

namespace quillory {

namespace {

constexpr uint8_t kLayoutMarker = 0xC0;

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
int64_t LeadingNumber(const std::string& suffix) {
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
  const std::vector<std::string> names = file.StreamNames();
  auto it = std::find(names.begin(), names.end(), prefix + "0");
  for (; it != names.end(); ++it) {
    if (it->compare(0, prefix.size(), prefix) == 0) {
      std::string suffix = it->substr(prefix.size());
      if (LeadingNumber(suffix) <= limit) suffixes.push_back(std::move(suffix));
    } else if (!StartsWithIgnoringCase(*it, prefix)) {
      break;
    }
  }
  return suffixes;
}

}  // namespace

void TObj::SaveSnapshot(TVFile& stream) {
  if (std::isnan(pagePos)) pagePos = 0;
  stream.WriteString(name);
  stream.WriteString(memo);
  const ObjectRecordHeader header = MakeRecordHeader(*this);
  stream.Write(&header, sizeof header);
  stream.WriteString(text);
  stream.WriteString(script);
  anim.dragFlags |= kLayoutMarker;
  stream.Write(&anim, sizeof anim);
  for (int32_t i = 0; i < header.pageCount; ++i) {
    const auto at = static_cast<size_t>(i);
    stream.WriteInt(GetPageId(i));
    stream.WriteInt(pageDurations && at < pageDurations->size() ? (*pageDurations)[at] : anim.pageTime);
    stream.WriteDword(pageEffects && at < pageEffects->size() ? (*pageEffects)[at] : anim.defaultEffect);
  }
}

void TObj::LoadSnapshot(TVFile& stream) {
  const std::string storedName = stream.ReadString();
  const std::string storedMemo = stream.ReadString();
  ObjectRecordHeader header;
  stream.Read(&header, sizeof header);
  if (storedName != name) return;
  if (storedMemo != memo) memo = storedMemo;
  ApplyRecordFlags(*this, header);
  kindOptions = header.kindOptions;
  stream.ReadString();  // the text is the journal's business
  const std::string storedScript = stream.ReadString();
  if (storedScript != script) {
    script = storedScript;
    ScriptService().CompilePart(*this, true);
  }
  AnimSettings stored;
  stream.Read(&stored, sizeof stored);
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
  if (header.pageCount > 1) {
    if (!pageDurations) pageDurations.emplace(pages.size(), 0);
    if (!pageEffects) pageEffects.emplace(pages.size(), 0);
  }
  // Never more entries than the stream can hold.
  const int64_t left = (stream.GetSize() - stream.Position()) / 12;
  const int64_t entries = std::min<int64_t>(std::max(header.pageCount, 0), std::max<int64_t>(left, 0));
  for (int64_t e = 0; e < entries; ++e) {
    const int32_t index = FindPageById(stream.ReadInt());
    const int32_t time = stream.ReadInt();
    const uint32_t effect = stream.ReadDword();
    if (index < 0 || index >= PageCount()) continue;
    const auto at = static_cast<size_t>(index);
    anim.pageTime = time;
    if (pageDurations && at < pageDurations->size()) (*pageDurations)[at] = time;
    if (pageEffects && at < pageEffects->size()) (*pageEffects)[at] = effect;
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
