// The user-interface host: how code below the shell shows message boxes and progress and asks questions.
// The programs install the Qt host (platform/qt); tests install a recording one; without either, the
// null host writes messages to standard error and answers every question with its refusing choice.
#pragma once

#include <string>

#include "platform/Serviceslot.h"

namespace quillory::platform {

enum class MsgType { Error, Information, Warning, Confirmation };

enum class MsgButtons { Ok, YesNo, OkCancel, YesCancel, YesNoCancel, YesNoYesToAll };

// The modal results the system compares.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrYesToAll = 10 };

class UiHost {
 public:
  virtual ~UiHost() = default;

  // Shows a modal, stay-on-top box of `type` with `buttons` and `text` ("\r" breaks a line) and returns
  // the modal result of the button chosen; closing the box gives mrCancel.
  virtual int MessageBox(MsgType type, MsgButtons buttons, const std::string& text) = 0;

  // Shows the progress window with `title`; `cancellable` shows its Cancel button.
  virtual void ProgressShow(const std::string& title, bool cancellable) = 0;
  // Sets the progress label and bar (0..100) of the shown window.
  virtual void ProgressUpdate(const std::string& label, int percent) = 0;
  // True once the user has pressed Cancel in the current phase.
  virtual bool ProgressCancelRequested() = 0;
  virtual void ProgressHide() = 0;

  // Handles pending window-system events once.
  virtual void ProcessMessages() = 0;
};

// The refusing answer of a box when nobody can be asked: OK for a box that only informs, Cancel where
// the box offers it, else No.
int RefusingAnswer(MsgButtons buttons);

class NullUiHost final : public UiHost {
 public:
  int MessageBox(MsgType type, MsgButtons buttons, const std::string& text) override;
  void ProgressShow(const std::string&, bool) override {}
  void ProgressUpdate(const std::string&, int) override {}
  bool ProgressCancelRequested() override { return false; }
  void ProgressHide() override {}
  void ProcessMessages() override {}
};

using UiHostSlot = ServiceSlot<UiHost, NullUiHost>;

// The installed host.
inline UiHost& Ui() { return UiHostSlot::Get(); }

}  // namespace quillory::platform
