// TObj: a part on the board and a node of the document tree (the root is the document). A plain class
// without virtual operations; what depends on the kind goes through the kind table (board/Objkind.h).
// A part owns its kind data, its lists, the placement lists of its pages and its children. All of it
// runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "board/Childlist.h"
#include "board/Objkind.h"
#include "board/Pages.h"
#include "board/Placement.h"
#include "board/Scriptdata.h"
#include "board/Sysvar.h"
#include "core/Rect.h"

namespace quillory {

class ByteReader;
class ByteWriter;
class ObjectTable;
class TPFile;
class TVFile;
class TConnector;
class TImg;
struct DrawTransform;

// The 48-byte animation and mouse-behaviour block of every part, stored byte for byte as held.
//
// offset size field            meaning
//      0    1 runFlags         run-state bits of the run engine (0x10 shown, 0x20 just entered,
//                              0x40/0x80 pointer)
//      1    1 dispAnim         "dispanim"
//      2    1 autoZeroPage     "autozeropage"
//      3    1 loopAnim         "loopanim"
//      4    1 stepAnim         "stepanim": page positions stay whole numbers
//      5    1 mouseModes       bits 0-3 "mousemode", bits 4-7 "mouseparentmode"
//      6    1 dragFlags        bits 0-3 "mousedragmode", 0x10 "mouseoveranim", bits 6-7 layout marker
//      7    1 animMode         1 repeat, 2 back and forth, 3 up to the last page
//      8    1 loopCount        "animcount", 0 endless
//      9    1 playDirection    negative plays backwards
//     10    1 playing          page playback is running
//     11    1 transitionState  0 none, else a timed page transition
//     12    2 mouseJumpPage    page a click jumps to, -4..page count-1
//     14    2 loopsLeft        repetitions left
//     16    4 pageTime         display time (ms) of every page without a per-page list
//     20    2 animMinWaitMs    "animminwaittime"
//     22    2 animMaxWaitMs    "animmaxwaittime"
//     24    4 targetPage       page to go to next, -1 none
//     28    4 defaultEffect    PageEffectWord of every page without a per-page list
//     32    8 animPos          animated page position
//     40    8 transitionTarget target position of a timed transition, -1.0 none
struct AnimSettings {
  uint8_t runFlags = 0;
  uint8_t dispAnim = 0;
  uint8_t autoZeroPage = 0;
  uint8_t loopAnim = 0;
  uint8_t stepAnim = 0;
  uint8_t mouseModes = 0;
  uint8_t dragFlags = 4;
  uint8_t animMode = 1;
  uint8_t loopCount = 1;
  int8_t playDirection = 0;
  uint8_t playing = 0;
  uint8_t transitionState = 0;
  int16_t mouseJumpPage = 0;
  int16_t loopsLeft = 0;
  int32_t pageTime = 1000;
  uint16_t animMinWaitMs = 0;
  uint16_t animMaxWaitMs = 0;
  int32_t targetPage = -1;
  uint32_t defaultEffect = 0x40000;
  double animPos = 0;
  double transitionTarget = -1.0;
};
static_assert(sizeof(AnimSettings) == 48);
static_assert(offsetof(AnimSettings, mouseJumpPage) == 12 && offsetof(AnimSettings, pageTime) == 16 &&
              offsetof(AnimSettings, targetPage) == 24 && offsetof(AnimSettings, animPos) == 32);

// ChangeFlags bits.
enum ChangeFlag : uint8_t {
  cfLayout = 0x01,      // the part's look, size or content changed
  cfRepaint = 0x02,     // repaint pending
  cfIcon = 0x10,        // icon changed
  cfIconStale = 0x20,   // the stored icon no longer matches
  cfExported = 0x40,    // changed since the last exported frame
  cfAllChanged = 0x73,  // what marking a part changed adds
};

// Page arguments with bit 15 set (and -1) mean the parent's current page.
constexpr bool IsCurrentPageArg(int32_t page) { return page < 0 || (page & 0x8000) != 0; }

// What a document save answers: its own refusals, or what the container writer answered, passed
// through unchanged (a writer's failures may share numbers with the refusals).
enum class DocSaveResult : int32_t {
  Saved = 0,
  NoContainer = 1,  // the root has no container
  CannotWrite = 1,  // the target exists and cannot be opened for writing
  ReadOnly = 2,     // the target file is read-only
};

// A container writer's answer (SaveResult, SelfRunningResult or JpegPartsResult of
// core/Pfile.h) as a save's, number for number.
template <class WriterAnswer>
requires std::is_enum_v<WriterAnswer>
constexpr DocSaveResult WriterResult(WriterAnswer answer) {
  return static_cast<DocSaveResult>(static_cast<int32_t>(answer));
}

// What renaming a part answers.
enum class RenameResult : int32_t {
  Renamed = 0,     // also when the name was already the part's
  EmptyName = -1,  // nothing changed
};

class TObj {
 public:
  // --- Construction (tree) ---
  // An empty, unlinked part with all defaults, for the loaders and the journal.
  static std::unique_ptr<TObj> CreateBlank();
  // A new document root of `kind` named `name` (sanitized, not made unique).
  static std::unique_ptr<TObj> CreateRoot(const std::string& name, uint8_t kind);
  // A new child of `parent` of `kind`, named uniquely after `name`, placed topmost on `page` of the
  // parent (bit 15 or -1: the parent's current page, which must exist). Owned by the parent.
  static TObj* CreateChild(TObj& parent, const std::string& name, uint8_t kind, int32_t page);
  // Destroys a part: a child is taken out of its parent's children and every page of the parent.
  static void Destroy(TObj* part);
  ~TObj();
  TObj(const TObj&) = delete;
  TObj& operator=(const TObj&) = delete;

