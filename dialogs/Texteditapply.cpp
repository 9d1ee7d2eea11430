// The text editor's change path into the part, its fit, the two ways of ending editing, and the
// formatting commands of its tool panel and menu, resetting included.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <string>

#include "board/Obj.h"
#include "board/Objkind.h"
#include "board/Sysvar.h"
#include "core/Vfile.h"
#include "dialogs/Colorcombo.h"
#include "dialogs/Services.h"
#include "dialogs/Textedit.h"
#include "dialogs/Texteditform.h"
#include "journal/Services.h"
#include "parts/Textobj.h"
#include "platform/Codepage.h"
#include "platform/Textengine.h"
#include "platform/Uihost.h"
#include "platform/qt/Richdocument.h"
#include "run/Printlines.h"
#include "run/Services.h"
#include "shell/Boardview.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

constexpr uint8_t kGreyChangeFlag = 0x10;
constexpr int32_t kFitCommand = 16;
constexpr int32_t kEffectCommand = 14;
constexpr int32_t kFrameCommand = 15;
constexpr int32_t kOkCommand = 68;
constexpr int32_t kCalcCommand = 69;

// Copies the template's stream `suffix` over the part's.
void CopyTemplateStream(TObj& templatePart, TObj& part, const char* suffix) {
  if (!templatePart.root->container || !part.root->container) return;
  TVFile from(templatePart.root->container.get(), templatePart.GetFullPath() + suffix);
  TVFile to(part.root->container.get(), part.GetFullPath() + suffix);
  // Emptied before the copy so that no tail of a longer old stream is left behind.
  to.Clear();
  from.CopyTo(&to);
}

// The effect and frame dialogs open at once over the desktop, or while busy commands wait in the board
// window's queue; otherwise they come through it.
bool DialogsOpenAtOnce() {
  ShellServices& shell = ShellService();
  return shell.DesktopDisplayMode() || shell.CommandBusy();
}

}  // namespace

// --- Change path ---

void TTextEditF::RichEditChange() {
  // The modified flag is the gate: commands that change the part without typing set it by hand to
  // get through here. It is dropped before the work starts, and busy_ keeps out changes the editor
  // makes to its own document.
  if (!busy_ && RichEdit->document()->isModified()) {
    RichEdit->document()->setModified(false);
    TObj* part = Part();
    if (part == nullptr) {
      fitPending_ = true;
    } else {
      const int32_t selStart = RichEdit->SelStart(), selLength = RichEdit->SelLength();
      // While the text counts as not yet loaded, the part's data takes the content, but Text, the
      // event, the journal entry and the making of a new part are all skipped.
      const bool wasNotLoaded = notYetLoaded_;
      if (TTextObjData* data = TextDataOf(part)) {
        platform::RichText content = RichEdit->Content();
        const int32_t before = content.Length();
        data->SetFromRichEdit(&content, false, nullptr);
        if (content.Length() != before) {
          // The characters past what a text holds leave the editor too.
          busy_ = true;
          QTextCursor cut(RichEdit->document());
          cut.setPosition(content.Length());
          cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
          cut.removeSelectedText();
          RichEdit->document()->setModified(false);
          busy_ = false;
        }
        if (!wasNotLoaded) {
          const std::u16string text = content.PlainText();
          data->Text = text;
          const std::string old = part->text;
          const std::string now = platform::Utf16ToUtf8(text);
          // A pure format change leaves the characters equal, yet listeners must still hear of it,
          // so the event is then fired directly.
          if (now != old)
            part->SetObjText(now);
          else
            part->FireEvent(SysVarCode::Text);
          JournalService().NotifyPropertyChanged(*part, SysVarCode::Text, nullptr,
                                                 OldValue(std::string_view(old)), -1);
          // Comes after the data and text are stored, because MakeNewPart clones the work part as
          // it stands.
          if (!text.empty() && bound_ == nullptr) MakeNewPart();
        }
        fitPending_ = true;
      }
      notYetLoaded_ = wasNotLoaded;
      // Writing into the part may move the caret; the user's selection is put back with busy_ up
      // so that the handlers stay quiet.
      if (RichEdit->SelStart() != selStart || RichEdit->SelLength() != selLength) {
        busy_ = true;
        RichEdit->SetSelection(selStart, selLength);
        busy_ = false;
      }
    }
  }
  // Stands outside the test above, so a fit left over from an earlier call is posted even when
  // nothing has changed.
  if (fitPending_) PostFitOnce();
}

