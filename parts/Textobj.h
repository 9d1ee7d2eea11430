// TTextObjData: the kind data of text parts (kind 7): the text as rich text (RTF bytes) and as plain
// text, whole-part settings (vertical writing, spacing, automatic sizing) and up to two frame/background
// blocks, one used on page 0 and one on every other page. Rendering and measuring live in Textdraw.
//
// The record in the stream "<path>!0" (little-endian):
//
//   offset        size  meaning
//   0             4     RtfSize n (outside 1..1000000, or more than is left: no RTF, reading goes on)
//   4             n     Rtf
//   4+n           1     Vertical
//   5+n           4     bits 0-15 LineSpace, bits 16-31 CharSpace, each signed 16 bits
//   9+n           1     AutoSize
//   10+n          1     GrayBack
//   11+n          1     Reserved (kept as read)
//   12+n          4     Size
//   16+n          4     Color (0x00RRGGBB)
//   20+n          1     Bold
//   21+n          1     Italic
//   22+n          4     bits 0-7 Alignment, bit 8 Underline, bit 9 StrikeOut
//   26+n          4     block mask: bit 0 BkColorData0 present, bit 1 BkColorData1 present
//   30+n          ...   the present blocks in order (TTextBkColorData layout below)
//   ...           4     FrameLineRSize of BkColorData0, when present
//   ...           4     FrameLineRSize of BkColorData1, when present
//
// A block: BkTypeWord u32, BkObjName (int32 byte length + UTF-8), BkColor u32, FrameType i32,
// FrameLineSize i32, FrameAddSizeL/R/T/B i32 x4, FrameColor1 u32, FrameColor2 u32, ShadowLength i32,
// ShadowColor u32: 52 bytes plus the name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "board/Objkind.h"
#include "core/Rect.h"
#include "parts/Services.h"

namespace quillory {

class TObj;
class TVFile;
// Text rendering (parts/Textdraw.h).
class TImg;
struct DrawTransform;
struct SharpRender;
namespace platform {
class RichText;
}

// One frame/background/shadow block. Colours are 0xAARRGGBB.
struct TTextBkColorData {
  int32_t FrameType = 0;       // 0 none, 1 solid, 2-6 banded, 7-11 gradients
  int32_t FrameLineSize = 3;   // frame width in pixels
  int32_t FrameLineRSize = 0;  // corner radius (0: square corners)
  // Margins between text and frame; above 0xFFFFFF: (value - 0x1000000) percent (see MarginPixels).
  int32_t FrameAddSizeL = 0;
  int32_t FrameAddSizeR = 0;
  int32_t FrameAddSizeT = 0;
  int32_t FrameAddSizeB = 0;
  uint32_t FrameColor1 = 0xFF000000;
  uint32_t FrameColor2 = 0xFFFFFFFF;
  // Bits 0-15 background kind (0 none, 1 BkColor, n >= 2 the child named BkObjName), bit 16 tiled,
  // bits 24-31 the alpha of the text itself.
  uint32_t BkTypeWord = 0xFF000000;
  std::string BkObjName;
  uint32_t BkColor = 0xFFFFFFFF;
  int32_t ShadowLength = 0;
  uint32_t ShadowColor = 0xFF000000;

