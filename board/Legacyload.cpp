// Readers of documents written by older versions of the format, chosen by the container's version:
// 555 to 979 and 501 to 554 read the object record of board/Objrecord.h in an older form; below 501 the
// tree is a nest of legacy records of their own layout. Nothing here writes: the next save stores the
// current format.
//
// Legacy record, in stream order ("ltext" is a text of older documents, core/Storedtext.h):
// |  # | size      | content                                                                      |
// |  1 | 1         | kind (converted, see ConvertLegacyKind)                                      |
// |  2 | 1         | not used                                                                     |
// |  3 | ltext     | name; empty fails the record                                                 |
// |  4 | ltext     | memo                                                                         |
// |  5 | 1         | flags: 1 relativeScale, 2 hidden, 4 clipToParent                             |
// |  6 | 4         | not used; only when the signature is not "Lumetrixa..." and flag 1 is set    |
// |  7 | 2         | not used                                                                     |
// |  8 | 24        | int32 width, int32 height, f64 x, f64 y                                      |
// |  9 | 4 + ...   | int32 text marker: 0x1235 f64, f64, ltext text; 0x1234 f64, ltext text      |
// | 10 | 4         | int32 alpha                                                                  |
// | 11 | 32        | f64 scaleX, scaleY, angle, pagePos                                           |
// | 12 | ltext     | script                                                                       |
// | 13 | 4 + ...   | int32 connector count (at most 10000), connector entries                     |
// | 14 | 4 + ...   | int32 variable count, variable entries (read and dropped)                    |
// | 15 | 4 + N     | int32 settings size N, the settings area (LegacySettings)                    |
// |    | 4 + ...   | int32 page count P, then P int32 durations in ms where the area says so      |
// | 16 | ...       | P page entries                                                               |
//
// Connector entry: ltext name, f64 x, f64 y, int32 radius, uint8 kind, uint8 not used.
// Variable entry: ltext name, uint8 type, uint8 not used, int16 mark; mark -2: int16 dims[4] (0 counts
// as 1), then for type 2 one ltext, else element size (8 for type 0, 4 for types 1 and 4) times the
// dimensions in bytes.
// Page entry: ltext page name, 24 bytes not used, int32 placement count n, n placement entries: ltext
// child name, then with a "Lumetrixa..." signature int32 alpha, f64 x, y, scale x, scale y, angle, f64
// not used (52 bytes), else f64 x, y, int32 not used, int32 alpha, f64 scale x, scale y, angle, uint8 not
// used (49 bytes). A child named for the first time in the record has its own record right after the
// placement entry.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "board/Connector.h"
#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Objrecord.h"
#include "core/Binio.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Storedtext.h"
#include "script/Services.h"
#include "shell/Services.h"

