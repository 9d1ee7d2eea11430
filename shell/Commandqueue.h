// The board window's deferred command queue: `TEventData` records posted by input handlers, panels,
// dialogs, the network and scripts, run oldest first by the update pass. `BoardCommand` holds the full
// program's codes; the playback program numbers codes 59 to 85 as 39 to 65 and has none for 39 to 58.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace quillory {

// The command codes 0 to 85 of the full program; every other byte does nothing when run.
enum class BoardCommand : uint8_t {
  bcBoardDialog = 0,
  bcPartPanel = 1,
  bcOpenTextEditor = 2,
  bcReserved3 = 3,
  bcReserved4 = 4,
  bcColorDialog = 5,
  bcAnimationWindow = 6,
  bcPageList = 7,
  bcSave = 8,
  bcContextMenu = 9,
  bcClose = 10,
  bcOpenDropped = 11,
  bcPasteSiblingPart = 12,
  bcEndPartDrag = 13,
  bcEffectEditor = 14,
  bcTextFrameEditor = 15,
  bcFitText = 16,
  bcRenamePart = 17,
  bcExit = 18,
  bcPrint = 19,
  bcShowToolbar = 20,
  bcHelp = 21,
  bcReserved22 = 22,
  bcDeleteAnimPages = 23,
  bcToolPanel = 24,
  bcPaste = 25,
  bcChangePart = 26,
  bcResizeDialog = 27,
  bcSaveScripts = 28,
  bcLoadScripts = 29,
  bcNewBoardPanel = 30,
  bcOpenFile = 31,
  bcApplyMagnification = 32,
  bcWindowMode = 33,
  bcEditPart = 34,
  bcConnectorEditor = 35,
  bcScissorsCut = 36,
  bcRectangleCut = 37,
  bcSplitBoard = 38,
  bcExecPartToImage = 39,
  bcStopRecording = 40,
  bcInsertMode102 = 41,
  bcInsertMode103 = 42,
  bcInsertMode111 = 43,
  bcRemoveFromPage = 44,
  bcSnapConnectors = 45,
  bcSnapPage = 46,
  bcNextPage = 47,
  bcCopy = 48,
  bcInsertMode128 = 49,
  bcInsertMode106 = 50,
  bcInsertMode112 = 51,
  bcDeleteActivePage = 52,
  bcInsertMode109 = 53,
  bcInsertMode125 = 54,
  bcReserved55 = 55,
  bcStartPartDrag = 56,
  bcRecompileRecording = 57,
  bcRecompile = 58,
  bcToolbarButton = 59,
  bcSaveVideo = 60,
  bcSettingsList = 61,
  bcReserved62 = 62,
  bcSendPage = 63,
  bcPageDisplayMode = 64,
  bcCameraBackground = 65,
  bcStartTextInput = 66,
  bcSelectPart = 67,
  bcTextEditorOK = 68,
  bcTextEditorCalc = 69,
  bcLessonPages = 70,
  bcSwitchDocument = 71,
  bcCapturedImageAsPage = 72,
  bcPageStateSnapshot = 73,
  bcReserved74 = 74,
  bcReserved81 = 81,
  bcScriptTextPart = 82,
  bcBottomFeedback = 83,
  bcControlText = 84,
  bcToolbarCommand = 85,
};

// One queued command. `Data` is a part, a form or any non-null flag by code; `Param` a part pointer, a
// menu item, a mode number or a packed point; `Text` (UTF-8) is set only by `PostCommandText`.
class TObj;

// Frees a document a queued record still holds when the queue goes without running it.
struct QueuedDocumentDeleter {
  void operator()(TObj* document) const;
};

struct TEventData {
  uint8_t Code = 0;
  void* Data = nullptr;
  intptr_t Param = 0;
  std::string Text;
  // A parentless board the command hands over to the window (the document switch).
  std::unique_ptr<TObj, QueuedDocumentDeleter> Document;
};

// The codes whose posting to an empty queue sets `commandBusy` (the full program's numbering).
bool IsBusySettingCode(uint8_t code);

// The playback program's codes 39 to 65 are the full program's 59 to 85; it has none for 39 to 58.
constexpr int32_t kFirstPlayerShiftedCode = 39;
constexpr int32_t kLastPlayerCode = 65;
constexpr int32_t kPlayerCodeShift = 20;
// The queued command for a code a sender passes in its program's numbering (`player`: the playback
// program's); none for a value that is no command there.
std::optional<BoardCommand> BoardCommandFromSender(int32_t code, bool player);

// The queue itself: posting, counting and taking out, oldest first. `commandBusy` blocks keys while
// busy commands wait.
class CommandQueue {
 public:
  // Appends a command (setting `commandBusy` for a busy-setting code posted to an empty queue) and sets
  // `UpdateNeeded`. The queue owns the record.
  TEventData* Post(void* data, intptr_t param, BoardCommand code, std::string text = {});
  // The number of queued records with this code, data and param.
  int32_t Count(void* data, intptr_t param, BoardCommand code) const;
  bool Empty() const { return items_.empty(); }
  size_t Size() const { return items_.size(); }
  // The oldest command, taken out of the queue; none when it is empty.
  std::unique_ptr<TEventData> TakeFirst();

  bool commandBusy = false;

 private:
  std::deque<std::unique_ptr<TEventData>> items_;
};

}  // namespace quillory
