/*
 * Writes a part with its whole subtree as one byte record and reads such records back, for
 * document files and for the network. Saving first settles the tree, which may change it, then
 * writes it without further changes; reading takes the same fields in the same order. Links
 * between objects are stored as object numbers. While reading, the ObjectTable makes a blank
 * object when a number is first named and hands it over once, when its own record arrives, so a
 * record may name objects that come later. Opening a document joins these steps and gives back
 * either a filled root or one of kind 0 without a container.
 */
#include "board/Objrecord.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "board/Kinddata.h"
#include "board/Obj.h"
#include "board/Valdata.h"
#include "core/Binio.h"
#include "core/Filem.h"
#include "core/Msgbox.h"
#include "core/Progress.h"
#include "core/Storedtext.h"
#include "core/Vfile.h"
#include "render/Services.h"
#include "script/Services.h"

namespace quillory {

// The header is written and read as raw memory, so its layout is the stored format. Moving or
// resizing a field would misread every existing record; these checks stop the build instead.
static_assert(offsetof(ObjectRecordHeader, flags) == 4 && offsetof(ObjectRecordHeader, x) == 16 &&
              offsetof(ObjectRecordHeader, alpha) == 32 &&
              offsetof(ObjectRecordHeader, dataLineCount) == 36 &&
              offsetof(ObjectRecordHeader, scaleX) == 40 && offsetof(ObjectRecordHeader, pageCount) == 72 &&
              offsetof(ObjectRecordHeader, childCount) == 104);

namespace {

// Read refuses a part with more connectors than this before it builds any of them.
constexpr int32_t kMaxConnectors = 10000;
// Records nest as deep as the parts; deeper nesting than any board holds is damage, and reading it would
// exhaust the stack.
constexpr int kMaxNesting = 1000;
// Two 16-bit and six 64-bit values: 2 + 2 + 6 * 8 = 52. The 4-byte part number in front is not
// counted here; ReadPages adds it.
constexpr int kPlacementBytes = 52;  // alpha, target page, x, y, scale x, scale y, angle, page position
constexpr uint8_t kLayoutMarker = 0xC0;
constexpr RecordForm kNetForm{.forNet = true};
constexpr char kReadingText[] = "読み込み中";

// The progress window of whoever opens the board shows the share of the root's `count` children read
// before child i, at each whole percent.
void ShowReadProgress(int32_t i, int32_t count) {
  // With 300 children, i = 1 and i = 2 still give 0 and show nothing, and i = 3 gives 1 and
  // updates. Child 0 needs its own test, because -1 * 100 / 300 is also 0 and the window would not
  // appear at the start. The 64-bit product keeps i * 100 from overflowing.
  const int64_t percent = int64_t{i} * 100 / count;
  if (i == 0 || percent != int64_t{i - 1} * 100 / count)
    UpdateProgress(kReadingText, static_cast<int32_t>(percent));
}

// Frees a subtree whose parts may be of kind 0: children are detached from their lists before they go.
void ClearChildren(TObj& part) {
  // Goes from the last child to the first and empties each child's own list before pop_back
  // destroys that child, so the deepest parts go first.
  while (!part.children.empty()) {
    ClearChildren(*part.children.back());
    part.children.back()->parent = nullptr;
    part.children.pop_back();
  }
}

// Writes 4 bytes of part number and then the 52 bytes that ReadPlacementFields takes back in the
// same order.
void WritePlacement(ByteWriter& out, const Placement& k) {
  out.I32(k.part ? k.part->objectNumber : -1);
  out.I16(k.alpha);
  out.I16(k.targetPage);
  out.F64(k.x);
  out.F64(k.y);
  out.F64(k.scaleX);
  out.F64(k.scaleY);
  out.F64(k.angle);
  out.F64(k.pagePos);
}

// `bytes` 44: an older placement without the page position.
void ReadPlacementFields(ByteReader& in, Placement& k, int bytes) {
  // The part number is read by the caller, since finding the part needs the object table. The
  // 44-byte form is the 52-byte one without its last double, and the position then becomes 0.
  k.alpha = in.I16();
  k.targetPage = in.I16();
  k.x = in.F64();
  k.y = in.F64();
  k.scaleX = in.F64();
  k.scaleY = in.F64();
  k.angle = in.F64();
  k.pagePos = bytes == kPlacementBytes ? in.F64() : 0;
  if (std::isnan(k.pagePos)) k.pagePos = 0;
}

// ---- writing ----

// What a record shows that the part must show as well, settled before the subtree is written, parent
// before children: the kind data's pending state (for the network only a table's), page positions that
// are numbers and the current layout marker; for a file also no stale icon and no change flags.
void SettleForRecord(TObj& part, bool forNet, bool keepChangeFlags) {
  if (std::isnan(part.pagePos)) part.pagePos = 0;
  if (part.kindData && (!forNet || part.kind == kindTable)) {
    if (auto write = KindTable(part.kind).WriteForRecord) write(*part.kindData, forNet);
  }
  // The icon is invalidated before the flags are zeroed, because cfIconStale is what tells that it
  // is needed. With keepChangeFlags, or for the network, neither the flags nor the icon are
  // touched.
  if (!forNet && !keepChangeFlags) {
    if (part.changeFlags & cfIconStale) {
      part.SetChangeFlags(part.changeFlags & ~cfIconStale);
      RenderService().InvalidateIcon(part);
    }
    part.SetChangeFlags(0);
  }
  MarkCurrentAnimLayout(part);
  for (auto& child : part.children) SettleForRecord(*child, forNet, keepChangeFlags);
  for (PageEntry& page : part.pages) {
    if (!page.placements) continue;
    for (auto& k : *page.placements)
      if (std::isnan(k->pagePos)) k->pagePos = 0;
  }
}

// Writes settled records; the tree stays as it is.
class RecordWriter {
 public:
  explicit RecordWriter(ByteWriter& out) : out_(out) {}
  void Write(const TObj& part);

