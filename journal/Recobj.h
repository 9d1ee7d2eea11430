// TRecObjData: the operation journal, an ordered list of time-stamped change notices about parts and
// script variables with the side lists that hold their values. It is the kind data of every recording
// part (kind 6), of the hidden undo part and of the sharing buffers. Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"
#include "journal/Recarray.h"
#include "journal/Services.h"

namespace quillory {

class ByteWriter;
class TImg;
class TKRDrawDataCache;
class TObj;
class TValData;
class TVFile;
struct DrawCall;
struct Placement;
struct Token;
namespace journaltext {
struct StatementTokens;
struct ValueRules;
}  // namespace journaltext

// `JournalState`.
enum JournalState : uint8_t {
  jsEmpty = 0,  // nothing recorded
  jsArmed = 1,  // recording starts at the first change that reaches the journal
  jsRecording = 2,
  jsStopped = 3,  // stopped, has content
  jsPlaying = 4,
  jsPaused = 5,  // playback held
};

// `JournalValue`: one 32-bit word. Below 0x40000000 the top byte is the kind and the low 24 bits its
// payload; from 0x40000000 on the whole word is a packed point. 0 is no value.
using JournalValue = uint32_t;

enum JournalValueKind : uint8_t {
  jvInteger = 1,      // n + 0x10000 for a whole n with |n| < 65536
  jvDouble = 2,       // index into the double list
  jvString = 3,       // index into the string list
  jvBlock = 4,        // index into the block list
  jvView = 5,         // first of 4 doubles: a view rectangle as fractions
  jvPlacement = 6,    // first of 3 doubles (codes 121-129)
  jvTwoDoubles = 7,   // first of 2 doubles (codes 131, 132)
  jvFiveDoubles = 8,  // first of 5 doubles (code 133)
  jvPoint = 0x40,     // a packed pointer position
};

constexpr JournalValue MakeValue(JournalValueKind kind, int32_t index) {
  return static_cast<uint32_t>(kind) << 24 | (static_cast<uint32_t>(index) & 0xFFFFFF);
}
// Kind 1 for n from -65535 to 65535.
constexpr JournalValue IntegerValue(int32_t n) { return MakeValue(jvInteger, n + 0x10000); }
// x and y from -16384 to 16383; other values wrap into 15 bits.
constexpr JournalValue PackPoint(int32_t x, int32_t y) {
  return 0x40000000u | (static_cast<uint32_t>(x + 0x4000) & 0x7FFF) << 15 |
         (static_cast<uint32_t>(y + 0x4000) & 0x7FFF);
}
// Value words from here on name nothing in the side lists (packed points and words of no kind).
constexpr JournalValue kListedValueEnd = 0x9000000;
// The doubles a value of `kind` names; 0 for kinds that name none.
constexpr int32_t DoublesOfKind(uint32_t kind) {
  switch (kind) {
    case jvDouble:
      return 1;
    case jvView:
      return 4;
    case jvPlacement:
      return 3;
    case jvTwoDoubles:
      return 2;
    case jvFiveDoubles:
      return 5;
    default:
      return 0;
  }
}
constexpr uint32_t ValueKind(JournalValue v) { return v >= 0x40000000u ? uint32_t{jvPoint} : v >> 24; }
constexpr int32_t ValueIndex(JournalValue v) { return static_cast<int32_t>(v & 0xFFFFFF); }
constexpr int32_t ValueInteger(JournalValue v) { return ValueIndex(v) - 0x10000; }
constexpr int32_t PointX(JournalValue v) { return static_cast<int32_t>(v >> 15 & 0x7FFF) - 0x4000; }
constexpr int32_t PointY(JournalValue v) { return static_cast<int32_t>(v & 0x7FFF) - 0x4000; }

// `JournalEntry`: three consecutive words of the entry list.
struct JournalEntry {
  int32_t ref = 0;    // reference index; kWaitRef for a wait entry
  int32_t code = 0;   // bits 0-7 code, bit 31 variable entry, bits 24-30 the wait in a recording journal
  int32_t value = 0;  // a JournalValue; for a wait entry the wait in steps
};

constexpr int32_t kWaitRef = -2;
constexpr uint32_t kVariableEntry = 0x80000000u;
constexpr int32_t kInkChangeCode = 50;  // the entry that changes the pen
constexpr int32_t kMaxCodeWait = 127;   // longer waits become a wait entry of their own
constexpr int32_t kMaxEntryWords = 1000000;
constexpr int32_t kDoubleGrowth = 1024;
// PlayCounters, in their order.
constexpr int32_t kPlayAccumulator = 0;  // hundredths of a step not yet played
constexpr int32_t kPlayPlayedSteps = 1;  // steps played since the start
constexpr int32_t kPlayDueStep = 2;      // the played-step count at which the next batch is due
constexpr int32_t kPlayCursor = 3;       // the first word of the next entry (a multiple of 3)
constexpr int32_t kPlayTotalSteps = 4;   // the sum of the absolute waits
constexpr int32_t kPlayProgress = 5;     // 0 ... 50

constexpr int32_t CodeWait(int32_t code) { return code >> 24 & 0x7F; }
constexpr int32_t WithCodeWait(int32_t code, int32_t wait) {
  return static_cast<int32_t>((static_cast<uint32_t>(code) & ~0x7F000000u) | static_cast<uint32_t>(wait)
                                                                                 << 24);
}

// The result word of TRecObjData::SerializeFirstEntry: bits 0-19 the page ID (kNoPageId for a variable
// entry), bit 31 a data block precedes the line; 0 when nothing was written.
constexpr uint32_t kNetPageIdMask = 0xFFFFF;
constexpr uint32_t kNetBlockFollows = 0x80000000u;
// A page index in a receive buffer's code word (bits 8-23) that matches any page.
constexpr int32_t kAnyPageIndex = 0xFFFF;

// A row of a reference table: the reference path and the object it resolved to (none: not yet, or
// forgotten).
struct PartRef {
  std::string path;
  TObj* part = nullptr;
};
struct VariableRef {
  std::string path;  // "<part reference path>/<name>", or only the name for the journal part's parent
  TValData* var = nullptr;
};

// A message of the last build from text with its object value.
struct JournalMessage {
  std::string text;
  int32_t object = 0;
};

// A sound part that started during a recording, with its start in ms since the recording started.
struct SoundStart {
  TObj* part = nullptr;
  int32_t ms = 0;
};

// Time of day and date as the clock gives them.
struct JournalTime {
  uint8_t minute = 0;
  uint8_t hour = 0;
  uint8_t hundredths = 0;
  uint8_t second = 0;
};
struct JournalDate {
  int32_t year = 0;
  uint8_t day = 0;
  uint8_t month = 0;
};

class TRecObjData : public KindData {
 public:
  // An empty journal of `part` in state 0; the target is the part's parent, or the part itself.
  explicit TRecObjData(TObj& part);
  ~TRecObjData() override;
  TRecObjData(const TRecObjData&) = delete;
  TRecObjData& operator=(const TRecObjData&) = delete;

