// A small board for the part-edit actions: the engine bound to a 200 x 100 picture board with two parts on
// its page, and fakes of the board window, the run engine, the hub and the editor windows that write
// every call they get, in order, into one log and answer from fields the test sets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "board/Obj.h"
#include "core/Rect.h"
#include "dialogs/Services.h"
#include "journal/Services.h"
#include "media/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tables/Services.h"
#include "tests/fakes/RecordingServices.h"
#include "whiteboard/Krexe.h"

namespace quillory::testing {

using EditLog = std::vector<std::string>;

// Supplies the fixture and the fakes for tests of part editing: real board parts and the real
// engine code run against services that only record. Parteditboard owns the log and hands it to
// every fake, then registers the fakes in the service slots, so a call made by the engine through
// a slot ends as one line of text in call order. Answers the engine needs, such as the active part
// or the dialog's rectangle, come from fields or fixed values in the fakes. Tests set those
// fields, run an action and compare the log, so the wording of each line is part of the contract
// with the tests.
inline std::string PartName(const TObj* part) { return part ? part->name : "none"; }

// Stands in for the board window. The client size, cursor and last click are all different points,
// so a coordinate in the log tells which of them the engine asked for: the centre 100,50, the
// cursor 30,40 or the click 7,9.
class EditShell final : public NullShellServices {
 public:
  explicit EditShell(EditLog& log) : log_(log) {}
  void PostCommand(int32_t code, TObj* part, int32_t parameter) override {
    log_.push_back("post " + std::to_string(code) + " " + PartName(part) + " " + std::to_string(parameter));
  }
  void PostCommandToPart(int32_t code, TObj* part, int32_t data, TObj* parameter) override {
    log_.push_back("post " + std::to_string(code) + " " + PartName(part) + " data " + std::to_string(data) +
                   " " + PartName(parameter));
  }
  // Nothing is created here. The test puts a part it made itself in inserted, and null stands for
  // an insertion that made nothing.
  TObj* InsertObjectByMode(TObj* part, TObj* parent, int32_t code, int32_t x, int32_t y) override {
    log_.push_back("insert " + std::to_string(code) + " " + PartName(part) + " into " + PartName(parent) +
                   " at " + std::to_string(x) + "," + std::to_string(y));
    return inserted;
  }
  void ClearBackgroundRemoval() override { log_.push_back("clear background removal"); }
  void DoPanelCommand(TObj& part, int32_t command) override {
    log_.push_back("panel command " + std::to_string(command) + " " + part.name);
  }
  // The busy flag is read at the moment of the call, which lets a test see a value that is lowered
  // for the update pass and restored afterwards.
  void RunBoardUpdateNow() override {
    log_.push_back("update pass at busy " + std::to_string(ModeFlags().UpdateBusy));
  }
  bool IsBoardWindowShown() override { return true; }
  std::pair<int32_t, int32_t> ClientSize() override { return {200, 100}; }
  std::pair<int32_t, int32_t> CursorClientPos() override { return {30, 40}; }
  std::pair<int32_t, int32_t> LastClickPoint() override { return {7, 9}; }
  TObj* DocumentRoot() override { return documentRoot; }

  TObj* inserted = nullptr;
  TObj* documentRoot = nullptr;

 private:
  EditLog& log_;
};

// Keeps the active part as a plain pointer that both the test and the engine write. It owns
// nothing, so the part has to outlive its use here.
class EditRun final : public NullRunServices {
 public:
  explicit EditRun(EditLog& log) : log_(log) {}
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override { active = part; }
  void InitPartTreeForRun(TObj& part) override { log_.push_back("run init " + part.name); }
  void ShowPart(TObj& part) override { log_.push_back("run show " + part.name); }

  TObj* active = nullptr;

