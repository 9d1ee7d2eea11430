// ObjectKind and the kind table: the part kinds, and per kind the handlers through which the board model
// creates and talks to a part's kind data. The part kinds (and the tables and the journal for their
// kinds) fill the table at start-up; a kind without an entry has no kind data and no hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board/Geometry.h"
#include "core/Rect.h"

namespace quillory {

class TObj;
class TImg;
struct Affine;

enum ObjectKind : uint8_t {
  kindShell = 0,
  kindPicture = 1,
  kindPen = 2,
  kindPaint = 3,
  kindFigure = 4,
  kindControl = 5,
  kindRecording = 6,
  kindText = 7,
  kindStoredPicture = 8,
  kindOldPicture = 9,
  kindSound = 10,
  kindMidi = 11,
  kindTable = 12,
  kindExecution = 13,
  kindMetafile = 14,
  kindTool = 15,
  kindShape = 16,
};

// True for the two picture kinds (1 and 8).
constexpr bool IsPictureKind(uint8_t kind) { return kind == kindPicture || kind == kindStoredPicture; }

// The per-kind data object a part owns (TImageObjData, TTextObjData, ...).
class KindData {
 public:
  virtual ~KindData() = default;
};

// What a run-mode drag of a tool part hands to the tool: the grabbed handle, the pointer at the press and
// now (client pixels), the map from client pixels to the parent's frame, and the part as it was grabbed.
struct ToolDragRecord {
  int16_t handle = 0;
  TObj* part = nullptr;
  int32_t startX = 0, startY = 0;
  int32_t x = 0, y = 0;
  Affine toParent;
  double partX = 0, partY = 0;  // y negated, as the parent's frame has it
  double scaleX = 1, scaleY = 1;
  double angle = 0;
};

// What the board model asks of one kind's data. Every handler may be empty: the kind then has no such
// hook and the caller takes the neutral answer given beside it.
struct KindHandlers {
  // The constructor of the kind data (empty: the kind has no kind data).
  std::unique_ptr<KindData> (*create)(TObj& part) = nullptr;
  // After the part's page changed (recordings, sounds, MIDI, tables, execution parts).
  void (*PageChanged)(KindData& data, TObj* sender) = nullptr;
  // Whether page `page + 1` (page 0 after the last) shows the same picture as `page` (empty: false).
  bool (*IsNextPageSame)(KindData& data, int32_t page) = nullptr;
  // A page image inserted at `index`: transparent for source -1, else a copy of page `source`.
  void (*InsertPage)(KindData& data, int32_t source, int32_t index) = nullptr;
  // The page `page` and what belongs to it dropped.
  void (*DeletePage)(KindData& data, int32_t page) = nullptr;
  // The page image moved from `from` to `to` with its stream names.
  void (*MovePage)(KindData& data, int32_t from, int32_t to) = nullptr;
  // Stores `image` as the raw picture of `page`; the caller keeps the image.
  void (*SetPageImage)(KindData& data, int32_t page, const TImg& image, TObj* sender) = nullptr;
  // Whether the kind data refers to a part named `name` (text frames, table sources; empty: false).
  bool (*RefersToName)(KindData& data, const std::string& name) = nullptr;
  // The plain text a text part holds (empty: "").
  std::string (*GetPlainText)(KindData& data) = nullptr;
  // Takes a new plain text (text parts).
  void (*SetText)(KindData& data, const std::string& text, int32_t styleSize, TObj* sender) = nullptr;
  // The table's content as text (empty: "").
  std::string (*GetTextValue)(KindData& data) = nullptr;
  // The table's after-change hook.
  void (*Changed)(KindData& data, TObj* sender, int32_t check) = nullptr;
  // True while the table draws itself (empty: false).
  bool (*IsDrawing)(KindData& data) = nullptr;
  // The execution part's display type; 0 is the plain launcher showing a picture (empty: -1).
  int32_t (*DisplayType)(KindData& data) = nullptr;
  // An execution part's control strip takes a run-mode release at board point (x, y); with `click` its
  // button acts (empty: false).
  bool (*HandleClick)(KindData& data, double x, double y, bool click) = nullptr;
  // The recording's total playing time in ms (empty: 0).
  int32_t (*GetPlayingTime)(KindData& data) = nullptr;
  // Reopens the kind data's streams under the part's current path.
  void (*ReopenStreams)(KindData& data) = nullptr;
  // Before the part's record is written: what the kind data holds in memory goes into its streams or is
  // released (`forNet`: the network's record, where only tables write).
  void (*WriteForRecord)(KindData& data, bool forNet) = nullptr;
  // After the part's record was read and its kind data created (`forNet`: by the network receiver).
  void (*Loaded)(KindData& data, bool forNet) = nullptr;
  // Before a part's kind streams are copied to a clone: pending state goes into the streams.
  void (*WriteForCopy)(KindData& data) = nullptr;
  // Carrier saves: pictures held unencoded or above `quality` move to ":" + name (listed in `moved`)
  // and their encoding at `quality` takes the name; render streams are emptied.
  void (*PrepareForSave)(KindData& data, int32_t quality, std::vector<std::string>& moved) = nullptr;
  // Recompresses the kind's pictures in place at `quality`.
  void (*Recompress)(KindData& data, int32_t quality) = nullptr;
  // Empties the page streams equal to their previous page (picture parts).
  void (*DropDuplicatePages)(KindData& data) = nullptr;

