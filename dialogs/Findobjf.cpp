/*
 * Searches the whole tree of board parts for a keyword and lists the hits in a grid from which a
 * part can be made active. A search fills `foundList_` in tree order; `FillResultGrid` derives
 * `shownList_` from it in the chosen sort order, and grid row i stands for `shownList_[i]`.
 * `followedPart_` ties the window to the board: it supplies the tree to search, gets the row mark
 * and tells a first click from a repeated one. These lists hold plain pointers, so `ForgetPart`
 * has to run while a part that is going away is still whole. Keys typed in the keyword box or the
 * grid are offered to the shell before the widgets see them.
 */
#include "dialogs/Findobjf.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <unordered_set>

#include "board/Obj.h"
#include "core/Casefold.h"
#include "core/Msgbox.h"
#include "dialogs/Dialogform.h"
#include "platform/Textengine.h"
#include "platform/qt/Qtkeys.h"
#include "platform/qt/Qtuihost.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory {
namespace {

const char kFindObjFontName[] = "ＭＳ Ｐゴシック";
constexpr int kFindObjFontPixels = 12;
constexpr int kFindObjWidth = 584;
constexpr int kFindObjHeight = 320;
constexpr int kFindObjColumns = 7;
// The widths add up to 544, which leaves 40 of the window's 584 pixels for margins and a scroll
// bar.
constexpr int kFindObjColumnWidths[kFindObjColumns] = {16, 96, 96, 96, 48, 96, 96};
const char* const kFindObjColumnTitles[kFindObjColumns] = {"",     "ﾃｷｽﾄ(@T)", "親部品名", "部品名",
                                                           "種類", "部品ﾒﾓ",   "関係式"};
const char kFindObjSortMark[] = " ▲";
const char kFindObjRowMark[] = "■";
const char kFindObjCaption[] = "部品検索 - ";
// The history holds the newest keyword and at most this many before it.
constexpr int kFindObjOlderKeywords = 20;
// A cell shows the start of a long text; the search still reads all of it.
constexpr qsizetype kFindObjCellChars = 256;
// Control characters: Ctrl with a letter gives the letter's place in the alphabet, so Ctrl+F is 6.
constexpr char16_t kFindObjEnter = 13;
constexpr char16_t kFindObjCtrlF = 6;
constexpr char16_t kFindObjSpace = 32;
// The two characters backslash and n break a hint's title from its body.
const char kFindExecBtnHint[] =
    "検索\\nこのボタンを押すことで左側のｷｰﾜｰﾄﾞの文字列を含む部品を検索ます。"
    "ｷｰﾜｰﾄﾞが空の場合は全部品の一覧が表示されます。"
    "ｷｰﾜｰﾄﾞは直接入力だけでなく部品選択や検索結果のｸﾘｯｸでも設定可能です。";
const char kFindObjKeywordHint[] =
    "検索ｷｰﾜｰﾄﾞ\\n検索ｷｰﾜｰﾄﾞ文字列です。検索ﾎﾞﾀﾝかｴﾝﾀｰｷｰで検索します。"
    "部品選択時はﾃｷｽﾄか部品名が設定され、検索結果をｸﾘｯｸ時はｸﾘｯｸした文字列が設定されます";
const char kFindObjGridHint[] =
    "検索結果\\n検索結果の一覧です。ｸﾘｯｸで部品の選択を行います。"
    "複数ﾍﾟｰｼﾞに同じ部品がある場合はｸﾘｯｸやｽﾍﾟｰｽｷｰで親のﾍﾟｰｼﾞが変わります。桁名ｸﾘｯｸで表示順が変わります。";

QString FindObjHint(const char* hint) { return QString::fromUtf8(hint).replace("\\n", "\n"); }

QString FindObjUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The start of a long text, never cut inside a surrogate pair.
QString FindObjCellText(const std::string& text) {
  // Only the first 1024 bytes of a longer text are decoded. A UTF-16 unit needs at most three
  // bytes of UTF-8, so these give well over 256 units, and a character split at the byte cut lies
  // in the part truncated below.
  QString s = FindObjUtf8(
      text.size() <= static_cast<size_t>(kFindObjCellChars) ? text : text.substr(0, kFindObjCellChars * 4));
  if (s.size() <= kFindObjCellChars) return s;
  // If unit 255 is the first half of a pair, the cut falls at 255 units instead of 256.
  s.truncate(s.at(kFindObjCellChars - 1).isHighSurrogate() ? kFindObjCellChars - 1 : kFindObjCellChars);
  return s;
}

// The root has no parent and shows "/" in its place.
std::string FindObjParentName(const TObj& part) { return part.parent != nullptr ? part.parent->name : "/"; }

// The text a sort column orders by.
std::string FindObjSortKey(const TObj& part, int32_t column) {
  switch (column) {
    case 1:
      return TrimmedText(part.text);
    case 2:
      return FindObjParentName(part);
    case 3:
      return part.name;
    case 4:
      return part.GetKindName();
    case 5:
      return TrimmedText(part.memo);
    default:
      return TrimmedText(part.scriptData.script);
  }
}

// The found parts in the order of a sort column: parts with a key ordered by key, a blank and the found
// index, ignoring case; parts without one after them in found order.
std::vector<TObj*> FindObjSorted(const std::vector<TObj*>& found, int32_t column) {
  struct Keyed {
    std::u16string key;
    TObj* part;
  };
  std::vector<Keyed> keyed;
  std::vector<TObj*> unkeyed;
  for (size_t i = 0; i < found.size(); ++i) {
    TObj* part = found[i];
    // Entries that `ForgetPart` set to null count as parts without a key and go to the end.
    const std::string key = part != nullptr ? FindObjSortKey(*part, column) : std::string();
    if (key.empty()) {
      unkeyed.push_back(part);
    } else {
      // The index makes every key different, so the order is fixed although `std::sort` is not
      // stable. It compares as text: of two parts named "box", found index 10 comes before index
      // 2.
      keyed.push_back({FoldCase(key + " " + std::to_string(i)), part});
    }
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  std::vector<TObj*> sorted;
  sorted.reserve(found.size());
  for (const Keyed& k : keyed) sorted.push_back(k.part);
  sorted.insert(sorted.end(), unkeyed.begin(), unkeyed.end());
  return sorted;
}

// Visits a part before its children. `keyword` must already be case-folded, since only the part's
// own text is folded here; an empty keyword takes every part.
void FindObjSearchSubtree(TObj& part, const std::u16string& keyword, std::vector<TObj*>& found) {
  if (keyword.empty() || FoldCase(FindObjSearchText(part)).find(keyword) != std::u16string::npos)
    found.push_back(&part);
  for (const auto& child : part.children) FindObjSearchSubtree(*child, keyword, found);
}

void FindObjCollectSubtree(TObj& part, std::unordered_set<const TObj*>& parts) {
  parts.insert(&part);
  for (const auto& child : part.children) FindObjCollectSubtree(*child, parts);
}

// The pages of the part's parent that hold the part.
std::vector<int32_t> FindObjPagesHolding(TObj& part) {
  // The part must have a parent. The pages come out in ascending order, which the searches for the
  // next page rely on.
  std::vector<int32_t> pages;
  for (int32_t page = 0; page < part.parent->PageCount(); ++page)
    if (part.GetPlacement(page) != nullptr) pages.push_back(page);
  return pages;
}

// The hourglass, with the mouse held by `form`, for as long as a search runs.
class FindObjWaitCursor {
 public:
  // Tied to a scope so that the cursor and the mouse capture are given back on every way out of
  // the search.
  explicit FindObjWaitCursor(const QWidget& form) {
    platform::Ui().SetScreenCursor(platform::crHourGlass);
    platform::Ui().CaptureMouse(platform::IdOf(&form));
  }
  ~FindObjWaitCursor() {
    platform::Ui().ReleaseMouseCapture();
    platform::Ui().SetScreenCursor(platform::crDefault);
  }
  FindObjWaitCursor(const FindObjWaitCursor&) = delete;
  FindObjWaitCursor& operator=(const FindObjWaitCursor&) = delete;
};

// Eats the application's hints.
class FindObjHintBlock final : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// The keyword box: the application shows no hints while its history list is open.
class FindObjKeywordBox final : public QComboBox {
 public:
  explicit FindObjKeywordBox(QWidget* parent) : QComboBox(parent) {}
  void showPopup() override {
    QToolTip::hideText();
    // The filter sits on the application object because hints of any widget must be stopped, not
    // just those of this box.
    QCoreApplication::instance()->installEventFilter(&hintBlock_);
    QComboBox::showPopup();
  }
  void hidePopup() override {
    QComboBox::hidePopup();
    // Qt ignores the removal of a filter that is not installed, so hiding a list that was never
    // opened does no harm.
    QCoreApplication::instance()->removeEventFilter(&hintBlock_);
  }

 private:
  FindObjHintBlock hintBlock_;
};

}  // namespace

// The fields are joined by blanks into one string, so a keyword may span two neighbours: text
// "lamp" and name "L1" are found by "lamp l1" once both sides are folded.
std::string FindObjSearchText(const TObj& part) {
  std::string s;
  // The 64 extra bytes allow for the kind, the parent's name and the blanks; a longer result
  // merely grows the string.
  s.reserve(part.text.size() + part.name.size() + part.memo.size() + part.scriptData.script.size() + 64);
  s.append(part.text).append(" ").append(part.name).append(" ").append(part.GetKindName()).append(" ");
  s.append(part.memo).append(" ").append(part.scriptData.script).append(" ").append(FindObjParentName(part));
  return s;
}

std::vector<TObj*> FindObjSearchTree(TObj& root, const std::u16string& foldedKeyword) {
  std::vector<TObj*> found;
  FindObjSearchSubtree(root, foldedKeyword, found);
  return found;
}

TFindObjF::TFindObjF()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      KeywordComboBox(new FindObjKeywordBox(this)),  // the children are owned by the window
      FindExecBtn(new QPushButton(QString::fromUtf8("検索"), this)),
      ObjStringGrid(new QTableWidget(this)) {
  setObjectName("FindObjF");
  setWindowTitle(QString::fromUtf8("部品検索"));
  resize(kFindObjWidth, kFindObjHeight);
  setMinimumSize(200, 120);
  QFont font(QString::fromStdString(platform::FontFamilyFor(kFindObjFontName)));
  font.setPixelSize(kFindObjFontPixels);
  setFont(font);

  KeywordComboBox->setObjectName("KeywordComboBox");
  KeywordComboBox->setEditable(true);
  // The history is kept by the search itself.
  KeywordComboBox->setInsertPolicy(QComboBox::NoInsert);
  KeywordComboBox->setToolTip(FindObjHint(kFindObjKeywordHint));
  KeywordComboBox->installEventFilter(this);

  FindExecBtn->setObjectName("FindExecBtn");
  FindExecBtn->setToolTip(FindObjHint(kFindExecBtnHint));
  FindExecBtn->setAutoDefault(false);
  connect(FindExecBtn, &QPushButton::clicked, this, [this] { FindExecBtnClick(); });

  ObjStringGrid->setObjectName("ObjStringGrid");
  ObjStringGrid->setToolTip(FindObjHint(kFindObjGridHint));
  ObjStringGrid->setColumnCount(kFindObjColumns);
  // One row stays even without results; it has no part behind it, and a click on it clears the
  // keyword.
  ObjStringGrid->setRowCount(1);
  ObjStringGrid->verticalHeader()->hide();
  ObjStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ObjStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  // Scrolling by item makes the scroll bar's value a row number, which `MarkFollowedRow` depends
  // on.
  ObjStringGrid->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  ObjStringGrid->setWordWrap(false);
  QHeaderView* header = ObjStringGrid->horizontalHeader();
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  // This is also the narrowest a user can drag the other columns.
  header->setMinimumSectionSize(kFindObjColumnWidths[0]);
  for (int c = 0; c < kFindObjColumns; ++c) {
    ObjStringGrid->setHorizontalHeaderItem(c,
                                           new QTableWidgetItem(QString::fromUtf8(kFindObjColumnTitles[c])));
    header->resizeSection(c, kFindObjColumnWidths[c]);
  }
  // The marker column keeps its width; the others can be resized.
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  connect(header, &QHeaderView::sectionPressed, this,
          [this](int column) { ObjStringGridHeaderClick(column); });
  connect(ObjStringGrid, &QTableWidget::cellClicked, this,
          [this](int row, int column) { ObjStringGridClick(row, column); });
  ObjStringGrid->installEventFilter(this);

  auto* top = new QHBoxLayout;
  top->addWidget(KeywordComboBox, 1);
  top->addWidget(FindExecBtn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  layout->addLayout(top);
  layout->addWidget(ObjStringGrid, 1);
  ConstrainWindowPos(*this);
}

// --- Following and selecting parts ---

void TFindObjF::FollowActivePart(TObj* part) {
  if (part == nullptr) part = RunService().RunningRoot();
  // Returning here for the part already followed keeps a keyword typed meanwhile from being
  // overwritten.
  if (part == followedPart_) return;
  followedPart_ = part;
  MarkFollowedRow();
  // With no part at all the mark is gone but the keyword stays.
  if (part == nullptr) return;
  const std::string text = TrimmedText(part->text);
  SetKeywordText(text.empty() ? part->name : text);
}

void TFindObjF::SetKeywordText(const std::string& text) {
  // Text that differs only in case is left alone, so the box keeps what was typed and the place of
  // its caret.
  if (FoldCase(KeywordComboBox->currentText().toStdString()) != FoldCase(text))
    KeywordComboBox->setEditText(FindObjUtf8(text));
}

void TFindObjF::SelectPart(TObj& part) {
  // Picks the nearest page from the parent's current one onwards, or else the first. With the
  // parent on page 2, a part on pages 0, 3 and 5 leads to 3, and one on 0 and 1 leads to 0. It
  // stays -1 for the root and for a part that no page holds.
  int32_t page = -1;
  if (part.parent != nullptr) {
    const std::vector<int32_t> pages = FindObjPagesHolding(part);
    const auto atOrAfter =
        std::find_if(pages.begin(), pages.end(), [&part](int32_t p) { return p >= part.parent->pageIndex; });
    if (atOrAfter != pages.end()) {
      page = *atOrAfter;
    } else if (!pages.empty()) {
      page = pages.front();
    }
  }
  BringIntoView(part, page);
}

// Each ancestor not on its own parent's current page makes that parent go to the first page that holds
// it, then the parent goes to `page` (-1 keeps it), and the part becomes the active part. A page change
// re-applies the children's keyframes, their page positions included, so the levels are set from the top
// down: a lower level set first would be undone. Only a running board moves.
void TFindObjF::BringIntoView(TObj& part, int32_t page) {
  if (!ModeFlags().BoardRunning) return;
  std::vector<TObj*> ancestors;
  // Collects from the nearest ancestor upwards and stops below the root, which lies on no page;
  // the reverse loop then works from the top down.
  for (TObj* a = part.parent; a != nullptr && a->parent != nullptr; a = a->parent) ancestors.push_back(a);
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    TObj& owner = *(*it)->parent;
    // An ancestor already on view keeps its parent's page, even if an earlier page holds it too.
    if ((*it)->GetPlacement(owner.pageIndex) != nullptr) continue;
    const std::vector<int32_t> pages = FindObjPagesHolding(**it);
    if (!pages.empty()) owner.SetPagePos(pages.front());
  }
  if (part.parent != nullptr && page >= 0) part.parent->SetPagePos(page);
  // The root itself never becomes the active part; choosing it clears the active part instead.
  RunService().SetActivePart(part.parent != nullptr ? &part : nullptr);
}

void TFindObjF::ForgetPart(TObj& part) {
  // The subtree is read from the part, which is still whole: the lists may hold parts already gone.
  std::unordered_set<const TObj*> going;
  FindObjCollectSubtree(part, going);
  // Entries are set to null, not erased, so that grid rows and `shownList_` keep the same
  // numbering. Only the pointer values are compared, so an entry is never followed to a part
  // already gone.
  auto forget = [&going](TObj*& entry) {
    if (going.contains(entry)) entry = nullptr;
  };
  std::for_each(foundList_.begin(), foundList_.end(), forget);
  std::for_each(shownList_.begin(), shownList_.end(), forget);
  if (going.contains(followedPart_)) {
    // A null followed part also makes the search button do nothing until another part is followed.
    followedPart_ = nullptr;
    MarkFollowedRow();
  }
}

// --- Searching ---

void TFindObjF::FindExecBtnClick() {
  if (!isVisible() || followedPart_ == nullptr) return;
  const FindObjWaitCursor wait(*this);
  PutKeywordFirstInHistory();
  lowerKeyword_ = FoldCase(keyword_);
  SetCaption();
  // The followed part only leads to the root; the search covers the whole tree, wherever in it
  // that part lies.
  TObj* root = followedPart_;
  while (root->parent != nullptr) root = root->parent;
  foundList_ = FindObjSearchTree(*root, lowerKeyword_);
  FillResultGrid();
}

void TFindObjF::PutKeywordFirstInHistory() {
  // Read before the list changes, because removing the current item can change the edit text; the
  // text is put back at the end.
  keyword_ = KeywordComboBox->currentText().toStdString();
  const std::u16string folded = FoldCase(keyword_);
  for (int i = 0; i < KeywordComboBox->count(); ++i) {
    if (FoldCase(KeywordComboBox->itemText(i).toStdString()) != folded) continue;
    KeywordComboBox->removeItem(i);
    // One removal is enough, as each search takes out the old entry before it inserts the new one.
    break;
  }
  // Trimming comes before inserting: with 21 entries a new keyword drops the oldest, leaving 20,
  // and then makes 21 again. A repeated keyword has already left 20, so nothing is dropped.
  while (KeywordComboBox->count() > kFindObjOlderKeywords)
    KeywordComboBox->removeItem(KeywordComboBox->count() - 1);
  KeywordComboBox->insertItem(0, FindObjUtf8(keyword_));
  KeywordComboBox->setEditText(FindObjUtf8(keyword_));
}

void TFindObjF::SetCaption() {
  setWindowTitle(QString::fromUtf8(kFindObjCaption) + "\"" + FindObjUtf8(keyword_) + "\"");
}

// --- The result grid ---

void TFindObjF::FillResultGrid() {
  // All titles are written anew so that the mark disappears from the column sorted before.
  for (int c = 1; c < kFindObjColumns; ++c) {
    QString title = QString::fromUtf8(kFindObjColumnTitles[c]);
    if (c == sortColumn_) title += QString::fromUtf8(kFindObjSortMark);
    ObjStringGrid->horizontalHeaderItem(c)->setText(title);
  }
  // Sort column -1, and 0 from a click on the marker column's header, both mean the order of
  // finding.
  shownList_ =
      sortColumn_ >= 1 && sortColumn_ < kFindObjColumns ? FindObjSorted(foundList_, sortColumn_) : foundList_;
  ObjStringGrid->setUpdatesEnabled(false);
  ObjStringGrid->clearContents();
  ObjStringGrid->setRowCount(std::max<int>(1, static_cast<int>(shownList_.size())));
  for (size_t i = 0; i < shownList_.size(); ++i) {
    const TObj* part = shownList_[i];
    // A forgotten part leaves its row blank, so the rows below still match their index in
    // `shownList_`.
    if (part == nullptr) continue;
    const int row = static_cast<int>(i);
    const std::string parent = FindObjParentName(*part);
    const std::string kind = part->GetKindName();
    // The order has to match the column titles from column 1 on. `parent` and `kind` are locals
    // because the array only points at its strings.
    const std::string* texts[] = {&part->text, &parent,     &part->name,
                                  &kind,       &part->memo, &part->scriptData.script};
    for (int c = 1; c < kFindObjColumns; ++c)
      ObjStringGrid->setItem(row, c, new QTableWidgetItem(FindObjCellText(*texts[c - 1])));
  }
  ObjStringGrid->setUpdatesEnabled(true);
  // `clearContents` removed the mark, so the old row number must not be used to clear one.
  markedRow_ = 0;
  MarkFollowedRow();
}

void TFindObjF::MarkFollowedRow() {
  // `markedRow_` counts from 1, and 0 means that no row is marked.
  const int rows = static_cast<int>(shownList_.size());
  if (markedRow_ >= 1 && markedRow_ <= rows)
    if (QTableWidgetItem* cell = ObjStringGrid->item(markedRow_ - 1, 0)) cell->setText({});
  // A null followed part is not looked up: it would match the null entry of a forgotten part.
  const auto at = followedPart_ != nullptr ? std::find(shownList_.begin(), shownList_.end(), followedPart_)
                                           : shownList_.end();
  markedRow_ = at != shownList_.end() ? static_cast<int32_t>(at - shownList_.begin()) + 1 : 0;
  if (markedRow_ == 0) return;
  const int row = markedRow_ - 1;
  ObjStringGrid->setItem(row, 0, new QTableWidgetItem(QString::fromUtf8(kFindObjRowMark)));
  // The scroll range follows the rows only once the view has laid them out.
  ObjStringGrid->doItemsLayout();
  QScrollBar& bar = *ObjStringGrid->verticalScrollBar();
  const int rowHeight = std::max(1, ObjStringGrid->verticalHeader()->defaultSectionSize());
  const int visible = std::max(1, ObjStringGrid->viewport()->height() / rowHeight);
  // A row already in view does not scroll the grid.
  if (row >= bar.value() && row < bar.value() + visible) return;
  // Puts the row in the middle, within the ends of the list. With 100 rows and 10 visible, row 50
  // gives top row 45, row 98 gives 90 instead of 93, and row 2 gives 0 instead of -3.
  bar.setValue(std::max(0, std::min(row - visible / 2, rows - visible)));
}

void TFindObjF::ObjStringGridHeaderClick(int column) {
  // A second click on the sorted column returns to the order of finding.
  sortColumn_ = column == sortColumn_ ? -1 : column;
  FillResultGrid();
}

void TFindObjF::ObjStringGridClick(int row, int column) {
  const QTableWidgetItem* cell = ObjStringGrid->item(row, column);
  // Copied first, as it becomes the keyword only after the part has been brought into view. A long
  // text arrives as shortened for the cell.
  const std::string clicked = cell != nullptr ? cell->text().toStdString() : std::string();
  TObj* part = row >= 0 && row < static_cast<int>(shownList_.size()) ? shownList_[row] : nullptr;
  if (part == nullptr) {
    SetKeywordText({});
    return;
  }
  // A first click takes the lowest page that holds the part, whatever page the parent shows. For
  // pages 0 and 3 the first click goes to 0, the second to 3 and the third back to 0.
  int32_t page = -1;
  if (part->parent != nullptr) {
    const std::vector<int32_t> pages = FindObjPagesHolding(*part);
    // A further click on the followed part steps its parent on to the next page that holds it.
    const auto next = part == followedPart_
                          ? std::find_if(pages.begin(), pages.end(),
                                         [part](int32_t p) { return p > part->parent->pageIndex; })
                          : pages.begin();
    if (next != pages.end()) {
      page = *next;
    } else if (!pages.empty()) {
      page = pages.front();
    }
  }
  // This has to follow the choice of page, which compares with the part followed before. It comes
  // ahead of `BringIntoView` so that a `FollowActivePart` call for the same part returns at once
  // and leaves the keyword alone.
  if (part != followedPart_) {
    followedPart_ = part;
    MarkFollowedRow();
  }
  BringIntoView(*part, page);
  SetKeywordText(clicked);
}

// --- The window ---

void TFindObjF::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FormShow();
}