 private:
  EditLog& log_;
};

// The hub: the notices, records and undo steps the actions send.
class EditJournal final : public NullJournalServices {
 public:
  explicit EditJournal(EditLog& log) : log_(log) {}
  // Logs the old value alone. The new one is not in the line, so a test has to read it from the
  // part.
  void NotifyPropertyChanged(TObj& part, SysVarCode code, TObj*, const OldValue& old, int32_t) override {
    log_.push_back("notice " + part.name + " " + std::to_string(static_cast<int32_t>(code)) + " old " +
                   OldValueText(old));
  }
  void NotifyTextChanged(TObj& part, SysVarCode code, const std::string& newText, TObj*, int32_t index,
                         const std::string& oldText) override {
    log_.push_back("text notice " + part.name + " " + std::to_string(static_cast<int32_t>(code)) + " '" +
                   newText + "' old '" + oldText + "' at " + std::to_string(index));
  }
  void UndoRecordPartStructure(TObj& part, TObj*) override { log_.push_back("undo structure " + part.name); }
  void NetSendPartStructure(TObj& part, TObj*) override { log_.push_back("send structure " + part.name); }
  // The parameters come as removed, added, but the line names the added part first. A removal of A
  // from the whole board therefore reads "added none removed A page -1".
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj*) override {
    log_.push_back("added " + PartName(added) + " removed " + PartName(removed) + " page " +
                   std::to_string(page));
  }
  // Records whether a rectangle was given, not its numbers: a null one is logged as "page".
  void NotifyDrawLayerChanged(const TRect* rect, int32_t page, TObj*, int32_t undo) override {
    log_.push_back(std::string("ink changed ") + (rect ? "rect" : "page") + " " + std::to_string(page) +
                   " undo " + std::to_string(undo));
  }
  void MarkUndoStep() override { log_.push_back("undo step"); }
  void ShowRecordEditor(TObj& part) override { log_.push_back("record editor " + part.name); }

 private:
  EditLog& log_;
};

class EditDialogs final : public NullDialogsServices {
 public:
  explicit EditDialogs(EditLog& log) : log_(log) {}
  void ShowColorDialog(TObj& part) override { log_.push_back("colour dialog " + part.name); }
  // The rectangle is written only when the test set an answer, so a cancelled dialog leaves the
  // caller's values untouched and returns false.
  bool ShowChangeObjDialog(TObj& part, int32_t mode, TRect& rect) override {
    log_.push_back("size dialog " + part.name + " mode " + std::to_string(mode));
    if (sizeAnswer) rect = *sizeAnswer;
    return sizeAnswer.has_value();
  }
  // The rectangle is logged by size and not by position, so the tests don't depend on where the
  // editor is placed.
  void ShowTextEditor(bool engineEditor, TObj& part, TObj& textTemplate, const TRect& rect,
                      int32_t startWord) override {
    log_.push_back(std::string(engineEditor ? "engine" : "global") + " text editor " + part.name +
                   " template " + textTemplate.name + " rect " + std::to_string(rect.Width()) + "x" +
                   std::to_string(rect.Height()) + " word " + std::to_string(startWord));
  }

  std::optional<TRect> sizeAnswer;  // none: the dialog is cancelled

 private:
  EditLog& log_;
};

class EditMedia final : public NullMediaServices {
 public:
  explicit EditMedia(EditLog& log) : log_(log) {}
  bool ShowSoundEditor(TObj& part, bool) override {
    log_.push_back("sound editor " + part.name);
    return true;
  }
  void EditCameraPart(TObj& part) override { log_.push_back("camera window " + part.name); }

 private:
  EditLog& log_;
};

class EditTables final : public NullTablesServices {
 public:
  explicit EditTables(EditLog& log) : log_(log) {}
  // Width and height are references. The incoming size is logged before it is overwritten with 640
  // x 480, as if the user had resized the window, so a second call shows whether the caller kept
  // the new size.
  void EditTable(TObj& part, int32_t& width, int32_t& height) override {
    log_.push_back("table editor " + part.name + " " + std::to_string(width) + "x" + std::to_string(height));
    width = 640;
    height = 480;
  }
  void ShowTableConfig(TObj& part) override { log_.push_back("table settings " + part.name); }

 private:
  EditLog& log_;
};