void TTextEditF::PostFitOnce() {
  TObj* part = Part();
  if (part == nullptr) return;
  ShellServices& shell = ShellService();
  // The fit runs later from the queue, and one that is waiting covers the changes made until then:
  // ten quick keystrokes cost one fit.
  if (shell.CountEditorCommands(kFitCommand, this, part) == 0)
    shell.PostEditorCommand(kFitCommand, this, part);
}

// Turns the work part into a child of the document root, placed by the pointer, since typing
// itself has no position. Without an engine the pointer counts as (0, 0).
void TTextEditF::MakeNewPart() {
  TObj* root = ShellService().DocumentRoot();
  if (root == nullptr || TextDataOf(workPart_.get()) == nullptr) return;
  TObj& part = TObj::Clone(*root, *workPart_, -1);
  // Bound before the active part changes and the journal hears of it, so that anything they call
  // back finds the editor attached.
  bound_ = &part;
  TKRExeDM* engine = ExeDM();
  const int32_t px = engine != nullptr ? engine->PointerX : 0, py = engine != nullptr ? engine->PointerY : 0;
  const bool onToolbar = engine != nullptr && engine->IsPointOnToolbar(px, py);
  const BoardViewTransform& view = ViewTransform();
  const textedit::BoardPoint at = textedit::NewPartPosition(
      px, py, view.scaleX, view.scaleY, view.offsetX, view.offsetY, onToolbar, root->width, root->height);
  part.SetX(at.x);
  part.SetY(at.y);
  RunService().SetActivePart(&part);
  JournalService().NotifyPartAddedOrRemoved(nullptr, &part, -1, nullptr);
}

void TTextEditF::FitPartToText() {
  // Cleared first, so that a request raised by the resizing or the change flags below shows up as
  // set again further down.
  fitPending_ = false;
  TObj* part = Part();
  TTextObjData* data = TextDataOf(part);
  if (data == nullptr) return;
  const TRect measured = data->MeasureText(false);
  if (const std::optional<TRect> rect =
          textedit::FitRect(measured, part->width, part->height, data->AutoSize != 0))
    part->SetContentSize(rect->left, rect->top, rect->right, rect->bottom, nullptr);
  data->MarkChanged(nullptr);
  part->SetChangeFlags(part->changeFlags | kTextChangeFlags);
  ShellService().RequestBoardUpdate();
  if (fitPending_) {
    // The re-post blocks no keys: the fit that asks for it is already running.
    ShellServices& shell = ShellService();
    const bool keysBlocked = shell.CommandBusy();
    shell.PostEditorCommand(kFitCommand, this, part);
    shell.SetCommandBusy(keysBlocked);
  }
  data->Save(nullptr);
}

void TTextEditF::OKBtnClick() {
  if (global_) {
    ShellService().PostCommand(kOkCommand, nullptr, 0);
    return;
  }
  ApplyAndClose();
}

void TTextEditF::ApplyAndClose() {
  // Writes what the part does not have yet; with an unmodified document it only posts a fit that
  // is still pending.
  RichEditChange();
  close();
}

void TTextEditF::CalcBtnClick() {
  if (!standardMode_) ShellService().PostEditorCommand(kCalcCommand, this, nullptr);
}

void TTextEditF::CalcAndClose() {
  if (!standardMode_ && bound_ != nullptr) {
    RichEditChange();
    // RichEditChange fires events and informs the journal, which may end the binding, so bound_ is
    // tested again before the calculation.
    if (bound_ != nullptr) {
      TObj* part = bound_;
      RunService().SetActivePart(part);
      RunService().CalcTextPart(*part);
    }
  }
  close();
}

// --- Formatting ---

void TTextEditF::BeginWholeText() {
  // In standard mode a format command covers the whole text, whatever is selected. busy_ hides the
  // temporary selection from RichEditSelectionChange, and its former value is restored because a
  // caller may already hold it. Pair with EndWholeText.
  if (!standardMode_) return;
  const bool wasBusy = busy_;
  busy_ = true;
  RichEdit->selectAll();
  busy_ = wasBusy;
}

