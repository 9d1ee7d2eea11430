/*
 * Carries out one queued command on the board window. The command's code picks a case, and its
 * data, parameter, text and document are read as that case needs: a part pointer for one code, a
 * plain number or flag for another. Operands that stand for parts arrive as raw pointers and are
 * generally tested against the root document's tree before use. The work itself is then passed to
 * the engine, to a service or to another method of the form. A command can start a nested update
 * pass or replace the document, so pointers are tested close to where they are used.
 */
#include <QCursor>
#include <memory>

#include "board/Connector.h"
#include "board/Objkind.h"
#include "dialogs/Services.h"
#include "docfiles/Docfiles.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "run/Services.h"
#include "shell/Mainforrun.h"
#include "shell/Services.h"
#include "whiteboard/Krbtnconfig.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// Only a cast: nothing shows that the pointer is a part. The result may be compared or handed to
// InBoard, but not dereferenced before a check.
TObj* PartOf(const void* pointer) { return static_cast<TObj*>(const_cast<void*>(pointer)); }
TObj* PartOf(intptr_t value) { return reinterpret_cast<TObj*>(value); }
void* PointerOf(intptr_t value) { return reinterpret_cast<void*>(value); }
const TMenuItem* MenuItemOf(intptr_t value) { return reinterpret_cast<const TMenuItem*>(value); }

}  // namespace

// True for the root document itself and for the parts below it, false while no document is loaded.
// Callers dereference the part as soon as this returns true, so a null pointer must not pass.
bool TMainForRunF::InBoard(const void* part) const {
  return RootDocument != nullptr && RootDocument->IsSelfOrDescendant(PartOf(part));
}

