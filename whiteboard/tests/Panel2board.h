// The pop-up settings panel on a small board: the engine bound to a 200 x 100 picture board in a data
// folder of the test's own, the board window, run engine, colour editor and the engine's conversions
// faked into one log, and the form answered by the test through the recording host's modal show.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDialog>
#include <QPushButton>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/Obj.h"
#include "core/Pfile.h"
#include "core/Progress.h"
#include "dialogs/Services.h"
#include "platform/Serviceslot.h"
#include "run/Services.h"
#include "shell/Services.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/Krexe.h"
#include "whiteboard/Krexepanel2.h"
#include "whiteboard/tests/Fakes.h"
#include "whiteboard/tests/Inkboard.h"

namespace quillory::testing {

using Panel2Log = std::vector<std::string>;

class Panel2Shell final : public NullShellServices {
 public:
  explicit Panel2Shell(Panel2Log& log) : log_(log) {}
  TObj* DocumentRoot() override { return root; }
  std::string DataFolder() override { return dataFolder; }
  // Kept apart from the shared log, and the key is passed back unchanged.
  void ForwardKeyDown(uint16_t& key, ShiftState) override { keys.push_back(key); }
  void SetPanelOpen(bool open) override { panelOpen = open; }
  void ClearInsertTarget() override { log_.push_back("clear insert target"); }
  std::pair<int32_t, int32_t> CursorClientPos() override { return {30, 40}; }
  TObj* InsertObjectByMode(TObj* part, TObj* parent, int32_t code, int32_t x, int32_t y) override {
    log_.push_back("insert " + std::to_string(code) + " " + (part ? part->name : "none") + " into " +
                   (parent ? parent->name : "none") + " at " + std::to_string(x) + "," + std::to_string(y));
    // Null unless the test sets it, which stands for an insertion that gave no part.
    return inserted;
  }
  bool CreateDesktopShortcut(const std::string& target, const std::string&, const std::string&) override {
    log_.push_back("shortcut " + target);
    return true;
  }
  TObj* root = nullptr;
  TObj* inserted = nullptr;
  std::string dataFolder;
  bool panelOpen = false;
  std::vector<uint16_t> keys;

 private:
  Panel2Log& log_;
};

class Panel2Dialogs final : public NullDialogsServices {
 public:
  explicit Panel2Dialogs(Panel2Log& log) : log_(log) {}
  bool EditColor(const std::string& caption, uint32_t& colour) override {
    log_.push_back("colour editor " + caption);
    // A cancelled editor leaves the caller's colour as it was.
    if (!colourAnswer) return false;
    colour = *colourAnswer;
    return true;
  }
  void SetSettingsDialogTopmost(bool topmost) override {
    log_.push_back(std::string("settings dialog ") + (topmost ? "topmost" : "not topmost"));
  }
  std::optional<uint32_t> colourAnswer;  // none: the editor is cancelled

 private:
  Panel2Log& log_;
};

// The engine with the conversions and capture dialogs the scissors' actions call recorded, each with
// whether the message pump was free while it ran.
class Panel2Engine final : public TKRExeDM {
 public:
  Panel2Engine(Panel2Log& log, RecordingUiHost& ui) : log_(log), ui_(ui) {}
  void InsertNewPart(int32_t code, bool asChild) override {
    log_.push_back("new part " + std::to_string(code) + (asChild ? " as child" : "") + Pump());
  }
  void ShowCameraImageDialog() override { log_.push_back("camera still dialog" + Pump()); }
  void InkToImageParts(bool fixed) override {
    log_.push_back("ink to parts " + std::to_string(fixed) + Pump());
  }
  void FlattenPage() override { log_.push_back("flatten page" + Pump()); }

 private:
  std::string Pump() {
    // The host counts each pump that reaches it. If the count does not rise across the guarded
    // call, the guard held the messages back, and the action is logged with ", pump locked".
    const int before = ui_.pumps;
    ProcessMessagesGuarded();
    return ui_.pumps != before ? ", pump free" : ", pump locked";
  }
  Panel2Log& log_;
  RecordingUiHost& ui_;
};

class Panel2Board {
 public:
  Panel2Board() {
    ModeFlags() = BoardModeFlags{};
    std::string pattern = (std::filesystem::temp_directory_path() / "qpanel2XXXXXX").string();
    // mkdtemp writes the final name over the X letters in place, so pattern holds the real folder
    // when it is copied to the shell below.
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    shell.dataFolder = pattern;
    shell.root = board.get();
    StartInkBoard(engine, *board, 200, 100, false);
    ui.monitors = {{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
    ui.pointer = {800, 600};
    // Stands in for the modal loop: the answer runs at once and the call returns mrOk. The lambda
    // keeps `this`, one reason the board cannot be copied.
    ui.onShowModal = [this](platform::WindowId id) {
      // Must come before the cast below, because only the panel's own id is the address of a
      // QDialog. Boxes do not count in shows and do not run the answer again.
      if (ui.FindBox(id) != nullptr) return platform::mrOk;  // a message box over the panel
      form = reinterpret_cast<QDialog*>(id);
      // Gives the form a place of its own size in the host unless one is already known, so an
      // earlier position is kept.
      if (!ui.windows.count(id)) ui.windows[id] = {0, 0, form->width(), form->height()};
      ++shows;
      if (answer) answer();
      return platform::mrOk;
    };
  }
  ~Panel2Board() {
    ModeFlags() = BoardModeFlags{};
    std::error_code ignored;
    // With an error code the call reports failure instead of throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(shell.dataFolder, ignored);
  }
  Panel2Board(const Panel2Board&) = delete;
  Panel2Board& operator=(const Panel2Board&) = delete;

  // Shows the panel in `mode`; the answer runs while it is open.
  bool Open(int32_t mode) {
    // The panel is one shared object, so engine and mode are set anew before each show. Result()
    // reads the outcome from the same object.
    TKRExePanel2& panel = KRExePanel2();
    panel.Engine = &engine;
    panel.PanelMode = mode;
    return ShowKRExePanel2(panel);
  }
  template <class T = QPushButton>
  T* Child(const char* name) const {
    // Needs a panel that has been shown, since form is null until the first modal show. An unknown
    // name gives null, which Click would dereference.
    return form->findChild<T*>(name);
  }
  void Click(const char* name) const { Child(name)->click(); }
  // The reverse of the cast in the modal hook, so the id matches the one the host was given.
  platform::WindowId FormId() const { return platform::WindowId(reinterpret_cast<uintptr_t>(form)); }
  int32_t Result() const { return KRExePanel2().PanelResult; }

  // The order of these members matters. The log and the host come before the fakes that keep
  // references to them, and each fake before the slot that points to it. Destruction runs
  // backwards, so a slot is given back while its service still exists, and the engine goes before
  // its board.
  Panel2Log log;
  RecordingUiHost ui;
  ManualClock clock;
  Panel2Shell shell{log};
  FakeRun run;
  FakeJournal journal;
  Panel2Dialogs dialogs{log};
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  platform::ScopedService<DialogsSlot, DialogsServices> dialogsSlot{&dialogs};
  std::unique_ptr<TObj> board = TObj::CreateRoot("Board", kindPicture);
  Panel2Engine engine{log, ui};
  platform::ScopedService<WhiteboardSlot, WhiteboardServices> engineSlot{&engine};
  QDialog* form = nullptr;
  int shows = 0;
  std::function<void()> answer;
};

}  // namespace quillory::testing