void TTextEditF::EndWholeText() {
  if (!standardMode_) return;
  // Writes before the selection is dropped. If the command has already written, the cleared
  // modified flag prevents a second write.
  RichEditChange();
  QTextCursor cursor = RichEdit->textCursor();
  cursor.clearSelection();
  RichEdit->setTextCursor(cursor);
}

// The selection's characters, or the format typing takes at an insertion point, changed by `edit`.
void TTextEditF::ApplyFormat(const std::function<void(platform::CharFormat&)>& edit) {
  const int32_t start = RichEdit->SelStart(), length = RichEdit->SelLength();
  if (length == 0) {
    platform::CharFormat format = platform::FromQtFormat(RichEdit->currentCharFormat());
    edit(format);
    RichEdit->setCurrentCharFormat(platform::ToQtFormat(format));
    return;
  }
  // The selection is changed in a copy of the whole content, which is then loaded back. Loading
  // may lose the selection and runs under busy_, so the selection and the modified flag are set by
  // hand afterwards. Writing into the part is left to the caller's RichEditChange.
  platform::RichText content = RichEdit->Content();
  content.ChangeFormat(start, length, edit);
  const bool wasBusy = busy_;
  busy_ = true;
  RichEdit->SetContent(content);
  RichEdit->SetSelection(start, length);
  busy_ = wasBusy;
  RichEdit->document()->setModified(true);
}

void TTextEditF::StyleBtnClick(QToolButton* button) {
  BeginWholeText();
  const bool down = button->isChecked();
  // One handler serves four buttons: only the clicked button's property is set, so a selection
  // with mixed styles keeps the others.
  ApplyFormat([button, down, this](platform::CharFormat& f) {
    if (button == BoldBtn) f.bold = down;
    if (button == ItalicBtn) f.italic = down;
    if (button == UnderlineBtn) f.underline = down;
    if (button == StrikeBtn) f.strikeOut = down;
  });
  RichEditChange();
  EndWholeText();
}

void TTextEditF::AlignClick(int32_t tag) {
  BeginWholeText();
  const int32_t start = RichEdit->SelStart(), length = RichEdit->SelLength();
  platform::RichText content = RichEdit->Content();
  content.SetAlign(start, length, textedit::AlignOfTag(tag));
  const bool wasBusy = busy_;
  busy_ = true;
  RichEdit->SetContent(content);
  RichEdit->SetSelection(start, length);
  busy_ = wasBusy;
  RichEdit->document()->setModified(true);
  RichEditChange();
  // Passing false refreshes the buttons from the paragraph itself, so that only the alignment now
  // in force stays checked.
  RichEditSelectionChange(false);
  EndWholeText();
}

void TTextEditF::FontNameSelect() {
  const int index = FontName->currentIndex();
  if (index < 0) return;
  BeginWholeText();
  const std::string name = FontName->itemText(index).toStdString();
  const int32_t charset = FontName->itemData(index).toInt();
  const bool insertionPoint = RichEdit->SelLength() == 0;
  busy_ = true;
  ApplyFormat([&](platform::CharFormat& f) {
    f.fontName = name;
    // Only the format for coming text takes the list's charset; selected characters keep theirs.
    if (insertionPoint) f.charset = charset;
  });
  busy_ = false;
  RichEditChange();
  EndWholeText();
}

void TTextEditF::ApplyFontSize() {
  // RichEditSelectionChange fills this box with busy_ up; without this test, merely moving the
  // caret could reformat text.
  if (busy_) return;
  BeginWholeText();
  const int32_t size = textedit::TypedFontSize(FontSize->currentText().toStdString());
  ApplyFormat([size](platform::CharFormat& f) { f.SetPoints(size); });
  RichEditChange();
  EndWholeText();
}

void TTextEditF::FontMItemClick(bool larger) {
  const int32_t size = textedit::StepFontSize(LeadingInteger(FontSize->currentText().toStdString()), larger);
  // The step starts from the box, not from the characters: with 20 shown, a selection of mixed
  // sizes becomes 21 throughout.
  FontSize->setEditText(QString::number(size));
  ApplyFontSize();
}