namespace quillory {

namespace {

constexpr int32_t kMaxLegacyConnectors = 10000;
// Legacy records nest as deep as their parts; deeper nesting than any board holds is damage, and
// reading it would exhaust the stack.
constexpr int kMaxLegacyNesting = 1000;
constexpr uint64_t kMinPageEntryBytes = 4 + 24 + 4;
constexpr uint64_t kMinConnectorEntryBytes = 4 + 8 + 8 + 4 + 1 + 1;
constexpr uint64_t kMinVariableEntryBytes = 4 + 1 + 1 + 2;
constexpr size_t kLumetrixaPlacementBytes = 4 + 6 * 8;
constexpr size_t kOtherPlacementBytes = 2 * 8 + 4 + 4 + 3 * 8 + 1;
constexpr int32_t kTextWithTwoNumbers = 0x1235;
constexpr int32_t kTextWithOneNumber = 0x1234;
constexpr int16_t kValueFollows = -2;
constexpr uint8_t kLayoutCurrent = 0xC0;

const char* SignatureOf(const TObj& part) {
  const TObj* root = part.root ? part.root : &part;
  return root->container ? root->container->header.signature : "";
}

int32_t VersionOf(const TObj& part) {
  const TObj* root = part.root ? part.root : &part;
  return root->container ? root->container->version : 0;
}

bool IsLumetrixaSignature(const char* signature) { return std::strncmp(signature, "Lumetrixa", 9) == 0; }

// Kinds 20, 30 and 50 of the earliest documents are pictures, pens and figures; documents of the
// signatures that already numbered them 1, 2 and 4 keep them.
uint8_t ConvertLegacyKind(uint8_t kind, const char* signature) {
  const bool newNumbers = std::memcmp(signature, "LQ2_Beta_0626___", 16) == 0 ||
                          std::strncmp(signature, "LQ0200A_0", 9) == 0 || IsLumetrixaSignature(signature);
  if (!newNumbers) {
    if (kind == 20) kind = kindPicture;
    if (kind == 30) kind = kindPen;
    if (kind == 50) kind = kindFigure;
  }
  if (kind == kindControl || kind == kindRecording) return kindPicture;
  if (kind == kindOldPicture) return kindStoredPicture;
  return kind;
}

std::string FoldCase(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- the forms of versions 501 to 979 ----

// A text part of versions 555 to 979 takes its text from its rendered rich text, not from the record.
void TakeRenderedText(TObj& part) {
  if (!part.kindData) return;
  const KindHandlers& h = KindTable(part.kind);
  if (h.Render) h.Render(*part.kindData);
  if (h.GetPlainText) part.SetObjText(h.GetPlainText(*part.kindData));
}

uint8_t NextLoopCount(uint8_t stored) { return stored >= 12 ? 0 : static_cast<uint8_t>(stored + 1); }

// The three older layouts of AnimSettings, told apart by bits 6 and 7 of the drag flags, become the
// current one.
void ConvertAnimLayout(TObj& part) {
  AnimSettings& a = part.anim;
  const uint8_t marker = a.dragFlags & kLayoutCurrent;
  if (marker == 0x80) {
    a.defaultEffect = (a.defaultEffect & ~0xFFu) | ((a.defaultEffect & 0x7F) * 2);
  } else if (marker == 0x40) {
    a.playing = a.runFlags & 1;
    a.transitionState = 0;
    a.transitionTarget = -1.0;
    a.playDirection = 1;
    a.loopsLeft = 0;
    a.defaultEffect = 0;
    a.loopCount = NextLoopCount(a.loopCount);
  } else if (marker == 0) {
    a.playing = 0;
    a.transitionState = 0;
    a.transitionTarget = -1.0;
    a.loopCount = NextLoopCount(a.loopCount);
    uint8_t drag = 0x40 | ((a.dragFlags & 1) ? 0x10 : 0);
    const uint8_t mouseMode = a.mouseModes & 0x0F;
    const uint8_t parentMode = a.mouseModes >> 4;
    if (mouseMode == 6 || mouseMode == 7) {
      drag |= mouseMode == 6 ? 1 : 4;
      a.mouseModes &= 0xF0;
    }
    a.dragFlags = drag;
    if (parentMode == 9) {
      a.mouseModes = static_cast<uint8_t>((a.mouseModes & 0x0F) | 0x10);
    } else if (parentMode == 7 || parentMode == 8 || parentMode == 10 || parentMode == 11) {
      ShowWarningMessage(part.name + " の親の親ﾍﾟｰｼﾞに対する操作は削除されました。");
    }
    if (part.kind == kindSound || part.kind == kindMidi) {
      if (part.hidden) part.clipToParent = true;
      part.hidden = true;
    }
    part.SetChangeFlags(part.changeFlags | cfIconStale);
  }
  a.animMode = static_cast<uint8_t>(std::abs(static_cast<int8_t>(a.animMode)));
  a.playDirection = 1;
  if (a.mouseModes >= 0x90) a.mouseModes &= 0x7F;
}

RecordForm Form555(int32_t version) {
  return {.ansiTexts = true,
          .keepTildeNames = true,
          .nameError = 5,
          .equationError = 6,
          .pagePosError = 7,
          .version = version,
          .textKindDataMade = TakeRenderedText};
}

RecordForm Form501(int32_t version) {
  return {.ansiTexts = true,
          .keepTildeNames = true,
          .keepKindData = true,
          .startFlags = cfAllChanged,
          .nameError = 9,
          .equationError = 0,
          .pagePosError = 10,
          .earlyTextKindData = false,
          .placementBytes = version == 501 ? 52 : 44,
          .version = version,
          .animRead = ConvertAnimLayout};
}

// ---- legacy records ----

// The settings area of a legacy record: the 40-byte LegacySettingsBlock, the sub-version V and what the
// area's size says about the rest of the record.
//
// | N                | content                                                            | y, angle |
// | above 40         | block; int32 V; V 533 or 534: f64, f64, ltext text; else N-44 bytes | negated unless V = 534 |
// | 40               | block                                                              | negated  |
// | 32               | block bytes 0-31 (page time 0 becomes 1000)                        | negated  |
// | 0                | 44 bytes                                                           | negated  |
// | 1-39 but 32      | N bytes                                                            | negated  |
// Page durations follow the page count when the block was read and its byte 6 is not 0.
//
// Block bytes: 1-4 dispAnim, autoZeroPage, loopAnim, stepAnim; 5 mouse modes (bit 3 the drag flag);
// 6 durations stored; 7 animMode; 10-11 mouseJumpPage; 12-15 pageTime; 16-19 the two waits;
// 24-31 animPos; 32-34 the default effect (high to low); 35 loop count - 1.
struct LegacySettings {
  uint8_t b[40] = {};
  int32_t subVersion = 0;
  bool negate = true;
  bool durations = false;
};

template <class T>
T BlockValue(const uint8_t* b, size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof v);
  return v;
}

// AnimSettings of a legacy part from its settings block; what the block does not give is as a new part
// has it.
AnimSettings AnimFromLegacyBlock(const uint8_t* b) {
  static constexpr uint8_t kMouseMode[8] = {0, 2, 5, 3, 4, 1, 6, 7};
  AnimSettings a;
  a.runFlags = 0;
  a.dispAnim = b[1];
  a.autoZeroPage = b[2];
  a.loopAnim = b[3];
  a.stepAnim = b[4];
  a.mouseModes = static_cast<uint8_t>(kMouseMode[b[5] & 7] | (b[5] & 0xF0));
  if (a.mouseModes >= 0x90) a.mouseModes = static_cast<uint8_t>((a.mouseModes & 0x0F) | 0x10);
  a.dragFlags = (b[5] & 0x08) ? 1 : 0;
  a.animMode = b[7];
  a.loopCount = NextLoopCount(b[35]);
  a.playDirection = 0;
  a.playing = 0;
  a.transitionState = 0;
  a.loopsLeft = 0;
  a.mouseJumpPage = BlockValue<int16_t>(b, 10);
  a.pageTime = BlockValue<int32_t>(b, 12);
  a.animMinWaitMs = BlockValue<uint16_t>(b, 16);
  a.animMaxWaitMs = BlockValue<uint16_t>(b, 18);
  a.defaultEffect = static_cast<uint32_t>(b[32]) << 16 | static_cast<uint32_t>(b[33]) << 8 | b[34];
  a.animPos = BlockValue<double>(b, 24);
  a.transitionTarget = -1.0;
  return a;
}

class LegacyReader {
 public:
  LegacyReader(ByteReader& in, LegacyConnectors& connectors, int depth)
      : in_(in), connectors_(connectors), depth_(depth) {}
  bool Read(TObj& part);