  // --- Names ---
  // The name this part may take among its siblings: the sanitized wanted name unless a sibling has
  // exactly that name, else the smallest free number of its base. Never one a sibling already has.
  // Other spellings of the wanted number (Part05 for Part5) never block it, so `keepSpelling`, which
  // asks for that, gives the same result as without. Cost: O(log n) in the number of siblings.
  std::string MakeUniqueName(const std::string& wanted, bool keepSpelling) const;
  // Renames the part with its streams and scripts.
  RenameResult RenameObject(const std::string& newName, bool asGiven);
  // The number at the end of the name, 0 when there is none.
  int32_t GetNameNumber() const;
  // The data lines as scripts and connectors take them: a table's cells in their stored order, else
  // the part's own lines, which first get one empty line when they have none.
  std::vector<std::string> GetDataLines();
  // Sorts the children by name, ignoring case (one fixed order); Deep also every descendant. Children
  // stay sorted as they are added and renamed, so this costs little unless a loader appended them.
  void SortChildren();
  void SortChildrenDeep();
  // The kind's display name; "" without kind data.
  std::string GetKindName() const;

  // --- Paths ("/" between names) ---
  std::string GetFullPath() const;                                // Board/A/B
  std::string GetPath() const;                                    // A/B; "" for the root
  std::string GetPathPrefix() const;                              // A/B/; "" for the root
  std::string GetRelativePathPrefix(const TObj* ancestor) const;  // names below ancestor, each with "/"
  std::string GetRelativePath(const TObj* ancestor) const;        // names below ancestor joined by "/"

  // --- Look-ups (names compared byte for byte); none when a segment is missing ---
  TObj* FindChild(const std::string& path) const;
  TObj* FindByPath(const std::string& path) const;        // "" is this part
  TObj* FindByPathOrSelf(const std::string& path) const;  // a segment starting with "@" is the part so far
  TObj* FindByFullPath(const std::string& path) const;    // "Board/A" from Board, or "/A"

  // --- Tree operations ---
  // Number in a depth-first walk of the whole tree, root 0. Cost: the subtrees of earlier siblings.
  int32_t GetTreeIndex() const;
  // This part and all its descendants.
  int32_t CountSubtree() const;
  // This part or a descendant has `kind`.
  bool ContainsKind(uint8_t kind) const;
  // Pictures, and execution parts showing a picture.
  bool HasImagePages() const;
  // `other` is this part or in its subtree; a root does not count parts waiting for deletion.
  bool IsSelfOrDescendant(const TObj* other) const;
  // This part is `other` or one of its ancestors.
  bool IsSelfOrAncestorOf(const TObj* other) const;
  // Empties `lastCopy` in the whole subtree.
  void ClearCopyLinks();
  // Adds a keyframe with the current properties on every page of the parent lacking one.
  void PlaceOnAllPages();
  // The value of the user variable `name` as text; "" when there is none.
  std::string GetVariableText(const std::string& name) const;
  // The folder of the document file (with its trailing separator), else the data folder.
  std::string GetDocumentFolder() const;
  // The hover text: a marker character, the path, page position and count, and the memo.
  std::string GetHintText() const;
  // The texts of the text and table parts on the current page in reading order.
  std::u16string CollectPageText() const;
  // The kind data of the part and its subtree reopen their streams under the current path.
  void ReopenStreams();

  // --- Documents: opening (board/Objrecord.cpp) ---
  // A new root read from the document file at `path` (any carrier the container recognises). On
  // failure the part has `kind` 0 and no container; the caller only tests `kind` and deletes it.
  static std::unique_ptr<TObj> OpenDocument(const std::string& path);
  // A new root read from a whole container image in the current format; failure as above. The object
  // table stays with the root.
  static std::unique_ptr<TObj> OpenFromStream(std::span<const uint8_t> image);
  // Writes the record of the part and its subtree for the network, without the save-time side effects.
  void SaveObjectForNet(ByteWriter& out);
  // Reads a record into this emptied part; a part without parent first reads the table size and takes a
  // new object table. False on any damage, without a message.
  bool LoadObjectForNet(ByteReader& in);
  // Gives every part of the subtree whose name starts with a digit the name "_" + its name.
  void PrefixDigitNames();