  // --- Queries ---
  // Fewer than 3 entry words, or one wait entry whatever its wait.
  bool IsEmpty() const;
  // The sum of all waits times 10 ms. An empty journal is first built from Content and its ink measured.
  int32_t GetDurationMs();
  // Appends a double (growing the list by 1024 slots when full); returns its index.
  int32_t AddDouble(double value) {
    // The list keeps a free slot after the last double: only the append that fills it grows the list.
    if (static_cast<size_t>(DoubleCount) + 1 >= Doubles.size()) return AddDoubleGrowing(value);
    Doubles[static_cast<size_t>(DoubleCount)] = value;
    return DoubleCount++;
  }
  // Appends a string; returns its index.
  int32_t AddString(const std::string& text);
  // Appends an entry with `wait` steps before it: a wait of more than 127 steps goes first as a wait
  // entry of its own and the entry then carries none.
  void AppendEntry(int32_t ref, int32_t code, int32_t wait, JournalValue value) {
    if (wait > kMaxCodeWait) {
      PushEntry(kWaitRef, 0, wait);
      wait = 0;
    }
    PushEntry(ref, WithCodeWait(code, wait < 0 ? 0 : wait), static_cast<int32_t>(value));
  }
  // Entry `i` (0-based) of the entry list; i must be below EntryCount().
  JournalEntry EntryAt(int32_t i) const;
  int32_t EntryCount() const { return static_cast<int32_t>(Entries.size() / 3); }

  // --- Stream form (journal/Recstream.cpp) ---
  // Writes the journal as the stream "<part>!0" of the document's container, changing only the bytes
  // that differ, so that an unchanged journal leaves the document's stream untouched; sets every sound
  // part directly below the part to page position 0. An empty journal is first built from Content and
  // its ink measured. Nothing is written for a part without a container.
  void Save();
  // Reads "<part>!0" from the document's container. A missing or empty stream gives an empty journal
  // in state 0; a stream from before a marker keeps what comes before it; a count the bytes left
  // cannot hold ends the read there, as a missing marker does. Blocks are read later, on demand.
  void Load();
  // Reads every block not yet read, renumbers the blocks in the order the entries first use them
  // (rewriting those value words), frees the blocks no entry uses and writes the rest as "<part>!1".
  void SaveBlocks();

  // --- References ---
  // The index of `part` in PartRefs, added when missing.
  int32_t GetPartRefId(TObj* part) {
    // A recording mostly follows one part at a time: the row found last is tried first.
    if (lastPartRef_ < PartRefs.size() && PartRefs[lastPartRef_].part == part)
      return static_cast<int32_t>(lastPartRef_);
    return FindOrAddPartRef(part);
  }
  // The index of `var` in VarRefs, added when missing.
  int32_t GetVariableRefId(TValData* var);
  // The part (variable) for a reference index; none outside the table or when the path names nothing.
  // A miss is stored and tried again at the next call.
  TObj* ResolvePartRef(int32_t id) {
    // Playback asks for every entry it applies, mostly for rows resolved already: those answer here.
    if (id >= 0 && id < PartRefs.end() - PartRefs.begin())
      if (TObj* part = PartRefs[static_cast<size_t>(id)].part) return part;
    return ResolvePartRefPath(id);
  }
  TValData* ResolveVariableRef(int32_t id);
  // The variable of exactly that name in the part's variable table; none.
  static TValData* FindVariable(TObj* part, const std::string& name);
  // Points every resolved reference at the latest copy of its part.
  void RetargetToCopies();
  // Adds (prefix, part), then the same for every child with prefix + child name + "/", depth first.
  static void CollectPartPaths(std::vector<PartRef>& list, const std::string& prefix, TObj* part);

