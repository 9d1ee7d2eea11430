// The widget-free side of the text frame and background dialog `TTextBkColorEditF`: what its controls
// show of a frame block and how their texts are read back, the rule that decides which blocks a part
// keeps, and the work copy of the part that the dialog edits, previews and finally applies.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parts/Textobj.h"

namespace quillory {

class TImg;
class TObj;

namespace textbkcolor {

// --- The frame list ---
inline constexpr int32_t kFrameTypes = 11;
// The rows of frame type 1..11 as the frame list draws them ("" for any other type): '*' a black row,
// a digit d a grey row of d * 50, '_' no row.
std::string_view FramePattern(int32_t type);
// The colour (0x00RRGGBB) of one pattern row; none for a row that is not drawn.
std::optional<uint32_t> PatternRowColor(char row);

// --- Texts of the boxes ---
// The shadow box's first item, distance 0.
inline constexpr char kNoShadow[] = "なし";
// The item the background list ends with; choosing it loads a background file.
inline constexpr char kLoadBackgroundItem[] = "(背景の読込み)";
// A transparency typed outside 0..255, rewritten as the nearest bound; none when it was inside.
std::optional<std::string> ClampedRateText(const std::string& text);
// A width, radius or margin with "%" whose number lies outside 0..10000, rewritten as the bare number;
// none when the text stands.
std::optional<std::string> SizeTextWithoutBadPercent(const std::string& text);
// A margin as stored (bit 24 set: a percentage) and as shown ("12%" or "12").
int32_t MarginValue(const std::string& text);
std::string MarginText(int32_t value);

// --- What the controls hold ---
// The control whose change made the controls be read; some switch a feature on that is off.
enum class Sender { None, FrameColor, FrameRate, FrameSize, BkColor, BkRate, ShadowColor, ShadowRate };

struct Controls {
  int32_t frameType = 0;                 // frame list item
  std::string frameWidth, frameRadius;   // typed texts
  std::array<uint32_t, 2> frameColor{};  // colour box tags, 0x00RRGGBB
  std::array<std::string, 2> frameRate;  // their transparencies
  std::array<std::string, 4> margin;     // left, right, top, bottom
  bool individualMargins = false;
  int32_t bkItem = 0;  // background list item: 0 none, 1 colour, 2.. a child
  std::string bkText;  // the text of that item
  uint32_t bkColor = 0;
  std::string bkRate;
  int32_t dispType = 0;  // 0 stretched, 1 tiled
  std::string textRate;
  std::string shadow;  // kNoShadow or a distance
  uint32_t shadowColor = 0;
  std::string shadowRate;
  bool operator==(const Controls&) const = default;
};

// The controls showing `block`; `bkItems` is the background list as filled (none, colour, the
// children, the load item).
Controls ControlsOf(const TTextBkColorData& block, const std::vector<std::string>& bkItems,
                    bool individualMargins);
// Reads the controls into `block` after a change by `sender`: a colour, transparency or size of a
// feature that is off first switches it on in `c`; without individual margins the left margin's text
// is copied into the others.
void ReadControls(Controls& c, Sender sender, TTextBkColorData& block);

// --- Which blocks a part keeps ---
// A shadow, frame, background or transparency of the characters shows.
bool BlockShows(const TTextBkColorData& block);
// The block changes how the part looks: it shows something or moves the text by a margin.
bool BlockInUse(const TTextBkColorData& block);

// --- The preview ---
inline constexpr int32_t kPreviewSide = 200;
struct PreviewFit {
  double zoom = 1;
  int32_t width = 0;
  int32_t height = 0;
};
// The zoom and picture size that show a part of w x h: 1:1 with `oneToOne`, else its longer side on 200.
PreviewFit FitPreview(int32_t w, int32_t h, bool oneToOne);

// Gives `part` a new first page that places the children of its page 0 alike.
void DuplicateFirstPage(TObj& part);

// The part being decorated and the deep copy of it that the dialog edits; only Apply touches the part.
class TextBkColorWork {
 public:
  TextBkColorWork();
  ~TextBkColorWork();
  TextBkColorWork(const TextBkColorWork&) = delete;
  TextBkColorWork& operator=(const TextBkColorWork&) = delete;

  // Starts on `part` with a fresh work copy: two pages, "ABC" for an empty text, both blocks present.
  // False (and nothing held) when it is no text part.
  bool Begin(TObj& part);
  // Lets go of the work copy and the part.
  void End();
  // The part is being deleted: the work no longer refers to it, and Apply does nothing.
  void ForgetPart(const TObj& part);
  TObj* Part() const { return part_; }
  TObj* Copy() const { return copy_.get(); }
  // Whether the part had per-page settings and goes to its next page on a click, when Begin ran.
  bool PartHadOtherPagesBlock() const { return hadOtherPages_; }
  bool PartClicksToNextPage() const { return clicksToNext_; }

  // The page-0 block, or the other-pages block; valid between Begin and End.
  TTextBkColorData& Block(bool otherPages);
  // Per-page settings switched on (`on`) copy the page-0 block to the other pages; switched off while
  // the other pages are shown (`showingOther`) the other way round.
  void SwitchPerPage(bool on, bool showingOther);
  // Both blocks to their defaults.
  void ResetBlocks();
  // The work copy shows page 1 (other pages' settings) or page 0.
  void ShowPage(bool other);
  // The work copy alone on opaque white at `zoom`, at the page `other` selects; none without a work
  // copy or when its bounds are empty.
  std::unique_ptr<TImg> RenderPreview(bool other, double zoom);
  // The work copy's size at zoom 1 (its bounds).
  std::pair<int32_t, int32_t> PreviewExtent() const;
  // The background list: none, colour, then (with `withChildren`) the work copy's children and the load
  // item.
  std::vector<std::string> BackgroundItems(bool withChildren) const;
  // Loads the picture or parts file at `path` as a hidden background child of the work copy; its name,
  // or none when nothing was loaded (the error box was shown).
  std::optional<std::string> LoadBackground(const std::string& path);
  // Writes the blocks in use into the part, with a loaded background child, a second page for per-page
  // settings and the click mode; marks the part changed. Nothing without a part.
  void Apply(bool perPage, bool clickToNextPage);

 private:
  TObj* part_ = nullptr;
  std::unique_ptr<TObj> copy_;
  bool hadOtherPages_ = false;
  bool clicksToNext_ = false;
};

}  // namespace textbkcolor
}  // namespace quillory
