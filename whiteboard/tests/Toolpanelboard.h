// The part-edit board with the pen and eraser panel answered as a user would: a desktop with the pointer
// in its middle, a clock the test moves, and a board window that records the keys it is handed and the
// panel-open flag. `answer` runs while the panel is shown and finds its controls by their names.
#pragma once

#include <QDialog>
#include <QPushButton>

#include <functional>
#include <vector>

#include "platform/qt/Qtuihost.h"
#include "tests/fakes/ManualClock.h"
#include "tests/fakes/RecordingUiHost.h"
#include "whiteboard/tests/Parteditboard.h"

namespace quillory::testing {

class ToolPanelShell final : public NullShellServices {
 public:
  TObj* DocumentRoot() override { return root; }
  void ForwardKeyDown(uint16_t& key, ShiftState) override { keys.push_back(key); }
  void SetPanelOpen(bool open) override { panelOpen = open; }
  TObj* root = nullptr;
  std::vector<uint16_t> keys;
  bool panelOpen = false;
};

struct Toolpanelboard {
  Toolpanelboard() {
    shell.root = t.board.get();
    ui.monitors = {{{0, 0, 1600, 1200}, {0, 0, 1600, 1200}}};
    ui.pointer = {800, 600};
    ui.onShowModal = [this](platform::WindowId id) {
      form = reinterpret_cast<QDialog*>(id);
      if (!ui.windows.count(id)) ui.windows[id] = {0, 0, form->width(), form->height()};
      ++shows;
      panelOpenWhileShown = shell.panelOpen;
      if (answer) answer();
      return platform::mrOk;
    };
    t.engine.ResizeView(nullptr, {0, 0, 1, 1}, 200, 100);
  }
  template <class T = QPushButton>
  T* Child(const char* name) const {
    return form->findChild<T*>(name);
  }
  platform::Rect Frame() { return ui.windows[platform::IdOf(form)]; }

  Parteditboard t;
  ToolPanelShell shell;
  platform::ScopedService<ShellSlot, ShellServices> shellSlot{&shell};
  RecordingUiHost ui;
  ManualClock clock;
  QDialog* form = nullptr;
  int shows = 0;
  bool panelOpenWhileShown = false;
  std::function<void()> answer;
};

}  // namespace quillory::testing
