// The pages of a screen recording: each group of records with one time that changes something visible
// becomes a timed page of the recording part. A page that changed over half its area or more gets a full
// picture of its own; smaller changes are covered by patch parts "Image_<n>" over the last full picture,
// reused while their picture and place stay the same. The cursor becomes the stepped child "CursorImg"
// whose pages are the cursor shapes seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Uihost.h"

namespace quillory {

class TObj;
class TImg;
class TVFile;
struct WaveFormat;

// What the capture loop leaves for the builder besides the record stream.
struct RecordedScreen {
  int32_t bitsPerPixel = 32;  // the capture bitmap's format, that of the rows records
  int32_t left = 0, top = 0;  // the recorded rectangle's screen position (pointer positions are screen ones)
  // 0 hides the cursor part; 1..4 show it at that scale.
  int32_t cursorDisplay = 1;
  // The cursors seen, in the order of their indices; none for a hidden cursor.
  std::vector<std::optional<platform::CursorPicture>> cursors;
  bool runMode = false;  // the board runs: placements on the current page follow the page positions
  // The mouse part: 0 none, 1 the mouse, 2 with its click, 3 and 4 the same at twice the size.
  int32_t mouseChoice = 0;
};

class RecordedPageBuilder {
 public:
  // `part`: the recording part, a picture part of the recorded rectangle's size with one page.
  RecordedPageBuilder(TObj& part, const RecordedScreen& screen);
  // Reads the stream from its start to the end record (a bad record ends it) and leaves the pages, the
  // children and the page times in the part. Cancel in the progress window keeps the pages made so far.
  void BuildRecordedPages(const uint8_t* stream, size_t size);
  // True when page p needs `current` as its own full picture (`full` is then made equal to it);
  // otherwise page p gets patch parts over the changed bands.
  bool PlaceChangedRegions(int32_t p, const TImg& current, TImg& full);
  // The cursor part's pages, one per cursor seen; fills the hot-spot codes.
  void BuildCursorPages(TObj& cursorPart);
  // Appends to `part` a page repeating its last page p: all placements when `a` is none, else only those
  // of `a` and `b`.
  static void AppendRepeatPage(TObj& part, int32_t p, TObj* a, TObj* b);

  const std::vector<int32_t>& hotSpotCodes() const { return hotSpots_; }

 private:
  void MakePage(int32_t elapsed);
  void PlaceCursor();
  void AddMousePart();
  // Places the mouse part on page p; true when its buttons changed after the first page, which then
  // splits the page.
  bool PlaceMouse();
  void SplitForButtons();
  TObj* ReusablePatch(const std::vector<TObj*>& used, const TImg& patch, int32_t x, int32_t y);

  TObj& part_;
  const RecordedScreen& screen_;
  TObj* cursorPart_ = nullptr;
  TObj* mousePart_ = nullptr;
  std::vector<int32_t> hotSpots_;
  int32_t page_ = 0;
  bool changed_ = false, imageChanged_ = true;
  int32_t cursor_ = 0, pointerX_ = 0, pointerY_ = 0, buttons_ = 0;
  int32_t lastCursor_ = -1, lastX_ = -1, lastY_ = -1, lastButtons_ = 0;
  int32_t hotSpot_ = 0;
  int32_t lastElapsed_ = 0;
  int32_t patchCounter_ = 0;
  TImg* current_ = nullptr;
  TImg* full_ = nullptr;
};

// Makes the built recording part play once from its first page to its last. With `recordedSound` (plain PCM
// in `format`) a lead-in page repeating the first page goes in front and a hidden sound part, started when
// shown, holds the sound on the first recorded page, so that sound and pictures start together.
void FinishRecordingPart(TObj& part, const WaveFormat* format, TVFile* recordedSound);

}  // namespace quillory
