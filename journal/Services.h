// What lower subsystems ask of the operation journal and edit event hub. Until the operation journal and edit
// event hub install their implementation, the null one below answers.
#pragma once

#include "platform/Serviceslot.h"

#include <cstdint>
#include <string>

namespace quillory {

class TObj;

class JournalServices {
 public:
  virtual ~JournalServices() = default;

  // The edit event hub (TCommToLXLinkF). A property of `part` changed; `oldValue` is valid during the
  // call only; `index` is a page index or -1.
  virtual void NotifyPropertyChanged(TObj& part, int32_t code, TObj* sender, const void* oldValue,
                                     int32_t index) = 0;
  // A text property of `part` changed.
  virtual void NotifyTextChanged(TObj& part, int32_t code, const std::string& newText, TObj* sender,
                                 int32_t index, const std::string& oldText) = 0;
  // Tells every active recording part about a property change; no undo, no network.
  virtual void NotifyRecorders(TObj& part, int32_t code) = 0;
  // True while the hub has an active recording part.
  virtual bool IsRecording() = 0;
  // The hidden "Undo" part, the sender of undo and redo; none before the hub exists.
  virtual TObj* UndoPart() = 0;
  // Removes a part about to be deleted from every table of the hub.
  virtual void ForgetPart(TObj& part) = 0;
  // Drops the part from the reference tables of the undo journal.
  virtual void ForgetPartInUndo(TObj& part) = 0;
  // Finishes the running operation recording's current page before `part` is removed from a page.
  virtual void CutRecordingPage(TObj& part, int32_t goOn) = 0;
  // Records the part's parent and child data for undo before it changes.
  virtual void UndoRecordPartStructure(TObj& part, TObj* sender) = 0;
  // Sends the part's parent and child data to a shared board.
  virtual void NetSendPartStructure(TObj& part, TObj* sender) = 0;
  // A part left (removed) or joined (added) page `page` of its parent (-1 all pages).
  virtual void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) = 0;
  // Records a page-list change of `container` for undo before it is made (IDs 0xFFFFF = none).
  virtual void UndoRecordPageList(TObj& container, int32_t idA, int32_t idB, TObj* sender) = 0;
  // A page-list change of `container` was made.
  virtual void NotifyPageListChanged(TObj& container, int32_t idA, int32_t idB, TObj* sender) = 0;
  // Records the connectors of `part` (positions, kinds, links, connections) for undo before they change.
  virtual void UndoRecordConnectors(TObj& part, TObj* sender) = 0;
  // The connectors of `part` changed.
  virtual void NotifyConnectorsChanged(TObj& part, TObj* sender) = 0;
};

class NullJournalServices : public JournalServices {
 public:
  void NotifyPropertyChanged(TObj&, int32_t, TObj*, const void*, int32_t) override {}
  void NotifyTextChanged(TObj&, int32_t, const std::string&, TObj*, int32_t, const std::string&) override {}
  void NotifyRecorders(TObj&, int32_t) override {}
  bool IsRecording() override { return false; }
  TObj* UndoPart() override { return nullptr; }
  void ForgetPart(TObj&) override {}
  void ForgetPartInUndo(TObj&) override {}
  void CutRecordingPage(TObj&, int32_t) override {}
  void UndoRecordPartStructure(TObj&, TObj*) override {}
  void NetSendPartStructure(TObj&, TObj*) override {}
  void NotifyPartAddedOrRemoved(TObj*, TObj*, int32_t, TObj*) override {}
  void UndoRecordPageList(TObj&, int32_t, int32_t, TObj*) override {}
  void NotifyPageListChanged(TObj&, int32_t, int32_t, TObj*) override {}
  void UndoRecordConnectors(TObj&, TObj*) override {}
  void NotifyConnectorsChanged(TObj&, TObj*) override {}
};

using JournalSlot = platform::ServiceSlot<JournalServices, NullJournalServices>;

inline JournalServices& JournalService() { return JournalSlot::Get(); }

}  // namespace quillory