void TMainForRunF::RunCommand(TEventData& item) {
  // In the player RunPlayerCommand sees the command first, and the switch below runs only if it
  // returns true.
  if (ModeFlags().player && !RunPlayerCommand(item)) return;
  // The engine may be absent. Cases that depend on it are then skipped, while those served by
  // other services still run.
  TKRExeDM* engine = ExeDM();
  RunServices& run = RunService();
  DocfilesServices& files = DocfilesService();
  DialogsServices& dialogs = DialogsService();
  ShellServices& shell = ShellService();
  // Both operands are converted before the code is known. For a command such as bcToolPanel the
  // parameter is a number, so paramPart is then no real pointer and must stay unused.
  TObj* const dataPart = PartOf(item.Data);
  TObj* const paramPart = PartOf(item.Param);
  // The insertion commands place at the cursor as it is now, in client or screen pixels.
  const auto insertAt = [&](TObj* part, TObj* target, int32_t mode, bool screen) {
    const QPoint at = screen ? QCursor::pos() : mapFromGlobal(QCursor::pos());
    InsertObjectByMode(part, target, mode, at.x(), at.y(), 0);
  };
  switch (static_cast<BoardCommand>(item.Code)) {
    case BoardCommand::bcBoardDialog:
      if (engine) engine->RunBoardDialog();
      if ((windowFlags() & Qt::WindowStaysOnTopHint) && shell.FrontWindow() == 0) shell.SetTopmost(true);
      break;
    case BoardCommand::bcPartPanel: {
      if (engine == nullptr) break;
      engine->ClearFeedback();
      // Without a part in the data the panel opens for the root document. The preloaded part and
      // the pending pasted part are accepted by pointer identity, since they need not belong to
      // the board's tree.
      TObj* part = dataPart != nullptr ? dataPart : RootDocument;
      if (InBoard(part) ||
          (part != nullptr && (part == Drops().PreloadedPart || part == engine->PendingPastedPart))) {
        // Values below 4 go to the drop panel unchanged. From 4 on, 5 is subtracted for the edit
        // panel: 4 becomes -1, 5 becomes 0 and 7 becomes 2.
        if (item.Param < 4)
          files.ShowDropObjPanel(*part, static_cast<int32_t>(item.Param));
        else
          engine->RunPartEditPanel(part, static_cast<int32_t>(item.Param - 5));
      }
      // Reset even when the part was refused, so that no earlier panel result is left behind.
      engine->PartEditPanel.ResultAction = -1;
      break;
    }
    case BoardCommand::bcOpenTextEditor:
      if (engine) engine->OpenTextEditor();
      break;
    case BoardCommand::bcReserved4:
    case BoardCommand::bcColorDialog:
      if (engine) engine->ShowColorEditor();
      break;
    case BoardCommand::bcAnimationWindow:
      if (engine) engine->ShowAnimationEditor();
      break;
    case BoardCommand::bcPageList:
      files.ShowPageList();
      break;
    case BoardCommand::bcSave:
      // Three forms share this code. A nonzero parameter is a part to save under another name,
      // with the data passed along as an integer. Otherwise non-null data means save and then stop
      // the run, but an empty result from SaveFile keeps the run going. With neither, the board is
      // just saved.
      if (item.Param != 0) {
        if (InBoard(paramPart)) files.SaveFileAs(reinterpret_cast<intptr_t>(item.Data), *paramPart);
      } else if (item.Data != nullptr) {
        if (!files.SaveFile().empty()) run.RequestStop();
      } else {
        files.SaveFile();
      }
      break;
    case BoardCommand::bcContextMenu:
      // The part the request came with (the list entry under the pointer) is its data.
      RunContextMenu(reinterpret_cast<intptr_t>(item.Data));
      break;
    case BoardCommand::bcClose:
      // Set before close(), because FormPaint returns at once while this flag is set and so
      // ignores paint requests that arrive during closing.
      BoardClosing = true;
      close();
      break;
    case BoardCommand::bcOpenDropped:
      files.OpenDroppedFiles(item.Data);
      files.ClearDropText();
      releaseMouse();
      break;
    case BoardCommand::bcPasteSiblingPart:
      shell.PasteSiblingPart(item.Param);
      break;
    case BoardCommand::bcEndPartDrag:
      shell.FinishPartDrag();
      if (windowFlags() & Qt::FramelessWindowHint) shell.CloseOtherForms();
      break;
    case BoardCommand::bcEffectEditor:
    case BoardCommand::bcTextFrameEditor:
      // Besides parts of the board, these two editors accept a detached part, one without a
      // parent. That test reads the part itself, so the parameter must be null or point to a live
      // part.
      if (InBoard(paramPart) || (paramPart != nullptr && paramPart->parent == nullptr)) {
        if (item.Code == static_cast<uint8_t>(BoardCommand::bcEffectEditor))
          dialogs.ShowEffectEditor(*paramPart);
        else
          dialogs.ShowTextFrameEditor(*paramPart);
      }
      break;
    case BoardCommand::bcFitText:
      if (InBoard(paramPart)) dialogs.FitPartToText(item.Data, *paramPart);
      break;
    case BoardCommand::bcRenamePart:
      if (InBoard(paramPart)) {
        // The name is copied before the rename overwrites it, as the journal needs the old name
        // together with the renamed part.
        const std::string oldName = paramPart->name;
        paramPart->RenameObject(item.Text, false);
        JournalService().NotifyPartRenamed(oldName, *paramPart, nullptr);
      }
      break;
    case BoardCommand::bcExit:
      RunExit();
      break;
    case BoardCommand::bcPrint:
      files.PrintBoard();
      break;
    case BoardCommand::bcShowToolbar:
      if (engine) {
        engine->ShowToolbar(true, false);
        engine->UpdateCursorAndHint(false, nullptr);
      }
      break;
    case BoardCommand::bcHelp:
      files.ShowHelp();
      shell.ShowHelpHintWindow();
      break;
    case BoardCommand::bcDeleteAnimPages:
      dialogs.DeleteAnimPages();
      break;
    case BoardCommand::bcToolPanel:
      if (engine) engine->ShowToolPanel(static_cast<int32_t>(item.Param));
      break;
    case BoardCommand::bcPaste:
      if (engine) engine->PasteFromClipboard(PointerOf(item.Param));
      break;
    case BoardCommand::bcChangePart:
      if (engine && InBoard(dataPart)) engine->ChangePartByMenu(MenuItemOf(item.Param), *dataPart);
      break;
    case BoardCommand::bcResizeDialog:
      if (engine && InBoard(dataPart)) engine->ShowResizeDialog(*dataPart);
      break;
    case BoardCommand::bcSaveScripts:
      dialogs.SaveScripts();
      break;
    case BoardCommand::bcLoadScripts:
      dialogs.LoadScripts();
      break;
    case BoardCommand::bcNewBoardPanel:
      if (engine) engine->ShowNewBoardPanel();
      break;
    case BoardCommand::bcOpenFile:
      files.OpenFileDialog(true);
      break;
    case BoardCommand::bcApplyMagnification:
      if (engine) engine->ApplyMagnification(MenuItemOf(item.Param));
      break;
    case BoardCommand::bcWindowMode:
      shell.SetWindowMode(static_cast<int32_t>(item.Param));
      break;
    case BoardCommand::bcEditPart:
      // Without a part the editor of the active part's kind opens.
      if (engine && (paramPart == nullptr || InBoard(paramPart))) engine->EditPart(paramPart);
      break;
    case BoardCommand::bcConnectorEditor:
      if (engine && InBoard(paramPart)) engine->ShowConnectorEditor(*paramPart);
      break;
    case BoardCommand::bcScissorsCut:
    case BoardCommand::bcRectangleCut:
      RunCut(static_cast<BoardCommand>(item.Code), item.Param);
      break;
    case BoardCommand::bcSplitBoard:
      if (engine) {
        // The split works on the shown document, not on the root, and the whole board area is
        // invalidated afterwards.
        engine->SplitPartsAlongLine(*ShownDocument);
        engine->InvalidateRect(0, 0, engine->BoardWidth, engine->BoardHeight);
        // The parts under the pointer changed: the next pass feeds it a move.
        redraw_.synthesiseMove = true;
      }
      break;
    case BoardCommand::bcStopRecording:
      // The active part is cleared while the recording session is still open;
      // StopOperationRecording then ends the session.
      run.SetActivePart(nullptr);
      shell.StopOperationRecording();
      break;
    case BoardCommand::bcInsertMode102:
    case BoardCommand::bcInsertMode103:
    case BoardCommand::bcInsertMode111:
      // Here the data is the part to insert and the parameter its target. Both must be in the
      // board, and the position is in client pixels.
      if (InBoard(dataPart) && InBoard(paramPart)) {
        const BoardCommand code = static_cast<BoardCommand>(item.Code);
        insertAt(dataPart, paramPart,
                 code == BoardCommand::bcInsertMode102   ? kInsertDrawToInk
                 : code == BoardCommand::bcInsertMode103 ? kInsertDrawToParent
                                                         : kInsertSeparate,
                 false);
        // Restarts the running feedback of kind 6 at its own place. The coordinates are read after
        // ClearFeedback, so this relies on that call leaving them intact.
        if (code == BoardCommand::bcInsertMode111 && engine && engine->FeedbackKind == 6) {
          engine->ClearFeedback();
          engine->StartFeedback(6, engine->FeedbackX, engine->FeedbackY);
        }
      }
      break;
    case BoardCommand::bcRemoveFromPage:
      if (InBoard(dataPart)) dataPart->RemoveFromPage(static_cast<int32_t>(item.Param), nullptr);
      break;
    case BoardCommand::bcSnapConnectors:
      // Connectors of a plain kind are left alone. The list is walked by index and its size read
      // again on each turn, so no iterator is held across SnapConnector.
      if (InBoard(dataPart))
        for (size_t i = 0; i < dataPart->connectors.size(); ++i)
          if (!IsPlainKind(dataPart->connectors[i]->kind)) run.SnapConnector(*dataPart->connectors[i]);
      break;
    case BoardCommand::bcSnapPage:
      if (engine) engine->SnapPageAfterDrag(item.Param != 0);
      break;
    case BoardCommand::bcNextPage:
      if (engine) engine->NextPage();
      break;
    case BoardCommand::bcCopy:
      // The undo step is marked before the copy, and also when there is no engine to do it.
      JournalService().MarkUndoStep();
      if (engine) engine->CopyToClipboard(MenuItemOf(item.Param));
      break;
    case BoardCommand::bcInsertMode128:
      // Unlike the other insertions this one uses the stored drop point instead of the cursor. The
      // inserted part may also be a detached one without a parent, but the target must be in the
      // board.
      if (InBoard(paramPart) && (InBoard(dataPart) || (dataPart != nullptr && dataPart->parent == nullptr)))
        InsertObjectByMode(dataPart, paramPart, kInsertAsChild, Drops().DropPointX, Drops().DropPointY, 0);
      break;
    case BoardCommand::bcInsertMode106:
      // The parameter is the part to insert and the active part is the target, in screen pixels.
      if (TObj* active = run.ActivePart(); active && InBoard(paramPart))
        insertAt(paramPart, active, kInsertReplace, true);
      break;
    case BoardCommand::bcInsertMode112:
      // The active part is itself what gets inserted, with no target.
      if (TObj* active = run.ActivePart()) insertAt(active, nullptr, kInsertGreyCover, true);
      break;
    case BoardCommand::bcDeleteActivePage:
      if (TObj* active = run.ActivePart()) active->DeletePage(active->pageIndex, nullptr);
      break;
    case BoardCommand::bcInsertMode109:
    case BoardCommand::bcInsertMode125: {
      TObj* active = run.ActivePart();
      // A zero parameter is allowed and handled below; a nonzero one must be a part of the board.
      if (active == nullptr || (paramPart != nullptr && !InBoard(paramPart))) break;
      const int32_t mode = item.Code == static_cast<uint8_t>(BoardCommand::bcInsertMode109)
                               ? kInsertReplacePicture
                               : kInsertCurrentPageAdvancing;
      if (paramPart != nullptr) {
        insertAt(paramPart, active, mode, true);
      } else {
        // With no part given, a new picture root stands in for it. It is owned here and destroyed
        // at the end of this block, so the insertion must not keep the pointer.
        const std::unique_ptr<TObj> stand = TObj::CreateRoot("Image", kindPicture);
        insertAt(stand.get(), active, mode, true);
      }
      break;
    }
    // The inner block restores the busy count before the drag starts, even if the pass throws.
    // With a count of 1, the nested pass sees 0 and StartPartDrag sees 1 again.
    case BoardCommand::bcStartPartDrag: {
      {
        // The nested pass runs although this pass holds the busy count.
        struct BusyLowered {
          BusyLowered() { --ModeFlags().UpdateBusy; }
          ~BusyLowered() { ++ModeFlags().UpdateBusy; }
        } lowered;
        if (ModeFlags().BoardRunning) RunBoardUpdateNow();
      }
      // Tested after the nested pass, so a part which that pass took out of the board is not
      // dragged.
      if (InBoard(paramPart)) shell.StartPartDrag(*paramPart);
      break;
    }
    case BoardCommand::bcRecompileRecording:
    case BoardCommand::bcRecompile:
      RunRecompile(paramPart);
      break;
    case BoardCommand::bcToolbarButton:
      RunToolbarButton(item.Param);
      break;
    case BoardCommand::bcSettingsList:
      files.ShowSettingsList();
      break;
    case BoardCommand::bcSendPage:
      // On a running layered board a false result for the current page leads to a new background
      // capture, taken before SendMail runs.
      if (ModeFlags().BoardRunning && LayeredBoard && RootDocument != nullptr &&
          !shell.RemoveBackgroundCapture(RootDocument->pageIndex, false))
        shell.CaptureTransparentBackground(*RootDocument);
      dialogs.SendMail();
      break;
    case BoardCommand::bcPageDisplayMode:
      shell.SetPageDisplayMode(static_cast<int32_t>(item.Param),
                               engine && engine->Settings.CaptureBackground);
      break;
    case BoardCommand::bcCameraBackground:
      if (RootDocument) MediaService().StartBackgroundCamera(*RootDocument);
      break;
    case BoardCommand::bcStartTextInput:
      // The data holds an integer here, not a pointer.
      if (engine) engine->TypeCharacter(reinterpret_cast<intptr_t>(item.Data));
      break;
    case BoardCommand::bcSelectPart:
      RunSelectPart(dataPart, item.Param);
      break;
    case BoardCommand::bcTextEditorOK:
      dialogs.TextEditorApplyAndClose();
      break;
    case BoardCommand::bcTextEditorCalc:
      dialogs.TextEditorCalcAndClose(item.Data);
      break;
    case BoardCommand::bcLessonPages:
      run.ShowLessonPages();
      break;
    case BoardCommand::bcSwitchDocument:
      // Ownership moves from the command to SwitchDocument. The command is left without a
      // document, so running it again would switch nothing.
      if (item.Document) SwitchDocument(std::unique_ptr<TObj>(item.Document.release()), false);
      break;
    case BoardCommand::bcCapturedImageAsPage:
      if (engine) engine->InsertCapturedImageAsPage(dataPart, paramPart);
      break;
    case BoardCommand::bcPageStateSnapshot:
      shell.SavePageStates();
      break;
    case BoardCommand::bcScriptTextPart:
      if (InBoard(paramPart)) files.ShowScriptText(*paramPart, item.Text);
      break;
    case BoardCommand::bcBottomFeedback:
      // Starts at the middle of the lower edge: a window of 800 by 600 gives the point 400, 600,
      // just below the last pixel row.
      if (engine) engine->StartFeedback(11, width() / 2, height());
      break;
    case BoardCommand::bcControlText:
      if (InBoard(paramPart)) run.ControlText(*paramPart, item.Text);
      break;
    case BoardCommand::bcToolbarCommand:
      if (TKRBtnConfigF* config = BtnConfig()) config->ExecuteButtonCommandByName(item.Text);
      break;
    case BoardCommand::bcExecPartToImage:
      if (InBoard(paramPart)) ExecPartToImage(*paramPart);
      break;
    default:
      // The reserved codes, code 22, code 60 (the playback program's) and every byte above 85.
      break;
  }
}

}  // namespace quillory