// The engine with its other share (context-menu windows, pages, typing, feedback) recorded.
class EditEngine final : public TKRExeDM {
 public:
  explicit EditEngine(EditLog& log) : log_(log) {}
  void ObjInfoMItemClick() override { log_.push_back("part information"); }
  void FindObjMItemClick() override { log_.push_back("part search"); }
  void ShowAnimationEditor() override { log_.push_back("animation editor"); }
  void ShowConnectorEditor(TObj& part) override { log_.push_back("connector editor " + part.name); }
  void DeleteCurrentPage() override { log_.push_back("delete page"); }
  // The three flags are printed as digits without spaces, so "110" means copy the parts, go to the
  // new page and don't copy the background.
  void AddPage(TObj* container, bool copyParts, bool goToNewPage, bool copyBackground) override {
    log_.push_back("add page " + PartName(container) + " " + std::to_string(copyParts) +
                   std::to_string(goToNewPage) + std::to_string(copyBackground));
  }
  void TypeCharacter(intptr_t style) override { log_.push_back("type " + std::to_string(style)); }
  void ClearFeedback() override { log_.push_back("clear feedback"); }
  void ShowClickFeedback(TObj* part, int32_t x, int32_t y) override {
    log_.push_back("click feedback " + (part ? part->name : std::string("(none)")) + " at " +
                   std::to_string(x) + "," + std::to_string(y));
  }

 private:
  EditLog& log_;
};

class Parteditboard {
 public:
  // The members, and with them the service slots, are ready before this body runs. Two inserted
  // pages join the one the board starts with, giving indexes 0 to 2, and A and B are placed on
  // page 0.
  Parteditboard() {
    ModeFlags() = BoardModeFlags{};
    board->width = 200;
    board->height = 100;
    board->InsertPage(1, "", -1);
    board->InsertPage(2, "", -1);
    shell.documentRoot = board.get();
    engine.StartBoard(board.get());
    a = TObj::CreateChild(*board, "A", kindShape, 0);
    b = TObj::CreateChild(*board, "B", kindShape, 0);
    for (TObj* part : {a, b}) {
      part->width = 20;
      part->height = 10;
    }
    a->x = 30;
    a->y = -10;
    // Setting x and y changes the live fields alone; these calls write them into the placement of
    // the current page, which the page tests compare with.
    a->StoreX(false, nullptr);
    a->StoreY(false, nullptr);
    // Building the board may already have produced calls, so the log is emptied last and a test
    // sees just what its own actions cause.
    log.clear();
  }
  // The mode flags are shared beyond this object, so a test that sets UpdateBusy would otherwise
  // pass it on to the next one.
  ~Parteditboard() { ModeFlags() = BoardModeFlags{}; }
  // A copy would have fakes that still refer to the first object's log and slots that point to its
  // members.
  Parteditboard(const Parteditboard&) = delete;
  Parteditboard& operator=(const Parteditboard&) = delete;

  // The tool-bar runner's road: the action preset, its target the run's active part (else the board).
  void RunPreset(int32_t code, TObj* part) {
    run.active = part;
    // Target follows the same choice as the active part, with the board for null, so the two agree
    // when the run starts. A test that needs them to differ has to set the fields itself.
    engine.PartEditPanel.Target = part != nullptr ? part : board.get();
    engine.PartEditPanel.PresetAction = code;
    engine.RunPartEditPanel(nullptr, 0);
  }

  // The order of the members matters. The log comes first because the fakes keep a reference to
  // it, then the fakes, their slots, the board and the engine. Destruction runs the other way
  // round, so the board and engine go while the services are still registered and the log still
  // exists.
  EditLog log;
  EditShell shell{log};
  EditRun run{log};
  EditJournal journal{log};
  EditDialogs dialogs{log};
  EditMedia media{log};
  EditTables tables{log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<RunSlot, RunServices> runSlot{&run};
  platform::ScopedService<JournalSlot, JournalServices> journalSlot{&journal};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  platform::ScopedService<MediaSlot, MediaServices> mediaSlot{&media};
  platform::ScopedService<TablesSlot, TablesServices> tablesSlot{&tables};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  EditEngine engine{log};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&engine};
  // Plain pointers to parts made as children of the board. After an action that takes one out of
  // the tree, such as code 13 on A, the pointer should not be followed.
  TObj* a = nullptr;
  TObj* b = nullptr;
};

}  // namespace quillory::testing
