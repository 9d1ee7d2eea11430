// `TCardData`, one card set of the run engine: the answer cards, slots and flip cards on the current page
// of a group part, with the home layout the cards go back to and the moves that carry cards about, one
// step of progress per run step. The engine keeps one set per group part (`TSimMainF::CardCommand`).
//
// Terms, all for the parts placed on the group part's current page: an answer card's text begins with
// "BoxAnser_" and the rest is its answer id; a slot's text is one of the answer ids of the home layout;
// a flip card has several pages, "autozeropage" on, mouse mode 1 and parent mode 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/Rect.h"

namespace quillory {

class TObj;
class TSimMainF;
class TValData;

// A part's place, effective scales and angle in hundredths, cut toward zero and saturated to the int32
// range.
struct CardPose {
  int32_t x = 0, y = 0, scaleX = 0, scaleY = 0, angle = 0;
};

// Where an answer card lay when the home layout was recorded.
struct CardHomeRow {
  std::string card;    // the card's name
  std::string answer;  // its answer id
  CardPose pose;
};

// One running move of a part, values in hundredths.
struct CardMove {
  static constexpr int32_t kWobble = 0x10000;  // in `progress`: the celebration wobble
  TObj* part = nullptr;                        // none once the part was deleted
  int32_t progress = 0;                        // 0..100 in the low 16 bits
  int32_t xFrom = 0, yFrom = 0, xTo = 0, yTo = 0;
  int32_t scaleXFrom = 0, scaleYFrom = 0, scaleXTo = 0, scaleYTo = 0;
  int32_t angleFrom = 0, angleTo = 0;
};

class TCardData {
 public:
  // A set for `group` on its current page, driven by `engine`.
  TCardData(TSimMainF& engine, TObj& group);

  // --- Commands (the engine has lower-cased the text and checked the running board) ---
  // Runs one command: "show", "hide", "anser", "move1", "move0,0", "shuffle", "step<N>"; any other
  // text only refreshes the slots.
  void Run(std::string_view command, TObj* caller);
  // Once per run step: records the home layout after "show", advances the moves. True when the set is
  // to be freed (finished, or its group part left the running board).
  bool AnimateStep();

  // --- The operations of the commands ---
  // The number of slots not correctly filled; slots on the pages follow (page 1 filled, else 0).
  int32_t Refresh();
  int32_t CountWrong();
  // The slot on `page` of the group part (-1 current) whose box overlaps the card's most; none without
  // a home layout, outside the pages or when nothing overlaps. The earliest slot wins a tie.
  TObj* FindSlotUnder(TObj& card, int32_t page);
  // The slot takes the card: its text is the card's answer id, or that of another answer card beside
  // it whose "Group" value equals the card's, cut to a whole number.
  static bool Matches(const TObj& slot, const TObj& card, const std::string& answer);
  // Records the home layout when it is missing or empty.
  void EnsureHomeLayout();
  // The capture that "show" arms: keeps a layout whose cards all lie correctly, else records anew.
  void CaptureHomeLayout();
  // Puts the keyframes of the cards lying on slots back home (only the caller's when a card of the
  // shown page gives it) and ends the set, unless a card hid itself.
  void Hide(TObj* caller);
  // Moves every card onto a part bearing its answer id.
  void Answer();
  // Moves every card with a home row back home.
  void MoveHome();
  // After a drop: a card over its slot moves onto it, over another slot home; the held card is lifted.
  void Settle();
  // Each card moves to another card's place (or where that one was heading) and takes its stacking place.
  void Shuffle();
  // `percent` of the flip cards (rounded) turn to page 0, the rest to page 1; ends the set.
  void Step(int32_t percent);
  // `part`'s own user variable `name` (exact); none.
  static TValData* FindPartVariable(const TObj& part, const std::string& name);
  // `part` goes away: its moves end; when it is the group part the set is left without one.
  void ForgetPart(const TObj& part);
  // Forgets the home layout (a save, another page).
  void ForgetHomeLayout();

  // --- Helpers shared with the engine ---
  static bool IsAnswerCard(const TObj& part);
  // The answer id of an answer card.
  static std::string AnswerId(const TObj& part);
  // A value in hundredths, cut toward zero, saturated.
  static int32_t Hundredths(double value);
  static CardPose PoseOf(const TObj& part);
  // The number after "step": blanks and a sign, then digits up to the first other character; 0 when
  // none; saturated.
  static int32_t StepNumber(std::string_view text);

  // --- State ---
  uint8_t ShowPending = 0;
  uint8_t Finished = 0;
  TObj* GroupPart = nullptr;  // none once the group part was deleted
  int32_t Page = 0;           // -1 after a hide that found the group part on another page
  std::optional<std::vector<CardHomeRow>> HomeLayout;
  std::vector<CardMove> MoveList;
  bool Discarded = false;  // the engine frees the set after the step loop

 private:
  // The parts of one page of the group part with the boxes of cards and slots, taken once and kept
  // until something moves or the layout changes.
  struct PageScan {
    int32_t page = -1;
    std::vector<TObj*> parts;   // in page order
    std::vector<size_t> cards;  // indices into parts
    std::vector<size_t> slots;
    std::vector<TRect> boxes;  // per part; taken for cards and slots only
  };
  const PageScan& Scan(int32_t page);
  // The slot under the card at `cardIndex` of the scan; none.
  TObj* SlotUnder(const PageScan& scan, size_t cardIndex) const;
  void Invalidate() { scan_.reset(); }
  void RebuildHomeLayout();
  void IndexHomeLayout();
  const CardHomeRow* FindRow(const std::string& cardName) const;
  bool IsSlot(const TObj& part) const;
  bool HasMove(const TObj& part) const;
  // A move of `part` from its pose now to `to`.
  void AddMove(TObj& part, const CardPose& to);
  bool OnRunningBoard() const;
  TObj* GrabbedPart() const;
  // One progress step of entry `index` (with the wobble at `w`); false when the list changed meanwhile.
  bool AdvanceMove(size_t index, bool wobble, double w);
  void WobbleCards(int32_t progress);

  TSimMainF& engine_;
  std::unique_ptr<PageScan> scan_;
  std::unordered_map<std::string, size_t> rowByCard_;  // lower-cased card name -> first row
  std::unordered_set<std::string> answerIds_;          // lower-cased
  uint32_t moveGeneration_ = 0;                        // a new move list (shuffle, answer, home)
};

}  // namespace quillory