void TTextEditF::ColorComboBoxChange() {
  BeginWholeText();
  ownDialogOpen_ = true;
  colorcombo::ColorComboBoxChange(*ColorComboBox, "文字色");
  ownDialogOpen_ = false;
  // The helper above runs even under busy_, but then the text stays as it is. The colour is read
  // after the helper returns, when the combo box holds the final choice.
  if (!busy_) {
    const uint32_t colour = colorcombo::ComboColor(*ColorComboBox);
    ApplyFormat([colour](platform::CharFormat& f) { f.colour = colour; });
    RichEditChange();
  }
  EndWholeText();
}

void TTextEditF::FontColorClick(int32_t tag, bool selectAll) {
  if (selectAll) RichEdit->selectAll();
  ColorComboBox->setCurrentIndex(tag);
  ColorComboBoxChange();
}

void TTextEditF::ApplySpacing(bool line) {
  TTextObjData* data = TextDataOf(Part());
  if (busy_ || data == nullptr) return;
  const int32_t value = textedit::TypedSpacing((line ? LineSpaceEdit : CharSpaceEdit)->text().toStdString());
  // An equal value ends here and causes no write, event or fit.
  if (value == (line ? data->LineSpace : data->CharSpace)) return;
  if (line)
    data->SetLineSpace(value, nullptr);
  else
    data->SetCharSpace(value, nullptr);
  // The spacing was set on the part's data, not in the document, so the document is marked
  // modified by hand to drive the usual write, event and fit.
  RichEdit->document()->setModified(true);
  RichEditChange();
}

void TTextEditF::ApplyLineSpace() { ApplySpacing(true); }

void TTextEditF::ApplyCharSpace() { ApplySpacing(false); }

void TTextEditF::VerticalBtnClick() {
  TObj* part = Part();
  TTextObjData* data = TextDataOf(part);
  if (busy_ || data == nullptr) return;
  data->Vertical = VerticalBtn->isChecked() ? 1 : 0;
  // A fixed-size part is turned with its text: 300 x 100 becomes 100 x 300. The swap happens on
  // each such call, whether or not the setting changed.
  if (!data->AutoSize) part->SetSizeCentered(part->height, part->width, nullptr);
  fitPending_ = true;
  PostFitOnce();
}

void TTextEditF::AutoSizeBtnClick() {
  TTextObjData* data = TextDataOf(Part());
  if (busy_ || data == nullptr) return;
  // Switching off keeps the present size until the text outgrows it; switching on lets the queued
  // fit take the measured size.
  data->AutoSize = AutoSizeBtn->isChecked() ? 1 : 0;
  fitPending_ = true;
  PostFitOnce();
}

void TTextEditF::GrayBtnClick() {
  if (busy_) return;
  SetGrayBackground(GrayBtn->isChecked());
  TObj* part = Part();
  if (TTextObjData* data = TextDataOf(part)) {
    data->GrayBack = GrayBtn->isChecked() ? 1 : 0;
    part->SetChangeFlags(part->changeFlags | kGreyChangeFlag);
  }
}

void TTextEditF::ApplayMagBtnClick() {
  if (TextDataOf(bound_) == nullptr) return;
  // Turned upright for the baking so that no rotation goes into it; the angle is put back
  // afterwards. The editor then reloads, as the part's text may have changed underneath it.
  const double angle = bound_->angle;
  bound_->SetAngle(0);
  bound_->BakeTransform(true, nullptr);
  bound_->SetAngle(angle);
  LoadText();
  ShellService().RequestBoardUpdate();
}

void TTextEditF::ConfigBtnClick() {
  TObj* part = Part();
  if (busy_ || TextDataOf(part) == nullptr) return;
  // Fits at once rather than through the queue, so that the dialog meets the part at its fitted
  // size.
  FitPartToText();
  if (DialogsOpenAtOnce())
    DialogsService().ShowEffectEditor(*part);
  else
    ShellService().PostEditorCommand(kEffectCommand, this, part);
}

void TTextEditF::TextBkColorEditBtnClick() {
  TObj* part = Part();
  if (busy_ || TextDataOf(part) == nullptr) return;
  if (!DialogsOpenAtOnce()) {
    ShellService().PostEditorCommand(kFrameCommand, this, part);
    return;
  }
  FitPartToText();
  DialogsService().ShowTextFrameEditor(*part);
}

