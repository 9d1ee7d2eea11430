// Recording fakes of the services the board model calls upwards (edit event hub, run engine, shell,
// script language, whiteboard engine, network, page list window, text editor, renderer). All of them
// write into one call log in the order they were asked, so a test sees the whole sequence; a few fields
// let a test answer the questions the board model asks. Constructing RecordingServices installs every
// fake; destroying it puts the previous implementations back.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "dialogs/Services.h"
#include "docfiles/Services.h"
#include "journal/Services.h"
#include "net/Services.h"
#include "platform/Serviceslot.h"
#include "render/Services.h"
#include "run/Services.h"
#include "script/Services.h"
#include "shell/Services.h"
#include "whiteboard/Services.h"

namespace quillory::testing {

inline std::string NameOf(const TObj* part) { return part ? part->name : "none"; }

inline std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The old value of an edit notice as text, read by the code's type.
inline std::string OldValueText(int32_t code, const void* old) {
  if (old == nullptr) return "none";
  switch (code) {
    case 2:
    case 3:
    case 5:
    case 6:
    case 8:
      return Num(*static_cast<const double*>(old));
    case 10:
    case 15:
      return *static_cast<const std::string*>(old);
    case 131: {
      const double* v = static_cast<const double*>(old);
      return Num(v[0]) + "," + Num(v[1]);
    }
    case 97:
      return std::to_string(*static_cast<const uint32_t*>(old));
    default:
      return std::to_string(*static_cast<const int32_t*>(old));
  }
}

struct CallLog {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // The calls that start with one of `prefixes`, in order.
  std::vector<std::string> Starting(std::initializer_list<const char*> prefixes) const {
    std::vector<std::string> out;
    for (const auto& c : calls)
      for (const char* p : prefixes)
        if (c.rfind(p, 0) == 0) {
          out.push_back(c);
          break;
        }
    return out;
  }
  void Clear() { calls.clear(); }
};

class RecordingJournal final : public NullJournalServices {
 public:
  explicit RecordingJournal(CallLog& log) : log_(log) {}
  void NotifyPropertyChanged(TObj& part, int32_t code, TObj* sender, const void* old,
                             int32_t index) override {
    log_.Add("notice:" + part.name + ":" + std::to_string(code) + ":" + NameOf(sender) + ":" +
             OldValueText(code, old) + ":" + std::to_string(index));
  }
  void NotifyTextChanged(TObj& part, int32_t code, const std::string& newText, TObj* sender, int32_t index,
                         const std::string& oldText) override {
    log_.Add("textnotice:" + part.name + ":" + std::to_string(code) + ":" + newText + ":" + NameOf(sender) +
             ":" + std::to_string(index) + ":" + oldText);
  }
  void NotifyRecorders(TObj& part, int32_t code) override {
    log_.Add("recorders:" + part.name + ":" + std::to_string(code));
  }
  bool IsRecording() override { return recording; }
  TObj* UndoPart() override { return undoPart; }
  void ForgetPart(TObj& part) override { log_.Add("hub-forget:" + part.name); }
  void ForgetPartInUndo(TObj& part) override { log_.Add("undo-forget:" + part.name); }
  void CutRecordingPage(TObj& part, int32_t goOn) override {
    log_.Add("cut-recording:" + part.name + ":" + std::to_string(goOn));
  }
  void UndoRecordPartStructure(TObj& part, TObj* sender) override {
    log_.Add("undo-structure:" + part.name + ":" + NameOf(sender));
  }
  void NetSendPartStructure(TObj& part, TObj* sender) override {
    log_.Add("net-structure:" + part.name + ":" + NameOf(sender));
  }
  void NotifyPartAddedOrRemoved(TObj* removed, TObj* added, int32_t page, TObj* sender) override {
    log_.Add("added-removed:" + NameOf(removed) + ":" + NameOf(added) + ":" + std::to_string(page) + ":" +
             NameOf(sender));
  }
  void UndoRecordPageList(TObj& container, int32_t a, int32_t b, TObj* sender) override {
    log_.Add("undo-pages:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
             NameOf(sender));
  }
  void NotifyPageListChanged(TObj& container, int32_t a, int32_t b, TObj* sender) override {
    log_.Add("pages-changed:" + container.name + ":" + std::to_string(a) + ":" + std::to_string(b) + ":" +
             NameOf(sender));
  }
  bool recording = false;
  TObj* undoPart = nullptr;