  // --- Documents: saving (board/Docsave.cpp) ---
  // Numbers the part (`first`), its connectors, its own values and its children's subtrees, giving
  // page entries without an ID theirs; returns the count of numbers used.
  int32_t AssignObjectNumbers(int32_t first);
  // Saves the document into its own file (empty name) or `name`, which becomes its file, with pictures
  // recompressed at `quality` (-1 none); `fast` allows the save over the own file. NoContainer,
  // ReadOnly, or the container writer's result. The file is replaced whole or not at all; a failed save
  // leaves the file as it was, tells the user once and leaves the document marked changed (as do the
  // other file saves).
  DocSaveResult SaveDocument(const std::string& name, bool fast, int32_t quality);
  // Saves as a JPEG parts file (over the own file, which stays the document's, when `name` names it).
  // CannotWrite, or the writer's result.
  DocSaveResult SaveDocumentAs(const std::string& name);
  // Saves as a JPEG parts file in the older layout; results as SaveDocumentAs.
  DocSaveResult SaveDocumentAsOldJpeg(const std::string& name);
  // Saves as a self-running program; CannotWrite, or the writer's result.
  DocSaveResult SaveSelfRunning(const std::string& name);
  // The container image into `image` (replaced), pictures compressed at `quality`; always Saved.
  // Changes no change flags.
  DocSaveResult SaveToMemoryStream(std::vector<uint8_t>& image, int32_t quality);
  // Writes this detached copy root as a document file `name` without adopting the file; `source` is the
  // root of the document it was copied from. NoContainer, CannotWrite, or the writer's result.
  DocSaveResult SaveDetachedCopy(const std::string& name, TObj* source);
  // Saves a copy of this part (any part) as a document file `name` of its own, after settling the
  // recording parts below it and this document's board settings; results as SaveDetachedCopy.
  DocSaveResult SavePartAsDocument(const std::string& name);
  // Picture parts of the subtree empty the page streams equal to their previous page.
  void DropDuplicateImagePages();
  // Kind data of the subtree put compressed copies of their pictures in place, listing the moved names.
  void PrepareKindDataForSave(int32_t quality, std::vector<std::string>& moved);
  // Kind data of the subtree recompress their pictures in place at `quality`.
  void RecompressImages(int32_t quality);

  // --- Network transfer (board/Transfer.cpp) ---
  // Empties the part down to a bare shell before a whole board is received into it: recorders stop,
  // children, script, variables, connectors, page lists and kind data go. The part itself, its name,
  // geometry, animation settings, texts and container stay.
  void ReleaseContents();
  // The stream to send for the kind-data stream `name` ("<path>!<suffix>"): `name` itself, or "*" + name
  // after a raw picture was packed there as an ImageBlob at quality 100 (costs one JPEG encode). Picture
  // and tool suffixes are read as numbers ("007" asks for "7"). Nullopt, with nothing written, when
  // `name` is not one of this part's streams.
  std::optional<std::string> GetTransferStreamName(const std::string& name);
  // Takes up kind-data streams that were replaced underneath the part (the stream `name` among them);
  // entries of `received` that name this part lose it, so that a part gets one reload.
  void ReloadContent(const std::string& name, std::vector<std::pair<std::string, TObj*>>* received);
  // Page `page` (taken as the last page beyond it) cut out as a new one-page document with the page's
  // entry, picture, children's clones on their keyframes, ink layer ("DrawData.0"), animation settings,
  // display time, effect word and script; owned by the caller. None for a part without pages. Cost: the
  // clones of the page's children with their kind streams.
  std::unique_ptr<TObj> ExtractPage(int32_t page);
  // Puts the one-page document `doc` (as ExtractPage makes it) into page `page`: its name, picture,
  // children (a child of the same name, ignoring case, gets a new keyframe instead of a clone) and ink.
  // False, with nothing changed, when the page does not exist, `doc` is no document with a page, a
  // keyframe of its page places no child of it, or a picture part gets a document of another kind.
  bool RestorePage(TObj& doc, int32_t page);
  // The look of a text, table, metafile or execution part as a NetImageData block (board/Netimage.h)
  // behind `*offset` zero bytes reserved for the caller; `*offset` becomes the block's length. Without
  // `offset` only an outdated look is rendered again and nothing is returned. Costs one JPEG encode.
  std::optional<std::vector<uint8_t>> GetNetImageData(int32_t* offset);
  // Applies a NetImageData block received for a part of `w` x `h` pixels, the full or the short form.
  // False, with nothing changed, for a malformed block or a size outside 1..10000.
  bool ApplyNetImageData(std::span<const uint8_t> block, int32_t w, int32_t h, bool fullForm);