 private:
  void WriteVariables(const TObj& part);
  void WritePageLists(const TObj& part);
  void WritePages(const TObj& part);

  ByteWriter& out_;
};

// The order of the fields is the format, and RecordReader::Read must follow it step by step. The
// lists carry no lengths of their own where the header counts them, so the part must not change
// between MakeRecordHeader and the last list.
void RecordWriter::Write(const TObj& part) {
  out_.Text(part.name);
  out_.Text(part.memo);
  const ObjectRecordHeader header = MakeRecordHeader(part);
  out_.Bytes(&header, sizeof header);
  out_.Text(part.text);
  for (const auto& c : part.connectors) {
    out_.I32(c->number);
    c->SaveToStream(out_);
  }
  const ScriptData& script = part.scriptData;
  out_.Text(script.script);
  WriteVariables(part);
  for (uint32_t word : script.code) out_.U32(word);
  for (double c : script.numberConsts) out_.F64(c);
  for (const std::string& s : script.stringConsts) out_.Text(s);
  for (const std::string& s : part.dataLines) out_.Text(s);
  for (const auto& block : script.equations) block->SaveToStream(out_);
  for (const EventBinding& b : script.events) {
    // An event without a program is left out. The header's eventWordCount has to match what is
    // written here, three words for each event that has one, or the reader loses its place.
    if (b.program == nullptr) continue;
    out_.I32(CodeOf(b.code));
    out_.I32(b.program->objectNumber);
    out_.I32(b.entry);
  }
  WriteAnimSettings(part, out_);
  WritePageLists(part);
  for (auto& child : part.children) {
    // The number comes before the child's record so that the reader can pick the table entry,
    // perhaps already named elsewhere, that the record fills.
    out_.I32(child->objectNumber);
    Write(*child);
  }
  WritePages(part);
  // Only a part without a parent carries the registry. Read makes the same test, so a part saved
  // from inside a tree must also be read with its parent set.
  if (part.parent == nullptr) {
    out_.I32(static_cast<int32_t>(part.scriptRegistry.size()));
    for (const auto& [name, registered] : part.scriptRegistry) {
      out_.Text(name);
      out_.I32(registered ? registered->objectNumber : -1);
    }
  }
}

void RecordWriter::WriteVariables(const TObj& part) {
  // Own values are numbered right after the part's connectors, in table order (AssignObjectNumbers),
  // also an own variable that has no value yet.
  int32_t ownNumber = part.objectNumber + 1 + static_cast<int32_t>(part.connectors.size());
  // A part numbered 5 with two connectors gives its own values the numbers 8, 9 and so on. A
  // variable that refers to something else stores that object's number, or -1 for none, and uses
  // up no own number.
  for (const VariableEntry& v : part.scriptData.variables) {
    out_.Text(v.name);
    out_.I32(v.code);
    out_.Text(v.refName);
    if (IsOwnValue(v.code)) {
      // Readers expect a value record behind every own variable: one without a value stores a new one.
      out_.I32(ownNumber++);
      (v.ownValue ? *v.ownValue : TValData()).SaveToStream(out_);
    } else if (RefersToPart(v.code)) {
      out_.I32(v.part ? v.part->objectNumber : -1);
    } else {
      out_.I32(v.refValue ? v.refValue->objectNumber : -1);
    }
  }
}

void RecordWriter::WritePageLists(const TObj& part) {
  const PageAttributes& a = part.pageAttributes;
  // Bit 1 announces the durations and bit 2 the effects. No length is stored: each list holds
  // exactly one entry per page, so the reader takes the length from the header's page count.
  out_.I32((a.pageDurations ? 1 : 0) | (a.pageEffects ? 2 : 0));
  // A list shorter than the pages is stored with the values a list filled up would hold.
  if (a.pageDurations)
    for (int32_t i = 0; i < part.PageCount(); ++i) out_.I32(a.DurationAt(i, 1000));
  if (a.pageEffects)
    for (int32_t i = 0; i < part.PageCount(); ++i) out_.U32(a.EffectAt(i, 0));
}

void RecordWriter::WritePages(const TObj& part) {
  for (const PageEntry& page : part.pages) {
    out_.Text(page.text);
    const PlacementList* list = page.placements.get();
    // A missing list and an empty one are both stored as 0. The reader makes a list only for a
    // count above 0, so an empty list comes back as a missing one.
    out_.I32(list ? static_cast<int32_t>(list->size()) : 0);
    if (list == nullptr) continue;
    for (const auto& k : *list) WritePlacement(out_, *k);
  }
}

// ---- reading ----

class RecordReader {
 public:
  RecordReader(ByteReader& in, ObjectTable& table, const RecordForm& form, int depth = 0)
      : in_(in), table_(table), form_(form), forNet_(form.forNet), depth_(depth) {}
  bool Read(TObj& part);

