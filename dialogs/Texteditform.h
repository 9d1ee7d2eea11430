// `TTextEditF`, the rich-text editor of text parts: a stay-on-top window beside the part with a tool
// panel, the rich edit and OK and calculation buttons. Every change in the rich edit goes into the part
// at once; the part is fitted to its text and repainted at the board window's next update pass.
#pragma once

#include <QTextEdit>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/Rect.h"
#include "platform/Richtext.h"

class QAction;
class QComboBox;
class QEventLoop;
class QLineEdit;
class QMenu;
class QKeyEvent;
class QPushButton;
class QSpinBox;

class QToolButton;

namespace quillory {

class TObj;
class TTextObjData;

// The rich edit: no wrap; cut, copy and paste go through the UI host's clipboard as "text/rtf" and
// "text/plain", and what is dropped or pasted reads through the text model.
class TRichEdit final : public QTextEdit {
 public:
  explicit TRichEdit(QWidget* parent);
  // The characters, a paragraph break as "\n".
  std::u16string Text() const;
  // The content as the text model, and replaced by one.
  platform::RichText Content() const;
  void SetContent(const platform::RichText& text);
  // The selected characters as a text model.
  platform::RichText SelectedContent() const;
  // The selection as the control reports it (start, length in UTF-16 units).
  int32_t SelStart() const;
  int32_t SelLength() const;
  void SetSelection(int32_t start, int32_t length);
  // The selection (the whole text with `all`) put on the clipboard; Cut deletes it afterwards.
  void CopyToClipboard();
  void CutToClipboard();
  // Replaces the selection by the clipboard's "text/rtf" read through the text model, else its plain
  // text; false when the clipboard gave nothing.
  bool PasteFromClipboard();
  // Replaces the selection by `text` in the format at the caret.
  void ReplaceSelection(const std::u16string& text);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  QMimeData* createMimeDataFromSelection() const override;

 private:
  void InsertModel(const platform::RichText& text);
};

class TTextEditF final : public QWidget {
 public:
  explicit TTextEditF(QWidget* owner);
  ~TTextEditF() override;
  TTextEditF(const TTextEditF&) = delete;
  TTextEditF& operator=(const TTextEditF&) = delete;

  // A text editor that exists: commands queued with an editor as their data may name one that is gone.
  static bool IsLive(const void* editor);
  // The kind data of a text part; none for any other part.
  static TTextObjData* TextDataOf(TObj* part);
  // The change flags a text change sets, and the font of a text without RTF.
  static constexpr uint8_t kTextChangeFlags = 0x73;
  static constexpr char kDefaultFont[] = "ＭＳ ゴシック";

  // What the opener gives before showing: the text template, the part's screen rectangle, the start
  // code (-2 existing text, bit 24 an empty text), and the standard-attributes mode.
  void SetOpening(TObj* templatePart, const TRect& placement, int32_t startCode, bool standardMode);
  // The global editor posts OK and calculation to the board window; the others act at once.
  void SetGlobal(bool global) { global_ = global; }
  // Binds the editor to `part` (a part of another kind counts as none).
  void SetPart(TObj* part);
  // Loads the bound part, else the work part, into the controls.
  void LoadText();
  // A part being deleted: the editor forgets it (bound, template and snapshot alike).
  void ForgetPart(TObj& part);
  // The caret goes to the end of the text with an empty selection.
  void CaretToEnd();
  // Shows the window modally (the standard-attributes editor) until it is hidden.
  void ShowModal();

  // Change path, fit and ending.
  void RichEditChange();
  void FitPartToText();
  void OKBtnClick();
  void CalcBtnClick();
  void ApplyAndClose();
  void CalcAndClose();

  // Formatting commands.
  void StyleBtnClick(QToolButton* button);
  void AlignClick(int32_t tag);
  void FontNameSelect();
  // The font dialog on the selection's font; a confirmed choice formats the selection.
  void FontNameDblClick();
  void ApplyFontSize();
  void FontMItemClick(bool larger);
  void ColorComboBoxChange();
  void FontColorClick(int32_t tag, bool selectAll);
  void ApplyLineSpace();
  void ApplyCharSpace();
  void VerticalBtnClick();
  void AutoSizeBtnClick();
  void GrayBtnClick();
  void ApplayMagBtnClick();
  void ClrAttrBtnClick();
  void ConfigBtnClick();
  void TextBkColorEditBtnClick();
  void PasteMItemClick();
  // The controls follow the selection; `fromControl` calls are ignored while busy.
  void RichEditSelectionChange(bool fromControl);

  // The part being edited: the bound part, else the work part.
  TObj* Part() const { return bound_ != nullptr ? bound_ : workPart_.get(); }
  TObj* BoundPart() const { return bound_; }
  TObj* WorkPart() const { return workPart_.get(); }

  QWidget* Panel1 = nullptr;
  QToolButton* ClrAttrBtn = nullptr;
  QToolButton* ConfigBtn = nullptr;
  QToolButton* TextBkColorEditBtn = nullptr;
  QToolButton* ApplayMagBtn = nullptr;
  QToolButton* AutoSizeBtn = nullptr;
  QToolButton* VerticalBtn = nullptr;
  QLineEdit* LineSpaceEdit = nullptr;
  QLineEdit* CharSpaceEdit = nullptr;
  QSpinBox* UpDown1 = nullptr;
  QSpinBox* UpDown2 = nullptr;
  QComboBox* FontName = nullptr;
  QComboBox* FontSize = nullptr;
  QComboBox* ColorComboBox = nullptr;
  QToolButton* BoldBtn = nullptr;
  QToolButton* ItalicBtn = nullptr;
  QToolButton* UnderlineBtn = nullptr;
  QToolButton* StrikeBtn = nullptr;
  QToolButton* LeftAlign = nullptr;
  QToolButton* CenterAlign = nullptr;
  QToolButton* RightAlign = nullptr;
  QToolButton* GrayBtn = nullptr;
  TRichEdit* RichEdit = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CalcBtn = nullptr;
  QMenu* PopupMenu1 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildPanel();
  void BuildMenu();
  void FormShow();
  void FormHide();
  void FormResize();
  void FormDeactivate();
  void PlaceButtons();
  void UpdateCaption();
  void FillFontNames();
  void SelectColorItem(uint32_t colour);
  // The whole text selected (standard mode) before a command, and collapsed after it.
  void BeginWholeText();
  void EndWholeText();
  platform::CharFormat SelectionFormat() const;
  void ApplyFormat(const std::function<void(platform::CharFormat&)>& edit);
  void EnableTools();
  void SetGrayBackground(bool grey);
  void PostFitOnce();
  void MakeNewPart();
  bool RichEditKeyDown(QKeyEvent& key);
  void ApplySpacing(bool line);
  void ResetWithTemplate(TObj& part);
  void ResetWithoutTemplate(TObj& part);
  void ResetPlacement(TObj& part);

  TObj* bound_ = nullptr;
  std::unique_ptr<TObj> workPart_;
  std::unique_ptr<TObj> snapshot_;
  TObj* template_ = nullptr;
  TRect placement_;
  int32_t startCode_ = 0;
  bool standardMode_ = false;
  bool global_ = false;
  bool busy_ = false;
  bool fitPending_ = false;
  bool notYetLoaded_ = true;
  bool firstShow_ = true;
  bool listDropped_ = false;
  // The editor's own colour, font, effect or frame dialog is open: losing activation to it does not
  // close the window.
  bool ownDialogOpen_ = false;
  // The loop of a modal show, ended by hiding.
  QEventLoop* modalLoop_ = nullptr;
};

}  // namespace quillory