  // --- Snapshots, stream lists, kind-stream copies (board/Snapshot.cpp) ---
  // Writes the part's snapshot (name, memo, header, text, script, animation settings, page attributes).
  void SaveSnapshot(TVFile& stream);
  // Applies a snapshot of a part of the same name; a snapshot of another name applies nothing.
  void LoadSnapshot(TVFile& stream);
  // Appends the stream names the subtree's kind data use: shown ones to `shown`, others to `hidden`.
  void CollectStreamNames(std::vector<std::string>& shown, std::vector<std::string>& hidden) const;
  // Copies the kind-data streams of `source` to this clone, up to the kind's suffix limit.
  void CopyKindStreams(TObj& source);

  // --- Clones and replacement (board/Clone.cpp) ---
  // A deep copy of `source` and its subtree as the root of a new document with its own scratch
  // container; with `rename` the container takes the source document's header and the copy's scripts
  // are compiled (never run). Page -2 is snapshot mode: structure and properties only, no kind streams,
  // no compilation. Owned by the caller. Cost: the subtree with its kind streams.
  static std::unique_ptr<TObj> Clone(TObj& source, bool rename, int32_t page);
  // A deep copy of `source` inserted as a child of `parent` under a name unique among its children and
  // placed on `page` of the parent (-1, bit 15 or -2: the current page; -2 also snapshot mode as
  // above); compiled without running unless in snapshot mode. Owned by the parent; no edit notice.
  static TObj& Clone(TObj& parent, TObj& source, int32_t page);
  // Puts a copy of `source` in the place of `part`: the copy takes the part's name and keyframes, and
  // with `keepProperties` its position, angle, alpha, visibility and drag mode (the scales stay the
  // source's). The part leaves the tree and goes to the run engine. Returns the part now in place:
  // `part` itself when it is the root or the source, and in the player, where nothing changes.
  static TObj& ReplaceWith(TObj& part, TObj& source, bool keepProperties, TObj* sender);
  // Keeps a copy of this part under `container` up to date: the linked copy follows the part's
  // properties, or a new linked copy is made on the container's current page. Nothing for recording
  // parts and in the player.
  void CopyOrUpdateInto(TObj& container);

  // --- Change flags and events ---
  // Replaces the flags; bits 4-7 go to every ancestor, bit 0 also drops cached pictures up the tree.
  void SetChangeFlags(uint8_t flags);
  // SetChangeFlags(changeFlags | 0x73).
  void MarkChanged() { SetChangeFlags(changeFlags | cfAllChanged); }
  // Runs every script entry bound to `code` on this part, in list order.
  void FireEvent(SysVarCode code);
  void FirePageCountChanged() { FireEvent(SysVarCode::PageCount); }

  // --- Setters: Set compares and stores with the event; Store writes the field into the keyframe on
  // the parent's current page; Commit (after the caller changed the field) stores, fires and sends the
  // edit notice with the old value, nothing when the old value is given and equal. ---
  void SetX(double value);
  void StoreX(bool fire, TObj* sender);
  void CommitX(TObj* sender, const double* old);
  void SetY(double value);
  void StoreY(bool fire, TObj* sender);
  void CommitY(TObj* sender, const double* old);
  void SetAlpha(int32_t value);
  void StoreAlpha(bool fire, TObj* sender);
  void CommitAlpha(TObj* sender, const int32_t* old);
  void SetScaleX(double value);
  void StoreScaleX(bool fire, TObj* sender);
  void CommitScaleX(TObj* sender, const double* old);
  void SetScaleY(double value);
  void StoreScaleY(bool fire, TObj* sender);
  void CommitScaleY(TObj* sender, const double* old);
  void SetAngle(double value);
  void StoreAngle(bool fire, TObj* sender);
  void CommitAngle(TObj* sender, const double* old);
  void SetObjText(const std::string& value);
  void StoreText(bool fire, TObj* sender);
  void CommitText(TObj* sender, const std::string* old);

  // --- Scale under the parent ---
  double EffectiveScaleX() const;  // never divides by a parent scale below 1e-10
  double EffectiveScaleY() const;
  // Switches relative scale keeping the shown size (own scale and every keyframe follow).
  void SetRelativeScale(bool on);

  // --- Z-order (the last placement of a page is drawn on top) ---
  int32_t GetZIndex(int32_t page) const;
  bool IsTopmost() const;
  // Moves the keyframe to index n (limited to the list) on one page (-1 current, bit 15 every page),
  // sending notice 53 for every page of the range.
  void MoveInZOrder(int32_t page, int32_t n, TObj* sender);

  // --- Mouse and animation settings (edit notices 96, 98, 99) ---
  void SetMouseDragMode(uint8_t mode, TObj* sender);
  void SetMouseMode(uint8_t mode, TObj* sender);
  void SetMouseParentMode(uint8_t mode, TObj* sender);
  void SetMouseJumpPage(int16_t page, TObj* sender);
  void SetAnimFlags(uint8_t dispAnim, uint8_t autoZeroPage, uint8_t loopAnim, uint8_t stepAnim, TObj* sender);
  uint8_t GetMouseMode() const;
  uint8_t GetMouseParentMode() const;
  uint8_t GetActiveMouseMode() const;