  bool operator==(const TTextBkColorData&) const = default;
};

// A margin value in pixels for a part extent (width for left/right, height for top/bottom).
int32_t MarginPixels(int32_t value, int32_t extent);

// The stored record of "<path>!0" as plain values.
struct TextRecord {
  std::vector<uint8_t> Rtf;  // empty: no RTF (RtfSize is its size)
  uint8_t Vertical = 0;
  int32_t LineSpace = 0;
  int32_t CharSpace = 0;
  uint8_t AutoSize = 1;
  uint8_t GrayBack = 1;
  uint8_t Reserved = 0;
  int32_t Size = 50;
  uint32_t Color = 0;
  uint8_t Bold = 0;
  uint8_t Italic = 0;
  int32_t Alignment = 0;
  uint8_t Underline = 0;
  uint8_t StrikeOut = 0;
  std::unique_ptr<TTextBkColorData> BkColorData0;
  std::unique_ptr<TTextBkColorData> BkColorData1;
};

// Reads a record from outside bytes. An RTF size outside 1..1000000 or beyond what is left gives no RTF
// and reading goes on after the size; fields past the end of damaged bytes read 0, and a block is kept
// only when all of it was there. Never fails.
TextRecord ReadTextRecord(std::span<const uint8_t> bytes);
// The record's bytes.
std::vector<uint8_t> WriteTextRecord(const TextRecord& record);

// What text rendering supplies (installed by its registration). Without it the measured extent is empty
// (nothing is fitted) and a render only clears NeedRender.
struct TextRenderHooks {
  // The measured extent (width, height as right, bottom of a rectangle at 0, 0) of the hidden rich
  // edit's current content laid out as `data` says.
  TRect (*MeasureText)(class TTextObjData& data) = nullptr;
  // Renders "<path>!1"/"<path>!2", refreshes Size, Color, the styles and Alignment, clears NeedRender.
  void (*Render)(class TTextObjData& data) = nullptr;
};
void SetTextRenderHooks(const TextRenderHooks& hooks);

// The one hidden rich edit all text parts load their RTF into.
platform::RichText& HiddenRichEdit();

// The stored settings are the record's fields (TextRecord); the rest lives only in memory.
class TTextObjData final : public KindData, public TextRecord {
 public:
  // Reads "<path>!0" (defaults when empty), opens "<path>!2"; Text from the part's text.
  explicit TTextObjData(TObj& owner);
  ~TTextObjData() override;

  // Applies a pending text change, renders when NeedRender is set, then writes "<path>!0" only when its
  // bytes change.
  void Save(TObj* source);
  // Blocks and settings from "<path>!0" again, Text from the RTF; empties "<path>!2".
  void Reload();
  // Loads Rtf (built first when absent) into the hidden rich edit; Text = its text.
  void LoadRtfToRichEdit();
  // With no RTF: builds it from the part's text in "ＭＳ ゴシック", Color and Size.
  void BuildDefaultRtf();
  const std::u16string& GetText() const { return Text; }
  uint32_t GetColor() const { return Color; }
  int32_t GetSize() const { return Size; }
  // The font name of the first character; leaves the RTF loaded in the hidden rich edit.
  std::string GetFontName();
  // The script and part setter: filters control characters (CR LF kept, TAB a blank), applies the text
  // (size > 0 sets every size) and saves; while the board runs "<path>!0" waits for the next save.
  // Returns the filtered text.
  std::u16string SetText(std::u16string_view text, int32_t size, TObj* source);
  void FlushPendingText(TObj* source);
  // Takes text and RTF from `richEdit` (cut to 2048 characters); with `fit` the part follows the text.
  void SetFromRichEdit(platform::RichText* richEdit, bool fit, TObj* source);
  // Fills the part from the file at `path`, the clipboard (""), or nothing ("*"); a plain-text file gives
  // at most 1000 characters. Refused in the player.
  void LoadText(const std::string& path, TObj* templatePart);
  // Deletes `length` characters at `start`, keeping the rest's formatting. Refused in the player.
  void DeleteRange(int32_t start, int32_t length);
  // Gives every character the colour 0x00RRGGBB. Refused in the player.
  void SetColor(uint32_t colour, TObj* source);
  // Scales character sizes (at least 1) and LineSpace so the text fits w x h.
  void ScaleToSize(int32_t w, int32_t h, TObj* source);
  // Nothing when equal. Refused in the player.
  void SetLineSpace(int32_t value, TObj* source);
  void SetCharSpace(int32_t value, TObj* source);
  // Bakes the part's scale into its font sizes. Refused in the player.
  void ApplyMagnification(TObj* source);
  void Resize(TObj* source);
  // Flags a re-render and queues the part for board sharing; the player only flags.
  void MarkChanged(TObj* source);
  static void InitBkColorData(TTextBkColorData& block);
  // Block operations; refused in the player.
  void ClearBkColorData();
  // which: 0 the page-0 block, 1 the other-pages block.
  void SetBkColor(int32_t which, uint32_t colour);
  void SetBkColorAll(uint32_t colour);
  // Before page `index` goes (the part has at least two pages).
  void OnPageDeleted(int32_t index);
  bool UsesBkObj(const std::string& name) const;
  // After a rename: "<path>!2" under the new path.
  void ReopenRenderStream();

