// TFindObjF: the part search window. One keyword is matched against each part's texts at once; the
// result grid selects parts and steps their parents through the pages they stand on.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QKeyEvent;
class QPushButton;
class QTableWidget;

namespace quillory {

class TObj;

// The part's search text: its text, name, kind name, memo and script, then its parent's name ("/"
// without parent), with a blank between each two.
std::string FindObjSearchText(const TObj& part);
// The parts of the tree below and with `root`, in pre-order, whose search text contains the folded
// keyword (core/Casefold.h); every part when it is empty.
std::vector<TObj*> FindObjSearchTree(TObj& root, const std::u16string& foldedKeyword);

class TFindObjF : public QWidget {
 public:
  TFindObjF();

  // Follows the run engine's active part (none: its running root) when it differs from the followed
  // part: the marker moves and the keyword box gets the part's trimmed text, else its name.
  void FollowActivePart(TObj* part);
  // Writes the keyword box unless it already holds `text` ignoring case.
  void SetKeywordText(const std::string& text);
  // Brings `part` into view on the first of its parent's pages at or after the current one (else the
  // first) and makes it the active part; the followed part and the keyword stay.
  void SelectPart(TObj& part);
  // `part` is being deleted: the entries of it and of its subtree become empty and none of them stays
  // followed, whether the window is shown or not.
  void ForgetPart(TObj& part);

  // The handlers of the controls.
  void FindExecBtnClick();
  // A click on the grid's result row `row` (0 the first result) in column `column`.
  void ObjStringGridClick(int row, int column);
  // A press on header cell `column`: that column orders the rows, or the found order when it already did.
  void ObjStringGridHeaderClick(int column);

  TObj* FollowedPart() const { return followedPart_; }
  const std::string& Keyword() const { return keyword_; }
  // The found parts in grid order; an entry is none when its part was deleted.
  const std::vector<TObj*>& ShownList() const { return shownList_; }
  int32_t SortColumn() const { return sortColumn_; }
  // The result row that carries the marker, counted from 1; 0 when none does.
  int32_t MarkedRow() const { return markedRow_; }

  QComboBox* const KeywordComboBox;
  QPushButton* const FindExecBtn;
  QTableWidget* const ObjStringGrid;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  void FillResultGrid();
  void MarkFollowedRow();
  void SetCaption();
  void PutKeywordFirstInHistory();
  void BringIntoView(TObj& part, int32_t page);
  // The keys of the keyword box (`grid` false) and of the grid: true when the key was used up.
  bool HandleKey(QKeyEvent& event, bool grid);

  int32_t sortColumn_ = 0;
  int32_t markedRow_ = 0;
  TObj* followedPart_ = nullptr;
  std::string keyword_;
  std::u16string lowerKeyword_;
  std::vector<TObj*> foundList_;
  std::vector<TObj*> shownList_;
};

}  // namespace quillory