  // --- Values (0: no value, append nothing) ---
  // The whole value of a variable: an array as a block, a single element as a number or string.
  JournalValue EncodeVariable(TValData* var);
  // Only the elements flagged as changed; 0 when none.
  JournalValue EncodeChangedElements(TValData* var);
  // The part's current value for `code`; `other` is the part's next placement for codes 121-129 and
  // 133, else none.
  JournalValue EncodeProperty(TObj* part, uint8_t code, Placement* other);
  // A value given by the caller, selected by the low byte of `code`; every number becomes kind 2.
  JournalValue EncodeGivenValue(TObj* part, uint32_t code, const OldValue& value);

  // --- Entry-list edits ---
  // Inserts, for each start (in time order), the entries that set the sound part to page 1 and back to
  // 0 at its time, splitting the wait they fall in.
  void InsertSoundStarts(const std::vector<SoundStart>& starts);
  // Recomputes InkBounds from the ink-change entries (code 50); an empty journal is first built from
  // Content.
  void ComputeInkBounds();

  // --- Data blocks (journal/Recarray.cpp) ---
  // Each builds a block as TRecArrayData's builder of that name does, appends it to Blocks and returns
  // its value word (kind 4).
  JournalValue AddImageBlock(TObj* part, TImg* image, int32_t page);
  JournalValue AddPartInfoBlock(TObj* part);
  JournalValue AddStreamBlock(TObj* part, const std::string& suffix, TVFile* stream);
  // The block's Param is `pageId`.
  JournalValue AddPartBlock(TObj* other, TObj* part, int32_t pageId);
  JournalValue AddConnectorBlock(TObj* part);
  JournalValue AddParentChildBlock(TObj* part);
  // Makes sure block `index` is in memory: reads every block not yet read up to it from the block
  // stream "<part>!1" (opened on first use and kept), continuing where the last read stopped. Nothing
  // for an index outside the list or a block already there. A block that does not fit in the stream
  // reads as empty, and so do all after it.
  void EnsureBlockLoaded(int32_t index);

  // --- Text form (journal/Journaltext.cpp) ---
  // Replaces Content by the header and one line per entry; empty for an empty journal. Entries whose
  // part or variable no longer resolves are left out with their waits.
  void WriteText();
  // Replaces the entries, reference tables, doubles, strings and messages by those read from Content;
  // the data blocks stay. With messages the entry (0, 0, -2) goes first; without any entry the list
  // holds the wait entry (-2, 0, 0).
  void Build();
  // The parser proper, on the tokens of `text` and their 1-based byte positions.
  void ParseText(const std::string& text, const std::vector<Token>& tokens,
                 const std::vector<int32_t>& positions);
  // Reports `message` (empty: the general one) at token `token` of `text`; the statement is then skipped.
  void AddMessage(const std::string& text, const std::vector<int32_t>& positions, int32_t token,
                  const std::string& message);

  // --- Network form (journal/Netline.cpp), on the sharing send and receive buffers ---
  // Writes the first entry of the send buffer into `out` at its position: a value's data block in its
  // memory form, then the statement as UTF-8 ending with ";" (paths from the document root). Returns
  // the result word (kNetPageIdMask, kNetBlockFollows); 0 with nothing written for an empty journal, a
  // wait entry or a part or variable that no longer resolves. A line on the page with ID 0 also gives
  // 0: whether a packet was made shows in the bytes written. The entry stays: the caller removes it.
  uint32_t SerializeFirstEntry(ByteWriter& out);
  // Parses a received statement (its tokens from Tokenize, with their positions) from the document
  // root shown in the board window into the entries of this receive buffer and applies them at once
  // with the receive part as sender. `pageId` is the page ID of the packet's journal word; `block`, the
  // data block that came with the line (or none), is lent as block 0 for the time of the play and is
  // the caller's again afterwards. Empties the entries, values and reference tables first. A part or
  // page that is not found drops the statement; what does not parse is a message in the message list.
  // A received value for a variable of an execution part sets the run's launch answers back to asking.
  void ApplyNetworkLine(const std::string& line, const std::vector<Token>& tokens,
                        const std::vector<int32_t>& positions, std::unique_ptr<TRecArrayData>& block,
                        int32_t pageId);
  // Empties the entries, the strings, the blocks and both reference tables and sets the double count to
  // 0, keeping the doubles' allocation.
  void ResetNetworkBuffer();

