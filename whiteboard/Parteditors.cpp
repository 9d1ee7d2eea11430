// The windows that edit one part: the size dialog, the editor that belongs to the part's kind and the text
// editor. The windows themselves belong to their subsystems; the engine picks the window and records
// what changed.
#include <cstdio>
#include <string>

#include "board/Obj.h"
#include "board/Sysvar.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "parts/Exeobj.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel3.h"

namespace quillory {
namespace {

// A part's shape rectangle as the size notice carries it.
std::string ShapeRectText(const TObj& part) {
  const TRect r = part.GetShapeRect();
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return text;
}

// The text-start word's mark that its text part was copied from the template.
constexpr uint32_t kTemplateCopyByte = 1;
constexpr int32_t kSmallEditorRect = 0x1000000;

}  // namespace

void TKRExeDM::ShowResizeDialog(TObj& part) {
  TRect rect;
  if (!DialogsService().ShowChangeObjDialog(part, 1, rect)) return;
  // Typing leaves its step open for the next key; the resize is a step of its own.
  JournalService().MarkUndoStep();
  SetProgressTitle("ｻｲｽﾞ変更 - " + part.name, false);
  const std::string oldText = ShapeRectText(part);
  part.SetBoundsRect(rect.left, rect.top, rect.right, rect.bottom, nullptr);
  JournalService().NotifyTextChanged(part, SysVarCode::SendResize, ShapeRectText(part), nullptr, -1, oldText);
  SetProgressTitle("", false);
  JournalService().MarkUndoStep();
}

void TKRExeDM::EditPart(TObj* part) {
  TObj* p = part != nullptr ? part : RunService().ActivePart();
  if (p != nullptr && p != Container) {
    switch (p->kind) {
      case kindSound:
        MediaService().ShowSoundEditor(*p, false);
        return;
      case kindRecording:
        JournalService().ShowRecordEditor(*p);
        return;
      case kindTable:
        TablesService().EditTable(*p, TableEditorWidth, TableEditorHeight);
        return;
      case kindExecution:
        if (IsCameraExecPart(*p)) {
          MediaService().EditCameraPart(*p);
          return;
        }
        break;
      default:
        break;
    }
  }
  // The board and the parts without an editor of their own get text typed at the cursor.
  TypeCharacter(0);
}

void TKRExeDM::OpenTextEditor() {
  TObj* part = PartToEdit;
  if (part == nullptr || Container == nullptr || !Container->IsSelfOrDescendant(part)) return;
  const TRect rect = PartScreenRect(*part, (TextStartWord & kSmallEditorRect) != 0);
  const bool text = part->kind == kindText;
  DialogsService().ShowTextEditor(!text, *part, TextTemplatePart(), rect, TextStartWord);
  const bool templateCopy = static_cast<uint32_t>(TextStartWord) >> 24 == kTemplateCopyByte;
  TextStartWord = 0;
  if (!text) return;
  if (templateCopy) part->SetObjText("");
  RunService().SetActivePart(part);
  const auto [x, y] = ShellService().LastClickPoint();
  ShowClickFeedback(part, x, y);
}

}  // namespace quillory
