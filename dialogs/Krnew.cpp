/*
 * Maps the name of a pressed button in the add dialog to its action. New board, open and paste are
 * posted to the board's command queue, while new parts are inserted directly through the engine
 * and the lesson page form is shown at once. The child option reaches an insertion as an argument,
 * but open and paste express it through the selection.
 */
#include "dialogs/Krnew.h"

#include <cstdint>

#include "core/Filem.h"
#include "run/Actionpage.h"
#include "run/Services.h"
#include "shell/Commandqueue.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory {
namespace {

// `TKRExeDM::InsertNewPart` codes.
constexpr int32_t kKRNewText = 1;
constexpr int32_t kKRNewSound = 3;
constexpr int32_t kKRNewScreenArea = 5;
constexpr int32_t kKRNewTable = 6;
constexpr int32_t kKRNewScreenCapture = 8;
constexpr int32_t kKRNewRecording = 10;

void PostKRNewCommand(BoardCommand command) {
  ShellService().PostCommand(static_cast<int32_t>(command), nullptr, 0);
}

// Open and paste go to the page unless the child option keeps the selection as their parent; what the
// board window queued before runs first, so that it does not wait behind the file dialog.
void PostKRNewInsertion(BoardCommand command, const KRNewOptions& options) {
  if (!options.asChild) {
    // The selection must be cleared before the command is posted, so that what is opened or pasted
    // finds no selected part as its parent.
    RunService().SetActivePart(nullptr);
    TKRExeDM::RunEarlierCommands();
  }
  PostKRNewCommand(command);
}

// Does nothing while there is no engine.
void InsertKRNewPart(int32_t code, const KRNewOptions& options) {
  if (TKRExeDM* engine = ExeDM()) engine->InsertNewPart(code, options.asChild);
}

}  // namespace

bool KRNewPasteEnabled() { return FileM().ClipboardHasData(); }

bool KRNewChildOptionEnabled() { return RunService().ActivePart() != nullptr; }

void RunKRNewButton(std::string_view control, const KRNewOptions& options) {
  if (control == "NewKRBitBtn") {
    PostKRNewCommand(BoardCommand::bcNewBoardPanel);
  } else if (control == "OpenKRBitBtn") {
    PostKRNewInsertion(BoardCommand::bcOpenFile, options);
  } else if (control == "AddObjFromCBBtn") {
    PostKRNewInsertion(BoardCommand::bcPaste, options);
  } else if (control == "AddRecImgBtn") {
    // The check box picks the code: ticked gives 8, `kKRNewScreenCapture`, and unticked 5,
    // `kKRNewScreenArea`.
    InsertKRNewPart(options.useRecScreenDialog ? kKRNewScreenCapture : kKRNewScreenArea, options);
  } else if (control == "AddTextBitBtn") {
    InsertKRNewPart(kKRNewText, options);
  } else if (control == "AddSoundObjBtn") {
    InsertKRNewPart(kKRNewSound, options);
  } else if (control == "AddTableObjBtn") {
    InsertKRNewPart(kKRNewTable, options);
  } else if (control == "AddQAPageBtn") {
    ShowLessonPageForm();
  } else if (control == "AddRecObjBtn") {
    InsertKRNewPart(kKRNewRecording, options);
  }
}

}  // namespace quillory