  // --- Playback (journal/Playback.cpp) ---
  // Applies the batch at the entry cursor (the entries up to the next wait) in two passes, geometry
  // first without notices, then every entry with its notices and events, and moves the cursor past it;
  // a negative wait after the batch pauses playback, any other is added to the due step. With
  // `useRecordedPages` an entry's page index in its code word must match (0xFFFF any page); without,
  // every page matches. A nested call (an applied change that steps another player) returns at once.
  void ApplyDueEntries(uint8_t useRecordedPages);
  // --- Playing a recording part (journal/Player.cpp, journal/Playpointer.cpp) ---
  // BeginPlayback, EndPlayback, ResetToStart, ForgetPartTree and LearnAddedPart are declared with the
  // recorder's operations, which call them.
  // One run-engine step: the speed's hundredths are added and every whole step played, applying the
  // batches that fall due; at the end of the entries the end rule repeats, ends or pauses. A fault while
  // entries apply ends playback and reports run-time error 11 for the part. Cost between batches: a
  // few additions.
  void PlaybackStep();
  // Hundredths of a step played per run-engine step, from the part's angle: 0 while the run is paused
  // (not in an offline export), 100 for 0 or NaN, at most 9,999,900.
  int64_t PlaybackSpeed() const;
  // The head of start values for a movie export; returns the word index after it.
  int32_t ApplyStartValues();
  // Rewrites the values of the head of start values with the board's current values.
  void RefreshStartValues();
  // A player with an ink baseline puts it back and takes a new one for the board's new page.
  void OnBoardPageChanged();
  // Code 55: a cursor shape, a remote pointer item or a pointer move (Applying entries).
  void ApplyPointer(JournalValue value);
  // Draws the pointer copy into the board image `image` (client pixels, placed at its rectangle) where it
  // meets `area`; nothing without the engine's view image or a copy.
  void DrawPointerOnBoard(TImg& image, const TRect& area);
  // Draws the pointer copy into a movie or image export frame.
  void DrawPointerInFrame(TImg& frame);
  // Frees the pointer copy (unless it is Part); DropPointerCopy also invalidates and empties the pointer
  // rectangle.
  void FreePointerCopy();
  void DropPointerCopy();
  // Every cached object of both reference tables becomes none.
  void ClearReferenceCache();
  // Playback counts, 64-bit so that long waits and fast speeds cannot overflow them; PlayCounters keeps
  // their stored form (saturated).
  int64_t PlayAccumulator = 0;
  int64_t PlayedSteps = 0;
  int64_t PlayDueStep = 0;
  int64_t PlayTotalSteps = 0;