 private:
  CallLog& log_;
};

class RecordingRun final : public NullRunServices {
 public:
  explicit RecordingRun(CallLog& log) : log_(log) {}
  void PartDeleted(TObj& part) override { log_.Add("part-deleted:" + part.name); }
  void DeleteLater(std::unique_ptr<TObj>& part, TObj* sender) override {
    log_.Add("delete-later:" + part->name + ":" + NameOf(sender));
    if (running) queued.push_back(std::move(part));
  }
  bool IsQueuedForDeletion(const TObj& part) override {
    return std::any_of(queued.begin(), queued.end(), [&](auto& q) { return q.get() == &part; });
  }
  void HidePart(TObj& part) override { log_.Add("hide:" + part.name); }
  void PageChanged(TObj& container, int32_t oldPage) override {
    log_.Add("run-page-changed:" + container.name + ":" + std::to_string(oldPage));
  }
  TObj* ActivePart() override { return active; }
  void SetActivePart(TObj* part) override {
    active = part;
    log_.Add("set-active:" + NameOf(part));
  }
  TObj* HeldPart() override { return held; }
  TObj* RunningRoot() override { return runningRoot; }
  void FreeRenderedPictureBelow(TObj& part) override { log_.Add("free-picture-below:" + part.name); }
  void FreeRenderedPictureOf(TObj& root) override { log_.Add("free-picture-of:" + root.name); }

  bool running = false;
  std::vector<std::unique_ptr<TObj>> queued;
  TObj* active = nullptr;
  TObj* held = nullptr;
  TObj* runningRoot = nullptr;

 private:
  CallLog& log_;
};

class RecordingShell final : public NullShellServices {
 public:
  explicit RecordingShell(CallLog& log) : log_(log) {}
  void RequestBoardUpdate() override {
    ModeFlags().updatePending = true;
    log_.Add("board-update");
  }
  void InvalidateBoard() override { log_.Add("invalidate-board"); }
  TObj* DocumentRoot() override { return documentRoot; }
  void ForgetPart(TObj& part, int32_t page, TObj* sender) override {
    log_.Add("window-forget:" + part.name + ":" + std::to_string(page) + ":" + NameOf(sender));
  }
  std::string DataFolder() override { return dataFolder; }
  TObj* documentRoot = nullptr;
  std::string dataFolder = "/data/Quillory/";

 private:
  CallLog& log_;
};

class RecordingScript final : public NullScriptServices {
 public:
  explicit RecordingScript(CallLog& log) : log_(log) {}
  // Event bindings made by BindAllEvents carry the event code as their entry, so the log reads
  // "event:<part>:<code>".
  void Execute(TObj& program, int32_t entry, TObj* source, int32_t cause) override {
    if (&program == source && entry == cause)
      log_.Add("event:" + program.name + ":" + std::to_string(cause));
    else
      log_.Add("execute:" + program.name + ":" + std::to_string(entry) + ":" + NameOf(source) + ":" +
               std::to_string(cause));
  }
  void ClearCompileErrors(TObj& part, bool deep) override {
    log_.Add("clear-errors:" + part.name + (deep ? ":deep" : ""));
  }
  void DetachPartFromVariables(TObj& part) override { log_.Add("detach:" + part.name); }
  void DetachPartTreeFromVariables(TObj& part) override { log_.Add("detach-tree:" + part.name); }
  void RefreshReferencesToPart(TObj& part) override { log_.Add("refresh:" + part.name); }
  void RefreshReferencesToPartTree(TObj& part) override { log_.Add("refresh-tree:" + part.name); }
  void CompilePartTree(TObj& part, bool run) override {
    log_.Add("compile-tree:" + part.name + (run ? ":run" : ""));
  }
  void RecompileDependants(TObj& part) override { log_.Add("recompile-dependants:" + part.name); }
  void ClearVariableReferences(TObj& part) override { log_.Add("clear-references:" + part.name); }
  bool ValueText(const TValData& value, std::string& text) override {
    for (auto& [v, t] : values)
      if (v == &value) {
        text = t;
        return true;
      }
    return false;
  }
  // Texts of the variables a test made up; their pointers are never read through.
  std::vector<std::pair<const TValData*, std::string>> values;
  void DestroyValue(TValData*) override {}
  void DestroyEquation(TEquationData*) override {}