  // --- Pages and keyframes ---
  // The number of pages.
  int32_t PageCount() const { return static_cast<int32_t>(pages.size()); }
  // The placement list of `page`; none outside the pages or while no child is placed there.
  PlacementList* PageList(int32_t page) const;
  // The placement list of an existing `page`, created when missing.
  PlacementList& EnsurePageList(int32_t page);
  // Clamps, floors in step mode, stores and applies with events; no edit notice.
  void SetPagePos(double pos);
  // Clamps and stores the position and target page, then commits (edit notice 131); nothing when the
  // position is already stored.
  void GoToPagePos(TObj* sender, int32_t targetPage, double pos);
  // Clamps and stores only.
  void StorePagePos(double pos);
  // `pos` as a page position of this part: no number and below 0 give 0, beyond the pages the end;
  // whole in step mode.
  double ClampPagePos(double pos);
  // Brings the children in line with the stored page position: mode 0 without final events, 1 with
  // change marks and events, 2 events without change marks. Cost: linear in the children of the page.
  void ApplyPagePos(int32_t mode, TObj* sender);
  // After the caller stored the position: apply, events 1 and 15, edit notice 131.
  void CommitPagePos(TObj* sender, const double* oldPos, int32_t oldTarget);
  // After the caller changed the page: unless the page name equals `oldName`, apply, event 15, notice 15.
  void CommitPageName(TObj* sender, const std::string* oldName);
  // Reloads this part's properties from its keyframes in the parent and commits each changed one.
  void ApplyPlacement(TObj* sender);
  // This part's keyframe on `page` of its parent; none outside the pages or without one. Cost: constant
  // while the remembered index still holds, else linear in the keyframes of the page.
  Placement* GetPlacement(int32_t page);
  // For each keyframe of `page` of this part, in list order, the index of its part's first keyframe
  // there (its z index); every child placed there remembers that index, so that its GetPlacement(page)
  // then costs constant. Empty without keyframes. Cost: linear in the keyframes of the page.
  std::vector<int32_t> FirstPlacementIndices(int32_t page);
  // This part's keyframe on an existing `page` of its parent, added on top with default fields when it
  // has none there.
  Placement& EnsurePlacement(int32_t page);
  // `k` takes the alpha, position, scale, angle and page position this part shows now.
  void StoreShownState(Placement& k) const;
  // This part's keyframe on `page` of its parent (added when it has none) takes what the part shows now.
  Placement& KeepShownPlacement(int32_t page);
  // The keyframe on the page the parent moves to next (its target page, else the following one).
  Placement* GetNextPlacement();
  // The keyframe on the page that follows the parent position `parentPos`.
  Placement* GetNextPlacementAt(double parentPos);
  // The page this part moves to next.
  int32_t GetNextPage() const;
  // `part` is this part or reachable through the keyframes of the current pages below it.
  bool IsOnCurrentPages(const TObj* part) const;
  // `part` is this part or shows below it at this part's page position `pos`.
  bool IsVisibleAtPagePos(const TObj* part, double pos);
  // This part has a keyframe on a page of the parent other than `page` (-1: on two pages at least).
  bool IsOnOtherPage(int32_t page) const;
  // Stores every child's current properties into its keyframe on `page`.
  void CapturePlacements(int32_t page);
  // Goes to the first page, from the current one on, that holds a keyframe of `part`.
  void ShowPageOfPart(const TObj* part);

  // --- Page attributes (per-page lists are made when first needed and filled up to the page count) ---
  // Display time of `page` in ms; `anim.pageTime` without a per-page list.
  int32_t GetPageDuration(int32_t page);
  int32_t GetCurrentPageDuration();
  // Sets a page's display time, marking the part changed when it differs; no edit notice.
  void SetPageDuration(int32_t page, int32_t ms);
  // Before an export: every page lasts at least 10 ms and as long as its longest recording; `saved`
  // receives the times before. RestorePageDurations puts them back.
  void ExtendPageDurationsForRecords(std::vector<int32_t>& saved);
  void RestorePageDurations(const std::vector<int32_t>& saved);
  // How far the current page transition has come, 0..1.
  double GetTransitionProgress() const;
  // The effect word of the current page / of `page` (-1 current).
  uint32_t GetPageEffectWord() const;
  uint32_t GetPageEffectWordAt(int32_t page) const;
  // Sets a page's effect word (-1 current) with edit notice 97 when it changes.
  void SetPageEffect(uint32_t word, TObj* sender, int32_t page);
  // Sets a page's effect word marking the part changed; no edit notice.
  void StorePageEffect(int32_t page, uint32_t word);
  // The current page's word when a picture effect applies to this part, else 0.
  uint32_t GetPageEffect() const;
  // The page's display mode of the board window; 0 while joined to another board's shared board.
  int32_t GetPageWindowMode(int32_t page) const;
  int32_t GetPageWindowModeRaw(int32_t page) const;
  // Sets the display mode of the current page (edit notice 97 when the word changes).
  void SetPageWindowMode(int32_t mode, TObj* sender);
  // A wait in ms drawn uniformly between the minimum and maximum wait.
  int32_t GetRandomWaitTime() const;
  // The playback count (0 endless); a playing part restarts its count.
  void SetLoopCount(int32_t count);
  // Builds the page IDs of this part and its subtree where missing.
  void EnsurePageIds();
  // Rebuilds the page IDs from the page entries, repairing duplicates and entries without one.
  void RebuildPageIds();
  // The ID of `page`; kNoPageId outside the pages.
  int32_t GetPageId(int32_t page);
  // An ID no page of this part uses (station * 1000 + n); kNoPageId when all 1000 are taken.
  int32_t NewPageId();
  // The page holding `id`; kNoPageId when none does. Cost: constant for a repeated ID, else linear.
  int32_t FindPageById(int32_t id);