  // --- Applying entries (journal/Apply.cpp) ---
  // Each applier reads its value from this journal's side lists; a value of a kind the code does not
  // read, an index outside its list, a part of a kind the code does not serve, and a code outside the
  // table change nothing. Setters called here may run script events before they return.
  // Applies the value of `code` to `part` as recorded (`page` a page index of the part, -1 none). The
  // sender is none while this journal records, else its own part.
  void ApplyEntry(TObj& part, int32_t code, JournalValue value, int32_t page);
  // Applies the entry whose first word is Entries[`word`] to `part` with this journal's part as sender
  // and writes the value it replaced back into the entry, so that applying it again undoes the change.
  // Returns 1.
  int32_t UndoApplyEntry(TObj& part, int32_t code, int32_t word, int32_t pageId);
  // Codes 2-9 with a number: the value straight into the part's field, without notice or event.
  void SetGeometryDirect(TObj& part, int32_t code, JournalValue value);
  // Codes 2-9 with a kind 2 value: exchanges the field with the value (connectors follow a moved part).
  void SwapGeometry(TObj& part, int32_t code, JournalValue value);
  // Codes 111-133: the value into the part's keyframe on page `page` of its parent; none there, nothing.
  void SetPlacementValue(TObj& part, int32_t page, int32_t code, JournalValue value);
  // Codes 111-133: the part's shown value from its keyframes, committed when it changed.
  void RefreshFromPlacement(TObj& part, int32_t code);
  // A variable's whole value: elements that differ are written and the watchers told at once.
  void ApplyVariableValue(TValData& var, JournalValue value);
  // Elements of a variable: written, marked and queued for the next run-engine step.
  void ApplyVariableElements(TValData& var, JournalValue value);
  // Code 50: paints a recorded ink block on the ink layer of `page`; nothing while the board is not
  // running. Costs a resampling of the runs' area when the recorded size is not the layer's.
  void ApplyDrawLayerBlock(int32_t page, TRecArrayData& block);
  // Code 50 in undo: exchanges the block's pixels with the layer's.
  void SwapDrawLayerBlock(int32_t page, TRecArrayData& block);
  // Asks the whiteboard engine for the view (fractions of its page size).
  void ApplyView(double left, double top, double right, double bottom);
  // Resamples the ink baseline and its mask to a width x height layer; unchanged when memory runs out.
  void ResizeBaseline(int32_t width, int32_t height);
  // --- Writers of the edit event hub (journal/Recwrite.cpp) ---
  // Each Net* writer appends one entry to this journal (the sharing send buffer); each Undo* writer
  // inserts one at UndoCursor, moving the cursor past it. A writer that finds nothing to store stores
  // nothing. Page IDs are those of the board object model (kNoPageId: none).
  // The property `code` of `part` (or the variable `var`, code 0 or 1) with the part's current value;
  // `page` a page index of the part or -1.
  void NetAddProperty(TObj* part, TValData* var, int32_t code, int32_t page);
  // The property's value before the change; nothing for std::monostate. Groups with the entry before
  // the cursor when written in the same run-engine step. A page name (code 102) is that of the part's
  // page `page` (-1 its current page), whose ID the entry carries.
  void UndoAddProperty(TObj* part, int32_t code, const OldValue& oldValue, int32_t page);
  // The pixels of [x0, x1) x [y0, y1) of `cache` whose change-mask bit is set: the new ones (net) or
  // those of the engine's before-stroke plane `before` of the cache's size (undo; `undo` widens the
  // block's header for eraser strokes, fills and clears). Nothing when no pixel is flagged; undo also
  // writes nothing for page -2.
  void NetAddDrawLayer(const TKRDrawDataCache& cache, const TRect& rect, int32_t pageId);
  void UndoAddDrawLayer(const TKRDrawDataCache& cache, const uint8_t* before, const TRect& rect, int32_t page,
                        int32_t pageId, bool undo);
  // A view rectangle as fractions of the board (left, top, right, bottom).
  void NetAddView(const double view[4]);
  void UndoAddView(const double view[4]);
  void NetAddImage(TObj* part, TImg* image, int32_t page);
  void UndoAddImage(TObj* part, TImg* image, int32_t page);
  void NetAddPartInfo(TObj* part);
  void UndoAddPartInfo(TObj* part);
  void NetAddTableData(TObj* part, const std::string& suffix, TVFile* stream);
  // A text property; the undo side keeps only codes 53 (with the part's z index on `page` instead of
  // the text) and 63.
  void NetAddText(TObj* part, int32_t code, const std::string& text, int32_t page);
  void UndoAddText(TObj* part, int32_t code, const std::string& oldText, int32_t page);
  // "<ancestor path><old>,<new>" (net) and "<ancestor path><new>,<old>" (undo) of a renamed part.
  void NetAddRename(TObj* part, const std::string& oldName);
  void UndoAddRename(TObj* part, const std::string& oldName);
  // A part taken off (removed) or put on (added) a page; undo swaps the two. A part removed alone is
  // preceded by its parent/child entry, in one group with the part entry.
  void NetAddStructureChange(TObj* removed, TObj* added, int32_t pageId);
  void UndoAddStructureChange(TObj* removed, TObj* added, int32_t pageId);
  // Pages of `container` added, deleted or moved; undo swaps the two IDs.
  void NetAddPageList(TObj* container, int32_t fromId, int32_t toId);
  void UndoAddPageList(TObj* container, int32_t fromId, int32_t toId);
  void NetAddConnectors(TObj* part);
  void UndoAddConnectors(TObj* part);
  void NetAddParentChildData(TObj* part);
  void UndoAddParentChildData(TObj* part);
  // Bit 30 (the user step ends) on the entry before the cursor; nothing at cursor 0.
  void MarkUndoStep();
  // The part loses its cached object in the part table and the undo name table, and so do its variables
  // in the variable table.
  void ForgetReferences(TObj* part);
  // The undo name table forgets the part and everything below it.
  void UndoForgetPart(TObj* part);

  // --- Undo and redo (journal/Undo.cpp), on the hub's undo journal ---
  // A group is a run of entries chained by kUndoGroupContinues; a step ends at an entry with
  // kUndoStepEnds (journal/Undo.h). Counts are signed: negative back (undo), positive forward (redo).
  // The groups of one undo step before the cursor; -1 when there are none (also at cursor 0).
  int32_t CountUndoStep() const;
  // The groups of one redo step from the cursor; 1 when there are none.
  int32_t CountRedoStep() const;
  // The groups between the cursor and the position `groups` groups away from `remembered` (a cursor
  // taken earlier, limited to the entries); 0 when the cursor is there.
  int32_t CountStepsBetween(int32_t remembered, int32_t groups) const;
  // Undoes (negative) or redoes (positive) that many whole groups with the Undo part as sender: every
  // entry exchanges its value with the board's, so that it redoes what it undid. Deselects the run's
  // active part first. An entry whose part no longer resolves is passed over; the cursor moves over it.
  // Nothing at either end. Updates the whiteboard's undo and redo buttons.
  void MoveUndoCursor(int32_t groups);
  // Removes entry words with the values they alone use and packs the doubles, strings and blocks,
  // rewriting every remaining value word. `count` words from `first`; with count -1 and `toEnd` from
  // `first` to the end; with count -1 otherwise all but the newest `first` words, moving the cursor
  // back by as many. `first` <= 0 with count -1 empties the journal and its part and variable tables;
  // UndoNames stays, its indices keep their meaning. Every block must be in memory (the undo journal
  // has no block stream). Cost: linear in the entries and values.
  void RemoveEntries(int32_t first, bool toEnd, int32_t count);
  // After an insertion: beyond kUndoMaxWords words only the newest kUndoKeptWords stay; the redo part
  // goes; the buttons follow.
  void TrimUndoJournal();