 private:
  CallLog& log_;
};

class RecordingWhiteboard final : public NullWhiteboardServices {
 public:
  explicit RecordingWhiteboard(CallLog& log) : log_(log) {}
  int32_t BoardTool() override { return tool; }
  TObj* SelectedPart() override { return selected; }
  void SetSelectedPart(TObj* part) override {
    selected = part;
    log_.Add("set-selected:" + NameOf(part));
  }
  void FreeDrawDataCaches(bool discard) override { log_.Add(discard ? "free-ink:discard" : "free-ink"); }
  void LoadPageInk() override { log_.Add("load-ink"); }
  void ClearInkChanged() override { log_.Add("clear-ink-changed"); }
  int32_t tool = 0;
  TObj* selected = nullptr;

 private:
  CallLog& log_;
};

class RecordingNet final : public NullNetServices {
 public:
  bool IsJoined() override { return joined; }
  int32_t StationNumber() override { return station; }
  TObj* ReceivePart() override { return receivePart; }
  bool joined = false;
  int32_t station = 0;
  TObj* receivePart = nullptr;
};

class RecordingDocfiles final : public NullDocfilesServices {
 public:
  explicit RecordingDocfiles(CallLog& log) : log_(log) {}
  void InvalidatePartPages(TObj& part, int32_t page) override {
    log_.Add("page-list:" + part.name + ":" + std::to_string(page));
  }

 private:
  CallLog& log_;
};

class RecordingDialogs final : public NullDialogsServices {
 public:
  explicit RecordingDialogs(CallLog& log) : log_(log) {}
  void LoadText(TObj& part) override { log_.Add("load-text:" + part.name); }

 private:
  CallLog& log_;
};

// A renderer whose display list is what the test put into `items` (every item, whatever is asked).
class RecordingRender final : public NullRenderServices {
 public:
  void BuildDisplayList(TObj&, TObj&, double, double, double, std::vector<DisplayItem>& list) override {
    list.insert(list.end(), items.begin(), items.end());
  }
  std::vector<DisplayItem> items;
};

struct RecordingServices {
  CallLog log;
  RecordingJournal journal{log};
  RecordingRun run{log};
  RecordingShell shell{log};
  RecordingScript script{log};
  RecordingWhiteboard whiteboard{log};
  RecordingNet net;
  RecordingDocfiles docfiles{log};
  RecordingDialogs dialogs{log};
  RecordingRender render;

 private:
  platform::ScopedService<JournalSlot, JournalServices> journalSlot_{&journal};
  platform::ScopedService<RunSlot, RunServices> runSlot_{&run};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot_{&shell};
  platform::ScopedService<ScriptSlot, ScriptServices> scriptSlot_{&script};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> whiteboardSlot_{&whiteboard};
  platform::ScopedService<NetSlot, NetServices> netSlot_{&net};
  platform::ScopedService<DocfilesSlot, DocfilesServices> docfilesSlot_{&docfiles};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot_{&dialogs};
  platform::ScopedService<RenderSlot, RenderServices> renderSlot_{&render};
};

// Binds every event code the board model fires to an entry of the part itself, so that each fired
// event appears in the log as "event:<part>:<code>".
inline void BindAllEvents(TObj& part) {
  for (int32_t code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15})
    part.events.push_back(EventBinding{code, &part, code});
}

}  // namespace quillory::testing