  // --- Page operations ---
  // Removes this part's keyframe from a page of the parent (-1 all, -2 current, -3 all without the
  // removal notice); with no keyframe left the part leaves the tree and goes to the run engine.
  void RemoveFromPage(int32_t page, TObj* sender);
  // Inserts a page at `index` (count appends; id -1 makes a new one); a picture part gets a
  // transparent page, or with Copy a copy of the page before. No change mark, no edit notice.
  void InsertPage(int32_t index, const std::string& name, int32_t id);
  void InsertPageCopy(int32_t index, const std::string& name, int32_t id);
  // Adds a last page; a picture part's page `from` is copied into it.
  void AppendPageCopyOf(int32_t from, const std::string& name, int32_t id);
  // Deletes a page with its keyframes, attributes, kind-data page and (for the shown board) its ink;
  // the only page is emptied instead. Cost: the children of the page are removed one by one.
  void DeletePage(int32_t index, TObj* sender);
  // Moves a page with its keyframes and attributes; the current page and the ink stay.
  void MovePage(int32_t from, int32_t to, TObj* sender);
  // Exchanges two pages by two moves.
  void SwapPages(int32_t a, int32_t b, TObj* sender);
  // Shifts the children's jump pages after an insert (-1, b), delete (a, -1) or move (a, b).
  void RenumberChildJumpPages(int32_t a, int32_t b);
  // The page's name (the entry after its first TAB); "" outside the pages.
  std::string GetPageName(int32_t page) const;
  // Replaces the page's name keeping its ID; event 15.
  void SetPageName(int32_t page, const std::string& name);

  // --- Page controls (board/Pagecontrols.cpp) ---
  // Applies how the mouse changes this part's pages in a run: a click goes to the next page (`click`), or
  // a play button "$Play" and a page slider "$PageSlider" are made (`slider`), else existing controls are
  // refreshed; the root gets no controls. A part with one page loses its controls and its children their
  // move or turn to the linked page. Children of those modes placed on the current page only lose them.
  void SetupPageControls(bool click, bool slider, TObj* sender);
  // Removes the controls (`remove`), or makes the missing ones (`create`) and lays both out for the
  // current pages, display times and scale, moving a part between two pages onto its current page;
  // (false, false) refreshes only a part that has a slider and otherwise changes nothing. Cost: a
  // keyframe per page for each control.
  void UpdatePageControls(bool create, bool remove, TObj* sender);

  // --- Geometry (board/Geometry.cpp); `ancestor` none means up to the root ---
  // Carries n points of this part's frame into the ancestor's frame with the current state of each level.
  void LocalToAncestor(const TObj* ancestor, double* xs, double* ys, int32_t n) const;
  // The same with the keyframes that apply when the ancestor shows page position `page`; outputs the
  // part's own keyframe scales and angle and the product of the alphas. Untransformed with neutral
  // outputs when a level lacks a keyframe.
  void LocalToAncestorAtPage(const TObj* ancestor, double page, double* xs, double* ys, int32_t n,
                             double* outScaleX, double* outScaleY, double* outAngle, int32_t* outAlpha) const;
  // The four box corners (top left, top right, bottom right, bottom left) in the ancestor's frame; true
  // when a level on the way scales or turns.
  bool GetCornersInAncestor(const TObj* ancestor, double xs[4], double ys[4]) const;
  // The same for a text part's frame rectangle.
  bool GetTextFrameCornersInAncestor(const TObj* ancestor, double xs[4], double ys[4]) const;
  // The bounding rectangle in the ancestor's frame times the zooms (zoomY 0: zoomX); fills `t` when given.
  TRect GetBoundsRect(const TObj* ancestor, double zoomX, double zoomY, DrawTransform* t) const;
  TRect GetBoundsRectUniform(const TObj* ancestor, double zoom, DrawTransform* t) const;
  // The transform (zoom 1) at page position `page` of the ancestor, with the outputs of
  // LocalToAncestorAtPage.
  void GetDrawTransformAtPage(const TObj* ancestor, double page, DrawTransform& t, double* outScaleX,
                              double* outScaleY, double* outAngle, int32_t* outAlpha) const;
  // The visible content in the part's own frame, at least 16 x 16.
  TRect GetContentRect(bool withChildren);
  // A shape's inner rectangle, else the centred box.
  TRect GetShapeRect() const;
  // The bounds of the part and its shown children in the zoomed ancestor frame. With `allPages` each
  // child is taken at every page (its fields are restored afterwards).
  TRect GetTreeBounds(const TObj* ancestor, double zoomX, double zoomY, bool skipSelf, bool allPages);
  // The opacity 0..255 to draw the part with.
  int32_t GetEffectiveAlpha(const TObj* ancestor) const;
  // Whether (x, y), in the part's own frame, is on the part; `margin` in target pixels, 0 for the
  // minimum target of 48 x 48 target pixels.
  bool HitTest(const TObj* ancestor, double x, double y, int32_t margin, const DrawTransform& t) const;
  // Draws the selection frames of the part and its children into `image` (may be none); returns the
  // part's tree bounds, the empty rectangle when the part is not shown under the ancestor.
  TRect DrawSelectionWithChildren(TImg* image, const TObj* ancestor, double zoomX, double zoomY,
                                  int32_t* frameWidthX, int32_t* frameWidthY);