  // --- Recording, activation and the face (journal/Recorder.cpp, Recordend.cpp, Recface.cpp,
  // Inkbase.cpp) ---
  // Resets the journal and begins a recording of `target` (none: the part's parent, else the part). With
  // a target the clock starts at once (state 2); without one the state stays as the caller set it (1,
  // armed) and the first recorded change starts the clock. Nothing while recording, or in the player.
  void StartRecording(TObj* target);
  // The recorder writers; each writes only while recording and stops the recording after the append that
  // leaves more than kMaxEntryWords words. A change of `part` (or of `var`, code 0 or 1) below the target.
  void RecordChange(TObj* part, TValData* var, int32_t code, TObj* sender);
  // A pointer position in board coordinates (y upward), or x = -16100 with a cursor shape as y.
  void RecordPointer(TObj* board, int32_t x, int32_t y);
  // Between two pages: every placement of the board's current page whose part shows another value.
  void RecordPlacementDifferences(TObj* board, TObj* sender);
  // The pixels of `rect` of page `page`'s layer that differ from the baseline, as an ink block.
  void RecordDrawLayer(const TKRDrawDataCache& cache, const TRect& rect, int32_t page, TObj* sender);
  // A view rectangle as fractions of the board (left, top, right, bottom).
  void RecordView(const double view[4], TObj* sender);
  // Ends a recording: start values, view, final page, pointer picture part, text; the board goes back to
  // where the recording started. Nothing when not recording.
  void EndRecording();
  // Stops recording, or playback of a part that returns to its start, from outside.
  void Stop();
  // The recording part's page position was applied: activation cycles the state (the kind's PageChanged).
  void OnPageChanged(TObj* sender);
  // The part became shown in a run: a stopped journal starts playing.
  void Play();
  // With `remove`, every sound child of the part leaves all its pages and this journal.
  void RemoveSoundChildren(bool remove, TObj* sender);
  // The part's 64 x 64 face (state icon, step mark, progress bar) scaled to the part (kind 6's draw
  // routine); nothing for a part whose size does not fit (board/Kinddata.h, PictureSizeFits).
  void DrawFace(const DrawCall& call);
  // Ink baseline: the root's current page's layer (none while an export steps offline); putting it back
  // under the mask (which also reaches the baselines taken later by other journals) and freeing it.
  void SnapshotDrawLayer(TObj* root);
  void RestoreDrawLayer();
  // When the baseline was taken: the clock's milliseconds and a process-wide sequence number, which
  // order baselines taken within one millisecond. (0, 0): none.
  uint64_t InkTakenMs = 0;
  uint64_t InkSequence = 0;

 private:
  // Local time of day now, in the journal's form.
  static JournalTime NowTime();
  // The recording's clock starts at run-engine step `step`: start date, time and tick, sound capture.
  void StartClock(int32_t step);
  // The recorder rule's wait of the entry about to be written; the first entry of an armed recording
  // starts it (wait 1).
  int32_t RecorderWait();
  // After an append: beyond kMaxEntryWords words the recording stops with a message.
  void CheckWordLimit();
  bool SenderInsideTarget(const TObj* sender) const;
  // The end of a recording: the head of start values, the pointer picture part.
  void AddStartValues();
  void CreatePointerPart();
  // Pauses the playing sound children (page position 0) or resumes the paused ones.
  void PauseSoundChildren(bool pause);
  void FreeBaseline();
  // The restored pixels (`marks` set) of `box` go into the baselines that other journals took later.
  void ShareRestoredPixels(const std::vector<uint8_t>& marks, const TRect& box);

 public:
  // --- Playback operations recording calls (journal/Player.cpp) ---
  void BeginPlayback();
  void EndPlayback();
  // Playback of a journal loaded as playing or paused goes on from its stored counters: the part is
  // among the hub's players again.
  void ResumeLoadedPlayback();
  void ResetToStart();
  void ForgetPartTree(TObj* part);
  void LearnAddedPart(TObj* part);

