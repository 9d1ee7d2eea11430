// What the colour chooser edits of one part in part mode: the targets its kind offers, each target's
// colour, transparency and check boxes, the live writes, and what OK keeps and Cancel puts back.
// Widget-free; the form (dialogs/Coloreditdialog.h) drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/Colorrecolor.h"

namespace quillory {

class TImg;
class TObj;
class TTableObjData;
class TTextObjData;
struct TTextBkColorData;

inline constexpr int32_t kNoTarget = 0, kPartTarget = 1, kChildrenTarget = 2, kPageTarget = 3,
                         kBackgroundTarget = 4, kSoundTarget = 5, kMidiTarget = 6, kRecordTarget = 7,
                         kIllustrationTarget = 8, kTextTarget = 16, kFrameTarget = 17,
                         kFrame2Target = 18, kTextBackTarget = 19, kShadowTarget = 20, kPenTarget = 21,
                         kPen2Target = 22, kPaintTarget = 23, kPaint2Target = 24, kWallTarget = 25, kScaleTarget = 26,
                         kLineTarget = 27, kLine2Target = 28, kFaceTarget = 29, kFace2Target = 30;

struct ColorTargetEntry {
  int32_t code = 0;
  std::string name;
  std::string hint;  // the name on the first line
};

// How the "透明" box and the second box stand for the current target.
struct TargetChecks {
  bool transparentEnabled = false;
  bool transparentTicked = false;
  std::string transparentHint;
  std::string secondCaption;
  std::string secondHint;
  bool secondEnabled = false;
  bool secondTicked = true;
};

class PartColorTargets {
 public:
  // Remembers what Cancel restores, reads the image target's working copy and lists the offered targets
  // in ascending code order; the first becomes current.
  explicit PartColorTargets(TObj& part);
  ~PartColorTargets();
  PartColorTargets(const PartColorTargets&) = delete;
  PartColorTargets& operator=(const PartColorTargets&) = delete;

  const std::vector<ColorTargetEntry>& Entries() const { return entries_; }
  int32_t CurrentCode() const { return current_; }
  // Makes entry `index` current (measuring its colour again); false when it already is or does not exist.
  bool Choose(int32_t index);
  // "色 - " with the part's name (a part with a parent) and the current entry's name.
  std::string Caption() const;

  // The current target's colour (0x00RRGGBB; 0 for targets without a colour).
  uint32_t ReadColor();
  TargetChecks Checks() const;
  // Writes `colour` into the current target, live.
  void WriteColor(uint32_t colour);
  // "透明" ticked or cleared (`second`: how the second box stands; `current`: the dialog's colour).
  void SetTransparent(bool ticked, bool second, uint32_t current);
  // The second box ticked or cleared.
  void SetSecond(bool ticked, bool transparent, uint32_t current);
  // The alpha the transparency bar shows for the current target, and a new one written.
  int32_t Alpha() const;
  void SetAlpha(int32_t alpha);
  // "背景色を透明化": the image target's pixels of the document's background colour become transparent;
  // false when there is no image target.
  bool BackgroundToTransparent();

  // The copy of the part for the edit journal, once: a text part's when the targets are made, any
  // other's when the dialog shows.
  void TakeCopy();
  // OK: the changes are completed and kept; the hub is told.
  void Complete();
  // When the dialog hides: every remembered value back, unless OK kept them.
  void Restore();
  // The run engine deleted `part`: nothing of it is touched again.
  void Forget(const TObj& part);

  // The working copy's mean colour and mean alpha at opening (for the tests).
  uint32_t ImageColorAtOpening() const { return imageColorAtOpening_; }
  int32_t ImageAlphaAtOpening() const { return imageAlphaAtOpening_; }

 private:
  void Offer(int32_t code);
  std::unique_ptr<TImg> ReadImage(TObj& part) const;
  void StoreImage(TObj& part, const TImg& image) const;
  void RecolorImage(uint32_t from, uint32_t to);
  void SetImageAlpha(int32_t alpha);
  void SetChildrenAlpha(int32_t alpha);
  void WriteFlagMouse(bool transparent, bool run);
  uint32_t AveragePartColor() const;
  void SetPartLocal(bool local, bool clearClip);
  // Table parts: the value of a table keyword, and a keyword written as decimal text with the change
  // reported.
  int32_t TableValue(const char* keyword) const;
  void SetTableValue(const char* keyword, int32_t value);
  bool IsTableTarget() const { return table_ != nullptr && current_ >= kWallTarget && current_ <= kFace2Target; }

  TObj* part_ = nullptr;
  TObj* document_ = nullptr;     // background part
  TObj* imageTarget_ = nullptr;  // the part whose picture is recoloured
  TObj* flagPart_ = nullptr;     // sound, MIDI or recording part
  TTableObjData* table_ = nullptr;
  TTextObjData* text_ = nullptr;
  int64_t lastTextColour_ = -1;  // the text colour last written
  // The frame block edited (in the page-0 or the other-pages slot), whether the dialog made it, and the
  // two slots at opening.
  TTextBkColorData* block_ = nullptr;
  bool madeBlock_ = false;
  std::unique_ptr<TTextBkColorData> slotsAtOpening_[2];
  bool IsBlockTarget() const { return block_ != nullptr && current_ >= kFrameTarget && current_ <= kShadowTarget; }
  void WriteBlockColour(uint32_t colour);
  void SetBlockTransparent(bool ticked);
  bool BlockInUse() const;
  // A figure's pen and paint parts (made by the dialog when the figure had none) and their values at
  // opening: sub-type, colour, second colour, `Local` and alpha.
  struct StrokePart {
    TObj* part = nullptr;
    bool made = false;
    uint8_t subType = 0;
    uint32_t colour = 0, colour2 = 0;
    bool local = false;
    int32_t alpha = 255;
  };
  StrokePart pen_, paint_;
  bool IsPenTarget() const { return current_ == kPenTarget || current_ == kPen2Target; }
  bool IsPaintTarget() const { return current_ == kPaintTarget || current_ == kPaint2Target; }
  StrokePart* StrokeOfTarget();
  void PrepareStrokes(TObj& figure);
  void SetStrokeTransparent(bool ticked);
  void MarkStrokeChanged(TObj& stroke);
  std::vector<std::pair<const char*, int32_t>> tableAtOpening_;
  std::unique_ptr<TImg> working_;
  AlphaHistogram workingAlphas_;  // of the working copy, which never changes
  std::unique_ptr<TObj> copy_;
  struct Child {
    TObj* part;
    int32_t alphaAtOpening;
    std::unique_ptr<TImg> working;
  };
  std::vector<Child> children_;
  std::vector<ColorTargetEntry> entries_;
  int32_t current_ = kNoTarget;
  int32_t selected_ = -1;
  bool oneColour_ = false;
  bool kept_ = false;
  // Values at opening.
  int32_t alphaAtOpening_ = 255;
  bool localAtOpening_ = false, clipAtOpening_ = false;
  uint8_t dispAnimAtOpening_ = 0, mouseAtOpening_ = 0, dragAtOpening_ = 0;
  uint32_t backgroundAtOpening_ = 0xFFFFFF;
  uint32_t imageColorAtOpening_ = 0, imageColor_ = 0;
  int32_t imageAlphaAtOpening_ = 255, imageAlpha_ = 255;
  uint32_t partColorAtOpening_ = 0, partColor_ = 0;
  uint32_t childColorAtOpening_ = 0, childColor_ = 0;
  int32_t childAlphaAtOpening_ = 255, childAlpha_ = 255;
};

}  // namespace quillory