  // --- Kind changes and sizes (board/Kinddata.cpp) ---
  // Turns the part into kind `k`: new kind data, pen and bucket children dropped (unless k is a
  // figure); a picture or execution part takes the part's old look. Unless the part changes itself, the
  // hub is told that a parentless copy of the part as it was was replaced by it. Nothing in the player.
  void ChangeKind(uint8_t k, TObj* sender);
  // Every sound part of the subtree stops and is marked for restart.
  void StopSounds();
  // Every picture part of the subtree writes its edited work streams back.
  void FlushImageStreams();
  // Recording parts placed on the current pages below: marked changed, or stopped; returns the number
  // of placements on this part's current page.
  int32_t FlushRecordParts(bool markOnly);
  // A text, table or metafile part's content changed.
  void MarkContentChanged();
  // Sets the pixel size around the centre; children, keyframes and connectors stay. Nothing when the
  // size is unchanged.
  void SetSize(int32_t w, int32_t h, TObj* sender);
  // SetBoundsRect with the w x h rectangle centred on the part.
  void SetSizeCentered(int32_t w, int32_t h, TObj* sender);
  // Sets the part's rectangle in its own frame (spans cut to 10000, ordered, at least 2) and moves the
  // part, its keyframes, children and connectors so that nothing moves on screen; returns 0.
  int32_t SetBoundsRect(int32_t l, int32_t t, int32_t r, int32_t b, TObj* sender);
  // Takes the rectangle's size as the pixel size keeping position, scale and keyframes; the content is
  // not resized. Nothing for a size below 1 or a change from the network connection.
  void SetContentSize(int32_t l, int32_t t, int32_t r, int32_t b, TObj* sender);

  // --- Baking scale and rotation (board/Bake.cpp) ---
  // Turns the part's scale (`bakeScale`) or its angle into its content, per kind: the part is left at
  // scale 1 (less where another page of the parent shows it larger) or at angle 0, and its keyframes on
  // the parent's other pages, its children's keyframes on all its pages and its connectors follow, so
  // that the part looks the same on every page. Where the size limits (1..10000, at least 8 for
  // controls) cut the new size, the scale keeps the rest. Nothing at scale 1 and 1 (angle 0). Cost:
  // every page picture is resampled; holds the pump lock throughout.
  void BakeTransform(bool bakeScale, TObj* sender);
  // Bakes the scale of the text, table, metafile and control parts of the subtree reached through the
  // current pages (a control also its angle); a text part that does not follow its text is left alone.
  void BakeTextScale(TObj* sender);
  // Switches relative scale off on every descendant that has it (the deepest first, so that each keeps
  // its look) and appends each to `list`, depth first, a child before its own children.
  void SwitchOffRelativeScaleBelow(std::vector<TObj*>& list);