  // --- Data, in the order the system keeps it ---
  TObj* Part;  // the owning part
  // The double list; its size is the allocated capacity (`DoubleCapacity`), empty until first allocated.
  std::vector<double> Doubles;
  int32_t DoubleCount = 0;
  std::vector<std::string> Strings;
  // Data blocks; an item is null while its block is not yet read from the block stream.
  std::vector<std::unique_ptr<TRecArrayData>> Blocks;
  int32_t NextBlockToRead = 0;
  int32_t BlockReadPos = 0;
  TRect InkBounds;
  int32_t StoredInt1 = 0;
  int32_t StoredInt2 = 0;
  double StoredDouble1 = 0;
  double StoredDouble2 = 0;
  double SavedView[4] = {0, 0, 0, 0};
  bool HasViewEntries = false;
  int32_t ReturnPage = 0;
  int32_t LastPartPage = 0;
  bool Recording = false;
  bool Playing = false;
  bool StatementFailed = false;
  int32_t MessageCount = 0;
  int32_t PlayCounters[6] = {0, 0, 0, 0, 0, 0};
  std::unique_ptr<TVFile> BlockStream;
  TObj* Target;
  std::unique_ptr<TObj> TargetClone;
  int32_t StartStep = 0;
  int32_t LastStep = 0;
  JournalTime StartTime;
  JournalDate StartDate;
  uint32_t StartTick = 0;
  JournalTime StopTime;
  int32_t PlayDoubleCount = 0;
  int32_t PlayStringCount = 0;
  // Playback drawing state: the pointer overlay part (freed with the journal unless it is `Part`), the
  // pending drawing's rectangle, lines and text, and its position and page.
  TObj* PlayOverlay = nullptr;
  TRect PlayDrawRect;
  std::vector<std::string> PlayDrawLines;
  std::string PlayDrawText;
  int32_t PlayPointerX = 100000;
  int32_t PlayPointerY = 100000;
  int32_t PlayDrawPage = -1;
  bool PlayDrawPending = false;
  std::vector<PartRef> PartRefs;
  std::vector<VariableRef> VarRefs;
  uint8_t State = jsEmpty;
  std::string Content;
  std::vector<int32_t> Entries;  // three words per JournalEntry
  std::optional<std::vector<JournalMessage>> Messages;
  // The ink baseline: ink plane and change-mask plane of width x (height + 2) bytes each, plus 4 bytes;
  // empty when there is none.
  std::vector<uint8_t> InkBase;
  uint8_t* InkMask = nullptr;  // the change-mask plane inside InkBase
  int32_t InkWidth = 0;
  int32_t InkHeight = 0;
  int32_t InkPage = -1;
  uint32_t InkTick = 0;
  int32_t UndoCursor = 0;
  int32_t UndoLastStep = 0;
  // Set on the hub's undo journal alone: its cursor is what the undo and redo buttons show.
  bool ShowsUndoButtons = false;
  std::vector<PartRef> UndoNames;  // paths relative to the document root
  int32_t UndoLastName = 0;
  double StoredDouble3 = 1.0;
  double StoredDouble4 = 1.0;
  int32_t StartPage = -1;