  // --- Geometry and sizes ---
  // A text part's frame rectangle in its own frame (empty: the centred box).
  TRect (*GetFrameRect)(KindData& data) = nullptr;
  // A figure's pen part and its pen record's type byte (empty: none).
  TObj* (*FindPen)(KindData& data, uint8_t& penType) = nullptr;
  // The content in the part's own frame: the opaque area of all picture pages, the bounds of a figure's
  // elements, the measured text, the opaque area of an execution part's display picture (empty: the
  // centred box).
  TRect (*GetContentRect)(KindData& data) = nullptr;
  // A shape part's margin (empty: 0).
  int32_t (*ShapeMargin)(KindData& data) = nullptr;
  // Resizes the content to the rectangle of the part's own frame.
  void (*Resize)(KindData& data, const TRect& rect, TObj* sender) = nullptr;
  // Moves every element of a figure's drawing.
  void (*MoveDrawing)(KindData& data, int32_t dx, int32_t dy) = nullptr;
  // Renders a metafile part again.
  void (*Render)(KindData& data) = nullptr;
  // A text or metafile part's content changed (re-render, queue for sharing).
  void (*MarkChanged)(KindData& data, TObj* sender) = nullptr;
  // A picture part keeps only its current page.
  void (*KeepCurrentPageOnly)(KindData& data) = nullptr;
  // An execution part takes the image as its picture.
  void (*SetImage)(KindData& data, const TImg& image) = nullptr;
  // A sound part stops and is marked for restart.
  void (*StopSound)(KindData& data) = nullptr;
  // A picture part writes its edited work streams back to its page streams.
  void (*ReleaseWorkStreams)(KindData& data) = nullptr;
  // A recording's journal stops (recording or playback ends).
  void (*StopRecording)(KindData& data) = nullptr;

  // --- Baking scale and rotation (board/Bake.cpp) ---
  // Pictures, execution parts (and the tool and shape kinds, which change nothing) redraw every page
  // picture through `m`, the destination-to-source map, into a new cleared picture of w x h centred on
  // the part; a figure moves every point of its drawing to m.point (w and h unused). The translation of
  // `m` is not read.
  void (*Transform)(KindData& data, const Affine& m, int32_t w, int32_t h) = nullptr;
  // A figure's size becomes twice the largest extent of its elements, 16 to 10000 pixels.
  void (*FitSizeToBounds)(KindData& data) = nullptr;
  // A metafile inverts its horizontal and/or vertical flip and sets the part's kindOptions from them.
  void (*ToggleFlip)(KindData& data, bool flipX, bool flipY) = nullptr;
  // A text part multiplies its font sizes so that the text fits w x h, and an auto-sized part takes the
  // size of the result.
  void (*ScaleFontsToSize)(KindData& data, int32_t w, int32_t h, TObj* sender) = nullptr;
  // A text part's size follows its text (empty: false).
  bool (*IsAutoSized)(KindData& data) = nullptr;
  // A text part renders again before it is next drawn or saved.
  void (*SetRenderPending)(KindData& data) = nullptr;