void TTextEditF::PasteMItemClick() {
  // Trimmed texts are compared, so a paste that adds only breaks or blanks at the ends counts as
  // nothing.
  const std::u16string before = textedit::Trimmed(RichEdit->Text());
  platform::RichText pasted;
  if (pasted.ReadRtf(platform::Ui().ClipboardRtf()) && pasted.Length() > 0) RichEdit->PasteFromClipboard();
  // What the rich text gave nothing of comes as plain text.
  if (textedit::Trimmed(RichEdit->Text()) == before)
    RichEdit->ReplaceSelection(platform::Utf8ToUtf16(platform::Ui().ClipboardPlainText()));
}

// A selection shows its first character's format; an insertion point the format typing takes.
platform::CharFormat TTextEditF::SelectionFormat() const {
  const QTextCursor cursor = RichEdit->textCursor();
  if (!cursor.hasSelection()) return platform::FromQtFormat(RichEdit->currentCharFormat());
  QTextCursor first(RichEdit->document());
  // Qt reports the format of the character before the cursor, hence the + 1: a selection starting
  // at 4 is read at position 5, which gives character 4.
  first.setPosition(cursor.selectionStart() + 1);
  return platform::FromQtFormat(first.charFormat());
}

void TTextEditF::FontNameDblClick() {
  const platform::CharFormat format = SelectionFormat();
  platform::FontDialogRequest request{format.fontName, format.Points(),  format.bold,
                                      format.italic,   format.underline, format.strikeOut};
  ownDialogOpen_ = true;
  const bool chosen = platform::Ui().RunFontDialog(request);
  ownDialogOpen_ = false;
  if (!chosen) return;
  // Charset and colour are not part of the request and stay as they were.
  ApplyFormat([&request](platform::CharFormat& f) {
    f.fontName = request.name;
    f.SetPoints(request.points);
    f.bold = request.bold;
    f.italic = request.italic;
    f.underline = request.underline;
    f.strikeOut = request.strikeOut;
  });
  // The part takes the new font with the next change or with OK: the rich edit stays modified.
  RichEditSelectionChange(false);
}

void TTextEditF::RichEditSelectionChange(bool fromControl) {
  // Calls with true are dropped while busy_ is up; the form's own calls pass false to force a
  // refresh. busy_ then stays up while the controls are filled, so that their handlers do not
  // write the values back.
  if (fromControl && busy_) return;
  const bool wasBusy = busy_;
  busy_ = true;
  QTextCursor cursor = RichEdit->textCursor();
  const platform::CharFormat format = SelectionFormat();
  BoldBtn->setChecked(format.bold);
  ItalicBtn->setChecked(format.italic);
  UnderlineBtn->setChecked(format.underline);
  StrikeBtn->setChecked(format.strikeOut);
  // A box with the focus may hold a half-typed number, which must not be replaced.
  if (!FontSize->hasFocus()) FontSize->setEditText(QString::number(format.Points()));
  if (FontName->isEnabled()) {
    const QString name = QString::fromStdString(format.fontName);
    const int index = FontName->findText(name);
    if (index >= 0 && FontName->currentIndex() != index) FontName->setCurrentIndex(index);
    if (FontName->currentText() != name) FontName->setEditText(name);
  }
  SelectColorItem(format.colour);
  const Qt::Alignment align =
      RichEdit->document()->findBlock(cursor.selectionStart()).blockFormat().alignment();
  // Left is whatever is neither centred nor right, so justified text shows as left.
  LeftAlign->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight)));
  CenterAlign->setChecked((align & Qt::AlignHCenter) != 0);
  RightAlign->setChecked((align & Qt::AlignRight) != 0);
  // When called during a load or another change made by the program, the document must not look
  // edited.
  if (wasBusy) RichEdit->document()->setModified(false);
  UpdateCaption();
  busy_ = wasBusy;
}

void TTextEditF::FillFontNames() {
  // Clearing and adding move the current index; the blocker keeps those moves from being taken as
  // a choice of font.
  const QSignalBlocker quiet(FontName);
  FontName->clear();
  for (const platform::FontFamilyEntry& family : platform::InstalledFontFamilies())
    FontName->addItem(QString::fromStdString(family.name), static_cast<int>(family.charset));
}