  // --- rendering (parts/Textdraw.cpp) ---
  // Clears NeedRender, refreshes Size, Color, the styles and Alignment from the first character and
  // renders the text at scale 1 into `target`; without a target into a new picture of the part's size
  // that takes "<path>!Effect" and is stored in "<path>!1" and "<path>!2". Costs one layout and, without
  // a target, one JPEG encode. Without a target, a part whose size does not fit (board/Kinddata.h,
  // PictureSizeFits) renders nothing and keeps its streams.
  void Render(TImg* target);
  // Draw the hidden rich edit's content into `image` with line space a, character space b at scale s;
  // return the used width and height (right, bottom of a rectangle at 0, 0), each at least 1. Lines or
  // columns past the image are not drawn.
  TRect RenderHorizontal(TImg& image, int32_t a, int32_t b, double s);
  TRect RenderVertical(TImg& image, int32_t a, int32_t b, double s);
  // The text's extent at scale 1 centred on the origin, each side at most 8192 + 12; with
  // `currentContent` the hidden rich edit as it is, else the part's RTF loaded first.
  TRect MeasureText(bool currentContent);
  // Draws the part (shadow, background, frame, then the text) into `clip` of `target` through `t`.
  // Renders first when NeedRender is set and rebuilds "<path>!2" when it is incomplete.
  void Draw(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha);
  // The sharp-text path of Draw at factor 2-4 (smaller when the part is large); the streams are not
  // touched. Renders are kept for the next draw while the text, size and factor stay.
  void DrawMagnified(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha, int32_t factor);
  // Shadow, background and frame of the block of the current page; returns the alpha of the text.
  int32_t DrawFrameAndBackground(TImg& target, const TRect& clip, const DrawTransform& t, int32_t alpha);
  // The frame band of `type` (see the profile table in Textdraw.cpp), `width` and corner `radius` with
  // colours c1, c2 (0xAARRGGBB) inside `rect` of `image`.
  static void DrawFrame(TImg& image, const TRect& rect, int32_t type, int32_t width, int32_t radius,
                        uint32_t c1, uint32_t c2);
  // The part's rectangle centred on the origin grown by frame width, margins and shadow of its blocks.
  TRect GetFrameRect() const;
  // Renders when NeedRender is set, then empties "<path>!2".
  void ReleaseRenderCache();
  // The last sharp render (DrawMagnified); freed with the part.
  std::unique_ptr<SharpRender> sharpRender;

  // Data beside the record's, as the renderer uses it.
  TObj* Obj;
  std::u16string Text;
  std::unique_ptr<TVFile> RawImageFile;
  uint8_t TextPending = 0;
  int32_t PendingSize = 0;
  uint8_t NeedRender = 0;

 private:
  void ReadRecord(bool defaultsWhenEmpty);
  void ApplyText(TObj* source);
  bool Editing() const;
};

// Removes control characters but CR LF pairs, turns TAB into a blank.
std::u16string FilterText(std::u16string_view text);

// The text kind's (7) entries of the kind table.
void RegisterTextKind();

// The part kinds' answers to the lower subsystems.
class TreePartsServices final : public PartsServices {
 public:
  // Size, colour and first font of a text part.
  std::optional<TextStyle> TextStyleOf(TObj& part) override;
  // --- Script interpreter: variable access ---
  // An execution part linked to a serial port sends the byte its new text gives (parts/Exeobj.cpp).
  void NotifyTextChanged(TObj& part, SysVarCode code) override;
  // --- Run engine: engine ---
  // Launches of execution parts ask again (parts/Exeobj.cpp).
  void ClearRunAnswers() override;
};

}  // namespace quillory