 private:
  // Gives false in every case so that callers can return it directly. The message appears only for
  // file reads with a positive number; an error number of 0 in the form makes the failure silent.
  bool Fail(TObj& part, int number) {
    if (!forNet_ && number > 0) ShowLoadError(part, number);
    return false;
  }
  std::string Text() { return form_.ansiTexts ? ReadStoredAnsiText(in_) : ReadStoredText(in_); }
  void TellKindDataLoaded(TObj& part);
  bool ReadName(TObj& part);
  bool ReadConnectors(TObj& part, int32_t count);
  void ApplyHeader(TObj& part, const ObjectRecordHeader& h);
  bool ReadVariables(TObj& part, int32_t entries);
  bool ReadCode(TObj& part, const ObjectRecordHeader& h);
  bool ReadEvents(TObj& part, int32_t words);
  bool ReadPageLists(TObj& part, int32_t pages);
  bool ReadChildren(TObj& part, int32_t count);
  bool ReadPages(TObj& part, int32_t count);
  bool ReadRegistry(TObj& part);
  // True when `count` items of at least `bytesEach` bytes can still follow.
  bool Fits(int64_t count, uint64_t bytesEach) const {
    // Asked before memory is reserved for a count from the record: 1000000 items of 8 bytes with
    // 100 bytes left are refused at once. Negative counts are refused first, since as unsigned
    // values they would be huge.
    return count >= 0 && static_cast<uint64_t>(count) * bytesEach <= in_.Remaining();
  }