// --- Resetting attributes ---

void TTextEditF::ClrAttrBtnClick() {
  TObj* part = Part();
  if (TextDataOf(part) == nullptr) return;
  if (standardMode_) {
    RichEdit->selectAll();
    RichEdit->ReplaceSelection(u"テキスト");
    return;
  }
  if (template_ != nullptr && template_->kind == kindText)
    ResetWithTemplate(*part);
  else
    ResetWithoutTemplate(*part);
  QTextCursor cursor = RichEdit->textCursor();
  cursor.clearSelection();
  RichEdit->setTextCursor(cursor);
}

void TTextEditF::ResetWithTemplate(TObj& part) {
  TTextObjData& data = *TextDataOf(&part);
  // Taken before LoadText fills the editor with the template's own text.
  const std::u16string words = RichEdit->Text();
  data.ClearBkColorData();
  CopyTemplateStream(*template_, part, "!0");
  // The data is read again from the copied stream, and the effect stream follows before Render, so
  // both are in place when the part is drawn.
  data.Reload();
  CopyTemplateStream(*template_, part, "!Effect");
  data.Render(nullptr);
  ResetPlacement(part);
  // Page 1 is removed repeatedly, so page 0 survives: 4 pages against the template's 2 take two
  // rounds.
  while (part.PageCount() > template_->PageCount()) {
    part.DeletePage(1, nullptr);
    part.SetMouseMode(0, nullptr);
  }
  LoadText();
  RichEdit->selectAll();
  // Equal text needs no replacing, so nothing would mark the document; the flag is set by hand to
  // get the new format written.
  if (RichEdit->Text() == words) {
    RichEdit->document()->setModified(true);
    RichEditChange();
  } else {
    // The user's words in the template's format.
    RichEdit->ReplaceSelection(words);
  }
}

void TTextEditF::ResetWithoutTemplate(TObj& part) {
  TTextObjData& data = *TextDataOf(&part);
  // Selected as a whole so that the format commands below reach all characters. They run through
  // their controls and handlers, so the part is written just as after a click.
  RichEdit->selectAll();
  // Auto size goes on first, because VerticalBtnClick swaps width and height of a fixed-size part.
  AutoSizeBtn->setChecked(true);
  AutoSizeBtnClick();
  VerticalBtn->setChecked(false);
  VerticalBtnClick();
  LineSpaceEdit->setText("0");
  CharSpaceEdit->setText("0");
  const int font = FontName->findText(QString::fromUtf8(kDefaultFont));
  if (font >= 0) {
    FontName->setCurrentIndex(font);
    FontNameSelect();
  }
  FontSize->setEditText("20");
  ApplyFontSize();
  ColorComboBox->setCurrentIndex(0);
  ColorComboBoxChange();
  for (QToolButton* style : {BoldBtn, ItalicBtn, UnderlineBtn, StrikeBtn}) {
    style->setChecked(false);
    StyleBtnClick(style);
  }
  AlignClick(0);
  GrayBtn->setChecked(true);
  GrayBtnClick();
  if (part.root->container) TVFile(part.root->container.get(), part.GetFullPath() + "!Effect").Clear();
  data.ClearBkColorData();
  data.Render(nullptr);
  ResetPlacement(part);
  while (part.PageCount() > 1) {
    part.DeletePage(1, nullptr);
    part.SetMouseMode(0, nullptr);
  }
}

// Shown at 1:1 under its parent, upright and opaque.
void TTextEditF::ResetPlacement(TObj& part) {
  part.hidden = false;
  part.SetRelativeScale(false);
  // Only a parent below the root has its scale undone. A parent shown at 2 gives 1 / 2 = 0.5, and
  // 2 * 0.5 shows the part at 1:1.
  const bool nested = part.parent != nullptr && part.parent->parent != nullptr;
  part.SetScaleX(nested ? 1 / part.parent->EffectiveScaleX() : 1.0);
  part.SetScaleY(nested ? 1 / part.parent->EffectiveScaleY() : 1.0);
  part.SetAngle(0);
  part.SetAlpha(255);
}

}  // namespace quillory