 private:
  // --- Steps (journal/Player.cpp) ---
  // The whole steps of PlaybackStep's speed, applying the batches that fall due and the end rule.
  void PlayDueSteps();
  // ApplyDueEntries(0); false when a fault ended playback (FailPlayback).
  bool ApplyDueEntriesCaught();
  // Ends playback after a fault (state 3) and reports run-time error 11 for the part.
  void FailPlayback();
  // All entries applied: repeat, end (state 0 or 3) or pause at the end.
  void ApplyEndRule();
  // The 64-bit counts into PlayCounters, saturated.
  void StorePlayCounters();
  void StopSoundChildren(bool playedToEnd);
  // Code 17's commands 10-13 (nothing, stop, play, pause) for a recording part on the running board's
  // current pages.
  void ApplyRecordingCommand(TObj& part, double command);
  // SavedView from the engine's view rectangle as fractions of its page; the whole page without a view.
  void TakeStartView();
  // The entry index after the head of start values.
  int32_t HeadEnd();
  // The value at Entries[word]: a number kept in the value's own kind where it fits, a variable's value.
  void RefreshNumber(size_t word, double number);
  void RefreshVariableValue(size_t word, TValData& var);
  // A table part's cells (a block keeps its index and ranges; without one the first cell); the
  // connectors' block rebuilt in place.
  void RefreshTableCells(size_t word, TObj& part);
  void RefreshConnectors(size_t word, TObj& part);
  // The pointer copy's rectangle in client pixels, at the board view transform.
  TRect PointerClientRect();
  // The pointer picture's page, clamped to the copy's pages.
  int32_t PointerPage() const;
  int32_t FindOrAddPartRef(TObj* part);
  // A new row for `part` (`var`) at the end of PartRefs (VarRefs), whether or not another names it; its
  // index.
  int32_t AddPartRef(TObj* part);
  int32_t AddVariableRef(TValData* var);
  std::string PartRefPath(TObj* part) const;
  TObj* ResolvePartPath(const std::string& path) const;
  void GrowDoubles();
  int32_t AddDoubleGrowing(double value);
  void PushEntry(int32_t ref, int32_t code, int32_t value) {
    Entries.push_back(ref);
    Entries.push_back(code);
    Entries.push_back(value);
  }
  bool IsSendBuffer() const;
  // The number rule: kind 1 for a whole number below 65536 in magnitude, else kind 2. The range check
  // comes first so that the conversion is defined; NaN fails it.
  JournalValue EncodeNumber(double value) {
    if (value > -65536 && value < 65536 && value == static_cast<int32_t>(value))
      return IntegerValue(static_cast<int32_t>(value));
    return MakeValue(jvDouble, AddDouble(value));
  }
  JournalValue EncodeGivenNumber(double value) { return MakeValue(jvDouble, AddDouble(value)); }
  JournalValue EncodeSingle(const TValData& var);
  // EncodeProperty for the codes other than a part's own geometry (1-9), apart so that those go without
  // the set-up the others need.
  JournalValue EncodeOtherProperty(TObj* part, uint8_t code, Placement* other);
  JournalValue EncodeTableData(TObj& part);
  // Codes 121-129 (kind 6) and 133 (kind 8) from the part's keyframe on its parent's current page.
  JournalValue EncodePlacement(TObj& part, uint8_t code, Placement* other);
  JournalValue EncodeLines(const std::vector<std::string>& lines);
  JournalValue AddBlock(std::unique_ptr<TRecArrayData> block);
  size_t lastPartRef_ = 0;
  // ResolvePartRef for a row not resolved yet: resolves its path and stores the part (none: a miss).
  TObj* ResolvePartRefPath(int32_t id);
  // The progress level (0-50) after `steps` of PlayTotalSteps. The steps that share the level found last
  // are kept, so that a playback step within them costs no division.
  int32_t ProgressLevel(int64_t steps);
  struct ProgressSpan {
    int64_t total = -1;  // PlayTotalSteps the span was found for
    int64_t from = 0, to = 0;
    int32_t level = 0;
  } progressSpan_;
  // Appends consecutive doubles; returns the index of the first.
  int32_t AddDoubles(std::initializer_list<double> values);
  // A property's value for the codes whose value is a text (10, 15, 20-22, 54, 102).
  std::string PropertyText(TObj& part, uint8_t code);
  // A property's value for the codes whose value is one number; 0 for unknown codes.
  double PropertyNumber(TObj& part, uint8_t code);
  // A value word as the journal text writes it, blocks as "D<n>"; empty for an index outside its list.
  std::string PlainValueText(JournalValue value) const;
  // The statement readers' shared steps (journal/Journaltext.cpp): `message` reported at token `at` (past
  // the last: at the end), and the value from token in.i on, in.i ending after it; 0 with a message when
  // there is none.
  void ReportAt(const journaltext::StatementTokens& in, size_t at, const std::string& message);
  JournalValue ReadValue(journaltext::StatementTokens& in, const journaltext::ValueRules& rules);
  // The target of a statement for an entry that is no wait ("<prefix><name>=" or "#=", "+kr=",
  // "+zoom="); none when its part or variable no longer resolves. A prefix is "+/<name>/" for a child
  // of the journal's part, else the part's path with a "/" after each name, from Target when
  // `fromTarget`, else from the document root.
  std::optional<std::string> StatementTarget(const JournalEntry& entry, bool fromTarget);
  // Applying entries (journal/Apply.cpp): decoded values, none for another kind or an index outside its
  // list; the first double of kinds 5-8; the texts of numbers in decimal.
  TObj* ApplySender() const;
  std::optional<double> DecodeNumber(JournalValue value) const;
  const double* DecodeDoubles(JournalValue value, int32_t count) const;
  std::optional<std::string> DecodeText(JournalValue value) const;
  TRecArrayData* DecodeBlock(JournalValue value);
  void WriteBackNumber(int32_t word, double number);
  void WriteBackText(int32_t word, const std::string& text);
  bool ApplyTableCells(TObj& part, JournalValue value, TObj* sender);
  bool ApplyRename(TObj& part, const std::string& text, std::string* reverse);
  bool ApplyPageUid(TObj& part, int32_t code, JournalValue value, bool undo, int32_t word);
  void PaintInk(int32_t page, TRecArrayData& block, bool exchange);

 public:
  struct AppliedElements;

 private:
  bool DecodeElements(JournalValue value, AppliedElements& elements);

  // Undo writers (journal/Recwrite.cpp): the reference of `part` in UndoNames (-1 for a root), and the
  // insertion of one entry at the cursor, joining the group before it when `group` and still in the
  // same run-engine step.
  int32_t UndoReference(TObj* part);
  void InsertUndoEntry(int32_t ref, int32_t word1, JournalValue value, bool group);
  // Undo and redo (journal/Undo.cpp): the part an undo entry's reference names (none when its path no
  // longer resolves below the running board), the first and second pass over the entry at word `word`,
  // and the whiteboard's buttons from the cursor.
  TObj* UndoEntryPart(int32_t ref);
  void ApplyUndoEntry(int32_t word);
  void CommitUndoEntry(int32_t word);
  void ShowUndoState() const;
  void AppendNetEntry(int32_t ref, int32_t word1, JournalValue value) { PushEntry(ref, word1, value); }
};

// A page position as the page ID of its whole page plus its fraction, rounded down to 1e-8.
double PageUidOf(TObj& part, double pos);

// Fills kind 6's entry of the kind table: the journal as the recording part's kind data, saved with the
// part's record, loaded with it and with its clones, measured for page times.
void RegisterRecordingKind();

// The journal of a recording part; null for none or any other part.
TRecObjData* JournalOf(TObj* part);

}  // namespace quillory