  // --- Network transfer (board/Transfer.cpp) ---
  // Reads the record or content from the part's streams again after they were replaced (pens, paint
  // buckets, figures, recordings, text and tables).
  void (*Reload)(KindData& data) = nullptr;
  // Renders the look into its streams again when it is outdated (text, tables, metafiles).
  void (*RenderIfOutdated)(KindData& data) = nullptr;
  // A picture or execution part frees the image it keeps for reading pixels.
  void (*FreeReadCache)(KindData& data) = nullptr;
  // An execution part frees its in-memory edited image without writing it.
  void (*FreeEditImage)(KindData& data) = nullptr;
  // An execution part chooses its execution kind again from the part's variables.
  void (*UpdateKind)(KindData& data) = nullptr;
  // A picture part: the name of the stream holding page `page` as raw pixels (missing page streams made,
  // an empty page falling back to the nearest earlier one, a packed page unpacked into a work stream).
  std::string (*GetPageImageStream)(KindData& data, int32_t page) = nullptr;

  // --- Clones (board/Clone.cpp) ---
  // The kind data of a new clone, after its kind streams were copied, takes what the source's kind data
  // holds only in memory (the edited image of pictures and execution parts) or reads what the copied
  // streams hold (a recording's journal).
  void (*Cloned)(KindData& data, KindData& source) = nullptr;

  // --- Script compiler (script/Compiler.cpp) ---
  // A recording part's message list: its number of lines (empty: 0), and a line appended with its
  // object, the list made with its first line.
  int32_t (*RecordMessageCount)(KindData& data) = nullptr;
  void (*AddRecordMessage)(KindData& data, const std::string& line, int32_t object) = nullptr;

  // --- Documents of older versions ---
  // Instead of Loaded, after a record of a container `version` below 980 was read and the kind data
  // created: from 555 on as Loaded but no table adds its button script; below 555 a sound also fixes its
  // header with 0 instead of 1 and a recording does not load its journal.
  void (*LoadedOld)(KindData& data, int32_t version) = nullptr;

  // --- Run engine: events (run/Runevents.cpp) ---
  // The part became shown on the running board: a recording that holds one and is idle plays it,
  // sounds and MIDI follow the part's settings.
  void (*RunShow)(KindData& data) = nullptr;
  // The part left the running board (hidden or deleted): recordings, MIDI and execution parts stop; a
  // sound stops unless its parent is a recording part (`parentIsRecording`), and a sound that does not
  // loop goes on while an ancestor plays (`ancestorPlaying`).
  void (*RunHide)(KindData& data, bool parentIsRecording, bool ancestorPlaying) = nullptr;
  // The run ended: what the kind keeps for the run goes (pictures drop their cached image, recordings,
  // sounds and MIDI stop, execution parts are deactivated).
  void (*RunReset)(KindData& data) = nullptr;

  // --- Script image functions (script/Partactions.cpp) ---
  // The pixel 0xAARRGGBB at (column, row) of the current page's picture, both clamped into the picture;
  // decodes the page into the read cache when needed (empty: the kind has no pixels to read, 0).
  uint32_t (*GetPixel)(KindData& data, int32_t column, int32_t row) = nullptr;

  // --- Run-mode drags (run/Drag.cpp) ---
  // A tool part that is not the run's active part follows a drag by one of its handles (empty: the drag
  // changes nothing).
  void (*Drag)(KindData& data, const ToolDragRecord& record) = nullptr;

  // --- Opening files (docfiles/Loadfile.cpp) ---
  // The kind's file loader: fills the new parentless part's kind data from the file at `path`; an
  // execution part takes `label` as its label ("": from the file name). False when the loader refuses
  // the file. Empty: files of this kind cannot be opened.
  bool (*LoadFile)(KindData& data, const std::string& path, const std::string& label) = nullptr;

  // --- Board hit tests (shell/Hittest.cpp) ---
  // A tool part's hit mask at (x, y) of its own frame: 0 at alpha 0 or outside the mask, 2 at alpha 255,
  // 3 at 254, 4 at 253, 1 at any other alpha (empty: 0).
  int32_t (*HitMask)(KindData& data, double x, double y) = nullptr;
};

// The handlers of `kind`; an unknown kind gives the empty set.
const KindHandlers& KindTable(uint8_t kind);

// Makes `handlers` the entry of `kind` (0..255) and returns the entry it replaces.
KindHandlers RegisterKind(uint8_t kind, const KindHandlers& handlers);

}  // namespace quillory
