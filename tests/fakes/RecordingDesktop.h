// Recording stand-ins for the desktop side of the shell, run engine and dialogs services (monitors, front
// window, input dialog, message window) that the common helpers call; each
// installs itself for the life of the object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialogs/Services.h"
#include "run/Services.h"
#include "shell/Services.h"

namespace quillory::testing {

// A board window the test describes; monitors come from the user-interface host as with no shell.
class RecordingDesktopShell final : public NullShellServices {
 public:
  RecordingDesktopShell() : previous_(ShellSlot::Install(this)) {}
  ~RecordingDesktopShell() override { ShellSlot::Install(previous_); }

  int GetMonitorRect(int index, platform::Rect* monitor, platform::Rect* workArea) override {
    return fallback_.GetMonitorRect(index, monitor, workArea);
  }
  platform::WindowId FrontWindow() override { return frontWindow; }
  void SetFrontWindow(platform::WindowId window) override { frontWindow = window; }
  platform::WindowId BoardWindowHandle() override { return boardWindow; }
  platform::WindowId HintWindowHandle() override { return 0; }
  bool IsMainFormDisabled() override { return mainFormDisabled; }
  bool IsMainFormMinimised() override { return minimised; }
  void EnableMainForm() override {
    mainFormDisabled = false;
    calls.push_back("enable-main-form");
  }
  void ShowBoardWindow() override { calls.push_back("show-board-window"); }
  std::string GetDocumentsFolder() override { return documentsFolder; }
  std::string TempFolder() override { return fallback_.TempFolder(); }

  platform::WindowId frontWindow = 0;
  platform::WindowId boardWindow = 0;
  bool mainFormDisabled = false;
  bool minimised = false;
  std::string documentsFolder;
  std::vector<std::string> calls;

 private:
  NullShellServices fallback_;
  ShellServices* previous_;
};

class RecordingDesktopRun final : public NullRunServices {
 public:
  std::vector<std::string> opened;

 public:
  RecordingDesktopRun() : previous_(RunSlot::Install(this)) {}
  ~RecordingDesktopRun() override { RunSlot::Install(previous_); }

  void AddLine(const std::string& line) override { lines.push_back(line); }
  bool FormExists() override { return formExists; }
  void FormActivate(platform::WindowId window) override { activated.push_back(window); }
  void SetPause(bool toggle) override {
    if (toggle) paused = !paused;
  }
  bool IsPaused() override { return paused; }
  std::string ShellOpen(const std::string& command, const std::string& argument) override {
    opened.push_back(command + "|" + argument);
    return {};
  }

  std::vector<std::string> lines;
  std::vector<platform::WindowId> activated;
  bool formExists = false;
  bool paused = false;

 private:
  RunServices* previous_;
};

// An input dialog whose answer the test sets; its window is registered with the recording host.
class RecordingDesktopDialogs final : public NullDialogsServices {
 public:
  static constexpr platform::WindowId kDialog = 0x5001;

  RecordingDesktopDialogs() : previous_(DialogsSlot::Install(this)) {}
  ~RecordingDesktopDialogs() override { DialogsSlot::Install(previous_); }

  platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                    const std::string& prompt) override {
    this->caption = caption;
    this->prompt = prompt;
    initialText = text;
    return kDialog;
  }
  InputDlgResult GetInputDlgResult(platform::WindowId) override {
    return {answerText.value_or(initialText), okPressed};
  }
  void FreeInputDlg(platform::WindowId) override { ++freed; }

  std::string caption, prompt, initialText;
  std::optional<std::string> answerText;  // none: as cancelled, the initial text stays
  bool okPressed = false;
  int freed = 0;

 private:
  DialogsServices* previous_;
};

}  // namespace quillory::testing