  // --- Connectors (board/Connector.cpp, board/Conndrag.cpp) ---
  // Recomputes the connectors' world positions, then each drags the connectors connected to it.
  void UpdateConnectors(TObj* sender);
  // UpdateChildConnectors then UpdateConnectors of each child placed on the current page; returns the
  // number of placements there.
  int32_t UpdateChildConnectors(TObj* sender);
  // Cuts every connection of every connector, last first.
  void DisconnectConnectors(TObj* sender);
  // Deletes connector `index` (-1 all) after unlinking and disconnecting it.
  void DeleteConnector(int32_t index, TObj* sender);
  // Adds a plain connector of radius 10 at (x, y) of the parent's frame, dropping free plain ones first.
  void AddConnector(int32_t x, int32_t y, TObj* sender);
  // Deletes every plain connector with neither a linked variable nor connections.
  void PruneFreeConnectors(TObj* sender);
  // The connector nearest to (x, y) (world positions) within margin + radius; none when none is close.
  TConnector* FindConnectorAt(int32_t x, int32_t y, int32_t margin) const;
  TConnector* FindSnapPartnerAt(int32_t x, int32_t y, int32_t margin) const;  // kinds other than 2 and 4
  TConnector* FindPlainConnectorAt(int32_t x, int32_t y, int32_t margin) const;
  // The number of connectors of kind 1 or 3.
  int32_t CountSnapConnectors() const;
  // Re-makes among this clone's children the connections of `sourceChildren`.
  void CopyChildConnections(const std::vector<TObj*>& sourceChildren);
  // Re-makes among the copies the connections of the sources (pairs: source, copy); returns the count.
  static int32_t CopyConnections(const std::vector<TObj*>& pairs);
  // Removes, in the subtree, connections to connectors without owner or of parts under another parent.
  void PruneOutsideConnections();
  // Which of the two snap connectors lies within 24 pixels of window point (x, y) and at most `best`
  // (squared) away: 0, 1 or -1; `best` takes the new distance.
  int32_t HitSnapConnector(double x, double y, const DrawTransform& t, int32_t& best) const;
  // Passes the state `code` of `source` through the free connectors of this part and its ancestors under
  // which `source` lies.
  void PassEventToConnectors(TObj& source, SysVarCode code);
  // Draws the marker of connector `index`; the empty rectangle beyond the list.
  TRect DrawConnectorMark(TImg* image, int32_t index, const DrawTransform& t, double zoom) const;

  // --- Fields ---
  std::vector<int32_t> placementIndexCache;  // per page of the parent: index of the keyframe, -1 none
  double pagePos = 0;
  double x = 0;
  double y = 0;
  double scaleX = 1;
  double scaleY = 1;
  double angle = 0;
  int32_t alpha = 255;
  int32_t pageIndex = 0;
  int32_t playWaitMs = 0;
  TObj* root = nullptr;
  std::unique_ptr<TPFile> container;         // the document container; the root's only
  std::unique_ptr<ObjectTable> objectTable;  // the root's only: the objects of the last document read
  TObj* parent = nullptr;
  uint8_t kind = kindShell;
  uint16_t kindOptions = 0;
  uint8_t pageMark = 0;
  uint8_t editorPageChange = 0;  // set by the editing tools while they move the page position
  uint8_t changeMask = 0;
  uint8_t changeFlags = cfAllChanged;
  uint16_t reservedFlags = 0;
  bool relativeScale = false;
  bool hidden = false;
  bool clipToParent = false;
  int32_t width = 32;
  int32_t height = 32;
  std::string name;
  std::string memo;
  AnimSettings anim;
  int32_t objectNumber = 0;
  ScriptData scriptData;  // the script and what the compiler made of it
  std::string text;
  std::vector<std::string> dataLines;
  std::vector<PageEntry> pages;
  PageAttributes pageAttributes;                        // display times, effect words and IDs of the pages
  ChildList children;                                   // sorted by name
  std::vector<std::unique_ptr<TConnector>> connectors;  // in creation order; empty when none
  TObj* lastCopy = nullptr;
  std::unique_ptr<KindData> kindData;
  std::vector<std::pair<std::string, TObj*>> scriptRegistry;  // root only
  // Page transitions (render/Transitions.h): the random choice kept for the transition under way.
  int32_t TransitionChoice = 0;

 private:
  TObj() = default;
  void InitPagesOfKind();
  void UnlinkFromParent();
  // Destroys every child, the last first, each after it left the list; `cutParentLinks` takes a child's
  // parent away before it goes (it then leaves the placements alone).
  void DestroyChildren(bool cutParentLinks);
  void WriteBackPagePos(TObj* sender);
  bool PageChangeNeedsMark(int32_t newIndex);
  void ApplyChildren(PlacementList& list, double f, bool pageChanged, int32_t mode);
  void MarkEnteringAndLeaving(PlacementList* oldList, PlacementList* newList);
  void TellKindPageChanged(TObj* sender);
  // `source`: the picture page copied into the new one, -1 none.
  void InsertPageWith(int32_t index, const std::string& name, int32_t id, int32_t source);
  void DropPageInk(int32_t index);
  void EmptyOnlyPage(int32_t id, TObj* sender);
  void LeavePage(int32_t page, TObj* sender, TObj* active, TObj* selected);
  void LeaveTree(std::optional<int32_t> noticePage, TObj* sender);
  // Clones and replacement (board/Clone.cpp).
  static std::unique_ptr<TObj> CloneUnlinked(TObj* parent, TObj& source, bool rename, int32_t page);
  void CopyVariablesFrom(const TObj& source);
  void CopyParentVariablesFrom(const TObj& source);
  void CopyConnectorsFrom(const TObj& source);
  void FinishClone(TObj& source);
};

// The text without blanks and control characters at both ends.
std::string TrimmedText(const std::string& text);

// The page ID written before the TAB of a page entry text, or nullopt when the entry has no TAB or
// begins with one.
std::optional<int32_t> PageIdOfEntry(const std::string& entry);

}  // namespace quillory