void TFindObjF::FormShow() {
  PlaceFormAtCursor(platform::IdOf(this));
  raise();
  SetCaption();
  // A window manager need not give a new stay-on-top window the keyboard: typing meant for the keyword
  // would go on to the board and make a text part there.
  activateWindow();
  KeywordComboBox->setFocus();
  // A part that became active while the window was hidden is picked up here, and its text or name
  // becomes the keyword.
  FollowActivePart(RunService().ActivePart());
}

bool TFindObjF::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || (watched != KeywordComboBox && watched != ObjStringGrid))
    return QWidget::eventFilter(watched, event);
  return HandleKey(*static_cast<QKeyEvent*>(event), watched == ObjStringGrid);
}

// True means the key is used up and the widget never gets it. The shell sees the key code first,
// then each character that is not Enter, Ctrl+F or a Space in the grid; it consumes one by setting
// it to 0.
bool TFindObjF::HandleKey(QKeyEvent& event, bool grid) {
  ShellServices& shell = ShellService();
  if (uint16_t key = platform::VirtualKeyOf(event.key(), event.modifiers()); key != 0) {
    shell.ForwardKeyDown(key, platform::ShiftStateOf(event.modifiers(), QGuiApplication::mouseButtons()));
    if (key == 0) return true;
  }
  for (const char16_t c : platform::CharactersOf(event.key(), event.modifiers(), event.text())) {
    if (c == kFindObjEnter) {
      FindExecBtnClick();
      return true;
    }
    if (c == kFindObjCtrlF) {
      hide();
      return true;
    }
    if (grid && c == kFindObjSpace) {
      // With no current cell the row is -1, which counts as a click on an empty row and clears the
      // keyword.
      ObjStringGridClick(ObjStringGrid->currentRow(), std::max(0, ObjStringGrid->currentColumn()));
      return true;
    }
    // A copy, because the shell may change the character it is handed and `c` is constant.
    uint16_t character = c;
    shell.ForwardKeyPress(character);
    if (character == 0) return true;
  }
  return false;
}

}  // namespace quillory