  ByteReader& in_;
  ObjectTable& table_;
  // Held by reference, so the form must outlive the reader. The temporary one made in LoadObject
  // lasts until that call has finished.
  const RecordForm& form_;
  bool forNet_;
  int depth_;
};

bool RecordReader::ReadName(TObj& part) {
  std::string name = Text();
  if (!in_.Ok()) return false;
  part.name = name;
  if (!forNet_ && !form_.keepTildeNames && name.find('~') != std::string::npos) {
    // An old name that part names may no longer hold: cleaned, made unique, streams following it.
    const std::string oldPath = part.GetFullPath();
    // The wanted name is put in place for a moment so that GetFullPath gives the new path for the
    // stream rename. The stored name then returns, because RenameObject has to start from the old
    // name.
    const std::string wanted = part.MakeUniqueName(name, true);
    part.name = wanted;
    if (TPFile* file = part.root ? part.root->container.get() : nullptr)
      file->RenameObjectStreams(oldPath, part.GetFullPath());
    part.name = name;
    part.RenameObject(wanted, false);
  }
  return true;
}

bool RecordReader::ReadConnectors(TObj& part, int32_t count) {
  part.connectors.clear();
  if (!Fits(count, 4 + kConnectorRecordSize)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t number = in_.I32();
    std::unique_ptr<TConnector> connector;
    // ConnectorAt makes the object if nothing has named it yet. A number that belongs to another
    // kind of object, or whose connector was already taken, fails here, so no connector gets two
    // owners.
    if (!in_.Ok() || !table_.Reach(number) || table_.ConnectorAt(number) == nullptr ||
        !table_.AdoptConnector(number, &connector) || !connector) {
      return false;
    }
    connector->owner = &part;
    if (!connector->LoadFromStream(in_, table_.Size(), &table_)) return false;
    part.connectors.push_back(std::move(connector));
  }
  return true;
}

void RecordReader::ApplyHeader(TObj& part, const ObjectRecordHeader& h) {
  part.kind = h.kind;
  ApplyRecordFlags(part, h);
  part.width = h.width;
  part.height = h.height;
  part.x = h.x;
  part.y = h.y;
  part.alpha = h.alpha;
  part.kindOptions = h.kindOptions;
  part.scaleX = h.scaleX;
  part.scaleY = h.scaleY;
  part.angle = h.angle;
  // A NaN would pass both range tests in Read, as every comparison with it is false, and then be
  // converted to an integer page index. Zero avoids that.
  part.pagePos = std::isnan(h.pagePos) ? 0 : h.pagePos;
}

bool RecordReader::ReadVariables(TObj& part, int32_t entries) {
  part.scriptData.variables.clear();
  if (entries <= 0) return entries == 0;
  // The header counts two entries for each variable, so 6 entries are 3 variables. The 16 bytes
  // tested next are the least one takes: two texts, the code and the number at 4 bytes each.
  const int32_t pairs = entries / 2;
  if (!Fits(pairs, 16)) return false;
  for (int32_t i = 0; i < pairs; ++i) {
    VariableEntry v;
    v.name = Text();
    v.code = in_.I32();
    v.refName = Text();
    const int32_t number = in_.I32();
    if (!in_.Ok()) return false;
    if (IsOwnValue(v.code)) {
      // The value record follows an own variable whatever its number; -1 gives the entry no value.
      std::unique_ptr<TValData> owned;
      // With -1 the value is read into a temporary object that is dropped afterwards; reading it
      // still moves the stream to the next variable.
      if (number < 0)
        owned = std::make_unique<TValData>();
      else if (table_.ValueAt(number, true) == nullptr || !table_.AdoptValue(number, &owned) || !owned)
        return false;
      if (!owned->LoadFromStream(&part, in_, table_)) return false;
      if (number >= 0) v.ownValue.reset(owned.release());
    } else if (number >= 0 && RefersToPart(v.code)) {
      // The part may be read much later, so a blank one is made to point at. A number already used
      // by a value or connector gives null and ends the read.
      if ((v.part = table_.PartAt(number, true)) == nullptr) return false;
    } else if (number >= 0) {
      if ((v.refValue = table_.ValueAt(number, true)) == nullptr) return false;
    }
    part.scriptData.variables.push_back(std::move(v));
  }
  return true;
}

bool RecordReader::ReadCode(TObj& part, const ObjectRecordHeader& h) {
  // Both counts come from the file: their difference is taken where it cannot overflow.
  const int64_t stringCount = int64_t{h.stringAndLineCount} - h.dataLineCount;
  if (stringCount < INT32_MIN || stringCount > INT32_MAX) return false;
  const int32_t strings = static_cast<int32_t>(stringCount);
  if (!Fits(h.codeWordCount, 4) || !Fits(h.numberConstCount, 8) || !Fits(h.dataLineCount, 4) ||
      !Fits(strings, 4)) {
    return false;
  }
  ScriptData& script = part.scriptData;
  script.code.resize(static_cast<size_t>(h.codeWordCount));
  in_.Bytes(script.code.data(), script.code.size() * 4);
  // Stored code runs only once the script language has checked it.
  script.codeUnverified = !script.code.empty();
  script.CodeReplaced();
  script.numberConsts.resize(static_cast<size_t>(h.numberConstCount));
  in_.Bytes(script.numberConsts.data(), script.numberConsts.size() * 8);
  script.stringConsts.clear();
  for (int32_t i = 0; i < strings && in_.Ok(); ++i) script.stringConsts.push_back(Text());
  part.dataLines.clear();
  for (int32_t i = 0; i < h.dataLineCount && in_.Ok(); ++i) part.dataLines.push_back(Text());
  return in_.Ok();
}

bool RecordReader::ReadEvents(TObj& part, int32_t words) {
  part.scriptData.events.clear();
  // An event is three words: code, number of the program part, entry. Six words are two events,
  // and a count that does not divide by 3 is refused.
  if (!Fits(words, 4) || words % 3 != 0) return false;
  std::vector<int32_t> w(static_cast<size_t>(words));
  in_.Bytes(w.data(), w.size() * 4);
  for (size_t i = 0; i < w.size(); i += 3) {
    TObj* program = table_.PartAt(w[i + 1], true);
    if (program == nullptr) return false;
    part.scriptData.events.push_back({static_cast<SysVarCode>(w[i]), program, w[i + 2]});
  }
  return in_.Ok();
}

bool RecordReader::ReadPageLists(TObj& part, int32_t pages) {
  const int32_t flags = in_.I32();
  PageAttributes& a = part.pageAttributes;
  // Both lists are dropped first, so a list the record does not have is absent afterwards, even
  // when the part held one before.
  a.pageDurations.reset();
  a.pageEffects.reset();
  if ((flags & 1) != 0) {
    if (!Fits(pages, 4)) return false;
    a.pageDurations.emplace(static_cast<size_t>(pages));
    in_.Bytes(a.pageDurations->data(), static_cast<size_t>(pages) * 4);
  }
  if ((flags & 2) != 0) {
    if (!Fits(pages, 4)) return false;
    a.pageEffects.emplace(static_cast<size_t>(pages));
    in_.Bytes(a.pageEffects->data(), static_cast<size_t>(pages) * 4);
  }
  return in_.Ok();
}

bool RecordReader::ReadChildren(TObj& part, int32_t count) {
  ClearChildren(part);
  part.lastCopy = nullptr;
  // The smallest child is its 4-byte number, three texts (name, memo, text) at 4 bytes each and
  // the header. At the nesting limit a part may still be read, but only without children.
  if (!Fits(count, 4 + 12 + sizeof(ObjectRecordHeader)) || (count > 0 && depth_ >= kMaxNesting)) return false;
  for (int32_t i = 0; i < count; ++i) {
    if (depth_ == 0 && !forNet_) ShowReadProgress(i, count);
    const int32_t number = in_.I32();
    std::unique_ptr<TObj> child;
    // A number can be adopted once, so a child stored twice fails the read instead of getting two
    // parents. Number 0 is the root and counts as adopted from the start, so it cannot appear as a
    // child.
    if (!in_.Ok() || table_.PartAt(number, true) == nullptr || !table_.AdoptPart(number, &child) || !child)
      return false;
    // Parent and root must be set before the child is read: a name with a tilde needs the full
    // path and the container, and a missing parent would make Read expect a registry.
    child->parent = &part;
    child->root = part.root;
    if (!RecordReader(in_, table_, form_, depth_ + 1).Read(*child)) {
      // The failed child is not yet in the parent's list, so clearing the parent would not reach
      // it. Its subtree is freed here and the child goes with its pointer on return.
      ClearChildren(*child);
      child->parent = nullptr;
      return false;
    }
    part.children.push_back(std::move(child));
  }
  return true;
}

bool RecordReader::ReadPages(TObj& part, int32_t count) {
  part.pages.clear();
  part.RebuildPageIds();
  if (!Fits(count, 8)) return false;
  for (int32_t i = 0; i < count; ++i) {
    PageEntry page;
    page.text = Text();
    int32_t n = in_.I32();
    // The network form keeps only the low 28 bits as the count: 0x10000003 means 3 placements.
    if (forNet_) n &= 0x0FFFFFFF;
    // A placement takes its part number and its fields: 4 + 52 = 56 bytes, or 48 in the older
    // form.
    if (!in_.Ok() || !Fits(n, 4 + static_cast<uint64_t>(form_.placementBytes))) return false;
    if (n > 0) page.placements = std::make_unique<PlacementList>();
    for (int32_t k = 0; k < n; ++k) {
      auto placement = std::make_unique<Placement>();
      const int32_t number = in_.I32();
      ReadPlacementFields(in_, *placement, form_.placementBytes);
      // A keyframe places one of the part's own children; anything else would outlive what it names.
      placement->part = table_.Reach(number) ? table_.PartAt(number, false) : nullptr;
      // The parent test relies on ReadChildren having run already, since that is where the parent
      // is set.
      if (placement->part == nullptr || placement->part->parent != &part) return false;
      page.placements->push_back(std::move(placement));
    }
    part.pages.push_back(std::move(page));
  }
  return in_.Ok();
}

bool RecordReader::ReadRegistry(TObj& part) {
  part.scriptRegistry.clear();
  const uint32_t count = in_.Count(8);
  for (uint32_t i = 0; i < count && in_.Ok(); ++i) {
    std::string name = Text();
    const int32_t number = in_.I32();
    // The registry follows the whole tree, so no blank part is made here: a number that is not yet
    // a part in the table ends the read.
    TObj* registered = table_.Reach(number) ? table_.PartAt(number, false) : nullptr;
    if (registered == nullptr) return false;
    part.scriptRegistry.emplace_back(std::move(name), registered);
  }
  return in_.Ok();
}

// Runs after children and pages are in place, whether the kind data was made early or late. A
// record of version 979 goes to LoadedOld and one of 980 to Loaded; a kind without the hook is
// passed over.
void RecordReader::TellKindDataLoaded(TObj& part) {
  if (!part.kindData) return;
  const KindHandlers& h = KindTable(part.kind);
  if (form_.version >= 980) {
    if (h.Loaded) h.Loaded(*part.kindData, forNet_);
  } else if (h.LoadedOld) {
    h.LoadedOld(*part.kindData, form_.version);
  }
}

bool RecordReader::Read(TObj& part) {
  // The old kind data goes while part.kind still names its kind, since ApplyHeader replaces the
  // kind further down.
  if (!form_.keepKindData) DeleteKindData(part);
  part.SetChangeFlags(form_.startFlags);
  if (!ReadName(part)) return false;
  if (part.name.empty() || part.name[0] == '*') return Fail(part, form_.nameError);
  part.memo = Text();
  ObjectRecordHeader h;
  in_.Bytes(&h, sizeof h);
  ApplyHeader(part, h);
  part.text = Text();
  if (!in_.Ok()) return false;
  const bool earlyText = part.kind == kindText && form_.earlyTextKindData;
  // These kinds get their data before connectors, variables and children are read, the others only
  // after the pages. The flag is tested again below so that no part gets its data twice.
  const bool earlyKindData = part.kind == kindControl || part.kind == kindTable || earlyText;
  if (earlyKindData) CreateKindData(part);
  if (earlyText && form_.textKindDataMade) form_.textKindDataMade(part);
  if (h.connectorCount > kMaxConnectors || !ReadConnectors(part, h.connectorCount)) return false;
  part.scriptData.script = Text();
  if (!in_.Ok() || !ReadVariables(part, h.variableEntryCount) || !ReadCode(part, h)) return false;
  part.scriptData.equations.clear();
  if (!Fits(h.equationCount, 8)) return false;
  for (int32_t i = 0; i < h.equationCount; ++i) {
    std::unique_ptr<TEquationData, EquationDeleter> block(new TEquationData(&part));
    // With an equationError of 0 a block that fails to load is kept and reading goes on; any other
    // number ends the read.
    if (!block->LoadFromStream(in_) && form_.equationError != 0) return Fail(part, form_.equationError);
    part.scriptData.equations.push_back(std::move(block));
  }
  if (!ReadEvents(part, h.eventWordCount)) return false;
  // Taken as raw memory like the header, so the size and layout of this struct are part of the
  // format too.
  in_.Bytes(&part.anim, sizeof part.anim);
  if (!in_.Ok()) return false;
  if (form_.animRead) form_.animRead(part);
  part.playWaitMs = 0;
  // The order matters beyond the format: placements in the pages name children, which must exist
  // with their parent set by then.
  if (!ReadPageLists(part, h.pageCount) || !ReadChildren(part, h.childCount) || !ReadPages(part, h.pageCount))
    return false;
  // With 3 pages a position of 2.9 is accepted and gives page index 2, while 3.0 is refused. With
  // no pages even 0 is refused, so a part that reads successfully has at least one page.
  if (part.pagePos < 0 || part.pagePos >= static_cast<double>(part.pages.size()))
    return Fail(part, form_.pagePosError);
  part.pageIndex = static_cast<int32_t>(part.pagePos);
  if (!earlyKindData) CreateKindData(part);
  TellKindDataLoaded(part);
  if (part.parent == nullptr) {
    if (!ReadRegistry(part)) return false;
    part.PruneOutsideConnections();
  }
  part.RebuildPageIds();
  return in_.Ok();
}

// A failed open: kind 0 and no container; what was read is freed.
void FailOpen(TObj& part) {
  // Children go first and the container last, so the container is still attached while the rest of
  // the tree is freed.
  ClearChildren(part);
  part.scriptRegistry.clear();
  part.kindData.reset();
  part.kind = kindShell;
  part.objectTable.reset();
  part.container.reset();
}

// Reads the tree of a newly opened container into `root`, with the reader of the container's version
// when `byVersion`, else as the current format. An empty "/" stream, or one that cannot be read whole
// (larger than the container's files can hold, or beyond the memory left), is a failed open.
bool ReadDocumentTree(TObj& root, bool byVersion) {
  const std::optional<std::vector<uint8_t>> bytes = TVFile(root.container.get(), "/").ReadWhole();
  if (!bytes || bytes->empty()) return false;
  const int32_t version = root.container->version;
  // Without byVersion the container's version is ignored, which is how OpenFromStream reads its
  // image.
  if (byVersion && version < 980) return ReadOlderDocumentTree(root, *bytes, version);
  return ReadRecordTree(root, *bytes, LoadObject, true);
}

}  // namespace

ObjectRecordHeader MakeRecordHeader(const TObj& part) {
  ObjectRecordHeader h;
  h.kind = part.kind;
  // Bits 0 to 2 hold the three switches and the upper 16 bits reservedFlags: a hidden part with
  // reservedFlags 1 gives 0x10002. The shift is done unsigned, as it may reach the sign bit.
  h.flags = (part.relativeScale ? 1 : 0) | (part.hidden ? 2 : 0) | (part.clipToParent ? 4 : 0) |
            static_cast<int32_t>(static_cast<uint32_t>(part.reservedFlags) << 16);
  h.width = part.width;
  h.height = part.height;
  h.x = part.x;
  h.y = part.y;
  h.alpha = static_cast<int16_t>(part.alpha);
  h.kindOptions = part.kindOptions;
  h.dataLineCount = static_cast<int32_t>(part.dataLines.size());
  h.scaleX = part.scaleX;
  h.scaleY = part.scaleY;
  h.angle = part.angle;
  h.pagePos = part.pagePos;
  h.pageCount = part.PageCount();
  h.connectorCount = static_cast<int32_t>(part.connectors.size());
  const ScriptData& script = part.scriptData;
  h.variableEntryCount = script.ItemCount();
  h.codeWordCount = static_cast<int32_t>(script.code.size());
  h.numberConstCount = static_cast<int32_t>(script.numberConsts.size());
  // Stored as a sum with the data lines, which ReadCode takes apart again with dataLineCount.
  h.stringAndLineCount = static_cast<int32_t>(script.stringConsts.size() + part.dataLines.size());
  h.equationCount = static_cast<int32_t>(script.equations.size());
  h.eventWordCount = script.StoredEventWords();
  h.childCount = static_cast<int32_t>(part.children.size());
  return h;
}

// Sets the two bits and leaves the others: 0x05 becomes 0xC5. It must run before the settings are
// written, as they go out as raw memory.
void MarkCurrentAnimLayout(TObj& part) { part.anim.dragFlags |= kLayoutMarker; }

void WriteAnimSettings(const TObj& part, ByteWriter& out) { out.Bytes(&part.anim, sizeof part.anim); }

// The reverse of the flags in MakeRecordHeader; bits 3 to 15 are ignored.
void ApplyRecordFlags(TObj& part, const ObjectRecordHeader& h) {
  part.relativeScale = h.flags & 1;
  part.hidden = h.flags & 2;
  part.clipToParent = h.flags & 4;
  part.reservedFlags = static_cast<uint16_t>(static_cast<uint32_t>(h.flags) >> 16);
}

void ShowLoadError(const TObj& part, int number) {
  // A part without a root is treated as its own, and without a container the message shows an
  // empty path.
  const TObj* root = part.root ? part.root : &part;
  const std::string path = root->container ? root->container->fileName : std::string();
  ShowErrorMessage("部品が正しく読み込めません。#" + std::to_string(number) + (number == 1 ? " " : "") +
                   "\r\"" + path + "\"");
}

// ---- ObjectTable ----

ObjectTable::ObjectTable(int32_t storedSize, TObj* root, int64_t limit)
    : size_(storedSize < kMinSize || storedSize > kMaxSize ? kMinSize : storedSize), limit_(limit) {
  // Entry 0 is the root, which the caller owns. It is marked adopted from the start, so no record
  // can claim it.
  entries_.resize(1);
  entries_[0] = {Kind::Part, true, root};
}

ObjectTable::~ObjectTable() = default;

// Refuses numbers at or above the limit before anything grows. Otherwise the size rises in steps
// of kMinSize until the number fits or kMaxSize is reached.
bool ObjectTable::Reach(int32_t n) {
  if (n < 0 || n >= limit_) return false;
  while (n >= size_ && size_ < kMaxSize) size_ += kMinSize;
  return n < size_;
}

ObjectTable::Entry* ObjectTable::EntryAt(int32_t n) {
  if (!Reach(n)) return nullptr;
  // Entries are added only as far as a number asks. The resize may move them, so a pointer
  // returned earlier must not be used after another call.
  if (static_cast<size_t>(n) >= entries_.size()) entries_.resize(static_cast<size_t>(n) + 1);
  return &entries_[static_cast<size_t>(n)];
}

// A blank part made here belongs to keptParts_ until AdoptPart hands it over. The entry keeps the
// plain pointer, so references taken before and after the adoption reach the same object.
TObj* ObjectTable::PartAt(int32_t n, bool create) {
  Entry* e = EntryAt(n);
  if (e == nullptr) return nullptr;
  if (e->kind == Kind::Empty && create) {
    auto part = TObj::CreateBlank();
    *e = {Kind::Part, false, part.get()};
    keptParts_[n] = std::move(part);
  }
  return e->kind == Kind::Part ? static_cast<TObj*>(e->object) : nullptr;
}

TValData* ObjectTable::ValueAt(int32_t n, bool create) {
  Entry* e = EntryAt(n);
  if (e == nullptr) return nullptr;
  if (e->kind == Kind::Empty && create) {
    auto value = std::make_unique<TValData>();
    *e = {Kind::Value, false, value.get()};
    keptValues_[n] = std::move(value);
  }
  return e->kind == Kind::Value ? static_cast<TValData*>(e->object) : nullptr;
}

// Unlike the lookups of parts and values, this one makes the object whenever the entry is empty.
TConnector* ObjectTable::ConnectorAt(int32_t n) {
  Entry* e = EntryAt(n);
  if (e == nullptr) return nullptr;
  if (e->kind == Kind::Empty) {
    auto connector = std::make_unique<TConnector>();
    *e = {Kind::Connector, false, connector.get()};
    keptConnectors_[n] = std::move(connector);
  }
  return e->kind == Kind::Connector ? static_cast<TConnector*>(e->object) : nullptr;
}

// True means that the entry is now marked as taken, not that an object was handed over: with
// nothing kept, owned stays as it was, which is why callers test it as well.
bool ObjectTable::AdoptConnector(int32_t n, std::unique_ptr<TConnector>* owned) {
  Entry* e = EntryAt(n);
  if (e == nullptr || e->kind != Kind::Connector || e->adopted) return false;
  e->adopted = true;
  if (auto it = keptConnectors_.find(n); it != keptConnectors_.end()) {
    *owned = std::move(it->second);
    keptConnectors_.erase(it);
  }
  return true;
}

bool ObjectTable::AdoptPart(int32_t n, std::unique_ptr<TObj>* owned) {
  Entry* e = EntryAt(n);
  if (e == nullptr || e->kind != Kind::Part || e->adopted) return false;
  e->adopted = true;
  if (auto it = keptParts_.find(n); it != keptParts_.end()) {
    *owned = std::move(it->second);
    keptParts_.erase(it);
  }
  return true;
}

bool ObjectTable::AdoptValue(int32_t n, std::unique_ptr<TValData>* owned) {
  Entry* e = EntryAt(n);
  if (e == nullptr || e->kind != Kind::Value || e->adopted) return false;
  e->adopted = true;
  if (auto it = keptValues_.find(n); it != keptValues_.end()) {
    *owned = std::move(it->second);
    keptValues_.erase(it);
  }
  return true;
}

// ---- the record operations ----

bool SaveObject(TObj& part, ByteWriter& out, bool keepChangeFlags) {
  // Settling changes the tree, so it must be complete before the writer starts. Object numbers are
  // written as they stand, and the table size that ReadRecordTree expects in front is not written
  // here.
  SettleForRecord(part, false, keepChangeFlags);
  RecordWriter(out).Write(part);
  return true;
}

bool LoadObject(TObj& part, ByteReader& in, ObjectTable& table) { return ReadRecord(part, in, table, {}); }

bool ReadRecord(TObj& part, ByteReader& in, ObjectTable& table, const RecordForm& form) {
  return RecordReader(in, table, form).Read(part);
}

bool ReadRecordTree(TObj& root, std::span<const uint8_t> bytes, RecordLoader load, bool storedTableSize) {
  MemorySource source(bytes);
  ByteReader in(source);
  const int32_t storedSize = in.I32();
  if (!in.Ok()) return false;
  // The limit follows from the data: 4000 bytes allow numbers below 1002, so a damaged number
  // cannot make the table grow huge. When storedTableSize is false the stored size is still read,
  // to move past it, but not used.
  auto table = std::make_unique<ObjectTable>(storedTableSize ? storedSize : ObjectTable::kMinSize, &root,
                                             static_cast<int64_t>(bytes.size() / 4 + 2));
  ObjectTable& t = *table;
  root.objectTable = std::move(table);
  // AllAdopted is asked last, because until the end a number may be named whose record is still to
  // come.
  return load(root, in, t) && t.AllAdopted();
}

void TObj::SaveObjectForNet(ByteWriter& out) {
  SettleForRecord(*this, true, true);
  RecordWriter(out).Write(*this);
}

bool TObj::LoadObjectForNet(ByteReader& in) {
  if (parent != nullptr) {
    // A part inside a tree is read against the table its root already has, so its numbers can
    // refer to parts outside the record. Without such a table the read fails. A root brings its
    // own table size and gets a new table, which stays with it.
    ObjectTable* table = root ? root->objectTable.get() : nullptr;
    return table && RecordReader(in, *table, kNetForm).Read(*this);
  }
  if (!container) return false;
  const int32_t storedSize = in.I32();
  auto table = std::make_unique<ObjectTable>(storedSize, this, static_cast<int64_t>(in.Remaining() / 4 + 2));
  ObjectTable& t = *table;
  objectTable = std::move(table);
  if (in.Ok() && RecordReader(in, t, kNetForm).Read(*this) && t.AllAdopted()) return true;
  kind = kindShell;
  return false;
}

// Gives back a part even when opening fails; callers can tell by kind 0 and the missing container.
std::unique_ptr<TObj> TObj::OpenDocument(const std::string& path) {
  // Every document read starts from a blank root of kind 0.
  std::unique_ptr<TObj> part(new TObj());
  part->root = part.get();
  part->container = FileM().OpenFile(path).file;
  if (!part->container || part->container->fileName.empty()) {
    FailOpen(*part);
    return part;
  }
  part->container->owner = part.get();
  const int32_t version = part->container->version;
  const bool ok = ReadDocumentTree(*part, true);
  // The readers from 555 on need the table only while they read.
  if (version >= 555) part->objectTable.reset();
  if (!ok)
    FailOpen(*part);
  else
    ApplyVersionFixUps(*part, version);
  return part;
}

std::unique_ptr<TObj> TObj::OpenFromStream(std::span<const uint8_t> image) {
  // Every document read starts from a blank root of kind 0.
  std::unique_ptr<TObj> part(new TObj());
  part->root = part.get();
  part->container = FileM().NewFile(image).file;
  if (!part->container) {
    FailOpen(*part);
    return part;
  }
  part->container->owner = part.get();
  // Unlike OpenDocument, this applies no version fix-ups and leaves the object table with the root
  // after a successful read.
  if (!ReadDocumentTree(*part, false)) FailOpen(*part);
  return part;
}

void TObj::PrefixDigitNames() {
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
    const std::string oldPath = GetFullPath();
    const std::string wanted = MakeUniqueName("_" + name, true);
    const std::string oldName = name;
    // A part named 3a is to become _3a, or a unique variant of it. As in ReadName, the new name
    // stands only while the new path is built and then gives way to the old one for RenameObject.
    name = wanted;
    if (TPFile* file = root ? root->container.get() : nullptr)
      file->RenameObjectStreams(oldPath, GetFullPath());
    name = oldName;
    RenameObject(wanted, false);
    ScriptService().CompilePart(*this, true);
  }
  // Children come after their parent, so their full paths are built when the parent already has
  // its new name.
  for (auto& child : children) child->PrefixDigitNames();
}

}  // namespace quillory