 private:
  std::string Text() { return ReadStoredAnsiText(in_); }
  // True when `count` items of at least `bytesEach` bytes can still follow.
  bool Fits(int64_t count, uint64_t bytesEach) const {
    return count >= 0 && static_cast<uint64_t>(count) * bytesEach <= in_.Remaining();
  }
  void ReadFields(TObj& part, bool lumetrixa);
  bool ReadConnectors(TObj& part);
  bool SkipVariables();
  bool ReadSettings(TObj& part, LegacySettings& s);
  bool ReadPage(TObj& part, bool lumetrixa, bool negate);
  TObj* ChildNamed(TObj& part, const std::string& name);

  ByteReader& in_;
  LegacyConnectors& connectors_;
  int depth_;
  std::map<std::string, TObj*> childrenRead_;  // by name folded to lower case
};

void LegacyReader::ReadFields(TObj& part, bool lumetrixa) {
  part.memo = Text();
  const uint8_t flags = in_.U8();
  part.relativeScale = flags & 1;
  part.hidden = flags & 2;
  part.clipToParent = flags & 4;
  if (!lumetrixa && (flags & 1)) in_.Skip(4);
  in_.Skip(2);
  part.width = in_.I32();
  part.height = in_.I32();
  part.x = in_.F64();
  part.y = in_.F64();
  const int32_t marker = in_.I32();
  if (marker == kTextWithTwoNumbers || marker == kTextWithOneNumber) {
    in_.Skip(marker == kTextWithTwoNumbers ? 16 : 8);
    part.text = Text();
  } else {
    part.text.clear();
  }
  part.alpha = in_.I32();
  part.scaleX = in_.F64();
  part.scaleY = in_.F64();
  part.angle = in_.F64();
  part.pagePos = in_.F64();
  // A page position that is not a number reads as 0, as the current readers take it.
  if (std::isnan(part.pagePos)) part.pagePos = 0;
  part.scriptData.script = Text();
}

bool LegacyReader::ReadConnectors(TObj& part) {
  const int32_t count = in_.I32();
  if (!in_.Ok() || count > kMaxLegacyConnectors) return false;
  part.connectors.clear();
  if (count > 0 && !Fits(count, kMinConnectorEntryBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string name = Text();
    auto connector = std::make_unique<TConnector>();
    connector->owner = &part;
    connector->localX = in_.F64();
    connector->localY = in_.F64();
    connector->radius = in_.I32();
    connector->kind = in_.U8();
    in_.Skip(1);
    if (!in_.Ok()) return false;
    connectors_.emplace_back(std::move(name), std::move(connector));
  }
  return true;
}

// The variables are built anew when the opener compiles the scripts; their entries are only passed.
bool LegacyReader::SkipVariables() {
  const int32_t count = in_.I32();
  if (!in_.Ok()) return false;
  if (count > 0 && !Fits(count, kMinVariableEntryBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    Text();
    const uint8_t type = in_.U8() & 0x0F;
    in_.Skip(1);
    if (in_.I16() != kValueFollows) continue;
    uint64_t elements = 1;
    for (int k = 0; k < 4; ++k) {
      const int16_t dim = in_.I16();
      if (dim < 0) return false;
      elements *= dim == 0 ? 1 : static_cast<uint64_t>(dim);
    }
    if (type == 2) {
      Text();
    } else if (type == 0 || type == 1 || type == 4) {
      // At most 32767^4 elements of 8 bytes: the product stays below 2^64.
      const uint64_t bytes = elements * (type == 0 ? 8 : 4);
      if (bytes > in_.Remaining()) return false;
      in_.Skip(bytes);
    } else {
      // The other types have no element size the record could be passed over by.
      return false;
    }
    if (!in_.Ok()) return false;
  }
  return in_.Ok();
}

bool LegacyReader::ReadSettings(TObj& part, LegacySettings& s) {
  const int32_t n = in_.I32();
  if (!in_.Ok() || n < 0) return false;
  if (n > 40) {
    in_.Bytes(s.b, 40);
    s.subVersion = in_.I32();
    if (s.subVersion == 533 || s.subVersion == 534) {
      in_.Skip(16);
      part.text = Text();
    } else {
      // A size of 41 to 43 would step back into the area.
      if (n < 44) return false;
      in_.Skip(static_cast<uint64_t>(n) - 44);
    }
    s.negate = s.subVersion != 534;
    s.durations = s.b[6] != 0;
  } else if (n == 40 || n == 32) {
    in_.Bytes(s.b, static_cast<size_t>(n));
    s.durations = s.b[6] != 0;
    if (n == 32 && BlockValue<int32_t>(s.b, 12) == 0) {
      const int32_t oneSecond = 1000;
      std::memcpy(s.b + 12, &oneSecond, sizeof oneSecond);
    }
  } else {
    in_.Skip(n == 0 ? 44 : static_cast<uint64_t>(n));
  }
  if (n < 40) {
    // The animation mode moved up by one; what was not positive (and a wrap-around) becomes 1.
    const int v = static_cast<int8_t>(s.b[7]);
    s.b[7] = static_cast<uint8_t>(v > 0 && v < 127 ? v + 1 : 1);
  }
  return in_.Ok();
}

TObj* LegacyReader::ChildNamed(TObj& part, const std::string& name) {
  const std::string key = FoldCase(name);
  if (auto it = childrenRead_.find(key); it != childrenRead_.end()) return it->second;
  if (depth_ >= kMaxLegacyNesting) return nullptr;
  std::unique_ptr<TObj> child = TObj::CreateBlank();
  child->parent = &part;
  child->root = part.root;
  if (!LegacyReader(in_, connectors_, depth_ + 1).Read(*child)) return nullptr;
  TObj* read = child.get();
  part.children.push_back(std::move(child));
  childrenRead_.emplace(key, read);
  return read;
}

bool LegacyReader::ReadPage(TObj& part, bool lumetrixa, bool negate) {
  PageEntry page;
  page.text = Text();
  in_.Skip(24);
  const int32_t n = in_.I32();
  if (!in_.Ok()) return false;
  if (n > 0 && !Fits(n, 4 + (lumetrixa ? kLumetrixaPlacementBytes : kOtherPlacementBytes))) return false;
  if (n > 0) page.placements = std::make_unique<PlacementList>();
  for (int32_t k = 0; k < n; ++k) {
    const std::string childName = Text();
    if (!in_.Ok() || childName.empty()) return false;
    auto placement = std::make_unique<Placement>();
    int32_t alpha = 0;
    if (lumetrixa) {
      alpha = in_.I32();
      placement->x = in_.F64();
      placement->y = in_.F64();
      placement->scaleX = in_.F64();
      placement->scaleY = in_.F64();
      placement->angle = in_.F64();
      in_.Skip(8);
    } else {
      placement->x = in_.F64();
      placement->y = in_.F64();
      in_.Skip(4);
      alpha = in_.I32();
      placement->scaleX = in_.F64();
      placement->scaleY = in_.F64();
      placement->angle = in_.F64();
      in_.Skip(1);
    }
    if (!in_.Ok()) return false;
    placement->alpha = static_cast<int16_t>(alpha);
    placement->targetPage = 0;
    placement->pagePos = 0;
    if (negate) {
      placement->y = -placement->y;
      placement->angle = -placement->angle;
    }
    placement->part = ChildNamed(part, childName);
    if (placement->part == nullptr) return false;
    page.placements->push_back(std::move(placement));
  }
  part.pages.push_back(std::move(page));
  return true;
}

bool LegacyReader::Read(TObj& part) {
  part.SetChangeFlags(cfAllChanged);
  const char* signature = SignatureOf(part);
  const bool lumetrixa = IsLumetrixaSignature(signature);
  part.kind = ConvertLegacyKind(in_.U8(), signature);
  in_.Skip(1);
  part.name = Text();
  if (!in_.Ok() || part.name.empty()) return false;
  ReadFields(part, lumetrixa);
  if (!in_.Ok()) return false;
  part.width = std::max(part.width, 1);
  part.height = std::max(part.height, 1);
  if (part.kind == kindTable) CreateKindData(part);
  if (!ReadConnectors(part) || !SkipVariables()) return false;

  LegacySettings settings;
  if (!ReadSettings(part, settings)) return false;
  if (settings.negate) {
    part.y = -part.y;
    part.angle = -part.angle;
  }
  const int32_t pageCount = in_.I32();
  if (!in_.Ok()) return false;
  std::vector<int32_t>& durations = part.pageAttributes.pageDurations.emplace();
  if (settings.durations && pageCount > 0) {
    if (!Fits(pageCount, 4)) return false;
    durations.resize(static_cast<size_t>(pageCount));
    in_.Bytes(durations.data(), durations.size() * 4);
    if (!in_.Ok()) return false;
  }
  part.anim = AnimFromLegacyBlock(settings.b);
  part.playWaitMs = 0;
  part.pageAttributes.pageEffects.reset();
  if (part.name[0] == '*') {
    ShowLoadError(part, 13);
    return false;
  }
  if (pageCount <= 0) {
    ShowLoadError(part, 14);
    return false;
  }

  // The children's records lie inside the pages, so what is left bounds the page count.
  if (!Fits(pageCount, kMinPageEntryBytes)) return false;
  part.pages.clear();
  part.pages.reserve(static_cast<size_t>(pageCount));
  const bool negatePlacements = settings.subVersion < 534;
  for (int32_t i = 0; i < pageCount; ++i) {
    if (part.parent == nullptr)
      UpdateProgress("読み込み中", static_cast<int32_t>(int64_t{i} * 100 / pageCount));
    if (!ReadPage(part, lumetrixa, negatePlacements)) return false;
  }
  if (part.pagePos < 0 || part.pagePos >= pageCount) {
    ShowLoadError(part, 15);
    return false;
  }
  part.pageIndex = static_cast<int32_t>(part.pagePos);

  CreateKindData(part);
  if (part.kind == kindSound || part.kind == kindMidi) {
    if (part.hidden) part.clipToParent = true;
    part.hidden = true;
  }
  if (part.kindData)
    if (auto loaded = KindTable(part.kind).LoadedOld) loaded(*part.kindData, VersionOf(part));
  part.RebuildPageIds();
  return true;
}

// After the whole legacy tree is read and compiled: every connector joins its part, links the variable of
// its stored name and connects to the overlapping connectors of sibling parts.
void AttachLegacyConnectors(LegacyConnectors& connectors) {
  std::vector<TConnector*> attached;
  attached.reserve(connectors.size());
  for (auto& [name, connector] : connectors) {
    attached.push_back(connector.get());
    connector->owner->connectors.push_back(std::move(connector));
  }
  for (size_t i = 0; i < attached.size(); ++i) attached[i]->LinkValueByName(connectors[i].first);
  for (TConnector* c : attached) c->AutoConnect(nullptr);
  connectors.clear();
}

}  // namespace

bool LoadObject555(TObj& part, ByteReader& in, ObjectTable& table) {
  return ReadRecord(part, in, table, Form555(VersionOf(part)));
}

bool LoadObject501(TObj& part, ByteReader& in, ObjectTable& table) {
  if (ModeFlags().player) return false;
  return ReadRecord(part, in, table, Form501(VersionOf(part)));
}

bool LoadLegacyObject(TObj& part, ByteReader& in, LegacyConnectors& connectors) {
  if (ModeFlags().player) return false;
  return LegacyReader(in, connectors, 0).Read(part);
}

bool ReadOlderDocumentTree(TObj& root, std::span<const uint8_t> bytes, int32_t version) {
  if (version >= 555) return ReadRecordTree(root, bytes, LoadObject555, true);
  if (version >= 501) {
    if (!ReadRecordTree(root, bytes, LoadObject501, false)) return false;
    root.PrefixDigitNames();
    return true;
  }
  MemorySource source(bytes);
  ByteReader in(source);
  LegacyConnectors connectors;
  if (!LoadLegacyObject(root, in, connectors)) return false;
  ScriptService().CompilePartTree(root, true);
  AttachLegacyConnectors(connectors);
  root.PrefixDigitNames();
  return true;
}

void ApplyVersionFixUps(TObj& root, int32_t version) {
  if (version < 610) root.SortChildrenDeep();
  if (version >= 970) return;
  ScriptServices& script = ScriptService();
  if (version <= 200) script.ConvertOldSystemVariableNames(root);
  if (version < 610) script.ConvertOldOperators(root);
  if (version <= 610) script.ConvertOldStringConcat(root, true);
  script.CompilePartTree(root, true);
}

}  // namespace quillory
