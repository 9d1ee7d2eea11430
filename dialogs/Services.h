// What lower subsystems ask of the dialogs. Until the dialogs install their implementation, the null one
// below answers.
#pragma once

#include <string>

#include "platform/Serviceslot.h"
#include "platform/Uihost.h"

namespace quillory {

class TObj;

class DialogsServices {
 public:
  virtual ~DialogsServices() = default;

  // The input dialog `TInputDlgF` in its single-value mode, created hidden with `caption`, the edit box
  // and `resultText` holding `text` (all selected) and `prompt` in its memo; 0 when none can be made.
  virtual platform::WindowId CreateInputDlg(const std::string& caption, const std::string& text,
                                            const std::string& prompt) = 0;
  struct InputDlgResult {
    std::string resultText;
    bool okPressed = false;
  };
  // `resultText` and `okPressed` of a dialog made by CreateInputDlg.
  virtual InputDlgResult GetInputDlgResult(platform::WindowId dialog) = 0;
  virtual void FreeInputDlg(platform::WindowId dialog) = 0;
  // The text editor (TTextEditF) reloads its text when it is bound to `part`.
  virtual void LoadText(TObj& part) = 0;
  // --- Journal data blocks (journal/Applyblock.cpp) ---
  // `THintEditF::UpdateDisplay`: the part-information window, when open, shows its part again.
  virtual void HintEditUpdateDisplay() = 0;
  // `TAnimEditF::UpdateDisplay`: the animation window, when visible, shows its part again.
  virtual void AnimEditUpdateDisplay() = 0;
};

class NullDialogsServices : public DialogsServices {
 public:
  platform::WindowId CreateInputDlg(const std::string&, const std::string&, const std::string&) override {
    return 0;
  }
  InputDlgResult GetInputDlgResult(platform::WindowId) override { return {}; }
  void FreeInputDlg(platform::WindowId) override {}
  void LoadText(TObj&) override {}
  // --- Journal data blocks ---
  void HintEditUpdateDisplay() override {}
  void AnimEditUpdateDisplay() override {}
};

using DialogsSlot = platform::ServiceSlot<DialogsServices, NullDialogsServices>;

inline DialogsServices& DialogsService() { return DialogsSlot::Get(); }

}  // namespace quillory
