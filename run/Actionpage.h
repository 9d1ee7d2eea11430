// The lesson-page generator: from the whiteboard's current page, on which a teacher hid answers with
// hiding parts, it makes a new page after it that is a step drill or a fill-in exercise whose buttons and
// answer cards drive the container's card set by script. The form `TActionPageF` (Actionpageform.cpp)
// collects the choices and calls it; tests drive it without a window. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillory {

class TImg;
class TKRExeDM;
class TObj;

// The fill-in variants of the six buttons BoxAnser1Btn, BoxAnser15Btn, BoxAnser2Btn, BoxAnser3Btn,
// BoxAnser35Btn, BoxAnser4Btn, numbered 1 to 6 in that order.
struct FillInVariant {
  bool fill;            // the slot's inside takes the page background
  bool frame;           // the slot gets a frame line
  bool unframedSecond;  // the second page shows the picture without the frame line
};
// The variant `number` (1..6); numbers outside are taken as 1.
FillInVariant FillInVariantOf(int32_t number);

// The check boxes of the form, with their initial states.
struct LessonPageOptions {
  bool useGroup = false;        // UseGroupCBox: cards hidden in one non-black colour form a group
  bool addShuffle = true;       // AddShuffleBtnCBox
  bool twoPageSlots = true;     // Use2PageAnserCBox
  bool changeAfterAll = false;  // Use2PageAnserAffertAllCBox
};

// How a generation ended.
enum class LessonPageResult {
  Made,           // the new page was made
  NoHidingParts,  // the step drill found nothing to hide; its message was shown, nothing made
  PageLimit,      // the container has all its pages; the message was shown, nothing changed
};

// The message of a container that cannot take another page.
inline constexpr const char* kLessonPageLimitText =
    "ページ数が上限の1000に達しているため、教材ページを作成できません。";

class TActionPage {
 public:
  // Works on `engine`'s current container and current page.
  explicit TActionPage(TKRExeDM& engine) : engine_(engine) {}

  // A part with more than one page, `autozeropage` on and a mouse byte of 1 or 2 (next page on a click or
  // while pressed, parent mode 0).
  static bool IsHidingPart(const TObj& part);
  // The hiding parts placed on the container's current page, in the page's order.
  std::vector<TObj*> FindHidingParts() const;

  // `TActionPageF::Flash1BtnClick`: a page with six buttons that open 0 .. 100 % of the covers.
  LessonPageResult StepDrill();
  // `TActionPageF::BoxAnser1BtnClick`: the fill-in exercise of variant 1..6.
  LessonPageResult FillIn(int32_t variant, const LessonPageOptions& options);
  // `TActionPageF::AddCardButton`: one push button with its caption, its script compiled and run once.
  // None without a current container.
  TObj* AddCardButton(const std::string& caption, const std::string& script);

  // --- The pieces of the fill-in exercise, open to tests ---
  // The slot's pages from its cover `cover`: page 0 and, for the second page, page 1.
  static void MakeSlotPictures(TImg& cover, const FillInVariant& variant, uint32_t background,
                               std::unique_ptr<TImg>& page0, std::unique_ptr<TImg>& page1);
  // Clears every pixel of `picture` whose pixel in `cover` (same size) is transparent, when the cover
  // has any visible pixel: the card keeps only what lay under the cover.
  static void KeepUnderCover(TImg& picture, const TImg& cover);
  // The place (0 .. n-1) of each of n cards in creation order, drawn from Rand15 as seeded.
  static std::vector<int32_t> CardPlaces(int32_t n);
  // The seed of the card order: the clock's wall time in local seconds.
  static uint32_t CardOrderSeed();
  // The group colour 0xRRGGBB of a cover whose centre pixel is visible and not black; -1 for none.
  static int64_t GroupColour(const TImg& cover);
  // The answer card's script for the slot `slotName` with group colour `group` (-1 none).
  static std::string CardScript(const std::string& slotName, int64_t group);

 private:
  bool AddPageAndGo(TObj& container);
  // Lays `buttons` out as a bottom row; `rightAligned` for the fill-in row. Returns W - total.
  int32_t PlaceRow(TObj& container, const std::vector<TObj*>& buttons, bool rightAligned) const;
  TObj* MakeCard(TObj& container, TObj& slot, bool useGroup);
  void ReworkSlot(TObj& slot, const FillInVariant& variant, const LessonPageOptions& options);
  static void Announce(const std::vector<TObj*>& parts);

  TKRExeDM& engine_;
};

// `RunServices::ShowLessonPages` and the new/add dialog's "教材" button: shows the form `TActionPageF`
// modally unless one is open already.
void ShowLessonPageForm();
// The form that is open, as a window handle; 0 when none.
intptr_t OpenLessonPageForm();

}  // namespace quillory
