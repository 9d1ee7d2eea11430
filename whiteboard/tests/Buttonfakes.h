// Fakes of the board window, the run engine, the journal, the network and the dialogs for the tests of
// the tool-bar buttons: each writes the calls it gets, in order, into one shared log and answers from
// fields the test sets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

using Log = std::vector<std::string>;

// Stands in for the board window. Answers come from the public fields, and calls that would change
// something are written to the log instead of being carried out.
class ButtonShell final : public NullShellServices {
 public:
  explicit ButtonShell(Log& log) : log_(log) {}
  // A null part leaves off the suffix, so code 7 with parameter 0 and no part becomes "post 7 0".
  // The part's name is not logged.
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + " " + std::to_string(parameter) + (part ? " part" : ""));
  }
  int32_t RecordingTime() override { return recordingTime; }
  void StartOperationRecording() override { log_.push_back("start recording"); }
  TObj* DocumentRoot() override { return documentRoot; }
  // A fixed point, which lets a position taken from the cursor be told apart from one the test
  // passed in.
  std::pair<int32_t, int32_t> CursorClientPos() override { return {30, 40}; }
  void ClearBackgroundRemoval() override { log_.push_back("clear background removal"); }
  TObj* InsertObjectByMode(TObj*, TObj*, int32_t code, int32_t x, int32_t y) override {
    log_.push_back("insert " + std::to_string(code) + " at " + std::to_string(x) + "," + std::to_string(y));
    return inserted;
  }
  // Half-open test: left and top belong to the area, right and bottom do not. With left 10 and
  // right 20, x 19 is inside and 20 is not.
  bool IsOnSelectedPart(int32_t x, int32_t y) override {
    return x >= selectedArea.left && x < selectedArea.right && y >= selectedArea.top &&
           y < selectedArea.bottom;
  }

  int32_t recordingTime = -1;
  TObj* documentRoot = nullptr;
  TObj* inserted = nullptr;
  TRect selectedArea;

 private:
  Log& log_;
};

class ButtonRun final : public NullRunServices {
 public:
  explicit ButtonRun(Log& log) : log_(log) {}
  TObj* ActivePart() override { return active; }
  // Stores the part as well as logging it, so a later ActivePart() answers with the engine's own
  // choice. A test that assigns `active` directly gets the same answer without a log entry.
  void SetActivePart(TObj* part) override {
    active = part;
    log_.push_back(part ? "select " + part->name : "deselect");
  }
  TObj* RunningRoot() override { return runRoot; }
  bool IsPagePlaying(TObj&) override { return playing; }
  bool IsTransitionRunning(TObj&) override { return transition; }
  void StopPlay(TObj&, TObj*) override { log_.push_back("stop play"); }
  void StepPage(TObj&, int32_t direction) override { log_.push_back("step " + std::to_string(direction)); }

  TObj* active = nullptr;
  TObj* runRoot = nullptr;
  bool playing = false;
  bool transition = false;

 private:
  Log& log_;
};

class ButtonJournal final : public NullJournalServices {
 public:
  explicit ButtonJournal(Log& log) : log_(log) {}
  bool IsRecordingPending() override { return pending; }
  void BeginPendingRecording() override { log_.push_back("begin pending recording"); }
  // Both texts are put in quotes, so an empty one still shows in the entry as '' and cannot be
  // mistaken for a missing field.
  void NotifyTextChanged(TObj&, SysVarCode code, const std::string& newText, TObj*, int32_t index,
                         const std::string& oldText) override {
    log_.push_back("text " + std::to_string(CodeOf(code)) + " '" + newText + "' " + std::to_string(index) +
                   " '" + oldText + "'");
  }
  // Records whether a rectangle was given, not which one: a null rect drops the suffix, and the
  // coordinates cannot be checked through the log.
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj*, int32_t) override {
    log_.push_back("ink changed page " + std::to_string(page) + (rect ? " in a rectangle" : ""));
  }
  void RequestUndo() override { log_.push_back("undo"); }
  void RequestRedo() override { log_.push_back("redo"); }
  void MarkUndoStep() override { log_.push_back("undo step"); }
  void UndoRecordPageList(TObj&, int32_t, int32_t, TObj*) override { log_.push_back("undo page list"); }
  void UndoRecordPartInfo(TObj&, TObj*) override { log_.push_back("undo part info"); }
  void NotifyPageListChanged(TObj&, int32_t, int32_t, TObj*) override { log_.push_back("page list changed"); }

  bool pending = false;

 private:
  Log& log_;
};

class ButtonNet final : public NullNetServices {
 public:
  explicit ButtonNet(Log& log) : log_(log) {}
  void ClearInputHold() override { log_.push_back("clear input hold"); }

 private:
  Log& log_;
};

// The board command dialog and the new and add dialog; the mode buttons leave their request with the
// engine as the real dialog does.
class ButtonDialogs final : public NullDialogsServices {
 public:
  // Keeps references to both, so the log and the engine must outlive this object.
  ButtonDialogs(Log& log, TKRExeDM& engine) : log_(log), engine_(engine) {}
  void BoardDialogClick(const std::string& control) override { log_.push_back("dialog " + control); }
  void GridDispBtnClick(bool down) override { log_.push_back(down ? "grid down" : "grid up"); }
  // The position of the name in its list is the mode number: PageBackFileBtn sets PendingPageMode
  // to 2, TopMostWindowBtn sets PendingWindowMode to 1. A name in neither list is logged and
  // changes neither request.
  void WindowModeBtnClick(const std::string& sender) override {
    log_.push_back("mode " + sender);
    const std::vector<std::string> pages = {"PageBackKRBtn", "PageBackPCBtn", "PageBackFileBtn",
                                            "PageBackCameraBtn"};
    const std::vector<std::string> windows = {"NormalWindowBtn", "TopMostWindowBtn", "FullScreenBtn"};
    for (size_t i = 0; i < pages.size(); ++i)
      if (sender == pages[i]) engine_.PendingPageMode = static_cast<int32_t>(i);
    for (size_t i = 0; i < windows.size(); ++i)
      if (sender == windows[i]) engine_.PendingWindowMode = static_cast<int32_t>(i);
  }
  void NewFormClick(const std::string& control) override { log_.push_back("new " + control); }

 private:
  Log& log_;
  TKRExeDM& engine_;
};

// All of them installed for the life of the object.
struct ButtonServices {
  // One log goes to all five fakes, which keeps calls to different services in the order they
  // happened.
  ButtonServices(Log& log, TKRExeDM& engine)
      : shell(log), run(log), journal(log), net(log), dialogs(log, engine) {}

  // The fakes have to stay declared ahead of the slots below. Members are built in this order and
  // destroyed in reverse, so a slot is gone before the fake whose address it was given.
  ButtonShell shell;
  ButtonRun run;
  ButtonJournal journal;
  ButtonNet net;
  ButtonDialogs dialogs;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  platform::ScopedService<NetSlot, NetServices> netSlot{&net};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
};

}  // namespace quillory::testing
